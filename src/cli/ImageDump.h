// ImageDump: the settings image as the Debug window's "Update" shows it, 256
// rows of 32 bytes in upper-case hexadecimal, for ostrel-cli dump.
#pragma once

#include "mirror/EcuMirror.h"

#include <QString>
#include <cstdint>
#include <span>

// One row: "000: 0102 0304 0506 0708  090A ..." - the row's first ImageOffset
// (at least three hex digits), ": ", then the 32 bytes with a blank after
// every second byte, another after every eighth and another after every
// sixteenth. No line end.
QString ImageDumpRow(std::span<const std::uint8_t, kImageSize> image, int row);

// All 256 rows, each ended by a line feed.
QString ImageDumpText(std::span<const std::uint8_t, kImageSize> image);
