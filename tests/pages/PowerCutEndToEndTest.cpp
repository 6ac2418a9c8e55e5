// The "Power Cut" page against the simulated ECU over a real pseudo-terminal:
// poll cycles and page refreshes as the main window runs them. Edits on the
// page reach the ECU; changes the ECU makes appear on the page and are not
// written back.
#include "PageTestSupport.h"
#include "pages/PowerCutPage.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kFirst = 4304;
constexpr int kCount = 34;

class PowerCutEndToEnd : public EcuEndToEnd {
protected:
    PowerCutEndToEnd() : EcuEndToEnd(40) { }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Connect());
        Raw(mirror).MarkRange(kFirst, kCount, ReadPending);
        ASSERT_TRUE(RunUntil([&] { return PageSettled(); })) << "the page's bytes were never read";
        // In the program the Analogue page (4308, 4322) and the Corrections
        // page (4329) take these bytes of the block; here nothing would.
        for (int k : {4308, 4322, 4329}) Raw(mirror).SetState(k, Clean);
    }

    void Refresh() override { page.RefreshPowerCutPage(); }
    bool PageSettled() const { return SettledBetween(kFirst, kFirst + kCount - 1); }

    int PageWritesPending() const
    {
        int n = 0;
        for (int k = kFirst; k < kFirst + kCount; ++k) n += mirror.State(k) == WritePending;
        return n;
    }

    PowerCutPage page{bound, *ecu, nullptr};
};

TEST_F(PowerCutEndToEnd, ThePageShowsTheEcusSettingsAfterTheRead)
{
    // The simulator's default tune.
    EXPECT_EQ(page.Rev2High->value(), 7200);
    EXPECT_EQ(page.DecelHigh->value(), 1800);
    EXPECT_EQ(mirror.Byte(4311), 0x27);
    EXPECT_TRUE(page.CutFuelRev->isChecked());        // bit 0
    EXPECT_TRUE(page.CutFuelOverBoost->isChecked());  // bit 2
    EXPECT_FALSE(page.CutIgnOverBoost->isChecked());  // bit 3
    EXPECT_EQ(PageWritesPending(), 0);
}

TEST_F(PowerCutEndToEnd, EditsOnThePageReachTheEcu)
{
    page.Rev2High->setValue(7300);
    page.FloodClearPulseWidthEdit->setValue(1000);
    page.ColdTempRevLimit->setValue(-20);
    ASSERT_FALSE(page.CutIgnOverBoost->isChecked());
    QTest::mouseClick(page.CutIgnOverBoost, Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return PageWritesPending() == 0; }));

    const auto ecuMemory = sim.Memory();
    EXPECT_EQ(sim.Register(4318 / 2), 7300);
    EXPECT_EQ(sim.Register(4336 / 2), 1500);
    EXPECT_EQ(ecuMemory[4323], 0xEC);
    EXPECT_EQ(ecuMemory[4311], 0x2F) << "bit 3 set, the other cut options kept";
    for (int k = kFirst; k < kFirst + kCount; ++k)
        EXPECT_EQ(ecuMemory[k], mirror.Byte(k)) << "ImageOffset " << k;
}

TEST_F(PowerCutEndToEnd, ChangesMadeByTheEcuAppearAndAreNotWrittenBack)
{
    // As the ECU itself: the change bitmap reports the blocks.
    sim.SetRegister(4316 / 2, 6400);    // Rev2Hysteresis
    sim.SetRegister(4318 / 2, 6000);    // Rev2High, now below its hysteresis
    sim.SetRegister(4308 / 2, 0x0402);  // DecelDelay 4 ticks; 4308 keeps its 2
    sim.SetRegister(4330 / 2, 20);      // below the spin edit's 100 kPa
    const int writesBefore = sim.Stats().writes;

    ASSERT_TRUE(RunUntil(
        [&] { return page.Rev2Hysteresis->value() == 6400 && page.Rev2High->value() == 6000; }));
    ASSERT_TRUE(RunUntil([&] { return PageSettled(); }));
    EXPECT_EQ(page.RevLimitWarningText->text().toStdString(), "Warning: Hard rev limit has");
    EXPECT_EQ(page.DecelDelay->value(), 200);
    EXPECT_EQ(page.FuelCutMapEdit->value(), 100);

    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(sim.Stats().writes, writesBefore) << "nothing of what arrived was sent back";
    EXPECT_EQ(sim.Memory()[4309], 4);
    EXPECT_EQ(sim.Register(4330 / 2), 20);
    EXPECT_EQ(PageWritesPending(), 0);
}

}  // namespace
