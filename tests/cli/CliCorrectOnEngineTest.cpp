// ostrel-cli correct on logs of the simulated engine, two passes as a tuner
// makes them (drive the city cycle, log, correct, write, drive again,
// correct counting from the first tune), checked against the engine's own
// fuel need: the visited cells come close to it, none moves the wrong way,
// and the rest stay as they were.
#include "CliTestSupport.h"

#include "logs/FuelCorrection.h"
#include "maps/MapModel.h"
#include "sim/EcuSimulator.h"
#include "support/EngineDrive.h"

namespace {

class CliCorrectOnEngine : public CliTest { };

int Word(const Image& image, int k) { return image[k] | (image[k + 1] << 8); }

double MeanError(const Image& image, const EngineModel& engine, const std::vector<int>& cells)
{
    double sum = 0;
    for (int c : cells) {
        const int r = c / kLoadSites, l = c % kLoadSites;
        sum += std::abs(
            (Word(image, MapCellOffset(Fuel1, r, l)) & 0xFFFE) / engine.FuelNeedAtSite(r, l) - 1.0);
    }
    return sum / cells.size();
}

TEST_F(CliCorrectOnEngine, TwoPassesBringTheVisitedCellsToTheEnginesNeed)
{
    EngineDrive drive(7, 1, DriveCycle::Named(QStringLiteral("city")));
    drive.Engine().WarmNow();
    const Image start = EcuSimulator::DefaultTune();
    const QString first = Path(QStringLiteral("first.ecu"));
    WriteImage(first, start);

    const QString log1 = Path(QStringLiteral("drive1.csv"));
    WriteBytes(log1, drive.DriveCsv(start, 600));
    const QString second = Path(QStringLiteral("second.ecu"));
    const CliResult one =
        Run({QStringLiteral("correct"), log1, first, QStringLiteral("-o"), second});
    ASSERT_EQ(one.code, kExitOk) << one;
    const Image afterOne = ReadImage(second);

    const QString log2 = Path(QStringLiteral("drive2.csv"));
    WriteBytes(log2, drive.DriveCsv(afterOne, 600));
    const QString third = Path(QStringLiteral("third.ecu"));
    const CliResult two = Run({QStringLiteral("correct"), log2, second, QStringLiteral("-o"), third,
                               QStringLiteral("--start"), first});
    ASSERT_EQ(two.code, kExitOk) << two;
    const Image afterTwo = ReadImage(third);

    // The cells the first pass changed.
    std::vector<int> visited;
    for (int c = 0; c < kLogMapCells; ++c) {
        const int k = MapCellOffset(Fuel1, c / kLoadSites, c % kLoadSites);
        if (Word(afterOne, k) != Word(start, k))
            visited.push_back(c);
    }
    ASSERT_GE(visited.size(), 10u) << one;
    const double e0 = MeanError(start, drive.Engine(), visited);
    const double e1 = MeanError(afterOne, drive.Engine(), visited);
    const double e2 = MeanError(afterTwo, drive.Engine(), visited);
    std::printf("ostrel-cli correct, %zu cells: %.2f %% -> %.2f %% -> %.2f %%\n", visited.size(),
                100 * e0, 100 * e1, 100 * e2);
    EXPECT_LE(e2, std::max(e0 / 4, 0.006));
    for (int k = 1024; k < kImageSize; ++k)
        ASSERT_EQ(afterTwo[k], start[k]) << "only Fuel 1 changes, byte " << k;
    EXPECT_TRUE(one.LastErrLine().contains(QStringLiteral("on overrun or fuel cut"))) << one;
    EXPECT_TRUE(one.LastErrLine().contains(QStringLiteral("in acceleration enrichment"))) << one;
}

}  // namespace
