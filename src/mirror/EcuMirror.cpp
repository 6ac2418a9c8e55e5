#include "mirror/EcuMirror.h"

#include <algorithm>
#include <cstring>

void LiveBlock::Decode(std::span<const std::uint16_t, kLiveRegisterCount> regs)
{
    auto lo = [&](int r) { return static_cast<std::uint8_t>(regs[r - 4096] & 0xFF); };
    auto hi = [&](int r) { return static_cast<std::uint8_t>(regs[r - 4096] >> 8); };
    Rpm = regs[0];
    MapKpa = regs[1];
    MatC = static_cast<std::int8_t>(lo(4098));
    WaterTempC = static_cast<std::int8_t>(lo(4099));
    AuxTempC = static_cast<std::int8_t>(lo(4100));
    AfrX10 = lo(4101);
    AfrSecondX10 = hi(4101);
    Knock = hi(4102);
    TpsPercent = lo(4103);
    Idle = lo(4104);
    BattX10 = lo(4105);
    Mvss = regs[4106 - 4096];
    Svss = regs[4107 - 4096];
    InjRaw = regs[4108 - 4096];
    IgnX5 = lo(4112);
    TrimPercent = static_cast<std::int16_t>(regs[4116 - 4096]);
}

void EcuMirror::MarkAll(SyncState s) { SyncStates.fill(s); }

void EcuMirror::MarkReadPendingKeepingEdits()
{
    for (SyncState& s : SyncStates)
        if (s != WritePending)
            s = ReadPending;
}

void EcuMirror::MarkRange(int first, int count, SyncState s)
{
    const int begin = std::clamp(first, 0, kImageSize);
    const int end = std::clamp(first + count, 0, kImageSize);
    std::fill(SyncStates.begin() + begin, SyncStates.begin() + end, s);
}

static_assert(sizeof(SyncState) == 1, "the state counters read states as bytes");

namespace {

// Number of bytes in w equal to the byte value b (exact for every byte value).
int CountBytesEqual(std::uint64_t w, std::uint8_t b)
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t t = w ^ (0x0101010101010101ULL * b);
    // 0x80 in every byte of t that is zero, nothing elsewhere.
    const std::uint64_t zeroBytes = ~(((t & kLow7) + kLow7) | t | kLow7);
    // Sum the eight 0/1 flags in the top byte (a portable popcount).
    return static_cast<int>(((zeroBytes >> 7) * 0x0101010101010101ULL) >> 56);
}

}  // namespace

void EcuMirror::CleanAllFresh()
{
    // Every poll tick ends here; most find nothing Fresh.
    if (FirstInState(Fresh) >= 0)
        std::replace(SyncStates.begin(), SyncStates.end(), Fresh, Clean);
}

StateCounts EcuMirror::CountStates() const
{
    // Eight states at a time: the poll cycle counts all 8192 on every tick.
    StateCounts c;
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(SyncStates.data());
    for (int i = 0; i < kImageSize; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        c.readPending += CountBytesEqual(w, ReadPending);
        c.writePending += CountBytesEqual(w, WritePending);
    }
    return c;
}

int EcuMirror::FirstInState(SyncState s) const
{
    const void* hit = std::memchr(SyncStates.data(), s, kImageSize);
    return hit ? static_cast<int>(static_cast<const std::uint8_t*>(hit)
                                  - reinterpret_cast<const std::uint8_t*>(SyncStates.data()))
               : -1;
}

bool EcuMirror::AnyReadPending() const { return FirstInState(ReadPending) >= 0; }
