// Redraw and edit costs of the map views: the graphic surface at 31 RPM
// sites on a 1000 x 350 view, the full text grid, and PgUp over the whole
// 32 x 16 map with both views redrawn, as the tuner feels it.
#include "link/ECUBridge.h"
#include "maps/GraphicMapView.h"
#include "maps/TextMapView.h"
#include "maps/TuningTab.h"
#include "mirror/BoundControls.h"

#include "support/RawMirror.h"
#include <QApplication>
#include <QComboBox>
#include <benchmark/benchmark.h>

namespace {

void FillTune(EcuMirror& m)
{
    for (int r = 0; r < kRpmSites; ++r)
        for (int l = 0; l < kLoadSites; ++l) {
            Raw(m).SetWord(MapCellOffset(Fuel1, r, l),
                           static_cast<std::uint16_t>(3000 + r * 200 + l * 450 + (r & 1)));
            Raw(m).SetByte(MapCellOffset(Ignition1, r, l),
                           static_cast<std::uint8_t>(40 + r * 4 - l * 3 + 60));
        }
    Raw(m).SetWord(kMaxMapOffset, 200);
    m.LinkFlags = PortOpen | EcuResponding;
    m.Live.Rpm = 4200;
    m.Live.MapKpa = 90;
}

void BM_DrawGraphicMap(benchmark::State& st)
{
    EcuMirror m;
    FillTune(m);
    MapEditorState s;
    s.LastRpmSite = 31;
    s.Cursor = {3, 4};
    s.Anchor = {8, 9};
    const int kind = static_cast<int>(st.range(0));
    GraphicMapView view;
    for (auto _ : st) view.DrawGraphicMap(m, s, kind, QSize(1000, 350));
}
BENCHMARK(BM_DrawGraphicMap)->Arg(Fuel1)->Arg(Ignition1)->Unit(benchmark::kMillisecond);

void BM_DrawTextMap(benchmark::State& st)
{
    EcuMirror m;
    FillTune(m);
    MapEditorState s;
    s.Anchor = {31, 15};
    const int kind = static_cast<int>(st.range(0));
    TextMapView view;
    view.resize(1800, 320);  // every one of the 33 x 17 cells is on screen
    view.SetSource(&m, &s, kind);
    for (auto _ : st) view.DrawTextMap();
}
BENCHMARK(BM_DrawTextMap)->Arg(Fuel1)->Arg(Ignition1)->Unit(benchmark::kMillisecond);

void BM_PageUpWholeMap(benchmark::State& st)
{
    TBigECU ecu;
    BoundControls bound(ecu.Mirror());
    FillTune(ecu.Mirror());
    TuningTab tab(bound, ecu);
    tab.resize(1240, 760);
    tab.show();  // laid out as on screen: a 1120 x 350 surface, a grid across the page
    QApplication::processEvents();
    tab.MaxRPMChoice->setCurrentIndex(tab.MaxRPMChoice->findText("15500"));
    emit tab.MaxRPMChoice->activated(tab.MaxRPMChoice->currentIndex());
    tab.SelectAll1Click();
    bool up = true;
    for (auto _ : st) {
        // Alternate so the values stay inside the range.
        tab.MapKeyDown(up ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::NoModifier);
        up = !up;
    }
}
BENCHMARK(BM_PageUpWholeMap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
