// Dashboard layouts and their files: a round trip keeps every gauge, a file
// that is partly wrong loads what it can and says what it skipped, zones
// hold at their boundaries, and the Tuning tab's strip takes eight numbers.
#include "dashboard/DashboardLayout.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

TEST(DashboardLayout, AFileRoundTripKeepsEveryGauge)
{
    // Each layout is looped over by value, so the changes below are made to a copy.
    for (DashboardLayout layout : {TuningStripLayout(), RoadDashboardLayout()}) {
        SCOPED_TRACE(layout.name.toStdString());
        // The file must carry an absent warning zone and a flash setting opposite to the built-in
        // one. A reader that put built-in values back would fail the comparison below.
        layout.gauges.front().warning.reset();
        layout.gauges.back().flash = !layout.gauges.back().flash;
        const LayoutLoad load = ParseLayout(LayoutJson(layout));
        ASSERT_TRUE(load.layout) << load.error.toStdString();
        EXPECT_TRUE(load.skipped.isEmpty()) << load.skipped.join(u'\n').toStdString();
        EXPECT_EQ(*load.layout, layout);
        // Readable: indented, names as words.
        const QByteArray json = LayoutJson(layout);
        EXPECT_TRUE(json.contains("\"channel\": \"RPM\"")) << json.toStdString();
    }
}

TEST(DashboardLayout, ABadFileLoadsWhatItCanAndSaysWhatItSkipped)
{
    // The faults are of two kinds: those that cost a whole gauge (gauges 2 to 5) and those that
    // cost one field and leave the rest in use (the columns, the range of gauge 6, the danger zone
    // of gauge 7).
    const QByteArray json = R"({
        "name": "Mine", "columns": 100000, "rows": 10,
        "gauges": [
            {"type": "dial", "channel": "RPM", "x": 0, "y": 0, "w": 4, "h": 4},
            {"type": "sundial", "channel": "RPM", "x": 4, "y": 0, "w": 2, "h": 2},
            {"type": "digital", "x": 0, "y": 4, "w": 2, "h": 2},
            {"type": "digital", "channel": "Boost pressure", "x": 0, "y": 4, "w": 2, "h": 2},
            {"type": "digital", "channel": "AFR", "x": 20, "y": 0, "w": 9999, "h": 2},
            {"type": "hbar", "channel": "TPS", "x": 0, "y": 6, "w": 6, "h": 2, "min": 5, "max": 1},
            {"type": "lamp", "channel": "Limiter", "x": 6, "y": 6, "w": 2, "h": 2, "danger": "hot"}
        ]})";
    const LayoutLoad load = ParseLayout(json);
    ASSERT_TRUE(load.layout) << load.error.toStdString();
    const DashboardLayout& l = *load.layout;
    EXPECT_EQ(l.name, QStringLiteral("Mine"));
    EXPECT_EQ(l.columns, 24) << "a huge grid is refused for the default";
    // Gauges 1, 6 and 7 of the file remain, in file order. Gauge 5 has a known type and channel,
    // but from x 20 a width of 9999 runs far past the 24 columns.
    ASSERT_EQ(l.gauges.size(), 3u);
    EXPECT_EQ(l.gauges[0].type, GaugeType::Dial);
    EXPECT_EQ(l.gauges[1].channel, QStringLiteral("TPS"));
    EXPECT_EQ(l.gauges[1].min, 0.0) << "a range upside down takes the channel's";
    EXPECT_FALSE(l.gauges[2].danger) << "a zone that is no [from, to] is none";
    const QString said = load.skipped.join(u'\n');
    // The messages count gauges from one and by their place in the file, skipped ones included:
    // TPS is gauge 6 here though it ends up at index 1 of the layout.
    for (const char* part : {"columns", "unknown type \"sundial\"", "gauge 3: no channel",
                             "unknown channel \"Boost pressure\"", "gauge 5 (AFR): its place",
                             "gauge 6 (TPS): range", "gauge 7 (Limiter): danger zone"})
        EXPECT_TRUE(said.contains(QLatin1String(part))) << part << "\n" << said.toStdString();

    // Text that is not JSON, valid JSON whose top level is an array, and an empty file all give no
    // layout and an error, where the faults above gave a layout and a skipped list.
    for (const QByteArray& nothing : {QByteArray("not json"), QByteArray("[1, 2]"), QByteArray()}) {
        const LayoutLoad none = ParseLayout(nothing);
        EXPECT_FALSE(none.layout);
        EXPECT_TRUE(none.error.startsWith(QStringLiteral("not a dashboard layout")));
    }
}

TEST(DashboardZones, ZonesHoldAtTheirBoundaries)
{
    const ZoneRange warning{95, 105};
    const ZoneRange danger{105, 200};
    // Both ends of a zone belong to it. 105 lies in the warning and the danger zone, and danger
    // wins; 200 is still danger, while 200.1 is past both and normal again. A missing value is
    // normal too.
    const struct {
        std::optional<double> value;
        Zone zone;
    } cases[] = {
        {std::nullopt, Zone::Normal}, {94.9, Zone::Normal},  {95.0, Zone::Warning},
        {104.9, Zone::Warning},       {105.0, Zone::Danger}, {200.0, Zone::Danger},
        {200.1, Zone::Normal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoneOf(c.value, warning, danger), c.zone) << (c.value ? *c.value : -1);
    EXPECT_EQ(ZoneOf(150.0, std::nullopt, std::nullopt), Zone::Normal);
    // The channels' own: coolant danger above 105 °C, AFR lean warning from
    // the target + 1.5.
    const LiveChannel* coolant = FindChannel(QStringLiteral("Coolant"));
    ASSERT_TRUE(coolant);
    EXPECT_EQ(ZoneOf(106.0, coolant->warning, coolant->danger), Zone::Danger);
    const LiveChannel* afr = FindChannel(QStringLiteral("AFR"));
    ASSERT_TRUE(afr);
    EXPECT_EQ(ZoneOf(14.7 + 1.5, afr->warning, afr->danger), Zone::Warning);
}

TEST(DashboardStrip, TheStripTakesTheFirstEightGaugesThatAreNoLamps)
{
    const DashboardLayout strip = StripOf(RoadDashboardLayout());
    ASSERT_EQ(strip.gauges.size(), static_cast<std::size_t>(kStripGauges));
    for (std::size_t i = 0; i < strip.gauges.size(); ++i) {
        EXPECT_EQ(strip.gauges[i].type, GaugeType::Digital);
        // Eight gauges at three columns apart start at x 0, 3, 6 and so on up to 21.
        EXPECT_EQ(strip.gauges[i].x, static_cast<int>(3 * i));
        EXPECT_TRUE(strip.Fits(strip.gauges[i]));
    }
    EXPECT_EQ(strip.gauges.front().channel, QStringLiteral("RPM"));
}

TEST(DashboardChannels, ValuesFollowTheLiveBlockAndVanishWhenTheEcuIsSilent)
{
    EcuMirror m;
    m.Live.Rpm = 3000;
    m.Live.WaterTempC = 90;
    m.Live.AfrX10 = 147;
    const BridgeWords words;
    // Rpm is already 3000 in the live block, yet the channel gives no value until EcuResponding is
    // set, so numbers left from an earlier connection are not shown as live.
    EXPECT_FALSE(FindChannel(QStringLiteral("RPM"))->value(m, words));
    m.Set(EcuResponding, true);
    EXPECT_EQ(*FindChannel(QStringLiteral("RPM"))->value(m, words), 3000.0);
    EXPECT_EQ(*FindChannel(QStringLiteral("Coolant"))->value(m, words), 90.0);
    // The live block holds the AFR in tenths: 147 reads as 14.7.
    EXPECT_DOUBLE_EQ(*FindChannel(QStringLiteral("AFR"))->value(m, words), 14.7);
    EXPECT_EQ(*FindChannel(QStringLiteral("Engine running"))->value(m, words), 1.0);
    // kNoTemp stands for a missing temperature. It empties this one channel although the ECU still
    // responds.
    m.Live.WaterTempC = LiveBlock::kNoTemp;
    EXPECT_FALSE(FindChannel(QStringLiteral("Coolant"))->value(m, words));
}

}  // namespace
