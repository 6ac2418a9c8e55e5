// The corrections' inputs from math channels, on logs of the simulated
// engine: a sensor that reads lean by an offset gives the true corrections
// once a channel takes the offset off and the mixture is read from it, and
// a filter keeps the corrections to the samples it lets through.
#include "loganalysis/CorrectionInputs.h"
#include "loganalysis/Channels.h"
#include "logs/FuelCorrection.h"
#include "maps/MapModel.h"
#include "sim/EcuSimulator.h"
#include "support/EngineDrive.h"

#include <gtest/gtest.h>

namespace {

using Image = std::array<std::uint8_t, kImageSize>;

// Log and tune stay together because CorrectFuel takes the tune the log was driven on as well as
// the samples.
struct Driven {
    LogData log;
    Image start = EcuSimulator::DefaultTune();
};

// Ten minutes of the city cycle on the default tune of an engine whose
// need is off the map (fuel-error seed 1).
const Driven& CityLog()
{
    // The drive is simulated on the first call only and then shared by the tests, so a test that
    // changes the log works on a copy.
    static const Driven d = [] {
        Driven out;
        EngineDrive drive(1, 1, DriveCycle::Named(QStringLiteral("city")));
        drive.Engine().WarmNow();
        out.log = drive.Drive(out.start, 600);
        return out;
    }();
    return d;
}

TEST(loganalysis_CorrectionInputs, AChannelTakesAnOffsetSensorsErrorOffTheMixture)
{
    const Driven& d = CityLog();
    const FuelCorrection truth = CorrectFuel(d.log, d.start, Fuel1);
    // Enough cells must change, or the comparison below would hold trivially between two tables
    // without corrections.
    ASSERT_GE(truth.ChangedCount(), 10);

    // The sensor's error: a true 14.0 is logged as 14.8, while missing samples stay missing.
    LogData lean = d.log;
    for (float& afr : lean.columns[kLogAfr])
        if (!std::isnan(afr))
            afr += 0.8f;
    const FuelCorrection wrong = CorrectFuel(lean, d.start, Fuel1);

    QString error;
    // The channel becomes a further column of this log. It is the first one added, so its index is
    // kLogColumns, as checked below.
    ComputeChannels(&lean, {{QStringLiteral("Fixed"), QStringLiteral("AFR - 0.8")}}, &error);
    ASSERT_EQ(error, QString());
    CorrectionSettings settings;
    // The empty filter leaves keepColumn at -1. The settings hold column indices, so they fit only
    // logs with the same column layout.
    ASSERT_TRUE(ApplyCorrectionInputs({&lean}, {QStringLiteral("Fixed"), {}}, &settings, &error))
        << error.toStdString();
    EXPECT_EQ(settings.afrColumn, kLogColumns);
    EXPECT_EQ(settings.keepColumn, -1);
    const FuelCorrection fixed = CorrectFuel(lean, d.start, Fuel1, settings);

    int differ = 0;
    for (int c = 0; c < kLogMapCells; ++c) {
        EXPECT_EQ(fixed.cells[c].Changed(), truth.cells[c].Changed()) << "cell " << c;
        // Adding 0.8 as float and taking it off again need not give back the exact AFR, so
        // proposals may differ by 2, though the same cells must change.
        EXPECT_NEAR(fixed.cells[c].proposed, truth.cells[c].proposed, 2) << "cell " << c;
        differ += wrong.cells[c].proposed != truth.cells[c].proposed;
    }
    EXPECT_EQ(fixed.counts.used, truth.counts.used);
    // Without this check the loop would also pass if the offset had no effect on the corrections
    // at all.
    EXPECT_GT(differ, 5) << "the offset sensor alone would correct otherwise";
}

TEST(loganalysis_CorrectionInputs, AFilterKeepsTheCorrectionsToTheSamplesItLetsThrough)
{
    LogData log = CityLog().log;
    const Image& start = CityLog().start;
    // The unfiltered result to compare with, from the same samples.
    const FuelCorrection all = CorrectFuel(log, start, Fuel1);
    // A filter may use the channels the log carries.
    ComputeChannels(&log, {{QStringLiteral("Slow"), QStringLiteral("RPM < 2500")}});
    CorrectionSettings settings;
    QString error;
    ASSERT_TRUE(ApplyCorrectionInputs(
        {&log}, {QStringLiteral("AFR"), QStringLiteral("Slow && WT > 0")}, &settings, &error))
        << error.toStdString();
    // The filter's outcome is also addressed as a column, behind the log's own.
    ASSERT_GE(settings.keepColumn, kLogColumns);
    const FuelCorrection slow = CorrectFuel(log, start, Fuel1, settings);
    const MapAxes& axes = slow.axes;
    int below = 0, above = 0;
    for (int c = 0; c < kLogMapCells; ++c) {
        // Only cells that change without the filter can show that the filter held a correction
        // back.
        if (!all.cells[c].Changed())
            continue;
        // Cells run through the load sites first, so the integer division gives the RPM site. With
        // 16 load sites and a 500 RPM step, cell 86 is site 5, or 2500 RPM.
        const int rpm = c / kLoadSites * axes.rpmStep;
        // A sample below 2500 RPM reaches the site above it at most.
        if (rpm > 2500 + axes.rpmStep)
            EXPECT_FALSE(slow.cells[c].Changed()) << rpm << " RPM";
        // Counts the cells the check above really applied to; at zero it would have proved
        // nothing.
        above += rpm > 2500 + axes.rpmStep;
        below += rpm < 2500 && slow.cells[c].Changed();
    }
    EXPECT_GT(above, 0) << "the log reaches beyond 2500 RPM";
    EXPECT_GT(below, 0);
    EXPECT_GT(slow.counts.leftOut, 0);
    EXPECT_LT(slow.counts.used, all.counts.used);
    EXPECT_TRUE(slow.counts.Text().contains(QStringLiteral("left out by the filter")))
        << slow.counts.Text().toStdString();
}

TEST(loganalysis_CorrectionInputs, WrongInputsSayWhatIsWrongAndChangeNothing)
{
    LogData one = CityLog().log, two = CityLog().log;
    // The error messages quote the log's name, so each copy needs its own.
    one.name = QStringLiteral("one.csv");
    two.name = QStringLiteral("two.csv");
    // Only the first log gets the channel, so asking for it in both must fail at two.csv.
    ComputeChannels(&one, {{QStringLiteral("Fixed"), QStringLiteral("AFR - 0.8")}});
    const struct {
        std::vector<LogData*> logs;
        const char* afr;
        const char* filter;
        const char* error;
    } cases[] = {
        {{&one},
         "Lambda",
         "",
         "Mixture from \"Lambda\": no column or channel of that name in one.csv"},
        {{&one}, "Time", "", "Mixture from \"Time\""},
        {{&one, &two}, "Fixed", "", "in two.csv"},
        {{&one}, "AFR", "RPM > ", "Filter at "},
        {{&one}, "AFR", "Fixed > FOO", "Filter at 9: unknown name \"FOO\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.afr + std::string(" / ") + c.filter);
        CorrectionSettings settings;
        // Marker values that a failed call must leave alone. With "AFR" and a broken filter the
        // mixture is valid, yet afrColumn must still be 3, so nothing may be stored until both
        // inputs have passed.
        settings.afrColumn = 3;
        settings.keepColumn = 7;
        QString error;
        EXPECT_FALSE(ApplyCorrectionInputs(
            c.logs, {QString::fromLatin1(c.afr), QString::fromLatin1(c.filter)}, &settings,
            &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
        EXPECT_EQ(settings.afrColumn, 3);
        EXPECT_EQ(settings.keepColumn, 7);
    }
}

}  // namespace
