// The "Analogue" page on real widgets: its controls and texts, edits that
// reach the image, a refresh of values from the ECU that echoes nothing and
// runs in the page's order, the maps' redraw and the stored RPM step, the
// present-value texts, the measurement range and the table buttons.
#include "pages/AnaloguePage.h"
#include "PageTestSupport.h"
#include "link/ECUBridge.h"
#include "pages/General32.h"
#include "support/RawMirror.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every byte the page shows.
const std::vector<int> kPageBytes = {4096, 4097, 4100, 4101, 4282, 4283, 4284,
                                     4285, 4286, 4287, 4288, 4289, 4290, 4291,
                                     4292, 4293, 4294, 4308, 4322, 5222, 5223};

// Drives the page through its real widgets and checks what comes out: image bytes with their
// states in the mirror, calls to the hooks, and texts on screen. The hooks installed here just
// record, so a test can tell a step the user picked from a stored step passed on by a refresh. A
// test usually puts bytes and states in place through Raw(mirror), then works a widget or calls
// RefreshAnaloguePage, and reads the results back. States left from an earlier step would count as
// pending writes or arrivals, so many tests set them all to Clean first.
class AnalogueFixture : public PageFixture<AnaloguePage> {
protected:
    AnalogueFixture()
    {
        AnalogueHooks hooks;
        hooks.redrawMaps = [this] { events.push_back("RedrawMaps"); };
        hooks.rpmStepChange = [this](int step) { chosenSteps.push_back(step); };
        hooks.setRpmStep = [this](int step) { storedSteps.push_back(step); };
        hooks.openCorrectionTable = [this](int kind) { openedKinds.push_back(kind); };
        page.SetHooks(std::move(hooks));
    }

    // Changes states and leaves the byte values alone, so a test can set the values first and then
    // declare them all arrived or all settled.
    void MarkPageBytes(SyncState s)
    {
        for (int k : kPageBytes) Raw(mirror).SetState(k, s);
    }
    // Counts since the last events.clear(), so a test that doesn't clear the log has to expect
    // running totals. Filtering by name matters because the order test logs widget names in the
    // same vector.
    int Redraws() const
    {
        return static_cast<int>(std::count(events.begin(), events.end(), "RedrawMaps"));
    }

    std::vector<std::string> events;
    // Filled by rpmStepChange, the user's path; a refresh must leave it empty.
    std::vector<int> chosenSteps;
    // Filled by setRpmStep, the refresh's path, with the number as it stood in the image and not
    // as the list shows it.
    std::vector<int> storedSteps;
    std::vector<int> openedKinds;
};

// --- controls ---------------------------------------------------------------

struct ControlCase {
    const char* name;
    const char* text;  // a button's text; "" for other controls
    bool shown;        // visible once the page is
    bool enabled;
    // An empty hint means the tooltip is not checked, not that it must be empty.
    const char* hint;
};

TEST_F(AnalogueFixture, ControlsAreThereWithTheirTextsHintsAndVisibility)
{
    const char* maxMapHint =
        "Select the maximum pressure that the ECU will tune to. Eg if you're running 10psi of "
        "boost, tune for a maximum of 15psi; set this to 200kPa";
    const ControlCase cases[] = {
        {"TPS0R", "", true, true, ""},
        {"TPS100R", "", true, true, ""},
        {"LearnTPS0", "Learn", true, true, ""},
        {"LearnTPS100", "Learn", true, true, ""},
        {"DecelTPS", "", true, true, ""},
        {"FlatShiftMinTPS", "", true, true, ""},
        {"CurrentTPSText", "", true, true, ""},
        {"MAPLV", "", true, true, ""},
        {"MAPLR", "", true, true, ""},
        {"MAPLL", "Learn", true, true, ""},
        {"MAPHv", "", true, true, ""},
        {"MAPHR", "", true, true, ""},
        {"MAPHL", "Learn", true, true, ""},
        {"CurrentMAPText", "", true, true, ""},
        {"CopyStdMAP", "Copy from standard", true, false, ""},
        {"MaxMAPEdit", "", true, true, maxMapHint},
        {"FuelTuneMode", "", true, true, "Select fuel tuning mode"},
        {"MAPRPMStep", "", true, true, ""},
        {"CurrentLoadText", "", true, true, "Current load, read by the ECU"},
        {"MinMAPEdit", "", false, false, ""},
        {"IgnTuneMode", "", false, true, "Select ignition tuning mode"},
        {"EgoType", "", true, true, ""},
        {"AFRRangeText", "", true, true, ""},
        {"CurrentAFRText", "", true, true, ""},
        {"WaterTempCal", "Water temp calibration", true, true, ""},
        {"AirTempCal", "Air temp calibration", true, true, ""},
        {"AuxTempCal", "Aux temp calibration", true, true, ""},
        {"CopyStdWater", "Copy from standard", true, false, ""},
        {"CopyStdAir", "Copy from standard", true, false, ""},
        {"CopyStdAux", "Copy from standard", true, false, ""},
        {"BackgroundKnock", "Set Background Knock Level", true, true, ""},
    };
    // A child widget reports isVisible() as false until its window is shown, so without this the
    // visibility column would fail for the controls expected to be on screen.
    page.show();
    for (const ControlCase& c : cases) {
        auto* w = page.findChild<QWidget*>(c.name);
        // Asserted, not merely expected, because the next lines dereference the pointer.
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->isVisible(), c.shown) << c.name;
        EXPECT_EQ(w->isEnabled(), c.enabled) << c.name;
        // The page's own hint follows the line the dictionary gives a bound
        // control (tests/app/ControlTipsTest.cpp).
        const QString hint = QString::fromUtf8(c.hint);
        // Two forms pass: the hint alone, or other text followed by a line break and the hint.
        // Requiring the line break keeps a hint that merely ends another sentence from matching.
        if (!hint.isEmpty())
            EXPECT_TRUE(w->toolTip() == hint || w->toolTip().endsWith(u'\n' + hint))
                << c.name << ": " << w->toolTip().toStdString();
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text().toStdString(), c.text) << c.name;
        }
    }

    // Gathers visible labels alone, so the same list proves both that the captions are on screen
    // and that the hidden ones are not. The value labels land in it too, which does no harm to a
    // search by exact text.
    std::vector<std::string> shownTexts;
    for (QLabel* l : page.findChildren<QLabel*>())
        if (l->isVisible())
            shownTexts.push_back(l->text().toStdString());
    for (const char* caption :
         {"TPS %", "ADC reading", "0%", "100%", "Closed throttle % (less than)",
          "Full throttle % (greater than)", "Current TPS:", "Pressure", "Lower value",
          "Upper value", "Current MAP:", "Maximum MAP:", "Tuning mode:", "Map RPM step size:",
          "Current load:", "Type:", "Measurement range:", "Current AFR:"})
        EXPECT_NE(std::find(shownTexts.begin(), shownTexts.end(), caption), shownTexts.end())
            << caption;
    // The search matches whole label texts, so a value such as "101 kPa" would not be mistaken for
    // the separate "kPa" caption.
    for (const char* hidden : {"Minimum MAP:", "Ign tuning mode:", "kPa"})
        EXPECT_EQ(std::find(shownTexts.begin(), shownTexts.end(), hidden), shownTexts.end())
            << hidden << " must stay hidden";

    std::vector<std::string> groups;
    for (QGroupBox* g : page.findChildren<QGroupBox*>()) groups.push_back(g->title().toStdString());
    // The comparison covers order and exact spelling, including the trailing space in "Tuning mode
    // " and "Knock Sensor ".
    EXPECT_EQ(groups, (std::vector<std::string>{"TPS calibration", "MAP sensor calibration",
                                                "Tuning mode ", "Oxygen sensor",
                                                "Temp sensor calibration", "Knock Sensor "}));

    auto items = [](const QComboBox* c) {
        std::vector<std::string> out;
        for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
        return out;
    };
    // The order is part of the check: stepping down from the first item must give 300, 250 and
    // 200, as the RPM step test below expects.
    EXPECT_EQ(items(page.MAPRPMStep), (std::vector<std::string>{"500", "300", "250", "200"}));
    EXPECT_EQ(page.FuelTuneMode->count(), 13);
    // Position matters as much as wording, because the fuel list stores its item index in the
    // image. Item 12 is the last of the 13.
    EXPECT_EQ(page.FuelTuneMode->itemText(12), "1=MAP, 2=TPS, MAP x TPS");
    EXPECT_EQ(page.IgnTuneMode->count(), 13);
    EXPECT_EQ(page.IgnTuneMode->itemText(6), "1=MAP, 2=TPS, ign=MAP+TPS (both signed)");
    EXPECT_EQ(items(page.EgoType),
              (std::vector<std::string>{"None", "OEM, narrow band", "UEGO 0-3V",
                                        "Bosch Wideband (0-1V)", "Zeitronix (0.4-3V)",
                                        "UEGO 0-5V on spare input", "Zeitronix on spare input"}));
}

// --- edits ------------------------------------------------------------------

using EditCase = SpinEditCase<AnaloguePage>;

// A row gives the editor, the value entered, the first byte's offset, the width in bytes and the
// value the image must then hold. Entered and stored differ in the last row: 505 is over the
// editor's maximum, so 500 is stored.
TEST_F(AnalogueFixture, AnEditStoresItsValueAndMarksItsBytes)
{
    const EditCase cases[] = {
        {&AnaloguePage::TPS0R, 312, 4282, 2, 312},
        {&AnaloguePage::TPS100R, 3900, 4284, 2, 3900},
        {&AnaloguePage::MAPLR, 205, 4286, 2, 205},
        {&AnaloguePage::MAPHR, 4095, 4288, 2, 4095},
        {&AnaloguePage::MAPLV, 20, 4290, 2, 20},
        {&AnaloguePage::MAPHv, 250, 4292, 2, 250},
        {&AnaloguePage::DecelTPS, 3, 4308, 1, 3},
        {&AnaloguePage::FlatShiftMinTPS, 95, 4322, 1, 95},
        {&AnaloguePage::MaxMAPEdit, 200, 4096, 2, 200},
        {&AnaloguePage::MaxMAPEdit, 505, 4096, 2, 500},  // clamped by the edit
    };
    for (const EditCase& c : cases) {
        // Starts the case with no pending byte on the page, so the bytes found marked afterwards
        // come from this edit. The MarkAll after it clears those marks again, which matters for
        // MaxMAPEdit, whose two rows use the same bytes.
        MarkPageBytes(Clean);
        ExpectEditStored(mirror, page, c);
        Raw(mirror).MarkAll(Clean);
    }
}

TEST_F(AnalogueFixture, AListChoiceStoresItsItemIndex)
{
    struct ListCase {
        QComboBox* AnaloguePage::*combo;
        int offset;
    };
    // A pointer to member lets one loop body serve both lists; the page's own widget is looked up
    // from it inside the loop.
    for (const ListCase& c :
         {ListCase{&AnaloguePage::FuelTuneMode, 4100}, ListCase{&AnaloguePage::EgoType, 4294}}) {
        QComboBox* combo = page.*c.combo;
        const std::string name = combo->objectName().toStdString();
        Raw(mirror).MarkAll(Clean);
        Raw(mirror).SetByte(c.offset, 0);
        // Puts the list and the byte at the same known start, so two presses of Down must end at
        // item 2 and store 2. Real key presses are used because a combo box emits activated for a
        // user's choice and not for setCurrentIndex.
        combo->setCurrentIndex(0);
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(mirror.Byte(c.offset), 2) << name;
        EXPECT_EQ(mirror.State(c.offset), WritePending) << name;
        // Two choices were made, but both went to the same byte, so one byte is pending.
        EXPECT_EQ(WritePendingCount(), 1) << name;
    }
    // EgoType was the last case and stands at item 2, whose range this is. No refresh has been
    // called, so the text must have come from the choice itself.
    EXPECT_EQ(page.AFRRangeText->text(), "10.0 - 20.0") << "the range follows a choice at once";
}

TEST_F(AnalogueFixture, AUserEditOfTheLoadAxisRedrawsTheMaps)
{
    Raw(mirror).MarkAll(Clean);
    page.MaxMAPEdit->setValue(250);
    // The counts here are running totals: one redraw for the pressure, a second for the tuning
    // mode, and still two after the refused edit.
    EXPECT_EQ(Redraws(), 1);
    QTest::keyClick(page.FuelTuneMode, Qt::Key_Down);
    EXPECT_EQ(Redraws(), 2);
    // Just the first of the word's two bytes is marked; one byte in that state is enough to hold
    // back the redraw.
    Raw(mirror).SetState(4096, ReadPending);  // being read: the edit is dropped, nothing to redraw
    page.MaxMAPEdit->setValue(300);
    EXPECT_EQ(Redraws(), 2);
}

TEST_F(AnalogueFixture, ChoosingAnRpmStepHandsItToTheMaps)
{
    // Setting the start item from code must not be reported: the list below has three entries, one
    // for each key press. The hook receives the RPM number of the item, not its index.
    page.MAPRPMStep->setCurrentIndex(0);
    for (int i = 0; i < 3; ++i) QTest::keyClick(page.MAPRPMStep, Qt::Key_Down);
    EXPECT_EQ(chosenSteps, (std::vector<int>{300, 250, 200}));
    EXPECT_EQ(WritePendingCount(), 0) << "the maps' own MAPRPMStepChange stores it";
}

// Clicks the buttons in one fixed order and compares the whole list of kinds, so two buttons with
// swapped kinds, or a click that opened two dialogs, would fail.
TEST_F(AnalogueFixture, TableButtonsOpenTheTablesDialogWithTheirKinds)
{
    for (QPushButton* b :
         {page.WaterTempCal, page.AirTempCal, page.AuxTempCal, page.BackgroundKnock})
        QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(openedKinds, (std::vector<int>{kWaterTempCalibration, kAirTempCalibration,
                                             kAuxTempCalibration, kKnockOffset}));
}

TEST_F(AnalogueFixture, LearnWithoutAnEcuChangesNothing)
{
    Raw(mirror).MarkAll(Clean);
    // Gives the image a known value other than zero, so a Learn that wrote something would show.
    // The edit marks its own bytes as pending, and the MarkAll after it removes those marks;
    // otherwise the final count of 0 could not hold.
    page.MAPLR->setValue(200);
    Raw(mirror).MarkAll(Clean);
    for (QPushButton* b : {page.LearnTPS0, page.LearnTPS100, page.MAPLL, page.MAPHL})
        QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(page.MAPLR->value(), 200);
    EXPECT_EQ(mirror.Word(4286), 200);
    EXPECT_EQ(WritePendingCount(), 0);
}

// --- values from the ECU ----------------------------------------------------

// Whole page, whatever the ECU sends (in range, out of range): every byte the
// page shows is consumed, none is written back, the image keeps the ECU's
// values, and bytes of other pages stay Fresh for them.
TEST_F(AnalogueFixture, ARefreshOfEveryByteEchoesNothing)
{
    // The seeds shift the whole pattern, since a byte is the seed XOR the low byte of k * 37. At
    // offset 4096 that low byte is 0, so the byte equals the seed; at 4097 it is 0x25, so seed
    // 0xFF gives 0xDA. Between them the seeds give values inside and outside the editors' ranges.
    for (int seed : {0x00, 0xFF, 0x5A, 0x17, 0x80}) {
        for (int k = 4096; k < 4400; ++k)
            Raw(mirror).SetByte(k, static_cast<std::uint8_t>(seed ^ (k * 37)));
        Raw(mirror).SetByte(5222, static_cast<std::uint8_t>(seed));
        Raw(mirror).SetByte(5223, static_cast<std::uint8_t>(seed ^ 0x11));
        // Taken before the refresh. If a clamped editor wrote its shown value back, the image
        // would differ from this copy.
        const auto before = mirror.SettingsImage();
        Raw(mirror).MarkAll(Clean);
        for (int k = 4096; k < 4400; ++k) Raw(mirror).SetState(k, Fresh);
        // Needed for 5222 and 5223, which lie outside the range marked by the loop above.
        MarkPageBytes(Fresh);
        page.RefreshAnaloguePage();
        EXPECT_EQ(mirror.SettingsImage(), before) << "seed " << seed;
        for (int k : kPageBytes)
            EXPECT_EQ(mirror.State(k), Clean) << "seed " << seed << " offset " << k;
        // These offsets sit right beside bytes the page does show, such as 4295 after the sensor
        // type at 4294. A refresh that took a byte too many would turn one of them Clean and hide
        // its arrival from the page it belongs to.
        for (int k : {4098, 4099, 4295, 4309, 4323})
            EXPECT_EQ(mirror.State(k), Fresh) << "another page's byte " << k;
        EXPECT_EQ(WritePendingCount(), 0) << "seed " << seed;
    }
}

using ShownCase = SpinShownCase<AnaloguePage>;

// A row gives the editor, the offset, the width, the stored value and the value shown. For
// DecelTPS the byte 200 is read as signed, 200 - 256 = -56, and then raised to the minimum 0.
TEST_F(AnalogueFixture, FreshValuesAreShownClampedToTheirRanges)
{
    const ShownCase cases[] = {
        {&AnaloguePage::TPS0R, 4282, 2, 400, 400},
        {&AnaloguePage::TPS100R, 4284, 2, 65535, 4095},
        {&AnaloguePage::MAPLV, 4290, 2, 600, 500},
        {&AnaloguePage::MaxMAPEdit, 4096, 2, 255, 255},  // off the increment: kept as it is
        {&AnaloguePage::MaxMAPEdit, 4096, 2, 1000, 500},
        {&AnaloguePage::DecelTPS, 4308, 1, 200, 0},  // a signed byte: -56
        {&AnaloguePage::FlatShiftMinTPS, 4322, 1, 90, 90},
    };
    for (const ShownCase& c : cases) {
        QSpinBox* spin = page.*c.spin;
        const std::string name = spin->objectName().toStdString();
        Raw(mirror).MarkAll(Clean);
        if (c.width == 2)
            Raw(mirror).SetWord(c.offset, static_cast<std::uint16_t>(c.stored));
        else
            Raw(mirror).SetByte(c.offset, static_cast<std::uint8_t>(c.stored));
        Raw(mirror).MarkRange(c.offset, c.width, Fresh);
        page.RefreshAnaloguePage();
        EXPECT_EQ(spin->value(), c.shown) << name << " from " << c.stored;
        // Reads the image back at the width it was written. For TPS100R it must still hold 65535
        // while the editor shows 4095.
        const int kept = c.width == 2 ? mirror.Word(c.offset) : mirror.Byte(c.offset);
        EXPECT_EQ(kept, c.stored) << name;
        EXPECT_EQ(WritePendingCount(), 0) << name;
    }
}

// The refresh runs in the page's order: the calibrations, the maps' redraw
// (while the load-axis bytes are still Fresh), the maximum MAP and the lists,
// the stored RPM step with its own redraw, and the measurement range.
TEST_F(AnalogueFixture, ARefreshShowsTheValuesInThePagesOrder)
{
    // These signals fire when a shown value changes, so a control that already had the arriving
    // value would be missing from the log. The test values below are chosen to move the controls.
    for (QSpinBox* spin : page.findChildren<QSpinBox*>())
        QObject::connect(spin, &QSpinBox::valueChanged,
                         [this, spin] { events.push_back(spin->objectName().toStdString()); });
    for (QComboBox* combo : page.findChildren<QComboBox*>())
        QObject::connect(combo, &QComboBox::currentIndexChanged,
                         [this, combo] { events.push_back(combo->objectName().toStdString()); });
    Raw(mirror).MarkAll(Clean);
    for (int k : kPageBytes) Raw(mirror).SetByte(k, 0x03);
    // Must follow the loop, which leaves 0x0303 = 771 in this word, a step the list does not have.
    // With 250 the list moves to a real item. The other words stay at 771 and the lists get index
    // 3.
    Raw(mirror).SetWord(5222, 250);
    auto* range = page.AFRRangeText;
    AnalogueHooks hooks;
    // Replaces the fixture's hook, because the checks have to run inside the redraw: by the time
    // the refresh returns, the byte states and the range text have already changed.
    hooks.redrawMaps = [this, range] {
        events.push_back("RedrawMaps");
        // The load-axis bytes are still Fresh at the first redraw.
        if (std::count(events.begin(), events.end(), "RedrawMaps") == 1) {
            EXPECT_EQ(mirror.State(4096), Fresh);
        }
        // Holds for both redraws, so it proves the range text is set after the second one too.
        EXPECT_EQ(range->text(), "") << "the range is set last";
    };
    hooks.setRpmStep = [this](int step) { events.push_back("SetRpmStep " + std::to_string(step)); };
    page.SetHooks(std::move(hooks));
    MarkPageBytes(Fresh);
    page.RefreshAnaloguePage();

    // The hook gets the stored step before the list shows it, and the second redraw comes after
    // both. The two RedrawMaps entries have different causes: the load-axis bytes, then the step's
    // bytes.
    const std::vector<std::string> want = {
        "TPS0R",   "TPS100R",        "FlatShiftMinTPS", "DecelTPS",   "MAPLR",        "MAPHR",
        "MAPLV",   "MAPHv",          "RedrawMaps",      "MaxMAPEdit", "FuelTuneMode", "IgnTuneMode",
        "EgoType", "SetRpmStep 250", "MAPRPMStep",      "RedrawMaps",
    };
    EXPECT_EQ(events, want);
    EXPECT_EQ(page.AFRRangeText->text(), "11.0 - 17.0");
    EXPECT_EQ(WritePendingCount(), 0);
}

// Bytes of one group cause one redraw however many of them arrive, and a single byte of a word is
// enough. The load axis and the step are separate groups, so {4096, 5222, 5223} gives two redraws,
// while the sensor type at 4294 gives none.
TEST_F(AnalogueFixture, TheMapsAreRedrawnWhenTheirLoadAxisOrStepArrives)
{
    struct RedrawCase {
        std::vector<int> fresh;
        int redraws;
    };
    const RedrawCase cases[] = {
        {{4096}, 1},
        {{4097}, 1},
        {{4100}, 1},
        {{4101}, 1},
        {{4096, 4097, 4100, 4101}, 1},
        {{4294}, 0},
        {{4282, 4283}, 0},
        {{4308}, 0},
        {{5222}, 1},
        {{5223}, 1},
        {{4096, 5222, 5223}, 2},
        {{}, 0},
    };
    for (const RedrawCase& c : cases) {
        Raw(mirror).MarkAll(Clean);
        for (int k : c.fresh) Raw(mirror).SetState(k, Fresh);
        // Redraws() counts from here, so the row's number stands for this refresh alone.
        events.clear();
        page.RefreshAnaloguePage();
        EXPECT_EQ(Redraws(), c.redraws)
            << "first Fresh byte " << (c.fresh.empty() ? -1 : c.fresh[0]);
        // Half a word must be taken as well: with just 4097 Fresh, that byte still has to end up
        // Clean.
        for (int k : c.fresh) EXPECT_EQ(mirror.State(k), Clean) << k;
    }
}

// The unknown step is replaced in the list alone. A stored 400 shows as "500", yet the hook
// receives 400 and the image keeps 400. The match is exact, with no rounding: 199 also shows as
// "500", not "200".
TEST_F(AnalogueFixture, AStoredRpmStepTheMapsDoNotKnowShowsAs500)
{
    struct StepCase {
        int stored;
        const char* shown;
    };
    const StepCase cases[] = {
        {500, "500"}, {300, "300"}, {250, "250"},   {200, "200"},
        {400, "500"}, {0, "500"},   {65535, "500"}, {199, "500"},
    };
    for (const StepCase& c : cases) {
        Raw(mirror).MarkAll(Clean);
        Raw(mirror).SetWord(5222, static_cast<std::uint16_t>(c.stored));
        Raw(mirror).MarkRange(5222, 2, Fresh);
        storedSteps.clear();
        events.clear();
        page.RefreshAnaloguePage();
        EXPECT_EQ(page.MAPRPMStep->currentText().toStdString(), c.shown) << c.stored;
        EXPECT_EQ(storedSteps, std::vector<int>{c.stored}) << c.stored;
        // Both bytes of the word are Fresh, but they make one redraw, not two.
        EXPECT_EQ(Redraws(), 1) << c.stored;
        EXPECT_EQ(mirror.Word(5222), c.stored) << "the image keeps the ECU's step";
        EXPECT_EQ(mirror.State(5222), Clean);
        EXPECT_EQ(mirror.State(5223), Clean);
        EXPECT_EQ(WritePendingCount(), 0) << c.stored;
        // This log is not cleared in the loop, so the check covers the earlier cases as well.
        EXPECT_TRUE(chosenSteps.empty()) << "a stored step is not a user choice";
    }
}

// --- present values ---------------------------------------------------------

TEST_F(AnalogueFixture, PresentValueTextsFollowTheLiveValues)
{
    struct LiveCase {
        std::uint16_t mapKpa;
        std::uint8_t tps;
        std::uint8_t afr;
        const char* mapText;
        const char* tpsText;
        const char* loadText;
        const char* afrText;
    };
    const LiveCase cases[] = {
        {101, 12, 147, "101 kPa", "12 %", "12 %, 101 kPa", "14.7:1"},
        {0xFFFF, 255, 255, "-", "-", "-, -", "-"},
        {250, 100, 100, "250 kPa", "100 %", "100 %, 250 kPa", "10.0:1"},
        {0, 0, 0, "0 kPa", "0 %", "0 %, 0 kPa", "0.0:1"},
        {65534, 254, 254, "65534 kPa", "254 %", "254 %, 65534 kPa", "25.4:1"},
        {0xFFFF, 40, 99, "-", "40 %", "40 %, -", "9.9:1"},
    };
    // Both flags are needed: with PortOpen alone the texts are blank, as the next test shows.
    mirror.LinkFlags = PortOpen | EcuResponding;
    for (const LiveCase& c : cases) {
        mirror.Live.MapKpa = c.mapKpa;
        mirror.Live.TpsPercent = c.tps;
        mirror.Live.AfrX10 = c.afr;
        page.RefreshAnaloguePage();
        EXPECT_EQ(page.CurrentMAPText->text().toStdString(), c.mapText);
        EXPECT_EQ(page.CurrentTPSText->text().toStdString(), c.tpsText);
        EXPECT_EQ(page.CurrentLoadText->text().toStdString(), c.loadText);
        EXPECT_EQ(page.CurrentAFRText->text().toStdString(), c.afrText);
    }
}

TEST_F(AnalogueFixture, PresentValuesAreBlankWhileTheEcuIsSilentAndTheEditsStillShowTheImage)
{
    mirror.LinkFlags = PortOpen | EcuResponding;
    mirror.Live.MapKpa = 100;
    mirror.Live.TpsPercent = 5;
    mirror.Live.AfrX10 = 147;
    page.RefreshAnaloguePage();
    // Makes sure there is a text to clear; otherwise the blank labels checked below could simply
    // never have been filled.
    ASSERT_EQ(page.CurrentMAPText->text(), "100 kPa");

    // The live values keep their earlier numbers through both passes, so it is the flags that
    // blank the texts. The edit is checked in the same refresh because it depends on the image,
    // not on a responding ECU.
    for (std::uint32_t flags : {std::uint32_t{PortOpen}, std::uint32_t{0}}) {
        mirror.LinkFlags = flags;
        Raw(mirror).MarkAll(Clean);
        Raw(mirror).SetWord(4286, 321);
        Raw(mirror).MarkRange(4286, 2, Fresh);
        page.RefreshAnaloguePage();
        for (QLabel* l :
             {page.CurrentMAPText, page.CurrentTPSText, page.CurrentLoadText, page.CurrentAFRText})
            EXPECT_EQ(l->text(), "") << l->objectName().toStdString() << " flags " << flags;
        EXPECT_EQ(page.MAPLR->value(), 321);
    }
}

TEST_F(AnalogueFixture, TheMeasurementRangeFollowsTheOxygenSensorType)
{
    // Indexed by the sensor type. The last entry is for type 7, one past the list of seven: no
    // item is selected and the text is empty, which is different from the "none" of types 0, 5 and
    // 6.
    const char* want[] = {"none",        "14.0 - 15.5", "10.0 - 20.0", "11.0 - 17.0",
                          "10.0 - 19.0", "none",        "none",        ""};
    for (int type = 0; type < 8; ++type) {
        Raw(mirror).MarkAll(Clean);
        Raw(mirror).SetByte(4294, static_cast<std::uint8_t>(type));
        Raw(mirror).SetState(4294, Fresh);
        page.RefreshAnaloguePage();
        EXPECT_EQ(page.EgoType->currentIndex(), type < 7 ? type : -1);
        EXPECT_EQ(page.AFRRangeText->text().toStdString(), want[type]) << "type " << type;
        EXPECT_EQ(mirror.State(4294), Clean);
    }
    Raw(mirror).MarkAll(Clean);
    // Type 7 left the text blank, and no byte is Fresh now. The range must still match item 3, so
    // it follows the list's current item and does not wait for a byte to arrive.
    page.EgoType->setCurrentIndex(3);  // as a choice the ECU has not taken yet
    page.RefreshAnaloguePage();
    EXPECT_EQ(page.AFRRangeText->text(), "11.0 - 17.0");
}

}  // namespace
