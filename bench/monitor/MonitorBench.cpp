// What the monitor adds to each poll tick: the gauge texts, the log line, and
// writing one log line through to the disk (the temporary folder's file
// system; a USB stick is slower).
#include "monitor/DataLog.h"
#include "monitor/EcuDataText.h"
#include "monitor/LiveText.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

EcuMirror Running()
{
    EcuMirror m;
    m.LinkFlags = PortOpen | EcuResponding;
    m.Live.Rpm = 3200;
    m.Live.MapKpa = 95;
    m.Live.AfrX10 = 128;
    m.Live.InjRaw = 5123;
    m.Live.IgnX5 = 143;
    m.VvtRaw1 = 1000;
    m.VvtAngle1 = -12.3456;
    m.VvtAngle2 = 23.5;
    return m;
}

void BM_GaugeTexts(benchmark::State& state)
{
    const EcuMirror m = Running();
    for (auto _ : state) benchmark::DoNotOptimize(GaugeTexts(m, BridgeWords{}));
}
BENCHMARK(BM_GaugeTexts);

void BM_LogLine(benchmark::State& state)
{
    const EcuMirror m = Running();
    std::uint32_t t = 0;
    for (auto _ : state) benchmark::DoNotOptimize(LogLine(m, BridgeWords{}, t += 100));
}
BENCHMARK(BM_LogLine);

void BM_WriteLogLineSynced(benchmark::State& state)
{
    QTemporaryDir dir;
    DataLog log;
    log.Start(dir.filePath(QStringLiteral("bench.csv")));
    const EcuMirror m = Running();
    for (auto _ : state) benchmark::DoNotOptimize(log.WriteLogLine(m, BridgeWords{}));
}
BENCHMARK(BM_WriteLogLineSynced)->Unit(benchmark::kMicrosecond);

// Every text and lamp state of the "ECU Data" window, computed once a tick
// while the window is shown.
void BM_EcuDataTexts(benchmark::State& state)
{
    std::array<std::uint16_t, kEcuDataCount> block{};
    std::array<std::uint16_t, kEcuData2Count> block2{};
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint16_t>(977 * i);
    block2 = {0x00FE, 0x000E, 0, 0, 0, 0, 0x1083};
    const EcuDataSources s{block, block2, 180};
    for (auto _ : state) {
        for (const EcuValueRow& row : EcuValueRows()) benchmark::DoNotOptimize(row.text(s));
        for (const EcuVoltageRow& row : EcuVoltageRows())
            benchmark::DoNotOptimize(VoltageText(row, s));
        int lit = 0;
        for (const EcuLampRow& row : EcuLampRows())
            for (const EcuLamp& lamp : row.lamps) lit += LampLit(row, lamp, s) ? 1 : 0;
        for (const EcuRealtimeInput& input : EcuRealtimeInputs()) lit += RealtimeState(input, s);
        benchmark::DoNotOptimize(lit);
    }
}
BENCHMARK(BM_EcuDataTexts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
