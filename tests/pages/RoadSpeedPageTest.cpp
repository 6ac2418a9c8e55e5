// The "Road Speed" page on real widgets: the editable sensor and gear
// controls reach the image, the read-only ones are disabled but follow the
// ECU, the flag bytes, the halved slip and boost-limit bytes, and a Learn
// that cannot reach an ECU changes nothing.
#include "pages/RoadSpeedPage.h"
#include "PageTestSupport.h"
#include "link/ECUBridge.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Exercises a page where most controls are disabled, yet all of them take part in the refresh.
// Programmatic edits and mouse clicks go from widget to image, while raw bytes marked Fresh go
// from image to widget through RefreshRoadSpeedPage. In both directions the byte states tell
// whether something was stored, consumed or left alone. The flag table carries an editable column,
// so one loop covers boxes that accept a click and boxes that must ignore it. Both ends of the
// range are inclusive, which makes 88 bytes.
constexpr int kFirst = 4396;
constexpr int kLast = 4483;

// Offsets inside the block that no control of this page consumes, 20 in all. A refresh must leave
// them Fresh, so a control newly bound to one of them has to be taken out of this list.
bool Unbound(int k) { return k == 4418 || k == 4419 || (k >= 4423 && k <= 4439) || k == 4453; }

class RoadSpeedFixture : public PageFixture<RoadSpeedPage> {
protected:
    void MarkPageBytes(SyncState s)
    {
        // Covers the unbound offsets as well, which lets the whole-block test see that they are
        // left alone.
        for (int k = kFirst; k <= kLast; ++k) Raw(mirror).SetState(k, s);
    }
};

// --- edits ------------------------------------------------------------------

using EditCase = SpinEditCase<RoadSpeedPage>;

TEST_F(RoadSpeedFixture, AnEditStoresTheScaledValueAndMarksItsBytes)
{
    using P = RoadSpeedPage;
    // Columns are control, value entered, offset, width and stored number. Slip and boost limits
    // are stored halved, so 74 becomes 37 and 200 becomes 100. The gain of -120 is stored as 256 -
    // 120 = 136, or 0x88. Disabling a widget blocks user input but not setValue, which is why the
    // read-only rows can be tested this way.
    const EditCase cases[] = {
        {&P::MVSS1Cal, 345, 4396, 2, 345},
        {&P::SVSS2Cal, 65535, 4402, 2, 65535},
        {&P::RoadSpd1, 12345, 4440, 2, 12345},
        {&P::RoadSpd6, 65535, 4450, 2, 65535},
        // A ratio above a word stops at its largest value instead of
        // keeping its low 16 bits (70000 would become 4464).
        {&P::RoadSpd1, 70000, 4440, 2, 65535},
        {&P::GearTol, 25, 4452, 1, 25},
        // The read-only controls write through the same rows, should anything
        // ever set them.
        {&P::SlipOK, 74, 4404, 1, 37},
        {&P::MaxMAPset3, 200, 4456, 1, 100},
        {&P::TCPersistence, 1000, 4407, 1, 23},
        {&P::TCPropGain, -120, 4406, 1, 0x88},
        {&P::TCMinRPM, 15000, 4420, 2, 15000},
    };
    for (const EditCase& c : cases) {
        // RoadSpd1 appears twice, so the mark from its first row must be gone before the second.
        MarkPageBytes(Clean);
        ExpectEditStored(mirror, page, c);
    }
}

// --- flag bytes -------------------------------------------------------------

struct BitCase {
    QCheckBox* RoadSpeedPage::*box;
    int offset;
    std::uint8_t mask;
    // Whether the user may click the box. It has no bearing on the refresh, which sets both kinds.
    bool editable;
};

// Eleven of the page's thirteen check boxes; CutFuelUpshift and CutIgnUpshift have no row here.
// Byte 4410 uses bits 0 to 6 and byte 4417 bits 0 to 3.
const BitCase kBitCases[] = {
    {&RoadSpeedPage::UseM1, 4410, 0x01, true},
    {&RoadSpeedPage::UseM2, 4410, 0x02, true},
    {&RoadSpeedPage::UseS1, 4410, 0x04, true},
    {&RoadSpeedPage::UseS2, 4410, 0x08, true},
    {&RoadSpeedPage::TCKillFuel, 4410, 0x10, false},
    {&RoadSpeedPage::TCEnabled, 4410, 0x20, false},
    {&RoadSpeedPage::TCUseMVSS, 4410, 0x40, false},
    {&RoadSpeedPage::LaunchEnabled, 4417, 0x01, false},
    {&RoadSpeedPage::LaunchUseMaster, 4417, 0x02, false},
    {&RoadSpeedPage::LaunchCutFuel, 4417, 0x04, false},
    {&RoadSpeedPage::LaunchCutIgnition, 4417, 0x08, false},
};

TEST_F(RoadSpeedFixture, AUseBoxSetsOnlyItsOwnBitAndTheOthersCannotBeClicked)
{
    page.show();  // laid out, so a click lands on each box's short caption
    for (const BitCase& c : kBitCases) {
        QCheckBox* box = page.*c.box;
        const std::string name = box->objectName().toStdString();
        EXPECT_EQ(box->isEnabled(), c.editable) << name;
        // Bit 7 belongs to no box in either byte, so it shows whether a click keeps foreign bits.
        // For UseS1 the byte goes 0x80, 0x84, 0x80.
        Raw(mirror).SetByte(c.offset, 0x80);
        Raw(mirror).SetState(c.offset, Clean);
        QTest::mouseClick(box, Qt::LeftButton);
        // For a disabled box the click must leave all three untouched: the tick, the byte and its
        // state.
        if (!c.editable) {
            EXPECT_FALSE(box->isChecked()) << name;
            EXPECT_EQ(mirror.Byte(c.offset), 0x80) << name;
            EXPECT_EQ(mirror.State(c.offset), Clean) << name;
            continue;
        }
        EXPECT_EQ(mirror.Byte(c.offset), 0x80 | c.mask) << name;
        EXPECT_EQ(mirror.State(c.offset), WritePending) << name;
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(mirror.Byte(c.offset), 0x80) << name;
    }
}

TEST_F(RoadSpeedFixture, FreshFlagBytesTickEveryBoxAndAreNotSentBack)
{
    // 0x55 and 0x2A are opposites in the low seven bits, so each box is seen both ticked and
    // cleared. 0x08 ticks one box per byte, UseS2 and LaunchCutIgnition.
    for (std::uint8_t pattern : {0x08, 0x55, 0x2A, 0xFF, 0x00}) {
        // Leaves the two flag bytes as the only Fresh ones, so the refresh has nothing else to
        // show.
        MarkPageBytes(Clean);
        for (int k : {4410, 4417}) {
            Raw(mirror).SetByte(k, pattern);
            Raw(mirror).SetState(k, Fresh);
        }
        page.RefreshRoadSpeedPage();
        for (const BitCase& c : kBitCases)
            EXPECT_EQ((page.*c.box)->isChecked(), (pattern & c.mask) != 0)
                << (page.*c.box)->objectName().toStdString() << " pattern " << int(pattern);
        for (int k : {4410, 4417}) {
            EXPECT_EQ(mirror.Byte(k), pattern) << k;
            EXPECT_EQ(mirror.State(k), Clean) << k;
        }
    }
}

// --- values from the ECU ----------------------------------------------------

using ShownCase = SpinShownCase<RoadSpeedPage>;

TEST_F(RoadSpeedFixture, FreshValuesAreShownInThePagesUnits)
{
    using P = RoadSpeedPage;
    // Columns are control, offset, width, raw number and value shown. Halved bytes are doubled for
    // display, so 250 shows as 500, while 255 would be 510 and stops at 500. Signed bytes work the
    // same way: 0xF6 is 246 - 256 = -10, and 0x80 is -128, which stops at -120.
    const ShownCase cases[] = {
        {&P::SlipOK, 4404, 1, 37, 74},          {&P::SlipTarget, 4405, 1, 250, 500},
        {&P::SlipTarget, 4405, 1, 255, 500},                                          // clamped
        {&P::MaxMAPset1, 4454, 1, 100, 200},    {&P::MaxMAPset6, 4459, 1, 255, 500},  // clamped
        {&P::TCPersistence, 4407, 1, 23, 1000}, {&P::TCIntGain, 4408, 1, 0xF6, -10},
        {&P::TCDiffGain, 4409, 1, 0x80, -120},                                          // clamped
        {&P::LaunchRPM, 4414, 2, 4500, 4500},   {&P::TCMinRPM, 4420, 2, 40000, 15000},  // clamped
        {&P::MVSS1Cal, 4396, 2, 65535, 65535},  {&P::RoadSpd3, 4444, 2, 54321, 54321},
        {&P::GearTol, 4452, 1, 255, 250},  // clamped
        {&P::Blip4, 4481, 1, 40, 40},
    };
    for (const ShownCase& c : cases) {
        MarkPageBytes(Clean);
        ExpectFreshShown(mirror, page, c, [&] { page.RefreshRoadSpeedPage(); });
    }
}

TEST_F(RoadSpeedFixture, ARefreshOfEveryByteEchoesNothing)
{
    // The varied bytes push some controls beyond their range, where an echo would do damage: a
    // SlipTarget byte of 255 shows as 500, and writing that back would store 250.
    for (int seed : {0x00, 0xFF, 0x5A, 0x17, 0x80}) {
        std::map<int, std::uint8_t> before;
        for (int k = kFirst; k <= kLast; ++k) {
            Raw(mirror).SetByte(k, static_cast<std::uint8_t>(seed ^ (k * 37)));
            // Read back from the image after the write, so the comparison is with what it really
            // held before the refresh.
            before[k] = mirror.Byte(k);
        }
        MarkPageBytes(Fresh);
        page.RefreshRoadSpeedPage();
        for (auto [k, b] : before) {
            EXPECT_EQ(mirror.Byte(k), b) << "seed " << seed << " offset " << k;
            // Bound bytes are consumed and become Clean. The others must still be Fresh for
            // whoever does take them.
            EXPECT_EQ(mirror.State(k), Unbound(k) ? Fresh : Clean)
                << "seed " << seed << " offset " << k;
        }
        EXPECT_EQ(WritePendingCount(), 0) << "seed " << seed;
    }
}

TEST_F(RoadSpeedFixture, ARefreshShowsTheValuesInThePagesOrder)
{
    std::vector<std::string> shown;
    // Connected ahead of the refresh so that no change is missed.
    RecordShownOrder(page, shown);
    // 0x41 changes every control from its start: bit 0 of each flag byte, and
    // a value for every spin edit (clamped where it is out of range).
    for (int k = kFirst; k <= kLast; ++k) Raw(mirror).SetByte(k, 0x41);
    MarkPageBytes(Fresh);
    page.RefreshRoadSpeedPage();

    // 0x41 also has bit 6 set, which is TCUseMVSS in byte 4410, so that byte ticks two boxes. In
    // byte 4417 bit 6 has no box and just LaunchEnabled appears.
    std::vector<std::string> want = {
        "MVSS1Cal", "MVSS2Cal",  "SVSS1Cal",      "SVSS2Cal", "LaunchMinSpeed", "LaunchRPM",
        "UseM1",    "TCUseMVSS", "LaunchEnabled", "SlipOK",   "SlipTarget",
    };
    for (int g = 1; g <= 6; ++g) want.push_back("MaxMAPset" + std::to_string(g));
    for (const char* name : {"TCPropGain", "TCIntGain", "TCDiffGain", "TCPersistence", "WGGain",
                             "IgnGain", "CylGain", "TCMinRPM", "TCMinVSS"})
        want.push_back(name);
    // The gear table is refreshed column by column: all six RoadSpd values come before the first
    // MinSpd.
    for (const char* column : {"RoadSpd", "MinSpd", "MaxSpd", "MaxDuty", "Blip"})
        for (int g = 1; g <= 6; ++g) want.push_back(column + std::to_string(g));
    want.push_back("GearTol");
    EXPECT_EQ(shown, want);
    EXPECT_EQ(WritePendingCount(), 0);
}

// --- what the user may change -------------------------------------------------

TEST_F(RoadSpeedFixture, OnlyTheSensorsAndGearDetectionCanBeChanged)
{
    // Nineteen names: four calibrations, four sensor boxes, six ratios, the tolerance and four
    // Learn buttons. Any other spin edit, check box or button must be disabled, so a control that
    // becomes editable has to be added here.
    const std::set<std::string> editable{
        "MVSS1Cal", "MVSS2Cal",   "SVSS1Cal",   "SVSS2Cal",   "UseM1",     "UseM2",    "UseS1",
        "UseS2",    "RoadSpd1",   "RoadSpd2",   "RoadSpd3",   "RoadSpd4",  "RoadSpd5", "RoadSpd6",
        "GearTol",  "MVSS1Learn", "MVSS2Learn", "SVSS1Learn", "SVSS2Learn"};
    int controls = 0;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (!qobject_cast<QSpinBox*>(w) && !qobject_cast<QCheckBox*>(w)
            && !qobject_cast<QPushButton*>(w))
            continue;
        ++controls;
        const std::string name = w->objectName().toStdString();
        EXPECT_EQ(w->isEnabled(), editable.contains(name)) << name;
    }
    // Guards the loop itself: with a control missing, or none found at all, the checks above would
    // pass without noticing.
    EXPECT_EQ(controls, 54 + 13 + 4) << "spin edits, check boxes, Learn buttons";
}

TEST_F(RoadSpeedFixture, ButtonsGroupsAndHeadingsCarryTheirTexts)
{
    for (QPushButton* b : {page.MVSS1Learn, page.SVSS1Learn, page.MVSS2Learn, page.SVSS2Learn})
        EXPECT_EQ(b->text().toStdString(), "Learn (50 km/h)");
    EXPECT_EQ(page.CutFuelUpshift->text().toStdString(), "Cut fuel on upshift");
    EXPECT_EQ(page.CutIgnUpshift->text().toStdString(), "Cut ignition on upshift");
    std::set<std::string> groups;
    for (const QGroupBox* g : page.findChildren<QGroupBox*>())
        groups.insert(g->title().toStdString());
    // The titles are compared as a complete set, including their trailing spaces, so an extra or
    // renamed group fails.
    EXPECT_EQ(groups, (std::set<std::string>{"Speed Sensing ", "Launch Control ",
                                             "Traction Control ", "Gear Options (alpha) "}));
    // Captions that occur more than once collapse in the set. Unlike the group titles, just the
    // presence of the listed ones is checked.
    std::set<std::string> labels;
    for (const QLabel* l : page.findChildren<QLabel*>()) labels.insert(l->text().toStdString());
    for (const char* text : {"MVSS1", "MVSS2", "SVSS1", "SVSS2", "Detect", "Ratio", "Boost limit",
                             "MAP", "Duty", "Road Speed (rec)", "Max spd", "Min spd", "Downshift",
                             "Blip", "1:", "6:", "Tolerance (/1000):", "Acceptable Slip (0.1%)",
                             "Effort to cut timing by 20°"})
        EXPECT_TRUE(labels.contains(text)) << text;
}

TEST_F(RoadSpeedFixture, ALearnWithoutAnEcuChangesNothing)
{
    MarkPageBytes(Clean);
    Raw(mirror).SetWord(4396, 345);
    // Brings the control in line with the image, so both have a known value that a stray result
    // would disturb.
    page.MVSS1Cal->setValue(345);
    // Removes any mark left by setValue, so a pending write counted below can come only from the
    // Learn click.
    MarkPageBytes(Clean);
    QTest::mouseClick(page.MVSS1Learn, Qt::LeftButton);
    EXPECT_EQ(page.MVSS1Cal->value(), 345);
    EXPECT_EQ(mirror.Word(4396), 345);
    EXPECT_EQ(WritePendingCount(), 0);
}

}  // namespace
