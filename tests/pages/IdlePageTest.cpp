// The "Idle" page on real widgets: edits reach the image with the page's
// scales, a whole block arriving from the ECU is shown and never echoed, the
// throttle cracker's "off" byte, the PID description and both warnings, the
// table buttons, and the open-loop effort graph.
#include "pages/IdlePage.h"
#include "PageTestSupport.h"

#include "link/ECUBridge.h"
#include "maps/ImageView.h"
#include "pages/General32.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFirst = 4338;
constexpr int kLast = 4365;
// This byte holds either an effort of 0 … 254 or 0xFF for off, so the check box and the effort
// edit share it.
constexpr int kCracker = 4356;

class IdleFixture : public PageFixture<IdlePage> {
protected:
    // Changes the states and leaves the values alone. The block has 28 bytes; the table bytes at
    // 3264 and 3295, which the graph uses, lie outside it and are marked separately.
    void MarkPageBytes(SyncState s)
    {
        for (int k = kFirst; k <= kLast; ++k) Raw(mirror).SetState(k, s);
    }
    // Puts a byte into the condition it has just after a read from the ECU, so the next
    // RefreshIdlePage shows it and sets it Clean.
    void SetFresh(int k, int v)
    {
        Raw(mirror).SetByte(k, static_cast<std::uint8_t>(v));
        Raw(mirror).SetState(k, Fresh);
    }

    // The texts the graph placed, in drawing order.
    std::vector<std::string> GraphTexts() const
    {
        std::vector<std::string> out;
        for (const ImageView::Text& t : page.IdleImage->Texts())
            out.push_back(t.text.toStdString());
        return out;
    }
    bool Black(int x, int y) const
    {
        // The colour must be exactly black, so grid lines and background do not count as the
        // curve.
        return page.IdleImage->Image().pixelColor(x, y) == QColor(Qt::black);
    }
    // Sets the graph's inputs (Clean) and draws.
    void Draw(int max, int base, int extra, int ticks)
    {
        // The four inputs are the maximum, the first entry of the idle position table, the extra
        // effort after starting and its duration in ticks. The graph is drawn directly, without a
        // refresh.
        Raw(mirror).SetByte(4354, static_cast<std::uint8_t>(max));
        Raw(mirror).SetByte(3264, static_cast<std::uint8_t>(base));
        Raw(mirror).SetByte(4357, static_cast<std::uint8_t>(extra));
        Raw(mirror).SetWord(4358, static_cast<std::uint16_t>(ticks));
        page.DrawIdleGraph();
    }
};

// --- edits ------------------------------------------------------------------

using EditCase = SpinEditCase<IdlePage>;

TEST_F(IdleFixture, AnEditStoresItsValueAndMarksOnlyItsBytes)
{
    // A row gives the control, the value entered, the first offset, the bytes used and the number
    // expected there. Negative gains wrap into the byte, -1 as 0xFF and -128 as 0x80, and the two
    // times are scaled, 3000 to 68 and 1000 to 23.
    const EditCase cases[] = {
        {&IdlePage::LowBattIncrease, 1250, 4338, 2, 1250},
        {&IdlePage::ElecLoadIncrease, 300, 4340, 2, 300},
        {&IdlePage::IdleP, -1, 4342, 1, 0xFF},
        {&IdlePage::IdleI, 20, 4343, 1, 20},
        {&IdlePage::IdleD, -128, 4344, 1, 0x80},
        {&IdlePage::idleDCAirCon, 255, 4345, 1, 255},
        {&IdlePage::IdleDCElecLoad, 12, 4346, 1, 12},
        {&IdlePage::IdleDCLowBatt, 13, 4347, 1, 13},
        {&IdlePage::RPM_RPM1, 700, 4348, 2, 700},
        {&IdlePage::RPM_RPM2, 16000, 4350, 2, 16000},
        {&IdlePage::RPM_DC1, 15, 4352, 1, 15},
        {&IdlePage::RPM_DC2, 30, 4353, 1, 30},
        {&IdlePage::CrankDutyEdit, 120, 4354, 1, 120},
        {&IdlePage::MinDCEdit, 20, 4355, 1, 20},
        {&IdlePage::IDLEDC_AFTER_STARTING, 25, 4357, 1, 25},
        {&IdlePage::IDLE_TIME_AFTER_STARTING, 3000, 4358, 2, 68},
        {&IdlePage::IdleBandEdit, 350, 4360, 2, 350},
        {&IdlePage::IdleBandACEdit, 400, 4362, 2, 400},
        {&IdlePage::NeutralTimeoutEdit, 1000, 4364, 1, 23},
    };
    for (const EditCase& c : cases) {
        // The marks left by the previous row are removed, so bytes pending afterwards belong to
        // this edit.
        MarkPageBytes(Clean);
        ExpectEditStored(mirror, page, c);
    }
}

TEST_F(IdleFixture, TheStepPeriodListStoresItsItemIndex)
{
    ASSERT_EQ(page.StepPeriod->count(), 5);
    EXPECT_EQ(page.StepPeriod->itemText(4), "176ms");
    MarkPageBytes(Clean);
    // Two steps down from the first item lead to index 2. Both steps store into the same byte, so
    // one write is pending, not two.
    QTest::keyClick(page.StepPeriod, Qt::Key_Down);
    QTest::keyClick(page.StepPeriod, Qt::Key_Down);
    EXPECT_EQ(mirror.Byte(4365), 2);
    EXPECT_EQ(mirror.State(4365), WritePending);
    EXPECT_EQ(WritePendingCount(), 1);
}

// --- values from the ECU ----------------------------------------------------

// Whole page, whatever the ECU sends (in range, out of range, the cracker's
// "off" byte): every byte is consumed and none is written back.
TEST_F(IdleFixture, ARefreshOfEveryByteEchoesNothing)
{
    for (int seed : {0x00, 0xFF, 0x5A, 0x17, 0x80}) {
        for (int k = kFirst; k <= kLast; ++k)
            Raw(mirror).SetByte(k, static_cast<std::uint8_t>(seed ^ (k * 37)));
        // The cracker byte gets the seed itself instead of the mixed pattern, so the seed 0xFF is
        // sure to run the off case.
        Raw(mirror).SetByte(kCracker, seed == 0xFF ? 0xFF : static_cast<std::uint8_t>(seed));
        for (int k : {3264, 3295}) SetFresh(k, seed);
        // The bytes are copied before the refresh, because a control that clamps a value out of
        // its range could otherwise write the clamped value back unnoticed.
        std::array<std::uint8_t, kLast - kFirst + 1> before{};
        for (int k = kFirst; k <= kLast; ++k) before[k - kFirst] = mirror.Byte(k);
        MarkPageBytes(Fresh);
        page.RefreshIdlePage();
        for (int k = kFirst; k <= kLast; ++k) {
            EXPECT_EQ(mirror.Byte(k), before[k - kFirst]) << "seed " << seed << " offset " << k;
            // Clean shows two things: the byte was taken up by the page, since it no longer is
            // Fresh, and showing it did not mark it for writing.
            EXPECT_EQ(mirror.State(k), Clean) << "seed " << seed << " offset " << k;
        }
        for (int k : {3264, 3295}) EXPECT_EQ(mirror.State(k), Clean) << "seed " << seed << " " << k;
        EXPECT_EQ(WritePendingCount(), 0) << "seed " << seed;
    }
}

TEST_F(IdleFixture, ARefreshShowsTheValuesInThePagesOrder)
{
    std::vector<std::string> shown;
    // The order is recorded from the change signals. A spin box sends none when it is given the
    // value it already has, so each byte must differ from the control's starting value to appear
    // in the list.
    for (QSpinBox* spin : page.findChildren<QSpinBox*>())
        QObject::connect(spin, &QSpinBox::valueChanged,
                         [&shown, spin] { shown.push_back(spin->objectName().toStdString()); });
    QObject::connect(page.ThrottleCrackerCheck, &QCheckBox::toggled,
                     [&shown] { shown.push_back("ThrottleCrackerCheck"); });
    // 0x41 changes every control from its start.
    for (int k = kFirst; k <= kLast; ++k) Raw(mirror).SetByte(k, 0x41);
    // The list has five items, so 0x41 would be no valid index; 3 is one that can be checked
    // below.
    Raw(mirror).SetByte(4365, 3);
    MarkPageBytes(Fresh);
    page.RefreshIdlePage();

    const std::vector<std::string> want = {
        "IdleP",
        "IdleI",
        "IdleD",
        "IdleBandEdit",
        "IdleBandACEdit",
        "NeutralTimeoutEdit",
        "ElecLoadIncrease",
        "LowBattIncrease",
        "idleDCAirCon",
        "IdleDCElecLoad",
        "IdleDCLowBatt",
        "RPM_DC1",
        "RPM_RPM1",
        "RPM_DC2",
        "RPM_RPM2",
        "IDLEDC_AFTER_STARTING",
        "IDLE_TIME_AFTER_STARTING",
        "CrankDutyEdit",
        "MinDCEdit",
        "ThrottleCrackerCheck",
        "ThrottleCrackEdit",
    };
    EXPECT_EQ(shown, want);
    EXPECT_EQ(page.StepPeriod->currentIndex(), 3);
    EXPECT_EQ(page.IDLE_TIME_AFTER_STARTING->value(), 15000);  // 16705 ticks, clamped
    EXPECT_EQ(mirror.Word(4358), 0x4141) << "the image keeps the ECU's value";
    EXPECT_EQ(WritePendingCount(), 0);
}

// --- throttle cracker -------------------------------------------------------

TEST_F(IdleFixture, TheCrackerOffByteClearsTheBoxAndKeepsTheEffortShown)
{
    SetFresh(kCracker, 40);
    page.RefreshIdlePage();
    EXPECT_TRUE(page.ThrottleCrackerCheck->isChecked());
    EXPECT_TRUE(page.ThrottleCrackEdit->isEnabled());
    EXPECT_EQ(page.ThrottleCrackEdit->value(), 40);

    SetFresh(kCracker, 0xFF);
    page.RefreshIdlePage();
    EXPECT_FALSE(page.ThrottleCrackerCheck->isChecked());
    EXPECT_FALSE(page.ThrottleCrackEdit->isEnabled());
    // The effort shown before stays in the disabled edit, because it is the value stored when the
    // box is checked again.
    EXPECT_EQ(page.ThrottleCrackEdit->value(), 40);
    EXPECT_EQ(mirror.Byte(kCracker), 0xFF);
    EXPECT_EQ(mirror.State(kCracker), Clean);
    EXPECT_EQ(WritePendingCount(), 0);
}

struct CrackerCase {
    int shownEffort;  // what the effort edit shows before the click
    SyncState state;  // the cracker byte's state (it holds 0xFF, off)
    int stored;       // the byte after checking the box
};

TEST_F(IdleFixture, CheckingTheCrackerTurnsOffIntoTheShownEffort)
{
    const CrackerCase cases[] = {
        {0, Clean, 0},
        {40, Clean, 40},
        {254, Clean, 254},
        {40, WritePending, 40},
        // The user's choice also wins over a read under way.
        {40, ReadPending, 40},
    };
    for (const CrackerCase& c : cases) {
        page.ThrottleCrackEdit->setValue(c.shownEffort);
        SetFresh(kCracker, 0xFF);
        // This refresh clears the box but leaves the effort alone, so each case starts from off
        // with its own effort shown.
        page.RefreshIdlePage();
        ASSERT_FALSE(page.ThrottleCrackerCheck->isChecked());
        // The state is set after the refresh, which would itself have changed it, so the click
        // meets exactly the state of the case.
        Raw(mirror).SetState(kCracker, c.state);
        QTest::mouseClick(page.ThrottleCrackerCheck, Qt::LeftButton);
        EXPECT_TRUE(page.ThrottleCrackEdit->isEnabled());
        EXPECT_EQ(mirror.Byte(kCracker), c.stored) << "effort " << c.shownEffort;
        EXPECT_EQ(mirror.State(kCracker), WritePending) << "effort " << c.shownEffort;
    }
}

TEST_F(IdleFixture, TheEffortNeverStandsForOffAndUncheckingStoresOff)
{
    EXPECT_EQ(page.ThrottleCrackEdit->maximum(), 254) << "255 in the byte means off";
    SetFresh(kCracker, 10);
    page.RefreshIdlePage();
    page.ThrottleCrackEdit->setValue(60);
    EXPECT_EQ(mirror.Byte(kCracker), 60);
    // The edit above left the byte waiting to be written. Resetting it makes sure that the mark
    // found below comes from the click.
    Raw(mirror).SetState(kCracker, Clean);
    QTest::mouseClick(page.ThrottleCrackerCheck, Qt::LeftButton);
    EXPECT_FALSE(page.ThrottleCrackEdit->isEnabled());
    EXPECT_EQ(mirror.Byte(kCracker), 0xFF);
    EXPECT_EQ(mirror.State(kCracker), WritePending);
}

// --- description and warnings -----------------------------------------------

TEST_F(IdleFixture, AGainEnteredAsMinusOneIsStoredAs255AndWarned)
{
    MarkPageBytes(Clean);
    page.IdleP->setValue(50);
    page.IdleI->setValue(20);
    page.IdleD->setValue(10);
    page.RefreshIdlePage();
    EXPECT_EQ(page.IdlePID1->text(), "PID");
    EXPECT_EQ(page.IdlePID2->text(), "Pole: 0");
    EXPECT_EQ(page.IdlePID3->text(), "Zeroes: -7.1 and -0.072");
    // isHidden reports the label's own setting, so the check works whether or not the page is on
    // screen.
    EXPECT_TRUE(page.NegativeIdleCoefficientText->isHidden());

    page.IdleD->setValue(-1);
    // The byte has no sign of its own, so the gain goes on as 255 in the description, and the
    // zeroes become a complex pair.
    EXPECT_EQ(mirror.Byte(4344), 0xFF);
    page.RefreshIdlePage();
    EXPECT_FALSE(page.NegativeIdleCoefficientText->isHidden());
    EXPECT_EQ(page.NegativeIdleCoefficientText->text(), "Warning : -ve coefficient");
    // 50, 20 and 255 at the idle scales.
    EXPECT_EQ(page.IdlePID3->text(), "Zeroes: -0.14 ± 0.02j");

    // With all three gains at zero there is no controller to describe, so the pole and zero texts
    // must be emptied and the warning of the previous step taken back.
    page.IdleP->setValue(0);
    page.IdleI->setValue(0);
    page.IdleD->setValue(0);
    page.RefreshIdlePage();
    EXPECT_EQ(page.IdlePID1->text(), "Open loop");
    EXPECT_EQ(page.IdlePID2->text(), "");
    EXPECT_EQ(page.IdlePID3->text(), "");
    EXPECT_TRUE(page.NegativeIdleCoefficientText->isHidden());
}

TEST_F(IdleFixture, MinAboveMaxIsWarnedOnEveryRefresh)
{
    struct {
        int max, min;
        // Equal limits are allowed; the warning starts when the minimum is greater than the
        // maximum.
        bool warned;
    } const cases[] = {{30, 40, true}, {40, 40, false}, {40, 30, false}, {0, 255, true}};
    EXPECT_TRUE(page.MinLessMaxIdle->isHidden()) << "hidden at start";
    for (const auto& c : cases) {
        Raw(mirror).SetByte(4354, static_cast<std::uint8_t>(c.max));
        Raw(mirror).SetByte(4355, static_cast<std::uint8_t>(c.min));
        MarkPageBytes(Clean);  // nothing Fresh: the warning still follows
        page.RefreshIdlePage();
        EXPECT_EQ(!page.MinLessMaxIdle->isHidden(), c.warned) << c.max << " / " << c.min;
    }
    EXPECT_EQ(page.MinLessMaxIdle->text(), "Warning: min > max");
}

// --- table buttons -----------------------------------------------------------

TEST_F(IdleFixture, EachTableButtonOpensItsCorrectionTable)
{
    std::vector<int> opened;
    // The opener is replaced by one that notes the kind, so no dialog opens during the clicks.
    page.SetTableOpener([&opened](int kind) { opened.push_back(kind); });
    QTest::mouseClick(page.BaseIdle, Qt::LeftButton);
    QTest::mouseClick(page.IdleAirTemp, Qt::LeftButton);
    QTest::mouseClick(page.TargetIdle, Qt::LeftButton);
    // This button is disabled and ignores the click, so the list below ends after three entries.
    QTest::mouseClick(page.CopyStdIdle, Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<int>{kIdlePositionWaterTemp, kIdlePositionAirTemp,
                                        kIdleSpeedWaterTemp}));
    EXPECT_FALSE(page.CopyStdIdle->isEnabled());
    EXPECT_EQ(page.BaseIdle->text(), "Base Idle Value (coolant temp)");
}

// --- graph --------------------------------------------------------------------

TEST_F(IdleFixture, AMaximumOfZeroDrawsTwoGridLinesAHundredPixelsApart)
{
    // A maximum of zero would leave the scale without any height, so the graph falls back to one
    // interval of 20, with lines at y = 12 and y = 112. The labels sit 5 pixels above their lines.
    Draw(0, 0, 0, 0);
    const std::vector<std::string> want = {"20", "0", "-5", "0", "5", "10", "15", "20"};
    EXPECT_EQ(GraphTexts(), want);
    const auto& texts = page.IdleImage->Texts();
    EXPECT_EQ(texts[0].at, QPoint(0, 7));
    EXPECT_EQ(texts[1].at, QPoint(0, 107));
    const QColor grid = page.palette().color(QPalette::Button);
    EXPECT_EQ(page.IdleImage->Image().pixelColor(200, 12), grid);
    EXPECT_EQ(page.IdleImage->Image().pixelColor(200, 62), QColor(Qt::white));
    // The curve lies on the 0 line.
    EXPECT_TRUE(Black(200, 112));
    for (const QLabel* axis : {page.IdleXAxis, page.IdleYaxis1, page.IdleYAxis2, page.IdleYAxis3})
        EXPECT_TRUE(axis->text().isEmpty());
}

TEST_F(IdleFixture, TheAfterStartEffortIsClippedByTheMaximumUntilItsDecayMeetsIt)
{
    // top 60, 33 pixels per 20: y(60) = 12, y(40) = 45. 230 ticks are 90
    // pixels; the decay from 80 to 40 meets 60 half way, at x = 130.
    Draw(60, 40, 40, 230);
    EXPECT_EQ(GraphTexts().front(), "60");
    EXPECT_TRUE(Black(60, 12)) << "cranking at the maximum";
    EXPECT_TRUE(Black(120, 12)) << "clipped at the maximum";
    EXPECT_TRUE(Black(130, 12));
    EXPECT_FALSE(Black(140, 12)) << "decaying after the meeting point";
    EXPECT_TRUE(Black(175, 45)) << "at the base when the duration ends";
    EXPECT_TRUE(Black(250, 45));

    // Unclipped: a drop at the end of cranking to base + extra (40 + 10).
    Draw(60, 40, 10, 230);
    // The effort after the drop is 50, about 16 pixels below the top line, so y = 20 lies on the
    // vertical stretch at x = 85.
    EXPECT_TRUE(Black(85, 20));
    EXPECT_FALSE(Black(100, 12));
    EXPECT_TRUE(Black(250, 45));

    // Extra 0 and the base above the maximum: the division uses 1, and the
    // clipped stretch ends with the duration (115 ticks, 45 pixels).
    Draw(30, 40, 0, 115);
    EXPECT_TRUE(Black(120, 12));
    EXPECT_TRUE(Black(130, 5)) << "rising at x = 130 towards the base, above the scale";
    EXPECT_FALSE(Black(150, 12)) << "the curve does not run past the duration and back";
}

TEST_F(IdleFixture, TheGraphFollowsTheChosenTemperatureAndArrivingBytes)
{
    Raw(mirror).SetByte(4354, 100);
    Raw(mirror).SetByte(4357, 0);
    Raw(mirror).SetByte(3264, 80);  // cold
    // 3295 is 3264 + 31, the last point of the same table, so the two choices show its two ends.
    Raw(mirror).SetByte(3295, 20);  // hot
    page.DrawIdleGraph();
    // top 100, 20 pixels per 20: y(80) = 32, y(20) = 92.
    EXPECT_TRUE(Black(250, 32));
    page.IdleGraphicWhich->setCurrentIndex(1);
    // The handler is called directly, so the redraw is tested without relying on a signal from the
    // list.
    page.IdleGraphicWhichChange();
    EXPECT_TRUE(Black(250, 92));
    EXPECT_FALSE(Black(250, 32));

    // A hot entry read from the ECU (or stored by the table dialog) redraws
    // during the refresh; a Clean byte changed behind the page does not.
    Raw(mirror).SetByte(3295, 40);
    page.RefreshIdlePage();
    // The byte now holds 40, which would put the line at 12 + (100 - 40) = 72. Finding it still at
    // 92 shows that the refresh did not redraw for a Clean byte.
    EXPECT_TRUE(Black(250, 92));
    SetFresh(3295, 60);
    page.RefreshIdlePage();
    // The 60 that arrived as Fresh is drawn at 12 + (100 - 60) = 52.
    EXPECT_TRUE(Black(250, 52));
    EXPECT_EQ(mirror.State(3295), Clean);

    // An edit of the maximum redraws at once.
    MarkPageBytes(Clean);
    // No refresh follows, so the new top label can come only from the edit itself.
    page.CrankDutyEdit->setValue(200);
    EXPECT_EQ(GraphTexts().front(), "200");
}

}  // namespace
