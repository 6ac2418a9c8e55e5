// OldFormatImport: converts a settings file of the V0.3-and-earlier firmware
// (2048 bytes: one fuel map, one ignition map, parameters with eight-point
// temperature tables) into a current 8192-byte image. Pure data tables and
// arithmetic, no Qt, no state.
#pragma once

#include "files/SettingsFile.h"

#include <cstdint>
#include <span>

// image[target .. last] = old[source .. source + (last - target)].
struct OldFormatByteRun {
    int target;
    int last;
    int source;
};

// A 32-point table over t(i) = 5i - 30 degC resampled from an eight-point
// table of the old file whose breakpoints are the signed bytes old[1715..1722].
struct OldFormatResampledTable {
    int target;
    bool wide;  // u16 values (old words at source + 2j) instead of bytes
    int source;
};

std::span<const OldFormatByteRun> OldFormatByteRuns();
std::span<const OldFormatResampledTable> OldFormatResampledTables();
// Image bytes [first, last] that computed rules write rather than a table.
struct OldFormatImageRange {
    int first;
    int last;
};
std::span<const OldFormatImageRange> OldFormatComputedRanges();

// Temperature of site i of the current 32-point tables.
constexpr int TemperatureSite(int i) { return 5 * i - 30; }

// Piecewise-linear value of an eight-point table at temperature t, rounded
// half to even. Zero-width segments (equal neighbouring breakpoints) are
// skipped; where segments share t, the last one wins.
int ResampleEightPoint(std::span<const int, 8> breakpoints, std::span<const int, 8> values, int t);

SettingsBytes ImportOldFormat(std::span<const std::uint8_t, kOldSettingsFileSize> old);
