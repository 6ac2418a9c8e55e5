// The "Idle" and "Wastegate" pages against the simulated ECU over a real
// pseudo-terminal, ticked as the main window ticks them: a whole settings
// image read from the ECU, whatever its values, sends nothing back and leaves
// none of the pages' bytes Fresh; an edit of each kind of control sends
// exactly its own bytes.
#include "PageTestSupport.h"
#include "pages/IdlePage.h"
#include "pages/WastegatePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The bytes the two pages show (the idle graph shows entries 0 and 31 of the
// base idle table).
std::vector<int> PageBytes()
{
    std::vector<int> out{3264, 3295};
    for (int k = 4338; k <= 4365; ++k) out.push_back(k);
    for (int k = 3392; k <= 3423; ++k) out.push_back(k);
    for (int k : {4388, 4389, 4390, 4392, 4393, 4418, 4419}) out.push_back(k);
    return out;
}

class IdleWastegateEndToEnd : public EcuEndToEnd {
protected:
    IdleWastegateEndToEnd() : EcuEndToEnd(400) { }
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Connect()); }

    // The pages' part of RefreshAll; at its end the main window lets go of
    // every byte no view took.
    void Refresh() override
    {
        idle.RefreshIdlePage();
        wastegate.RefreshWastegatePage();
        leftFresh += CleanFreshCounting(mirror, IsPageByte);
    }
    static bool IsPageByte(int k)
    {
        static const std::vector<int> bytes = PageBytes();
        return std::find(bytes.begin(), bytes.end(), k) != bytes.end();
    }

    IdlePage idle{bound, *ecu, nullptr};
    WastegatePage wastegate{bound, *ecu, nullptr};
    int leftFresh = 0;
};

TEST_F(IdleWastegateEndToEnd, AWholeImageFromTheEcuIsShownAndNothingIsSentBack)
{
    // The default tune, then the pages' registers at values outside the
    // controls' ranges and at bit patterns (the cracker's 0xFF "off"
    // included).
    for (std::uint16_t pattern : {std::uint16_t{0}, std::uint16_t{0xFFFF}, std::uint16_t{0x81C9}}) {
        if (pattern != 0)
            for (int r = 4338 / 2; r <= 4418 / 2; ++r)
                sim.SetRegister(r, static_cast<std::uint16_t>(pattern ^ (r * 0x0101)));
        if (pattern != 0)
            for (int r = 3392 / 2; r < 3424 / 2; ++r) sim.SetRegister(r, pattern);
        const auto before = sim.Memory();
        const int writesBefore = sim.Stats().writes;
        leftFresh = 0;
        ReadEverything();
        for (int i = 0; i < 5; ++i) Tick();
        EXPECT_EQ(sim.Stats().writes, writesBefore) << "pattern " << pattern;
        EXPECT_EQ(SettingsChangedSince(before), std::vector<int>{}) << "pattern " << pattern;
        EXPECT_EQ(leftFresh, 0) << "every byte the pages show is taken; pattern " << pattern;
    }
    // What arrived is on the pages.
    EXPECT_EQ(idle.ThrottleCrackerCheck->isChecked(), mirror.Byte(4356) != 0xFF);
    EXPECT_EQ(wastegate.MapSetEdit0->value(), std::min(2 * mirror.Byte(3408), 400));
}

using EcuEditCase = TwoPageEdit<IdlePage, WastegatePage>;

TEST_F(IdleWastegateEndToEnd, AnEditSendsExactlyItsOwnBytes)
{
    ReadEverything();
    // Start from values the edits below change.
    for (int r : {4338 / 2, 4342 / 2, 4356 / 2, 4364 / 2, 3410 / 2}) sim.SetRegister(r, 0x0101);
    sim.SetRegister(4388 / 2, 0x0000);
    ReadEverything();

    const EcuEditCase cases[] = {
        {"a word spin edit",
         [](IdlePage& p, WastegatePage&) { p.LowBattIncrease->setValue(1250); },
         {{4338, 1250 & 0xFF}, {4339, 1250 >> 8}}},
        {"a signed gain",
         [](IdlePage& p, WastegatePage&) { p.IdleP->setValue(-1); },
         {{4342, 0xFF}}},
        {"milliseconds to ticks",
         [](IdlePage& p, WastegatePage&) { p.NeutralTimeoutEdit->setValue(1000); },
         {{4364, 23}}},
        {"a list",
         [](IdlePage& p, WastegatePage&) {
             p.StepPeriod->setCurrentIndex(4);
             emit p.StepPeriod->activated(4);
         },
         {{4365, 4}}},
        {"the cracker turned off",
         [](IdlePage& p, WastegatePage&) {
             QTest::mouseClick(p.ThrottleCrackerCheck, Qt::LeftButton);
         },
         {{4356, 0xFF}}},
        {"the cracker turned on again",
         [](IdlePage& p, WastegatePage&) {
             QTest::mouseClick(p.ThrottleCrackerCheck, Qt::LeftButton);
         },
         {{4356, 1}}},
        {"a target pressure in 2 kPa units",
         [](IdlePage&, WastegatePage& w) { w.MapSetEdit2->setValue(151); },
         {{3410, 75}}},
        {"a boost gain",
         [](IdlePage&, WastegatePage& w) { w.WGPGainEdit->setValue(-5); },
         {{4388, 0xFB}}},
    };
    ASSERT_TRUE(idle.ThrottleCrackerCheck->isChecked());
    for (const EcuEditCase& c : cases)
        ASSERT_NO_FATAL_FAILURE(ExpectEditSendsItsBytes(c, idle, wastegate));
}

}  // namespace
