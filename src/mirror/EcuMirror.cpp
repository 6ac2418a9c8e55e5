#include "mirror/EcuMirror.h"

#include <algorithm>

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

void EcuMirror::MarkAll(SyncState s)
{
    SyncStates.fill(s);
}

void EcuMirror::MarkRange(int first, int count, SyncState s)
{
    const int begin = std::clamp(first, 0, kImageSize);
    const int end = std::clamp(first + count, 0, kImageSize);
    std::fill(SyncStates.begin() + begin, SyncStates.begin() + end, s);
}

StateCounts EcuMirror::CountStates() const
{
    StateCounts c;
    for (SyncState s : SyncStates) {
        c.readPending += (s == ReadPending);
        c.writePending += (s == WritePending);
    }
    return c;
}

bool EcuMirror::AnyReadPending() const
{
    return std::find(SyncStates.begin(), SyncStates.end(), ReadPending) != SyncStates.end();
}
