// The "Special Outputs" page on real widgets: edits reach the image with the
// page's scales, values arriving from the ECU are shown and never echoed, the
// serial-port parameter labels, the VVT reverse bits and the two VVT angle
// buttons.
#include "pages/SpecialOutputsPage.h"
#include "PageTestSupport.h"
#include "link/ECUBridge.h"
#include "pages/General32.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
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

// Every byte the page shows, and the bytes inside its ranges it does not.
const std::vector<std::pair<int, int>> kRanges{{4366, 4394}, {4484, 4501}, {5206, 5220}};
// A refresh must leave these bytes Fresh, since no control of the page takes them.
// ARefreshOfEveryByteEchoesNothing expects Clean for the rest of kRanges, so a control newly bound
// to one of these offsets has to come off this set.
const std::set<int> kUnbound{4367, 4371, 4376, 4377, 4378, 4379, 4388, 4389, 4390, 4391, 4392,
                             4393, 5208, 5209, 5210, 5211, 5212, 5213, 5214, 5215, 5216, 5217};

// The tests reach the image through Raw, which sets values and sync states directly, so a test can
// play the ECU's side without going through a control's edit path.
class SpecialOutputsFixture : public PageFixture<SpecialOutputsPage> {
protected:
    // Changes the states and leaves the values alone. Both ends of a range are included, so {5206,
    // 5220} covers 15 bytes.
    void MarkPageBytes(SyncState s)
    {
        for (auto [first, last] : kRanges)
            for (int k = first; k <= last; ++k) Raw(mirror).SetState(k, s);
    }
    // Plays one byte coming in from the ECU. Nothing is shown until the test calls
    // RefreshSpecialOutputsPage, which takes the Fresh byte and turns it Clean.
    void Arrive(int k, std::uint8_t v)
    {
        Raw(mirror).SetByte(k, v);
        Raw(mirror).SetState(k, Fresh);
    }
    // As a user picks an item: the list changes and reports it.
    static void Choose(QComboBox* combo, int index)
    {
        // Qt sends activated only when a user picks an item, not when code sets the index. Without
        // the explicit emit below, a page that listens to activated would not see the choice.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
};

// --- edits ------------------------------------------------------------------

using EditCase = SpinEditCase<SpecialOutputsPage>;

// Each case gives the control, the value entered, the first offset, the width in bytes and the raw
// number expected there. Times are stored in 44 ms ticks, rounded to the nearest: 2000 ms gives
// (2000 + 22) / 44 = 45 and 5000 ms gives 114. Negative entries are stored as two's complement
// bytes, so -5 becomes 0xFB and -100 becomes 0x9C.
TEST_F(SpecialOutputsFixture, AnEditStoresTheScaledValueAndMarksItsBytes)
{
    using P = SpecialOutputsPage;
    const EditCase cases[] = {
        {&P::TurboTimerTime, 60, 4374, 2, 1364},  // (60000 + 22) / 44
        {&P::TurboTimerTime, 1000, 4374, 2, 22727},
        {&P::FuelPumpInitial, 2000, 5206, 1, 45},
        {&P::FuelPumpSubsequent, 3000, 5207, 1, 68},
        {&P::BlowoffDuration, 5000, 4369, 1, 114},
        {&P::DigInpRetardEdit, -5, 4386, 1, 0xFB},
        {&P::DigInputEnrich, -100, 4387, 1, 0x9C},
        {&P::PurgeMinWT, -40, 4383, 1, 0xD8},
        {&P::ACMinRPM, 3500, 4380, 2, 3500},
        {&P::PurgeMinRPM, 16000, 4384, 2, 16000},
        {&P::BlowoffMAP, 250, 4366, 1, 250},
        {&P::PRCVDurEdit, 250, 4394, 1, 250},
        {&P::VVT_P1, 20, 4484, 1, 20},
        {&P::VVT_D7, -3, 4501, 1, 0xFD},
        {&P::VVT_I5, -100, 4497, 1, 0x9C},
        {&P::VvtHome1, 240, 4491, 1, 240},
        {&P::VVTHome2, 30, 4492, 1, 30},
        {&P::OffsetVVT, 45, 4489, 1, 45},
        {&P::SerialParm2Edit, 190, 5220, 1, 190},
    };
    for (const EditCase& c : cases) {
        // TurboTimerTime comes twice and shares its two bytes. Going back to Clean before each
        // case keeps a WritePending mark from an earlier case from passing for this one.
        MarkPageBytes(Clean);
        ExpectEditStored(mirror, page, c);
    }
}

// The byte stored is the position in the list, so the order of the items is part of the ECU's data
// format.
TEST_F(SpecialOutputsFixture, ChoosingAnItemStoresItsIndex)
{
    MarkPageBytes(Clean);
    Choose(page.BlowoffType, 2);
    EXPECT_EQ(mirror.Byte(4370), 2);
    EXPECT_EQ(mirror.State(4370), WritePending);
    Choose(page.SerialPortType, 1);
    EXPECT_EQ(mirror.Byte(5218), 1);
    EXPECT_EQ(mirror.State(5218), WritePending);
    // Counts over the image, so it also fails if choosing an item marks a byte other than the two
    // expected.
    EXPECT_EQ(WritePendingCount(), 2);
}

// --- values from the ECU ----------------------------------------------------

using ShownCase = SpinShownCase<SpecialOutputsPage>;

// The reverse of the edit cases: offset, width and raw value first, then what the control must
// show. Ticks are multiplied by 44, so 1364 gives 60016 ms, shown as 60 s, and 23 gives 1012 ms,
// shown as 1000. A value past the control's range stops at its limit: 255 ticks are 11220 ms,
// shown as 3000.
TEST_F(SpecialOutputsFixture, FreshValuesAreShownInThePagesUnits)
{
    using P = SpecialOutputsPage;
    // Signedness belongs to the control and not to the byte. The same 0xC8 reads as 200 in
    // BlowoffMAP but as -56 in BlowoffTPS, where it then stops at 0.
    const ShownCase cases[] = {
        {&P::TurboTimerTime, 4374, 2, 1364, 60},
        {&P::TurboTimerTime, 4374, 2, 65535, 1000},  // clamped
        {&P::FuelPumpInitial, 5206, 1, 45, 2000},    // 1980 to the increment 100
        {&P::FuelPumpInitial, 5206, 1, 255, 3000},   // clamped
        {&P::BlowoffDuration, 4369, 1, 23, 1000},
        {&P::DigInpRetardEdit, 4386, 1, 0xFB, -5},
        {&P::DigInpRetardEdit, 4386, 1, 0x80, -20},  // clamped
        {&P::PurgeMinWT, 4383, 1, 0xD8, -40},
        {&P::BlowoffTPS, 4368, 1, 0xC8, 0},  // signed -56, clamped
        {&P::BlowoffMAP, 4366, 1, 0xC8, 200},
        {&P::ACMinRPM, 4380, 2, 60000, 16000},  // clamped
        {&P::VVT_P3, 4493, 1, 0xF6, -10},
        {&P::VvtHome1, 4491, 1, 250, 240},  // clamped
        {&P::SerialParm1Edit, 5219, 1, 90, 90},
    };
    for (const ShownCase& c : cases) {
        MarkPageBytes(Clean);
        ExpectFreshShown(mirror, page, c, [&] { page.RefreshSpecialOutputsPage(); });
    }
}

// Whole page, whatever the ECU sends (in range, out of range, bit patterns,
// list indexes the lists lack): every byte is consumed and none is written
// back.
TEST_F(SpecialOutputsFixture, ARefreshOfEveryByteEchoesNothing)
{
    // Multiplying the offset by the odd number 37 makes neighbouring bytes differ, so a control
    // that reads the wrong offset is likely to show up. At offset 4366 the product ends in 0x06,
    // so seed 0x00 stores 0x06 and seed 0xFF stores 0xF9. These two seeds give complementary
    // patterns, which puts each bit through both values.
    for (int seed : {0x00, 0xFF, 0x5A, 0x17, 0x80}) {
        std::map<int, std::uint8_t> before;
        for (auto [first, last] : kRanges)
            for (int k = first; k <= last; ++k) {
                Raw(mirror).SetByte(k, static_cast<std::uint8_t>(seed ^ (k * 37)));
                before[k] = mirror.Byte(k);
            }
        // The states are set after the values are in place, so the refresh finds the whole page
        // arriving at once, as after a full read.
        MarkPageBytes(Fresh);
        page.RefreshSpecialOutputsPage();
        // Clamping and rounding make many controls show something other than the byte. Comparing
        // with the saved values proves that such a shown value does not find its way back into the
        // image.
        for (auto [k, b] : before) {
            EXPECT_EQ(mirror.Byte(k), b) << "seed " << seed << " offset " << k;
            EXPECT_EQ(mirror.State(k), kUnbound.contains(k) ? Fresh : Clean)
                << "seed " << seed << " offset " << k;
        }
        // The state check above covers kRanges alone, while this count also catches a pending
        // write at an offset outside them.
        EXPECT_EQ(WritePendingCount(), 0) << "seed " << seed;
    }
}

TEST_F(SpecialOutputsFixture, ARefreshShowsTheValuesInThePagesOrder)
{
    // The recorder collects control names as their values change, so a control that already shows
    // the arriving value would leave no entry. That is why the bytes have to differ from the
    // starting values.
    std::vector<std::string> shown;
    RecordShownOrder(page, shown, true);
    // 0x41 (65, bit 0 set) changes every control from its start; the
    // serial-port type 1 relabels the parameters.
    for (auto [first, last] : kRanges)
        for (int k = first; k <= last; ++k) Raw(mirror).SetByte(k, 0x41);
    // Both lists have three items, so 0x41 would select nothing in them. Index 1 gives each a real
    // selection that can be recorded.
    Raw(mirror).SetByte(4370, 1);
    Raw(mirror).SetByte(5218, 1);
    MarkPageBytes(Fresh);
    page.RefreshSpecialOutputsPage();

    // This is the page's own order, not that of the offsets: the fuel pump bytes at 5206 come
    // before the blow-off bytes at 4366. Each name stands once, so a control that changes twice in
    // one refresh fails too. VVT2Rev is absent because 0x41 has bit 1 clear and its box stays
    // unticked.
    const std::vector<std::string> want = {
        "FuelPumpInitial",  "FuelPumpSubsequent",
        "BlowoffType",      "BlowoffMAP",
        "BlowoffTPS",       "BlowoffDuration",
        "TurboTimerWT",     "TurboTimerTT",
        "TurboTimerTime",   "VVT_P1",
        "VVT_I1",           "VVT_D1",
        "VVT_P3",           "VVT_I3",
        "VVT_D3",           "VVT_P5",
        "VVT_I5",           "VVT_D5",
        "VVT_P7",           "VVT_I7",
        "VVT_D7",           "VvtHome1",
        "VVTHome2",         "MinVVT",
        "MaxVVT",           "OffsetVVT",
        "VVT1Rev",          "ACMinRPM",
        "PurgeMinTPS",      "PurgeMinRPM",
        "PurgeMinWT",       "DigInputEnrich",
        "DigInpRetardEdit", "PRCVDurEdit",
        "SerialPortType",   "SerialParm1Edit",
        "SerialParm2Edit",
    };
    EXPECT_EQ(shown, want);
    EXPECT_EQ(page.SerialParm1Text->text().toStdString(), "Rich AFR x 10 (eg 90):");
    EXPECT_EQ(WritePendingCount(), 0);
}

// --- serial-port parameters -------------------------------------------------

struct SerialCase {
    // The raw byte at 5218. It can hold values for which the list has no item.
    int type;
    int item;  // the list's selection; -1: none
    const char* first;
    const char* second;
    // Whether both parameter edits accept input. The two are switched together.
    bool enabled;
};

// Type 1 has captions of its own, types 0 and 2 blank the captions and disable the edits, and a
// type beyond the list gets generic captions with the edits enabled. The page is kept from case to
// case, so the order also covers switching from enabled to disabled (1 to 0) and back (2 to 3).
const SerialCase kSerialCases[] = {
    {1, 1, "Rich AFR x 10 (eg 90):", "Lean AFR x 10 (eg 190):", true},
    {0, 0, "", "", false},
    {2, 2, "", "", false},
    {3, -1, "Parameter 1:", "Parameter 2:", true},
    {5, -1, "Parameter 1:", "Parameter 2:", true},
    {255, -1, "Parameter 1:", "Parameter 2:", true},
};

// With the bytes Clean, a refresh has nothing to take, so the captions must survive it unchanged.
// A page that relabelled on every refresh would replace "Param 1" here.
TEST_F(SpecialOutputsFixture, SerialParametersShowTheirDesignCaptionsUntilATypeIsKnown)
{
    EXPECT_EQ(page.SerialParm1Text->text().toStdString(), "Param 1");
    EXPECT_EQ(page.SerialParm2Text->text().toStdString(), "Param 2");
    MarkPageBytes(Clean);
    page.RefreshSpecialOutputsPage();
    EXPECT_EQ(page.SerialParm1Text->text().toStdString(), "Param 1")
        << "only an arriving type relabels them";
}

TEST_F(SpecialOutputsFixture, ATypeFromTheEcuLabelsAndEnablesTheParameters)
{
    for (const SerialCase& c : kSerialCases) {
        MarkPageBytes(Clean);
        // Only the type byte is Fresh, so the captions and the enabling must follow from it
        // without the parameter bytes arriving too.
        Arrive(5218, static_cast<std::uint8_t>(c.type));
        page.RefreshSpecialOutputsPage();
        EXPECT_EQ(page.SerialPortType->currentIndex(), c.item) << "type " << c.type;
        EXPECT_EQ(page.SerialParm1Text->text().toStdString(), c.first) << "type " << c.type;
        EXPECT_EQ(page.SerialParm2Text->text().toStdString(), c.second) << "type " << c.type;
        EXPECT_EQ(page.SerialParm1Edit->isEnabled(), c.enabled) << "type " << c.type;
        EXPECT_EQ(page.SerialParm2Edit->isEnabled(), c.enabled) << "type " << c.type;
        // Holds for types 3, 5 and 255 as well: the byte is consumed although no item matches, and
        // the empty selection of -1 is not stored over it.
        EXPECT_EQ(mirror.State(5218), Clean) << "type " << c.type;
        EXPECT_EQ(WritePendingCount(), 0) << "type " << c.type;
    }
}

TEST_F(SpecialOutputsFixture, ChoosingATypeRelabelsTheParameters)
{
    MarkPageBytes(Clean);
    for (const SerialCase& c : kSerialCases) {
        // A user cannot pick a type the list lacks, so those cases apply to arriving values alone.
        if (c.item < 0)
            continue;
        Choose(page.SerialPortType, c.item);
        EXPECT_EQ(mirror.Byte(5218), c.type);
        EXPECT_EQ(page.SerialParm1Text->text().toStdString(), c.first) << "item " << c.item;
        EXPECT_EQ(page.SerialParm2Text->text().toStdString(), c.second) << "item " << c.item;
        EXPECT_EQ(page.SerialParm1Edit->isEnabled(), c.enabled) << "item " << c.item;
        EXPECT_EQ(page.SerialParm2Edit->isEnabled(), c.enabled) << "item " << c.item;
    }
}

// --- VVT --------------------------------------------------------------------

TEST_F(SpecialOutputsFixture, EachReverseBoxChangesOnlyItsOwnBit)
{
    // VVT1Rev owns bit 0 and VVT2Rev bit 1 of the shared byte 4490. The starting values have both
    // bits clear, with the other six clear, set or mixed: 0x54 with the second box ticked must
    // become 0x56, and 0x54 again once it is unticked.
    const std::pair<QCheckBox*, std::uint8_t> boxes[] = {{page.VVT1Rev, 0x01},
                                                         {page.VVT2Rev, 0x02}};
    for (auto [box, mask] : boxes) {
        const std::string name = box->objectName().toStdString();
        for (std::uint8_t start : {0x00, 0xFC, 0x54}) {
            Raw(mirror).SetByte(4490, start);
            Raw(mirror).SetState(4490, Clean);
            // The box has to start unticked for the first click to set the bit. Should unticking
            // it count as an edit, the second reset to Clean keeps that mark from being taken for
            // the click's.
            box->setChecked(false);
            Raw(mirror).SetState(4490, Clean);
            QTest::mouseClick(box, Qt::LeftButton);
            EXPECT_EQ(mirror.Byte(4490), start | mask) << name << " on " << int(start);
            EXPECT_EQ(mirror.State(4490), WritePending) << name;
            QTest::mouseClick(box, Qt::LeftButton);
            EXPECT_EQ(mirror.Byte(4490), start) << name << " off " << int(start);
        }
    }
    EXPECT_EQ(page.VVT2Rev->text().toStdString(), "Reverse 2");
}

TEST_F(SpecialOutputsFixture, ReverseBitsFromTheEcuTickTheBoxesAndAreNotSentBack)
{
    // The pattern 0xFC is not zero but has both reverse bits clear, so a box that tested the whole
    // byte would wrongly be ticked. Going from 0x03 to 0x00 checks that boxes are unticked as
    // well.
    for (std::uint8_t pattern : {0x01, 0x02, 0x03, 0x00, 0xFC}) {
        MarkPageBytes(Clean);
        Arrive(4490, pattern);
        page.RefreshSpecialOutputsPage();
        EXPECT_EQ(page.VVT1Rev->isChecked(), (pattern & 0x01) != 0) << int(pattern);
        EXPECT_EQ(page.VVT2Rev->isChecked(), (pattern & 0x02) != 0) << int(pattern);
        EXPECT_EQ(mirror.Byte(4490), pattern);
        EXPECT_EQ(mirror.State(4490), Clean);
    }
}

TEST_F(SpecialOutputsFixture, TheAngleButtonsOpenTheTargetVvtTables)
{
    std::vector<int> opened;
    // The page only reports which table is wanted. Recording the number here avoids opening a real
    // window.
    page.SetOpenCorrectionTables([&opened](int kind) { opened.push_back(kind); });
    QTest::mouseClick(page.VVT1Angles, Qt::LeftButton);
    QTest::mouseClick(page.VVT2Angles, Qt::LeftButton);
    // Calling the handler directly must do the same as the button, hence the second 15 in the
    // expected list.
    page.VVT1AnglesClick();
    EXPECT_EQ(opened, (std::vector<int>{15, 16, 15}));
    // The numbers index CorrectionTableKinds, so comparing the captions catches a table whose
    // entries have moved while the page still passes 15 and 16.
    EXPECT_STREQ(CorrectionTableKinds()[opened[0]].caption, "Set Target VVT angle 1 (BTDC)");
    EXPECT_STREQ(CorrectionTableKinds()[opened[1]].caption, "Set Target VVT angle 2 (BTDC)");
    EXPECT_EQ(page.VVT1Angles->text().toStdString(), "VVT1 angles");
    EXPECT_EQ(page.VVT2Angles->text().toStdString(), "VVT2 angles");
}

// --- captions ---------------------------------------------------------------

TEST_F(SpecialOutputsFixture, ListsAndNoteCarryTheirTexts)
{
    // Keeps the list order, because the index is what is stored: "Flutter" must stay third for the
    // byte 2 to mean it.
    auto items = [](const QComboBox* c) {
        std::vector<std::string> out;
        for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
        return out;
    };
    EXPECT_EQ(items(page.BlowoffType), (std::vector<std::string>{"Off", "Normal", "Flutter"}));
    EXPECT_EQ(
        items(page.SerialPortType),
        (std::vector<std::string>{"M&W UEGO LSU4", "TechEdge WBO2 V2", "Innovative LM-1 / LC-1"}));
    // Captions such as "P:" may occur on several labels, and a set folds them into one. The check
    // asks that the listed texts exist and allows other labels.
    std::set<std::string> labels;
    for (const QLabel* l : page.findChildren<QLabel*>()) labels.insert(l->text().toStdString());
    for (const char* text :
         {"Note: will cut off on full throttle", "1000", "3000", "5000", "7000", "P:", "I:", "D:",
          "Ref 1:", "Ref 2:", "Prime time (start up) (ms):", "Max duration (sec):"})
        EXPECT_TRUE(labels.contains(text)) << text;
    std::set<std::string> groups;
    for (const QGroupBox* g : page.findChildren<QGroupBox*>())
        groups.insert(g->title().toStdString());
    // Compared as a whole, so an additional or renamed group fails. The trailing spaces are part
    // of the titles.
    EXPECT_EQ(groups, (std::set<std::string>{"Fuel Pump ", "Air Conditioner ", "Purge Valve ",
                                             "Pressure Regulator Control Valve ", "Blow-off Valve ",
                                             "Digital Input Enrich/Retard ", "Second Serial Port ",
                                             "Turbo Timer ", "Variable Valve Timing "}));
}

}  // namespace
