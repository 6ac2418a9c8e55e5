// The plot envelope: every pixel column's min and max equal those of the
// rows it covers at any zoom, a single-row spike survives, silences break
// the line, and a log that grows gives the same envelope as one read whole.
#include "logs/LogEnvelope.h"

#include <gtest/gtest.h>

#include <random>

namespace {

LogData Synthetic(int rows, std::uint32_t seed)
{
    LogData d;
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    double v = 3000;
    for (int i = 0; i < rows; ++i) {
        d.time.push_back(i * 0.1 + (i > rows / 2 ? 7.0 : 0.0));  // a 7 s hole halfway
        v += 20 * g(rng);
        for (int c = 1; c < kLogColumns; ++c) d.columns[c].push_back(static_cast<float>(v));
    }
    return d;
}

// Brute force: per pixel, min and max of the rows whose time falls in it.
void Check(const LogData& d, const LogEnvelope& e, double t0, double t1, int pixels)
{
    std::vector<double> keys, values;
    e.Points(t0, t1, pixels, &keys, &values);
    ASSERT_EQ(keys.size(), values.size());
    ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    const double dt = (t1 - t0) / pixels;
    for (int p = 0; p < pixels; ++p) {
        const double a = t0 + p * dt, b = a + dt;
        double lo = INFINITY, hi = -INFINITY;
        for (int r = 0; r < d.RowCount(); ++r)
            if (d.time[r] >= a && d.time[r] < b) {
                lo = std::min<double>(lo, d.columns[kLogRpm][r]);
                hi = std::max<double>(hi, d.columns[kLogRpm][r]);
            }
        if (lo > hi)
            continue;
        // The points inside the pixel reach exactly its min and max.
        double plo = INFINITY, phi = -INFINITY;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] >= a && keys[i] < b && !std::isnan(values[i])) {
                plo = std::min(plo, values[i]);
                phi = std::max(phi, values[i]);
            }
        ASSERT_EQ(plo, lo) << "pixel " << p << " of " << pixels << " over " << t0 << ".." << t1;
        ASSERT_EQ(phi, hi) << "pixel " << p << " of " << pixels << " over " << t0 << ".." << t1;
    }
}

TEST(logs_LogEnvelope, EveryPixelColumnShowsTheMinAndMaxOfItsRowsAtAnyZoom)
{
    LogData d = Synthetic(50000, 3);
    d.columns[kLogRpm][31337] = 20000;  // one row's spike
    const LogEnvelope e(&d, kLogRpm);
    struct View {
        double t0, t1;
        int pixels;
    } const views[] = {{0, 5007, 800},
                       {0, 5007, 37},
                       {1000, 1100, 600},
                       {3133, 3134.5, 500},
                       {123.45, 4321.0, 1999}};
    for (const View& v : views) Check(d, e, v.t0, v.t1, v.pixels);

    for (int pixels : {10, 333, 1920}) {
        std::vector<double> keys, values;
        e.Points(0, 5007, pixels, &keys, &values);
        EXPECT_EQ(*std::max_element(values.begin(), values.end()), 20000) << pixels << " pixels";
        EXPECT_LE(keys.size(), 2u * pixels + 6);
    }
    double lo, hi;
    ASSERT_TRUE(e.MinMax(0, d.RowCount(), &lo, &hi));
    EXPECT_EQ(hi, 20000);
}

TEST(logs_LogEnvelope, ZoomedInTheRowsThemselvesAreDrawnAndSilencesBreakTheLine)
{
    LogData d = Synthetic(1000, 5);
    d.gapsBefore = {400};
    d.columns[kLogRpm][600] = NAN;  // a "-" value
    const LogEnvelope e(&d, kLogRpm);
    std::vector<double> keys, values;
    e.Points(39.0, 41.0, 500, &keys, &values);
    // Rows 389..411 and one beyond each edge, plus the break before row 400.
    ASSERT_EQ(keys.size(), 24u);
    EXPECT_DOUBLE_EQ(keys.front(), 38.9);
    EXPECT_DOUBLE_EQ(keys.back(), 41.1);
    const auto brk =
        std::find_if(values.begin(), values.end(), [](double v) { return std::isnan(v); });
    ASSERT_NE(brk, values.end());
    EXPECT_DOUBLE_EQ(keys[brk - values.begin()], 40.0);

    e.Points(0, 100, 20, &keys, &values);
    EXPECT_GE(std::count_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
              1)
        << "the silence shows when zoomed out too";
}

TEST(logs_LogEnvelope, ALogThatGrowsGivesTheSameEnvelopeAsOneReadWhole)
{
    const LogData whole = Synthetic(40000, 9);
    LogData growing;
    LogEnvelope e(&growing, kLogRpm);
    for (int n : {1, 31, 32, 33, 1023, 1025, 40000}) {
        while (growing.RowCount() < n) {
            const int r = growing.RowCount();
            growing.time.push_back(whole.time[r]);
            for (int c = 1; c < kLogColumns; ++c) growing.columns[c].push_back(whole.columns[c][r]);
        }
        e.Extend();
    }
    const LogEnvelope fresh(&whole, kLogRpm);
    for (auto [a, b] : {std::pair{0, 40000}, {17, 39999}, {1024, 33000}}) {
        double lo1, hi1, lo2, hi2;
        ASSERT_TRUE(e.MinMax(a, b, &lo1, &hi1));
        ASSERT_TRUE(fresh.MinMax(a, b, &lo2, &hi2));
        EXPECT_EQ(lo1, lo2);
        EXPECT_EQ(hi1, hi2);
    }
}

}  // namespace
