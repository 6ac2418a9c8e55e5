// The live tune on the simulated engine: sends bring the visited cells to
// the engine's own fuel need within the limits, locked and unvisited cells
// stay, every pause condition stops collecting and sending, and a live row
// gets the verdict a logged one would.
#include "LiveEngine.h"
#include "autotune/LiveTune.h"
#include "logs/FuelCorrection.h"
#include "maps/MapModel.h"
#include "mirror/EditHistory.h"
#include "support/EngineDrive.h"

#include <gtest/gtest.h>

namespace {

using Image = std::array<std::uint8_t, kImageSize>;

// The fuel word of cell c without its lowest bit, so a change in that bit alone does not count as
// a change of fuel. Cells are numbered row by row: 6 * kLoadSites + 4 is row 6, load site 4.
int Fuel(const EcuMirror& m, int c)
{
    return m.Word(MapCellOffset(Fuel1, c / kLoadSites, c % kLoadSites)) & 0xFFFE;
}

// The time is engine time, so the tune's intervals pass in simulated seconds. The port name is
// fixed, so the tune sees a port change only where a case overrides it; fields not set here keep
// their defaults.
LiveInput Input(LiveEngine& e)
{
    LiveInput in;
    in.seconds = e.Seconds();
    in.mirror = &e.Mirror();
    in.port = QStringLiteral("/dev/ttyUSB0");
    return in;
}

TEST(autotune_LiveTune, SendsBringTheVisitedCellsToTheEnginesNeedWithinTheLimits)
{
    for (std::uint32_t seed : {1u, 3u}) {
        SCOPED_TRACE(seed);
        LiveEngine e(seed, seed, DriveCycle::Named(QStringLiteral("city")));
        const Image start = EcuSimulator::DefaultTune();
        LiveTuneSettings settings;
        settings.autoSend = true;
        LiveTune tune(settings);
        // 3000 RPM, 53 kPa, driven through often: tuned by hand and locked.
        const int locked = 6 * kLoadSites + 4;
        const int lockedAt = MapCellOffset(Fuel1, 6, 4);
        // Set before Start(), so the tune begins with this value. The need is rounded and its
        // lowest bit cleared: 1234.6 becomes 1235 and is stored as 1234.
        Raw(e.Mirror()).SetWord(
            lockedAt, static_cast<std::uint16_t>(
                          static_cast<int>(std::lround(e.Engine().FuelNeedAtSite(6, 4))) & 0xFFFE));
        tune.SetLocked(locked, true);
        // The image expected at the restore point: the default tune with the two bytes of the
        // hand-tuned cell. The callback has to run before the first send alters the mirror, or the
        // comparison fails.
        Image held = start;
        held[lockedAt] = e.Mirror().Byte(lockedAt);
        held[lockedAt + 1] = e.Mirror().Byte(lockedAt + 1);
        int restorePoints = 0;
        tune.SetBeforeFirstSend([&](std::span<const std::uint8_t, kImageSize> image) {
            ++restorePoints;
            EXPECT_TRUE(std::equal(image.begin(), image.end(), held.begin()))
                << "the map as the ECU held it";
            return true;
        });
        tune.Start(e.Mirror());
        // The base of the total limit and of the error figures, taken before any send; was, below,
        // is the base of a single send.
        std::array<int, kLogMapCells> before{};
        for (int c = 0; c < kLogMapCells; ++c) before[c] = Fuel(e.Mirror(), c);
        int sends = 0;
        // 6000 periods of 100 ms, ten minutes of engine time.
        for (int n = 0; n < 10 * 600; ++n) {
            e.Period();
            tune.Poll(Input(e));
            if (!tune.SendDue(e.Seconds()))
                continue;
            // Taken right before Send(), so the difference is this send's alone. The engine runs
            // on the new words from the next Period(), which rebuilds its registers from the
            // mirror.
            std::array<int, kLogMapCells> was{};
            for (int c = 0; c < kLogMapCells; ++c) was[c] = Fuel(e.Mirror(), c);
            ASSERT_GT(tune.Send(e.Mirror(), e.Seconds()), 0);
            ++sends;
            for (int c = 0; c < kLogMapCells; ++c) {
                const double now = Fuel(e.Mirror(), c);
                // now is a double, so this is no integer division. The 1e-3 leaves room for
                // rounding to even words: from 1000 a send may reach 1050, while 1052 fails. A
                // cell holding 0 would fail as well, so the tune must have none.
                ASSERT_LE(std::abs(now / was[c] - 1), 0.05 + 1e-3) << "per send, cell " << c;
                // Sends may add up, but only to 15 % from the start: 1000 may go to 1050 and 1102,
                // then no further than about 1150.
                ASSERT_LE(std::abs(now / before[c] - 1), 0.15 + 1e-3) << "in total, cell " << c;
            }
        }
        EXPECT_EQ(restorePoints, 1);
        EXPECT_GE(sends, 5);
        EXPECT_EQ(Fuel(e.Mirror(), locked), before[locked]) << "locked";
        double startError = 0, endError = 0;
        int visited = 0;
        for (int c = 0; c < kLogMapCells; ++c) {
            const double need = e.Engine().FuelNeedAtSite(c / kLoadSites, c % kLoadSites);
            // Only cells that moved enter the means. A cell that was driven through but kept its
            // value would add the same error to both sides and blur the comparison.
            if (Fuel(e.Mirror(), c) == before[c]) {
                continue;
            }
            EXPECT_GT(tune.Proposals().cells[c].weight, 0) << "an unvisited cell moved: " << c;
            ++visited;
            startError += std::abs(before[c] / need - 1);
            endError += std::abs(Fuel(e.Mirror(), c) / need - 1);
        }
        // An assertion that ends the test, because the means below divide by this count.
        ASSERT_GE(visited, 10);
        startError /= visited;
        endError /= visited;
        std::printf("live, seed %u: %d sends, %d cells, mean error %.2f %% -> %.2f %%; %s\n", seed,
                    sends, visited, 100 * startError, 100 * endError,
                    qPrintable(tune.Counts().Text()));
        // The mean error must fall to a quarter: 8 % at the start has to end at 2 % or less.
        EXPECT_LE(endError, startError / 4);
    }
}

TEST(autotune_LiveTune, EachPauseConditionStopsCollectingAndSending)
{
    // make puts the condition into the engine's mirror or into the poll's input; pause is the
    // state the very next Poll() must report.
    struct Case {
        const char* what;
        std::function<void(LiveEngine&, LiveInput&, const LiveTune&)> make;
        LivePause pause;
    } const cases[] = {
        {"the ECU stops answering",
         [](LiveEngine& e, LiveInput&, const LiveTune&) { e.Mirror().Set(EcuResponding, false); },
         LivePause::EcuSilent},
        {"the port changes", [](LiveEngine&, LiveInput& in, const LiveTune&) { in.port = QStringLiteral("COM4"); },
         LivePause::PortChanged},
        {"a whole read", [](LiveEngine& e, LiveInput&, const LiveTune&) { e.Mirror().MarkReadPendingKeepingEdits(); },
         LivePause::WholeTransfer},
        {"Write All", [](LiveEngine& e, LiveInput&, const LiveTune&) { e.Mirror().WriteAll(); },
         LivePause::WholeTransfer},
        {"writes held (a returned ECU's question)",
         [](LiveEngine&, LiveInput& in, const LiveTune&) { in.writesHeld = true; }, LivePause::WholeTransfer},
        {"a collected cell edited by hand",
         [](LiveEngine& e, LiveInput&, const LiveTune& t) {
             // The cell with the greatest weight surely has samples to lose. An edit to a cell
             // without any would leave the sample count as it was and fail the stricter check
             // below.
             int most = 0;
             for (int c = 0; c < kLogMapCells; ++c)
                 if (t.Proposals().cells[c].weight > t.Proposals().cells[most].weight)
                     most = c;
             const int k = MapCellOffset(Fuel1, most / kLoadSites, most % kLoadSites);
             e.Mirror().StoreWord(k, static_cast<std::uint16_t>(e.Mirror().Word(k) + 40),
                                  {EditKind::MapCell, QStringLiteral("Fuel 1")});
         },
         LivePause::MapChanged},
        {"the axes change",
         [](LiveEngine& e, LiveInput&, const LiveTune&) { Raw(e.Mirror()).SetWord(kRpmStepOffset, 250); },
         LivePause::AxesChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveEngine e(2, 2, DriveCycle::Named(QStringLiteral("city")));
        LiveTuneSettings settings;
        settings.autoSend = true;
        settings.sendEverySeconds = 5;
        LiveTune tune(settings);
        tune.Start(e.Mirror());
        // Collect until a send would be due, then the condition holds.
        int n = 0;
        // Stops at the first moment a send is due, at most 300 s of engine time on. SendDue() is
        // thus known to be true before the condition, and its turning false is the condition's
        // doing.
        for (; n < 3000 && !tune.SendDue(e.Seconds()); ++n) {
            e.Period();
            tune.Poll(Input(e));
        }
        ASSERT_TRUE(tune.SendDue(e.Seconds()));
        const std::size_t collected = tune.SampleCount();
        // Brings a new live row and a later time, so a poll that failed to pause would have
        // something to collect. It must come before make, since Period() marks the whole mirror
        // Clean.
        e.Period();
        LiveInput in = Input(e);
        c.make(e, in, tune);
        // Period() counts everything as written; keep the states the
        // condition set for this poll.
        tune.Poll(in);
        EXPECT_EQ(tune.Pause(), c.pause) << tune.PauseText().toStdString();
        EXPECT_FALSE(tune.SendDue(e.Seconds()));
        // Not an equality, because a changed map also drops samples already collected.
        EXPECT_LE(tune.SampleCount(), collected) << "nothing collected while paused";
        if (c.pause == LivePause::MapChanged) {
            EXPECT_LT(tune.SampleCount(), collected) << "the edited cell's samples are dropped";
            EXPECT_TRUE(tune.PauseText().contains(QStringLiteral("samples dropped")))
                << tune.PauseText().toStdString();
        }
    }
    // Stopped: nothing collected at all.
    LiveEngine e(2, 2, DriveCycle::Named(QStringLiteral("city")));
    // Start() is never called here, so 30 s of good rows must leave no trace.
    LiveTune tune;
    for (int n = 0; n < 300; ++n) {
        e.Period();
        tune.Poll(Input(e));
    }
    EXPECT_EQ(tune.Pause(), LivePause::Stopped);
    EXPECT_EQ(tune.SampleCount(), 0u);
}

// A live row gets the verdict of the same row in a log.
TEST(autotune_LiveTune, ALiveRowIsFilteredAsTheSameRowOfALog)
{
    EngineDrive drive(4, 1, DriveCycle::Named(QStringLiteral("city")));
    drive.Engine().WarmNow();
    const Image image = EcuSimulator::DefaultTune();
    const LogData log = drive.Drive(image, 300);
    // Both calls get the same image, map and default settings. Comparing by index relies on one
    // entry for each row in log order, rejected rows included; otherwise all[i] would belong to
    // another row.
    const std::vector<FilteredSample> all = FilterSamples(log, image, kLogMap, {});
    for (int i = 0; i < log.RowCount(); ++i) {
        const FilteredSample one = FilterRow(log, i, image, kLogMap, {});
        ASSERT_EQ(one.verdict, all[i].verdict) << "row " << i;
        ASSERT_EQ(one.siteRow, all[i].siteRow) << "row " << i;
    }
}

}  // namespace
