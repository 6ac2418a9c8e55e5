// The progress of a large transfer as the bar beside the status line shows
// it: when a transfer starts and ends, how far it is, and the time left at
// the pace so far, with time while the ECU is silent left out.
#include "app/TransferProgress.h"

#include <gtest/gtest.h>

namespace {

TEST(TransferProgress, AWholeReadRunsFromNothingToDoneAtItsPace)
{
    TransferProgress t;
    t.Sample(0, true, 0);
    t.Sample(12, true, 100);  // an edit or two: no bar
    EXPECT_FALSE(t.Active());
    t.Sample(0, true, 200);

    t.Sample(8192, true, 1000);
    ASSERT_TRUE(t.Active());
    EXPECT_EQ(t.Percent(), 0);
    EXPECT_EQ(t.SecondsLeft(), -1) << "nothing has moved yet";
    t.Sample(6144, true, 3000);  // a quarter in 2 s: 6 s to go
    EXPECT_EQ(t.Percent(), 25);
    EXPECT_EQ(t.SecondsLeft(), 6);
    t.Sample(1, true, 8000);
    EXPECT_EQ(t.Percent(), 100) << "as the status line reckons it";
    t.Sample(0, true, 8100);
    EXPECT_FALSE(t.Active());
}

TEST(TransferProgress, SilenceDoesNotCountInThePaceAndMoreWorkGrowsTheTransfer)
{
    TransferProgress t;
    t.Sample(0, true, 0);
    t.Sample(4096, true, 0);
    t.Sample(2048, true, 1000);
    EXPECT_EQ(t.SecondsLeft(), 1);
    t.Sample(2048, false, 60000);  // the ECU stops answering for a minute
    EXPECT_EQ(t.SecondsLeft(), -1);
    EXPECT_EQ(t.Percent(), 50);
    t.Sample(2048, true, 61000);
    t.Sample(1024, true, 62000);  // the pace is measured from its return
    EXPECT_EQ(t.SecondsLeft(), 1);

    t.Sample(1024 + 4096, true, 63000);  // a Write All meanwhile
    ASSERT_TRUE(t.Active());
    EXPECT_EQ(t.Percent(), 100 - 5120 * 100 / 8192);
    EXPECT_EQ(t.SecondsLeft(), -1);
}

TEST(TransferProgress, TimeLeftReadsInSecondsAndMinutes)
{
    EXPECT_EQ(TransferProgress::TimeLeftText(-1).toStdString(), "estimating the time left");
    EXPECT_EQ(TransferProgress::TimeLeftText(0).toStdString(), "about 1 s left");
    EXPECT_EQ(TransferProgress::TimeLeftText(59).toStdString(), "about 59 s left");
    EXPECT_EQ(TransferProgress::TimeLeftText(125).toStdString(), "about 2 min 5 s left");
}

}  // namespace
