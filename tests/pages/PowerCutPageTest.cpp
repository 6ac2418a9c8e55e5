// The "Power Cut" page on real widgets: edits reach the image with the
// page's scales, values arriving from the ECU are shown and never echoed, the
// cut-method and flag bits, and the two warnings.
#include "pages/PowerCutPage.h"
#include "PageTestSupport.h"
#include "link/ECUBridge.h"
#include "support/RawMirror.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives a real page object against an in-memory image of ECU bytes, with no link running. Tests
// of edits set the page's bytes to Clean, operate a widget and then look for the stored value and
// WritePending. Tests of incoming data write raw bytes, mark them Fresh, call RefreshPowerCutPage
// and then check the widgets, the unchanged bytes and the move to Clean. The byte states are the
// shared state that decides what happens, so they are set just before the action under test. Both
// range ends are inclusive, which makes 34 bytes.
constexpr int kFirst = 4304;
constexpr int kLast = 4337;

class PowerCutFixture : public PageFixture<PowerCutPage> {
protected:
    // Puts the whole block in one state through the raw view, leaving the widgets alone. Calling
    // it with Clean after a setValue also wipes the WritePending that the setValue caused, so
    // later counts cover just the next action.
    void MarkPageBytes(SyncState s)
    {
        for (int k = kFirst; k <= kLast; ++k) Raw(mirror).SetState(k, s);
    }
    // Takes an int so that the case tables can hold words above 32767, such as 60000. Callers mark
    // the states afterwards.
    void SetWord(int k, int v) { Raw(mirror).SetWord(k, static_cast<std::uint16_t>(v)); }
};

// --- edits ------------------------------------------------------------------

using EditCase = SpinEditCase<PowerCutPage>;

TEST_F(PowerCutFixture, AnEditStoresTheScaledValueAndMarksItsBytes)
{
    // Columns are control, value entered, offset, width in bytes and stored number. Negative
    // temperatures are stored as two's complement bytes: -20 becomes 256 - 20 = 236, or 0xEC. The
    // flood-clear width is stored at 1.5 times the entry, so 1000 becomes 1500, and the 10000 row
    // needs both bytes of the word.
    const EditCase cases[] = {
        {&PowerCutPage::Rev1High, 7200, 4314, 2, 7200},
        {&PowerCutPage::Rev2High, 6000, 4318, 2, 6000},
        {&PowerCutPage::Rev2Hysteresis, 6500, 4316, 2, 6500},
        {&PowerCutPage::DecelHigh, 1500, 4304, 2, 1500},
        {&PowerCutPage::DecelDelay, 1000, 4309, 1, 23},
        {&PowerCutPage::DecelWT, -20, 4310, 1, 0xEC},
        {&PowerCutPage::ColdTempRevLimit, -20, 4323, 1, 0xEC},
        {&PowerCutPage::NumberCranksEdit, 5, 4335, 1, 5},
        {&PowerCutPage::FuelCutMapEdit, 250, 4330, 2, 250},
        {&PowerCutPage::FloodClearPulseWidthEdit, 1000, 4336, 2, 1500},
        {&PowerCutPage::FloodClearPulseWidthEdit, 10000, 4336, 2, 15000},
    };
    for (const EditCase& c : cases) {
        // Two rows share offset 4336, so each row has to start without the WritePending left by
        // the one before.
        MarkPageBytes(Clean);
        ExpectEditStored(mirror, page, c);
    }
}

TEST_F(PowerCutFixture, TypedDigitsReachTheImageOnlyWhenCommitted)
{
    page.show();
    QSpinBox* spin = page.Rev2High;
    spin->setValue(7000);
    // setValue(7000) has itself marked the word for writing. Clearing that makes the zero count
    // below speak for the typing alone.
    MarkPageBytes(Clean);
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, "8000");
    EXPECT_EQ(mirror.Word(4318), 7000) << "8, 80, 800 must never reach the ECU as a rev limit";
    EXPECT_EQ(WritePendingCount(), 0);
    // Return commits the text, and the whole number is stored in one step.
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(mirror.Word(4318), 8000);
    EXPECT_EQ(mirror.State(4318), WritePending);
}

TEST_F(PowerCutFixture, TheWheelChangesASettingOnlyOnceItsControlHasTheFocus)
{
    page.show();
    // A widget has keyboard focus only while its window is active, so the hasFocus check further
    // down depends on this wait.
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QSpinBox* spin = page.Rev2High;
    spin->setValue(7000);
    MarkPageBytes(Clean);
    // Sends one wheel notch (an angle delta of 120) directly to the spin edit, wherever the real
    // pointer is. A new event is built for each call, so the accepted flag of the first cannot
    // carry over to the second.
    auto turnWheel = [&] {
        const QPointF at(spin->width() / 2.0, spin->height() / 2.0);
        QWheelEvent wheel(at, spin->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(spin, &wheel);
    };
    // Focus is parked on another control explicitly, because showing the window may have given it
    // to any of them.
    page.DecelHigh->setFocus();
    turnWheel();
    EXPECT_EQ(spin->value(), 7000) << "the pointer passing over a rev limit must not move it";
    EXPECT_EQ(WritePendingCount(), 0);

    spin->setFocus();
    ASSERT_TRUE(spin->hasFocus());
    turnWheel();
    // One notch is one single step of this control, 100 rpm.
    EXPECT_EQ(spin->value(), 7100);
    EXPECT_EQ(mirror.Word(4318), 7100);
}

TEST_F(PowerCutFixture, AnEditWhileTheByteIsBeingReadIsDropped)
{
    // While a read is outstanding, the arriving value takes precedence over the edit. One word
    // control and one byte control are tried, so both widths are covered.
    MarkPageBytes(ReadPending);
    page.Rev1High->setValue(9000);
    page.DecelDelay->setValue(500);
    EXPECT_EQ(WritePendingCount(), 0);
    // The word starts at 0 in the fixture's image, so 0 here shows that 9000 was not stored even
    // without a pending write.
    EXPECT_EQ(mirror.Word(4314), 0);
}

// --- cut-method and flag bits -----------------------------------------------

struct BitCase {
    // A pointer to member, so the table can be built once as a constant and applied to each test's
    // own page.
    QCheckBox* PowerCutPage::*box;
    int offset;
    std::uint8_t mask;
};

// Three flag bytes share these boxes: 4311 uses bits 0 to 5, 4328 bits 0 and 1, and 4334 bits 0 to
// 2. Both flag tests walk this table, so a new flag box needs a row here.
const BitCase kBitCases[] = {
    {&PowerCutPage::CutFuelRev, 4311, 0x01},       {&PowerCutPage::CutIgnRev, 4311, 0x02},
    {&PowerCutPage::CutFuelOverBoost, 4311, 0x04}, {&PowerCutPage::CutIgnOverBoost, 4311, 0x08},
    {&PowerCutPage::CutFuelFlatShift, 4311, 0x10}, {&PowerCutPage::CutIgnFlatShift, 4311, 0x20},
    {&PowerCutPage::OnlyInGear, 4328, 0x01},       {&PowerCutPage::NotWithAC, 4328, 0x02},
    {&PowerCutPage::CutFuelWOTCrank, 4334, 0x01},  {&PowerCutPage::CutFuelCrankAfter, 4334, 0x02},
    {&PowerCutPage::DontCutReduce, 4334, 0x04},
};

TEST_F(PowerCutFixture, EachCheckBoxSetsAndClearsOnlyItsOwnBit)
{
    for (const BitCase& c : kBitCases) {
        QCheckBox* box = page.*c.box;
        const std::string name = box->objectName().toStdString();
        // 0xC0 lies outside every mask in the table, so it stands for bits that no box owns. The
        // page is not refreshed, so these bits can survive only if the click changes the image
        // byte itself instead of rebuilding it from the boxes. For mask 0x08 the byte goes 0xC0,
        // 0xC8, 0xC0.
        Raw(mirror).SetByte(c.offset, 0xC0);
        Raw(mirror).SetState(c.offset, Clean);
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(mirror.Byte(c.offset), 0xC0 | c.mask) << name;
        EXPECT_EQ(mirror.State(c.offset), WritePending) << name;
        // Reset between the clicks, otherwise the mark from the first would hide a second click
        // that failed to mark the byte.
        Raw(mirror).SetState(c.offset, Clean);
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(mirror.Byte(c.offset), 0xC0) << name;
        EXPECT_EQ(mirror.State(c.offset), WritePending) << name;
    }
}

TEST_F(PowerCutFixture, FreshFlagBytesTickTheirBoxesAndAreNotSentBack)
{
    // 0x2A and 0x15 are opposites in the low six bits, so every box changes between them. 0xFF and
    // 0xC3 also set bits without a box, which must come through unchanged.
    for (std::uint8_t pattern : {0x2A, 0x15, 0xFF, 0x00, 0xC3}) {
        for (int k : {4311, 4328, 4334}) {
            Raw(mirror).SetByte(k, pattern);
            Raw(mirror).SetState(k, Fresh);
        }
        page.RefreshPowerCutPage();
        for (const BitCase& c : kBitCases)
            EXPECT_EQ((page.*c.box)->isChecked(), (pattern & c.mask) != 0)
                << (page.*c.box)->objectName().toStdString() << " pattern " << int(pattern);
        for (int k : {4311, 4328, 4334}) {
            EXPECT_EQ(mirror.Byte(k), pattern) << k;
            EXPECT_EQ(mirror.State(k), Clean) << k;
        }
    }
}

// --- values from the ECU ----------------------------------------------------

using ShownCase = SpinShownCase<PowerCutPage>;

TEST_F(PowerCutFixture, FreshValuesAreShownInThePagesUnits)
{
    // Columns are control, offset, width, raw number and value shown. 1501 / 1.5 is 1000.67 and
    // shows as 1000, so sending the shown value back would turn 1501 into 1500. The delay is
    // rounded for display: 23 shows as 1000, but 4 shows as 200.
    const ShownCase cases[] = {
        {&PowerCutPage::FloodClearPulseWidthEdit, 4336, 2, 1501, 1000},
        {&PowerCutPage::FloodClearPulseWidthEdit, 4336, 2, 1500, 1000},
        {&PowerCutPage::DecelDelay, 4309, 1, 23, 1000},
        {&PowerCutPage::DecelDelay, 4309, 1, 4, 200},
        {&PowerCutPage::DecelDelay, 4309, 1, 255, 3000},  // clamped
        {&PowerCutPage::ColdTempRevLimit, 4323, 1, 0xEC, -20},
        {&PowerCutPage::DecelWT, 4310, 1, 0x7F, 127},
        {&PowerCutPage::Rev2High, 4318, 2, 6000, 6000},
        {&PowerCutPage::Rev1High, 4314, 2, 60000, 16000},      // clamped
        {&PowerCutPage::FuelCutMapEdit, 4330, 2, 0, 100},      // clamped
        {&PowerCutPage::NumberCranksEdit, 4335, 1, 120, 100},  // clamped
    };
    for (const ShownCase& c : cases) {
        MarkPageBytes(Clean);
        ExpectFreshShown(mirror, page, c, [&] { page.RefreshPowerCutPage(); });
    }
}

// Whole page, whatever the ECU sends (in range, out of range, bit patterns):
// every byte is consumed and none is written back.
TEST_F(PowerCutFixture, ARefreshOfEveryByteEchoesNothing)
{
    // Multiplying by the odd number 37 gives each offset in the block a different low byte, and
    // the seed then flips bits of it. Offset 4304 yields 0x10 with seed 0x00 and 0xEF with seed
    // 0xFF.
    for (int seed : {0x00, 0xFF, 0x5A, 0x17}) {
        for (int k = kFirst; k <= kLast; ++k)
            Raw(mirror).SetByte(k, static_cast<std::uint8_t>(seed ^ (k * 37)));
        std::array<std::uint8_t, kLast - kFirst + 1> before{};
        for (int k = kFirst; k <= kLast; ++k) before[k - kFirst] = mirror.Byte(k);
        MarkPageBytes(Fresh);
        page.RefreshPowerCutPage();
        for (int k = kFirst; k <= kLast; ++k) {
            EXPECT_EQ(mirror.Byte(k), before[k - kFirst]) << "seed " << seed << " offset " << k;
            // These three offsets have no control on this page, so the refresh must leave them
            // Fresh instead of consuming them.
            const bool unbound = k == 4308 || k == 4322 || k == 4329;
            EXPECT_EQ(mirror.State(k), unbound ? Fresh : Clean)
                << "seed " << seed << " offset " << k;
        }
        EXPECT_EQ(WritePendingCount(), 0) << "seed " << seed;
    }
}

// The refresh runs in the page's order: the limits and overrun values, then
// the flag bytes 4311, 4334, 4328, then the cranks, the overboost pressures
// and the flood-clear pulse width.
TEST_F(PowerCutFixture, ARefreshShowsTheValuesInThePagesOrder)
{
    std::vector<std::string> shown;
    // Attached before the refresh, since it has to be listening when the values arrive.
    RecordShownOrder(page, shown);
    // 0x41 changes every control from its start: bit 0 of each flag byte, and
    // a value for every spin edit (clamped where it is out of range).
    for (int k = kFirst; k <= kLast; ++k) Raw(mirror).SetByte(k, 0x41);
    MarkPageBytes(Fresh);
    page.RefreshPowerCutPage();

    // Sixteen spin edits and three check boxes. Words read 0x4141, which is 16705, so Rev1High
    // stops at its maximum of 16000.
    const std::vector<std::string> want = {
        "Rev1High",
        "Rev2High",
        "Rev1Hysteresis",
        "Rev2Hysteresis",
        "DecelHigh",
        "DecelLow",
        "DecelWT",
        "DecelDelay",
        "ColdRevLimit",
        "ColdTempRevLimit",
        "TurboRevLimit",
        "FlatShiftMinRPM",
        "CutFuelRev",
        "CutFuelWOTCrank",
        "OnlyInGear",
        "NumberCranksEdit",
        "FuelCutMapEdit",
        "SlowFuelCutMAPEdit",
        "FloodClearPulseWidthEdit",
    };
    EXPECT_EQ(shown, want);
    EXPECT_EQ(WritePendingCount(), 0);
}

// --- warnings ---------------------------------------------------------------

struct WarningCase {
    // Upper limit and hysteresis for the soft and hard limits, then the overrun pair, in the order
    // the rows list them.
    int softHigh, softHyst, hardHigh, hardHyst, decelHigh, decelLow;
    const char* rev1;
    const char* rev2;
    const char* decel;
};

TEST_F(PowerCutFixture, WarningsFollowTheImageOnEveryRefresh)
{
    const char* hard = "Warning: Hard rev limit has";
    const char* soft = "Warning: Soft rev limit has";
    const char* hyst = "hysteresis > upper limit";
    const char* lower = "Warning: Lower < Upper";
    // A warning needs the hysteresis strictly above its limit, so 7000 against 7000 stays silent.
    // When both limits are wrong, the hard one is named. In the last row, 60000 read as a signed
    // word would be -5536, and the hysteresis of 100 would wrongly exceed it.
    const WarningCase cases[] = {
        {7000, 200, 6000, 6500, 1800, 1500, hard, hyst, ""},
        {6000, 6500, 6000, 6500, 1500, 1800, hard, hyst, lower},
        {6000, 6500, 7000, 200, 1800, 1800, soft, hyst, ""},
        {7000, 7000, 7200, 200, 1800, 1500, "", "", ""},
        {60000, 100, 65535, 600, 40000, 300, "", "", ""},  // unsigned comparisons
    };
    for (const WarningCase& c : cases) {
        SetWord(4314, c.softHigh);
        SetWord(4312, c.softHyst);
        SetWord(4318, c.hardHigh);
        SetWord(4316, c.hardHyst);
        SetWord(4304, c.decelHigh);
        SetWord(4306, c.decelLow);
        MarkPageBytes(Clean);  // nothing Fresh: the warnings still follow
        page.RefreshPowerCutPage();
        EXPECT_EQ(page.RevLimitWarningText->text().toStdString(), c.rev1)
            << c.hardHigh << "/" << c.hardHyst;
        EXPECT_EQ(page.RevLimitWarningText2->text().toStdString(), c.rev2)
            << c.hardHigh << "/" << c.hardHyst;
        EXPECT_EQ(page.DecelRPMWarningText->text().toStdString(), c.decel)
            << c.decelHigh << "/" << c.decelLow;
    }
}

}  // namespace
