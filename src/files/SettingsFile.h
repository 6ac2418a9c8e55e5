// SettingsFile: the .ecu settings file, which is the 8192-byte settings image
// byte for byte (no header, no checksum), read and written without widgets so
// that the main window and ostrel-cli share one implementation.
#pragma once

#include "mirror/EcuMirror.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

constexpr int kSettingsFileSize = kImageSize;
// Files written by the ECU's V0.3 firmware and earlier.
constexpr int kOldSettingsFileSize = 2048;

using SettingsBytes = std::array<std::uint8_t, kSettingsFileSize>;
using OldSettingsBytes = std::array<std::uint8_t, kOldSettingsFileSize>;

// What reading a settings file found. The file is read up to its first 8192
// bytes; a longer file counts as a current-format file.
struct SettingsFileLoad {
    enum class Kind {
        CurrentFormat,  // 8192 bytes read: bytes is the image
        OldFormat,      // exactly 2048 bytes: bytes is the old file, see ImportOldFormat
        WrongSize,      // any other length: bytesRead says how many
        Failed,         // the operating system refused to open or read it: error
    };
    Kind kind = Kind::Failed;
    qint64 bytesRead = 0;
    QByteArray bytes;
    QString error;

    SettingsBytes Image() const;   // CurrentFormat only
    OldSettingsBytes Old() const;  // OldFormat only
};

SettingsFileLoad LoadSettingsFile(const QString& path);

// Reads a file and converts an old-format one, for callers that ask nobody
// (ostrel-cli convert). On failure returns nothing and sets *error.
std::optional<SettingsBytes> ReadSettingsImage(const QString& path, QString* error);

// Writes the image through a temporary file in the target's folder that
// replaces the target only once it is complete, so a full disk or a pulled
// stick never leaves a truncated file where a good one was. Returns the
// error text, empty on success.
QString SaveSettingsFile(const QString& path,
                         std::span<const std::uint8_t, kSettingsFileSize> image);

// "Invalid file - only read " n " bytes".
QString InvalidFileMessage(qint64 bytesRead);
