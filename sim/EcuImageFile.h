// EcuImageFile: the settings memory as the simulated ECU reads and writes it
// on disk, the 8192 bytes of an .ecu file.
#pragma once

#include "mirror/EcuMirror.h"

#include <QString>
#include <array>
#include <cstdint>

// Reads an image: a file of exactly 8192 bytes, or the first 8192 bytes of a
// longer one. A shorter file, or one that cannot be read, is an error.
bool ReadEcuImage(const QString& path, std::array<std::uint8_t, kImageSize>* image, QString* error);

// Writes the image whole or not at all (the old file stays until the new one
// is complete).
bool WriteEcuImage(const QString& path, const std::array<std::uint8_t, kImageSize>& image,
                   QString* error);
