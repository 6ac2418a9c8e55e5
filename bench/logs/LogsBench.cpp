// Costs of a long log as a tuner meets them: reading a log of 1,000,000
// lines (about 28 hours at 10 lines a second, or a day's logging), the
// memory its columns take, the first picture of four plots of it, a redraw
// while panning at three zoom levels, the samples per cell of the map
// overlay, and the fuel correction over it.
#include "loganalysis/CellTable.h"
#include "loganalysis/ScatterView.h"
#include "logs/FuelCorrection.h"
#ifdef OSTREL_BENCH_ENGINE
#include "sim/EcuSimulator.h"
#include "support/EngineDrive.h"
#endif
#include "logs/LogViewer.h"
#include "monitor/DataLog.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr int kLines = 1000000;

// A drive: speed and load wander smoothly, the mixture swings, the ECU is
// silent now and then.
const QString& BigLog()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("big.csv"));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        QByteArray bytes = LogHeader();
        bytes.reserve(110 * kLines);
        std::mt19937 rng(1);
        std::normal_distribution<double> g(0.0, 1.0);
        double rpm = 2500, map = 60, tps = 20;
        char line[256];
        for (int i = 0; i < kLines; ++i) {
            if (i % 100000 == 99999) {
                bytes += SilentLogLine();
                continue;
            }
            rpm = std::clamp(rpm + 15 * g(rng), 800.0, 7000.0);
            map = std::clamp(map + 0.6 * g(rng), 25.0, 190.0);
            tps = std::clamp(tps + 0.3 * g(rng), 0.0, 100.0);
            const double afr = 14.7 + 0.4 * std::sin(i / 17.0) + 0.1 * g(rng);
            const int n = std::snprintf(
                line, sizeof line,
                "%.1f,%d,%d,%d,30,85,60,%.1f,3,0,80,80,14.1,%d,3.1234,24.4,0,118,4,-,-,-,-,-,-\r\n",
                i * 0.1, static_cast<int>(rpm), static_cast<int>(map), static_cast<int>(tps), afr,
                static_cast<int>(std::lround(3 * g(rng))));
            bytes.append(line, n);
        }
        f.write(bytes);
        return p;
    }();
    return path;
}

std::size_t LogBytes(const LogData& d)
{
    std::size_t n = d.time.capacity() * sizeof(double);
    for (const auto& c : d.columns) n += c.capacity() * sizeof(float);
    return n;
}

// The memory the process holds, where the system tells (Linux); 0 elsewhere.
long RssKiB()
{
#ifndef Q_OS_LINUX
    return 0;
#else
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
#endif
}

void BM_ReadLog1M(benchmark::State& st)
{
    const QString& path = BigLog();
    LogData d;
    for (auto _ : st) {
        LogData fresh;
        if (!ReadLogFile(path, &fresh).isEmpty())
            st.SkipWithError("not read");
        d = std::move(fresh);
    }
    st.counters["rows"] = d.RowCount();
    st.counters["column_MiB"] = LogBytes(d) / 1048576.0;
    st.counters["file_MiB"] = QFile(path).size() / 1048576.0;
}
BENCHMARK(BM_ReadLog1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening the log in the viewer until the four plots are drawn once.
void BM_FirstPictureOfFourPlots(benchmark::State& st)
{
    const QString& path = BigLog();
    long rssBefore = 0, rssAfter = 0;
    double addedMiB = -1;
    for (auto _ : st) {
        st.PauseTiming();
        auto viewer =
            std::make_unique<TLogViewer>(std::function<QString()>{}, nullptr, LogViewerPrompts{});
        viewer->resize(1600, 900);
        viewer->show();
        QApplication::processEvents();
        rssBefore = RssKiB();
        st.ResumeTiming();
        viewer->OpenLog(path);
        viewer->Plot()->replot(QCustomPlot::rpImmediateRefresh);
        st.PauseTiming();
        rssAfter = RssKiB();
        // The first opening shows what the log costs; later ones reuse
        // memory the allocator kept.
        if (addedMiB < 0)
            addedMiB = (rssAfter - rssBefore) / 1024.0;
        viewer.reset();
        st.ResumeTiming();
    }
    st.counters["RSS_MiB_added"] = addedMiB;
}
BENCHMARK(BM_FirstPictureOfFourPlots)->Unit(benchmark::kMillisecond)->Iterations(3);

// The longest the window's event loop waits while the viewer opens the log:
// a 1 ms timer's largest gap from the open until the first picture, opened
// in the background ("Open ...") and, for comparison, in one stretch; with
// three math channels in the library, one of them plotted, as well.
void OpenStall(benchmark::State& st, bool background, bool channels = false)
{
    const QString& path = BigLog();
    double longest = 0, whole = 0;
    ChannelLibrary{channels ? QStringLiteral("AfrError = AFR * (1 + Trim / 100) - 14.7\n"
                                             "Lambda = smooth(AFR, 5) / 14.7\n"
                                             "TpsRate = ddt(TPS)")
                            : QString(),
                   QString()}
        .Save();
    for (auto _ : st) {
        auto viewer =
            std::make_unique<TLogViewer>(std::function<QString()>{}, nullptr, LogViewerPrompts{});
        viewer->resize(1600, 900);
        viewer->show();
        if (channels)
            viewer->SetPlottedColumns({kLogRpm, kLogMap, kLogAfr, kLogColumns});
        QApplication::processEvents();
        QElapsedTimer clock, gap;
        QTimer tick;
        tick.setInterval(1);
        double worst = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worst = std::max(worst, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        clock.start();
        gap.start();
        tick.start();
        if (background) {
            viewer->OpenLogInBackground(path);
            while (viewer->Opening()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        } else {
            QTimer::singleShot(0, viewer.get(), [&] { viewer->OpenLog(path); });
            QApplication::processEvents();
        }
        viewer->Plot()->replot(QCustomPlot::rpImmediateRefresh);
        QApplication::processEvents();
        tick.stop();
        longest = std::max(longest, std::max(worst, gap.nsecsElapsed() / 1e6));
        whole = clock.nsecsElapsed() / 1e6;
        st.counters["channels"] =
            viewer->ShownLog() ? static_cast<double>(viewer->ShownLog()->channels.size()) : -1;
    }
    st.counters["longest_stall_ms"] = longest;
    st.counters["open_ms"] = whole;
    ChannelLibrary{}.Save();
}
void BM_OpenInBackgroundLongestStall(benchmark::State& st) { OpenStall(st, true); }
void BM_OpenWithChannelsInBackgroundLongestStall(benchmark::State& st)
{
    OpenStall(st, true, true);
}
void BM_OpenInOneStretchLongestStall(benchmark::State& st) { OpenStall(st, false); }
BENCHMARK(BM_OpenInBackgroundLongestStall)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenInOneStretchLongestStall)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenWithChannelsInBackgroundLongestStall)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One pan step (a tenth of the view) and the replot of all four plots, with
// the whole log, a tenth of it and a thousandth of it in view.
// Shared by the pan steps; it goes before the application object (main).
std::unique_ptr<TLogViewer> panViewer;

void BM_PanRedraw(benchmark::State& st)
{
    std::unique_ptr<TLogViewer>& viewer = panViewer;
    if (!viewer) {
        viewer =
            std::make_unique<TLogViewer>(std::function<QString()>{}, nullptr, LogViewerPrompts{});
        viewer->resize(1600, 900);
        viewer->show();
        QApplication::processEvents();
        viewer->OpenLog(BigLog());
    }
    const double span = viewer->ShownLog()->time.back() / static_cast<double>(st.range(0));
    double t0 = 0.0;
    QElapsedTimer replot;
    double worst = 0.0;
    for (auto _ : st) {
        t0 += span / 10;
        if (t0 + span > viewer->ShownLog()->time.back())
            t0 = 0.0;
        replot.start();
        viewer->SetTimeRange(t0, t0 + span);
        viewer->Plot()->replot(QCustomPlot::rpImmediateRefresh);
        worst = std::max(worst, replot.nsecsElapsed() / 1e6);
    }
    st.counters["worst_ms"] = worst;
    st.counters["points_per_plot"] = viewer->Plot()->graph(0)->dataCount();
}
BENCHMARK(BM_PanRedraw)->Arg(1)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

const LogData& Loaded()
{
    static LogData d;
    if (d.RowCount() == 0)
        ReadLogFile(BigLog(), &d);
    return d;
}

std::array<std::uint8_t, kImageSize> Tune()
{
    std::array<std::uint8_t, kImageSize> image{};
    for (int k = 0; k < 1024; k += 2) {
        image[k] = 3000 & 0xFF;
        image[k + 1] = 3000 >> 8;
    }
    for (int k = 0; k < 20; ++k) image[3456 + k] = 147;
    image[4096] = 200;
    image[4100] = 1;
    image[5222] = 500 & 0xFF;
    image[5223] = 500 >> 8;
    return image;
}

void BM_CorrectFuel1M(benchmark::State& st)
{
    const LogData& d = Loaded();
    const auto image = Tune();
    int changed = 0;
    for (auto _ : st) {
        const FuelCorrection fc = CorrectFuel(d, image, 0);
        changed = fc.ChangedCount();
        benchmark::DoNotOptimize(changed);
    }
    st.counters["cells_changed"] = changed;
}
BENCHMARK(BM_CorrectFuel1M)->Unit(benchmark::kMillisecond);

void BM_SamplesPerCell1M(benchmark::State& st)
{
    const LogData& d = Loaded();
    const MapAxes axes = MapAxesOf(Tune(), 0);
    for (auto _ : st) benchmark::DoNotOptimize(SamplesPerCell(d, axes, kLogAfr));
}
BENCHMARK(BM_SamplesPerCell1M)->Unit(benchmark::kMillisecond);

// Log analysis over the million lines: an expression with a time shift, a
// rate and a moving mean over all rows; the cell table of a channel; the
// scatter of RPM against MAP coloured by AFR drawn into its picture.
void BM_Expression1M(benchmark::State& st)
{
    const LogData& d = Loaded();
    for (auto _ : st) {
        ChannelSet set(d);
        QString error;
        benchmark::DoNotOptimize(set.Evaluate(
            QStringLiteral(
                "AFR@-0.2s * (1 + Trim / 100) - 14.7 + 0 * ddt(TPS) + 0 * smooth(AFR, 5)"),
            &error));
    }
}
BENCHMARK(BM_Expression1M)->Unit(benchmark::kMillisecond);

// The three channels of the open benchmark made into a log as columns:
// what the library's change costs each open log, and a followed log each
// time it grows.
void BM_ChannelsAsColumns1M(benchmark::State& st)
{
    LogData d = Loaded();
    const std::vector<ChannelDef> channels = {
        {QStringLiteral("AfrError"), QStringLiteral("AFR * (1 + Trim / 100) - 14.7")},
        {QStringLiteral("Lambda"), QStringLiteral("smooth(AFR, 5) / 14.7")},
        {QStringLiteral("TpsRate"), QStringLiteral("ddt(TPS)")}};
    for (auto _ : st) ComputeChannels(&d, channels);
    st.counters["channels"] = static_cast<double>(d.channels.size());
}
BENCHMARK(BM_ChannelsAsColumns1M)->Unit(benchmark::kMillisecond);

void BM_CellTable1M(benchmark::State& st)
{
    const LogData& d = Loaded();
    ChannelSet set(d);
    const std::vector<double>& afr = *set.Values(QStringLiteral("AFR"));
    const MapAxes axes = MapAxesOf(Tune(), 0);
    for (auto _ : st) benchmark::DoNotOptimize(MakeCellTable(set, axes, afr));
}
BENCHMARK(BM_CellTable1M)->Unit(benchmark::kMillisecond);

void BM_ScatterDraw1M(benchmark::State& st)
{
    const LogData& d = Loaded();
    ChannelSet set(d);
    ScatterView view;
    view.SetData(*set.Values(QStringLiteral("RPM")), *set.Values(QStringLiteral("MAP")),
                 *set.Values(QStringLiteral("AFR")), {}, QStringLiteral("RPM"),
                 QStringLiteral("MAP"), QStringLiteral("AFR"));
    for (auto _ : st) benchmark::DoNotOptimize(view.Render(QSize(1200, 800)));
    st.counters["points"] = view.DrawnPoints();
}
BENCHMARK(BM_ScatterDraw1M)->Unit(benchmark::kMillisecond);

#ifdef OSTREL_BENCH_ENGINE
// A million lines of the simulated engine's city cycle (about 28 hours of
// stop and go at 10 lines a second, with a seeded fuel error): the filters,
// the delay matching and the solve as the preview and ostrel-cli run them.
const LogData& EngineLog()
{
    static LogData d = [] {
        EngineDrive drive(1, 1, DriveCycle::Named(QStringLiteral("city")));
        drive.Engine().WarmNow();
        return drive.Drive(EcuSimulator::DefaultTune(), kLines / 10.0);
    }();
    return d;
}

void BM_CorrectFuel1MEngine(benchmark::State& st)
{
    const LogData& d = EngineLog();
    const auto image = EcuSimulator::DefaultTune();
    FuelCorrection fc;
    for (auto _ : st) {
        fc = CorrectFuel(d, image, 0);
        benchmark::DoNotOptimize(fc);
    }
    st.counters["lines"] = d.RowCount();
    st.counters["used"] = fc.counts.used;
    st.counters["cells_changed"] = fc.ChangedCount();
}
BENCHMARK(BM_CorrectFuel1MEngine)->Unit(benchmark::kMillisecond);

void BM_FilterSamples1MEngine(benchmark::State& st)
{
    const LogData& d = EngineLog();
    const auto image = EcuSimulator::DefaultTune();
    for (auto _ : st) benchmark::DoNotOptimize(FilterSamples(d, image, kLogMap, {}));
}
BENCHMARK(BM_FilterSamples1MEngine)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The channels' library goes to preferences of the benchmark's own.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A window must not outlive the application object.
    panViewer.reset();
    return 0;
}
