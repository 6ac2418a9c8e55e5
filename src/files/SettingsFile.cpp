/*
 * Moves settings images between disk and memory. LoadSettingsFile tells the formats apart by the
 * number of bytes it could read and by nothing in the content; ReadSettingsImage builds on it and
 * reduces its four outcomes to an image or an error text. Callers of LoadSettingsFile look at kind
 * before they take Image or Old, since neither checks it.
 */
#include "files/SettingsFile.h"

#include "files/OldFormatImport.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace {

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// Copies at most N bytes and leaves the rest zero: 100 bytes taken as an image would give those
// 100 followed by 8092 zeros, with no sign of an error.
template <std::size_t N> std::array<std::uint8_t, N> CopyOut(const QByteArray& bytes)
{
    std::array<std::uint8_t, N> out{};
    const auto n = std::min<qsizetype>(bytes.size(), static_cast<qsizetype>(N));
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.constData()), n, out.begin());
    return out;
}

}  // namespace

SettingsBytes SettingsFileLoad::Image() const { return CopyOut<kSettingsFileSize>(bytes); }

OldSettingsBytes SettingsFileLoad::Old() const { return CopyOut<kOldSettingsFileSize>(bytes); }

SettingsFileLoad LoadSettingsFile(const QString& path)
{
    SettingsFileLoad result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error =
            QStringLiteral("Cannot open file \"%1\". %2").arg(Shown(path), file.errorString());
        return result;
    }
    // A plain file normally delivers everything in one read; pipes and some
    // network drives deliver less, so read until 8192 bytes or the end.
    QByteArray bytes(kSettingsFileSize, '\0');
    // Both the count so far and the place for the next read: after a first read of 5000 bytes, the
    // second asks for 3192 at offset 5000.
    qint64 n = 0;
    while (n < kSettingsFileSize) {
        const qint64 got = file.read(bytes.data() + n, kSettingsFileSize - n);
        // kind is still Failed and bytes still empty here, so a read that breaks off halfway hands
        // over no partial data.
        if (got < 0) {
            result.error =
                QStringLiteral("Cannot read file \"%1\". %2").arg(Shown(path), file.errorString());
            return result;
        }
        if (got == 0)
            break;
        n += got;
    }
    // Cuts off the unused zero filling, so that bytes is as long as what was read.
    bytes.truncate(n);
    result.bytesRead = n;
    result.bytes = bytes;
    if (n == kSettingsFileSize)
        result.kind = SettingsFileLoad::Kind::CurrentFormat;
    else if (n == kOldSettingsFileSize)
        result.kind = SettingsFileLoad::Kind::OldFormat;
    else
        result.kind = SettingsFileLoad::Kind::WrongSize;
    return result;
}

// error may be null, and on success it is left untouched, so the returned optional is what tells
// success from failure.
std::optional<SettingsBytes> ReadSettingsImage(const QString& path, QString* error)
{
    const SettingsFileLoad load = LoadSettingsFile(path);
    switch (load.kind) {
    case SettingsFileLoad::Kind::CurrentFormat:
        return load.Image();
    case SettingsFileLoad::Kind::OldFormat:
        return ImportOldFormat(load.Old());
    case SettingsFileLoad::Kind::WrongSize:
        if (error)
            *error = InvalidFileMessage(load.bytesRead);
        return std::nullopt;
    case SettingsFileLoad::Kind::Failed:
        break;
    }
    if (error)
        *error = load.error;
    return std::nullopt;
}

QString SaveSettingsFile(const QString& path,
                         std::span<const std::uint8_t, kSettingsFileSize> image)
{
    QSaveFile file(path);
    // Unbuffered, so that a short write (disk full, file size limit) shows in
    // the count here instead of being lost in a buffered flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("Cannot create file \"%1\". %2").arg(Shown(path), file.errorString());
    qint64 done = 0;
    while (done < kSettingsFileSize) {
        const qint64 n = file.write(reinterpret_cast<const char*>(image.data()) + done,
                                    kSettingsFileSize - done);
        // Zero counts as a failure too; otherwise a write that makes no progress would repeat
        // forever.
        if (n <= 0) {
            // Fetched before cancelWriting, so the text belongs to the write that failed.
            const QString reason = file.errorString();
            file.cancelWriting();
            return QStringLiteral("Cannot write file \"%1\". %2").arg(Shown(path), reason);
        }
        done += n;
    }
    // The target is replaced only here, and this can fail even after every write succeeded.
    if (!file.commit())
        return QStringLiteral("Cannot write file \"%1\". %2").arg(Shown(path), file.errorString());
    return {};
}

QString InvalidFileMessage(qint64 bytesRead)
{
    return QStringLiteral("Invalid file - only read ") + QString::number(bytesRead)
           + QStringLiteral(" bytes");
}
