// The log viewer as a tuner uses it: open a log, the four first plots, the
// cursor and the values at it, zoom and pan by keys and wheel, a column
// ticked or unticked, a followed log that grows, and a file that is no log.
#include "logs/LogViewer.h"
#include "LogFixtures.h"
#include "loganalysis/LogAnalysisPanel.h"
#include "loganalysis/Markers.h"

#include <qcustomplot.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Drives a TLogViewer by calls, keys, mouse and wheel on logs written to a temporary folder, then
// reads back what it plots, lists and reports. Callbacks take the place of the program around it:
// running_ is the path of the log being written, chosen_ the files picked in the dialog, and
// errors_ collects the messages, so no test stops at a modal window. A test fills running_ or
// chosen_ before the click that asks for it. OpenLog opens a log directly, while OpenClick hands
// the files to a worker, and the test must run the event loop until Opening() is false.
class LogViewerTest : public testing::Test {
protected:
    LogViewerTest()
        : viewer_([this] { return running_; }, nullptr,
                  LogViewerPrompts{[this](QWidget*) { return chosen_; },
                                   [this](QWidget*, const QString& text) { errors_ << text; }})
    {
        // A fixed size and a shown window give the plots a real layout: tests turn pixels into
        // times, compare point counts with a plot's width and ask whether the progress bar is
        // visible.
        viewer_.resize(1000, 700);
        viewer_.show();
    }
    QString Write(const QString& name, const std::vector<LogRow>& rows)
    {
        return WriteBytes(dir_, name, LogOf(rows));
    }
    // 100 s at 10 lines a second; RPM climbs 10 a line, AFR 14.0 / 15.0 by turns.
    std::vector<LogRow> Drive(int lines = 1000)
    {
        // Row i lies at i / 10 s, so expected values can be worked out by hand: row 123 is at 12.3
        // s with 2230 RPM and, being odd, AFR 15.0.
        std::vector<LogRow> rows;
        for (int i = 0; i < lines; ++i)
            rows.push_back({.time = i * 0.1, .rpm = 1000 + 10 * i, .afr = i % 2 ? 15.0 : 14.0});
        return rows;
    }
    // "Open ..." and the background read it starts.
    void OpenChosen()
    {
        viewer_.OpenClick();
        // qWait runs the event loop, which the viewer needs to take over what the worker has read.
        // After 30 s the wait ends without failing, so the caller has to check the result.
        QElapsedTimer limit;
        limit.start();
        while (viewer_.Opening() && limit.elapsed() < 30000) QTest::qWait(5);
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(viewer_.Plot(), static_cast<Qt::Key>(key), mods);
    }

    QTemporaryDir dir_;
    QString running_;
    QStringList chosen_;
    QStringList errors_;
    // Declared last, so it is destroyed first, before the strings its callbacks use and the folder
    // that holds its logs.
    TLogViewer viewer_;
};

TEST_F(LogViewerTest, ALogOpensWithFourPlotsTheWholeLogInViewAndTheCursorAtItsStart)
{
    // The lengths differ so that the range and line count below can only come from the second
    // file: 50 rows end at 49 * 0.1 = 4.9 s.
    chosen_ = {Write(QStringLiteral("a.csv"), Drive()), Write(QStringLiteral("b.csv"), Drive(50))};
    OpenChosen();
    EXPECT_EQ(viewer_.LogCount(), 2) << "one or more logs at a time";
    ASSERT_EQ(viewer_.ShownLog()->name, QStringLiteral("b.csv"));
    EXPECT_EQ(viewer_.PlottedColumns(), (std::vector<int>{kLogRpm, kLogMap, kLogAfr, kLogTrim}));
    EXPECT_EQ(viewer_.Plot()->axisRectCount(), 4);
    EXPECT_DOUBLE_EQ(viewer_.ViewStart(), 0.0);
    EXPECT_DOUBLE_EQ(viewer_.ViewEnd(), 4.9);
    EXPECT_EQ(viewer_.ValueAtCursor(kLogRpm), QStringLiteral("1000"));
    EXPECT_EQ(viewer_.StatusText(), QStringLiteral("50 lines, 0.0 - 4.9 s"));
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(LogViewerTest, TheCursorShowsEveryColumnAndMovesByClickAndKeys)
{
    ASSERT_EQ(viewer_.OpenLog(Write(QStringLiteral("a.csv"), Drive())), QString());
    viewer_.SetCursorTime(12.34);
    EXPECT_EQ(viewer_.ValueAtCursor(kLogRpm), QStringLiteral("2230")) << "the nearest line, 12.3 s";
    EXPECT_EQ(viewer_.ValueAtCursor(kLogAfr), QStringLiteral("15.0"));
    EXPECT_EQ(viewer_.ValueAtCursor(kLogAuxTemp), QStringLiteral("-"));
    QTreeWidgetItem* rpm = viewer_.ColumnList()->topLevelItem(kLogRpm);
    EXPECT_EQ(rpm->text(1), QStringLiteral("2230"));

    // Ctrl+Right goes to the next row rather than 0.1 s on: from 12.34 it lands on 12.4. Each
    // comma goes one row back, to 12.3 and then 12.2.
    Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(viewer_.CursorTime(), 12.4);
    Key(Qt::Key_Comma);
    Key(Qt::Key_Comma);
    EXPECT_DOUBLE_EQ(viewer_.CursorTime(), 12.2);

    // A click on the second plot puts the cursor under the mouse.
    QCPAxisRect* second = viewer_.Plot()->axisRect(1);
    const QPoint at(second->left() + second->width() / 2, second->top() + 10);
    // Taken from the axis before the click; matching it to 1e-9 leaves no room for snapping to a
    // row. The middle of 0 to 99.9 s is 49.95, and the 0.2 s below allows for whole pixels.
    const double t = second->axis(QCPAxis::atBottom)->pixelToCoord(at.x());
    QTest::mouseClick(viewer_.Plot(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_NEAR(viewer_.CursorTime(), t, 1e-9);
    EXPECT_NEAR(t, 49.95, 0.2);
}

TEST_F(LogViewerTest, KeysAndTheWheelZoomAndPanEveryPlotTogether)
{
    ASSERT_EQ(viewer_.OpenLog(Write(QStringLiteral("a.csv"), Drive())), QString());
    viewer_.SetCursorTime(50.0);
    // Up halves the span around the cursor: 50 - 50 / 2 = 25 and 50 + 49.9 / 2 = 74.95.
    Key(Qt::Key_Up);
    EXPECT_NEAR(viewer_.ViewStart(), 25.0, 1e-9);
    EXPECT_NEAR(viewer_.ViewEnd(), 74.95, 1e-9);
    // Right pans by a tenth of the visible span: 25 + 49.95 / 10 = 29.995.
    Key(Qt::Key_Right);
    EXPECT_NEAR(viewer_.ViewStart(), 29.995, 1e-9);
    for (int i = 0; i < viewer_.Plot()->axisRectCount(); ++i) {
        const QCPRange r = viewer_.Plot()->axisRect(i)->axis(QCPAxis::atBottom)->range();
        EXPECT_NEAR(r.lower, viewer_.ViewStart(), 1e-9) << "plot " << i;
        EXPECT_NEAR(r.upper, viewer_.ViewEnd(), 1e-9) << "plot " << i;
    }
    Key(Qt::Key_Home);
    EXPECT_NEAR(viewer_.ViewStart(), 0.0, 1e-9);
    Key(Qt::Key_Down);
    Key(Qt::Key_F);
    EXPECT_NEAR(viewer_.ViewStart(), 0.0, 1e-9);
    EXPECT_NEAR(viewer_.ViewEnd(), 99.9, 1e-9);

    const double width = viewer_.ViewEnd() - viewer_.ViewStart();
    QCPAxisRect* first = viewer_.Plot()->axisRect(0);
    const QPoint centre = first->rect().center();
    // An angle delta of 120 is one notch of a usual wheel, turned away from the user. The event
    // lands on the first plot and the fourth is checked, so the zoom has to carry over.
    QWheelEvent wheel(centre, viewer_.Plot()->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer_.Plot(), &wheel);
    EXPECT_LT(viewer_.ViewEnd() - viewer_.ViewStart(), width * 0.9) << "the wheel zooms in";
    EXPECT_NEAR(viewer_.Plot()->axisRect(3)->axis(QCPAxis::atBottom)->range().size(),
                viewer_.ViewEnd() - viewer_.ViewStart(), 1e-9);
}

TEST_F(LogViewerTest, TickedColumnsArePlottedAndEveryPlotShowsItsPeaksWhenZoomedOut)
{
    std::vector<LogRow> rows = Drive(20000);
    rows[12345].afr = 19.9;  // one lean line among twenty thousand
    ASSERT_EQ(viewer_.OpenLog(Write(QStringLiteral("a.csv"), rows)), QString());
    viewer_.ColumnList()->topLevelItem(kLogMap)->setCheckState(0, Qt::Unchecked);
    viewer_.ColumnList()->topLevelItem(kLogWater)->setCheckState(0, Qt::Checked);
    // The newly ticked column goes in before AFR and not at the end, so AFR is still the third
    // plot, index 2, as used below.
    EXPECT_EQ(viewer_.PlottedColumns(), (std::vector<int>{kLogRpm, kLogWater, kLogAfr, kLogTrim}));
    QCPGraph* afr = viewer_.Plot()->axisRect(2)->graphs().front();
    // Twenty thousand rows are far more than the plot has pixels, so the graph must be thinned to
    // about two points a pixel. Simply skipping rows would meet this limit too but could lose the
    // one peak, hence the maximum taken next.
    ASSERT_LE(afr->dataCount(), 2 * viewer_.Plot()->axisRect(2)->width() + 6);
    double top = 0;
    for (auto it = afr->data()->constBegin(); it != afr->data()->constEnd(); ++it)
        if (!std::isnan(it->value))
            top = std::max(top, it->value);
    EXPECT_NEAR(top, 19.9, 1e-5);
}

TEST_F(LogViewerTest, AFollowedLogShowsItsNewLinesAndKeepsItsEndInView)
{
    const QString path = dir_.filePath(QStringLiteral("live.csv"));
    QFile f(path);
    // Unbuffered, so a write is in the file at once; otherwise rows could still sit in QFile's
    // buffer when the viewer reads.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    f.write(LogOf(Drive(100)));
    running_ = path;
    viewer_.RunningLogClick();
    ASSERT_TRUE(viewer_.Following());
    EXPECT_EQ(viewer_.ShownLog()->RowCount(), 100);
    for (int i = 100; i < 250; ++i) f.write(LogLineOf({.time = i * 0.1, .rpm = 3000}));
    // Counted in the status text but not as a row: 100 + 150 rows still make 250.
    f.write(SilentLogLine());
    viewer_.FollowTick();
    EXPECT_EQ(viewer_.ShownLog()->RowCount(), 250);
    EXPECT_NEAR(viewer_.ViewEnd(), 24.9, 1e-9) << "the newest line stays in view";
    EXPECT_TRUE(viewer_.StatusText().endsWith(QStringLiteral("ECU silent 1 times - following")))
        << viewer_.StatusText().toStdString();

    // With an empty path the click has nothing to follow and reports it. A count of one also shows
    // that following raised no message before.
    running_.clear();
    viewer_.RunningLogClick();
    EXPECT_EQ(errors_.size(), 1) << "no log is being written";
}

TEST_F(LogViewerTest, AFileThatIsNoLogIsRefusedWithAClearMessage)
{
    const QString path = WriteBytes(dir_, QStringLiteral("tune.ecu"), QByteArray(8192, '\x05'));
    // OpenLog returns its message, empty on success, and also hands it to the error callback, so
    // the refusal is checked in both places.
    EXPECT_TRUE(viewer_.OpenLog(path).contains(QStringLiteral("is not a data log of Ostrel")));
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_EQ(viewer_.LogCount(), 0);
    EXPECT_EQ(viewer_.StatusText(), QStringLiteral("No log open"));
}

}  // namespace

namespace {

// "Open ..." reads on a worker thread: it returns at once with a progress
// bar shown, the logs chosen together open one after the other, and a file
// that is no log is reported when its turn comes, the others still opening.
TEST_F(LogViewerTest, OpenReadsInTheBackgroundWithAProgressBar)
{
    // The order matters: the refused file stands in the middle, so small.csv opens only if the
    // viewer carries on after an error.
    const QString big = Write(QStringLiteral("big.csv"), Drive(100000));
    const QString bad = WriteBytes(dir_, QStringLiteral("tune.ecu"), QByteArray(8192, '\x07'));
    const QString small = Write(QStringLiteral("small.csv"), Drive(50));
    chosen_ = {big, bad, small};
    viewer_.OpenClick();
    // Checked before the event loop runs again: the click has to return with the read still going
    // on and no log added yet.
    EXPECT_TRUE(viewer_.Opening());
    EXPECT_EQ(viewer_.LogCount(), 0) << "nothing waits for the read";
    EXPECT_TRUE(viewer_.OpenProgress()->isVisible());
    QElapsedTimer limit;
    limit.start();
    while (viewer_.Opening() && limit.elapsed() < 30000) QTest::qWait(10);
    ASSERT_FALSE(viewer_.Opening());
    EXPECT_FALSE(viewer_.OpenProgress()->isVisible());
    ASSERT_EQ(viewer_.LogCount(), 2);
    EXPECT_EQ(viewer_.ShownLog()->name, QStringLiteral("small.csv"));
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].contains(QStringLiteral("is not a data log of Ostrel")));
}

}  // namespace

namespace {

// Markers set while logging come back with the log: a numbered line in
// each plot, and M / Shift+M step the cursor from one to the next.
TEST_F(LogViewerTest, MarkersShowAsNumberedLinesAndTheCursorStepsBetweenThem)
{
    const QString path = Write(QStringLiteral("marked.csv"), Drive(1000));
    ASSERT_EQ(AppendMarker(path, {20.0, 1}), QString());
    ASSERT_EQ(AppendMarker(path, {55.5, 2}), QString());
    ASSERT_EQ(viewer_.OpenLog(path), QString());
    EXPECT_EQ(viewer_.Markers(), (std::vector<Marker>{{20.0, 1}, {55.5, 2}}));
    int lines = 0, numbers = 0;
    for (int i = 0; i < viewer_.Plot()->itemCount(); ++i) {
        // Straight lines are the cursor and the markers, 4 * 3 = 12 in the four plots. A text item
        // counts only if it reads 2, so other labels do not disturb the number.
        if (qobject_cast<QCPItemStraightLine*>(viewer_.Plot()->item(i)))
            ++lines;
        if (auto* t = qobject_cast<QCPItemText*>(viewer_.Plot()->item(i));
            t && t->text() == QStringLiteral("2"))
            ++numbers;
    }
    const int plots = static_cast<int>(viewer_.PlottedColumns().size());
    EXPECT_EQ(lines, plots * (1 + 2)) << "a cursor and two markers in each plot";
    EXPECT_EQ(numbers, 1) << "numbered once, in the top plot";
    viewer_.SetCursorTime(0.0);
    Key(Qt::Key_M);
    EXPECT_DOUBLE_EQ(viewer_.CursorTime(), 20.0);
    Key(Qt::Key_M);
    EXPECT_DOUBLE_EQ(viewer_.CursorTime(), 55.5);
    Key(Qt::Key_M);
    EXPECT_DOUBLE_EQ(viewer_.CursorTime(), 55.5) << "no marker after the last";
    // The cursor stands right on the marker at 55.5 s, which must not be taken as its own
    // predecessor.
    Key(Qt::Key_M, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(viewer_.CursorTime(), 20.0);
}

}  // namespace

namespace {

// Two logs compared: B over A on one y range per column, shifted by the
// nudge keys or aligned at the cursors, and both logs' statistics.
TEST_F(LogViewerTest, TwoLogsAreComparedShiftedAndSummed)
{
    ASSERT_EQ(viewer_.OpenLog(Write(QStringLiteral("b.csv"), Drive(100))), QString());
    std::vector<LogRow> richer = Drive(100);
    // The shown log now runs from 6000 to 6990 RPM and b.csv from 1000 to 1990, so an axis fitted
    // to one of them alone fails the range checks below.
    for (LogRow& r : richer) r.rpm += 5000;
    ASSERT_EQ(viewer_.OpenLog(Write(QStringLiteral("a.csv"), richer)), QString());
    viewer_.SetCompareLog(0);
    EXPECT_EQ(viewer_.CompareLog(), 0);
    QCPAxisRect* rpm = viewer_.Plot()->axisRect(0);
    ASSERT_EQ(rpm->graphs().size(), 3) << "a, b and the marks";
    QCPGraph* b = rpm->graphs()[1];
    ASSERT_GT(b->dataCount(), 0);
    const double firstKey = b->data()->constBegin()->key;
    EXPECT_LT(rpm->axis(QCPAxis::atLeft)->range().lower, 1100) << "one y range holds both";
    EXPECT_GT(rpm->axis(QCPAxis::atLeft)->range().upper, 6000);

    viewer_.Plot()->setFocus();
    Key(Qt::Key_BracketRight);
    Key(Qt::Key_BracketRight);
    EXPECT_NEAR(viewer_.CompareShift(), 0.2, 1e-9);
    // Fetched anew instead of through b, so the check holds even if the redraw has replaced the
    // graph.
    EXPECT_NEAR(rpm->graphs()[1]->data()->constBegin()->key, firstKey + 0.2, 1e-9);
    EXPECT_TRUE(
        viewer_.StatusText().contains(QStringLiteral("compared with b.csv shifted by 0.2 s")));
    viewer_.SetCursorTime(3.0);
    // Aligning puts b's cursor under a's: 3.0 - 0 = 3.0. This replaces the 0.2 s of the nudges and
    // does not add to it.
    viewer_.AlignAtCursor();
    EXPECT_NEAR(viewer_.CompareShift(), 3.0, 1e-9) << "b's own cursor at its start";

    viewer_.Pages()->setCurrentWidget(viewer_.CompareTable());
    QTableWidget* t = viewer_.CompareTable();
    ASSERT_EQ(t->columnCount(), 10);
    EXPECT_EQ(t->horizontalHeaderItem(0)->text(), QStringLiteral("a.csv mean"));
    EXPECT_EQ(t->horizontalHeaderItem(5)->text(), QStringLiteral("b.csv mean"));
    // Columns 0 to 4 are a's and 5 to 9 b's. a's mean is 6000 + 10 * 49.5 = 6495; b's median lies
    // midway between 1490 and 1500.
    EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("6495.00"));
    EXPECT_EQ(t->item(0, 6)->text(), QStringLiteral("1495.00")) << "b's median RPM";
    viewer_.SetCompareLog(-1);
    EXPECT_EQ(viewer_.Plot()->axisRect(0)->graphs().size(), 2);
}

}  // namespace

namespace {

// The library's math channels are columns of every open log: listed after
// the log's own, plotted, valued at the cursor, in the comparison's table,
// made on the worker when a log opens in the background and again as a
// followed log grows.
TEST_F(LogViewerTest, MathChannelsAreColumnsOfThePlotsTheCursorAndTheComparison)
{
    // Cleared at both ends so that the channels made here do not reach another test. Clearing
    // first also covers an earlier run that an assert ended before the last line.
    QSettings().remove(QStringLiteral("LogAnalysis"));
    ASSERT_EQ(viewer_.OpenLog(Write(QStringLiteral("b.csv"), Drive(100))), QString());
    std::vector<LogRow> leaner = Drive(100);
    // a's AFR is now 15.0 / 16.0 and b's 14.0 / 15.0, so Lean gives 0.3 / 1.3 and -0.7 / 0.3, with
    // the means 0.80 and -0.20 expected in the table.
    for (LogRow& r : leaner) r.afr += 1.0;
    ASSERT_EQ(viewer_.OpenLog(Write(QStringLiteral("a.csv"), leaner)), QString());
    ASSERT_EQ(viewer_.ColumnList()->topLevelItemCount(), kLogColumns);

    // Made on the Scatter and Cells page: the plots take them at once.
    viewer_.Pages()->setCurrentWidget(viewer_.Analysis());
    viewer_.Analysis()->ChannelText->setPlainText(
        QStringLiteral("Lean = AFR - 14.7\nLeanBefore = Lean[-1]"));
    ASSERT_TRUE(viewer_.Analysis()->ApplyChannels());
    viewer_.Pages()->setCurrentIndex(0);
    ASSERT_EQ(viewer_.ColumnList()->topLevelItemCount(), kLogColumns + 2);
    EXPECT_EQ(viewer_.ColumnList()->topLevelItem(kLogColumns)->text(0), QStringLiteral("Lean"));
    const int lean = kLogColumns, before = kLogColumns + 1;
    viewer_.SetPlottedColumns({kLogRpm, lean, before});
    EXPECT_EQ(viewer_.PlottedColumns(), (std::vector<int>{kLogRpm, lean, before}));
    QCPAxisRect* rect = viewer_.Plot()->axisRect(1);
    EXPECT_EQ(rect->axis(QCPAxis::atLeft)->label(), QStringLiteral("Lean"));
    QCPGraph* graph = rect->graphs()[0];
    // A hundred rows need no thinning, so point i of the graph is row i.
    ASSERT_EQ(graph->dataCount(), 100);
    EXPECT_NEAR(graph->data()->at(0)->value, 0.3, 1e-5);
    EXPECT_NEAR(graph->data()->at(1)->value, 1.3, 1e-5);
    viewer_.SetCursorTime(0.1);
    EXPECT_EQ(viewer_.ValueAtCursor(lean), QStringLiteral("1.30"));
    EXPECT_EQ(viewer_.ValueAtCursor(before), QStringLiteral("0.30"));
    EXPECT_EQ(viewer_.ColumnList()->topLevelItem(lean)->text(1), QStringLiteral("1.30"));

    viewer_.SetCompareLog(0);
    viewer_.Pages()->setCurrentWidget(viewer_.CompareTable());
    QTableWidget* t = viewer_.CompareTable();
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->verticalHeaderItem(1)->text(), QStringLiteral("Lean"));
    EXPECT_EQ(t->item(1, 0)->text(), QStringLiteral("0.80")) << "a's mean";
    EXPECT_EQ(t->item(1, 5)->text(), QStringLiteral("-0.20")) << "b's mean";
    viewer_.Pages()->setCurrentIndex(0);

    // Opened in the background: made on the worker, the plotted channel
    // drawn from the first picture.
    chosen_ = {Write(QStringLiteral("c.csv"), Drive(50))};
    OpenChosen();
    ASSERT_EQ(viewer_.ShownLog()->name, QStringLiteral("c.csv"));
    ASSERT_EQ(viewer_.ShownLog()->channels.size(), 2u);
    // The plotted columns carry over from the log before, so the second plot is still Lean, with
    // one point for each of c.csv's rows.
    EXPECT_EQ(viewer_.Plot()->axisRect(1)->graphs()[0]->dataCount(), 50);

    // A followed log: the new rows get their values, and a row shift looks
    // across the old end.
    const QString path = dir_.filePath(QStringLiteral("live.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // Row 9, the last before following starts, has AFR 15.0 and so Lean 0.3. Row 10 needs it for
    // LeanBefore, which a calculation over the new rows alone could not give.
    f.write(LogOf(Drive(10)));
    running_ = path;
    viewer_.RunningLogClick();
    for (int i = 10; i < 20; ++i) f.write(LogLineOf({.time = i * 0.1, .rpm = 3000, .afr = 16.7}));
    viewer_.FollowTick();
    const LogData& live = *viewer_.ShownLog();
    ASSERT_EQ(live.RowCount(), 20);
    EXPECT_NEAR(live.Value(lean, 19), 2.0, 1e-5);
    EXPECT_NEAR(live.Value(before, 10), 15.0 - 14.7, 1e-5) << "row 9's AFR";
    QCPGraph* followed = viewer_.Plot()->axisRect(1)->graphs()[0];
    ASSERT_GT(followed->dataCount(), 0);
    EXPECT_NEAR((followed->data()->constEnd() - 1)->value, 2.0, 1e-5) << "the newest row drawn";

    // A channel taken out of the library leaves the lists and the plots.
    viewer_.Pages()->setCurrentWidget(viewer_.Analysis());
    // The text replaces the whole library, so leaving LeanBefore out removes it. Its index must
    // leave the plotted columns too, or they would point past the end of the list.
    viewer_.Analysis()->ChannelText->setPlainText(QStringLiteral("Lean = AFR - 14.7"));
    ASSERT_TRUE(viewer_.Analysis()->ApplyChannels());
    EXPECT_EQ(viewer_.ColumnList()->topLevelItemCount(), kLogColumns + 1);
    EXPECT_EQ(viewer_.PlottedColumns(), (std::vector<int>{kLogRpm, lean}));
    QSettings().remove(QStringLiteral("LogAnalysis"));
}

}  // namespace
