// The gauges window and the log's menu actions as real widgets and files.
#include "link/ECUBridge.h"
#include "monitor/DataLogActions.h"
#include "monitor/gaugeForm.h"
#include "loganalysis/Markers.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Fills the mirror by hand, so the tests need neither a port nor a poll cycle. Several values are
// scaled: AfrX10 147 shows as 14.7, IgnX5 37 as 7.4 and InjRaw 3000 as 2 ms. The 255 in
// AfrSecondX10 shows as dashes.
void MakeRunning(EcuMirror& m)
{
    m.LinkFlags = PortOpen | EcuResponding;
    m.Live.Rpm = 3200;
    m.Live.AfrX10 = 147;
    m.Live.AfrSecondX10 = 255;
    m.Live.IgnX5 = 37;
    m.Live.InjRaw = 3000;
    m.VvtRaw1 = 1;
    m.VvtAngle1 = -12.3456;
    m.VvtSet1 = -10;
    m.VvtDuty1 = 45;
}

std::string Text(const QLabel* label) { return label->text().toStdString(); }

TEST(monitor_Gauge, WindowShowsTwoColumnsOfLiveValuesAboveTheMainWindowOnly)
{
    TBigECU bridge;
    TGauge gauge(&bridge);
    EXPECT_EQ(gauge.windowTitle(), QStringLiteral("Live Gauges"));
    // A tool window of its parent: not above dialogs or other programs.
    EXPECT_EQ(gauge.windowType(), Qt::Tool);
    EXPECT_FALSE(gauge.windowFlags() & Qt::WindowStaysOnTopHint);

    auto* grid = qobject_cast<QGridLayout*>(gauge.layout());
    ASSERT_NE(grid, nullptr);
    auto caption = [&](int row, int column) {
        auto* item = grid->itemAtPosition(row, column);
        auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        return label ? label->text().toStdString() : std::string("<none>");
    };
    EXPECT_EQ(caption(0, 0), "RPM:");
    EXPECT_EQ(caption(9, 0), "VVT2:");
    EXPECT_EQ(caption(0, 2), "MVSS:");
    EXPECT_EQ(caption(8, 2), "Adv:");
    // Row 9 has a caption on the left only.
    EXPECT_EQ(caption(9, 2), "<none>");
    // The same widget is compared, not its text: values sit in columns 1 and 3, each to the right
    // of its caption.
    EXPECT_EQ(grid->itemAtPosition(0, 1)->widget(), gauge.ValueLabel(Gauge::Rpm));
    EXPECT_EQ(grid->itemAtPosition(6, 3)->widget(), gauge.ValueLabel(Gauge::Ign));
    EXPECT_EQ(gauge.ValueLabel(Gauge::Rpm)->font().pixelSize(), 16);
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(3, 2)->widget())->font().pixelSize(), 16);

    gauge.ShowGauges();
    EXPECT_TRUE(gauge.isVisible());
}

TEST(monitor_Gauge, LabelsFollowTheEcuAndEmptyWhenItStopsAnswering)
{
    TBigECU bridge;
    TGauge gauge(&bridge);
    MakeRunning(bridge.Mirror());
    bridge.AdvMetric = 42;
    gauge.RefreshGauges();  // refreshed while hidden, too
    EXPECT_EQ(Text(gauge.ValueLabel(Gauge::Rpm)), "3200 rpm");
    EXPECT_EQ(Text(gauge.ValueLabel(Gauge::Afr)), "14.7:1(---)");
    EXPECT_EQ(Text(gauge.ValueLabel(Gauge::Ign)), "7.4");
    EXPECT_EQ(Text(gauge.ValueLabel(Gauge::Inj)), "2 ms");
    // The angle -12.3456 is rounded to two decimals; the brackets hold VvtSet1 and VvtDuty1.
    EXPECT_EQ(Text(gauge.ValueLabel(Gauge::Vvt1)), "-12.35 (-10\u00B0 45%)");
    EXPECT_EQ(Text(gauge.ValueLabel(Gauge::Adv)), "42");
    EXPECT_EQ(Text(gauge.ValueLabel(Gauge::Wastegate)), "");

    // Only the flag is cleared. The readings stay in the mirror, so the labels must empty because
    // of the flag and not because the values are gone.
    bridge.Mirror().Set(EcuResponding, false);
    gauge.RefreshGauges();
    // The cast needs the Gauge values to run from 0 without gaps up to kGaugeCount - 1.
    for (int g = 0; g < kGaugeCount; ++g)
        EXPECT_EQ(Text(gauge.ValueLabel(static_cast<Gauge>(g))), "") << "gauge " << g;
}

// The log's actions with the user's answers and the error boxes recorded.
class monitor_DataLogActions : public testing::Test {
protected:
    // The prompts are set here and not in the initializer of actions, because they use members
    // declared after it, which exist only once this body runs.
    monitor_DataLogActions()
    {
        MakeRunning(bridge.Mirror());
        FilePrompts p;
        p.chooseSaveFile = [this](QWidget*, const FileDialogSpec& request) {
            asked = request;
            // Taken at the moment of the question, so a test can tell whether the old log was
            // closed before the user was asked.
            loggingWhileAsked = actions.IsLogging();
            return answer;
        };
        p.showError = [this](QWidget*, const QString& text) { errors.push_back(text); };
        actions.SetPrompts(p);
    }

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    TBigECU bridge;
    int focused = 0;
    // The log's clock in milliseconds, moved only by the tests. It does not start at zero, so
    // times in the log must be counted from its start.
    std::uint32_t now = 1000;
    DataLogActions actions{nullptr, &bridge, [this] { ++focused; }, FilePrompts{},
                           [this] { return now; }};
    // Path the save dialog returns; empty stands for a cancelled dialog.
    QString answer;
    FileDialogSpec asked;
    bool loggingWhileAsked = false;
    std::vector<QString> errors;
};

TEST_F(monitor_DataLogActions, LogRunsFromStartToStop)
{
    answer = Path("drive.csv");
    actions.StartLog();
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("csv"));
    EXPECT_EQ(asked.nameFilters.value(0), QStringLiteral("Comma Separated Values (*.csv)"));
    ASSERT_TRUE(actions.IsLogging());
    EXPECT_EQ(focused, 1);

    // 500 ms after the start gives the 0.5 in the first column.
    now += 500;
    actions.WriteLogLine();
    actions.WriteLogLine();
    actions.StopLog();
    EXPECT_FALSE(actions.IsLogging());
    // Must add nothing after the stop; the line count below would be 5 otherwise.
    actions.WriteLogLine();

    QFile f(Path("drive.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4);  // header, two lines, the empty rest after the last LF
    EXPECT_TRUE(lines[1].startsWith("0.5,3200,"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(monitor_DataLogActions, LogAgainClosesTheRunningLogBeforeAsking)
{
    answer = Path("first.csv");
    actions.StartLog();
    ASSERT_TRUE(actions.IsLogging());
    answer.clear();
    actions.StartLog();
    EXPECT_FALSE(loggingWhileAsked);
    EXPECT_FALSE(actions.IsLogging()) << "cancelling leaves no log running";
}

TEST_F(monitor_DataLogActions, FailuresAreReportedOnceAndEndTheLog)
{
    // The folder "missing" does not exist in the temporary directory, so creating the file fails.
    answer = Path("missing/drive.csv");
    actions.StartLog();
    EXPECT_FALSE(actions.IsLogging());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Cannot create file")))
        << errors[0].toStdString();

    // On Linux this device opens but refuses written data for lack of space, so this failure comes
    // from writing and not from creating the file.
    answer = QStringLiteral("/dev/full");
    actions.StartLog();
    EXPECT_FALSE(actions.IsLogging());
    EXPECT_EQ(errors.size(), 2u);
    actions.WriteLogLine();
    EXPECT_EQ(errors.size(), 2u);
}

TEST(monitor_DataLogActionsWithoutBridge, DoNothing)
{
    int asked = 0;
    FilePrompts p;
    p.chooseSaveFile = [&](QWidget*, const FileDialogSpec&) {
        ++asked;
        return QString();
    };
    // With no bridge, StartLog must return before it asks for a file.
    DataLogActions actions(nullptr, nullptr, {}, p);
    actions.StartLog();
    actions.WriteLogLine();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(actions.IsLogging());
}

}  // namespace

namespace {

// F8 while logging: numbered markers at the log's time, beside the log; a
// log started again over the file starts them again; no log, no marker.
TEST_F(monitor_DataLogActions, MarkersAreNumberedAtTheLogsTimeBesideTheLog)
{
    EXPECT_EQ(actions.Mark(), QString()) << "no log runs";
    answer = Path("drive.csv");
    actions.StartLog();
    ASSERT_TRUE(actions.IsLogging());
    now += 12400;
    EXPECT_EQ(actions.Mark(), QStringLiteral("Marker 1 at 12.4 s"));
    now += 5000;
    EXPECT_EQ(actions.Mark(), QStringLiteral("Marker 2 at 17.4 s"));
    // The markers are looked up by the log's own path. The second lies at 12400 + 5000 ms, so 17.4
    // s.
    EXPECT_EQ(ReadMarkers(answer), (std::vector<Marker>{{12.4, 1}, {17.4, 2}}));
    actions.StopLog();
    // The answer is still the same path, and the clock has not moved since this start, so the next
    // marker is at 0.0 s.
    actions.StartLog();
    EXPECT_TRUE(ReadMarkers(answer).empty()) << "the log started again";
    EXPECT_EQ(actions.Mark(), QStringLiteral("Marker 1 at 0.0 s"));
}

}  // namespace
