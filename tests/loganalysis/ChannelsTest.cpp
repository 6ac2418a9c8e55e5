// Math channels and filters on a small log with a silence in it: shifts by
// time and by rows at the log's ends and across the gap, rates, moving
// means, division by zero, and expressions that are wrong.
#include "logs/LogFixtures.h"
#include "loganalysis/Channels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Rows at 0.0 .. 0.4 s, a silence, rows at 2.0 .. 2.2 s; TPS 10, 20, .. and
// AFR 14.0, 14.2, ..
LogData SmallLog()
{
    std::vector<LogRow> rows;
    const double times[] = {0.0, 0.1, 0.2, 0.3, 0.4, 2.0, 2.1, 2.2};
    // Row i has RPM 1000 + 100i, TPS 10(i + 1) and AFR 14.0 + 0.2i, so row 3 reads 1300, 40 and
    // 14.6.
    for (int i = 0; i < 8; ++i) {
        // The silent entry goes in ahead of row 5 and adds no row of its own, so the tests below
        // expect eight values.
        if (i == 5)
            rows.push_back({.silent = true});
        rows.push_back({.time = times[i], .rpm = 1000 + 100 * i, .tps = 10 * (i + 1),
                        .afr = 14.0 + 0.2 * i});
    }
    LogData d;
    LogParser p(&d);
    const QByteArray bytes = LogOf(rows);
    QString error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return the log.
    EXPECT_TRUE(p.Feed(bytes.constData(), bytes.size(), &error));
    return d;
}

// NaN is unequal even to itself, so these entries need std::isnan instead of a comparison.
constexpr double M = NAN;  // missing

TEST(loganalysis_Channels, ExpressionsShiftRateAndSmoothRowByRow)
{
    const LogData log = SmallLog();
    ChannelSet set(log);
    // The silence splits the rows into runs 0..4 and 5..7, and shifts, rates and means start
    // afresh in the second. The moving mean looks back only: smooth(TPS, 3) is 60 at row 5, (60 +
    // 70) / 2 = 65 at row 6 and 70 at row 7. Dividing by RPM - 1200 is missing at row 2, where RPM
    // is 1200.
    const struct {
        const char* expression;
        std::vector<double> want;
    } cases[] = {
        {"RPM / 100 + 1", {11, 12, 13, 14, 15, 16, 17, 18}},
        {"RPM[-1]", {M, 1000, 1100, 1200, 1300, M, 1500, 1600}},
        {"RPM[+1]", {1100, 1200, 1300, 1400, M, 1600, 1700, M}},
        // 0.15 s earlier: halfway between two rows; none before the start
        // or across the silence.
        {"TPS@-0.15s", {M, M, 15, 25, 35, M, M, 65}},
        {"TPS@+0.1s", {20, 30, 40, 50, M, 70, 80, M}},
        {"ddt(TPS)", {M, 100, 100, 100, 100, M, 100, 100}},
        {"smooth(TPS, 3)", {10, 15, 20, 30, 40, 60, 65, 70}},
        {"TPS / (RPM - 1200)", {-0.05, -0.2, M, 0.4, 0.25, 0.2, 0.175, 0.16}},
        {"AFR > 14.3 && TPS < 70", {0, 0, 1, 1, 1, 1, 0, 0}},
        {"Time", {0, 0.1, 0.2, 0.3, 0.4, 2.0, 2.1, 2.2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        QString error;
        const std::vector<double> v = set.Evaluate(QString::fromLatin1(c.expression), &error);
        ASSERT_EQ(error, QString()) << error.toStdString();
        // Fatal, since the loop indexes both vectors by the same row.
        ASSERT_EQ(v.size(), c.want.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (std::isnan(c.want[i]))
                EXPECT_TRUE(std::isnan(v[i])) << "row " << i << ": " << v[i];
            else
                EXPECT_NEAR(v[i], c.want[i], 1e-9) << "row " << i;
        }
    }
}

TEST(loganalysis_Channels, ChannelsBuildOnEachOtherAndFiltersKeepRows)
{
    const LogData log = SmallLog();
    ChannelSet set(log);
    QString error;
    ASSERT_TRUE(set.Add({QStringLiteral("Lean"), QStringLiteral("AFR - 14.7")}, &error)) << error.toStdString();
    // Lean has to be added first, because this expression refers to it by name.
    ASSERT_TRUE(set.Add({QStringLiteral("LeanBefore"), QStringLiteral("Lean[-1]")}, &error));
    // The tolerance is wider than 1e-9 because the log stores AFR as float.
    EXPECT_NEAR((*set.Values(QStringLiteral("LeanBefore")))[2], 14.2 - 14.7, 1e-6);
    EXPECT_TRUE(set.Names().contains(QStringLiteral("Lean")));
    // Row 2 lies right at the bound (14.4 - 14.7) and is expected out; row 3, at -0.1, is the
    // first kept.
    const std::vector<char> keep = set.Filter(QStringLiteral("Lean > -0.3"), &error);
    EXPECT_EQ(keep, (std::vector<char>{0, 0, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(set.Filter(QString(), &error), std::vector<char>(8, 1)) << "no filter keeps all";
    EXPECT_EQ(set.Filter(QStringLiteral("RPM[-1] > 0"), &error)[0], 0) << "missing is not true";
}

TEST(loganalysis_Channels, AWrongExpressionSaysWhereAndChangesNothing)
{
    const LogData log = SmallLog();
    ChannelSet set(log);
    // Positions count from 1, so FOO in "RPM + FOO" is at 7. The last three cases pair a valid
    // expression with a name that must be refused.
    const struct {
        const char* name;
        const char* expression;
        const char* error;
    } cases[] = {
        {"A", "RPM + FOO", "at 7: unknown name \"FOO\""},
        {"A", "RPM * (TPS", "at "},
        {"A", "ddt(FOO)", "at 5: unknown name \"FOO\""},
        {"A", "smooth(AFR, 0)", "smooth takes 1 to 100000 rows"},
        {"A", "", "no expression"},
        {"RPM", "1", "\"RPM\" is taken"},
        {"sin", "1", "function's name"},
        {"2x", "1", "is no name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        QString error;
        EXPECT_FALSE(set.Add({QString::fromLatin1(c.name), QString::fromLatin1(c.expression)}, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
        // The set is shared by the cases, so a channel left behind by one would fail the later
        // ones too.
        EXPECT_EQ(set.Names().size(), ChannelSet::ColumnNames().size()) << "nothing added";
    }
}

}  // namespace
