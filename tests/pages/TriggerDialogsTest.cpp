// The trigger setup, quick setup and ignition dialogs on real widgets: the
// reset-kind table and the angle conversions both ways, Apply's stores, the
// special trigger's enabling rule, the wizard's computation and its refusals,
// and the ignition-sense question.
#include "pages/BasicSetupPage.h"
#include "pages/IgnConfigure.h"
#include "pages/TrigWizard.h"
#include "pages/TriggerConfig.h"
#include "pages/trigUnit.h"

#include "link/ECUBridge.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace trigger;

// --- conversions -----------------------------------------------------------------

TEST(ResetKinds, EachKindHasItsBitsAndReadsBack)
{
    // One reset kind: its position in the CrankCam list and the bits that stand for it in a
    // trigger's flag word.
    struct Case {
        int index;
        std::uint16_t bits;
    };
    // Three bits make up the six kinds: 0x0040, 0x0200 and 0x0800. Kind 3 joins the first two as
    // 0x0240, and kind 5 joins the last two as 0x0A00.
    const Case cases[] = {{0, 0x0000}, {1, 0x0040}, {2, 0x0200},
                          {3, 0x0240}, {4, 0x0800}, {5, 0x0A00}};
    // ORing in 0x30FF also sets bit 6, which belongs to the kind. So kind 0 reads back as 1 and
    // kind 2 as 3, while kinds 4 and 5 stay as they are because bit 11 overrides bit 6.
    for (const Case& c : cases) {
        EXPECT_EQ(ResetKindBits(c.index), c.bits) << c.index;
        EXPECT_EQ(ResetKindIndex(c.bits), c.index) << c.index;
        // Other bits do not disturb the kind; bit 6 is ignored beside bit 11.
        EXPECT_EQ(ResetKindIndex(c.bits | 0x30FF), c.index == 0   ? 1
                                                   : c.index == 2 ? 3
                                                                  : c.index)
            << c.index;
    }
}

// A mark is stored as a fraction of the period in 65536 steps, rounded to the nearest: 10° of 180°
// is 3640.9, stored as 3641. Entry 0 means the mark is unused and is shown as -1, so a real 0° is
// stored as 1.
TEST(TimingMarks, ConvertBothWaysWithTheirRules)
{
    struct Case {
        int degrees;
        int period;
        int entry;
        int reloaded;
    };
    const Case cases[] = {
        {90, 180, 32768, 90}, {0, 180, 1, 0},         {-1, 180, 0, -1},    {60, 180, 21845, 60},
        {10, 180, 3641, 10},  {179, 180, 65172, 179}, {44, 45, 64080, 44}, {120, 240, 32768, 120},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimingMarkEntry(c.degrees, c.period), c.entry) << c.degrees << "/" << c.period;
        EXPECT_EQ(TimingMarkDegrees(c.entry, c.period), c.reloaded) << c.entry << "/" << c.period;
    }
    // The angle must be below the period. An angle equal to it would need the entry 65536, which a
    // 16-bit word cannot hold.
    EXPECT_TRUE(TimingMarkFits(179, 180));
    EXPECT_FALSE(TimingMarkFits(180, 180));
    EXPECT_FALSE(TimingMarkFits(50, 45));
    // Each listed period must survive the way to its index and back. An unlisted one gives index
    // -1, and index -1 in turn gives 180, the fallback on which Apply relies for an unknown
    // period.
    for (int period : PeriodAngles()) EXPECT_EQ(PeriodOfIndex(PeriodAngleIndex(period)), period);
    EXPECT_EQ(PeriodAngleIndex(100), -1);
    EXPECT_EQ(PeriodOfIndex(-1), 180);
}

// --- TTrigForm ---------------------------------------------------------------------

class DialogFixture : public testing::Test {
protected:
    // Puts counters and recorders in place of the parts that would need a main window or a user,
    // so a test can see how often the pages were refreshed and what was asked or reported.
    DialogFixture()
    {
        bound.SetRefreshAll([this] {
            ++refreshes;
            page.RefreshTimingLock();
            page.RefreshBasicSetupPage();
        });
        // Each dialog has its own set of prompts, so all three are replaced. A real message box
        // would wait for a click and hang the test. The yes/no prompt returns answer as it stands
        // at the time of the call, so a test can change it between steps.
        for (TriggerPrompts* p :
             {&page.TrigForm->Prompts, &page.TrigSetup->Prompts, &page.IgnConf->Prompts}) {
            p->askYesNo = [this](QWidget*, const QString& text) {
                questions.push_back(text.toStdString());
                return answer;
            };
            p->showError = [this](QWidget*, const QString& text) {
                errors.push_back(text.toStdString());
            };
            // Both kinds of error end up in the same list, so the tests cannot tell from errors
            // which of the two prompts was used.
            p->showErrorCancel = p->showError;
        }
    }
    // Scans the whole image in ascending order, so a comparison with its result also catches
    // stores at offsets the test did not think of. Expected lists must be written in ascending
    // order too.
    std::vector<int> NotClean() const
    {
        std::vector<int> out;
        for (int k = 0; k < kImageSize; ++k)
            if (mirror.State(k) != Clean)
                out.push_back(k);
        return out;
    }
    // A plausible four-cylinder trigger in a Clean image.
    void FourCylinderImage()
    {
        // Sets these fields alone. A test that calls it again in a loop keeps whatever its earlier
        // rounds left in the other bytes.
        Raw(mirror).SetByte(kCylinders, 4);
        Raw(mirror).SetByte(kPeriodAngle, 180);
        Raw(mirror).SetByte(kMinPulses, 4);
        // The flag words put the falling sense (0x0080) on all three triggers, injection and
        // ignition (0x0002 and 0x0004) on the first and the reset (0x0001) on the second.
        Raw(mirror).SetWord(FlagsOffset(0), 0x0086);
        Raw(mirror).SetWord(FlagsOffset(1), 0x0081);
        Raw(mirror).SetWord(FlagsOffset(2), 0x0080);
        // With a period of 180°, 32768 is 90° and 1 is 0°.
        Raw(mirror).SetWord(AngleOffset(0), 32768);
        Raw(mirror).SetWord(AngleOffset(1), 1);
        // Comes last, so whatever NotClean lists afterwards was stored by the dialog under test.
        Raw(mirror).MarkAll(Clean);
    }

    // The order of these members matters, since they are built from top to bottom and destroyed in
    // reverse: the mirror lives in the ECU object, the bindings refer to the mirror, and the page
    // uses both. The references to the dialogs follow the page that holds them.
    std::unique_ptr<TBigECU> ecu = std::make_unique<TBigECU>();
    EcuMirror& mirror = ecu->Mirror();
    BoundControls bound{mirror};
    BasicSetupPage page{bound, *ecu, nullptr};
    TTrigForm& trig = *page.TrigForm;
    TTrigSetup& wizard = *page.TrigSetup;
    TIgnConf& ign = *page.IgnConf;
    int refreshes = 0;
    bool answer = false;
    std::vector<std::string> questions;
    std::vector<std::string> errors;
};

// Row 0 shows 0x0086 and row 1 shows 0x0081 split over their controls. The unused third mark,
// entry 0, appears as -1, and period index 1 is 180°.
TEST_F(DialogFixture, TheTriggerDialogShowsTheImageAndStoresNothingUntouched)
{
    FourCylinderImage();
    trig.LoadFromImage();
    EXPECT_EQ(trig.windowTitle().toStdString(), "Trigger Setup");
    EXPECT_FALSE(trig.ApplyButton->isEnabled());
    EXPECT_EQ(trig.Sense[0]->currentIndex(), 1);
    EXPECT_TRUE(trig.Inj[0]->isChecked());
    EXPECT_TRUE(trig.Ign[0]->isChecked());
    EXPECT_FALSE(trig.Reset[0]->isChecked());
    EXPECT_TRUE(trig.Reset[1]->isChecked());
    EXPECT_EQ(trig.Timing[0]->value(), 90);
    EXPECT_EQ(trig.Timing[1]->value(), 0);
    EXPECT_EQ(trig.Timing[2]->value(), -1);
    EXPECT_EQ(trig.PeriodAngle->currentIndex(), 1);
    EXPECT_EQ(trig.NumCyl->value(), 4);
    EXPECT_EQ(trig.MinSync->value(), 4);
    EXPECT_EQ(trig.SpecialTrig->currentIndex(), 0);
    // Apply succeeds with nothing changed, and the empty list shows that it does not mark bytes
    // merely because the dialog went through them.
    ASSERT_TRUE(trig.ApplyButtonClick());
    EXPECT_EQ(NotClean(), std::vector<int>{});
}

// Angles that are not whole degrees (as the wizard makes them) and bytes
// beyond an edit's range stay as the ECU has them when the dialog is
// confirmed without touching them.
TEST_F(DialogFixture, ApplyKeepsWhatTheEditsCouldNotShowExactly)
{
    // The shown 10° would convert to 3641, so an Apply that stored each edit would shift the angle
    // by one step.
    FourCylinderImage();
    Raw(mirror).SetWord(AngleOffset(0), 3640);   // 9.998°, shown as 10 (3641)
    // The shown 180 would be refused as not below the period if it were checked. Apply has to pass
    // over an untouched mark for the call below to succeed.
    Raw(mirror).SetWord(AngleOffset(1), 65535);  // 179.997°, shown as 180 = the period
    Raw(mirror).SetByte(kCylinders, 0);          // NumCyl 1 … 16
    Raw(mirror).SetByte(kMinPulses, 30);         // MinSync 0 … 10
    Raw(mirror).SetByte(kSpecialTrigger, 50);    // CtsResetEdit 0 … 40
    Raw(mirror).SetByte(kAlternateTeeth, 99);
    Raw(mirror).SetByte(kDivisor, 41);
    Raw(mirror).MarkAll(Clean);
    trig.LoadFromImage();
    EXPECT_EQ(trig.Timing[0]->value(), 10);
    // The edit stops at its minimum of 1 while the byte stays 0, so comparing the edit with the
    // byte would report a change that the user did not make.
    EXPECT_EQ(trig.NumCyl->value(), 1);
    ASSERT_TRUE(trig.ApplyButtonClick());
    EXPECT_EQ(NotClean(), std::vector<int>{});
    EXPECT_EQ(mirror.Word(AngleOffset(0)), 3640);
    EXPECT_EQ(mirror.Byte(kCylinders), 0);

    // A changed edit is stored.
    trig.Timing[0]->setValue(12);
    // Two real edits among the untouched fields: 12° of 180° becomes 4369, and the list below
    // shows that the other fields with inexact displays still stay out of the write.
    trig.NumCyl->setValue(6);
    ASSERT_TRUE(trig.ApplyButtonClick());
    EXPECT_EQ(mirror.Word(AngleOffset(0)), TimingMarkEntry(12, 180));
    EXPECT_EQ(mirror.Byte(kCylinders), 6);
    EXPECT_EQ(NotClean(), (std::vector<int>{kCylinders, AngleOffset(0), AngleOffset(0) + 1}));
}

// Kind 3 sets both 0x0040 and 0x0200, so the word becomes 0x02C7 with the reset bit added. Reading
// it back must find the two bits as one item, not as crank or period alone.
TEST_F(DialogFixture, OddFireRoundTripsAndTheSummaryCallsItAPeriodReset)
{
    FourCylinderImage();
    trig.LoadFromImage();
    trig.CrankCam[0]->setCurrentIndex(3);
    trig.Reset[0]->setChecked(true);
    EXPECT_TRUE(trig.ApplyButton->isEnabled());
    ASSERT_TRUE(trig.ApplyButtonClick());
    EXPECT_FALSE(trig.ApplyButton->isEnabled());
    EXPECT_EQ(mirror.Word(FlagsOffset(0)), 0x0086 | 0x0001 | 0x0040 | 0x0200);
    EXPECT_EQ(mirror.State(FlagsOffset(0)), WritePending);
    EXPECT_EQ(mirror.State(FlagsOffset(0) + 1), WritePending);

    trig.LoadFromImage();
    EXPECT_EQ(trig.CrankCam[0]->currentIndex(), 3);
    EXPECT_EQ(trig.CrankCam[0]->currentText().toStdString(), "Odd-fire");
    // The page builds its summary from the image, so the new words show at once although the bytes
    // are still WritePending. Its text has no wording of its own for odd-fire and names the period
    // reset.
    page.RefreshBasicSetupPage();
    EXPECT_EQ(page.TrigSummary1->text().toStdString(),
              "Trigger 1: Negative/Falling digital / reluctor trigger, Period reset (timing table "
              "only), Injection, Ignition");
}

TEST_F(DialogFixture, EveryControlOfATriggerRowReachesItsBit)
{
    // A change to one control of the third row, and the flag word that this control alone must
    // produce.
    struct Case {
        const char* what;
        std::function<void(TTrigForm&)> set;
        std::uint16_t word;
    };
    const Case cases[] = {
        {"Sense falling", [](TTrigForm& f) { f.Sense[2]->setCurrentIndex(1); }, 0x0080},
        {"Reset", [](TTrigForm& f) { f.Reset[2]->setChecked(true); }, 0x0001},
        {"Inj", [](TTrigForm& f) { f.Inj[2]->setChecked(true); }, 0x0002},
        {"Ign", [](TTrigForm& f) { f.Ign[2]->setChecked(true); }, 0x0004},
        {"Ign crank", [](TTrigForm& f) { f.Crank[2]->setChecked(true); }, 0x0008},
        {"3 missing", [](TTrigForm& f) { f.MissingTooth[2]->setCurrentIndex(3); }, 0x0030},
        {"Crank", [](TTrigForm& f) { f.CrankCam[2]->setCurrentIndex(1); }, 0x0040},
        {"Period", [](TTrigForm& f) { f.CrankCam[2]->setCurrentIndex(2); }, 0x0200},
        {"Cyl only", [](TTrigForm& f) { f.CrankCam[2]->setCurrentIndex(4); }, 0x0800},
        {"First half", [](TTrigForm& f) { f.CrankCam[2]->setCurrentIndex(5); }, 0x0A00},
        {"Divide", [](TTrigForm& f) { f.Divide[2]->setChecked(true); }, 0x0100},
        {"Trail", [](TTrigForm& f) { f.Trail[2]->setChecked(true); }, 0x0400},
        {"VVT1", [](TTrigForm& f) { f.VVTg[2]->setCurrentIndex(1); }, 0x1000},
        {"VVT2", [](TTrigForm& f) { f.VVTg[2]->setCurrentIndex(2); }, 0x2000},
    };
    for (const Case& c : cases) {
        FourCylinderImage();
        // Starting from an empty word makes the result equal to the control's own bits, so a
        // control that also set a neighbour's bit would fail. Item 3 of MissingTooth, for
        // instance, is 3 shifted left by four, 0x0030.
        Raw(mirror).SetWord(FlagsOffset(2), 0);
        trig.LoadFromImage();
        c.set(trig);
        ASSERT_TRUE(trig.ApplyButtonClick());
        EXPECT_EQ(mirror.Word(FlagsOffset(2)), c.word) << c.what;
        // Loading the stored word and applying it untouched must give the same word, which checks
        // the reading direction of each control as well.
        trig.LoadFromImage();
        ASSERT_TRUE(trig.ApplyButtonClick());
        EXPECT_EQ(mirror.Word(FlagsOffset(2)), c.word) << c.what << " reloaded";
    }
}

// The word 0x3081 has 0x1000 and 0x2000 set together, while the list offers one or the other. With
// no item selected, Apply must carry both bits over, so ticking injection adds 0x0002 and gives
// 0x3083.
TEST_F(DialogFixture, BothVvtBitsHaveNoItemAndAreKept)
{
    FourCylinderImage();
    Raw(mirror).SetWord(FlagsOffset(1), 0x3081);
    trig.LoadFromImage();
    EXPECT_EQ(trig.VVTg[1]->currentIndex(), -1);
    trig.Inj[1]->setChecked(true);
    ASSERT_TRUE(trig.ApplyButtonClick());
    EXPECT_EQ(mirror.Word(FlagsOffset(1)), 0x3083);
}

// Covers the two special entries beside ordinary ones: 0° is stored as 1 and -1 as 0, while 30° of
// 180° is 10922.7 and rounds to 10923.
TEST_F(DialogFixture, TimingMarksRoundTripThroughTheImage)
{
    FourCylinderImage();
    trig.LoadFromImage();
    trig.Timing[0]->setValue(90);
    trig.Timing[1]->setValue(0);
    trig.Timing[2]->setValue(30);
    trig.Timing[3]->setValue(-1);
    ASSERT_TRUE(trig.ApplyButtonClick());
    EXPECT_EQ(mirror.Word(AngleOffset(0)), 32768);
    EXPECT_EQ(mirror.Word(AngleOffset(1)), 1);
    EXPECT_EQ(mirror.Word(AngleOffset(2)), 10923);
    EXPECT_EQ(mirror.Word(AngleOffset(3)), 0);
    trig.LoadFromImage();
    EXPECT_EQ(trig.Timing[0]->value(), 90);
    EXPECT_EQ(trig.Timing[1]->value(), 0);
    EXPECT_EQ(trig.Timing[2]->value(), 30);
    EXPECT_EQ(trig.Timing[3]->value(), -1);
    // The summary lists the 0° mark but leaves out the unused one, so the fourth mark does not
    // appear.
    page.RefreshBasicSetupPage();
    EXPECT_EQ(page.TriggerAnglesText->text().toStdString(), "Trigger Angles (BTDC): 90, 0, 30");
}

// An entry is a fraction of the period, so the same angle needs a new number when the period
// changes: 90° is 32768 at 180° but 24576 at 240°. The marks must therefore be stored again
// although nobody touched them. The entries 1 and 0 are not scaled and stay the same.
TEST_F(DialogFixture, ANewPeriodStoresEveryMarkAgainAtItsAngle)
{
    FourCylinderImage();
    trig.LoadFromImage();
    trig.PeriodAngle->setCurrentIndex(0);  // 240
    ASSERT_TRUE(trig.ApplyButtonClick());
    EXPECT_EQ(mirror.Byte(kPeriodAngle), 240);
    EXPECT_EQ(mirror.Word(AngleOffset(0)), TimingMarkEntry(90, 240));
    EXPECT_EQ(mirror.Word(AngleOffset(1)), 1);
    EXPECT_EQ(mirror.Word(AngleOffset(2)), 0);
}

// Unlike an unknown special system, an unknown period is not kept. The empty selection converts to
// 180, and Apply stores that even if the user changed nothing.
TEST_F(DialogFixture, AnUnknownPeriodShowsNoSelectionAndIsStoredAs180)
{
    FourCylinderImage();
    Raw(mirror).SetByte(kPeriodAngle, 100);
    trig.LoadFromImage();
    EXPECT_EQ(trig.PeriodAngle->currentIndex(), -1);
    ASSERT_TRUE(trig.ApplyButtonClick());
    EXPECT_EQ(mirror.Byte(kPeriodAngle), 180);
    EXPECT_EQ(mirror.State(kPeriodAngle), WritePending);
}

// A refusal must come before the first store. Otherwise the image would hold half of the new
// setup, and those bytes would go to the ECU.
TEST_F(DialogFixture, AMarkAtOrAboveThePeriodIsRefusedAndNothingIsStored)
{
    struct Case {
        int periodIndex;
        int degrees;  // of mark 5
        const char* named;
    };
    // A new period checks every mark: the 90° of mark 1 no longer fits 45°.
    const Case cases[] = {{1, 180, "Timing mark 5 (180° BTDC)"},
                          {6, 10, "Timing mark 1 (90° BTDC)"}};
    // In the first case mark 5 equals the period of 180°. In the second, index 6 selects 45°,
    // where the 10° of mark 5 fits but the untouched 90° of mark 1 does not, so the message has to
    // name mark 1.
    for (const Case& c : cases) {
        FourCylinderImage();
        errors.clear();
        trig.LoadFromImage();
        trig.PeriodAngle->setCurrentIndex(c.periodIndex);
        // A valid change beside the refused one. It must not be stored either, which the empty
        // NotClean list confirms.
        trig.Inj[2]->setChecked(true);
        trig.Timing[4]->setValue(c.degrees);
        EXPECT_FALSE(trig.ApplyButtonClick());
        EXPECT_EQ(NotClean(), std::vector<int>{}) << c.degrees;
        EXPECT_TRUE(trig.ApplyButton->isEnabled());
        ASSERT_EQ(errors.size(), 1u);
        const std::string period = std::to_string(PeriodOfIndex(c.periodIndex)) + "°";
        EXPECT_NE(errors[0].find(c.named), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("period angle of " + period), std::string::npos) << errors[0];

        // OK does not close over the refusal.
        trig.setResult(-1);
        // The result was set to -1, which is neither Accepted nor Rejected, so finding it
        // unchanged proves that OK did not close the dialog.
        trig.OKClick();
        EXPECT_EQ(trig.result(), -1);
    }
}

// One byte serves two purposes. Item n of the list is stored as -n, so 7 becomes 0xF9, while item
// 0 means no special system and leaves the byte to the value of CtsResetEdit. This is why the
// first pulse edit is enabled for item 0 alone, and the half edit for items 0 and 7.
TEST_F(DialogFixture, SpecialSystemsAreStoredNegatedAndEnableTheirPulseEdits)
{
    struct Case {
        int index;
        int stored;
        bool cylinder1, cylinderHalf;
    };
    const Case cases[] = {
        {1, 0xFF, false, false},
        {7, 0xF9, false, true},
        {8, 0xF8, false, false},
        {0, 12, true, true},
    };
    for (const Case& c : cases) {
        FourCylinderImage();
        // 0xFE is -2 and selects item 2, so each case starts from a special system other than the
        // one it chooses.
        Raw(mirror).SetByte(kSpecialTrigger, 0xFE);
        trig.LoadFromImage();
        EXPECT_EQ(trig.SpecialTrig->currentIndex(), 2);
        trig.SpecialTrig->setCurrentIndex(c.index);
        trig.SpecialTrigChange();
        EXPECT_EQ(trig.CtsResetEdit->isEnabled(), c.cylinder1) << c.index;
        EXPECT_EQ(trig.CtsResetHalfEdit->isEnabled(), c.cylinderHalf) << c.index;
        // The 12 is entered for each system, even where the edit is disabled. It must reach the
        // byte with item 0 and must not replace the negated number with the others.
        trig.CtsResetEdit->setValue(12);
        ASSERT_TRUE(trig.ApplyButtonClick());
        EXPECT_EQ(mirror.Byte(kSpecialTrigger), c.stored) << c.index;
        trig.LoadFromImage();
        EXPECT_EQ(trig.SpecialTrig->currentIndex(), c.index);
    }
    // A special system the list does not have stays as it is.
    FourCylinderImage();
    // 0x80 is -128, far beyond the list. The selection stays empty, and Apply keeps the byte
    // instead of storing a number made from index -1.
    Raw(mirror).SetByte(kSpecialTrigger, 0x80);
    trig.LoadFromImage();
    EXPECT_EQ(trig.SpecialTrig->currentIndex(), -1);
    ASSERT_TRUE(trig.ApplyButtonClick());
    EXPECT_EQ(mirror.Byte(kSpecialTrigger), 0x80);
}

// The bytes are waiting to be read when Apply runs. The store must go through all the same and
// turn ReadPending into WritePending, so that the pending read does not make the user's change
// disappear.
TEST_F(DialogFixture, TheTriggerDialogWritesWhateverTheSyncState)
{
    FourCylinderImage();
    trig.LoadFromImage();
    Raw(mirror).MarkAll(ReadPending);
    trig.NumCyl->setValue(6);
    ASSERT_TRUE(trig.ApplyButtonClick());
    EXPECT_EQ(mirror.Byte(kCylinders), 6);
    EXPECT_EQ(mirror.State(kCylinders), WritePending);
    EXPECT_EQ(refreshes, 0) << "the dialog stores straight into the image";
}

// The changed edit lives in the dialog until Apply, so closing with Cancel has nothing to undo in
// the image.
TEST_F(DialogFixture, CancelStoresNothing)
{
    FourCylinderImage();
    trig.LoadFromImage();
    trig.NumCyl->setValue(8);
    trig.CancelButtonClick();
    EXPECT_EQ(trig.result(), QDialog::Rejected);
    EXPECT_EQ(NotClean(), std::vector<int>{});
}

// --- TTrigSetup --------------------------------------------------------------------

struct WizardCase {
    // One run of the wizard: the choices made in it, then the timing table, period, flag words and
    // injection and ignition bytes it must leave in the image.
    const char* what;
    int cylIndex;  // "3", "4", "6", "8"
    // Counted per turn of the crank, per turn of the cam or per period, depending on teethType.
    int teeth;
    int teethType;
    int firstAngle;
    int reset;
    int inj;
    int ign;
    std::vector<int> entries;  // the non-zero entries; the rest are 0
    int period;
    // The flag words of triggers 1 to 3.
    int w1, w2, w3;
    int current, sequence, pattern, minPulses;
};

TEST_F(DialogFixture, TheWizardComputesTheWholeSetup)
{
    using W = TTrigSetup;
    // Computes the table for evenly spaced teeth, stepping down from the first angle and wrapping
    // below zero. A tooth that lands on 0 is stored as 1, since 0 would mark it unused: spaced(4,
    // 0) gives 1, 49152, 32768, 16384.
    auto spaced = [](int teeth, int first) {
        std::vector<int> out;
        for (int c = 0; c < teeth; ++c) {
            int v = (first - c * 65536 / teeth) & 0xFFFF;
            out.push_back(v == 0 ? 1 : v);
        }
        return out;
    };
    // The period is 720° divided by the cylinders, and teeth are scaled to it: 36 on the crank
    // give 18 in 180°, 36 on the cam give 9, and 3 on the cam give 0.75, cut to none. The first
    // angle is cut too, not rounded: 100° of 240° becomes 27306. A separate reset sensor puts its
    // reset bit in w2, while a missing tooth is marked in w1 and leaves w2 at 0x0080.
    const WizardCase cases[] = {
        {"36-1 on crank, 4 cyl", 1, 36, W::kOnCrank, 60, W::kMissingToothCrank, W::kSequential,
         W::kCoilPacks, spaced(18, 21845), 180, 0x00D6, 0x0080, 0x0080, 1, 2, 1, 4},
        {"36 on cam, 4 cyl", 1, 36, W::kOnCam, 0, W::kSeparateCam, W::kBatch, W::kDistributor,
         spaced(9, 0), 180, 0x0086, 0x0081, 0x0080, 1, 7, 0, 6},
        {"2 per period",
         1,
         2,
         W::kPerPeriod,
         60,
         W::kSeparatePeriod,
         W::kBatch,
         W::kDistributor,
         {21845, 54613},
         180,
         0x0086,
         0x0281,
         0x0080,
         1,
         7,
         0,
         3},
        {"one tooth, 6 cyl",
         2,
         1,
         W::kPerPeriod,
         10,
         W::kSeparateCrank,
         W::kSequential,
         W::kCoilPacks,
         {5461},
         120,
         0x008E,
         0x00C1,
         0x0080,
         3,
         4,
         2,
         5},
        {"8 cyl batch, missing tooth period", 3, 4, W::kPerPeriod, 0, W::kMissingToothPeriod,
         W::kBatch, W::kCoilPacks, spaced(4, 0), 90, 0x0296, 0x0080, 0x0080, 3, 7, 1, 3},
        {"3 cyl cam missing tooth", 0, 12, W::kOnCrank, 100, W::kMissingToothCam, W::kBatch,
         W::kCoilPacks, spaced(8, 27306), 240, 0x0096, 0x0080, 0x0080, 1, 7, 2, 5},
        {"3 teeth on cam, 4 cyl: none per period",
         1,
         3,
         W::kOnCam,
         20,
         W::kSeparateCam,
         W::kBatch,
         W::kDistributor,
         {},
         180,
         0x0086,
         0x0081,
         0x0080,
         1,
         7,
         0,
         6},
    };
    for (const WizardCase& c : cases) {
        SCOPED_TRACE(c.what);
        FourCylinderImage();
        // Filling the table with a non-zero value proves that the wizard clears the entries after
        // its last tooth. Old entries left there would act as additional marks. The 0xEE likewise
        // guarantees that the injection sequence really changes.
        for (int i = 0; i < kAngleCount; ++i) Raw(mirror).SetWord(AngleOffset(i), 0x1234);
        Raw(mirror).SetByte(kInjSequence, 0xEE);
        Raw(mirror).MarkAll(Clean);
        // The same wizard runs through all cases, so its lists have to be emptied first or the
        // choices of the previous case would already enable the button.
        wizard.ResetChoices();
        EXPECT_FALSE(wizard.Button2->isEnabled());
        wizard.NumCyls->setCurrentIndex(c.cylIndex);
        wizard.NumTeeth->setValue(c.teeth);
        wizard.NumTeethType->setCurrentIndex(c.teethType);
        wizard.FirstAngle->setValue(c.firstAngle);
        wizard.ResetType->setCurrentIndex(c.reset);
        wizard.InjType->setCurrentIndex(c.inj);
        // The test calls UpdateSet itself after setting the lists. One list still at "Select" must
        // be enough to keep the button disabled.
        wizard.UpdateSet();
        EXPECT_FALSE(wizard.Button2->isEnabled()) << "the ignition type is still to choose";
        wizard.IgnType->setCurrentIndex(c.ign);
        wizard.UpdateSet();
        ASSERT_TRUE(wizard.Button2->isEnabled());
        // Cleared for each case, so refreshes caused by an earlier run cannot satisfy the check
        // below.
        refreshes = 0;
        wizard.Button2Click();
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
        EXPECT_TRUE(errors.empty());
        EXPECT_GT(refreshes, 0) << "the pages show each new value at once";

        std::vector<int> entries;
        for (int i = 0; i < kAngleCount; ++i) {
            const int e = mirror.Word(AngleOffset(i));
            // Entries within the expected count are collected and compared as one list, and those
            // after it must be 0. For the case without teeth that means the whole table.
            if (i < static_cast<int>(c.entries.size()))
                entries.push_back(e);
            else
                EXPECT_EQ(e, 0) << "entry " << i;
        }
        EXPECT_EQ(entries, c.entries);
        constexpr int kCyls[] = {3, 4, 6, 8};
        EXPECT_EQ(mirror.Byte(kCylinders), kCyls[c.cylIndex]);
        EXPECT_EQ(mirror.Byte(kPeriodAngle), c.period);
        EXPECT_EQ(mirror.Word(FlagsOffset(0)), c.w1);
        EXPECT_EQ(mirror.Word(FlagsOffset(1)), c.w2);
        EXPECT_EQ(mirror.Word(FlagsOffset(2)), c.w3);
        EXPECT_EQ(mirror.Byte(kInjCurrent), c.current);
        EXPECT_EQ(mirror.Byte(kInjSequence), c.sequence);
        EXPECT_EQ(mirror.Byte(kIgnPattern), c.pattern);
        EXPECT_EQ(mirror.Byte(kIgnOutput3), 0);
        EXPECT_EQ(mirror.Byte(kMinPulses), c.minPulses);
        // Written bytes wait for the poll cycle; the page shows them already.
        EXPECT_EQ(mirror.State(kInjSequence), WritePending);
        EXPECT_EQ(page.InjSequential->currentIndex(), c.sequence);
        // A byte still Fresh would be a value marked as arriving from the ECU that no page had
        // taken, which a wizard's own stores must not leave behind.
        for (int k = 0; k < kImageSize; ++k) ASSERT_NE(mirror.State(k), Fresh) << k;
    }
}

// The two refusals end differently: too many teeth closes the wizard as rejected, while a first
// angle that does not fit leaves it open. Both must leave the image untouched.
TEST_F(DialogFixture, TheWizardRefusesTooManyTeethAndAFirstAngleBeyondThePeriod)
{
    FourCylinderImage();
    wizard.ResetChoices();
    wizard.NumCyls->setCurrentIndex(1);
    // With kPerPeriod the 36 teeth are not scaled down, so the table would need 36 entries for a
    // single period.
    wizard.NumTeeth->setValue(36);
    wizard.NumTeethType->setCurrentIndex(TTrigSetup::kPerPeriod);
    wizard.FirstAngle->setValue(60);
    wizard.ResetType->setCurrentIndex(0);
    wizard.InjType->setCurrentIndex(0);
    wizard.IgnType->setCurrentIndex(0);
    wizard.UpdateSet();
    wizard.setResult(-1);
    wizard.Button2Click();
    EXPECT_EQ(errors, std::vector<std::string>{"Too many teeth for timing table"});
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    EXPECT_EQ(NotClean(), std::vector<int>{});

    errors.clear();
    // On the crank the same 36 teeth make 18 per period, which fits. That leaves the angle as the
    // sole reason to refuse: 180° is not below the 180° period of four cylinders.
    wizard.NumTeethType->setCurrentIndex(TTrigSetup::kOnCrank);
    wizard.FirstAngle->setValue(180);
    wizard.setResult(-1);
    wizard.Button2Click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("180°"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("period angle of 180°"), std::string::npos) << errors[0];
    EXPECT_EQ(wizard.result(), -1) << "the wizard stays open to correct the angle";
    EXPECT_EQ(NotClean(), std::vector<int>{});
}

// Emptying the lists makes the user decide anew each time, and the button cannot be pressed on
// leftover choices. The number fields are not part of that rule and keep their values.
TEST_F(DialogFixture, TheWizardStartsAtSelectEveryTime)
{
    wizard.ResetChoices();
    for (QComboBox* c :
         {wizard.NumCyls, wizard.NumTeethType, wizard.ResetType, wizard.InjType, wizard.IgnType}) {
        EXPECT_EQ(c->currentText().toStdString(), "Select") << c->objectName().toStdString();
        // Gives each list a real choice, so that the second ResetChoices has something to undo.
        c->setCurrentIndex(0);
    }
    wizard.FirstAngle->setValue(33);
    wizard.ResetChoices();
    EXPECT_EQ(wizard.NumCyls->currentText().toStdString(), "Select");
    EXPECT_FALSE(wizard.Button2->isEnabled());
    EXPECT_EQ(wizard.FirstAngle->value(), 33) << "the numbers keep the last use";
    EXPECT_EQ(wizard.windowTitle().toStdString(), "Trigger Quick Setup");
}

// --- TIgnConf ----------------------------------------------------------------------

TEST_F(DialogFixture, TheIgnitionSenseQuestionAnsweredNoWritesNothing)
{
    // Sense 0 is the starting point because the question is asked on the change from 0 to 1. The
    // way back, tested at the end, asks nothing.
    Raw(mirror).SetByte(kIgnSense, 0);
    Raw(mirror).SetByte(kIgnPattern, 0);
    Raw(mirror).SetByte(kIgnOutput3, 0);
    Raw(mirror).MarkAll(Clean);
    ign.LoadFromImage();
    EXPECT_EQ(ign.windowTitle().toStdString(), "Ignition Configuration");
    EXPECT_FALSE(ign.ApplyButton->isEnabled());
    // All three lists are changed, not just the sense, to show that answering no holds back the
    // harmless changes as well.
    ign.IgnSense->setCurrentIndex(1);
    ign.IgnSequential->setCurrentIndex(2);
    ign.Ign3edit->setCurrentIndex(1);
    ign.Achange();

    answer = false;
    // The question has to come before any store. Apply returns false here and its button stays
    // enabled, since the changes have not been stored.
    EXPECT_FALSE(ign.ApplyButtonClick());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Are you sure you want to change the ignition sense? This will burn "
                            "out a conventional igniter.");
    EXPECT_EQ(NotClean(), std::vector<int>{});
    EXPECT_TRUE(ign.ApplyButton->isEnabled());

    // OK closes even so, with nothing written.
    ign.OKButtonClick();
    EXPECT_EQ(ign.result(), QDialog::Accepted);
    EXPECT_EQ(NotClean(), std::vector<int>{});

    // The lists are set again before the answer yes, so the outcome does not depend on what the
    // refusal and OK left selected.
    answer = true;
    ign.IgnSense->setCurrentIndex(1);
    ign.IgnSequential->setCurrentIndex(2);
    EXPECT_TRUE(ign.ApplyButtonClick());
    EXPECT_EQ(mirror.Byte(kIgnSense), 1);
    EXPECT_EQ(mirror.Byte(kIgnPattern), 2);
    EXPECT_EQ(mirror.Byte(kIgnOutput3), 1);
    EXPECT_EQ(NotClean(), (std::vector<int>{kIgnSense, kIgnPattern, kIgnOutput3}));
    EXPECT_FALSE(ign.ApplyButton->isEnabled());

    // Back to the normal igniter asks nothing.
    questions.clear();
    // Loads the stored sense 1 as the new starting point. Without it, the dialog could still
    // compare against the 0 it was first loaded with.
    ign.LoadFromImage();
    ign.IgnSense->setCurrentIndex(0);
    EXPECT_TRUE(ign.ApplyButtonClick());
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(mirror.Byte(kIgnSense), 0);
}

// The bytes 5 and 3 have no item, so both lists show -1. Apply must treat that as untouched,
// because storing the index would turn the bytes into 0xFF.
TEST_F(DialogFixture, AnIgnitionByteBeyondItsItemsShowsNoSelectionAndIsKept)
{
    Raw(mirror).SetByte(kIgnSense, 0);
    Raw(mirror).SetByte(kIgnPattern, 5);
    Raw(mirror).SetByte(kIgnOutput3, 3);
    Raw(mirror).MarkAll(Clean);
    ign.LoadFromImage();
    EXPECT_EQ(ign.IgnSequential->currentIndex(), -1);
    EXPECT_EQ(ign.Ign3edit->currentIndex(), -1);
    // The sense is unchanged, so no question comes up and Apply succeeds although answer is still
    // false.
    EXPECT_TRUE(ign.ApplyButtonClick());
    EXPECT_EQ(mirror.Byte(kIgnPattern), 5);
    EXPECT_EQ(mirror.Byte(kIgnOutput3), 3);
    EXPECT_EQ(NotClean(), std::vector<int>{});
}

}  // namespace
