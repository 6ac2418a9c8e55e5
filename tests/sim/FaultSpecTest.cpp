#include "sim/FaultSpec.h"

#include <gtest/gtest.h>

#include <map>

TEST(FaultSpecTest, ParsesEveryFaultWithItsDuration)
{
    FaultSpec spec;
    QString error;
    ASSERT_TRUE(FaultSpec::Parse(
        QStringLiteral(
            "drop=0.02, crc=0.01,truncate=0.01,delay=0.01:400,exception=0.01,silence=0.001:2000"),
        &spec, &error))
        << error.toStdString();
    EXPECT_DOUBLE_EQ(spec.drop, 0.02);
    EXPECT_DOUBLE_EQ(spec.crc, 0.01);
    EXPECT_DOUBLE_EQ(spec.truncate, 0.01);
    EXPECT_DOUBLE_EQ(spec.delay, 0.01);
    EXPECT_DOUBLE_EQ(spec.exception, 0.01);
    EXPECT_DOUBLE_EQ(spec.silence, 0.001);
    EXPECT_EQ(spec.delayMs, 400);
    EXPECT_EQ(spec.silenceMs, 2000);
    EXPECT_TRUE(error.isEmpty());

    ASSERT_TRUE(FaultSpec::Parse(QString(), &spec, &error));
    EXPECT_TRUE(spec.Empty());
    ASSERT_TRUE(FaultSpec::Parse(QStringLiteral("delay=0.5"), &spec, &error));
    EXPECT_EQ(spec.delayMs, 400) << "a delay without duration takes the default";
}

TEST(FaultSpecTest, RejectsMalformedSpecsSayingWhy)
{
    struct Case {
        const char* spec;
        const char* expected; // part of the error text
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
        FaultSpec spec;
        spec.drop = 0.25;
        QString error;
        EXPECT_FALSE(FaultSpec::Parse(QString::fromLatin1(c.spec), &spec, &error)) << c.spec;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.expected)))
            << c.spec << " gave: " << error.toStdString();
        EXPECT_DOUBLE_EQ(spec.drop, 0.25) << "a failed parse leaves the spec alone: " << c.spec;
    }
}

TEST(FaultSpecTest, PlanIsFixedBySeedAndFollowsTheProbabilities)
{
    FaultSpec spec;
    QString error;
    ASSERT_TRUE(FaultSpec::Parse(QStringLiteral("drop=0.1,crc=0.05,exception=0.2"), &spec, &error));
    FaultPlan a(spec, 42), b(spec, 42), c(spec, 43);
    std::map<FaultKind, int> counts;
    bool differs = false;
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) {
        const FaultKind k = a.Next();
        EXPECT_EQ(k, b.Next());
        differs = differs || k != c.Next();
        ++counts[k];
    }
    EXPECT_TRUE(differs) << "another seed gives another sequence";
    EXPECT_NEAR(counts[FaultKind::Drop], 0.1 * kDraws, 0.015 * kDraws);
    EXPECT_NEAR(counts[FaultKind::Crc], 0.05 * kDraws, 0.01 * kDraws);
    EXPECT_NEAR(counts[FaultKind::Exception], 0.2 * kDraws, 0.02 * kDraws);
    EXPECT_EQ(counts[FaultKind::Truncate] + counts[FaultKind::Delay] + counts[FaultKind::Silence],
              0);

    FaultPlan none(FaultSpec{}, 1);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(none.Next(), FaultKind::None);
}
