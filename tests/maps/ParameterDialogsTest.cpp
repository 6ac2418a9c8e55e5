// The four closed-loop and adaptive parameter dialogs on real widgets:
// loading by each unit rule and the load-dependent captions, the store order
// of "Apply" through the dialog write primitives, the bits of the shared mode
// byte, the maximum integral correction, and Apply / OK / Cancel.
#include "maps/AdaptiveFuel.h"
#include "maps/AdaptiveIgn.h"
#include "maps/ClosedLoopFuel.h"
#include "maps/ClosedLoopIgn.h"
#include "mirror/BoundControls.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The range the refresh hook scans, from the shared mode byte at 4112 to the high byte of the word
// at 4152. The maximum MAP word at 4096 lies outside it, as the dialogs only read it here.
constexpr int kFirst = 4112;
constexpr int kLast = 4153;

// Puts the four dialogs on one shared image and records what they store. A test fills the image
// through raw access, loads a dialog, edits its controls and calls a button handler, then compares
// the image bytes, their sync states and the refresh log.
class DialogFixture : public testing::Test {
protected:
    // A byte stored through the dialog primitives is Fresh only while the refresh runs and
    // WritePending afterwards, so this hook is the one place where the order of the stores can be
    // seen. Within one call offsets are added in ascending order; across calls the log follows the
    // stores.
    DialogFixture()
    {
        // What RefreshAll would see: the offsets that are Fresh while it runs.
        bound.SetRefreshAll([this] {
            for (int k = kFirst; k <= kLast; ++k)
                if (mirror.State(k) == Fresh)
                    refreshed.push_back(k);
        });
    }

    // Values are cut to a byte, so a negative temperature is given in its stored form: 0xF6 stands
    // for -10. Raw writes leave no pending mark, which lets the tests blame every mark on a
    // dialog.
    void SetBytes(std::initializer_list<std::pair<int, int>> bytes)
    {
        for (auto [k, v] : bytes) Raw(mirror).SetByte(k, static_cast<std::uint8_t>(v));
    }
    // Scans the whole image, not just the dialogs' range, so a write to a wrong offset shows up
    // too. The result is ascending and free of duplicates, and expected lists must have the same
    // form.
    std::vector<int> NotClean() const
    {
        std::vector<int> out;
        for (int k = 0; k < kImageSize; ++k)
            if (mirror.State(k) != Clean)
                out.push_back(k);
        return out;
    }

    // Declaration order matters from here on: the reference needs the owned image, the bindings
    // need the reference, and the dialogs need the bindings. Destruction runs the other way, so
    // the dialogs go first.
    std::unique_ptr<EcuMirror> owned = std::make_unique<EcuMirror>();
    EcuMirror& mirror = *owned;
    BoundControls bound{mirror};
    // Grows with every refresh and is never cleared by the fixture; a test clears it just before
    // the step it wants to observe.
    std::vector<int> refreshed;
    TClosedLoopFuelForm closedLoopFuel{bound};
    TFuelAdaptiveForm adaptiveFuel{bound};
    TClosedLoopIgnForm closedLoopIgn{bound};
    TAdaptiveIgnForm adaptiveIgn{bound};
};

std::string Name(const QObject* o) { return o->objectName().toStdString(); }

// --- loading ---------------------------------------------------------------

struct LoadCase {
    QSpinBox* spin;
    // The value expected on screen, after unit conversion and after the control's own range has
    // cut it.
    int shown;
};

TEST_F(DialogFixture, EveryControlIsLoadedByItsUnitRule)
{
    // A nonzero maximum also sets the scale of the load tolerances, so it has to be in the image
    // before any dialog loads.
    Raw(mirror).SetWord(4096, 200);  // maximum MAP, kPa
    SetBytes({{4114, 0xF6}, {4115, 10},  {4135, 0xF6}, {4134, 110},  {4126, 51},   {4127, 102},
              {4129, 23},   {4128, 5},   {4133, 60},   {4132, 0x80}, {4122, 123},  {4123, 255},
              {4125, 4},    {4124, 0},   {4136, 99},   {4137, 11},   {4140, 51},   {4141, 102},
              {4145, 0xF6}, {4144, 100}, {4138, 127},  {4139, 0},    {4143, 0x7F}, {4142, 0x81},
              {4147, 200},  {4146, 62}});
    Raw(mirror).SetWord(4116, 512);
    Raw(mirror).SetWord(4118, 110);
    Raw(mirror).SetWord(4120, 6500);
    Raw(mirror).SetWord(4130, 1500);
    Raw(mirror).SetWord(4148, 20000);
    Raw(mirror).SetWord(4150, 7000);
    Raw(mirror).SetWord(4152, 6000);
    for (ParameterDialog* d : std::initializer_list<ParameterDialog*>{
             &closedLoopFuel, &adaptiveFuel, &closedLoopIgn, &adaptiveIgn})
        d->LoadParameterDialog();

    // Several stored values can share one display. Maximum advance is 5 counts to a degree, so the
    // stored 62 is 12.4 and shows as 12, and the delay counts 4 and 5 both show as 200.
    // Temperatures are signed bytes, so 0x80 shows as -128. Both fuel dialogs read their minimum
    // converge temperature from 4135.
    const LoadCase cases[] = {
        {closedLoopFuel.AFRPROP, -10},
        {closedLoopFuel.AFRINT, 10},
        {closedLoopFuel.AFRMaxInt, 20},
        {closedLoopFuel.MaxLoadClosed, 110},
        {closedLoopFuel.MaxRPMEdit, 6500},
        {closedLoopFuel.MinTempConverge, -10},
        {adaptiveFuel.MinTempConverge, -10},
        {adaptiveFuel.MaxTempConverge, 110},
        {adaptiveFuel.RPMTolSlowFuel, 100},
        {adaptiveFuel.LoadTolSlowFuel, 5},
        {adaptiveFuel.SlowDelayFuel, 1000},
        {adaptiveFuel.SlowIntFuel, 200},
        {adaptiveFuel.MinTempRapid, 60},
        {adaptiveFuel.MaxTempRapid, -128},
        {adaptiveFuel.RPMTolRapidFuel, 240},
        {adaptiveFuel.LoadTolRapidFuel, 12},
        {adaptiveFuel.RapidDelayFuel, 200},
        {adaptiveFuel.RapidIntFuel, 0},
        {adaptiveFuel.MinLearnRPM, 1500},
        {closedLoopIgn.PropKnock, 99},
        {closedLoopIgn.KnockPersistence, 500},
        {closedLoopIgn.MaxRPMKnock, 6000},
        {adaptiveIgn.RPMTolSlowIgn, 100},
        {adaptiveIgn.LoadTolSlowIgn, 5},
        {adaptiveIgn.MinSlowConvIgnTemp, -10},
        {adaptiveIgn.MaxSlowConvIgnTemp, 100},
        {adaptiveIgn.RPMTolRapidIgn, 248},
        {adaptiveIgn.LoadTolRapidIgn, 0},
        {adaptiveIgn.MinRapidIgnTemp, 127},
        {adaptiveIgn.MaxRapidIgnTemp, -127},
        {adaptiveIgn.ThresholdIgn, 127},  // 200 is beyond the range
        {adaptiveIgn.MaxAdvance, 12},
        {adaptiveIgn.MinRPMLearnIgn, 16000},  // 20000 is beyond the range
        {adaptiveIgn.MaxRPMLearnIgn, 7000},
    };
    for (const LoadCase& c : cases) EXPECT_EQ(c.spin->value(), c.shown) << Name(c.spin);
    // Filling the controls changes their values, but that must not count as an edit, so Apply
    // stays disabled.
    for (ParameterDialog* d : std::initializer_list<ParameterDialog*>{
             &closedLoopFuel, &adaptiveFuel, &closedLoopIgn, &adaptiveIgn})
        EXPECT_FALSE(d->ApplyButton->isEnabled()) << Name(d);
    EXPECT_TRUE(NotClean().empty()) << "loading marks nothing";
}

// The load tolerances follow the load axis: kPa with a maximum MAP, else %
// throttle on a scale of 100.
TEST_F(DialogFixture, LoadCaptionsAndScaleFollowTheMaximumMap)
{
    struct Case {
        int maxMap;
        const char* tolerance;
        const char* maxLoad;
        int shown;  // of 102 counts
    };
    // The same 102 counts follow the scale: 5 at 200 kPa, twice that at 400. A maximum of 0 means
    // a scale of 100, where half of 5 shows as 2.
    const Case cases[] = {
        {200, "Load Tolerance (kPa):", "Maximum load (MAP kPa):", 5},
        {0, "Load Tolerance (% TPS):", "Maximum load (TPS %):", 2},
        {400, "Load Tolerance (kPa):", "Maximum load (MAP kPa):", 10},
    };
    SetBytes({{4127, 102}, {4123, 102}, {4141, 102}, {4139, 102}});
    for (const Case& c : cases) {
        Raw(mirror).SetWord(4096, static_cast<std::uint16_t>(c.maxMap));
        // Captions and scale are worked out on loading, so each case has to load the dialogs again
        // after changing the maximum.
        adaptiveFuel.LoadParameterDialog();
        adaptiveIgn.LoadParameterDialog();
        closedLoopFuel.LoadParameterDialog();
        for (QSpinBox* spin : {adaptiveFuel.LoadTolSlowFuel, adaptiveFuel.LoadTolRapidFuel,
                               adaptiveIgn.LoadTolSlowIgn, adaptiveIgn.LoadTolRapidIgn}) {
            EXPECT_EQ(spin->value(), c.shown) << Name(spin) << " at " << c.maxMap;
        }
        std::vector<std::string> tolCaptions;
        for (ParameterDialog* d :
             std::initializer_list<ParameterDialog*>{&adaptiveFuel, &adaptiveIgn})
            for (QLabel* l : d->findChildren<QLabel*>())
                if (l->text().startsWith("Load Tolerance"))
                    tolCaptions.push_back(l->text().toStdString());
        // Each adaptive dialog has two tolerance captions, slow and rapid. Comparing all four at
        // once catches one that kept the text of the previous case.
        EXPECT_EQ(tolCaptions, std::vector<std::string>(4, c.tolerance)) << c.maxMap;
        const auto labels = closedLoopFuel.findChildren<QLabel*>();
        // The label is found through the control it belongs to, because its text is the very thing
        // that changes.
        const bool found = std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
            return l->buddy() == closedLoopFuel.MaxLoadClosed && l->text() == c.maxLoad;
        });
        EXPECT_TRUE(found) << c.maxMap;
    }
}

// --- Apply -----------------------------------------------------------------

// Whatever the image holds - values no control can show exactly, values
// beyond a range - Apply and OK without an edit store nothing.
TEST_F(DialogFixture, ApplyWithNothingChangedStoresNothing)
{
    // Each seed gives another byte pattern. The factor 37 is odd, so the bytes from 4096 to 4153
    // all differ from one another, and the maximum MAP word changes with the seed as well.
    for (int seed : {0x00, 0xFF, 0x5A, 0x17, 0xA4}) {
        for (int k = 4096; k <= kLast; ++k)
            Raw(mirror).SetByte(k, static_cast<std::uint8_t>(seed ^ (k * 37)));
        const auto before = mirror.SettingsImage();
        Raw(mirror).MarkAll(Clean);
        refreshed.clear();
        for (ParameterDialog* d : std::initializer_list<ParameterDialog*>{
                 &closedLoopFuel, &adaptiveFuel, &closedLoopIgn, &adaptiveIgn}) {
            // A plain write-back of the shown values would fail here: an advance byte of 62 shows
            // as 12, which would be stored as 60. Only controls that differ from what was loaded
            // may be stored.
            d->LoadParameterDialog();
            d->ApplyButtonClick();
            d->OKButtonClick();
        }
        // Three checks, because storing an equal value would leave the image as it was and show
        // only as a pending mark or a refresh.
        EXPECT_EQ(mirror.SettingsImage(), before) << "seed " << seed;
        EXPECT_TRUE(NotClean().empty()) << "seed " << seed;
        EXPECT_TRUE(refreshed.empty()) << "seed " << seed;
    }
}

// Splits a dialog's stores by how they can be observed. Those through the primitives are checked
// in exact order; the direct ones cause no refresh, so only their pending marks are checked.
struct OrderCase {
    ParameterDialog* dialog;
    std::vector<int> refreshOrder;  // the offsets stored through the dialog primitives
    std::vector<int> direct;        // stored into the image without a refresh
};

TEST_F(DialogFixture, ApplyStoresEveryChangedControlInTheDialogsOrder)
{
    Raw(mirror).SetWord(4096, 200);
    // The lists follow the dialogs' order, not the offsets: 4137 comes before 4136, for example.
    // Each adaptive dialog has two flags in the mode byte, yet 4112 appears once, so both bits go
    // out in one store.
    const OrderCase cases[] = {
        {&closedLoopFuel, {4118, 4119, 4120, 4121}, {4114, 4115, 4116, 4117, 4135}},
        {&adaptiveFuel,
         {4135, 4134, 4126, 4127, 4129, 4128, 4133, 4132, 4122, 4123, 4125, 4124, 4112, 4130, 4131},
         {}},
        {&closedLoopIgn, {4137, 4136, 4152, 4153}, {}},
        {&adaptiveIgn,
         {4140, 4141, 4145, 4144, 4138, 4139, 4143, 4142, 4147, 4146, 4148, 4149, 4150, 4151, 4112},
         {}},
    };
    for (const OrderCase& c : cases) {
        // The dialogs share offsets 4112 and 4135, so marks left by an earlier case would
        // otherwise be counted for this one.
        Raw(mirror).MarkAll(Clean);
        c.dialog->LoadParameterDialog();
        // Every control a step away from what it was loaded with.
        for (QSpinBox* spin : c.dialog->findChildren<QSpinBox*>())
            spin->setValue(spin->value() == spin->maximum() ? spin->minimum() : spin->maximum());
        for (QCheckBox* box : c.dialog->findChildren<QCheckBox*>()) box->toggle();
        EXPECT_TRUE(c.dialog->ApplyButton->isEnabled()) << Name(c.dialog);
        // Cleared after the edits, so the log holds only what Apply itself stored.
        refreshed.clear();
        c.dialog->ApplyButtonClick();
        EXPECT_FALSE(c.dialog->ApplyButton->isEnabled()) << Name(c.dialog);
        EXPECT_EQ(refreshed, c.refreshOrder) << Name(c.dialog);
        std::vector<int> pending = c.refreshOrder;
        pending.insert(pending.end(), c.direct.begin(), c.direct.end());
        // Sorted and made unique to match the form in which the pending offsets are collected; the
        // order was already checked above.
        std::sort(pending.begin(), pending.end());
        pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
        std::vector<int> got = NotClean();
        EXPECT_EQ(got, pending) << Name(c.dialog);
        for (int k : got) EXPECT_EQ(mirror.State(k), WritePending) << Name(c.dialog) << " " << k;
    }
}

TEST_F(DialogFixture, TheStoredFormsOfTheUnitRules)
{
    Raw(mirror).SetWord(4096, 200);
    adaptiveFuel.LoadParameterDialog();
    // These are the loading rules run backwards: 100 is stored as 51 and 240 as 123, the same
    // pairs the loading test uses. A change to one direction needs the matching change in the
    // other.
    adaptiveFuel.RPMTolSlowFuel->setValue(100);
    adaptiveFuel.RPMTolRapidFuel->setValue(240);
    adaptiveFuel.LoadTolSlowFuel->setValue(5);
    adaptiveFuel.SlowDelayFuel->setValue(1000);
    adaptiveFuel.MinTempRapid->setValue(-10);
    adaptiveFuel.MinLearnRPM->setValue(1700);
    adaptiveFuel.ApplyButtonClick();
    EXPECT_EQ(mirror.Byte(4126), 51);
    EXPECT_EQ(mirror.Byte(4122), 123);
    EXPECT_EQ(mirror.Byte(4127), 102);
    EXPECT_EQ(mirror.Byte(4129), 23);
    EXPECT_EQ(mirror.Byte(4133), 0xF6);
    EXPECT_EQ(mirror.Word(4130), 1700);

    adaptiveIgn.LoadParameterDialog();
    adaptiveIgn.MaxAdvance->setValue(12);
    adaptiveIgn.RPMTolSlowIgn->setValue(250);  // beyond a byte's 127 counts: cut
    adaptiveIgn.MinSlowConvIgnTemp->setValue(-10);
    adaptiveIgn.OKButtonClick();
    // 12 degrees at 5 counts each. Loading accepts 62 for the same display, but an edited value is
    // stored as the exact multiple.
    EXPECT_EQ(mirror.Byte(4146), 60);
    EXPECT_EQ(mirror.Byte(4140), 127);
    EXPECT_EQ(mirror.Byte(4145), 0xF6);
    // Loading again proves that the sign survives the trip through the byte: -10 is stored as
    // 0xF6, which read as unsigned would be 246.
    adaptiveIgn.LoadParameterDialog();
    EXPECT_EQ(adaptiveIgn.MinSlowConvIgnTemp->value(), -10) << "-10 °C shown again";
    EXPECT_EQ(adaptiveIgn.MaxAdvance->value(), 12);
}

// --- the shared mode byte --------------------------------------------------

struct FlagCase {
    ParameterDialog* dialog;
    QCheckBox* box;
    // Before and after differ in a single bit: 0x20 for Monotonic, 0x10 for UpdateOtherParts, 0x80
    // for AlwaysOn and 0x40 for IgnMonotonic. Each box is tried once from clear and once from set,
    // among differing neighbour bits.
    int before;
    int after;
};

TEST_F(DialogFixture, EachDialogRewritesOnlyItsOwnBitsOfTheModeByte)
{
    const FlagCase cases[] = {
        {&adaptiveFuel, adaptiveFuel.Monotonic, 0xC6, 0xE6},
        {&adaptiveFuel, adaptiveFuel.Monotonic, 0x3F, 0x1F},
        {&adaptiveFuel, adaptiveFuel.UpdateOtherParts, 0x06, 0x16},
        {&adaptiveFuel, adaptiveFuel.UpdateOtherParts, 0xFF, 0xEF},
        {&adaptiveIgn, adaptiveIgn.AlwaysOn, 0x35, 0xB5},
        {&adaptiveIgn, adaptiveIgn.AlwaysOn, 0xFF, 0x7F},
        {&adaptiveIgn, adaptiveIgn.IgnMonotonic, 0x0A, 0x4A},
        {&adaptiveIgn, adaptiveIgn.IgnMonotonic, 0xC0, 0x80},
    };
    for (const FlagCase& c : cases) {
        Raw(mirror).SetByte(4112, static_cast<std::uint8_t>(c.before));
        Raw(mirror).MarkAll(Clean);
        // The box must be loaded first, so that the click turns the stored bit over: 0xC6 has 0x20
        // clear, and the click sets it to give 0xE6.
        c.dialog->LoadParameterDialog();
        QTest::mouseClick(c.box, Qt::LeftButton);
        EXPECT_TRUE(c.dialog->ApplyButton->isEnabled());
        refreshed.clear();
        c.dialog->ApplyButtonClick();
        EXPECT_EQ(mirror.Byte(4112), c.after) << Name(c.box) << " from " << c.before;
        EXPECT_EQ(mirror.State(4112), WritePending) << Name(c.box);
        EXPECT_EQ(refreshed, std::vector<int>{4112}) << Name(c.box);
    }
}

// --- the closed-loop fuel dialog -------------------------------------------

TEST_F(DialogFixture, MaxIntegralCorrectionIsStoredForTheIntegralGain)
{
    struct Case {
        int gain;
        int percent;
        int wordBefore;
        int wordAfter;
    };
    // The word is 256 x percent / gain: 256 x 20 / 10 = 512, and with a gain of 20 it is 256. A
    // gain of zero or below has no usable result, so the old word is kept.
    const Case cases[] = {
        {10, 20, 0, 512},
        {20, 20, 512, 256},   // the gain alone changed: 20 % kept
        {0, 20, 700, 700},    // no division by zero: the word stays
        {-10, 25, 700, 700},  // nor a wrapped one
    };
    for (const Case& c : cases) {
        // Each case starts from a gain of 10, since the percentage shown on loading depends on the
        // gain as well as on the word.
        Raw(mirror).SetByte(4115, 10);
        Raw(mirror).SetWord(4116, static_cast<std::uint16_t>(c.wordBefore));
        Raw(mirror).MarkAll(Clean);
        closedLoopFuel.LoadParameterDialog();
        closedLoopFuel.AFRINT->setValue(c.gain);
        closedLoopFuel.AFRMaxInt->setValue(c.percent);
        closedLoopFuel.ApplyButtonClick();
        EXPECT_EQ(mirror.Word(4116), c.wordAfter) << "gain " << c.gain << ", " << c.percent << " %";
        // The gain is stored even when the word is left alone, and is read back as signed for the
        // -10 case.
        EXPECT_EQ(static_cast<std::int8_t>(mirror.Byte(4115)), c.gain);
        const bool stored = c.wordAfter != c.wordBefore;
        EXPECT_EQ(mirror.State(4116), stored ? WritePending : Clean) << "gain " << c.gain;
        EXPECT_EQ(mirror.State(4117), stored ? WritePending : Clean) << "gain " << c.gain;
    }
    // The last case left a gain of -10. It goes back to 10 first, so that 512 x 10 / 256 shows as
    // 20.
    closedLoopFuel.AFRINT->setValue(10);
    closedLoopFuel.ApplyButtonClick();
    Raw(mirror).SetWord(4116, 512);
    closedLoopFuel.LoadParameterDialog();
    EXPECT_EQ(closedLoopFuel.AFRMaxInt->value(), 20);
}

// "Never close the loop" is entered as -1 and stored as 0xFFFF; it must come
// back as -1, not as the range's 400 that OK would then store.
TEST_F(DialogFixture, MaximumLoadOfMinusOneShowsAgainAsMinusOne)
{
    closedLoopFuel.LoadParameterDialog();
    closedLoopFuel.MaxLoadClosed->setValue(-1);
    closedLoopFuel.OKButtonClick();
    EXPECT_EQ(mirror.Word(4118), 0xFFFF);
    EXPECT_EQ(closedLoopFuel.result(), QDialog::Accepted);
    // The control still holds the typed -1, so without loading again the next check would prove
    // nothing about the stored word.
    closedLoopFuel.LoadParameterDialog();
    EXPECT_EQ(closedLoopFuel.MaxLoadClosed->value(), -1);
}

TEST_F(DialogFixture, CancelStoresNothingAndKeepsWhatApplyStored)
{
    closedLoopIgn.LoadParameterDialog();
    closedLoopIgn.PropKnock->setValue(30);
    closedLoopIgn.ApplyButtonClick();
    // Edited after Apply and never applied, so this is the one value Cancel has to drop.
    closedLoopIgn.MaxRPMKnock->setValue(7000);
    closedLoopIgn.CancelButtonClick();
    EXPECT_EQ(closedLoopIgn.result(), QDialog::Rejected);
    EXPECT_EQ(mirror.Byte(4136), 30);
    EXPECT_EQ(mirror.Word(4152), 0);
    // Cancel does not undo Apply: the byte stored earlier keeps its value and its pending mark,
    // and nothing else is marked.
    EXPECT_EQ(NotClean(), std::vector<int>{4136});
    closedLoopIgn.LoadParameterDialog();
    EXPECT_EQ(closedLoopIgn.MaxRPMKnock->value(), 0) << "reopening shows the image, not the edit";
}

TEST_F(DialogFixture, CaptionsGroupsAndButtons)
{
    EXPECT_EQ(closedLoopFuel.windowTitle(), "Closed Loop Fuel Control");
    EXPECT_EQ(adaptiveFuel.windowTitle(), "Adaptive Fuel Parameters");
    EXPECT_EQ(closedLoopIgn.windowTitle(), "Closed Loop Ignition");
    EXPECT_EQ(adaptiveIgn.windowTitle(), "Adaptive Ignition Parameters");
    // Titles come in the order the group boxes were added to the dialog, so swapping two groups
    // fails the comparison. The trailing blanks in some titles are part of the text.
    auto groups = [](const QWidget& d) {
        std::vector<std::string> out;
        for (QGroupBox* g : d.findChildren<QGroupBox*>()) out.push_back(g->title().toStdString());
        return out;
    };
    EXPECT_EQ(groups(closedLoopFuel),
              (std::vector<std::string>{"Control Parameters ", "Closed Loop Conditions"}));
    EXPECT_EQ(groups(adaptiveFuel),
              (std::vector<std::string>{"Slow Converge Parameters ", "Rapid Learn Parameters "}));
    EXPECT_EQ(groups(adaptiveIgn),
              (std::vector<std::string>{"Slow Converge Parameters ", "Rapid Learn Parameters "}));
    EXPECT_EQ(adaptiveFuel.Monotonic->text(), "Ensure higher loads have more fuel");
    EXPECT_EQ(adaptiveIgn.AlwaysOn->text(), "Always sense torque");
    for (ParameterDialog* d : std::initializer_list<ParameterDialog*>{
             &closedLoopFuel, &adaptiveFuel, &closedLoopIgn, &adaptiveIgn}) {
        EXPECT_EQ(d->ApplyButton->text(), "Apply");
        // The default button is the one Enter presses in a dialog, so Enter confirms with OK
        // rather than Apply or Cancel.
        EXPECT_TRUE(d->OKButton->isDefault()) << Name(d);
        EXPECT_EQ(d->CancelButton->text(), "Cancel");
    }
}

}  // namespace
