// MainFormOnSim: the main window connected to a simulated ECU, past the
// start-up dialogue, with its poll timer stopped so that the ticks are the
// test's own; the tick loops the main-window tests share. Header-only.
#pragma once

#include "app/mainUnit.h"
#include "sim/EcuSimulator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

namespace mainformonsim {

// restorePointFolder: where its restore points go; empty: the test
// program's own folder (tests/support/TestMainGui.cpp).
inline std::unique_ptr<TMainForm> Open(const EcuSimulator& sim,
                                       const QString& restorePointFolder = {})
{
    MainFormOptions options;
    options.port = sim.PtyPath();
    options.startupDialogue = false;
    options.restorePointFolder = restorePointFolder;
    auto form = std::make_unique<TMainForm>(options);
    form->FormsCreate();
    form->ECUPoll->stop();
    return form;
}

// One tick of the poll timer, run to its end: the tick returns to the event
// loop while its cycle waits on the line, and the event loop runs here until
// the tick's last step ran.
inline void Tick(TMainForm& form)
{
    form.ECUPollTimer();
    while (form.TickRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Ticks until done() holds after a tick; false when it did not within maxTicks.
inline bool TickUntil(TMainForm& form, const std::function<bool()>& done, int maxTicks = 400)
{
    for (int i = 0; i < maxTicks; ++i) {
        Tick(form);
        if (done())
            return true;
    }
    return false;
}

inline bool NothingPending(TMainForm& form)
{
    const StateCounts n = form.Ecu().Mirror().CountStates();
    return n.readPending == 0 && n.writePending == 0;
}

}  // namespace mainformonsim
