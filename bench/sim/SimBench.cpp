// A full read of the settings memory ("Read All", the start-up read) through
// TBigECU and the real QSerialPort line against the simulated ECU with
// pacing: every byte takes its 57600-baud wire time and each reply a small
// turnaround. PollCycle runs back to back, so the wall time of one cycle is
// what a poll-timer tick blocks the window; the wire time of the bytes that
// cycle moved is the physical limit, and "ratio" compares the two.
#include "link/ECUBridge.h"
#include "sim/EcuSimulator.h"

#include <benchmark/benchmark.h>

#include "support/RawMirror.h"
#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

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
        Raw(m).MarkAll(ReadPending);
        const EcuSimulatorStats before = sim.Stats();
        const auto t0 = std::chrono::steady_clock::now();
        int cycles = 0;
        while (m.AnyReadPending() && cycles < 1000) {
            bridge.PollCycle();
            m.CleanAllFresh();  // the refresh shows what arrived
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
    if (m.SettingsImage() != sim.Memory())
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

// Read All and Write All as the main window runs them, against the paced
// simulator, in both modes, beside a plain master that moves the same runs
// (27 registers a read, 5 a write) with nothing else on the line; and Write
// All in both modes on a faulty line.
// Counters: seconds = the transfer's wall time as the window sees it (normal
// mode: one cycle per poll period of 100 ms, or longer when the cycle is;
// fast mode: the next cycle at once while runs remain), max_tick_ms = the
// longest cycle, i.e. the longest the window is blocked, vs_plain = seconds
// divided by the plain master's time for the same bytes.
enum class Transfer { Read, WriteAll };

// With the third argument set, the ECU's line drops replies, garbles their
// CRC, sends them 700 ms late (deaf meanwhile) and falls silent for 2 s.
constexpr const char* kFaultyLine = "drop=0.01,crc=0.01,delay=0.01:700,silence=0.002:2000";

struct PlainTimes {
    double read = 0.0;
    double write = 0.0;
};

PlainTimes MeasurePlainMaster(EcuSimulator& sim)
{
    PlainTimes t;
    std::unique_ptr<SerialLine> line = MakeQtSerialLine();
    TModbusDriver driver(
        std::move(line), [] { return true; }, [] { return 100; });
    QString error;
    if (!driver.OpenPort(sim.PtyPath(), error))
        return t;
    std::array<std::uint16_t, 27> values{};
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < 4096; r += 27)
        driver.ReadRegisters(1, r, std::min(27, 4096 - r), values.data(), error);
    t.read = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto memory = sim.Memory();
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < 4096; r += 5) {
        const int n = std::min(5, 4096 - r);
        for (int i = 0; i < n; ++i)
            values[i] =
                static_cast<std::uint16_t>(memory[2 * (r + i)] | memory[2 * (r + i) + 1] << 8);
        driver.WriteRegisters(1, r, n, values.data(), error);
    }
    t.write = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return t;
}

void BM_Transfer(benchmark::State& state)
{
    const bool fast = state.range(0) != 0;
    const auto transfer = static_cast<Transfer>(state.range(1));
    EcuSimulatorOptions options;
    options.pace = true;
    QString error;
    PlainTimes plain;
    {
        // The plain master's times are those of a clean line.
        EcuSimulator clean(options);
        if (!clean.Start(&error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        plain = MeasurePlainMaster(clean);
    }
    if (state.range(2) != 0)
        options.faults = QString::fromLatin1(kFaultyLine);
    EcuSimulator sim(options);
    if (!sim.Start(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    TBigECU bridge;
    if (!bridge.Connect(sim.PtyPath())) {
        state.SkipWithError("cannot open the simulator's pty");
        return;
    }
    bridge.SetFastTransfers(fast);
    EcuMirror& m = bridge.Mirror();
    for (int i = 0; i < 10 && !m.Has(EcuResponding); ++i)
        bridge.PollCycle();  // a faulty line may take more than one
    if (!m.Has(EcuResponding)) {
        state.SkipWithError("the simulator does not answer");
        return;
    }
    constexpr double kPeriod = 0.1;
    double windowSeconds = 0.0;
    double maxTick = 0.0;
    int cycles = 0;
    for (auto _ : state) {
        if (transfer == Transfer::Read)
            Raw(m).MarkAll(ReadPending);
        else
            Raw(m).MarkAll(WritePending);
        windowSeconds = 0.0;
        maxTick = 0.0;
        cycles = 0;
        while (cycles < 2000) {
            const StateCounts c = m.CountStates();
            if (c.readPending + c.writePending == 0)
                break;
            const auto t0 = std::chrono::steady_clock::now();
            bridge.PollCycle();
            m.CleanAllFresh();  // the refresh shows what arrived
            const double tick =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            maxTick = std::max(maxTick, tick);
            windowSeconds += bridge.FastCycleDue() ? tick : std::max(tick, kPeriod);
            ++cycles;
        }
        state.SetIterationTime(windowSeconds);
    }
    const StateCounts left = m.CountStates();
    if (left.readPending + left.writePending != 0)
        state.SkipWithError("the transfer did not end within 2000 cycles");
    else if (m.SettingsImage() != sim.Memory())
        state.SkipWithError("the mirror and the ECU differ after the transfer");
    const double plainSeconds = transfer == Transfer::Read ? plain.read : plain.write;
    state.counters["cycles"] = cycles;
    state.counters["seconds"] = windowSeconds;
    state.counters["plain_s"] = plainSeconds;
    state.counters["vs_plain"] = plainSeconds > 0 ? windowSeconds / plainSeconds : 0.0;
    state.counters["max_tick_ms"] = 1000.0 * maxTick;
}
BENCHMARK(BM_Transfer)
    ->ArgNames({"fast", "write", "faults"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
