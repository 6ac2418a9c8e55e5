/*
 * Loads and saves the settings memory as raw bytes, with no header or checksum; both functions
 * return false with a message in *error, which must not be null, and clear it on success.
 */
#include "sim/EcuImageFile.h"

#include <QFile>
#include <QSaveFile>

bool ReadEcuImage(const QString& path, std::array<std::uint8_t, kImageSize>* image, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.read(kImageSize);
    // The size is checked before the copy, so a failed read leaves the caller's image untouched.
    if (bytes.size() < kImageSize) {
        // A short count alone cannot tell a device error from a file that ends early.
        if (file.error() != QFileDevice::NoError)
            *error = QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString());
        else
            *error = QStringLiteral("\"%1\" holds only %2 bytes; a settings image has %3")
                         .arg(path)
                         .arg(bytes.size())
                         .arg(kImageSize);
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), image->begin());
    error->clear();
    return true;
}

bool WriteEcuImage(const QString& path, const std::array<std::uint8_t, kImageSize>& image,
                   QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot create \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    const auto* data = reinterpret_cast<const char*>(image.data());
    // The bytes go to a temporary file; only commit(), reached after a full write, replaces the
    // target.
    if (file.write(data, kImageSize) != kImageSize || !file.commit()) {
        *error = QStringLiteral("cannot write \"%1\": %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    error->clear();
    return true;
}
