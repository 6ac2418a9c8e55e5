/*
 * Converts closed-loop settings between stored counts and shown units in integer arithmetic,
 * mostly rounding by keeping one extra bit, adding 1 and halving.
 */
#include "maps/ClosedLoopSettings.h"

#include "mirror/Rounding.h"

#include <algorithm>

namespace {

constexpr int kMaxToleranceCounts = 127;

}  // namespace

int OpenLoopLoad(const EcuMirror& mirror) { return mirror.Word(kOpenLoopLoadOffset); }

// 10 counts give 10000 >> 8 = 39, then (39 + 1) >> 1 = 20 RPM.
int RpmToleranceShown(int counts) { return ((counts * 1000 >> 8) + 1) >> 1; }

int RpmToleranceStored(int rpm)
{
    const int counts = ((std::max(rpm, 0) * 256 / 250) + 1) >> 1;
    return std::min(counts, kMaxToleranceCounts);
}

int LoadToleranceShown(int counts, int scale)
{
    return static_cast<int>(((static_cast<long long>(counts) * scale >> 11) + 1) >> 1);
}

int LoadToleranceStored(int tolerance, int scale)
{
    // The scale is the divisor below, so 0 must not get past here.
    if (scale <= 0)
        return 0;
    const long long counts =
        ((static_cast<long long>(std::max(tolerance, 0)) * 8192 / scale) + 1) >> 1;
    return static_cast<int>(std::min<long long>(counts, kMaxToleranceCounts));
}

int Time44Shown(int counts) { return static_cast<int>(RoundHalfEven(counts * 44LL, 50) * 50); }

// 100 ms gives 122 / 44 = 2 counts, or 88 ms, which Time44Shown rounds back to 100.
int Time44Stored(int ms) { return std::clamp((ms + 22) / 44, 0, 255); }

int MaxIntegralShown(int stored, std::uint8_t gainByte) { return stored * gainByte >> 8; }

std::optional<int> MaxIntegralStored(int percent, int gain)
{
    if (gain <= 0)
        return std::nullopt;
    return percent * 256 / gain;
}
