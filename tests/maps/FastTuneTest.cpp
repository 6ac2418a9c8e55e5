// The fast tuner on real widgets, ticked by hand: snapping the targets to
// sites, the set point between the table's rows and columns, the state
// machine and its settling rule, the strip charts and the small map, and
// accepting a site (copy to higher RPM, moving on).
#include "maps/FastTuneUnit.h"
#include "maps/ImageView.h"
#include "maps/MapModel.h"
#include "maps/TargetAfr.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Runs a TFastTuneForm on a local EcuMirror that plays the ECU: the fixture writes the maximum
// MAP, the AFR target table and the live values into it, and the tests call the timer's handler by
// hand. Such a tick compares live values with targets, takes TunerState from 1 (speed) through 2
// (load) and 3 (AFR) to 4 (tuned), and updates texts and pictures. Accepting a site marks it,
// moves the target on and may copy fuel words within the mirror. Engine places the live values
// relative to the form's targets, so scale and targets must be set first.
class FastTuneFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // A tick of the real timer would advance the state or the count a second time and make
        // results depend on timing.
        form.FastTuneTimer->stop();  // ticks are the test's own
        SetMaxMap(200);
    }
    void SetMaxMap(int kpa)
    {
        Raw(mirror).SetWord(kMaxMapOffset, static_cast<std::uint16_t>(kpa));
        form.SnapTunerTargets();
    }
    // One byte a cell, in tenths: 147 is an AFR of 14.7.
    void FillTable(int v)
    {
        for (int k = 0; k < kAfrCells; ++k)
            Raw(mirror).SetByte(kAfrTableOffset + k, static_cast<std::uint8_t>(v));
    }
    // The engine at the target site, with an AFR of afr.
    void Engine(int afr, int rpmOff = 0, int loadOff = 0)
    {
        // The offsets are added to the targets as snapped at this moment. When a target moves
        // later, the engine stays where it was until Engine is called again.
        mirror.Set(EcuResponding, true);
        mirror.Live.Rpm = static_cast<std::uint16_t>(form.RPMTargetEdit->value() + rpmOff);
        mirror.Live.MapKpa = static_cast<std::uint16_t>(form.LoadTargetEdit->value() + loadOff);
        mirror.Live.AfrX10 = static_cast<std::uint8_t>(afr);
    }
    void Target(int rpm, int load)
    {
        // Setting a box snaps it at once, so it may read back differently: 3240 RPM becomes 3000.
        form.RPMTargetEdit->setValue(rpm);
        form.LoadTargetEdit->setValue(load);
    }
    int FuelWord(int r, int l) const { return mirror.Word(MapCellOffset(Fuel1, r, l)); }

    // mirror and redraws come before form, which uses both and so has to be built after them and
    // destroyed first.
    EcuMirror mirror;
    int redraws = 0;
    TFastTuneForm form{mirror, nullptr, [this] { ++redraws; }};
};

TEST_F(FastTuneFixture, TargetsSnapToTheTunersSites)
{
    struct Case {
        int maxMap;
        int rpm, load;
        int rpmSite, loadSite;
        int rpmShown, loadShown, loadStep;
    };
    // Sites are 500 RPM and a fifteenth of the load scale apart; the nearest is taken, and the
    // shown load is cut to a whole number. 33 of 200 kPa is 33 * 15 / 200 = 2.475, so site 2,
    // shown as 26 for 26.67. With no maximum MAP the scale is 100, and 33 is 4.95, so site 5.
    const Case cases[] = {
        {200, 3240, 33, 6, 2, 3000, 26, 13},
        {200, 3250, 33, 7, 2, 3500, 26, 13},
        {0, 1500, 33, 3, 5, 1500, 33, 6},
        {0, 15500, 400, 31, 15, 15500, 100, 6},
        {250, 0, 0, 0, 0, 0, 0, 16},
        {100, 240, 4, 0, 1, 0, 6, 6},
        // A scale above the box's 400 keeps its top sites reachable.
        {600, 1000, 600, 2, 15, 1000, 600, 40},
    };
    for (const Case& c : cases) {
        SetMaxMap(c.maxMap);
        Target(c.rpm, c.load);
        const std::string what = "max MAP " + std::to_string(c.maxMap) + ", "
                                 + std::to_string(c.rpm) + " RPM, load " + std::to_string(c.load);
        EXPECT_EQ(form.RpmSite(), c.rpmSite) << what;
        EXPECT_EQ(form.LoadSite(), c.loadSite) << what;
        EXPECT_EQ(form.RPMTargetEdit->value(), c.rpmShown) << what;
        EXPECT_EQ(form.LoadTargetEdit->value(), c.loadShown) << what;
        EXPECT_EQ(form.LoadTargetEdit->singleStep(), c.loadStep) << what;
        EXPECT_EQ(form.MapMode(), c.maxMap != 0) << what;
    }
}

TEST_F(FastTuneFixture, TheLoadScaleFollowsAMaximumMapThatArrivesLater)
{
    Raw(mirror).SetWord(kMaxMapOffset, 0);
    form.SnapTunerTargets();
    ASSERT_FALSE(form.MapMode());
    // Only the word changes, with no call to snap, so the tick itself has to notice the new scale.
    Raw(mirror).SetWord(kMaxMapOffset, 250);  // the first read arrives
    Engine(147);
    form.FastTuneTimerTimer();
    EXPECT_TRUE(form.MapMode());
    EXPECT_EQ(form.LoadScale(), 250);
    EXPECT_EQ(form.LoadText->text().toStdString(), std::to_string(mirror.Live.MapKpa));
}

TEST_F(FastTuneFixture, TheSetPointIsBilinearInTheTable)
{
    FillTable(0);
    // Rows 1 and 2, columns 0 and 1.
    const int cells[][2] = {{4, 100}, {5, 120}, {8, 140}, {9, 180}};
    // The index is row * 4 + column, with rows 50 kPa apart at this scale. 2000 RPM is midway
    // between the columns for 1000 and 3000, and 75 kPa between rows 1 and 2: (100 + 120 + 140 +
    // 180) / 4 = 135.
    for (auto [k, v] : cells)
        Raw(mirror).SetByte(kAfrTableOffset + k, static_cast<std::uint8_t>(v));
    EXPECT_EQ(form.AfrTargetAt(2000, 75), 135) << "equal weights of the four: 37.5 % of 200";
    EXPECT_EQ(form.AfrTargetAt(1000, 50), 100) << "on a breakpoint and a row";
    EXPECT_EQ(form.AfrTargetAt(3000, 100), 180);

    // Beyond the RPM breakpoints the end columns decide; full load is row 4 alone.
    for (int k = 0; k < kAfrCells; ++k)
        Raw(mirror).SetByte(kAfrTableOffset + k, static_cast<std::uint8_t>(100 + k));
    // With 100 + k in cell k the result names its cell: 103 is row 0, column 3, and 116 is row 4,
    // column 0. An RPM outside the breakpoints is held at the end column, not extrapolated.
    EXPECT_EQ(form.AfrTargetAt(500, 0), 100);
    EXPECT_EQ(form.AfrTargetAt(7000, 0), 103);
    EXPECT_EQ(form.AfrTargetAt(15500, 200), 119);
    EXPECT_EQ(form.AfrTargetAt(500, 200), 116);
    EXPECT_EQ(form.AfrTargetAt(4000, 25), 104) << "(101.5 + 105.5) / 2 = 103.5 rounds to even";
}

TEST_F(FastTuneFixture, TheAfrMustCrossTheTargetCountsTimesBeforeTheSiteIsTuned)
{
    FillTable(147);
    form.CountRequired->setValue(5);
    // 500 RPM off is beyond the tolerance of 100, so the tuner stays in state 1 and the speed
    // turns red.
    Engine(147, 500);  // off the RPM target
    form.Button3Click();
    form.FastTuneTimerTimer();
    EXPECT_EQ(form.TunerState, 1);
    EXPECT_EQ(form.RPMText->palette().color(QPalette::Window), QColor(255, 0, 0));

    Engine(150);
    form.FastTuneTimerTimer();  // speed and load reached in one tick
    EXPECT_EQ(form.TunerState, 3);
    EXPECT_EQ(form.OscCounts->text(), "0");
    EXPECT_EQ(form.RPMText->palette().color(QPalette::Window), QColor(0, 0, 255));

    // Rich, lean, rich, lean, rich: each crossing counts, ticks between do not.
    const int afrs[] = {150, 140, 141, 155, 150, 140, 160, 145};
    // The target is 147. The first 150 is on the same side as the tick before, so 0; 140 crosses
    // (1), 141 does not, 155 crosses (2), 150 does not, and 140, 160 and 145 cross in turn (3, 4,
    // 5). The fifth crossing gives state 4 in the same tick.
    const int counts[] = {0, 1, 1, 2, 2, 3, 4, 5};
    for (std::size_t i = 0; i < std::size(afrs); ++i) {
        Engine(afrs[i]);
        form.FastTuneTimerTimer();
        EXPECT_EQ(form.CrossingCount(), counts[i]) << "tick " << i;
        EXPECT_EQ(form.TunerState, counts[i] == 5 ? 4 : 3) << "tick " << i;
    }
    EXPECT_EQ(form.AFRText->palette().color(QPalette::Window), QColor(0, 0, 255));
    EXPECT_EQ(form.OscCounts->text(), "5");

    // Tuned stays while the engine stays; the load leaving falls back to 2.
    Engine(130);
    form.FastTuneTimerTimer();
    EXPECT_EQ(form.TunerState, 4);
    Engine(147, 0, 10);
    form.FastTuneTimerTimer();
    EXPECT_EQ(form.TunerState, 2);
    EXPECT_TRUE(form.OscCounts->text().isEmpty());
}

TEST_F(FastTuneFixture, WithoutOscillationsTicksWithinToleranceCount)
{
    FillTable(147);
    form.Oscillations->setChecked(false);
    form.CountRequired->setValue(3);
    form.AFRTolerance->setValue(2);
    Engine(147);
    form.Button3Click();
    form.FastTuneTimerTimer();
    // The tick above only reached the site and counted nothing. 150 is 3 off the target, more than
    // the tolerance, and adds nothing either; the third count comes with the last tick.
    const int afrs[] = {148, 150, 146, 149, 147};
    const int states[] = {3, 3, 3, 3, 4};
    for (std::size_t i = 0; i < std::size(afrs); ++i) {
        Engine(afrs[i]);
        form.FastTuneTimerTimer();
        EXPECT_EQ(form.TunerState, states[i]) << "tick " << i;
    }
}

TEST_F(FastTuneFixture, AStartAtTheSiteCountsAfreshAfterAnEarlierRun)
{
    FillTable(147);
    form.Oscillations->setChecked(false);
    form.CountRequired->setValue(2);
    Engine(147);
    form.Button3Click();
    for (int i = 0; i < 3; ++i) form.FastTuneTimerTimer();
    ASSERT_EQ(form.TunerState, 4);
    // Button4 stops the run. The engine never leaves the site, so the new start passes straight to
    // state 3, where an old count would make it tuned at once.
    form.Button4Click();
    form.FastTuneTimerTimer();
    form.Button3Click();
    form.FastTuneTimerTimer();
    EXPECT_EQ(form.TunerState, 3) << "the count of the earlier run does not carry over";
    EXPECT_EQ(form.CrossingCount(), 0);
}

TEST_F(FastTuneFixture, AnEcuThatStopsAnsweringStopsTheTuner)
{
    FillTable(147);
    Engine(147);
    form.Button3Click();
    form.FastTuneTimerTimer();
    // The live values stay in the mirror; only the flag says they are out of date. The tuner has
    // to stop and blank its texts and colours rather than go on with them.
    mirror.Set(EcuResponding, false);
    form.FastTuneTimerTimer();
    EXPECT_EQ(form.TunerState, 0);
    for (QLabel* l : {form.RPMText, form.LoadText, form.AFRText}) {
        EXPECT_EQ(l->text(), "-");
        EXPECT_EQ(l->palette().color(QPalette::Window), form.palette().color(QPalette::Window));
    }
    EXPECT_TRUE(form.AFRTargetText->text().isEmpty());
    form.FastTuneTimerTimer();
    // isVisibleTo, because the form itself is never shown and isVisible would be false for its
    // children.
    EXPECT_TRUE(form.ArrowIdle->isVisibleTo(&form));
    EXPECT_FALSE(form.ArrowRPM->isVisibleTo(&form));
}

TEST_F(FastTuneFixture, AcceptMovesUpTheLoadRowThenToTheNextRpmSite)
{
    struct Case {
        int loadSite;
        int rpmSiteAfter, loadSiteAfter;
    };
    form.FirstLoadPoint->setValue(33);  // site 2 of 200 kPa
    // From 14 the target moves up to 15; from 15, the last load, it goes to the next RPM site at
    // the first load point. Site 0 lies below that point and still moves just one up.
    const Case cases[] = {{14, 4, 15}, {15, 5, 2}, {0, 4, 1}};
    for (const Case& c : cases) {
        Target(2000, 200 * c.loadSite / 15);
        ASSERT_EQ(form.LoadSite(), c.loadSite);
        form.AcceptClick();
        EXPECT_EQ(form.AcceptedMarks[4 * kLoadSites + c.loadSite], 1) << "load " << c.loadSite;
        EXPECT_EQ(form.RpmSite(), c.rpmSiteAfter) << "load " << c.loadSite;
        EXPECT_EQ(form.LoadSite(), c.loadSiteAfter) << "load " << c.loadSite;
        EXPECT_EQ(form.LoadTargetEdit->value(), 200 * c.loadSiteAfter / 15);
        EXPECT_EQ(form.RPMTargetEdit->value(), c.rpmSiteAfter * 500);
    }
    EXPECT_EQ(redraws, 3);
    // The last RPM site stays the last.
    Target(15500, 200);
    form.AcceptClick();
    EXPECT_EQ(form.RpmSite(), 31);
    EXPECT_EQ(form.LoadSite(), 2);
}

TEST_F(FastTuneFixture, CopyToHigherRpmFillsTheLoadRowSparingAcceptedSites)
{
    for (int r = 0; r < kRpmSites; ++r)
        Raw(mirror).SetWord(MapCellOffset(Fuel1, r, 3), static_cast<std::uint16_t>(1000 + r * 2));
    const int copied = 7777;  // tuned flag set: copied unchanged
    Target(5000, 40);         // site (10, 3)
    ASSERT_EQ(form.LoadSite(), 3);
    Raw(mirror).SetWord(MapCellOffset(Fuel1, 10, 3), copied);
    form.AcceptedMarks[12 * kLoadSites + 3] = 1;
    form.AcceptedMarks[20 * kLoadSites + 3] = 1;
    form.CopyHigher->setChecked(true);
    form.OnlyUntuned->setChecked(true);
    form.AcceptClick();
    for (int r = 0; r < kRpmSites; ++r) {
        const int k = MapCellOffset(Fuel1, r, 3);
        const bool written = r > 10 && r != 12 && r != 20;
        EXPECT_EQ(FuelWord(r, 3), written   ? copied
                                  : r == 10 ? copied
                                            : 1000 + r * 2)
            << "site " << r;
        // A copied word must have both bytes marked for writing, while the source and the spared
        // sites have neither.
        EXPECT_EQ(mirror.State(k) == WritePending && mirror.State(k + 1) == WritePending, written)
            << "site " << r;
    }
    // Rows 11 to 31 less the two spared ones are 19 words, so 38 bytes.
    EXPECT_EQ(mirror.CountStates().writePending, 2 * (31 - 10 - 2));

    // Without "Overwrite only untuned" the accepted sites are overwritten too.
    Target(5000, 40);
    form.OnlyUntuned->setChecked(false);
    form.AcceptClick();
    EXPECT_EQ(FuelWord(12, 3), copied);
    EXPECT_EQ(FuelWord(20, 3), copied);
}

TEST_F(FastTuneFixture, AutoAcceptTakesTheSiteAndTheNextOneMustSettleAgain)
{
    FillTable(147);
    form.Oscillations->setChecked(false);
    form.CountRequired->setValue(2);
    form.LoadTolerance->setValue(15);  // wider than one load site (13 kPa)
    form.AutoAccept->setChecked(true);
    Target(2000, 26);
    Engine(147);
    form.Button3Click();
    for (int i = 0; i < 3; ++i) form.FastTuneTimerTimer();
    EXPECT_EQ(form.AcceptedMarks[4 * kLoadSites + 2], 1);
    EXPECT_EQ(form.LoadSite(), 3);
    // Still within the wide tolerance of the new site: it is not accepted at once.
    form.FastTuneTimerTimer();
    // The engine still runs at 26 kPa, 14 from the new target of 40, so speed and load fit at
    // once. Without a count started afresh, the site would be accepted on readings taken for the
    // one before.
    EXPECT_EQ(form.AcceptedMarks[4 * kLoadSites + 3], 0);
    EXPECT_EQ(form.TunerState, 3);
}

TEST_F(FastTuneFixture, StripChartsScrollAndTheSmallMapShowsTheSites)
{
    FillTable(147);
    Engine(147, 100, 0);  // 100 RPM above target: one grid step, 20 pixels up
    form.FastTuneTimerTimer();
    const QImage& rpm = form.RPMLog->Image();
    const int x = rpm.width() - 1;
    // The target is the line just below mid-height, and the newest value is the rightmost column.
    // Grey grid lines lie 20 pixels apart under a black trace, so 10 pixels up is plain white.
    const int zero = rpm.height() / 2 + 1;
    EXPECT_EQ(rpm.pixelColor(x, zero - 20), QColor(0, 0, 0));
    EXPECT_EQ(rpm.pixelColor(x, zero), QColor(192, 192, 192));
    EXPECT_EQ(rpm.pixelColor(x, zero - 10), QColor(255, 255, 255));
    Engine(147);
    form.FastTuneTimerTimer();
    EXPECT_EQ(form.RPMLog->Image().pixelColor(x - 1, zero - 20), QColor(0, 0, 0)) << "scrolled";
    EXPECT_EQ(form.RPMLog->Image().pixelColor(x, zero), QColor(0, 0, 0));
    const QImage& afr = form.AFRLog->Image();
    EXPECT_EQ(afr.pixelColor(x, zero - 10), QColor(192, 192, 192)) << "AFR grid every 10 pixels";

    Target(2000, 26);  // site (4, 2)
    form.AcceptedMarks[4 * kLoadSites + 7] = 1;
    form.AcceptedMarks[9 * kLoadSites + 2] = 1;
    form.DrawAcceptedMap();
    const QImage& map = form.TunedMap->Image();
    // A site is a 5 x 5 square with load 0 at the bottom, read at its centre: (4, 2) is pixel (22,
    // 67). map refers to the form's own picture, so later calls see it redrawn.
    const auto at = [&](int r, int l) { return map.pixelColor(r * 5 + 2, 77 - l * 5); };
    // Purple is the target. Sites sharing its RPM are red and those sharing its load green, bright
    // when accepted and dark when not.
    EXPECT_EQ(at(4, 2), QColor(128, 0, 128));
    EXPECT_EQ(at(4, 7), QColor(255, 0, 0));
    EXPECT_EQ(at(4, 8), QColor(128, 0, 0));
    EXPECT_EQ(at(9, 2), QColor(0, 255, 0));
    EXPECT_EQ(at(10, 2), QColor(0, 128, 0));
    EXPECT_EQ(at(0, 0), QColor(128, 128, 0));
    form.AcceptClick();
    EXPECT_EQ(at(4, 2), QColor(255, 0, 0)) << "accepted, and the target moved up";
    EXPECT_EQ(at(4, 3), QColor(128, 0, 128));
    form.Button2Click();
    EXPECT_EQ(at(4, 2), QColor(128, 0, 0)) << "Reset";
}

TEST_F(FastTuneFixture, ControlsStartAsTheTunerKnowsThem)
{
    EXPECT_EQ(form.windowTitle(), "Fast Tuner");
    EXPECT_EQ(form.RPMTargetEdit->value(), 1500);
    EXPECT_EQ(form.RPMTargetEdit->singleStep(), 500);
    EXPECT_EQ(form.RPMTolerance->value(), 100);
    EXPECT_EQ(form.LoadTolerance->value(), 2);
    EXPECT_EQ(form.FirstLoadPoint->value(), 33);
    EXPECT_EQ(form.AFRTolerance->value(), 2);
    EXPECT_TRUE(form.Oscillations->isChecked());
    EXPECT_EQ(form.CountRequired->value(), 5);
    EXPECT_FALSE(form.OutputOnParallelPort->isChecked());
    EXPECT_FALSE(form.AutoAccept->isChecked());
    EXPECT_FALSE(form.CopyHigher->isChecked());
    EXPECT_TRUE(form.OnlyUntuned->isChecked());
    EXPECT_EQ(form.RPMLog->size(), QSize(281, 145));
    EXPECT_EQ(form.TunedMap->size(), QSize(160, 80));
    EXPECT_EQ(form.FastTuneTimer->interval(), 100);
    // No tick has run yet, so no arrow points at a step.
    for (QLabel* arrow :
         {form.ArrowIdle, form.ArrowRPM, form.ArrowLoad, form.ArrowAFR, form.ArrowDone})
        EXPECT_FALSE(arrow->isVisibleTo(&form));
}

}  // namespace

// The window says what to do in RPM and the load's unit, and why its
// parallel-port box is greyed out.
TEST_F(FastTuneFixture, TheInstructionNamesTheSiteInTheLoadsUnit)
{
    SetMaxMap(200);
    Target(1500, 40);
    // Nothing has set EcuResponding yet, so the text asks to wait. 40 kPa is exactly site 3, so
    // snapping leaves the number as it was passed.
    form.FastTuneTimerTimer();
    EXPECT_EQ(form.Instruction->text(),
              QStringLiteral("Waiting for the ECU to answer; then hold 1500 RPM at 40 kPa"));
    EXPECT_EQ(form.LoadCaption->text(), QStringLiteral("Load (kPa)"));
    EXPECT_EQ(form.LoadTargetEdit->suffix(), QStringLiteral(" kPa"));
    Engine(147);
    form.FastTuneTimerTimer();
    EXPECT_EQ(form.Instruction->text(),
              QStringLiteral("Press Start, then hold 1500 RPM at 40 kPa"));
    form.Button3Click();
    // 300 RPM off is beyond the tolerance, so the started tuner asks for the site instead of the
    // AFR.
    Engine(147, 300);
    form.FastTuneTimerTimer();
    EXPECT_EQ(form.Instruction->text(), QStringLiteral("Bring the engine to 1500 RPM at 40 kPa"));
    SetMaxMap(0);  // no pressure scale: the throttle is the load
    form.FastTuneTimerTimer();
    EXPECT_TRUE(form.Instruction->text().endsWith(QStringLiteral("% TPS")))
        << form.Instruction->text().toStdString();
    EXPECT_EQ(form.LoadCaption->text(), QStringLiteral("Load (% TPS)"));
    EXPECT_FALSE(form.OutputOnParallelPort->isEnabled());
    EXPECT_TRUE(form.OutputOnParallelPort->toolTip().startsWith(QStringLiteral("Greyed out: ")));
}
