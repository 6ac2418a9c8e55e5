#include "app/Preferences.h"

#include <QRegularExpression>
#include <QSettings>
#include <memory>

namespace Preferences {

const char* const kDefaultMakerWebAddress = "https://www.vardex.example/";

namespace {

const QString kComPort = QStringLiteral("ComPort");
const QString kProtocol = QStringLiteral("Protocol");
const QString kPollPeriod = QStringLiteral("PollPeriod");
const QString kWebAddress = QStringLiteral("WebAddress");
const QString kFastTransfers = QStringLiteral("FastTransfers");

QString ValueOr(const QSettings& key, const QString& name, const QString& fallback)
{
    const QString text = key.value(name).toString().trimmed();
    return text.isEmpty() ? fallback : text;
}

}  // namespace

std::unique_ptr<QSettings> OpenKey()
{
    // The registry key HKEY_CURRENT_USER\Software\Vardex\Ostrel on Windows;
    // Vardex/Ostrel.ini in the user's configuration folder elsewhere.
#ifdef Q_OS_WIN
    constexpr QSettings::Format format = QSettings::NativeFormat;
#else
    constexpr QSettings::Format format = QSettings::IniFormat;
#endif
    return std::make_unique<QSettings>(format, QSettings::UserScope, QStringLiteral("Vardex"),
                                       QStringLiteral("Ostrel"));
}

int ParsePollPeriod(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return kDefaultPollPeriod;
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    return ok && value > 0 ? value : kDefaultPollPeriod;
}

StoredPreferences Read()
{
    const auto key = OpenKey();
    StoredPreferences p;
    p.comPort = ValueOr(*key, kComPort, QStringLiteral("COM1"));
    p.protocol = ValueOr(*key, kProtocol, QStringLiteral("MODBUS"));
    p.pollPeriod = ParsePollPeriod(ValueOr(*key, kPollPeriod, QStringLiteral("100")));
    // On for a user who never chose; a stored choice is kept.
    p.fastTransfers = ValueOr(*key, kFastTransfers, QStringLiteral("1")) == QLatin1String("1");
    return p;
}

void WriteComPort(const QString& name)
{
    const auto key = OpenKey();
    key->setValue(kComPort, name);
}

void WritePollPeriod(int ms)
{
    const auto key = OpenKey();
    key->setValue(kProtocol, QStringLiteral("MODBUS"));
    key->setValue(kPollPeriod, QString::number(ms));
}

void WriteFastTransfers(bool on)
{
    const auto key = OpenKey();
    key->setValue(kFastTransfers, on ? QStringLiteral("1") : QStringLiteral("0"));
}

QUrl CheckedWebAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty())
        return url;
    return QUrl(QString::fromLatin1(kDefaultMakerWebAddress));
}

QUrl MakerWebAddress()
{
    const auto key = OpenKey();
    return CheckedWebAddress(key->value(kWebAddress).toString());
}

}  // namespace Preferences
