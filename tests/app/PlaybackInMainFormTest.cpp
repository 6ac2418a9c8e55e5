// A log played back in the Log Viewer moves the map's engine position and
// trace and the gauges as if the engine ran, through the cells of the log
// in order, and gives them back to the ECU when it stops.
#include "app/mainUnit.h"
#include "logs/LogFixtures.h"
#include "logs/LogViewer.h"
#include "maps/TuningTab.h"
#include "monitor/gaugeForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(app_Playback, ThePlayedLogMovesTheMapsTraceThroughItsCellsInOrder)
{
    QTemporaryDir points, dir;
    MainFormOptions options;
    options.port = QStringLiteral("/dev/ostrel-no-such-port");
    options.startupDialogue = false;
    options.rememberPlaces = false;
    options.restorePointFolder = points.path();
    TMainForm form(options);
    form.FormsCreate();
    form.ECUPoll->stop();
    form.show();
    // 1 s at each of 1000, 2000 and 3000 RPM, MAP 60 kPa.
    std::vector<LogRow> rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back({.time = 0.1 * i, .rpm = 1000 + 1000 * (i / 10), .map = 60});
    const QString path = WriteBytes(dir, QStringLiteral("played.csv"), LogOf(rows));
    ASSERT_EQ(form.LogViewer->OpenLog(path), QString());
    form.MapSheet->MapTrace->setChecked(true);

    std::vector<int> sites;
    QStringList gauges;
    form.LogViewer->SetPlaybackSpeed(2.0);
    form.LogViewer->Play(true);
    ASSERT_TRUE(form.LogViewer->Playing());
    for (int step = 0; step < 100; ++step) {
        form.LogViewer->PlaybackStep(0.05);  // 0.1 s of the log a step at 2x
        if (!form.LogViewer->Playing())
            break;
        const int r = form.MapSheet->State().LiveSite.rpm;
        if (sites.empty() || sites.back() != r)
            sites.push_back(r);
        const QString rpm = form.Gauge->ValueLabel(Gauge::Rpm)->text();
        if (gauges.isEmpty() || gauges.back() != rpm)
            gauges << rpm;
    }
    EXPECT_FALSE(form.LogViewer->Playing()) << "it stops at the log's end";
    EXPECT_EQ(sites, (std::vector<int>{2, 4, 6})) << "1000, 2000, 3000 RPM at 500 a site";
    EXPECT_EQ(gauges, (QStringList{QStringLiteral("1000 rpm"), QStringLiteral("2000 rpm"),
                                   QStringLiteral("3000 rpm")}))
        << "the gauges showed the log";
    const auto& trace = form.MapSheet->State().TraceMarks;
    for (int r : {2, 4, 6}) {
        bool traced = false;
        for (int l = 0; l < 16; ++l) traced = traced || trace[r * 16 + l];
        EXPECT_TRUE(traced) << "traced " << r;
    }
    EXPECT_NE(form.MapSheet->State().LiveSite.rpm, 6) << "the ECU's values again once stopped";
}

}  // namespace
