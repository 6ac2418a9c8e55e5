// The main window's costs: one RefreshAll with nothing Fresh (every poll tick
// pays it) and with all 8192 bytes Fresh (after "Read All" completes a block
// or a file is loaded), with every page that is built; and the start-up of
// the program with --demo (the simulated ECU paced at 57600 baud, default
// 100 ms poll period) until the main window is shown, with the resident
// memory at that point. Widgets on the offscreen platform; preferences in a
// temporary folder.
#include "GuiBenchMain.h"
#include "app/DemoEcu.h"
#include "app/Startup.h"
#include "app/mainUnit.h"
#include "support/RawMirror.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// No such device on any system.
const QString kNoPort = QStringLiteral("ostrel-bench-no-port");

std::unique_ptr<TMainForm> ShownForm()
{
    MainFormOptions options;
    options.port = kNoPort;
    options.startupDialogue = false;
    auto form = std::make_unique<TMainForm>(options);
    form->FormsCreate();
    form->ECUPoll->stop();
    form->show();
    QApplication::processEvents();
    return form;
}

void BM_RefreshAllNothingFresh(benchmark::State& state)
{
    auto form = ShownForm();
    Raw(form->Ecu().Mirror()).MarkAll(Clean);
    form->RefreshAll();
    for (auto _ : state) form->RefreshAll();
}
BENCHMARK(BM_RefreshAllNothingFresh)->Unit(benchmark::kMicrosecond);

void BM_RefreshAllEverythingFresh(benchmark::State& state)
{
    auto form = ShownForm();
    EcuMirror& m = form->Ecu().Mirror();
    for (int k = 0; k < kImageSize; ++k) Raw(m).SetByte(k, static_cast<std::uint8_t>(k * 7));
    for (auto _ : state) {
        state.PauseTiming();
        Raw(m).MarkAll(Fresh);
        state.ResumeTiming();
        form->RefreshAll();
    }
}
BENCHMARK(BM_RefreshAllEverythingFresh)->Unit(benchmark::kMillisecond);

// The memory the process holds, where the system tells (Linux); 0 elsewhere.
double ResidentMiB()
{
#ifndef Q_OS_LINUX
    return 0.0;
#else
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0.0;
#endif
}

void BM_StartupToMainWindowDemo(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QString error;
        std::unique_ptr<DemoEcu> demo = StartDemoEcu(&error, 0);
        if (!demo) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        MainFormOptions options;
        options.port = demo->PortName();
        TMainForm form(options);
        qint64 dialogueShownMs = -1;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (dialogueShownMs < 0 && form.StartupDialogue->isVisible())
                dialogueShownMs = clock.elapsed();
        });
        watch.start(1);
        form.FormsCreate();
        watch.stop();
        if (form.ExitRequested()) {
            state.SkipWithError("the start-up dialogue did not complete");
            return;
        }
        form.show();
        QApplication::processEvents();
        state.SetIterationTime(clock.elapsed() / 1000.0);
        state.counters["dialogue_shown_ms"] = static_cast<double>(dialogueShownMs);
        state.counters["main_window_ms"] = static_cast<double>(clock.elapsed());
        state.counters["rss_MiB"] = ResidentMiB();
    }
}
BENCHMARK(BM_StartupToMainWindowDemo)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
