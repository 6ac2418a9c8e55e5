// Samples per map cell and fuel corrections on small synthetic logs whose
// answers are known: the bilinear weights, the filters, the minimum weight
// and the cap.
#include "logs/FuelCorrection.h"
#include "LogFixtures.h"
#include "maps/MapModel.h"

#include <gtest/gtest.h>

namespace {

// Fuel 1 and Fuel 2 at 3000 counts (2.000 ms), every set point 14.7, a
// maximum MAP of 200 kPa, 500 RPM a site, fuel tuning mode 1 (Fuel 1 over
// MAP, Fuel 2 over the throttle).
struct Tune {
    // Builds a complete settings image in which each test changes only the bytes it is about. The
    // zero fill comes first because the later writes set single fields and leave the rest at zero.
    Tune()
    {
        image.fill(0);
        for (int r = 0; r < kRpmSites; ++r)
            for (int l = 0; l < kLoadSites; ++l) {
                Set16(MapCellOffset(Fuel1, r, l), 3000);
                Set16(MapCellOffset(Fuel2, r, l), 3000);
            }
        // Targets are stored one byte each in tenths of AFR, so 147 reads as 14.7. The 20 bytes
        // are rows of four loads, one row per speed.
        for (int k = 0; k < 20; ++k) image[3456 + k] = 147;
        Set16(kMaxMapOffset, 200);
        Set16(kRpmStepOffset, 500);
        image[kFuelTuneModeOffset] = 1;
    }
    // Stores a word low byte first, the order in which the tests read map cells back. It writes k
    // and k + 1, so k must be at most kImageSize - 2, and bits of v above the sixteenth are lost.
    void Set16(int k, int v)
    {
        image[k] = static_cast<std::uint8_t>(v & 0xFF);
        image[k + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    std::array<std::uint8_t, kImageSize> image{};
};

// Row-major index, RPM site first, as SiteWeight::cell and FuelCorrection::cells use it. With 16
// load sites, Cell(5, 6) is 5 * 16 + 6 = 86.
int Cell(int r, int l) { return r * kLoadSites + l; }

// Takes the rows through log text and the real parser, so values reach the tests with the log's
// rounding. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
LogData Parse(const std::vector<LogRow>& rows)
{
    LogData d;
    LogParser p(&d);
    const QByteArray bytes = LogOf(rows);
    QString error;
    EXPECT_TRUE(p.Feed(bytes.constData(), bytes.size(), &error)) << error.toStdString();
    return d;
}

TEST(logs_SiteWeights, ASampleIsSharedBilinearlyBetweenTheFourSitesAroundIt)
{
    // Sixteen sites have fifteen steps between them, so 150 / 15 gives 10 kPa a site. In the third
    // case 2625 RPM is site 5.25 and 62.5 kPa is site 6.25, so cell (5, 6) gets 0.75 * 0.75 =
    // 0.5625 and cell (6, 7) gets 0.25 * 0.25 = 0.0625.
    const MapAxes axes{.rpmStep = 500, .mapLoad = true, .loadFull = 150};  // 10 kPa a load site
    struct Case {
        double rpm, load;
        std::vector<std::pair<int, double>> weights;
    } const cases[] = {
        {2500, 60, {{Cell(5, 6), 1.0}}},
        {2750, 60, {{Cell(5, 6), 0.5}, {Cell(6, 6), 0.5}}},
        {2625,
         62.5,
         {{Cell(5, 6), 0.5625}, {Cell(6, 6), 0.1875}, {Cell(5, 7), 0.1875}, {Cell(6, 7), 0.0625}}},
        {20000, 300, {{Cell(31, 15), 1.0}}},  // beyond the last sites: the edge
        {0, 0, {{Cell(0, 0), 1.0}}},
        {15500, 145, {{Cell(31, 14), 0.5}, {Cell(31, 15), 0.5}}},
    };
    for (const Case& c : cases) {
        SiteWeight w[4];
        const int n = SiteWeights(axes, c.rpm, c.load, w);
        // Sites with no share are left out, so a sample right on a site yields one entry, not
        // four. The expected order matters too: both speeds at the lower load, then both at the
        // higher. The ASSERT keeps the loop below from indexing past the expected list.
        ASSERT_EQ(n, static_cast<int>(c.weights.size())) << c.rpm << " " << c.load;
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(w[i].cell, c.weights[i].first) << c.rpm << " " << c.load;
            EXPECT_NEAR(w[i].weight, c.weights[i].second, 1e-12) << c.rpm << " " << c.load;
            sum += w[i].weight;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

TEST(logs_MapAxes, TheLoadAxisFollowsTheTuningModeAndTheMaximumMap)
{
    // The last two cases are fallbacks: a maximum MAP of 0 makes the throttle the load, with full
    // scale 100, even in mode 1, and an RPM step of 400 is read as 500, while 200, 250 and 300 are
    // taken as they stand.
    struct Case {
        int mode, maxMap, step, kind;
        bool mapLoad;
        int full, rpmStep;
    } const cases[] = {
        {1, 200, 500, Fuel1, true, 200, 500}, {1, 200, 500, Fuel2, false, 100, 500},
        {0, 250, 250, Fuel2, true, 250, 250}, {7, 200, 200, Fuel1, false, 100, 200},
        {1, 0, 300, Fuel1, false, 100, 300},  {1, 200, 400, Fuel1, true, 200, 500},
    };
    for (const Case& c : cases) {
        Tune t;
        t.image[kFuelTuneModeOffset] = static_cast<std::uint8_t>(c.mode);
        t.Set16(kMaxMapOffset, c.maxMap);
        t.Set16(kRpmStepOffset, c.step);
        const MapAxes a = MapAxesOf(t.image, c.kind);
        EXPECT_EQ(a.mapLoad, c.mapLoad) << c.mode << " " << c.kind;
        EXPECT_EQ(a.loadFull, c.full) << c.mode << " " << c.kind;
        EXPECT_EQ(a.rpmStep, c.rpmStep) << c.step;
    }
}

TEST(logs_SamplesPerCell, CellsCountWeightedSamplesAndTheMeanOfAColumn)
{
    // 2750 RPM at 93.33 kPa (load site 7 of 200 kPa): half to site 5, half to 6.
    std::vector<LogRow> rows = {
        {.time = 0.0, .rpm = 2500, .map = 80, .afr = 14.0},
        {.time = 0.1, .rpm = 2500, .map = 80, .afr = 15.0},
        {.time = 0.2, .rpm = 2750, .map = 80, .afr = NAN},
        {.silent = true},
    };
    const LogData log = Parse(rows);
    // On these axes 80 kPa is exactly load site 8, so only the speed splits a sample. Cell (5, 8)
    // gets 1 + 1 + 0.5 = 2.5 and cell (6, 8) the other 0.5.
    const MapAxes axes{.rpmStep = 500, .mapLoad = true, .loadFull = 150};
    const CellSamples s = SamplesPerCell(log, axes, kLogAfr);
    EXPECT_DOUBLE_EQ(s.weight[Cell(5, 8)], 2.5);
    EXPECT_DOUBLE_EQ(s.weight[Cell(6, 8)], 0.5);
    EXPECT_DOUBLE_EQ(s.TotalWeight(), 3.0) << "the dash line counts nowhere";
    EXPECT_DOUBLE_EQ(s.Mean(Cell(5, 8)), 14.5)
        << "the sample without an AFR has no say in the mean";
    // The weight of this cell comes only from the row without an AFR, so it has samples but no
    // mean. NaN marks that, where 0 would look like a reading.
    EXPECT_TRUE(std::isnan(s.Mean(Cell(6, 8))));
}

TEST(logs_FuelCorrection, TheTargetIsBilinearInTheTable)
{
    Tune t;
    // 1000/3000 RPM at 0 and 25 % load: 12.0, 14.0 / 13.0, 15.0.
    t.image[3456] = 120;
    t.image[3457] = 140;
    t.image[3460] = 130;
    t.image[3461] = 150;
    // 2000 RPM is midway between the two rows, and 25 kPa of 200 is 12.5 %, midway between the 0
    // and 25 % columns, so the result is the plain mean of the four corners.
    EXPECT_DOUBLE_EQ(TargetAfrAtSample(t.image, 2000, 25, 0), 13.5);
    EXPECT_DOUBLE_EQ(TargetAfrAtSample(t.image, 500, 0, 0), 12.0) << "below the first speed";
    EXPECT_DOUBLE_EQ(TargetAfrAtSample(t.image, 9000, 500, 0), 14.7) << "beyond the last";
    t.Set16(kMaxMapOffset, 0);
    EXPECT_DOUBLE_EQ(TargetAfrAtSample(t.image, 3000, 999, 25), 15.0) << "the throttle is the load";
}

TEST(logs_FuelCorrection, SamplesAreFilteredWeightedAndCappedAsTheCasesSay)
{
    const LogRow at{.rpm = 2500, .map = 80, .tps = 20, .water = 85};  // Fuel 1 site (5, 6)
    auto with = [&](LogRow r, auto change) {
        change(r);
        return r;
    };
    struct Case {
        const char* what;
        std::vector<LogRow> rows;
        int proposed;  // of cell (5, 6), -1 = no proposal
        bool capped;
    };
    std::vector<LogRow> unsteady = Steady(20, at);
    for (int i = 0; i < 20; ++i) unsteady[i].tps = 20 + (i % 2) * 10;
    std::vector<LogRow> afterGaps;
    for (int i = 0; i < 20; ++i) {
        afterGaps.push_back({.silent = true});
        afterGaps.push_back(with(at, [&](LogRow& r) {
            r.time = i * 1.0;
            r.afr = 16.2;
        }));
    }
    // Lean and steady, then after a silence 0.3 s of an enrichment's rich
    // mixture: too short a stretch to be steady.
    std::vector<LogRow> tipIn = Steady(20, with(at, [](LogRow& r) { r.afr = 16.2; }));
    tipIn.push_back({.silent = true});
    for (const LogRow& r : Steady(4, with(at, [](LogRow& r) { r.afr = 11.0; }), 3.0))
        tipIn.push_back(r);
    // The throttle opens 2 points a row (20 % a second), then holds: 0.5 s
    // later it looks steady, but the enrichment's hold lasts a second.
    std::vector<LogRow> enrichment = Steady(10, with(at, [](LogRow& r) { r.afr = 16.2; }));
    for (int k = 1; k <= 4; ++k)
        enrichment.push_back(with(at, [&](LogRow& r) {
            r.time = 0.9 + 0.1 * k;
            r.tps = 20 + 2 * k;
            r.afr = 16.2;
        }));
    for (const LogRow& r : Steady(10,
                                  with(at,
                                       [](LogRow& r) {
                                           r.tps = 28;
                                           r.afr = 16.2;
                                       }),
                                  1.4))
        enrichment.push_back(r);
    std::vector<LogRow> mixed = Steady(20, with(at, [](LogRow& r) { r.afr = 16.2; }));
    mixed.push_back({.silent = true});
    for (LogRow& r : Steady(20,
                            with(at,
                                 [](LogRow& r) {
                                     r.water = 40;
                                     r.afr = 20.0;
                                 }),
                            2.0))
        mixed.push_back(r);
    const Case cases[] = {
        {"right", Steady(20, with(at, [](LogRow&) {})), -1, false},
        {"10 % lean in open loop", Steady(20, with(at, [](LogRow& r) { r.afr = 16.2; })), 3306 | 1,
         false},
        {"rich in open loop", Steady(20, with(at, [](LogRow& r) { r.afr = 13.2; })), 2694 | 1,
         false},
        {"closed loop: the trim says it", Steady(20, with(at, [](LogRow& r) { r.trim = 10; })),
         3300 | 1, false},
        {"both",
         Steady(20, with(at,
                         [](LogRow& r) {
                             r.afr = 15.4;
                             r.trim = -10;
                         })),
         2829, false},
        {"30 % lean: capped at 15 %", Steady(20, with(at, [](LogRow& r) { r.afr = 19.1; })),
         3450 | 1, true},
        {"30 % rich: capped", Steady(20, with(at, [](LogRow& r) { r.afr = 10.3; })), 2550 | 1,
         true},
        {"cold engine",
         Steady(20, with(at,
                         [](LogRow& r) {
                             r.water = 60;
                             r.afr = 16.2;
                         })),
         -1, false},
        {"no AFR reading",
         Steady(20, with(at,
                         [](LogRow& r) {
                             r.afr = NAN;
                             r.trim = 10;
                         })),
         -1, false},
        {"throttle moving", unsteady, -1, false},
        {"each sample after a silence", afterGaps, -1, false},
        {"too few samples", Steady(5, with(at, [](LogRow& r) { r.afr = 16.2; })), -1, false},
        // 0.7 % lean: within the deadband, the cell stays.
        {"within the deadband", Steady(20, with(at, [](LogRow& r) { r.afr = 14.8; })), -1, false},
        {"just beyond it", Steady(20, with(at, [](LogRow& r) { r.afr = 14.9; })), 3041 | 1, false},
        // Overrun: the AFR reads the air, not the map.
        {"closed throttle",
         Steady(20, with(at,
                         [](LogRow& r) {
                             r.tps = 0;
                             r.afr = 22.0;
                         })),
         -1, false},
        {"fuel cut",
         Steady(20, with(at,
                         [](LogRow& r) {
                             r.inj = 0.0;
                             r.afr = 22.0;
                         })),
         -1, false},
        {"a tip-in just after a silence is not steady", tipIn, 3306 | 1, false},
        {"an acceleration enrichment and its hold", enrichment, -1, false},
        {"the AFR at the sensor's lean limit",
         Steady(20, with(at, [](LogRow& r) { r.afr = 22.0; })), -1, false},
        {"cold samples have no say", mixed, 3306 | 1, false},
    };
    CorrectionSettings wide;  // one pass may move a cell by 15 %
    wide.capPercent = 15;
    for (const Case& c : cases) {
        Tune t;
        const FuelCorrection fc = CorrectFuel(Parse(c.rows), t.image, Fuel1, wide);
        const CellCorrection& cell = fc.cells[Cell(5, 6)];
        EXPECT_EQ(cell.present, 3000) << c.what;
        if (c.proposed < 0) {
            EXPECT_FALSE(cell.Changed()) << c.what << ": " << cell.proposed;
            EXPECT_EQ(fc.ChangedCount(), 0) << c.what;
        } else {
            EXPECT_EQ(cell.proposed, c.proposed) << c.what;
            EXPECT_EQ(cell.capped, c.capped) << c.what;
            EXPECT_EQ(fc.ChangedCount(), 1) << c.what;
        }
    }
}

TEST(logs_FuelCorrection, SettingsThresholdsAndTheMapsOwnAxesDecide)
{
    Tune t;
    // 20 samples 10 % lean between RPM sites 5 and 6 on Fuel 2, whose load is
    // the throttle: 40 % throttle is load site 6 there.
    const std::vector<LogRow> rows =
        Steady(20, {.rpm = 2750, .map = 80, .tps = 40, .water = 60, .afr = 16.17});
    CorrectionSettings s;
    EXPECT_EQ(CorrectFuel(Parse(rows), t.image, Fuel2, s).ChangedCount(), 0) << "60 degC is cold";
    s.minWaterC = 50;
    // Each of the two cells holds 6: the AFR of the first two rows belongs
    // to a time before the log began (the sensor's delay at 2750 RPM is
    // 0.17 s), and the next six to rows within the steady time from the
    // log's start, which the log does not cover.
    s.minWeight = 6.01;
    EXPECT_EQ(CorrectFuel(Parse(rows), t.image, Fuel2, s).ChangedCount(), 0);
    s.minWeight = 6;  // exactly what the cells hold: enough
    s.capPercent = 5;
    const FuelCorrection fc = CorrectFuel(Parse(rows), t.image, Fuel2, s);
    EXPECT_EQ(fc.ChangedCount(), 2);
    for (int r : {5, 6}) {
        const CellCorrection& cell = fc.cells[Cell(r, 6)];
        EXPECT_DOUBLE_EQ(cell.weight, 6.0);
        EXPECT_NEAR(cell.factor, 16.2 / 14.7, 1e-6) << "the log holds the AFR to 0.1";
        EXPECT_EQ(cell.proposed, 3150 | 1);
        EXPECT_TRUE(cell.capped);
    }
    EXPECT_EQ(fc.counts.used, 12);
    EXPECT_EQ(fc.counts.unsteady, 6);
    EXPECT_EQ(fc.counts.noDelayRow, 2);

    auto image = t.image;
    ApplyCorrection(fc, image);
    EXPECT_EQ(image[MapCellOffset(Fuel2, 5, 6)] | (image[MapCellOffset(Fuel2, 5, 6) + 1] << 8),
              3151);
    EXPECT_EQ(image[MapCellOffset(Fuel1, 5, 6)] | (image[MapCellOffset(Fuel1, 5, 6) + 1] << 8),
              3000)
        << "Fuel 1 is left alone";
    EXPECT_EQ(CorrectionLine(fc, Cell(5, 6)),
              QStringLiteral(
                  "Fuel 2 RPM 2500, 40 %: 2.000 ms -> 2.100 ms (+5.0 %), 6.0 samples, capped"));
}

// The sensor reports late: a reading belongs to the site of the row its
// delay earlier. The engine moves from a right site to one 10 % lean, and
// the sensor shows the lean mixture two rows later.
TEST(logs_FuelCorrection, EachReadingIsMatchedWithTheSiteItsDelayEarlier)
{
    std::vector<LogRow> rows = Steady(20, {.rpm = 2500, .map = 80, .afr = 14.7});
    for (const LogRow& r : Steady(20, {.rpm = 3500, .map = 80, .afr = 16.2}, 2.0))
        rows.push_back(r);
    rows[20].afr = rows[21].afr = 14.7;
    CorrectionSettings s;
    s.capPercent = 15;
    s.delay = {{0, 0.2}};
    Tune t;
    const FuelCorrection matched = CorrectFuel(Parse(rows), t.image, Fuel1, s);
    EXPECT_EQ(matched.cells[Cell(7, 6)].proposed, 3306 | 1);
    EXPECT_FALSE(matched.cells[Cell(5, 6)].Changed());
    s.delay.clear();
    const FuelCorrection unmatched = CorrectFuel(Parse(rows), t.image, Fuel1, s);
    EXPECT_LT(unmatched.cells[Cell(7, 6)].proposed, 3290)
        << "the site's first readings were the last one's";

    // A reading whose delay points into a silence has no row to belong to.
    std::vector<LogRow> gap = Steady(20, {.afr = 16.2});
    gap.insert(gap.begin() + 10, LogRow{.silent = true});
    s.delay = {{0, 0.2}};
    EXPECT_EQ(CorrectFuel(Parse(gap), t.image, Fuel1, s).counts.noDelayRow, 4);
}

TEST(logs_FuelCorrection, DelayCurvesAreReadAndInterpolated)
{
    DelayCurve c;
    QString error;
    ASSERT_TRUE(ParseDelayCurve(QStringLiteral("1000:0.2, 5000:0.1"), &c, &error));
    EXPECT_DOUBLE_EQ(DelayAt(c, 500), 0.2);
    EXPECT_DOUBLE_EQ(DelayAt(c, 3000), 0.15);
    EXPECT_DOUBLE_EQ(DelayAt(c, 9000), 0.1);
    EXPECT_EQ(DelayCurveText(c), QStringLiteral("1000:0.200,5000:0.100"));
    ASSERT_TRUE(ParseDelayCurve(QStringLiteral("none"), &c, &error));
    EXPECT_TRUE(c.empty());
    for (const char* bad : {"", "1000", "1000:x", "3000:0.1,2000:0.1", "1000:-1", "1000:nan"})
        EXPECT_FALSE(ParseDelayCurve(QString::fromLatin1(bad), &c, &error)) << bad;
}

// The authority: a pass moves a cell by at most its limit, and all passes
// together by at most the total against the map the corrections began
// from; a cell already beyond that (edited by hand) may only come back.
TEST(logs_FuelCorrection, APassAndAllPassesTogetherStayWithinTheirLimits)
{
    const std::vector<LogRow> lean = Steady(30, {.map = 80, .afr = 19.1});  // 30 % lean
    const std::vector<LogRow> rich = Steady(30, {.map = 80, .afr = 11.0});
    struct Case {
        const char* what;
        int start, present;
        const std::vector<LogRow>& rows;
        int proposed;
        bool capped, totalCapped;
    } const cases[] = {
        {"first pass: 10 %", 3000, 3000, lean, 3300, true, false},
        {"third pass: what is left of 25 %", 3000, 3630, lean, 3750, true, true},
        {"at the total: no further", 3000, 3750, lean, -1, false, true},
        {"beyond it: back only", 3000, 4000, rich, 3600, true, false},
        {"beyond it, still lean: stays", 3000, 4000, lean, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tune start, now;
        start.Set16(MapCellOffset(Fuel1, 5, 6), c.start);
        now.Set16(MapCellOffset(Fuel1, 5, 6), c.present);
        const FuelCorrection fc = CorrectFuel(Parse(c.rows), now.image, Fuel1, {}, start.image);
        const CellCorrection& cell = fc.cells[Cell(5, 6)];
        if (c.proposed < 0) {
            EXPECT_FALSE(cell.Changed());
        } else {
            EXPECT_EQ(cell.proposed, c.proposed | 1);
            EXPECT_EQ(cell.capped, c.capped);
        }
        EXPECT_EQ(cell.totalCapped, c.totalCapped);
    }
}

TEST(logs_FuelCorrection, LogsArePooledAndSmoothingBlendsTowardsTheNeighbours)
{
    Tune t;
    const LogData a = Parse(Steady(20, {.rpm = 2500, .map = 80, .afr = 15.4}));  // 5 % lean
    const LogData b = Parse(Steady(20, {.rpm = 2500, .map = 80, .afr = 15.4}));
    const FuelCorrection one = CorrectFuel(a, t.image, Fuel1);
    const FuelCorrection both = CorrectFuel({&a, &b}, t.image, Fuel1);
    EXPECT_DOUBLE_EQ(both.cells[Cell(5, 6)].weight, 2 * one.cells[Cell(5, 6)].weight);
    EXPECT_EQ(both.counts.rows, 40);
    EXPECT_EQ(both.logs, 2);

    // A neighbour that asks 5 % more and one that asks nothing.
    std::vector<LogRow> rows = Steady(20, {.rpm = 2500, .map = 80, .afr = 15.4});
    for (const LogRow& r : Steady(20, {.rpm = 3000, .map = 80, .afr = 14.7}, 5.0))
        rows.push_back(r);
    CorrectionSettings s;
    s.smoothPercent = 50;
    const FuelCorrection smooth = CorrectFuel(Parse(rows), t.image, Fuel1, s);
    EXPECT_NEAR(smooth.cells[Cell(5, 6)].factor, 1.0 + 0.5 * (15.4 / 14.7 - 1), 0.002);
    EXPECT_NEAR(smooth.cells[Cell(6, 6)].factor, 1.0 + 0.5 * (15.4 / 14.7 - 1), 0.002);
    EXPECT_TRUE(smooth.cells[Cell(5, 6)].ConfidenceText(5).contains(QStringLiteral("samples")));
}

}  // namespace

// Hostile values: one of them makes its sample unusable, never the cell's
// proposal; no cell moves beyond the cap or to 0.
TEST(logs_FuelCorrection, ValuesNoColumnCanHoldNeverReachAProposal)
{
    const LogRow at{.rpm = 2500, .map = 80, .tps = 20, .water = 85};
    const struct {
        const char* what;
        double afr;
        int trim;
    } hostile[] = {
        {"AFR 1e30", 1e30, 0},     {"AFR 1e39 (beyond a float: infinity)", 1e39, 0},
        {"AFR 0.1", 0.1, 0},       {"trim -200", 14.7, -200},
        {"trim 1000", 14.7, 1000},
    };
    for (const auto& h : hostile) {
        SCOPED_TRACE(h.what);
        // Nothing but hostile samples: no proposal anywhere.
        LogRow bad = at;
        bad.afr = h.afr;
        bad.trim = h.trim;
        Tune t;
        const FuelCorrection none = CorrectFuel(Parse(Steady(20, bad)), t.image, Fuel1);
        EXPECT_EQ(none.ChangedCount(), 0);
        EXPECT_EQ(none.counts.used, 0);
        EXPECT_GT(none.counts.badValue + none.counts.afrLimit, 0);
        // One among good lean samples: the cell gets the good ones' answer.
        LogRow lean = at;
        lean.afr = 16.2;
        std::vector<LogRow> rows = Steady(21, lean);
        rows[10].afr = h.afr;
        rows[10].trim = h.trim;
        const FuelCorrection fc = CorrectFuel(Parse(rows), t.image, Fuel1);
        // The row's AFR, and for a bad trim also the reading that row's
        // fuel made, two rows (the sensor's delay) later.
        EXPECT_GE(fc.counts.badValue + fc.counts.afrLimit, 1);
        EXPECT_LE(fc.counts.badValue + fc.counts.afrLimit, 2);
        for (int c = 0; c < kLogMapCells; ++c) {
            const CellCorrection& cell = fc.cells[c];
            if (!cell.Changed())
                continue;
            EXPECT_GT(cell.proposed & 0xFFFE, 0) << c;
            EXPECT_LE(std::abs(cell.changePercent), fc.settings.capPercent + 0.1) << c;
        }
        EXPECT_EQ(fc.cells[Cell(5, 6)].proposed, 3300 | 1) << "10 % lean: 10 % a pass";
    }
}
