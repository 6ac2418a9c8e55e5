/*
 * Checks how a fault text becomes probabilities and durations, and how a plan then draws faults
 * from them. Parse() reports through its return value and an error text, and writes the spec only
 * on success. FaultPlan takes that spec with a seed and yields one FaultKind per Next(), so equal
 * seeds must stay in step draw by draw.
 */
#include "sim/FaultSpec.h"

#include <gtest/gtest.h>

#include <map>

TEST(FaultSpecTest, ParsesEveryFaultWithItsDuration)
{
    FaultSpec faults;
    QString error;
    // The blank after the first comma is deliberate: spaces between entries are accepted.
    ASSERT_TRUE(FaultSpec::Parse(
        QStringLiteral(
            "drop=0.02, crc=0.01,truncate=0.01,delay=0.01:400,exception=0.01,silence=0.001:2000"),
        &faults, &error))
        << error.toStdString();
    EXPECT_DOUBLE_EQ(faults.drop, 0.02);
    EXPECT_DOUBLE_EQ(faults.crc, 0.01);
    EXPECT_DOUBLE_EQ(faults.truncate, 0.01);
    EXPECT_DOUBLE_EQ(faults.delay, 0.01);
    EXPECT_DOUBLE_EQ(faults.exception, 0.01);
    EXPECT_DOUBLE_EQ(faults.silence, 0.001);
    EXPECT_EQ(faults.delayMs, 400);
    EXPECT_EQ(faults.silenceMs, 2000);
    EXPECT_TRUE(error.isEmpty());

    // The same object is parsed into again, so an empty text has to clear the probabilities set
    // above.
    ASSERT_TRUE(FaultSpec::Parse(QString(), &faults, &error));
    EXPECT_TRUE(faults.Empty());
    ASSERT_TRUE(FaultSpec::Parse(QStringLiteral("delay=0.5"), &faults, &error));
    EXPECT_EQ(faults.delayMs, 400) << "a delay without duration takes the default";
}

TEST(FaultSpecTest, RejectsMalformedSpecsSayingWhy)
{
    struct Case {
        const char* faults;
        const char* expected;  // part of the error text
    } const cases[] = {
        {"dorp=0.1", "unknown fault \"dorp\""},
        {"drop", "needs a probability"},
        {"drop=x", "probability \"x\" is not a number from 0 to 1"},
        {"drop=1.5", "not a number from 0 to 1"},
        {"drop=-0.1", "not a number from 0 to 1"},
        {"crc=0.1:30", "takes no duration"},
        {"delay=0.1:0", "duration \"0\""},
        {"silence=0.1:abc", "duration \"abc\""},
        {"drop=0.6,crc=0.6", "add up to 1.2, more than 1"},
        {"drop=0.1,", "unknown fault \"\""},
    };
    for (const Case& c : cases) {
        FaultSpec faults;
        // A marker that no row uses: if Parse() stored drop=0.6 before finding that the sum is
        // 1.2, the check below would see 0.6.
        faults.drop = 0.25;
        QString error;
        EXPECT_FALSE(FaultSpec::Parse(QString::fromLatin1(c.faults), &faults, &error)) << c.faults;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.expected)))
            << c.faults << " gave: " << error.toStdString();
        EXPECT_DOUBLE_EQ(faults.drop, 0.25)
            << "a failed parse leaves the faults alone: " << c.faults;
    }
}

TEST(FaultSpecTest, PlanIsFixedBySeedAndFollowsTheProbabilities)
{
    FaultSpec faults;
    QString error;
    ASSERT_TRUE(
        FaultSpec::Parse(QStringLiteral("drop=0.1,crc=0.05,exception=0.2"), &faults, &error));
    // a and b share a seed and must agree on every draw; c differs only in its seed.
    FaultPlan a(faults, 42), b(faults, 42), c(faults, 43);
    std::map<FaultKind, int> counts;
    bool differs = false;
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) {
        const FaultKind k = a.Next();
        EXPECT_EQ(k, b.Next());
        // Once a difference is found the short circuit stops drawing from c, which is no longer
        // needed.
        differs = differs || k != c.Next();
        ++counts[k];
    }
    EXPECT_TRUE(differs) << "another seed gives another sequence";
    // The bounds are absolute counts: 2000 drops give or take 300, 1000 CRC faults give or take
    // 200, 4000 exceptions give or take 400.
    EXPECT_NEAR(counts[FaultKind::Drop], 0.1 * kDraws, 0.015 * kDraws);
    EXPECT_NEAR(counts[FaultKind::Crc], 0.05 * kDraws, 0.01 * kDraws);
    EXPECT_NEAR(counts[FaultKind::Exception], 0.2 * kDraws, 0.02 * kDraws);
    // Kinds the text did not name have probability 0 and must not come up even once.
    EXPECT_EQ(counts[FaultKind::Truncate] + counts[FaultKind::Delay] + counts[FaultKind::Silence],
              0);

    FaultPlan none(FaultSpec{}, 1);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(none.Next(), FaultKind::None);
}
