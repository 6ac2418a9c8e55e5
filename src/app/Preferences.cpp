/*
 * Keeps the user's settings as strings in a per-user QSettings store and turns them back into
 * usable values. Each reader and writer opens the store anew through OpenKey and drops it on
 * return; the QSettings destructor is what writes changes out, so no setting is cached here
 * between calls. Reading tolerates missing or garbled text by falling back to a default, while
 * writing stores what it is given.
 */
#include "app/Preferences.h"

#include <QRegularExpression>
#include <QSettings>
#include <memory>

namespace Preferences {

const char* const kDefaultMakerWebAddress = "https://www.vardex.example/";

namespace {

// Names under which the values are stored. Renaming one makes the values users already have look
// missing, so they fall back to the defaults.
const QString kComPort = QStringLiteral("ComPort");
const QString kProtocol = QStringLiteral("Protocol");
const QString kPollPeriod = QStringLiteral("PollPeriod");
const QString kWebAddress = QStringLiteral("WebAddress");
const QString kFastTransfers = QStringLiteral("FastTransfers");

// A missing value converts to an empty string, so missing, empty and blank text all give the
// fallback.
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
    // toInt alone would also accept a sign, so "+50" is turned away here and gives the default.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return kDefaultPollPeriod;
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    // Digits can still fail: "99999999999" overflows an int and clears ok, and "0" is not
    // positive; both give 100, while " 250 " gives 250.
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
    // Off is stored as "0" rather than by removing the value, because Read takes a missing value
    // as on.
    key->setValue(kFastTransfers, on ? QStringLiteral("1") : QStringLiteral("0"));
}

namespace {

QString WindowValue(const QString& window) { return QStringLiteral("Window") + window; }

// Upper-casing makes "ecu" and "ECU" share one stored folder.
QString FolderValue(const QString& kind) { return QStringLiteral("LastFolder") + kind.toUpper(); }

}  // namespace

QByteArray ReadWindowPlace(const QString& window)
{
    // Kept as text like the other values, so the registry holds strings only.
    const auto key = OpenKey();
    return QByteArray::fromBase64(key->value(WindowValue(window)).toString().toLatin1());
}

void WriteWindowPlace(const QString& window, const QByteArray& geometry)
{
    const auto key = OpenKey();
    key->setValue(WindowValue(window), QString::fromLatin1(geometry.toBase64()));
}

QString ReadLastFolder(const QString& kind)
{
    const auto key = OpenKey();
    return key->value(FolderValue(kind)).toString();
}

void WriteLastFolder(const QString& kind, const QString& folder)
{
    const auto key = OpenKey();
    key->setValue(FolderValue(kind), folder);
}

FolderMemory LastFolders() { return {ReadLastFolder, WriteLastFolder}; }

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
