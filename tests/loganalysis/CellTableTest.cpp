// The cell table against a small log computed by hand, its text for a
// spreadsheet, the statistics of a channel, and markers written beside a
// log and read back.
#include "logs/LogFixtures.h"
#include "loganalysis/CellTable.h"
#include "loganalysis/Markers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

LogData Parse(const std::vector<LogRow>& rows)
{
    LogData d;
    LogParser p(&d);
    const QByteArray bytes = LogOf(rows);
    QString error;
    EXPECT_TRUE(p.Feed(bytes.constData(), bytes.size(), &error));
    return d;
}

TEST(loganalysis_CellTable, EachCellHoldsTheWeightedStatsOfItsSamples)
{
    // 10 kPa a load site (full 150 kPa), 500 RPM a site. Two samples on site
    // (5, 6) with AFR 14 and 16; one halfway to (6, 6) with AFR 15; one
    // without an AFR; one the filter drops.
    const LogData log = Parse({
        {.time = 0.0, .rpm = 2500, .map = 60, .tps = 10, .afr = 14.0},
        {.time = 0.1, .rpm = 2500, .map = 60, .tps = 10, .afr = 16.0},
        {.time = 0.2, .rpm = 2750, .map = 60, .tps = 10, .afr = 15.0},
        {.time = 0.3, .rpm = 2500, .map = 60, .tps = 10, .afr = NAN},
        {.time = 0.4, .rpm = 2500, .map = 60, .tps = 90, .afr = 30.0},
    });
    ChannelSet set(log);
    QString error;
    const std::vector<char> keep = set.Filter(QStringLiteral("TPS < 50"), &error);
    ASSERT_EQ(error, QString());
    const MapAxes axes{.rpmStep = 500, .mapLoad = true, .loadFull = 150};
    const CellTable t = MakeCellTable(set, axes, *set.Values(QStringLiteral("AFR")), keep);
    const CellStat& a = t.cells[5 * 16 + 6];
    EXPECT_DOUBLE_EQ(a.weight, 2.5);
    EXPECT_DOUBLE_EQ(a.mean, (14.0 + 16.0 + 0.5 * 15.0) / 2.5);
    EXPECT_DOUBLE_EQ(a.min, 14.0);
    EXPECT_DOUBLE_EQ(a.max, 16.0);
    const double var = (14.0 * 14 + 16.0 * 16 + 0.5 * 15 * 15) / 2.5 - a.mean * a.mean;
    EXPECT_NEAR(a.sd, std::sqrt(var), 1e-9);
    const CellStat& b = t.cells[6 * 16 + 6];
    EXPECT_DOUBLE_EQ(b.weight, 0.5);
    EXPECT_DOUBLE_EQ(b.mean, 15.0);
    EXPECT_EQ(t.rows, 3);

    // For a spreadsheet: the top load first; cells under the minimum count empty.
    const QStringList lines = t.Tsv(QStringLiteral("mean"), 1.0).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("kPa \\ RPM\t0\t500")));
    const QStringList row60 = lines[1 + 15 - 6].split(QLatin1Char('\t'));
    EXPECT_EQ(row60[0], QStringLiteral("60"));
    EXPECT_EQ(row60[1 + 5], QString::number(a.mean, 'g', 6));
    EXPECT_EQ(row60[1 + 6], QString()) << "0.5 is under the minimum of 1";

    const std::vector<char> rows = RowsOfCell(set, axes, 6 * 16 + 6, keep);
    EXPECT_EQ(rows, (std::vector<char>{0, 0, 1, 0, 0}));
}

TEST(loganalysis_CellTable, ChannelStatisticsHaveMedianAndQuartiles)
{
    const ChannelStats s = StatsOf({4, 1, 3, 2, NAN, 100}, {1, 1, 1, 1, 1, 0});
    EXPECT_EQ(s.count, 4);
    EXPECT_DOUBLE_EQ(s.mean, 2.5);
    EXPECT_DOUBLE_EQ(s.median, 2.5);
    EXPECT_DOUBLE_EQ(s.p25, 1.75);
    EXPECT_DOUBLE_EQ(s.p75, 3.25);
    EXPECT_NEAR(s.sd, std::sqrt(1.25), 1e-12);
    EXPECT_EQ(StatsOf({}).count, 0);
}

TEST(loganalysis_Markers, MarkersGoBesideTheLogAndComeBackInTimeOrder)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("drive.csv"));
    EXPECT_TRUE(ReadMarkers(log).empty()) << "none yet";
    EXPECT_EQ(AppendMarker(log, {12.5, 1}), QString());
    EXPECT_EQ(AppendMarker(log, {30.25, 2}), QString());
    EXPECT_EQ(MarkerFileOf(log), log + QStringLiteral(".markers"));
    QFile f(MarkerFileOf(log));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Append));
    f.write("garbage\n5.000 3\n");
    f.close();
    EXPECT_EQ(ReadMarkers(log), (std::vector<Marker>{{5.0, 3}, {12.5, 1}, {30.25, 2}}));
    ClearMarkers(log);
    EXPECT_TRUE(ReadMarkers(log).empty());
}

}  // namespace
