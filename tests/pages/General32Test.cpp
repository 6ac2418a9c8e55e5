// The correction tables dialog on real widgets: the table of kinds, loading
// every kind from the mirror, the Apply / OK / Cancel rules, the graph, and
// the learn click against the simulated ECU over a pseudo-terminal.
#include "pages/General32.h"

#include "link/ECUBridge.h"
#include "mirror/BoundControls.h"
#include "sim/EcuSimulator.h"
#include "support/RawMirror.h"
#include "support/WaitForTransfers.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Runs the correction tables dialog against an in-memory mirror and then against a simulated ECU,
// comparing widget values, image bytes and per-byte transfer states. Expected offsets, widths and
// factors come mainly from a second, hand-written layout list, so a slip in the production table
// does not confirm itself. Tests put stored values into the image first and call Load afterwards,
// because the edits take their values from the mirror at that moment. Apply and OK move changed
// points back as pending writes and raise a shared refresh counter. With the simulator attached,
// poll cycles must then run before its memory shows those writes.
const CorrectionTableKind& KindRow(int kind) { return CorrectionTableKinds()[kind]; }

// Each kind as the ECU lays it out, written out apart from the table under
// test: first ImageOffset, points, bytes per point, stored = shown × factor,
// and the edit range in shown units.
struct KindLayout {
    int offset;
    int points;
    int width;
    int factor;
    int min;
    int max;
    // Words do not count as signed here, whatever their limits; a byte does as soon as its minimum
    // is below zero. The -50 to 127 kinds are therefore read back as signed bytes.
    bool Signed() const { return width == 1 && min < 0; }
    int OffsetOf(int k) const { return offset + k * width; }
};
// clang-format off
constexpr KindLayout kLayouts[kCorrectionKindCount] = {
    {3424, 32, 1, 1, 0, 255},     {3072, 32, 1, 1, -128, 127}, {3168, 32, 1, 1, -128, 127},
    {3200, 32, 1, 5, -25, 25},    {3232, 32, 1, 5, -25, 25},   {3104, 32, 2, 150, 0, 400},
    {3264, 32, 1, 1, 0, 255},     {3296, 32, 1, 1, -128, 127}, {3328, 32, 2, 1, 0, 3000},
    {3476, 32, 2, 1, 0, 4095},    {3540, 32, 2, 1, 0, 4095},   {3604, 32, 2, 1, 0, 4095},
    {3820, 32, 1, 1, 0, 255},     {3780, 16, 1, 1, 0, 255},    {3796, 16, 1, 1, 0, 255},
    {3668, 32, 1, 1, -50, 127},   {3700, 32, 1, 1, -50, 127},
};
// clang-format on

class General32Fixture : public testing::Test {
protected:
    // The dialog's stores are expected to call the refresh-all hook once per written point, so
    // counting the calls tells a test how many points went out, not how many bytes.
    General32Fixture()
    {
        bound.SetRefreshAll([this] { ++refreshes; });
    }

    // Writes the stored value of point k of a kind straight into the image.
    void SetStored(int kind, int k, int stored)
    {
        // The row under test decides between byte and word here. A negative value goes in as two's
        // complement: -13 masked with 0xFF is stored as 243.
        const CorrectionTableKind& row = KindRow(kind);
        if (row.Storage() == TableStorage::Word)
            Raw(mirror).SetWord(row.ImageOffsetOf(k), static_cast<std::uint16_t>(stored));
        else
            Raw(mirror).SetByte(row.ImageOffsetOf(k), static_cast<std::uint8_t>(stored & 0xFF));
    }
    // Collects the offsets in ascending order, so tests can compare against a plain list. A byte
    // waiting to be read counts as well as one waiting to be written, since the test is only for
    // not being Clean.
    std::vector<int> PendingOffsets() const
    {
        std::vector<int> out;
        for (int k = 0; k < kImageSize; ++k)
            if (mirror.State(k) != Clean)
                out.push_back(k);
        return out;
    }

    // The declaration order matters: the mirror reference comes from ecu, bound is built on the
    // mirror, and form takes both bound and ecu. Destruction runs in reverse, so the dialog goes
    // before the objects it was given.
    TBigECU ecu;
    EcuMirror& mirror = ecu.Mirror();
    BoundControls bound{mirror};
    int refreshes = 0;
    TGeneral32Form form{bound, ecu, nullptr};
};

// --- the table of kinds ----------------------------------------------------

TEST(CorrectionTableKinds, RowsFitTheImageAndNeverOverlap)
{
    // One slot per image byte holds the kind that claimed it, with -1 for free. Neighbouring
    // tables may touch: 32 words from 3104 end at 3167, and the next table starts at 3168.
    std::vector<int> owner(kImageSize, -1);
    for (int kind = 0; kind < kCorrectionKindCount; ++kind) {
        const CorrectionTableKind& row = KindRow(kind);
        SCOPED_TRACE(row.caption);
        const int span = row.points * row.Width();
        // This has to be a fatal check, because the loop below indexes owner with these offsets
        // and would run past the vector for a row outside the image.
        ASSERT_TRUE(EcuMirror::InImage(row.imageOffset, span));
        for (int k = row.imageOffset; k < row.imageOffset + span; ++k) {
            EXPECT_EQ(owner[k], -1) << "offset " << k << " already belongs to kind " << owner[k];
            owner[k] = kind;
        }
        // Words are whole registers, which the learn click writes directly.
        if (row.Storage() == TableStorage::Word) {
            // A register number is the byte offset divided by two, so an odd offset would make a
            // word straddle two registers. For example, offset 3496 is register 1748.
            EXPECT_EQ(row.imageOffset % 2, 0);
        }
    }
}

TEST(CorrectionTableKinds, EveryValueAUserCanEnterFitsItsStorage)
{
    for (const CorrectionTableKind& row : CorrectionTableKinds()) {
        SCOPED_TRACE(row.caption);
        // The limits are in shown units, so they are scaled before being compared with the
        // storage. An ignition trim of ±25 becomes ±125 and fits a signed byte; crank fuel of 400
        // becomes 60000 and fits a word.
        const int lo = row.min * row.factor;
        const int hi = row.max * row.factor;
        switch (row.Storage()) {
        case TableStorage::SignedByte:
            EXPECT_GE(lo, -128);
            EXPECT_LE(hi, 127);
            break;
        case TableStorage::Word:
            EXPECT_GE(lo, 0);
            EXPECT_LE(hi, 65535);
            break;
        case TableStorage::UnsignedByte:
            EXPECT_GE(lo, 0);
            EXPECT_LE(hi, 255);
            break;
        }
        // The grid's 10 intervals of 35 pixels are 50 × scale value units;
        // one label step per interval, every label exact in tenths.
        EXPECT_EQ(row.StepTenths() * row.divisor, 50 * row.scale);
        EXPECT_EQ(row.top * 10 % row.divisor, 0);
    }
}

TEST(CorrectionTableKinds, StorageFollowsTheLimits)
{
    using enum TableStorage;
    // The position in this list is the kind number, so the order must stay that of the table. The
    // last two kinds are signed because their range starts at -50.
    const TableStorage want[kCorrectionKindCount] = {
        UnsignedByte, SignedByte,   SignedByte,   SignedByte, SignedByte, Word,
        UnsignedByte, SignedByte,   Word,         Word,       Word,       Word,
        UnsignedByte, UnsignedByte, UnsignedByte, SignedByte, SignedByte};
    for (int kind = 0; kind < kCorrectionKindCount; ++kind)
        EXPECT_EQ(KindRow(kind).Storage(), want[kind]) << "kind " << kind;
}

TEST(CorrectionTableKinds, AxisLabels)
{
    struct Case {
        TableAxis axis;
        int k;
        const char* label;
    };
    // The cases pin both ends and the step of each axis. Temperature is -30 + 5k, so point 6 gives
    // 0 and point 31 gives 125; engine speed is 500k; battery is 7.0 + 0.5k with one decimal.
    const Case cases[] = {
        {TableAxis::Temperature, 0, "-30"},  {TableAxis::Temperature, 6, "0"},
        {TableAxis::Temperature, 10, "20"},  {TableAxis::Temperature, 28, "110"},
        {TableAxis::Temperature, 31, "125"}, {TableAxis::EngineSpeed, 0, "0"},
        {TableAxis::EngineSpeed, 1, "500"},  {TableAxis::EngineSpeed, 31, "15500"},
        {TableAxis::Battery, 0, "7.0"},      {TableAxis::Battery, 1, "7.5"},
        {TableAxis::Battery, 15, "14.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(PointLabelText(c.axis, c.k), c.label) << "point " << c.k;
}

// --- loading a kind ------------------------------------------------------------

class EveryKind : public General32Fixture, public testing::WithParamInterface<int> { };

TEST_P(EveryKind, LoadsTextsRangesAndValuesFromTheMirror)
{
    const int kind = GetParam();
    const CorrectionTableKind& row = KindRow(kind);
    const KindLayout& lay = kLayouts[kind];
    // A distinct shown value per point, inside the range, stored as the ECU
    // holds it.
    auto shown = [&](int k) { return lay.min + (k * 7) % (lay.max - lay.min + 1); };
    // Values are placed by kLayouts rather than by the row, so a wrong offset, width or factor in
    // the row shows up as a wrong edit. For kind 3, point 8 is shown as -25 + 56 % 51 = -20 and
    // stored as -100.
    for (int k = 0; k < lay.points; ++k) {
        const int stored = shown(k) * lay.factor;
        if (lay.width == 2)
            Raw(mirror).SetWord(lay.OffsetOf(k), static_cast<std::uint16_t>(stored));
        else
            Raw(mirror).SetByte(lay.OffsetOf(k), static_cast<std::uint8_t>(stored & 0xFF));
    }

    // The dialog must be on screen before the isVisible checks below, since Qt reports a child as
    // not visible while its window is hidden.
    form.show();
    ASSERT_TRUE(form.Load(kind));

    EXPECT_EQ(form.windowTitle(), QString(row.caption));
    EXPECT_EQ(form.Indep1->text(), QString(row.indep1));
    EXPECT_EQ(form.Dep1->text(), QString(row.dep1));
    EXPECT_EQ(form.Indep3->text(), QString(row.indep3));
    EXPECT_EQ(form.Dep3->text(), QString(row.dep3));
    EXPECT_EQ(form.Dep4->text(), QString(row.dep4));
    // A 32-point kind fills two columns and repeats the first column's headings over the second; a
    // 16-point kind hides the second pair of headings.
    const bool full = lay.points == 32;
    EXPECT_EQ(form.Indep2->isVisible(), full);
    EXPECT_EQ(form.Dep2->isVisible(), full);
    if (full) {
        EXPECT_EQ(form.Indep2->text(), QString(row.indep1));
        EXPECT_EQ(form.Dep2->text(), QString(row.dep1));
    }
    for (int k = 0; k < lay.points; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(form.Edit(k)->isVisible());
        EXPECT_EQ(form.Edit(k)->minimum(), lay.min);
        EXPECT_EQ(form.Edit(k)->maximum(), lay.max);
        EXPECT_EQ(form.Edit(k)->value(), shown(k));
        EXPECT_EQ(form.PointLabel(k)->text(), PointLabelText(row.axis, k));
        // A non-zero learn register is what makes a label clickable, and the hand cursor is the
        // visible sign of it.
        EXPECT_EQ(form.PointLabel(k)->cursor().shape(),
                  row.learnRegister ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // Filling the edits must not pass for a user's change: Apply stays off, no byte becomes
    // pending and no refresh is raised.
    EXPECT_FALSE(form.ApplyButton->isEnabled());
    EXPECT_TRUE(PendingOffsets().empty());
    EXPECT_EQ(refreshes, 0);
}

// The upper end of Range is exclusive, so the kinds run from 0 to 16, the same indexes kLayouts
// has.
INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, testing::Range(0, kCorrectionKindCount));

TEST_F(General32Fixture, SpotTextsOfTheKinds)
{
    struct Case {
        int kind;
        const char* caption;
        const char* indep1;
        const char* dep1;
        const char* dep4;
        int learnRegister;
    };
    // The three learn registers do not rise with the kind number: kinds 9, 10 and 11 use 4164,
    // 4162 and 4163. A zero marks a kind that cannot be learnt.
    const Case cases[] = {
        // clang-format off
        {0, "Set Asynchronous accelerator pump", "RPM", "Value (ms/10)", "ms", 0},
        {3, "Set Coolant ignition trim", "WT", "Deg", "Deg", 0},
        {6, "Set Idle position water temp", "WT", "Idle pos", "", 0},
        {9, "Set water temp ADC calibration (click the temperature to learn)", "WT", "ADC", "counts", 4164},
        {10, "Set air temp ADC calibration (click the temperature to learn)", "MAT", "ADC", "counts", 4162},
        {11, "Set aux temp ADC calibration (click the temperature to learn)", "AuxT", "ADC", "counts", 4163},
        {13, "Set Primary injector dead-time", "Batt", "Value (ms/100)", "ms", 0},
        {16, "Set Target VVT angle 2 (BTDC)", "RPM", "Deg", "Deg", 0},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(form.Load(c.kind));
        EXPECT_EQ(form.windowTitle(), QString(c.caption));
        EXPECT_EQ(form.Indep1->text(), QString(c.indep1));
        EXPECT_EQ(form.Dep1->text(), QString(c.dep1));
        EXPECT_EQ(form.Dep4->text(), QString(c.dep4));
        EXPECT_EQ(KindRow(c.kind).learnRegister, c.learnRegister);
    }
    EXPECT_EQ(KindRow(1).indep3, QString("Water Temperature (°C)"));
    EXPECT_EQ(KindRow(11).indep3, QString("Aux Temperature (°C)"));
}

TEST_F(General32Fixture, KindOutsideTheTableIsRefused)
{
    // A valid kind is loaded first so that the refused calls have something to leave alone; Kind()
    // must still be 4 afterwards. Index 17 is the first one past the end.
    ASSERT_TRUE(form.Load(4));
    EXPECT_FALSE(form.Load(17));
    EXPECT_FALSE(form.Load(-1));
    EXPECT_EQ(form.Kind(), 4);
    EXPECT_EQ(form.OpenKind(17), QDialog::Rejected);
}

// --- storing ---------------------------------------------------------------------

// The trims hold whole degrees in the edits and fifths in the image: a point
// the tuner did not touch keeps its stored fifth, a changed one is stored
// from its edit.
TEST_F(General32Fixture, IgnitionTrimHoldsWholeDegreesOnly)
{
    SetStored(kCoolantIgnitionTrim, 4, -13);
    SetStored(kCoolantIgnitionTrim, 5, 7);
    ASSERT_TRUE(form.Load(kCoolantIgnitionTrim));
    EXPECT_EQ(form.Edit(4)->value(), -2);  // -13 div 5, toward zero
    EXPECT_EQ(form.Edit(5)->value(), 1);

    // OK with nothing edited must leave -13 alone. Storing from the edit would write -2 × 5 = -10
    // and lose the odd fifths.
    form.OKButtonClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(static_cast<std::int8_t>(mirror.Byte(3204)), -13);
    EXPECT_TRUE(PendingOffsets().empty());

    ASSERT_TRUE(form.Load(kCoolantIgnitionTrim));
    form.Edit(4)->setValue(-3);
    form.Edit(5)->setValue(2);
    // Whether a point changed is judged by its value against the loaded one, not by whether the
    // edit was ever touched. Point 5 therefore keeps its stored 7 instead of becoming 1 × 5 = 5.
    form.Edit(5)->setValue(1);  // put back: untouched after all
    form.OKButtonClick();
    EXPECT_EQ(static_cast<std::int8_t>(mirror.Byte(3204)), -15);
    EXPECT_EQ(mirror.Byte(3205), 7);
    EXPECT_EQ(PendingOffsets(), std::vector<int>{3204});
    EXPECT_EQ(mirror.State(3204), WritePending);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(General32Fixture, IgnitionTrimRangeKeepsEveryEntryInTheByte)
{
    ASSERT_TRUE(form.Load(kAirTempIgnitionTrim));
    // The edit clamps the entry before it is scaled. Without the limit, -100 × 5 = -500 would be
    // cut to its low byte and read back as 12.
    form.Edit(0)->setValue(-100);
    form.Edit(1)->setValue(100);
    EXPECT_EQ(form.Edit(0)->value(), -25);
    EXPECT_EQ(form.Edit(1)->value(), 25);
    form.ApplyButtonClick();
    EXPECT_EQ(static_cast<std::int8_t>(mirror.Byte(3232)), -125);
    EXPECT_EQ(static_cast<std::int8_t>(mirror.Byte(3233)), 125);
}

TEST_F(General32Fixture, CrankFuelIsStoredInTicksAsAWord)
{
    SetStored(kCrankFuel, 7, 1500);
    // The other points get whole multiples of 150 as well, shown as k, so that an unwanted store
    // among them would have to come from a wrong comparison and not from rounding.
    for (int k = 0; k < 32; ++k)
        if (k != 7)
            SetStored(kCrankFuel, k, 150 * k);
    ASSERT_TRUE(form.Load(kCrankFuel));
    EXPECT_EQ(form.Edit(7)->value(), 10);

    form.Edit(7)->setValue(11);
    form.ApplyButtonClick();

    // A word point takes two bytes, so point 7 sits at 3118. Going from 1500 to 1650 marks both
    // bytes pending but raises only one refresh, because the point is stored as a unit.
    const int at = 3104 + 2 * 7;
    EXPECT_EQ(mirror.Word(at), 1650);
    EXPECT_EQ(PendingOffsets(), (std::vector<int>{at, at + 1}));
    EXPECT_EQ(mirror.State(at + 1), WritePending);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(General32Fixture, ApplyWritesOnlyChangedPointsEachWithARefresh)
{
    for (int k = 0; k < 32; ++k) SetStored(kAsynchronousPump, k, 10 + k);
    ASSERT_TRUE(form.Load(kAsynchronousPump));
    EXPECT_FALSE(form.ApplyButton->isEnabled());

    // The loaded values were 13 and 30, so both entries are real changes, and 0 and 200 lie inside
    // the 0 to 255 range. Point 4 is checked below as an untouched neighbour.
    form.Edit(3)->setValue(200);
    form.Edit(20)->setValue(0);
    EXPECT_TRUE(form.ApplyButton->isEnabled());
    form.ApplyButtonClick();

    EXPECT_EQ(PendingOffsets(), (std::vector<int>{3424 + 3, 3424 + 20}));
    EXPECT_EQ(mirror.Byte(3424 + 3), 200);
    EXPECT_EQ(mirror.Byte(3424 + 20), 0);
    EXPECT_EQ(mirror.Byte(3424 + 4), 14);
    EXPECT_EQ(refreshes, 2);
    // Once applied, the new values become what later edits are compared with. That is why the
    // button goes off and the second Apply stores nothing.
    EXPECT_FALSE(form.ApplyButton->isEnabled());

    // A second Apply finds nothing changed.
    form.ApplyButtonClick();
    EXPECT_EQ(refreshes, 2);
}

TEST_F(General32Fixture, CancelAndEscapeWriteNothing)
{
    for (int k = 0; k < 32; ++k) SetStored(kCoolantEnrichment, k, k - 16);
    // This is a copy of the image, not a reference, so the comparison at the end really sets the
    // old bytes against the new ones.
    const auto before = mirror.SettingsImage();

    form.show();
    ASSERT_TRUE(form.Load(kCoolantEnrichment));
    form.Edit(5)->setValue(99);
    form.CancelButtonClick();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());

    form.show();
    ASSERT_TRUE(form.Load(kCoolantEnrichment));
    EXPECT_EQ(form.Edit(5)->value(), 5 - 16);  // reopening reloads from the mirror
    form.Edit(6)->setValue(99);
    // The key goes to the edit, not to the dialog, to show that Escape still closes the window and
    // drops the entry while an edit has the input.
    QTest::keyClick(form.Edit(6), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());

    EXPECT_EQ(mirror.SettingsImage(), before);
    EXPECT_TRUE(PendingOffsets().empty());
    EXPECT_EQ(refreshes, 0);
}

TEST_F(General32Fixture, EnterInAnEditIsOk)
{
    form.show();
    ASSERT_TRUE(form.Load(kKnockOffset));
    form.Edit(2)->setFocus();
    // Selecting the old text makes the typed digits replace it; otherwise 42 would be added to the
    // value already there. Return then has to take over the typed text and accept the dialog in
    // one stroke.
    form.Edit(2)->selectAll();
    QTest::keyClicks(form.Edit(2), "42");
    QTest::keyClick(form.Edit(2), Qt::Key_Return);

    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(mirror.Byte(3820 + 2), 42);
    EXPECT_EQ(mirror.State(3820 + 2), WritePending);
}

TEST_F(General32Fixture, BatteryKindsShowSixteenPointsAndLeaveTheSecondColumnAlone)
{
    // Something in the second column from an earlier kind.
    ASSERT_TRUE(form.Load(kAsynchronousPump));
    // These two values are never stored, but they stay in the edits after Cancel. They serve as
    // markers: loading a 16-point kind must not refill or clear edits 16 to 31.
    form.Edit(16)->setValue(77);
    form.Edit(31)->setValue(88);
    form.CancelButtonClick();
    // The bytes just past the primary dead-time table are the secondary's.
    for (int k = 0; k < 16; ++k) {
        // Primary point 16 would fall on 3780 + 16 = 3796, which is secondary point 0. Distinct
        // values in both tables expose any store that runs on past point 15.
        SetStored(kPrimaryDeadTime, k, 100 + k);
        SetStored(kSecondaryDeadTime, k, 200 + k);
    }
    const auto before = mirror.SettingsImage();

    for (int kind : {kPrimaryDeadTime, kSecondaryDeadTime}) {
        SCOPED_TRACE(kind);
        form.show();
        ASSERT_TRUE(form.Load(kind));
        EXPECT_EQ(form.PointLabel(0)->text(), "7.0");
        EXPECT_EQ(form.PointLabel(15)->text(), "14.5");
        for (int k = 16; k < 32; ++k) {
            EXPECT_FALSE(form.PointLabel(k)->isVisible()) << k;
            EXPECT_FALSE(form.Edit(k)->isVisible()) << k;
        }
        EXPECT_FALSE(form.Indep2->isVisible());
        EXPECT_FALSE(form.Dep2->isVisible());
        EXPECT_EQ(form.Edit(16)->value(), 77);
        EXPECT_EQ(form.Edit(31)->value(), 88);
        // OK runs while the hidden edits hold 77 and 88, which match nothing in the image. Only
        // the points the kind has may be compared and stored, so the image must come out
        // unchanged.
        form.OKButtonClick();
    }
    EXPECT_EQ(mirror.SettingsImage(), before);
    EXPECT_TRUE(PendingOffsets().empty());

    // Back to a 32-point kind: the second column returns.
    form.show();
    ASSERT_TRUE(form.Load(kCoolantEnrichment));
    EXPECT_TRUE(form.Edit(31)->isVisible());
    EXPECT_TRUE(form.Indep2->isVisible());
    EXPECT_EQ(form.PointLabel(16)->text(), "50");
}

// --- the graph --------------------------------------------------------------------

struct GraphFixture : General32Fixture {
    // The texts DrawTableGraph placed left of the grid (value labels) and below
    // it (axis labels), in drawing order.
    void SplitTexts(std::vector<QString>& values, std::vector<QString>& axis,
                    std::vector<QPoint>& axisAt)
    {
        for (const auto& t : form.GraphTexts()) {
            if (t.at.y() == form.GraphImage().height() - 15) {
                axis.push_back(t.text);
                axisAt.push_back(t.at);
            } else {
                values.push_back(t.text);
            }
        }
    }
    // Horizontal distance between neighbouring points, rounded down, after 60 pixels are set aside
    // for the margins. It depends on the loaded kind, so a 16-point table is spread about twice as
    // wide as a 32-point one; call it after Load.
    int Pitch() const { return (form.GraphImage().width() - 60) / KindRow(form.Kind()).points; }
    // Dropping the alpha byte lets tests compare with plain colours: 0 is black and 0xFFFFFF is
    // white.
    QRgb Pixel(int x, int y) const { return form.GraphImage().pixel(x, y) & 0xFFFFFF; }
};

TEST_F(GraphFixture, LabelTextsOfEngineSpeedAndTemperatureKinds)
{
    struct Case {
        int kind;
        std::vector<QString> values;
        std::vector<QString> axis;
    };
    // Eleven value labels belong to the ten grid intervals, and the axis has a label at every
    // second point. Engine speed is labelled in thousands: label 15 is point 30, at 15000.
    const Case cases[] = {
        {kAsynchronousPump,
         {"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "0"},
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}},
        {kCoolantEnrichment,
         {"50", "40", "30", "20", "10", "0", "-10", "-20", "-30", "-40", "-50"},
         {"-30", "-20", "-10", "0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100",
          "110", "120"}},
        {kPrimaryDeadTime,
         {"3", "2.7", "2.4", "2.1", "1.8", "1.5", "1.2", "0.9", "0.6", "0.3", "0"},
         {"7", "8", "9", "10", "11", "12", "13", "14"}},
    };
    form.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(form.Load(c.kind));
        std::vector<QString> values, axis;
        std::vector<QPoint> axisAt;
        SplitTexts(values, axis, axisAt);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(axis, c.axis);
        const QFontMetrics metrics(form.font());
        for (size_t j = 0; j < axisAt.size(); ++j) {
            // Label j belongs to point 2j, and point 0 lies at x 40. One pixel of slack allows for
            // halving an odd text width.
            const int centre = 40 + Pitch() * 2 * static_cast<int>(j);
            EXPECT_LE(std::abs(axisAt[j].x() + metrics.horizontalAdvance(axis[j]) / 2 - centre), 1)
                << axis[j].toStdString();
        }
        // The value labels sit at (0, 7 + 35i) and are really drawn there.
        int i = 0;
        for (const auto& t : form.GraphTexts()) {
            if (t.at.y() == form.GraphImage().height() - 15)
                continue;
            EXPECT_EQ(t.at, QPoint(0, 7 + 35 * i));
            ++i;
        }
        // The text list only says what was meant to be drawn. Looking for a non-white pixel in the
        // first label's area, left of the grid, shows that the top label reached the image.
        bool inked = false;
        for (int y = 7; y < 7 + 14 && !inked; ++y)
            for (int x = 0; x < 38 && !inked; ++x) inked = Pixel(x, y) != 0xFFFFFF;
        EXPECT_TRUE(inked);
    }
}

TEST_F(GraphFixture, GridAndCurveFollowTheEdits)
{
    for (int k = 0; k < 32; ++k) SetStored(kCoolantEnrichment, k, 0);
    form.show();
    ASSERT_TRUE(form.Load(kCoolantEnrichment));
    const QImage& image = form.GraphImage();
    ASSERT_EQ(image.height(), TGeneral32Form::kGraphHeight);
    // The image reaches to 4 pixels from the dialog's right edge.
    EXPECT_EQ(form.AsynchPumpImage->mapTo(&form, QPoint(0, 0)).x() + image.width() + 4,
              form.width());
    const int a = Pitch();
    // Many samples below are taken half a pitch past a point, to stay clear of the vertical grid
    // lines. A tiny pitch would put them on such a line or right beside it.
    ASSERT_GT(a, 2);
    const QRgb grid = form.palette().color(QPalette::Button).rgb() & 0xFFFFFF;

    // The grid starts at y 12 and has ten intervals of 35 pixels, so its bottom line is at 12 +
    // 350 = 362.
    EXPECT_EQ(Pixel(40 + a / 2, 12), grid);                 // top grid line
    EXPECT_EQ(Pixel(40 + a / 2, 362), grid);                // bottom grid line
    EXPECT_EQ(Pixel(40 + a * 31, 12 + 35 * 3 + 17), grid);  // last vertical line
    EXPECT_EQ(Pixel(40 + a * 31 + 1, 12), 0xFFFFFFu);       // nothing right of the grid
    // Value 0 at top 50, scale 2: (50 - 0) × 7 div 2 + 12 = 187.
    EXPECT_EQ(Pixel(40 + a * 5 + a / 2, 187), 0u);

    // An edit moves its point at once: 50 is the top line, -50 the bottom.
    form.Edit(5)->setValue(50);
    form.Edit(20)->setValue(-50);
    EXPECT_EQ(Pixel(40 + a * 5, 12), 0u);
    EXPECT_EQ(Pixel(40 + a * 20, 362), 0u);
    EXPECT_EQ(Pixel(40 + a * 10 + a / 2, 187), 0u);

    // Values beyond the grid are drawn beyond it, not clipped:
    // (50 + 60) × 7 div 2 + 12 = 397, below the bottom line.
    form.Edit(1)->setValue(-60);
    EXPECT_EQ(Pixel(40 + a, 397), 0u);

    // A wider dialog spreads the points.
    const int oldWidth = image.width();
    // The added width is a multiple of 32, so the pitch grows by exactly 10 pixels. Pending layout
    // events are processed before the new image is measured.
    form.resize(form.width() + 320, form.height());
    QApplication::processEvents();
    EXPECT_EQ(form.GraphImage().width(), oldWidth + 320);
    EXPECT_GT(Pitch(), a);
    // Point 5 still holds 50 from the earlier edit, so redrawing at the new size must put it on
    // the top line again at its new x.
    EXPECT_EQ(Pixel(40 + Pitch() * 5, 12), 0u);
}

// The dead-time tables hold 10 µs units, about 80 … 250 from 14.5 V down to
// 7 V: the whole curve is drawn inside the grid, at the height its ms label
// gives.
TEST_F(GraphFixture, DeadTimeCurvesLieInsideTheGrid)
{
    for (int kind : {kPrimaryDeadTime, kSecondaryDeadTime}) {
        SCOPED_TRACE(kind);
        // The simulated ECU's tune: 250 at 7.0 V falling to 80 at 14.5 V, and
        // the ends of the edits' range.
        for (int k = 0; k < 16; ++k) SetStored(kind, k, 80 + 170 * (15 - k) / 15);
        SetStored(kind, 7, 255);
        SetStored(kind, 8, 0);
        form.show();
        ASSERT_TRUE(form.Load(kind));
        const int a = Pitch();
        ASSERT_GT(a, 2);
        // Everything black above the axis labels and right of the value
        // labels is the curve; a steep stretch may end a pixel past its
        // point.
        int curvePixels = 0;
        for (int y = 0; y < form.GraphImage().height() - 15; ++y)
            for (int x = 40; x <= 40 + a * 15; ++x) {
                if (Pixel(x, y) != 0)
                    continue;
                ++curvePixels;
                EXPECT_GE(y, 12 - 1) << "x " << x;
                EXPECT_LE(y, 362 + 1) << "x " << x;
            }
        // The scan covers a × 15 + 1 columns, so a curve without gaps has more black pixels than a
        // × 15. This also keeps the bounds checks above from passing on an empty graph.
        EXPECT_GT(curvePixels, a * 15);
        // 250 × 10 µs = 2.5 ms: (300 - 250) × 7 div 6 + 12 = 70, between the
        // lines labelled 2.7 (y 47) and 2.4 (y 82).
        EXPECT_EQ(Pixel(40, 70), 0u);
        // Worked out, 80 gives 220 × 7 / 6 + 12 = 268 and 255 gives 45 × 7 / 6 + 12 = 64. Zero
        // lands on the bottom line, at 362.
        EXPECT_EQ(Pixel(40 + a * 15, (300 - 80) * 7 / 6 + 12), 0u);
        EXPECT_EQ(Pixel(40 + a * 7, (300 - 255) * 7 / 6 + 12), 0u);
        EXPECT_EQ(Pixel(40 + a * 8, 362), 0u);
    }
}

// On a screen smaller than the dialog it opens inside the free area, with
// OK and Cancel on the screen and the graph as wide as the dialog allows.
TEST_F(GraphFixture, ADialogLargerThanTheScreenOpensWithinIt)
{
    const QRect free = QApplication::primaryScreen()->availableGeometry();
    // The dialog is made too large in both directions and pushed over the right edge, so it has to
    // be both shrunk and moved to fit.
    form.resize(free.width() + 300, free.height() + 200);
    form.move(free.right() - 50, free.top() + 40);
    ASSERT_TRUE(form.Load(kPrimaryDeadTime));
    form.show();
    // The frame is checked only after the window is exposed, since the window system may settle
    // its borders and position until then.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(free.contains(form.frameGeometry()))
        << form.frameGeometry().width() << "x" << form.frameGeometry().height();
    for (QPushButton* button : {form.OKButton, form.CancelButton, form.ApplyButton}) {
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(free.contains(onScreen)) << button->text().toStdString();
    }
    // After being fitted to the screen, the graph must have followed the new width and again end 4
    // pixels from the right edge.
    EXPECT_EQ(form.AsynchPumpImage->mapTo(&form, QPoint(0, 0)).x() + form.GraphImage().width() + 4,
              form.width());
}

// --- learning without an ECU -----------------------------------------------------

TEST_F(General32Fixture, LearnWithoutAnEcuChangesNothing)
{
    SetStored(kWaterTempCalibration, 10, 2000);
    form.show();
    ASSERT_TRUE(form.Load(kWaterTempCalibration));
    QTest::mouseClick(form.PointLabel(10), Qt::LeftButton);
    WaitForTransfers(ecu);
    EXPECT_EQ(form.Edit(10)->value(), 2000);
    EXPECT_FALSE(form.ApplyButton->isEnabled());
    // Contrast this with a learn that succeeded, where Cancel asks for the point to be read back.
    // Here nothing was learnt, so no byte may be left pending.
    form.CancelButtonClick();
    EXPECT_TRUE(PendingOffsets().empty());
}

// --- against the simulated ECU ---------------------------------------------------

constexpr int kTablesFirst = 3072;  // every correction table lies in 3072 … 3851
// The end is exclusive: the last table, at 3820 with 32 bytes, ends at 3851, which makes 780 bytes
// in all.
constexpr int kTablesBytes = 3852 - kTablesFirst;
// Byte offset 3496 in the image, which is register 1748 on the ECU side. The tests below use both
// numbers for the same point.
constexpr int kWaterPoint10 = 3476 + 2 * 10;

// The water calibration the simulated ECU starts with: flat at 2000 with a
// notch of 0 at point 10 (20 °C). The engine's water temperature starts near
// 20 °C, so the raw reading lies strictly between the two and differs from
// what point 10 holds before it is learnt.
std::array<std::uint8_t, kImageSize> NotchedTune()
{
    auto image = EcuSimulator::DefaultTune();
    for (int k = 0; k < 32; ++k) {
        const int v = k == 10 ? 0 : 2000;
        // Words are stored low byte first: 2000 is 0x07D0, so 0xD0 goes to the even offset and
        // 0x07 to the one after it.
        image[3476 + 2 * k] = static_cast<std::uint8_t>(v & 0xFF);
        image[3476 + 2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return image;
}

// Adds a running simulator to the dialog fixture and brings the mirror to a known start:
// connected, tables read from the ECU, and their bytes marked Clean. Tests can then treat any
// other state as the dialog's doing.
class General32EcuFixture : public General32Fixture {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        ASSERT_TRUE(ecu.Connect(sim.PtyPath()));
        // The reads are requested only once the ECU is known to answer. Only the table range is
        // marked, which keeps the number of poll cycles small.
        ASSERT_TRUE(PollUntil([this] { return mirror.Has(EcuResponding); }));
        Raw(mirror).MarkRange(kTablesFirst, kTablesBytes, ReadPending);
        ASSERT_TRUE(PollUntil([this] { return !mirror.AnyReadPending(); }));
        // What the pages' refresh would do with the bytes just read.
        Raw(mirror).MarkRange(kTablesFirst, kTablesBytes, Clean);
    }
    // sim belongs to this derived class and is destroyed before the base class's ecu.
    // Disconnecting here ends the link while the simulator still exists.
    void TearDown() override { ecu.Disconnect(); }

    // Checks the condition before each cycle, so nothing is polled if it already holds, and once
    // more after the last cycle. The limit turns a condition that never comes true into a failed
    // test instead of a hang.
    bool PollUntil(const std::function<bool()>& done, int maxCycles = 300)
    {
        for (int i = 0; i < maxCycles; ++i) {
            if (done())
                return true;
            ecu.PollCycle();
        }
        return done();
    }
    bool NoWritesPending() const { return mirror.CountStates().writePending == 0; }
    // Point k of a kind as the ECU holds it, in stored units.
    static int EcuStored(const std::array<std::uint8_t, kImageSize>& memory, int kind, int k)
    {
        const KindLayout& lay = kLayouts[kind];
        const int at = lay.OffsetOf(k);
        if (lay.width == 2)
            return memory[at] | (memory[at + 1] << 8);
        // The cast restores the sign of a signed byte: 243 in memory is returned as -13, which can
        // then be compared with an edit's value times its factor.
        return lay.Signed() ? static_cast<std::int8_t>(memory[at]) : memory[at];
    }

    // Static because it runs while sim is being constructed; the tune has to be in the options
    // before the simulator starts.
    static EcuSimulatorOptions Options()
    {
        EcuSimulatorOptions options;
        options.memory = NotchedTune();
        return options;
    }

    EcuSimulator sim{Options()};
};

TEST_F(General32EcuFixture, EveryKindOpensWithTheEcuValuesAndApplyReachesTheEcu)
{
    form.show();
    for (int kind = 0; kind < kCorrectionKindCount; ++kind) {
        const KindLayout& lay = kLayouts[kind];
        SCOPED_TRACE(KindRow(kind).caption);
        ASSERT_TRUE(form.Load(kind));
        const auto before = sim.Memory();
        for (int k = 0; k < lay.points; ++k) {
            // Repeats what the edit does with a stored value: divide toward zero, then limit to
            // the range. A stored value outside the range is therefore expected at the nearest
            // limit.
            const int shown = std::clamp(EcuStored(before, kind, k) / lay.factor, lay.min, lay.max);
            EXPECT_EQ(form.Edit(k)->value(), shown) << "point " << k;
        }
        QSpinBox* first = form.Edit(0);
        // Steps up by one, or down by one if already at the maximum, so the edit is certain to
        // change and stay in range whatever the tune holds.
        first->setValue(first->value() == lay.max ? lay.max - 1 : first->value() + 1);
        const int wanted = first->value() * lay.factor;
        form.ApplyButtonClick();
        ASSERT_TRUE(PollUntil([this] { return NoWritesPending(); }));

        const auto after = sim.Memory();
        EXPECT_EQ(EcuStored(after, kind, 0), wanted);
        const int span = lay.points * lay.width;
        // Comparing the whole table, not just point 0, shows that the ECU and the mirror also
        // agree on the points that were not edited.
        EXPECT_TRUE(std::equal(after.begin() + lay.offset, after.begin() + lay.offset + span,
                               mirror.SettingsImage().begin() + lay.offset));
    }
    // Nothing outside the tables was touched.
    const auto image = sim.Memory();
    const auto tune = NotchedTune();
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + kTablesFirst, tune.begin()));
}

TEST_F(General32EcuFixture, LearnClickWritesTheRawReadingIntoThePointsRegister)
{
    form.show();
    ASSERT_TRUE(form.Load(kWaterTempCalibration));
    ASSERT_EQ(form.PointLabel(10)->text(), "20");
    // The register must start at 0, or a value found there after the click would not prove that
    // the click wrote it.
    ASSERT_EQ(sim.Register(kWaterPoint10 / 2), 0);

    QTest::mouseClick(form.PointLabel(10), Qt::LeftButton);
    WaitForTransfers(ecu);

    const int learnt = sim.Register(1748);
    EXPECT_GT(learnt, 0);
    EXPECT_LT(learnt, 2000);
    // The edit and the ECU's register must hold the same reading. The image still has 0, so the
    // edit counts as changed and Apply is enabled.
    EXPECT_EQ(form.Edit(10)->value(), learnt);
    EXPECT_TRUE(form.ApplyButton->isEnabled());
    // The image waits for Apply.
    EXPECT_EQ(mirror.Word(kWaterPoint10), 0);
    EXPECT_TRUE(NoWritesPending());

    // OK stores the learnt value through the normal path, so the image catches up with the
    // register. Writing the same number again must leave the register as it was.
    form.OKButtonClick();
    EXPECT_EQ(mirror.Word(kWaterPoint10), learnt);
    ASSERT_TRUE(PollUntil([this] { return NoWritesPending(); }));
    EXPECT_EQ(sim.Register(1748), learnt);
}

TEST_F(General32EcuFixture, CancelAfterALearnReadsThePointBack)
{
    form.show();
    ASSERT_TRUE(form.Load(kWaterTempCalibration));
    QTest::mouseClick(form.PointLabel(10), Qt::LeftButton);
    WaitForTransfers(ecu);
    const int learnt = sim.Register(1748);
    ASSERT_NE(learnt, 0);

    // The learn has already changed the ECU while the image still holds 0. Cancel cannot just
    // close: it marks both bytes of the word for reading, so that the mirror takes on the learnt
    // value.
    form.CancelButtonClick();
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(mirror.State(kWaterPoint10), ReadPending);
    EXPECT_EQ(mirror.State(kWaterPoint10 + 1), ReadPending);
    ASSERT_TRUE(PollUntil([this] { return !mirror.AnyReadPending(); }));
    EXPECT_EQ(mirror.Word(kWaterPoint10), learnt);
    EXPECT_TRUE(NoWritesPending());
}

TEST_F(General32EcuFixture, PuttingBackTheOldValueAfterALearnStillReachesTheEcu)
{
    form.show();
    ASSERT_TRUE(form.Load(kWaterTempCalibration));
    QTest::mouseClick(form.PointLabel(10), Qt::LeftButton);
    WaitForTransfers(ecu);
    ASSERT_NE(sim.Register(1748), 0);

    // The edit now equals the image, so comparing the two alone would find nothing to store and
    // leave the learnt value in the ECU. A learnt point has to be written even when it looks
    // unchanged.
    form.Edit(10)->setValue(0);  // what the image holds
    form.OKButtonClick();
    ASSERT_TRUE(PollUntil([this] { return NoWritesPending(); }));
    EXPECT_EQ(sim.Register(1748), 0);
    EXPECT_EQ(mirror.Word(kWaterPoint10), 0);
}

TEST_F(General32EcuFixture, LabelsOfKindsWithoutALearnRegisterIgnoreTheClick)
{
    form.show();
    ASSERT_TRUE(form.Load(kCoolantEnrichment));
    const auto before = sim.Memory();
    // The request count is checked along with the memory because a click that only read a
    // register, or wrote back the same value, would leave the memory identical.
    const int requests = sim.Stats().requests;
    const int shown = form.Edit(10)->value();

    QTest::mouseClick(form.PointLabel(10), Qt::LeftButton);
    WaitForTransfers(ecu);

    EXPECT_EQ(sim.Stats().requests, requests);
    EXPECT_EQ(sim.Memory(), before);
    EXPECT_EQ(form.Edit(10)->value(), shown);
    EXPECT_FALSE(form.ApplyButton->isEnabled());
}

}  // namespace
