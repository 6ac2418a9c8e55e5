// The window thread's cost of one poll period of the live tune: the row
// through the data log's line and the filters, the sample kept, and the
// proposals solved again over everything collected (after 5 and after 30
// minutes of the simulated engine's city cycle, with sends every 15 s);
// and the window's grid refreshed from them.
#include "../app/GuiBenchMain.h"
#include "autotune/LiveEngine.h"
#include "autotune/LiveTuneWindow.h"
#include "link/ECUBridge.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

LiveInput Input(LiveEngine& e)
{
    LiveInput in;
    in.seconds = e.Seconds();
    in.mirror = &e.Mirror();
    in.port = QStringLiteral("COM1");
    return in;
}

void BM_LiveTunePoll(benchmark::State& state)
{
    LiveEngine e(1, 1, DriveCycle::Named(QStringLiteral("city")));
    LiveTuneSettings settings;
    settings.autoSend = true;
    LiveTune tune(settings);
    tune.Start(e.Mirror());
    for (int n = 0; n < state.range(0) * 600; ++n) {
        e.Period();
        tune.Poll(Input(e));
        if (tune.SendDue(e.Seconds()))
            tune.Send(e.Mirror(), e.Seconds());
    }
    for (auto _ : state) {
        state.PauseTiming();
        e.Period();
        state.ResumeTiming();
        tune.Poll(Input(e));
    }
    state.counters["samples"] = static_cast<double>(tune.SampleCount());
}
BENCHMARK(BM_LiveTunePoll)->Arg(5)->Arg(30)->Unit(benchmark::kMicrosecond);

void BM_LiveTuneWindowRefresh(benchmark::State& state)
{
    TBigECU ecu;
    LiveTuneWindow w(ecu, [](std::span<const std::uint8_t, kImageSize>) { return true; });
    w.show();
    QApplication::processEvents();
    for (auto _ : state) {
        w.Refresh();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LiveTuneWindowRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
