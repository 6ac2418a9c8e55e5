// The "Corrections" page and its parameter dialogs against the simulated ECU
// over a real pseudo-terminal: poll cycles and page refreshes as the main
// window runs them. After the read the page shows the ECU's settings and
// sends nothing back; one edit of each kind reaches the ECU as exactly the
// bytes it names; changes the ECU makes appear and are not written back.
#include "PageTestSupport.h"
#include "maps/AdaptiveFuel.h"
#include "pages/CorrectionsPage.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

const std::vector<int> kPageBytes = {4104, 4105, 4106, 4107, 4108, 4109, 4110, 4111,
                                     4112, 4113, 4154, 4156, 4158, 4272, 4273, 4274,
                                     4275, 4276, 4277, 4329, 5134, 5214, 5216, 5217};

class CorrectionsEndToEnd : public EcuEndToEnd {
protected:
    CorrectionsEndToEnd() : EcuEndToEnd(60) { }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Connect());
        bound.SetRefreshAll([this] { page.RefreshCorrectionsPage(); });
        Raw(mirror).SetState(5132, ReadPending);       // the period, for the dither angle items
        Raw(mirror).MarkRange(4096, 64, ReadPending);  // the parameter dialogs' settings
        for (int k : kPageBytes) Raw(mirror).SetState(k, ReadPending);
        ASSERT_TRUE(RunUntil([&] { return Settled(); })) << "the page's bytes were never read";
        // In the program other pages take the neighbours that came with the
        // page's registers; here nothing would.
        mirror.CleanAllFresh();
    }

    void Refresh() override { page.RefreshCorrectionsPage(); }

    CorrectionsPage page{bound, *ecu, nullptr};
};

TEST_F(CorrectionsEndToEnd, ThePageShowsTheEcusSettingsAndSendsNothingBack)
{
    const auto memory = sim.Memory();
    EXPECT_EQ(page.FuelType->currentIndex(), memory[4112] & 3);
    EXPECT_EQ(page.IgnType->currentIndex(), memory[4112] >> 2 & 3);
    EXPECT_EQ(page.dTPSdt->value(), static_cast<std::int8_t>(memory[4106]));
    EXPECT_EQ(page.MapCutoff->value(), memory[4329] * 2);
    EXPECT_EQ(page.CrankTiming->value(), memory[5134] / 5);
    EXPECT_EQ(page.WOTEnrichCheck->isChecked(), memory[4277] != 0xFF);
    EXPECT_EQ(page.DitherAngle->count(), 256);
    EXPECT_EQ(page.DitherAngle->currentIndex(), memory[5214]);
    EXPECT_EQ(page.IgnDitherPeriod->currentIndex(), memory[5216]);
    const int writes = sim.Stats().writes;
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(sim.Stats().writes, writes);
    EXPECT_EQ(mirror.CountStates().writePending, 0);
}

TEST_F(CorrectionsEndToEnd, OneEditOfEachKindReachesTheEcuAsExactlyItsBytes)
{
    const auto before = sim.Memory();
    page.dTPSdt->setValue(-20);                  // PutSpin
    page.AfterCrankingDuration->setValue(1000);  // PutSpinDiv44 on a word
    page.MapCutoff->setValue(150);               // scaled byte
    page.IgnDitherPeriod->setCurrentIndex(9);    // item index
    emit page.IgnDitherPeriod->activated(9);
    page.FuelType->setCurrentIndex(0);  // two bits of the shared mode byte
    emit page.FuelType->activated(0);
    if (!page.WOTEnrichCheck->isChecked())
        page.WOTEnrichCheck->setChecked(true);
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));
    page.WOTEnrichCheck->setChecked(false);  // WOT enrichment off

    // A dialog stores through the dialog primitives: a time and a flag bit.
    TFuelAdaptiveForm dialog(bound);
    dialog.LoadParameterDialog();
    dialog.SlowDelayFuel->setValue(500);
    dialog.Monotonic->setChecked(!dialog.Monotonic->isChecked());
    dialog.OKButtonClick();
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));

    std::map<int, int> want = {
        {4106, 0xEC}, {4274, 23}, {4275, 0},
        {4329, 75},   {5216, 9},  {4112, (before[4112] & 0xDC) | (~before[4112] & 0x20)},
        {4277, 0xFF}, {4129, 11},
    };
    const auto after = sim.Memory();
    for (int k = kSettingsFirst; k < kImageSize; ++k) {
        const auto it = want.find(k);
        const int expected = it != want.end() ? it->second : before[k];
        EXPECT_EQ(after[k], expected) << "ImageOffset " << k;
    }
    for (auto [k, v] : want) EXPECT_EQ(mirror.Byte(k), v) << "ImageOffset " << k;
}

TEST_F(CorrectionsEndToEnd, ChangesMadeByTheEcuAppearAndAreNotWrittenBack)
{
    // As the ECU itself: the change bitmap reports the blocks.
    sim.SetRegister(4112 / 2, static_cast<std::uint16_t>(0x36 | (sim.Register(4112 / 2) & 0xFF00)));
    sim.SetRegister(4276 / 2, static_cast<std::uint16_t>(0xFF00 | (sim.Register(4276 / 2) & 0xFF)));
    sim.SetRegister(5134 / 2, static_cast<std::uint16_t>(62 | (sim.Register(5134 / 2) & 0xFF00)));
    sim.SetRegister(4108 / 2, static_cast<std::uint16_t>(4 | (sim.Register(4108 / 2) & 0xFF00)));
    const int writes = sim.Stats().writes;

    ASSERT_TRUE(RunUntil([&] {
        return page.FuelType->currentIndex() == 2 && !page.WOTEnrichCheck->isChecked()
               && page.CrankTiming->value() == 12 && page.AccelPumpTime->value() == 200;
    }));
    for (int k = 0; k < kImageSize; ++k)  // neighbours no page here takes
        if (mirror.State(k) == Fresh
            && std::find(kPageBytes.begin(), kPageBytes.end(), k) == kPageBytes.end())
            Raw(mirror).SetState(k, Clean);
    EXPECT_EQ(page.IgnType->currentIndex(), 1);
    EXPECT_FALSE(page.WOTEnrich->isEnabled());
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(sim.Stats().writes, writes) << "nothing of what arrived was sent back";
    EXPECT_EQ(sim.Memory()[4108], 4) << "176 ms shown as 200 is not stored as 220";
    EXPECT_EQ(sim.Memory()[5134], 62);
    EXPECT_EQ(mirror.CountStates().writePending, 0);
}

}  // namespace
