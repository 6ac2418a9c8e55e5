// ostrel-cli on data logs: log-stats and correct on small logs with known
// answers, and a file that is no log (a clear error, nothing written).
#include "CliTestSupport.h"

#include "logs/LogFixtures.h"
#include "maps/MapModel.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Runs the log commands of ostrel-cli, log-stats, correct and log-delay, on small synthetic logs
// whose right answers can be worked out by hand, and checks exit codes, printed text and the tune
// that is written. The fixture supplies a flat tune and a two-speed drive log chosen to fit each
// other: the lean samples sit exactly on one fuel cell and the other samples need no change. A
// test writes these to files, passes the paths to Run and compares the output, often to the last
// character, so a change to the fixture's numbers shifts the expected strings throughout. The
// later tests feed wrong options and wrong files and check that correct leaves no output file
// behind.
class CliLogsTest : public CliTest {
protected:
    // Fuel 1 at 3000 counts (2.000 ms), every set point 14.7, 200 kPa, 500 RPM a site.
    Image Tune() const
    {
        // Value-initialised, so every byte not set below is zero and whole-image comparisons are
        // repeatable.
        Image image{};
        // Words are stored low byte first: 3000 (0x0BB8) becomes 0xB8 at k and 0x0B at k + 1.
        auto set16 = [&](int k, int v) {
            image[k] = static_cast<std::uint8_t>(v & 0xFF);
            image[k + 1] = static_cast<std::uint8_t>(v >> 8);
        };
        for (int r = 0; r < kRpmSites; ++r)
            for (int l = 0; l < kLoadSites; ++l) {
                // 1500 counts make 1 ms, so 3000 prints as 2.000 ms. The value is even, which
                // leaves bit 0 clear; correct sets that bit in a cell it changes.
                set16(MapCellOffset(Fuel1, r, l), 3000);
                set16(MapCellOffset(Fuel2, r, l), 3000);
            }
        // Set points are bytes in tenths of AFR: 147 is 14.7.
        for (int k = 0; k < 20; ++k) image[3456 + k] = 147;
        // With 200 kPa and 500 RPM a site, the log's points fall exactly on sites: 2500 / 500 = 5,
        // and 80 kPa is 200 * 6 / 15, load site 6. A sample therefore gives its whole weight to
        // one cell instead of sharing it among neighbours, which keeps the expected sample counts
        // whole.
        set16(kMaxMapOffset, 200);
        set16(kRpmStepOffset, 500);
        image[kFuelTuneModeOffset] = 1;
        return image;
    }
    // 20 samples 10 % lean at 2500 RPM, 80 kPa (site 5, 6), 20 right at 3000 RPM.
    QString DriveLog()
    {
        // 16.2 against the set point of 14.7 is a ratio of 1.102, so the cell wants 10.2 % more
        // fuel. That is just above the default limit of 10 % a pass, so a default run is capped
        // and a run with a wider cap is not.
        std::vector<LogRow> rows = Steady(20, {.rpm = 2500, .map = 80, .afr = 16.2});
        // The second run starts at 5.0 s and its 20 rows are 0.1 s apart, so the values end at 5.0
        // + 19 * 0.1 = 6.9 s, the span log-stats reports.
        for (const LogRow& r : Steady(20, {.rpm = 3000, .map = 80}, 5.0)) rows.push_back(r);
        // A row without values: log-stats counts it as a silent line, apart from the 40 lines of
        // values.
        rows.push_back({.silent = true});
        const QString path = Path(QStringLiteral("drive.csv"));
        WriteBytes(path, LogOf(rows));
        // Each call rewrites the same drive.csv with the same content, so a test may call this
        // several times, even within one argument list. The file name also appears in expected
        // messages.
        return path;
    }
};

TEST_F(CliLogsTest, LogStatsGivesEachColumnAndTheSamplesPerCell)
{
    const QString tune = Path(QStringLiteral("tune.ecu"));
    WriteImage(tune, Tune());
    const CliResult r = Run({QStringLiteral("log-stats"), DriveLog(), tune});
    ASSERT_EQ(r.code, kExitOk) << r;
    // 20 lean and 20 right rows make the 40.
    EXPECT_TRUE(r.out.contains(QStringLiteral("40 lines of values over 6.9 s, 1 silent lines")))
        << r;
    // Count, lowest, mean and highest; the mean is (20 * 2500 + 20 * 3000) / 40 = 2750. The " +"
    // in the pattern takes any run of spaces, so column widths are free to change.
    EXPECT_TRUE(r.out.contains(
        QRegularExpression(QStringLiteral("\nRPM +40 +2500.00 +2750.00 +3000.00\n"))))
        << r;
    // A column with no values in the log still gets its row, with a count of 0 and dashes in place
    // of numbers.
    EXPECT_TRUE(
        r.out.contains(QRegularExpression(QStringLiteral("\nVVT1 \\(\u00B0\\) +0 +- +- +-\n"))))
        << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("Samples per cell (Fuel 1 of"))) << r;
    // The 80 kPa row of the table, with 20 samples at each of the two speeds. These are raw
    // counts: log-stats does not drop the samples that correct leaves out for a moving throttle or
    // the sensor's delay.
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("\n +80 +20 +20\n")))) << r;

    // Fuel 2 is laid out over load in per cent, not kPa, so the axis text shows which map was
    // chosen.
    const CliResult fuel2 = Run({QStringLiteral("log-stats"), DriveLog(), tune,
                                 QStringLiteral("--map"), QStringLiteral("fuel2")});
    EXPECT_TRUE(fuel2.out.contains(QStringLiteral("load 0-100 %"))) << fuel2;
    // Without a tune there are no axis values to read, so the command falls back to a fixed grid
    // and has to say so.
    const CliResult bare = Run({QStringLiteral("log-stats"), DriveLog()});
    EXPECT_TRUE(bare.out.contains(QStringLiteral("no tune given: 500 RPM a site, load 0-100 kPa")))
        << bare;
}

// Channels, a filter and a cell table for scripts: one header line, one
// line per cell with samples.
TEST_F(CliLogsTest, LogStatsComputesChannelsFiltersAndPrintsACellTable)
{
    // No tune is given here, so the fixed grid applies; 2500 RPM and 80 kPa lie on its sites too,
    // and all the weight lands in one cell.
    const CliResult r =
        Run({QStringLiteral("log-stats"), DriveLog(), QStringLiteral("--channel"),
             QStringLiteral("Lean=AFR - 14.7"), QStringLiteral("--filter"),
             QStringLiteral("RPM < 2800"), QStringLiteral("--cells"), QStringLiteral("Lean")});
    ASSERT_EQ(r.code, kExitOk) << r;
    // The filter keeps the 20 rows at 2500 RPM, and the channel's mean is 16.2 - 14.7 = 1.5. The
    // output is tab separated and compared whole, so any extra line would break scripts and this
    // test alike.
    EXPECT_EQ(r.out, QStringLiteral("RPM\tMAP (kPa)\tweight\tmean Lean\n"
                                    "2500\t80\t20.00\t1.5\n"))
        << "the 3000 RPM rows are filtered out";

    // Without --cells the channel is listed in the summary beside the logged columns.
    const CliResult summary = Run({QStringLiteral("log-stats"), DriveLog(),
                                   QStringLiteral("--channel"), QStringLiteral("Lean=AFR - 14.7")});
    EXPECT_TRUE(summary.out.contains(QStringLiteral("Lean"))) << summary;
    const struct {
        QStringList extra;
        const char* error;
    } bad[] = {
        {{QStringLiteral("--channel"), QStringLiteral("X=RPM +* 2")}, "--channel X: at "},
        {{QStringLiteral("--filter"), QStringLiteral("NOPE > 1")}, "--filter: at 1: unknown name"},
        {{QStringLiteral("--cells"), QStringLiteral("Nope")}, "--cells: no column or channel"},
        {{QStringLiteral("--channel"), QStringLiteral("nothing")},
         "--channel takes NAME=EXPRESSION"},
    };
    // The log is valid in each case, so the option under test is the sole cause of the failure. A
    // bad expression or name counts as a usage error, not a file error.
    for (const auto& b : bad) {
        const CliResult e = Run(QStringList{QStringLiteral("log-stats"), DriveLog()} + b.extra);
        EXPECT_EQ(e.code, kExitUsage) << e;
        EXPECT_TRUE(e.err.contains(QLatin1String(b.error))) << e;
    }
}

TEST_F(CliLogsTest, CorrectPrintsEachChangedCellAndWritesTheNewTune)
{
    const QString tune = Path(QStringLiteral("tune.ecu"));
    WriteImage(tune, Tune());
    const QString out = Path(QStringLiteral("new.ecu"));
    const CliResult r =
        Run({QStringLiteral("correct"), DriveLog(), tune, QStringLiteral("-o"), out});
    ASSERT_EQ(r.code, kExitOk) << r;
    // 10.2 % is wanted and 10 % allowed: 3000 becomes 3300 counts, or 2.200 ms. The 3000 RPM cell
    // also has samples but needs no change, so it gets no line.
    EXPECT_EQ(r.out, QStringLiteral("Fuel 1 RPM 2500, 80 kPa: 2.000 ms -> 2.200 ms (+10.0 %), "
                                    "12.0 samples, capped\n"))
        << "10 % lean, and 10 % a pass";
    // The samples add up: 40 - 12 - 4 = 24 used, half of them in the lean run, which gives the
    // 12.0 samples printed for its cell. The log appears by its bare name, the output by its full
    // path.
    EXPECT_EQ(r.LastErrLine(),
              QStringLiteral("Fuel 1: 1 cells from drive.csv (1 held back by the limit of 10 % a "
                             "pass or 25 % in total); 24 of 40 samples used (12 throttle moving, "
                             "4 without a row at the sensor's delay); written to ")
                  + out)
        << r;
    const Image corrected = ReadImage(out);
    // RPM site 5 and load site 6, where the lean samples lie.
    const int k = MapCellOffset(Fuel1, 5, 6);
    EXPECT_EQ(corrected[k] | (corrected[k + 1] << 8), 3300 | 1);
    // Copies both bytes of the one changed cell into the original tune; comparing the whole image
    // then catches a stray write anywhere else.
    Image expected = Tune();
    expected[k] = corrected[k];
    expected[k + 1] = corrected[k + 1];
    EXPECT_EQ(corrected, expected) << "nothing else changes";

    // A wider pass; the log given twice counts twice.
    const CliResult wide = Run({QStringLiteral("correct"), DriveLog(), DriveLog(), tune,
                                QStringLiteral("-o"), out, QStringLiteral("--cap=15")});
    EXPECT_EQ(wide.out, QStringLiteral("Fuel 1 RPM 2500, 80 kPa: 2.000 ms -> 2.204 ms (+10.2 %), "
                                       "24.0 samples\n"))
        << wide;

    // A second pass from the first one's tune, counted against the tune the
    // first began from: what is left of the 25 % in total.
    const QString second = Path(QStringLiteral("second.ecu"));
    // A cell already raised from 3000 to 3700 counts, with bit 0 set as correct leaves it.
    Image far = Tune();
    far[k] = (3700 | 1) & 0xFF;
    far[k + 1] = (3700 | 1) >> 8;
    WriteImage(second, far);
    // The total limit is counted from the --start tune: 3000 * 1.25 = 3750 counts, or 2.500 ms.
    // That comes before the 10 % a pass, which would allow 4070. The printed percentage is
    // relative to the tune being corrected: 3750 / 3700 is +1.4 %.
    const CliResult total = Run({QStringLiteral("correct"), DriveLog(), second,
                                 QStringLiteral("-o"), out, QStringLiteral("--start"), tune});
    EXPECT_TRUE(total.out.contains(QStringLiteral("-> 2.500 ms (+1.4 %), 12.0 samples, at the "
                                                  "total limit")))
        << total;

    // Too little weight is not an error: the cell is left alone and the command still succeeds.
    // The cap of 5 never comes into play.
    const CliResult capped =
        Run({QStringLiteral("correct"), DriveLog(), tune, QStringLiteral("-o"), out,
             QStringLiteral("--cap=5"), QStringLiteral("--min-weight"), QStringLiteral("25")});
    EXPECT_EQ(capped.code, kExitOk) << capped;
    EXPECT_EQ(capped.out, QString()) << "12 samples are not 25";
}

// correct takes its inputs from math channels: the mixture from one (a
// sensor that reads 0.5 lean, taken off), samples kept by a filter; a wrong
// expression or name exits 2 and writes nothing.
TEST_F(CliLogsTest, CorrectReadsTheMixtureFromAChannelAndKeepsWhatTheFilterLetsThrough)
{
    const QString tune = Path(QStringLiteral("tune.ecu"));
    WriteImage(tune, Tune());
    const QString out = Path(QStringLiteral("new.ecu"));
    // 16.7 read, 16.2 meant: the same 10 % lean as DriveLog.
    std::vector<LogRow> rows = Steady(20, {.rpm = 2500, .map = 80, .afr = 16.7});
    const QString log = Path(QStringLiteral("offset.csv"));
    WriteBytes(log, LogOf(rows));
    // The cap of 15 is what makes this test tell the two mixtures apart. The raw 16.7 would give
    // 16.7 / 14.7, or +13.6 %, and the channel's 16.2 gives +10.2 %; under the default limit both
    // would print as +10.0 %.
    const CliResult r = Run({QStringLiteral("correct"), log, tune, QStringLiteral("-o"), out,
                             QStringLiteral("--cap=15"), QStringLiteral("--channel"),
                             QStringLiteral("Fixed = AFR - 0.5"), QStringLiteral("--afr=Fixed")});
    ASSERT_EQ(r.code, kExitOk) << r;
    EXPECT_EQ(r.out, QStringLiteral("Fuel 1 RPM 2500, 80 kPa: 2.000 ms -> 2.204 ms (+10.2 %), "
                                    "12.0 samples\n"))
        << r;

    const CliResult kept = Run({QStringLiteral("correct"), DriveLog(), tune, QStringLiteral("-o"),
                                out, QStringLiteral("--filter"), QStringLiteral("RPM > 2800")});
    ASSERT_EQ(kept.code, kExitOk) << kept;
    EXPECT_EQ(kept.out, QString()) << "the lean samples lie at 2500 RPM";
    // 18 and not 20, because a sample is counted under one reason: 2 of the 20 lean rows already
    // drop out for having no row at the sensor's delay.
    EXPECT_TRUE(kept.LastErrLine().contains(QStringLiteral("18 left out by the filter"))) << kept;

    // The runs above left this file behind; without removing it the checks below that nothing was
    // written would fail.
    QFile::remove(out);
    const struct {
        QStringList extra;
        const char* error;
    } cases[] = {
        {{QStringLiteral("--afr"), QStringLiteral("Lambda")},
         "Mixture from \"Lambda\": no column or channel of that name in drive.csv"},
        {{QStringLiteral("--filter"), QStringLiteral("RPM >")}, "Filter at "},
        {{QStringLiteral("--channel"), QStringLiteral("X = FOO")},
         "--channel X: at 1: unknown name"},
    };
    for (const auto& c : cases) {
        const CliResult bad =
            Run(QStringList{QStringLiteral("correct"), DriveLog(), tune, QStringLiteral("-o"), out}
                + c.extra);
        EXPECT_EQ(bad.code, kExitUsage) << bad;
        EXPECT_TRUE(bad.LastErrLine().contains(QLatin1String(c.error))) << bad;
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    // The mixture option belongs to correct; log-stats rejects it instead of ignoring it, even
    // though AFR is a real column.
    const CliResult stats = Run(
        {QStringLiteral("log-stats"), DriveLog(), QStringLiteral("--afr"), QStringLiteral("AFR")});
    EXPECT_EQ(stats.code, kExitUsage) << stats;
    EXPECT_TRUE(stats.err.contains(QStringLiteral("log-stats takes no --afr"))) << stats;
}

// A fuel step of 10 % at 2 s in a log of 20 rows a second; the AFR reaches
// half-way 0.15 s later. A log of 2 rows a second is too slow to tell.
TEST_F(CliLogsTest, LogDelayMeasuresTheSensorsDelayFromFuelSteps)
{
    std::vector<LogRow> rows;
    // 80 rows of 0.05 s run from 0 to 3.95 s, which leaves steady values on both sides of the
    // step.
    for (int i = 0; i < 80; ++i) {
        const double t = 0.05 * i;
        // The limits 1.99 and 2.11 lie between row times, so rounding in 0.05 * i cannot move a
        // step to another row. Fuel first reads 2.2 at 2.00 s and AFR first reads 13.4 at 2.15 s,
        // a delay of 0.15 s.
        rows.push_back({.time = t,
                        .rpm = 3000,
                        .map = 80,
                        .afr = t < 2.11 ? 14.7 : 13.4,
                        .inj = t < 1.99 ? 2.0 : 2.2});
    }
    const QString path = Path(QStringLiteral("steps.csv"));
    WriteBytes(path, LogOf(rows));
    const CliResult r = Run({QStringLiteral("log-delay"), path});
    ASSERT_EQ(r.code, kExitOk) << r;
    // One step has nothing to differ from, so its spread is 0.000. The last line repeats the
    // result as RPM:seconds in the form of a command-line option.
    EXPECT_EQ(r.out, QStringLiteral("RPM\tsteps\tdelay (s)\tspread (s)\n3000\t1\t0.150\t0.000\n"
                                    "--delay 3000:0.150\n"));

    std::vector<LogRow> slow;
    // Rows 0.5 s apart are coarser than the delay to be measured. The fuel step at 5.0 s is there,
    // so the refusal comes from the row rate and not from a lack of steps.
    for (int i = 0; i < 20; ++i) slow.push_back({.time = 0.5 * i, .inj = i < 10 ? 2.0 : 2.2});
    WriteBytes(path, LogOf(slow));
    const CliResult tooSlow = Run({QStringLiteral("log-delay"), path});
    // The command line is correct and the log's content is at fault, hence the file exit code and
    // not the usage one.
    EXPECT_EQ(tooSlow.code, kExitFile);
    EXPECT_TRUE(tooSlow.LastErrLine().contains(QStringLiteral("too slow to tell"))) << tooSlow;
}

TEST_F(CliLogsTest, AFileThatIsNoLogIsAClearErrorAndNothingIsWritten)
{
    const QString tune = Path(QStringLiteral("tune.ecu"));
    WriteImage(tune, Tune());
    const QString out = Path(QStringLiteral("new.ecu"));
    // A settings file in the place of the log; the tune itself is good, so the message must be
    // about the log.
    const CliResult r = Run({QStringLiteral("correct"), tune, tune, QStringLiteral("-o"), out});
    EXPECT_EQ(r.code, kExitFile) << r;
    EXPECT_TRUE(r.LastErrLine().contains(QStringLiteral("is not a data log of Ostrel"))) << r;
    EXPECT_FALSE(QFileInfo::exists(out));

    struct Case {
        QStringList args;
        const char* error;
    } const cases[] = {
        {{QStringLiteral("correct"), QStringLiteral("a.csv"), QStringLiteral("t.ecu")},
         "correct needs -o FILE"},
        {{QStringLiteral("correct"), QStringLiteral("a.csv"), QStringLiteral("-o"), out},
         "correct needs a log and a tune"},
        {{QStringLiteral("correct"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("-o"),
          out, QStringLiteral("--map"), QStringLiteral("ignition1")},
         "--map takes fuel1 or fuel2"},
        {{QStringLiteral("correct"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("-o"),
          out, QStringLiteral("--cap"), QStringLiteral("-3")},
         "--cap takes a number from 0 to 100"},
        {{QStringLiteral("dump"), QStringLiteral("a"), QStringLiteral("--min-weight"),
          QStringLiteral("3")},
         "dump takes no --map or correction thresholds"},
    };
    // The inputs named in these cases are never created. Getting the usage code shows that the
    // arguments are checked before any input is opened. The cap of -3 also has to be read as the
    // option's value, not as another option.
    for (const Case& c : cases) {
        const CliResult bad = Run(c.args);
        EXPECT_EQ(bad.code, kExitUsage) << bad;
        EXPECT_TRUE(bad.err.contains(QLatin1String(c.error))) << bad;
    }
}

// Wrong files given to correct and log-stats fail with their message, an
// exit code that is not 0 and no output file: the log given as the tune (a
// log as long as a settings file or longer), a log with no lines of values,
// a binary file given as the log.
TEST_F(CliLogsTest, WrongFilesForCorrectAndLogStatsFailWithNoOutput)
{
    const QString tune = Path(QStringLiteral("tune.ecu"));
    WriteImage(tune, Tune());
    // A drive long enough to pass for settings by its size alone.
    const QString log = Path(QStringLiteral("long.csv"));
    WriteBytes(log, LogOf(Steady(200, {.rpm = 2500, .map = 80, .afr = 16.2})));
    // Guards the test's own premise: a log shorter than a settings file's 8192 bytes could be
    // refused for its length alone, and the case would no longer show that the content is checked.
    ASSERT_GE(QFileInfo(log).size(), 8192);
    const QString header = Path(QStringLiteral("header.csv"));
    // Column names with no rows: recognised as a log, but with nothing to compute from.
    WriteBytes(header, LogOf({}));
    const QString binary = Path(QStringLiteral("binary.csv"));
    // Longer than a settings file as well, so length does not give it away.
    WriteBytes(binary, QByteArray(9000, '\x07'));
    const QString out = Path(QStringLiteral("new.ecu"));
    // For correct the last positional argument is the tune and those before it are logs. In the
    // case with the tune given twice, the first tune is therefore read as a second log and fails
    // the run although the first log is good. The --start file is checked like the tune.
    const struct {
        QStringList args;
        const char* error;
    } cases[] = {
        {{QStringLiteral("correct"), log, log, QStringLiteral("-o"), out}, "not a settings file"},
        {{QStringLiteral("log-stats"), log, log}, "not a settings file"},
        {{QStringLiteral("correct"), header, tune, QStringLiteral("-o"), out},
         "no lines of values"},
        {{QStringLiteral("log-stats"), header}, "no lines of values"},
        {{QStringLiteral("log-delay"), header}, "no lines of values"},
        {{QStringLiteral("correct"), log, tune, tune, QStringLiteral("-o"), out},
         "is not a data log of Ostrel"},
        {{QStringLiteral("correct"), log, tune, QStringLiteral("-o"), out,
          QStringLiteral("--start"), log},
         "not a settings file"},
        {{QStringLiteral("correct"), binary, tune, QStringLiteral("-o"), out},
         "is not a data log of Ostrel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.code, kExitFile) << r;
        EXPECT_TRUE(r.LastErrLine().contains(QLatin1String(c.error))) << r;
        // No case may create this file, so it needs no removal between rounds; one that did would
        // make the later rounds fail too.
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

}  // namespace
