// The "Aux Out" and "Aux In" pages against the simulated ECU over a real
// pseudo-terminal, ticked as the main window ticks them: a whole settings
// image read from the ECU, whatever its values, sends nothing back and leaves
// none of the pages' bytes Fresh; an edit of each kind of control sends
// exactly its own bytes.
#include "PageTestSupport.h"
#include "pages/AuxInPage.h"
#include "pages/AuxOutPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

bool IsPageByte(int k)
{
    return (k >= kAuxOutFirst && k < kAuxInFirst + kAuxInputs)
           || (k >= kAuxOutPeriodFirst && k < kAuxOutPeriodFirst + 2 * kAuxOutPwmOutputs);
}

class AuxEndToEnd : public EcuEndToEnd {
protected:
    AuxEndToEnd() : EcuEndToEnd(400) { }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Connect());
        bound.SetRefreshAll([this] { Refresh(); });
    }

    // The pages' part of RefreshAll; at its end the main window lets go of
    // every byte no view took.
    void Refresh() override
    {
        out.RefreshAuxOutPage();
        in.RefreshAuxInPage();
        leftFresh += CleanFreshCounting(mirror, IsPageByte);
    }

    AuxOutPage out{bound, *ecu, nullptr};
    AuxInPage in{bound, *ecu, nullptr};
    int leftFresh = 0;
};

TEST_F(AuxEndToEnd, AWholeImageFromTheEcuIsShownAndNothingIsSentBack)
{
    // The default tune, then the pages' registers at bit patterns: types past
    // both lists, thresholds outside the editors' ranges, every flag.
    for (std::uint16_t pattern : {std::uint16_t{0}, std::uint16_t{0xFFFF}, std::uint16_t{0x81D5}}) {
        if (pattern != 0) {
            for (int r = kAuxOutFirst / 2; r < (kAuxInFirst + kAuxInputs) / 2; ++r)
                sim.SetRegister(r, static_cast<std::uint16_t>(pattern ^ (r * 0x0101)));
            for (int r = kAuxOutPeriodFirst / 2; r < kAuxOutPeriodFirst / 2 + 3; ++r)
                sim.SetRegister(r, static_cast<std::uint16_t>(pattern ^ (r * 0x0301)));
            // Output 1, the one shown, an RPM threshold type clamped by its editors.
            sim.SetRegister(kAuxOutFirst / 2, static_cast<std::uint16_t>((pattern & 0xC000) | 16));
            sim.SetRegister(kAuxOutFirst / 2 + 1, static_cast<std::uint16_t>(-300));
            sim.SetRegister(kAuxOutFirst / 2 + 2, 30000);
        }
        const auto before = sim.Memory();
        const int writesBefore = sim.Stats().writes;
        leftFresh = 0;
        ReadEverything();
        for (int i = 0; i < 5; ++i) Tick();
        EXPECT_EQ(sim.Stats().writes, writesBefore) << "pattern " << pattern;
        EXPECT_EQ(SettingsChangedSince(before), std::vector<int>{}) << "pattern " << pattern;
        EXPECT_EQ(leftFresh, 0) << "every byte the pages show is taken; pattern " << pattern;
        for (int n = 0; n < kAuxOutputs; ++n)
            EXPECT_EQ(out.AuxOutSummary[n]->text(), AuxOutSummaryLine(mirror, n)) << n;
        for (int n = 0; n < kAuxInputs; ++n)
            EXPECT_EQ(in.AuxInSummary[n]->text(), AuxInSummaryLine(mirror, n)) << n;
    }
    EXPECT_EQ(out.AuxOutLower->value(), 0) << "-300 RPM shown as the editor's minimum";
    EXPECT_EQ(out.AuxOutUpper->value(), 16000) << "30000 RPM shown as the editor's maximum";
    EXPECT_NE(out.AuxOutSummary[0]->text().indexOf("-300"), -1) << "and the summary says -300";
}

using EcuEditCase = TwoPageEdit<AuxOutPage, AuxInPage>;

TEST_F(AuxEndToEnd, AnEditSendsExactlyItsOwnBytes)
{
    // Output 2: "Throttle Position", PWM at 100 Hz, 20 - 80; input 4: "Clutch",
    // active low.
    sim.SetRegister(4166 / 2, 0x0040 | 20);
    sim.SetRegister(4168 / 2, 20);
    sim.SetRegister(4170 / 2, 80);
    sim.SetRegister(5210 / 2, 15000);
    sim.SetRegister(4258 / 2, 0x0100);  // input 3 "None", input 4 "Clutch"
    ReadEverything();
    out.AuxOutWhich->setCurrentIndex(1);
    emit out.AuxOutWhich->activated(1);
    in.AuxInWhich->setCurrentIndex(3);
    emit in.AuxInWhich->activated(3);
    ASSERT_EQ(out.AuxOutType->currentIndex(), 20);
    ASSERT_TRUE(out.AuxOutPWM->isChecked());

    const EcuEditCase cases[] = {
        {"an output type",
         [](AuxOutPage& o, AuxInPage&) {
             o.AuxOutType->setCurrentIndex(16);
             emit o.AuxOutType->activated(16);
         },
         {{4166, 0x40 | 16}}},
        {"the invert box",
         [](AuxOutPage& o, AuxInPage&) { o.AuxOutInvert->click(); },
         {{4166, 0xC0 | 16}}},
        {"a PWM frequency",
         [](AuxOutPage& o, AuxInPage&) {
             o.AuxOutFreq->setCurrentIndex(8);
             emit o.AuxOutFreq->activated(8);
         },
         {{5210, 65217 & 0xFF}, {5211, 65217 >> 8}}},
        {"a threshold",
         [](AuxOutPage& o, AuxInPage&) { o.AuxOutUpper->setValue(6500); },
         {{4170, 6500 & 0xFF}, {4171, 6500 >> 8}}},
        {"an input type",
         [](AuxOutPage&, AuxInPage& i) {
             i.AuxInType->setCurrentIndex(5);
             emit i.AuxInType->activated(5);
         },
         {{4259, 5}}},
        {"an input's sense",
         [](AuxOutPage&, AuxInPage& i) { i.AuxInActiveHigh->click(); },
         {{4259, 0x85}}},
    };
    for (const EcuEditCase& c : cases) ASSERT_NO_FATAL_FAILURE(ExpectEditSendsItsBytes(c, out, in));
    EXPECT_EQ(out.AuxOutSummary[1]->text().toStdString(),
              "Aux 2: Inverted RPM, PWM @ 23 Hz, 20 - 6500");
    EXPECT_EQ(in.AuxInSummary[3]->text().toStdString(), "Aux input 4: Closed throttle (act hi)");
}

}  // namespace
