// A full read of the settings memory ("Read All", the start-up read) through
// TBigECU and the real QSerialPort line against the simulated ECU with
// pacing: every byte takes its 57600-baud wire time and each reply a small
// turnaround. PollCycle runs back to back, so the wall time of one cycle is
// what a poll-timer tick blocks the window; the wire time of the bytes that
// cycle moved is the physical limit, and "ratio" compares the two.
#include "link/ECUBridge.h"
#include "sim/EcuSimulator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>

namespace {

constexpr double kCharacterSeconds = 10.0 / EcuSimulator::kBaud;  // start, 8 data, stop

void BM_FullReadPaced(benchmark::State& state)
{
    EcuSimulatorOptions options;
    options.pace = true;
    EcuSimulator sim(options);
    QString error;
    if (!sim.Start(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    TBigECU bridge;
    if (!bridge.Connect(sim.PtyPath())) {
        state.SkipWithError("cannot open the simulator's pty");
        return;
    }
    EcuMirror& m = bridge.Mirror();
    bridge.PollCycle();  // finds the ECU, so every measured cycle is a full one
    if (!m.Has(EcuResponding)) {
        state.SkipWithError("the simulator does not answer");
        return;
    }

    long long totalCycles = 0;
    double totalSeconds = 0.0;
    long long totalBytes = 0;
    int cyclesPerRead = 0;
    for (auto _ : state) {
        m.MarkAll(ReadPending);
        const EcuSimulatorStats before = sim.Stats();
        const auto t0 = std::chrono::steady_clock::now();
        int cycles = 0;
        while (m.AnyReadPending() && cycles < 1000) {
            bridge.PollCycle();
            for (auto& s : m.SyncStates)  // the refresh shows what arrived
                if (s == Fresh)
                    s = Clean;
            ++cycles;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const EcuSimulatorStats after = sim.Stats();
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
        totalCycles += cycles;
        totalBytes += (after.bytesIn - before.bytesIn) + (after.bytesOut - before.bytesOut);
        cyclesPerRead = cycles;
    }
    if (m.SettingsImage != sim.Memory())
        state.SkipWithError("the read did not copy the ECU's memory");
    const double cycleMs = 1000.0 * totalSeconds / static_cast<double>(totalCycles);
    const double wireMs = 1000.0 * kCharacterSeconds * static_cast<double>(totalBytes)
                          / static_cast<double>(totalCycles);
    state.counters["cycles"] = cyclesPerRead;
    state.counters["cycle_ms"] = cycleMs;
    state.counters["wire_ms"] = wireMs;
    state.counters["bytes_per_cycle"] =
        static_cast<double>(totalBytes) / static_cast<double>(totalCycles);
    state.counters["ratio"] = cycleMs / wireMs;
}
BENCHMARK(BM_FullReadPaced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
