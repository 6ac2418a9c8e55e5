// The unit rules of the closed-loop and adaptive settings, without widgets:
// each stored form and the shown value it gives back, the caps, and the
// maximum integral correction for every sign of the gain.
#include "maps/ClosedLoopSettings.h"
#include "support/RawMirror.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct RoundTrip {
    int shown;
    int scale;  // load tolerance only
    int stored;
    int shownAgain;
};

TEST(ClosedLoopUnits, RpmToleranceStoresAndShowsAgain)
{
    const RoundTrip cases[] = {
        {100, 0, 51, 100},  {240, 0, 123, 240}, {0, 0, 0, 0},
        {20, 0, 10, 20},    {250, 0, 127, 248},  // the cap: 128 counts would not fit
        {498, 0, 127, 248},
    };
    for (const RoundTrip& c : cases) {
        EXPECT_EQ(RpmToleranceStored(c.shown), c.stored) << c.shown << " RPM";
        EXPECT_EQ(RpmToleranceShown(c.stored), c.shownAgain) << c.stored << " counts";
    }
    EXPECT_EQ(RpmToleranceShown(255), 498);
}

TEST(ClosedLoopUnits, LoadToleranceFollowsTheLoadScale)
{
    const RoundTrip cases[] = {
        {5, 200, 102, 5},    // kPa with a maximum MAP of 200
        {5, 100, 127, 3},    // % throttle: 205 counts are cut to 127
        {3, 100, 123, 3},    //
        {10, 400, 102, 10},  //
        {127, 65535, 8, 128}, {0, 200, 0, 0},
    };
    for (const RoundTrip& c : cases) {
        EXPECT_EQ(LoadToleranceStored(c.shown, c.scale), c.stored) << c.shown << " at " << c.scale;
        EXPECT_EQ(LoadToleranceShown(c.stored, c.scale), c.shownAgain)
            << c.stored << " at " << c.scale;
    }
}

TEST(ClosedLoopUnits, TimesAreCountsOf44MsShownToFiftyMs)
{
    const RoundTrip cases[] = {
        {1000, 0, 23, 1000},  // 1012 ms shows as 1000
        {200, 0, 5, 200},     // 220 ms shows as 200
        {0, 0, 0, 0},         //
        {50, 0, 1, 50},       // 44 ms
        {10000, 0, 227, 10000},
    };
    for (const RoundTrip& c : cases) {
        EXPECT_EQ(Time44Stored(c.shown), c.stored) << c.shown << " ms";
        EXPECT_EQ(Time44Shown(c.stored), c.shownAgain) << c.stored << " counts";
    }
    EXPECT_EQ(Time44Shown(4), 200) << "176 ms is nearer 200 than 150";
    EXPECT_EQ(Time44Shown(255), 11200);
}

TEST(ClosedLoopUnits, MaxIntegralCorrectionDependsOnTheGain)
{
    EXPECT_EQ(MaxIntegralStored(20, 10), 512);
    EXPECT_EQ(MaxIntegralShown(512, 10), 20);
    EXPECT_EQ(MaxIntegralStored(30, 1), 7680);
    EXPECT_EQ(MaxIntegralStored(20, 127), 40);
    EXPECT_EQ(MaxIntegralShown(40, 127), 19);
    // No stored form: a gain of 0 would divide by zero, a negative one wrap.
    EXPECT_EQ(MaxIntegralStored(20, 0), std::nullopt);
    EXPECT_EQ(MaxIntegralStored(20, -10), std::nullopt);
    // The gain byte is read unsigned when shown: -10 is 246.
    EXPECT_EQ(MaxIntegralShown(100, static_cast<std::uint8_t>(-10)), 96);
}

TEST(ClosedLoopUnits, OpenLoopLoadIsTheWordAt4118)
{
    auto mirror = std::make_unique<EcuMirror>();
    Raw(*mirror).SetWord(4118, 110);
    Raw(*mirror).SetByte(4117, 0xAA);
    Raw(*mirror).SetByte(4120, 0xBB);
    EXPECT_EQ(OpenLoopLoad(*mirror), 110);
    Raw(*mirror).SetWord(4118, 0xFFFF);
    EXPECT_EQ(OpenLoopLoad(*mirror), 65535);
}

}  // namespace
