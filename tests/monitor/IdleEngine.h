// The engine at idle as the bridge leaves the mirror after a live read: the
// reference values of the log line and the gauges' tests.
#pragma once

#include "mirror/EcuMirror.h"

inline EcuMirror IdleEngine()
{
    EcuMirror m;
    m.LinkFlags = PortOpen | EcuResponding;
    LiveBlock& v = m.Live;
    v.Rpm = 850;
    v.MapKpa = 35;
    v.TpsPercent = 3;
    v.MatC = 25;
    v.WaterTempC = 80;
    v.AuxTempC = LiveBlock::kNoTemp;
    v.AfrX10 = 147;
    v.AfrSecondX10 = LiveBlock::kNoByte;
    v.Knock = 0;
    v.Idle = 40;
    v.Mvss = 0;
    v.Svss = 0;
    v.BattX10 = 138;
    v.TrimPercent = -2;
    v.InjRaw = 2000;
    v.IgnX5 = 60;
    return m;
}
