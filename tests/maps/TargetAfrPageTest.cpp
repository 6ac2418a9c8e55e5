// The target air/fuel table: the load labels, the graph's load axis and the
// sensing warnings as tables of cases, and the "Target AFR" page on real
// widgets - the arrow keys and typed set points, a whole refresh that shows
// every set point and sends nothing back, and the graph drawn from the image.
#include "maps/TargetAfrPage.h"
#include "link/ECUBridge.h"
#include "maps/ImageView.h"
#include "maps/MapModel.h"
#include "maps/TargetAfr.h"
#include "mirror/BoundControls.h"
#include "support/RawMirror.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Checks how air/fuel set points are formatted, parsed, compared with a sensor's range and edited
// on the page. A set point is one byte holding tenths, and the cells run row by row: cell k
// belongs to RPM column k % 4 and load row k / 4, so cell 16 is 1000 RPM at 100 % load. The first
// tests call plain functions with tables of cases. The page tests plant bytes and sync states in
// the mirror, refresh the page to carry them into the edits, and then send keys. No connection is
// opened, so an edit stays WritePending in the mirror, where it can be counted.
std::string S(const QString& s) { return s.toStdString(); }

// --- texts and numbers without widgets ---------------------------------------

TEST(TargetAfrTexts, LoadLabelsFollowTheMaximumMap)
{
    struct Case {
        int maxMap;
        const char* rows[5];
    };
    // A row's pressure is its share of the maximum MAP: 25 % of 36 is 9 kPa. A maximum of 0
    // switches the labels to throttle position, where the percentage itself is the value. The
    // numbers are padded to a fixed width, so the blanks in these strings count.
    const Case cases[] = {
        {200,
         {"  0% (MAP =    0 kPa)", " 25% (MAP =  50 kPa)", " 50% (MAP = 100 kPa)",
          " 75% (MAP = 150 kPa)", "100% (MAP = 200 kPa)"}},
        {36,
         {"  0% (MAP =    0 kPa)", " 25% (MAP =   9 kPa)", " 50% (MAP =  18 kPa)",
          " 75% (MAP =  27 kPa)", "100% (MAP =  36 kPa)"}},
        {0,
         {"  0% (TPS =   0%)", " 25% (TPS =  25%)", " 50% (TPS =  50%)", " 75% (TPS =  75%)",
          "100% (TPS = 100%)"}},
    };
    for (const Case& c : cases)
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(S(LoadRowText(c.maxMap, row)), c.rows[row])
                << "max MAP " << c.maxMap << ", row " << row;
    EXPECT_EQ(S(OpenLoopNoteText(200, 120)), "NOTE: Currently set to run open loop above 120 kPa");
    EXPECT_EQ(S(OpenLoopNoteText(0, 80)), "NOTE: Currently set to run open loop above 80% TPS");
}

TEST(TargetAfrTexts, TheLoadAxisStepsCoverTheScale)
{
    struct Case {
        int loadScale, step, steps;
    };
    // The axis takes as many whole steps as are needed to reach the scale, so its end may lie
    // beyond it: 151 needs 8 steps of 20 (160), and 255 needs 11 steps of 25 (275), while 250 fits
    // exactly in 10.
    const Case cases[] = {{200, 20, 10}, {100, 10, 10}, {160, 20, 8},
                          {250, 25, 10}, {151, 20, 8},  {255, 25, 11}};
    for (const Case& c : cases) {
        const AfrLoadAxis a = AfrLoadAxisFor(c.loadScale);
        EXPECT_EQ(a.step, c.step) << "scale " << c.loadScale;
        EXPECT_EQ(a.steps, c.steps) << "scale " << c.loadScale;
    }
}

TEST(TargetAfrTexts, SetPointTextsAndTheirParsing)
{
    EXPECT_EQ(S(AfrText(147)), "14.7");
    EXPECT_EQ(S(AfrText(95)), " 9.5");
    EXPECT_EQ(S(AfrText(0)), " 0.0");
    EXPECT_EQ(S(AfrText(255)), "25.5");
    struct Case {
        const char* text;
        int tenths;
    };
    // Only digit, digit, point, digit is accepted; anything else gives -1, which cannot be
    // mistaken for the valid 0 of "00.0". Results above 255 are cut to what a byte holds.
    // Formatting and parsing are therefore not inverse below 10.0: 95 is shown as " 9.5", and its
    // leading blank makes the parser refuse it.
    const Case cases[] = {{"14.7", 147}, {"25.5", 255}, {"30.0", 255}, {"99.9", 255}, {"00.0", 0},
                          {" 9.5", -1},  {"  . ", -1},  {"1 .5", -1},  {"14. ", -1},  {"", -1}};
    for (const Case& c : cases) EXPECT_EQ(ParseAfrText(c.text), c.tenths) << '"' << c.text << '"';
}

// One column's set points in tenths, ordered from 0 % to 100 % load, with the load and the
// open-loop limit in the same unit. An empty text means that no warning is expected.
struct WarningCase {
    const char* what;
    int sensorType;
    int loadScale;
    int openLoopLoad;
    int setPoints[5];
    int column;
    const char* text;
};

TEST(TargetAfrWarnings, EachColumnIsCheckedAgainstTheSensorWhereItRunsClosedLoop)
{
    // A set point equal to a bound already warns: 140 is too rich for type 1, whose range is
    // 140..155. Rows up to the open-loop load are checked directly, then the value interpolated at
    // that load. With scale 200 and limit 120, the limit lies between the rows at 100 and 150 kPa,
    // so 147 and 140 give about 144 and no warning, though the 75 % row alone would fail. At 125
    // kPa, 147 and 130 give 138.5, which warns. A limit at or above the scale brings in all five
    // rows.
    const WarningCase cases[] = {
        {"narrow band, 14.0 at 0 %",
         1,
         200,
         120,
         {140, 147, 147, 147, 147},
         0,
         "Warning: 1000 RPM, 0% load, setpoint richer than can be sensed"},
        {"narrow band, 15.5 at 0 %",
         1,
         200,
         120,
         {155, 147, 147, 147, 147},
         1,
         "Warning: 3000 RPM, 0% load, setpoint leaner than can be sensed"},
        {"75 % row open loop, 14.4 interpolated at 120 kPa",
         1,
         200,
         120,
         {147, 147, 147, 140, 147},
         0,
         ""},
        {"interpolated set point at the bound",
         1,
         200,
         150 - 25,
         {147, 147, 147, 130, 147},
         2,
         "Warning: 5000 RPM, max closed loop load, setpoint richer than can be sensed"},
        {"interpolated lean",
         3,
         100,
         60,
         {147, 147, 147, 250, 147},
         3,
         "Warning: 7000 RPM, max closed loop load, setpoint leaner than can be sensed"},
        {"a row in closed loop",
         3,
         200,
         120,
         {147, 147, 110, 147, 147},
         0,
         "Warning: 1000 RPM, 50% load, setpoint richer than can be sensed"},
        {"rows beyond the open-loop load are not checked",
         3,
         200,
         60,
         {147, 147, 147, 100, 100},
         0,
         ""},
        {"open loop at the scale: all five rows",
         4,
         200,
         200,
         {147, 147, 147, 147, 190},
         0,
         "Warning: 1000 RPM, 100% load, setpoint leaner than can be sensed"},
        {"open loop above the scale",
         5,
         200,
         400,
         {147, 147, 147, 100, 147},
         0,
         "Warning: 1000 RPM, 75% load, setpoint richer than can be sensed"},
        {"25 % row lean",
         0,
         100,
         100,
         {147, 200, 147, 147, 147},
         0,
         "Warning: 1000 RPM, 25% load, setpoint leaner than can be sensed"},
        {"a wide band over 10.1..19.9", 6, 100, 100, {101, 199, 150, 120, 180}, 0, ""},
    };
    for (const WarningCase& c : cases) {
        AfrColumnCheck check;
        check.column = c.column;
        check.loadScale = c.loadScale;
        check.openLoopLoad = c.openLoopLoad;
        check.range = SensingRangeOf(c.sensorType);
        std::copy(std::begin(c.setPoints), std::end(c.setPoints), check.setPoints);
        EXPECT_EQ(S(AfrWarningText(check)), c.text) << c.what;
    }
}

TEST(TargetAfrWarnings, SensingRangesOfTheSensorTypes)
{
    struct Case {
        int type, lower, upper;
    };
    // A type without a range of its own, such as 200, gets 100..200, the same as type 0. An
    // unexpected byte from the ECU thus still yields a usable range.
    const Case cases[] = {{0, 100, 200}, {1, 140, 155}, {2, 100, 200}, {3, 110, 170},
                          {4, 100, 190}, {5, 100, 200}, {6, 100, 200}, {200, 100, 200}};
    for (const Case& c : cases) {
        EXPECT_EQ(SensingRangeOf(c.type).lower, c.lower) << "type " << c.type;
        EXPECT_EQ(SensingRangeOf(c.type).upper, c.upper) << "type " << c.type;
    }
}

// --- the page ----------------------------------------------------------------

class TargetAfrFixture : public testing::Test {
protected:
    void SetUp() override
    {
        page.resize(900, 700);
        page.show();
        // The key tests depend on setFocus, which takes effect only in a visible window, so a test
        // stops here if the page never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    // Plants the byte and its sync state directly, as if the link had delivered them, so the
    // planting itself does not count as an edit.
    void SetCell(int k, int v, SyncState s = Clean)
    {
        Raw(mirror).SetByte(kAfrTableOffset + k, static_cast<std::uint8_t>(v));
        Raw(mirror).SetState(kAfrTableOffset + k, s);
    }
    // The edit shows v, as a refresh of a Fresh cell would put it there.
    void ShowCell(int k, int v)
    {
        // Fresh also replaces a WritePending left by an earlier case, and the refresh then turns
        // it Clean. Each case in a loop therefore starts with no write pending for this cell.
        SetCell(k, v, Fresh);
        page.RefreshTargetAfrPage();
    }
    // Counts over the whole mirror, so a result of 1 after an edit also proves that no
    // neighbouring cell was marked.
    int WritesPending() const { return mirror.CountStates().writePending; }

    // The order of these members matters: the mirror belongs to the ECU object, the bindings refer
    // to the mirror, and the page uses both. Members are destroyed in reverse order, so the page
    // goes first.
    std::unique_ptr<TBigECU> ecu = std::make_unique<TBigECU>();
    EcuMirror& mirror = ecu->Mirror();
    BoundControls bound{mirror};
    TargetAfrPage page{bound, *ecu, nullptr};
};

TEST_F(TargetAfrFixture, ControlsCarryTheirNames)
{
    for (int k = 0; k < kAfrCells; ++k)
        EXPECT_EQ(page.AFREdit[k]->objectName(), QStringLiteral("AFR%1Edit").arg(k));
    EXPECT_EQ(page.objectName(), "AFRSetpointSheet");
    EXPECT_EQ(page.Warning7000RPM->objectName(), "Warning7000RPM");
    EXPECT_EQ(page.LoadRowLabel[4]->objectName(), "Load4Text");
    EXPECT_EQ(S(page.AFREdit[0]->displayText()), "  . ") << "blank at start";
}

TEST_F(TargetAfrFixture, ArrowKeysStepByATenthWithinTenToTwenty)
{
    struct Case {
        int start;
        Qt::Key key;
        const char* shown;
        int stored;
    };
    // The step is taken first and the result is then limited to 100..200, which is why 250 lands
    // on 200 with either key. Where the limit leaves the value as it was, as for 200 and Up,
    // nothing is marked for sending.
    const Case cases[] = {
        {199, Qt::Key_Up, "20.0", 200},   {200, Qt::Key_Up, "20.0", 200},
        {250, Qt::Key_Down, "20.0", 200}, {250, Qt::Key_Up, "20.0", 200},
        {147, Qt::Key_Down, "14.6", 146}, {100, Qt::Key_Down, "10.0", 100},
        {50, Qt::Key_Up, " 5.0", 50},  // below 10.0 it is no longer two digits
    };
    QLineEdit* edit = page.AFREdit[5];
    for (const Case& c : cases) {
        ShowCell(5, c.start);
        edit->setFocus();
        QTest::keyClick(edit, c.key);
        EXPECT_EQ(S(edit->displayText()), c.shown) << c.start << " and key " << c.key;
        EXPECT_EQ(mirror.Byte(kAfrTableOffset + 5), c.stored) << c.start;
        EXPECT_EQ(WritesPending(), c.stored != c.start ? 1 : 0) << c.start;
    }
    // 19.9 -> 20.0 -> 20.0 in one edit, kept stored.
    ShowCell(5, 199);
    QTest::keyClick(edit, Qt::Key_Up);
    // The second press changes nothing, and it must not cancel the write that the first one left
    // pending.
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(S(edit->displayText()), "20.0");
    EXPECT_EQ(mirror.Byte(kAfrTableOffset + 5), 200);
    EXPECT_EQ(mirror.State(kAfrTableOffset + 5), WritePending);
}

TEST_F(TargetAfrFixture, ATypedSetPointIsStoredAsTenthsAndLimitedToTheByte)
{
    struct Case {
        const char* typed;
        const char* whileTyping;
        const char* left;  // after Return
        int stored;
    };
    // The typed digits replace the old ones in place and pass over the point. The text stays as
    // typed until Return, which shows the stored byte in its usual form: "30.0" becomes "25.5"
    // because 300 does not fit in a byte, and "09.9" becomes " 9.9".
    const Case cases[] = {{"165", "16.5", "16.5", 165},
                          {"255", "25.5", "25.5", 255},
                          {"300", "30.0", "25.5", 255},
                          {"099", "09.9", " 9.9", 99}};
    QLineEdit* edit = page.AFREdit[12];
    for (const Case& c : cases) {
        ShowCell(12, 147);
        edit->setFocus();
        // Typing starts at the cursor, so it has to stand before the first digit for "165" to
        // become "16.5".
        edit->home(false);
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(S(edit->displayText()), c.whileTyping) << c.typed;
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(S(edit->displayText()), c.left) << c.typed;
        EXPECT_EQ(mirror.Byte(kAfrTableOffset + 12), c.stored) << c.typed;
        EXPECT_EQ(mirror.State(kAfrTableOffset + 12), WritePending) << c.typed;
        EXPECT_EQ(WritesPending(), 1) << "only the edited cell";
    }
}

TEST_F(TargetAfrFixture, AnEditThatIsNotTwoDigitsPointDigitIsNotStored)
{
    ShowCell(3, 95);  // shows " 9.5"
    QLineEdit* edit = page.AFREdit[3];
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_End);
    EXPECT_EQ(mirror.Byte(kAfrTableOffset + 3), 95);
    edit->clear();
    QTest::keyClick(edit, Qt::Key_Down);
    // Nothing resets the mirror during this test, so this one count covers both the refused step
    // from " 9.5" and the key pressed in the emptied edit.
    EXPECT_EQ(WritesPending(), 0);
}

TEST_F(TargetAfrFixture, AKeyWhileTheSetPointIsBeingReadSendsNothing)
{
    ShowCell(7, 147);
    // The edit still shows 14.7, a text that parses, so only the ReadPending state can hold the
    // key back. Turning it into WritePending would send a value based on a byte that is about to
    // be replaced.
    Raw(mirror).SetState(kAfrTableOffset + 7, ReadPending);
    QLineEdit* edit = page.AFREdit[7];
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab);
    // The key is sent to this edit directly, so it arrives even if Tab has moved the focus on.
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(mirror.State(kAfrTableOffset + 7), ReadPending);
    EXPECT_EQ(mirror.Byte(kAfrTableOffset + 7), 147);
    EXPECT_EQ(WritesPending(), 0);
}

TEST_F(TargetAfrFixture, AWholeFreshRefreshShowsEverySetPointAndSendsNothing)
{
    // Many of these values lie outside the 100..200 that the arrow keys allow. A refresh has to
    // show them unchanged, and filling the edits must not count as editing, or reading the table
    // would alter it in the ECU.
    const int values[kAfrCells] = {0,   5,   99,  100, 147, 255, 200, 123, 140, 155,
                                   110, 170, 190, 250, 101, 199, 66,  77,  88,  254};
    for (int k = 0; k < kAfrCells; ++k) SetCell(k, values[k], Fresh);
    Raw(mirror).SetWord(kMaxMapOffset, 250);
    Raw(mirror).SetWord(kOpenLoopLoadOffset, 180);
    page.RefreshTargetAfrPage();
    for (int k = 0; k < kAfrCells; ++k) {
        EXPECT_EQ(page.AFREdit[k]->displayText(), AfrText(values[k])) << "cell " << k;
        EXPECT_EQ(mirror.State(kAfrTableOffset + k), Clean) << "cell " << k;
    }
    EXPECT_EQ(WritesPending(), 0);
    EXPECT_EQ(S(page.LoadRowLabel[1]->text()), " 25% (MAP =  62 kPa)");
    EXPECT_EQ(S(page.LoadText->text()), "Load (kPa)");
    EXPECT_EQ(S(page.OpenLoopNote->text()), "NOTE: Currently set to run open loop above 180 kPa");
}

TEST_F(TargetAfrFixture, WarningsFollowTheSensorTheAnaloguePageHolds)
{
    for (int k = 0; k < kAfrCells; ++k) SetCell(k, 147, Fresh);
    // 14.0 suits this test because it lies inside 100..200 and 110..170 but on the lower bound of
    // type 1, so changing the sensor byte alone makes the warning come and go.
    SetCell(0, 140, Fresh);
    Raw(mirror).SetWord(kMaxMapOffset, 200);
    Raw(mirror).SetWord(kOpenLoopLoadOffset, 120);
    page.RefreshTargetAfrPage();
    EXPECT_TRUE(page.Warning1000RPM->text().isEmpty()) << "no sensor chosen: 10.0..20.0";

    // The sensor arrives from the ECU (the Analogue page marks it Clean later) ...
    Raw(mirror).SetByte(kOxygenSensorTypeOffset, 1);
    Raw(mirror).SetState(kOxygenSensorTypeOffset, Fresh);
    // The previous refresh left the cells Clean, so the warning has to follow the sensor byte
    // without any new set point.
    page.RefreshTargetAfrPage();
    EXPECT_EQ(S(page.Warning1000RPM->text()),
              "Warning: 1000 RPM, 0% load, setpoint richer than can be sensed");
    EXPECT_EQ(mirror.State(kOxygenSensorTypeOffset), Fresh) << "not this page's byte";
    EXPECT_TRUE(page.Warning3000RPM->text().isEmpty());

    // ... or is chosen there by the tuner.
    Raw(mirror).SetByte(kOxygenSensorTypeOffset, 3);
    Raw(mirror).SetState(kOxygenSensorTypeOffset, WritePending);
    page.RefreshTargetAfrPage();
    EXPECT_TRUE(page.Warning1000RPM->text().isEmpty());
}

TEST_F(TargetAfrFixture, TheGraphShadesTheOpenLoopRegionAndDrawsTheCurves)
{
    Raw(mirror).SetWord(kMaxMapOffset, 200);
    Raw(mirror).SetWord(kOpenLoopLoadOffset, 120);
    for (int k = 0; k < kAfrCells; ++k) SetCell(k, 150, Fresh);
    page.RefreshTargetAfrPage();

    const QImage& img = page.AFRImage->Image();
    ASSERT_EQ(img.size(), page.AFRImage->size());
    // The test repeats the graph's integer arithmetic: u is the height of 1.0 AFR, with 20.0 at y
    // = 12 and 10.0 at y = 12 + 10 * u. p is the width of 20 kPa, starting at x = 40.
    const int u = (img.height() - 52) / 10;
    const int p = (img.width() - 60) / 10;  // 200 kPa: ten steps of 20
    ASSERT_GT(u, 0);
    ASSERT_GT(p, 0);
    // 120 kPa is six steps, so the border lies at 40 + 6 * p. The samples are taken two pixels to
    // either side of it.
    const int openLoopX = 120 * p / 20 + 40;
    // This height corresponds to 14.5, half a unit below the curves at 15.0, so the samples meet
    // the background and not a curve.
    const int midY = 12 + u * 5 + u / 2;
    EXPECT_EQ(img.pixelColor(openLoopX + 2, midY), QColor(192, 192, 192)) << "open loop";
    EXPECT_EQ(img.pixelColor(openLoopX - 2, midY), QColor(Qt::white)) << "closed loop";
    // Every column at 15.0: the curves lie on one line; purple is drawn last.
    const int curveY = (200 - 150) * u / 10 + 12;
    EXPECT_EQ(img.pixelColor(40 + p, curveY), QColor(128, 0, 128));

    // One column moves; the graph follows at the next refresh.
    SetCell(16, 200, Fresh);  // 1000 RPM, 100 % load, drawn before the others
    SetCell(19, 100, Fresh);  // 7000 RPM at 100 % goes down to 10.0
    page.RefreshTargetAfrPage();
    const QImage& after = page.AFRImage->Image();
    // 200 kPa is the right end of the axis, ten steps or 10 * p from its start. Only the 7000 RPM
    // column is at 10.0 there, so purple at the bottom of the scale shows that its curve has
    // moved.
    const int g = 200 * p / 20;
    EXPECT_EQ(after.pixelColor(40 + g, (200 - 100) * u / 10 + 12), QColor(128, 0, 128));
}

}  // namespace
