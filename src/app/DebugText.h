// DebugText: the Debug window's dumps as text, the settings image ("Update")
// and the sync states of its first 2048 bytes ("Status"); ostrel-cli's dump
// prints the same image text.
#pragma once

#include "mirror/EcuMirror.h"

#include <QString>
#include <cstdint>
#include <span>

// 256 lines "000: 0102 0304 0506 0708  090A ..." : the offset of the row in
// upper-case hex (at least three digits), then the row's 32 bytes with a blank
// after every second byte, another after every eighth and another after every
// sixteenth. Lines are separated by a line feed; the last has none.
QString DebugImageText(std::span<const std::uint8_t, kImageSize> image);
QString DebugImageText(const EcuMirror& mirror);
// 64 lines "000: 01 01 ...": the row offset, then each byte's SyncState.
QString DebugStatusText(const EcuMirror& mirror);
