// The "Live Auto-Tune" window on the simulated engine over a real
// pseudo-terminal: Start collects, the grid colours the coverage, a double
// click and L lock cells, Send stores the proposals as one step that keeps
// the locked cells, and Stop stops collecting.
#include "autotune/LiveTuneWindow.h"
#include "link/ECUBridge.h"
#include "mirror/EditHistory.h"
#include "sim/EcuSimulator.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Scales both the simulator and the seconds handed to the window, so the 5 ms wait of a poll is at
// least 0.1 s of engine time.
constexpr double kTimeScale = 20.0;

TEST(autotune_LiveTuneWindow, CollectsLocksAndSendsAsOneStep)
{
    EcuSimulatorOptions options;
    options.fuelError = 1;
    options.timeScale = kTimeScale;
    EcuSimulator sim(options);
    QString error;
    ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
    sim.WarmNow();
    sim.SetManual(30.0, 3000.0);
    TBigECU ecu;
    // Attached to the mirror the window sends into, so the send can be checked by the name of its
    // undo step.
    EditHistory history{ecu.Mirror()};
    ASSERT_TRUE(ecu.Connect(sim.PtyPath()));
    ecu.SetFastTransfers(true);
    int restorePoints = 0;
    LiveTuneWindow w(ecu, [&](std::span<const std::uint8_t, kImageSize>) {
        ++restorePoints;
        return true;
    });
    w.show();
    QElapsedTimer clock;
    clock.start();
    // The window is told only after the cycle has updated the mirror. qWait, unlike a plain sleep,
    // also runs the event loop, so the widgets get their events.
    auto poll = [&] {
        ecu.PollCycle();
        ecu.Mirror().CleanAllFresh();
        w.AfterPollCycle(clock.nsecsElapsed() / 1e9 * kTimeScale);
        QTest::qWait(5);
    };
    // The whole read is finished before Start, since a whole transfer pauses the tune.
    ecu.Mirror().ReadAll();
    for (int n = 0; n < 3000 && ecu.Mirror().CountStates().readPending > 0; ++n) poll();

    EXPECT_FALSE(w.SendButton->isEnabled());
    w.StartButton->click();
    EXPECT_FALSE(w.StartButton->isEnabled());
    EXPECT_TRUE(w.StopButton->isEnabled());
    // One clock for two waits: 20 s for the first proposal, and 30 s from this same start, not 30
    // more, for a cell to send once the locks are set.
    QElapsedTimer limit;
    limit.start();
    while (!w.SendButton->isEnabled() && limit.elapsed() < 20000) poll();
    ASSERT_TRUE(w.SendButton->isEnabled()) << w.Filters->text().toStdString();
    EXPECT_TRUE(w.State->text().startsWith(QStringLiteral("Collecting")))
        << w.State->text().toStdString();
    EXPECT_TRUE(w.Filters->text().contains(QStringLiteral("samples used")));

    // 3000 RPM at 30 %: the cells around the site collect, one has enough.
    int enough = -1;
    for (int c = 0; c < kLogMapCells && enough < 0; ++c)
        if (w.Tune().Proposals().cells[c].Changed())
            enough = c;
    ASSERT_GE(enough, 0);
    // The table is turned against the map: its rows are load sites and its columns RPM rows. Cell
    // 6 * kLoadSites + 4 is at table row 4, column 6.
    QTableWidgetItem* item = w.Cells->item(enough % kLoadSites, enough / kLoadSites);
    EXPECT_EQ(item->background().color(), QColor(200, 240, 200)) << "enough: green";
    EXPECT_TRUE(item->text().contains(QStringLiteral(" %"))) << item->text().toStdString();

    // Lock it by a double click, and another by selection and L.
    emit w.Cells->cellDoubleClicked(enough % kLoadSites, enough / kLoadSites);
    EXPECT_TRUE(w.Tune().Locked(enough));
    EXPECT_EQ(item->background().color(), QColor(200, 200, 200)) << "locked: grey";
    // Leaves cell 0 as the only selected one, so L toggles that lock alone.
    w.Cells->clearSelection();
    w.Cells->item(0, 0)->setSelected(true);
    QTest::keyClick(&w, Qt::Key_L);
    EXPECT_TRUE(w.Tune().Locked(0));
    QTest::keyClick(&w, Qt::Key_L);
    EXPECT_FALSE(w.Tune().Locked(0)) << "L again unlocks";

    while (w.Tune().CellsToSend().empty() && limit.elapsed() < 30000) poll();
    ASSERT_FALSE(w.Tune().CellsToSend().empty());
    const int lockedAt = MapCellOffset(Fuel1, enough / kLoadSites, enough % kLoadSites);
    // This cell had a changed proposal before it was locked, so its staying the same shows the
    // lock at work and not a lack of samples.
    const int lockedWas = ecu.Mirror().Word(lockedAt);
    // Counted before the click, because sending may change the list. The name is compared only up
    // to "cell", which fits one cell and several.
    const int cells = static_cast<int>(w.Tune().CellsToSend().size());
    w.SendButton->click();
    EXPECT_EQ(restorePoints, 1);
    EXPECT_EQ(w.Tune().Sends(), 1);
    EXPECT_TRUE(history.UndoName().startsWith(QStringLiteral("Live tune: %1 cell").arg(cells)))
        << history.UndoName().toStdString();
    EXPECT_EQ(ecu.Mirror().Word(lockedAt), lockedWas) << "the locked cell stays";

    w.StopButton->click();
    const std::size_t samples = w.Tune().SampleCount();
    // At least 250 ms of polling, 5 s of engine time, in which a tune still collecting could gain
    // samples.
    for (int n = 0; n < 50; ++n) poll();
    EXPECT_EQ(w.Tune().SampleCount(), samples) << "stopped";
    EXPECT_TRUE(w.State->text().startsWith(QStringLiteral("Stopped")));
}

}  // namespace
