// The "Basic Setup" page and its dialogs against the simulated ECU over a
// real pseudo-terminal: poll cycles and page refreshes as the main window
// runs them. The ECU's settings appear on the page and are not written back;
// an edit of each kind sends exactly its own bytes.
#include "PageTestSupport.h"
#include "pages/BasicSetupPage.h"
#include "pages/IgnConfigure.h"
#include "pages/TrigWizard.h"
#include "pages/TriggerConfig.h"
#include "pages/trigUnit.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace {

using namespace trigger;

constexpr int kFirst = 4096;  // the page's bytes lie in 4096 … 5203
constexpr int kCount = 5204 - kFirst;

// A check box takes a click on its box or its text, which a laid-out row may
// leave far from the middle of the widget.
void ClickBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

class BasicSetupEndToEnd : public EcuEndToEnd {
protected:
    BasicSetupEndToEnd() : EcuEndToEnd(200) { }
    void SetUp() override
    {
        bound.SetRefreshAll([this] { Refresh(); });
        ASSERT_NO_FATAL_FAILURE(Connect());
        Raw(mirror).MarkRange(kFirst, kCount, ReadPending);
        ASSERT_TRUE(RunUntil([&] { return Settled(); })) << "the page's bytes were never read";
        before = sim.Memory();
        writesBefore = sim.Stats().writes;
    }

    void Refresh() override
    {
        page.RefreshTimingLock();
        page.RefreshBasicSetupPage();
    }
    // Only the page's bytes.
    bool Settled() const { return SettledBetween(kFirst, kFirst + kCount - 1); }
    // The ECU's settings bytes that differ from what it had after the read.
    std::set<int> ChangedInEcu() const
    {
        const std::vector<int> changed = ChangedOffsets(before, sim.Memory());
        return {changed.begin(), changed.end()};
    }

    BasicSetupPage page{bound, *ecu, nullptr};
    Image before{};
    int writesBefore = 0;
};

TEST_F(BasicSetupEndToEnd, ThePageShowsTheEcusSettingsAndSendsNothingBack)
{
    const auto ecuMemory = sim.Memory();
    const int dwell = ecuMemory[kDwell] | ecuMemory[kDwell + 1] << 8;
    EXPECT_EQ(page.DwellTime->value(), std::min(dwell * 2 / 3, 5000));
    EXPECT_EQ(page.InjSequential->currentIndex(), ecuMemory[kInjSequence]);
    EXPECT_EQ(page.InjPeak->isChecked(), ecuMemory[kInjPeak] != 0);
    EXPECT_EQ(page.TimingLockControl->isChecked(), ecuMemory[kTimingLock] != 0xFF);
    EXPECT_EQ(page.TrigSummary1->text(), DescribeTrigger(mirror, 0));
    EXPECT_EQ(page.TrigSummary->text().toStdString(),
              "Summary: " + std::to_string(ecuMemory[kCylinders]) + " cyl ("
                  + std::to_string(ecuMemory[kPeriodAngle]) + "° period), fire after "
                  + std::to_string(ecuMemory[kMinPulses]) + " periods");
    for (int k :
         {kInjPeak, kDwell, kInjSequence, kTriggerFlags, kAngleTable, kTimingLock, kIgnOutput3})
        EXPECT_EQ(mirror.State(k), Clean) << k;

    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(sim.Stats().writes, writesBefore) << "nothing of what arrived was sent back";
    EXPECT_EQ(ChangedInEcu(), std::set<int>{});
}

TEST_F(BasicSetupEndToEnd, AnEditOfEachKindSendsExactlyItsBytes)
{
    // A spin edit, a drop-down list, a check box and the timing lock.
    page.DwellTime->setValue(2000);
    page.show();
    page.InjSequential->setFocus();
    QTest::keyClick(page.InjSequential, Qt::Key_Down);
    const int sequence = page.InjSequential->currentIndex();
    ClickBox(page.InjPeak);
    ClickBox(page.TimingLockControl);  // on, at the edit's angle
    ASSERT_TRUE(page.TrigCheckAngleControlEdit->isEnabled());
    page.TrigCheckAngleControlEdit->setValue(12);
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));

    auto now = sim.Memory();
    EXPECT_EQ(now[kDwell] | now[kDwell + 1] << 8, 3000);
    EXPECT_EQ(now[kInjSequence], sequence);
    EXPECT_EQ(now[kInjPeak], before[kInjPeak] ? 0 : 1);
    EXPECT_EQ(now[kTimingLock], 12);
    std::set<int> want{kDwell, kDwell + 1, kInjSequence, kInjPeak, kTimingLock};
    // Whole registers travel; a byte that kept its value does not count.
    std::erase_if(want, [&](int k) { return now[k] == before[k]; });
    EXPECT_EQ(ChangedInEcu(), want);

    // The trigger dialog: one changed edit, one byte. The ECU's angles are
    // not whole degrees and stay as they are.
    before = now;
    page.TrigForm->LoadFromImage();
    page.TrigForm->NumCyl->setValue(6);
    ASSERT_TRUE(page.TrigForm->ApplyButtonClick());
    // The ignition dialog: the pattern only.
    page.IgnConf->LoadFromImage();
    page.IgnConf->IgnSequential->setCurrentIndex(2);
    ASSERT_TRUE(page.IgnConf->ApplyButtonClick());
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));
    EXPECT_EQ(ChangedInEcu(), (std::set<int>{kIgnPattern, kCylinders}));
    EXPECT_EQ(sim.Memory()[kCylinders], 6);
    EXPECT_EQ(sim.Memory()[kIgnPattern], 2);
    EXPECT_EQ(page.IgnSummary->text().toStdString(),
              "Ign 1 - 3 cycle (6 cyl wasted spark, 3 cyl direct fire), ");
}

TEST_F(BasicSetupEndToEnd, TheWizardsSetupReachesTheEcu)
{
    TTrigSetup& wizard = *page.TrigSetup;
    wizard.ResetChoices();
    wizard.NumCyls->setCurrentIndex(2);  // 6
    wizard.NumTeeth->setValue(12);
    wizard.NumTeethType->setCurrentIndex(TTrigSetup::kOnCam);
    wizard.FirstAngle->setValue(60);
    wizard.ResetType->setCurrentIndex(TTrigSetup::kSeparateCam);
    wizard.InjType->setCurrentIndex(TTrigSetup::kSequential);
    wizard.IgnType->setCurrentIndex(TTrigSetup::kCoilPacks);
    wizard.UpdateSet();
    wizard.Button2Click();
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(page.TrigSummary->text().toStdString(),
              "Summary: 6 cyl (120° period), fire after 8 periods");
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));

    const auto now = sim.Memory();
    EXPECT_EQ(now[kCylinders], 6);
    EXPECT_EQ(now[kPeriodAngle], 120);
    EXPECT_EQ(now[AngleOffset(0)] | now[AngleOffset(0) + 1] << 8, 32768);
    EXPECT_EQ(now[AngleOffset(1)] | now[AngleOffset(1) + 1] << 8, 1);
    EXPECT_EQ(now[AngleOffset(2)] | now[AngleOffset(2) + 1] << 8, 0);
    EXPECT_EQ(now[FlagsOffset(1)] | now[FlagsOffset(1) + 1] << 8, 0x0081);
    EXPECT_EQ(now[kInjSequence], 4);
    EXPECT_EQ(now[kIgnPattern], 2);
    EXPECT_EQ(now[kMinPulses], 8);
    for (int k = kFirst; k < kFirst + kCount; ++k)
        EXPECT_EQ(now[k], mirror.Byte(k)) << "ImageOffset " << k;
}

}  // namespace
