// Corrections from logs of the simulated engine, checked against the
// engine's own fuel need rather than against its sensor: drive a cycle, log
// it, correct Fuel 1, drive again with the corrected map, correct again.
// The engine has a wideband sensor that reads late, overrun fuel cut,
// acceleration enrichment and a wall film, so the filters and the delay
// matching have real work to do.
#include "logs/FuelCorrection.h"
#include "logs/LogDelay.h"
#include "maps/MapModel.h"
#include "sim/EcuSimulator.h"
#include "support/EngineDrive.h"

#include <gtest/gtest.h>

namespace {

using Image = std::array<std::uint8_t, kImageSize>;

int Word(const Image& image, int k) { return image[k] | (image[k + 1] << 8); }

// Per cell, how far Fuel 1 is off the engine's need: map / need - 1.
double CellError(const Image& image, const EngineModel& engine, int c)
{
    const int r = c / kLoadSites, l = c % kLoadSites;
    const double map = Word(image, MapCellOffset(Fuel1, r, l)) & 0xFFFE;
    return map / engine.FuelNeedAtSite(r, l) - 1.0;
}

struct Pass {
    double meanError = 0.0;  // mean |error| over the cells
    double largest = 0.0;
};

Pass ErrorOver(const Image& image, const EngineModel& engine, const std::vector<int>& cells)
{
    Pass p;
    for (int c : cells) {
        const double e = std::abs(CellError(image, engine, c));
        p.meanError += e / cells.size();
        p.largest = std::max(p.largest, e);
    }
    return p;
}

TEST(logs_CorrectionOnEngine, TwoPassesOfTheCityCycleBringTheVisitedCellsToTheEnginesNeed)
{
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        EngineDrive drive(seed, seed, DriveCycle::Named(QStringLiteral("city")));
        drive.Engine().WarmNow();
        const Image start = EcuSimulator::DefaultTune();
        Image image = start;
        const LogData first = drive.Drive(image, 900);
        const FuelCorrection one = CorrectFuel(first, image, Fuel1, {}, start);
        std::vector<int> visited;
        for (int c = 0; c < kLogMapCells; ++c)
            if (one.cells[c].enough)
                visited.push_back(c);
        ASSERT_GE(visited.size(), 12u) << one.counts.Text().toStdString();
        const Pass before = ErrorOver(image, drive.Engine(), visited);
        ApplyCorrection(one, image);
        const Pass afterOne = ErrorOver(image, drive.Engine(), visited);
        for (int c : visited) {
            const double was = CellError(start, drive.Engine(), c);
            const double now = CellError(image, drive.Engine(), c);
            EXPECT_LE(std::abs(now), std::abs(was) + 0.01)
                << "cell " << c / 16 << "," << c % 16 << " moved the wrong way: " << was << " -> "
                << now;
        }

        const LogData second = drive.Drive(image, 900);
        const FuelCorrection two = CorrectFuel(second, image, Fuel1, {}, start);
        ApplyCorrection(two, image);
        const Pass afterTwo = ErrorOver(image, drive.Engine(), visited);
        std::printf("seed %u: %zu cells, mean error %.2f %% -> %.2f %% -> %.2f %% (largest %.2f "
                    "-> %.2f -> %.2f %%); %s\n",
                    seed, visited.size(), 100 * before.meanError, 100 * afterOne.meanError,
                    100 * afterTwo.meanError, 100 * before.largest, 100 * afterOne.largest,
                    100 * afterTwo.largest, qPrintable(one.counts.Text()));
        for (int c = 0; c < kLogMapCells; ++c) {
            if (one.cells[c].enough || two.cells[c].enough)
                continue;
            const int k = MapCellOffset(Fuel1, c / kLoadSites, c % kLoadSites);
            EXPECT_EQ(Word(image, k), Word(start, k)) << "unvisited cell " << c;
        }
        // What is left lies within the deadband (1 %) on the mean.
        EXPECT_LE(afterTwo.meanError, std::max(before.meanError / 4, 0.006));
        EXPECT_LE(afterTwo.largest, 0.025);
    }
}

// With a perfect map nothing moves beyond the deadband in town. Through the
// track's full-throttle pulls the injection keeps rising while the
// throttle holds, and the wall film lags it by a little: a percent or so
// either way, no more.
TEST(logs_CorrectionOnEngine, APerfectMapStaysAsItIs)
{
    struct Case {
        const char* cycle;
        double most;  // % any cell may change
    } const cases[] = {{"city", 0.0}, {"track", 1.5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cycle);
        EngineDrive drive(4, 0, DriveCycle::Named(QString::fromLatin1(k.cycle)));
        drive.Engine().WarmNow();
        const Image image = EcuSimulator::DefaultTune();
        const FuelCorrection fc = CorrectFuel(drive.Drive(image, 900), image, Fuel1);
        int enough = 0;
        for (int c = 0; c < kLogMapCells; ++c) {
            enough += fc.cells[c].enough;
            EXPECT_LE(std::abs(fc.cells[c].changePercent), k.most)
                << qPrintable(CorrectionLine(fc, c));
        }
        EXPECT_GE(enough, 10) << fc.counts.Text().toStdString();
    }
}

// Without the filters and the delay, the same log of a perfect map asks
// for changes: the transients and the sensor's delay are in the log.
TEST(logs_CorrectionOnEngine, WithoutFiltersOrDelayTheTransientsWouldMoveAPerfectMap)
{
    EngineDrive drive(4, 0, DriveCycle::Named(QStringLiteral("track")));
    drive.Engine().WarmNow();
    const Image image = EcuSimulator::DefaultTune();
    const LogData log = drive.Drive(image, 900);
    CorrectionSettings careless;
    careless.delay.clear();
    careless.closedTps = -1;
    careless.enrichTpsRate = 1e9;
    careless.maxTpsChange = 100;
    careless.afrLeanLimit = 100;
    careless.afrRichLimit = 0;
    careless.deadbandPercent = 0.5;
    const FuelCorrection fc = CorrectFuel(log, image, Fuel1, careless);
    double largest = 0;
    for (const CellCorrection& c : fc.cells) largest = std::max(largest, std::abs(c.changePercent));
    EXPECT_GE(largest, 5.0) << "the fuel cut and the tip-ins show as mixture errors";
}

// The dynamometer's step cycle: a fuel step at each held speed; the
// sensor's delay comes back within a band at every speed, and a log too
// slow to tell says so.
TEST(logs_CorrectionOnEngine, TheSensorsDelayIsRecoveredFromTheFuelStepsOfTheStepCycle)
{
    // As on a dynamometer: the closed loop off, so that its trim neither
    // swings the mixture nor takes the step back.
    Image openLoop = EcuSimulator::DefaultTune();
    openLoop[4112] &= ~3;
    for (int pollMs : {100, 50}) {
        SCOPED_TRACE(pollMs);
        EngineDrive drive(5, 0, DriveCycle::Named(QStringLiteral("steady")));
        drive.Engine().WarmNow();
        const DelayEstimate e = EstimateDelay(drive.Drive(openLoop, 300, pollMs));
        ASSERT_FALSE(e.tooSlow);
        EXPECT_EQ(e.bands.size(), 6u) << "1000 to 6000 RPM";
        for (const DelayBand& b : e.bands) {
            const double truth = SimSensorDelay(b.rpm) + kSimSensorLag * std::log(2.0);
            std::printf("%d ms rows: %4.0f RPM %2d steps %.3f s (engine %.3f s)\n", pollMs, b.rpm,
                        b.steps, b.seconds, truth);
            EXPECT_GE(b.steps, 3);
            EXPECT_NEAR(b.seconds, truth, 0.04) << b.rpm;
        }
    }
    EngineDrive slow(5, 0, DriveCycle::Named(QStringLiteral("steady")));
    EXPECT_TRUE(EstimateDelay(slow.Drive(EcuSimulator::DefaultTune(), 60, 300)).tooSlow);
}

}  // namespace
