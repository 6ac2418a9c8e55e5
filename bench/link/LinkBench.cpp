// CPU cost of one PollCycle when the line answers at once, so the figure is
// the bridge's and driver's own work (plus the scripted peer building its
// replies), never the serial wire's.
#include "ScriptedLine.h"
#include "link/ECUBridge.h"

#include "support/RawMirror.h"
#include <benchmark/benchmark.h>

namespace {

struct Rig {
    std::shared_ptr<LineScript> script = std::make_shared<LineScript>();
    ScriptedEcu ecu;
    TBigECU bridge{ScriptedFactory(script)};

    explicit Rig(bool ecuDataVisible)
    {
        script->record = false;
        ecu.record = false;
        ecu.clearBitmapOnRead = false;
        ecu.Attach(*script);
        bridge.Connect("COM1");
        bridge.SetEcuDataVisible(ecuDataVisible);
        bridge.PollCycle();
    }
};

// Nothing pending: live read, change bitmap, the three ECU-data reads (or
// the two data blocks), and a read pass that finds nothing.
void BM_PollCycleIdle(benchmark::State& state)
{
    Rig rig(state.range(0) != 0);
    for (auto _ : state) rig.bridge.PollCycle();
    if (rig.bridge.Mirror().PendingCount != 0 || !rig.bridge.Mirror().Has(EcuResponding))
        state.SkipWithError("the cycle did not run as intended");
}
BENCHMARK(BM_PollCycleIdle)->ArgName("ecuData")->Arg(0)->Arg(1);

// Every byte ReadPending ("Read All"): counting finds 8192 pending bytes and
// each cycle also fetches a run of 26 registers. The fetched run is marked
// pending again so that every cycle does the same work.
void BM_PollCycleFullReadPending(benchmark::State& state)
{
    Rig rig(false);
    EcuMirror& m = rig.bridge.Mirror();
    Raw(m).MarkAll(ReadPending);
    for (auto _ : state) {
        rig.bridge.PollCycle();
        Raw(m).MarkRange(0, 52, ReadPending);
    }
    if (m.PendingCount != kImageSize || m.State(0) != ReadPending)
        state.SkipWithError("the cycle did not run as intended");
}
BENCHMARK(BM_PollCycleFullReadPending);

// Every byte WritePending ("Write All" or a file load): one write of five
// registers per cycle, no live read.
void BM_PollCycleFullWritePending(benchmark::State& state)
{
    Rig rig(false);
    EcuMirror& m = rig.bridge.Mirror();
    Raw(m).MarkAll(WritePending);
    for (auto _ : state) {
        rig.bridge.PollCycle();
        Raw(m).MarkRange(0, 10, WritePending);
    }
    if (m.PendingCount != kImageSize)
        state.SkipWithError("the cycle did not run as intended");
}
BENCHMARK(BM_PollCycleFullWritePending);

}  // namespace

BENCHMARK_MAIN();
