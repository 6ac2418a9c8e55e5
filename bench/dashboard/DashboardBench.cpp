// The window thread's cost of one poll period's update of a dashboard of 24
// gauges (every value moving, so every gauge repaints), with the repaint
// the event loop then does, and with values that stay (nothing repaints).
#include "../app/GuiBenchMain.h"
#include "dashboard/DashboardView.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

DashboardLayout TwentyFour()
{
    DashboardLayout l;
    l.name = QStringLiteral("24");
    l.columns = 24;
    l.rows = 12;
    const auto channels = LiveChannels();
    const GaugeType types[] = {GaugeType::Dial,    GaugeType::HBar,  GaugeType::VBar,
                               GaugeType::Digital, GaugeType::Graph, GaugeType::Lamp};
    for (int i = 0; i < 24; ++i) {
        // Column i % 6 also picks the type, so each column holds one gauge type; gauge 7 is an
        // HBar at x 4, y 3. The channel list wraps when shorter than 24 and must not be empty,
        // since its size is the divisor.
        GaugeConfig g =
            DefaultGauge(channels[i % channels.size()], types[i % 6], (i % 6) * 4, (i / 6) * 3);
        // Six gauges of width 4 and four of height 3 fill the 24 by 12 grid exactly, without
        // overlap.
        g.w = 4;
        g.h = 3;
        l.gauges.push_back(g);
    }
    return l;
}

void Run(benchmark::State& state, bool moving)
{
    DashboardView view;
    view.SetLayout(TwentyFour());
    view.resize(1600, 900);
    view.show();
    // Handles the events of the first showing before timing starts.
    QApplication::processEvents();
    EcuMirror m;
    m.Set(EcuResponding, true);
    const BridgeWords words;
    int tick = 0;
    for (auto _ : state) {
        if (moving) {
            ++tick;
            // Each modulus exceeds 1, so all five values change on every tick, wraps included. The
            // ranges fit their types: WaterTempC peaks at 109, below the int8 limit of 127.
            m.Live.Rpm = static_cast<std::uint16_t>(2000 + tick % 500);
            m.Live.MapKpa = static_cast<std::uint16_t>(40 + tick % 60);
            m.Live.AfrX10 = static_cast<std::uint8_t>(130 + tick % 30);
            m.Live.WaterTempC = static_cast<std::int8_t>(80 + tick % 30);
            m.Live.TpsPercent = static_cast<std::uint8_t>(tick % 100);
        }
        view.Update(m, words);
        // Inside the timed loop, so the repaint counts too.
        QApplication::processEvents();
    }
}

void BM_DashboardUpdateMoving(benchmark::State& state) { Run(state, true); }
void BM_DashboardUpdateSteady(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_DashboardUpdateMoving)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardUpdateSteady)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
