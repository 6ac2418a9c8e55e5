// How long the main window's event loop is kept from handling anything while
// the window polls the simulated ECU (paced at 57600 baud) through its own
// poll timer: a 1 ms precise timer on the same thread measures how late each
// of its shots comes. Three cases, 8 s each from the first read's start:
//   normal     fast transfers off: the first read, then live polling;
//   fast       fast transfers on, a whole read again each time one ends;
//   silent     fast transfers off, the ECU stops answering 1 s in.
// Counters: p50_ms, p99_ms, max_ms of the lateness, and ticks (poll ticks);
// key_p50_ms, key_p99_ms, key_max_ms: how long a key press posted to the
// window every 10 ms waits until the window's widget receives it (input
// handled between and during the ticks).
// Widgets on the offscreen platform; preferences in a temporary folder.
#include "GuiBenchMain.h"
#include "app/Preferences.h"
#include "app/mainUnit.h"
#include "sim/EcuSimulator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

enum Case { kNormal = 0, kFast = 1, kSilent = 2 };
constexpr int kRunMs = 8000;
constexpr int kSilentAfterMs = 1000;

// Notes when each posted key press reaches the widget it was posted to.
class KeyProbe : public QObject {
public:
    explicit KeyProbe(const QElapsedTimer& clock) : clock_(clock) { }
    std::vector<qint64> postedNs;
    std::vector<qint64> waitNs;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && waitNs.size() < postedNs.size())
            waitNs.push_back(clock_.nsecsElapsed() - postedNs[waitNs.size()]);
        return false;
    }

private:
    const QElapsedTimer& clock_;
};

double Percentile(std::vector<qint64> lateNs, double p)
{
    if (lateNs.empty())
        return 0.0;
    std::sort(lateNs.begin(), lateNs.end());
    const std::size_t at =
        std::min(lateNs.size() - 1, static_cast<std::size_t>(p * (lateNs.size() - 1) + 0.5));
    return lateNs[at] / 1e6;
}

void BM_EventLoopDelayWhilePolling(benchmark::State& state)
{
    const auto which = static_cast<Case>(state.range(0));
    for (auto _ : state) {
        EcuSimulatorOptions simOptions;
        simOptions.pace = true;
        EcuSimulator sim(simOptions);
        QString error;
        if (!sim.Start(&error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        Preferences::OpenKey()->clear();
        Preferences::OpenKey()->setValue(QStringLiteral("FastTransfers"),
                                         which == kFast ? QStringLiteral("1")
                                                        : QStringLiteral("0"));
        MainFormOptions options;
        options.port = sim.PtyPath();
        options.startupDialogue = false;
        TMainForm form(options);
        form.FormsCreate();  // the poll timer runs from here on
        form.show();

        int ticks = 0;
        QObject::connect(form.ECUPoll, &QTimer::timeout, &form, [&] { ++ticks; });
        std::vector<qint64> lateNs;
        lateNs.reserve(kRunMs * 2);
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            lateNs.push_back(std::max<qint64>(0, now - last - 1'000'000));
            last = now;
            if (which == kFast && !form.Ecu().Mirror().AnyReadPending())
                form.ReadButtonClick();
        });
        // Key presses posted to the tab bar, which ignores an arrow key at
        // its last tab but receives it all the same.
        KeyProbe keys(clock);
        QWidget* keyTarget = form.PageControl->tabBar();
        keyTarget->installEventFilter(&keys);
        QTimer keyPoster;
        keyPoster.setInterval(10);
        QObject::connect(&keyPoster, &QTimer::timeout, [&] {
            keys.postedNs.push_back(clock.nsecsElapsed());
            QCoreApplication::postEvent(
                keyTarget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
        });
        keyPoster.start();
        QTimer silence;
        silence.setSingleShot(true);
        QObject::connect(&silence, &QTimer::timeout, [&] { sim.SetSilent(true); });
        if (which == kSilent)
            silence.start(kSilentAfterMs);
        QEventLoop run;
        QTimer::singleShot(kRunMs, &run, &QEventLoop::quit);
        probe.start();
        run.exec();
        probe.stop();
        keyPoster.stop();
        keyTarget->removeEventFilter(&keys);
        form.ECUPoll->stop();
        state.SetIterationTime(clock.elapsed() / 1000.0);
        state.counters["p50_ms"] = Percentile(lateNs, 0.50);
        state.counters["p99_ms"] = Percentile(lateNs, 0.99);
        state.counters["max_ms"] = Percentile(lateNs, 1.0);
        state.counters["ticks"] = ticks;
        state.counters["key_p50_ms"] = Percentile(keys.waitNs, 0.50);
        state.counters["key_p99_ms"] = Percentile(keys.waitNs, 0.99);
        state.counters["key_max_ms"] = Percentile(keys.waitNs, 1.0);
        state.counters["read_pending"] = form.Ecu().Mirror().CountStates().readPending;
        // Let a transfer that is still under way end before the window goes.
        sim.SetSilent(false);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}
BENCHMARK(BM_EventLoopDelayWhilePolling)
    ->ArgName("case")
    ->Arg(kNormal)
    ->Arg(kFast)
    ->Arg(kSilent)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
