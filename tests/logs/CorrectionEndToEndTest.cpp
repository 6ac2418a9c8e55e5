// The loop a tuner runs, end to end against the simulated engine over a real
// pseudo-terminal: log the city cycle, correct Fuel 1 from the log, write it
// to the ECU, log again, correct again. The engine's time runs faster than
// the wall clock, so a drive of minutes takes seconds; the log's time stamps
// are engine time. The map is checked against the engine's own fuel need,
// and the ECU's memory against the mirror, byte for byte.
#include "link/ECUBridge.h"
#include "logs/FuelCorrection.h"
#include "maps/MapModel.h"
#include "monitor/DataLog.h"
#include "sim/EcuSimulator.h"
#include "sim/EngineModel.h"
#include "support/RawMirror.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr double kTimeScale = 30.0;
constexpr int kPollMs = 100;  // engine time between polls, as the main window polls

class CorrectionEndToEnd : public testing::Test {
protected:
    void Start(std::uint32_t fuelError)
    {
        EcuSimulatorOptions options;
        options.fuelError = fuelError;
        options.timeScale = kTimeScale;
        options.seed = 11;
        options.drive = DriveCycle::Named(QStringLiteral("city"));
        sim_ = std::make_unique<EcuSimulator>(options);
        truth_ = std::make_unique<EngineModel>(options.seed, fuelError);
        QString error;
        ASSERT_TRUE(sim_->Start(&error)) << error.toStdString();
        sim_->WarmNow();
        ASSERT_TRUE(ecu_.Connect(sim_->PtyPath()));
        ecu_.SetFastTransfers(true);
        clock_.start();
        Raw(ecu_.Mirror()).MarkAll(ReadPending);
        ASSERT_TRUE(Settle(2000)) << "the settings arrive";
    }

    bool Settle(int limit)
    {
        for (int n = 0; n < limit; ++n) {
            ecu_.PollCycle();
            ecu_.Mirror().CleanAllFresh();
            const StateCounts c = ecu_.Mirror().CountStates();
            if (c.readPending == 0 && c.writePending == 0)
                return true;
        }
        return false;
    }

    // Logs engineSeconds of driving, a line each 100 ms of engine time.
    LogData Drive(const QString& name, double engineSeconds)
    {
        const QString path = dir_.filePath(name);
        DataLog log([this] { return static_cast<std::uint32_t>(clock_.elapsed() * kTimeScale); });
        EXPECT_EQ(log.Start(path), QString());
        const auto wallPoll =
            std::chrono::microseconds(static_cast<long>(kPollMs * 1000 / kTimeScale));
        const qint64 end =
            clock_.elapsed() + static_cast<qint64>(engineSeconds * 1000 / kTimeScale);
        auto next = std::chrono::steady_clock::now();
        while (clock_.elapsed() < end) {
            ecu_.PollCycle();
            ecu_.Mirror().CleanAllFresh();
            EXPECT_EQ(log.WriteLogLine(ecu_), QString());
            next += wallPoll;
            std::this_thread::sleep_until(next);
        }
        log.Stop();
        LogData data;
        EXPECT_EQ(ReadLogFile(path, &data), QString());
        return data;
    }

    // Over the cells, the mean of |Fuel 1 / the engine's need - 1|.
    double MeanNeedError(const std::vector<int>& cells)
    {
        const auto image = ecu_.Mirror().SettingsImage();
        double sum = 0;
        for (int c : cells) {
            const int k = MapCellOffset(Fuel1, c / kLoadSites, c % kLoadSites);
            sum += std::abs(((image[k] | (image[k + 1] << 8)) & 0xFFFE)
                                / truth_->FuelNeedAtSite(c / kLoadSites, c % kLoadSites)
                            - 1.0);
        }
        return sum / cells.size();
    }

    // Stores the proposed cells as the map editor does and lets the poll
    // cycles write them.
    void WriteCorrection(const FuelCorrection& fc)
    {
        EcuMirror& m = ecu_.Mirror();
        for (int c = 0; c < kLogMapCells; ++c) {
            if (!fc.cells[c].Changed())
                continue;
            const int k = MapCellOffset(Fuel1, c / kLoadSites, c % kLoadSites);
            Raw(m).SetWord(k, static_cast<std::uint16_t>(fc.cells[c].proposed));
            Raw(m).SetState(k, WritePending);
            Raw(m).SetState(k + 1, WritePending);
        }
        ASSERT_TRUE(Settle(2000));
        const auto ecu = sim_->Memory();
        for (int k = 0; k < 1024; ++k)
            ASSERT_EQ(ecu[k], m.SettingsImage()[k]) << "Fuel 1 byte " << k;
    }

    QTemporaryDir dir_;
    std::unique_ptr<EcuSimulator> sim_;
    std::unique_ptr<EngineModel> truth_;  // the engine's fuel need
    TBigECU ecu_;
    QElapsedTimer clock_;
};

TEST_F(CorrectionEndToEnd, TwoPassesOfTheCityCycleBringTheVisitedCellsToTheEnginesNeed)
{
    Start(5);
    std::array<std::uint8_t, kImageSize> start;
    const auto image = ecu_.Mirror().SettingsImage();
    std::copy(image.begin(), image.end(), start.begin());
    const LogData first = Drive(QStringLiteral("first.csv"), 300);
    const FuelCorrection one = CorrectFuel(first, ecu_.Mirror().SettingsImage(), Fuel1);
    std::vector<int> visited;
    for (int c = 0; c < kLogMapCells; ++c)
        if (one.cells[c].Changed())
            visited.push_back(c);
    ASSERT_GE(visited.size(), 10u) << one.counts.Text().toStdString();
    const double before = MeanNeedError(visited);
    WriteCorrection(one);
    const double afterOne = MeanNeedError(visited);

    const LogData second = Drive(QStringLiteral("second.csv"), 300);
    const FuelCorrection two = CorrectFuel(second, ecu_.Mirror().SettingsImage(), Fuel1, {}, start);
    WriteCorrection(two);
    const double afterTwo = MeanNeedError(visited);
    std::printf("over the line, %zu cells: %.2f %% -> %.2f %% -> %.2f %% (%d + %d lines; %s)\n",
                visited.size(), 100 * before, 100 * afterOne, 100 * afterTwo, first.RowCount(),
                second.RowCount(), qPrintable(one.counts.Text()));
    EXPECT_GT(before, 0.02) << "the fuel error shows";
    EXPECT_LE(afterTwo, std::max(before / 4, 0.006));
}

TEST_F(CorrectionEndToEnd, APerfectMapIsLeftAsItIsBeyondTheNoise)
{
    Start(0);
    const LogData log = Drive(QStringLiteral("perfect.csv"), 300);
    const FuelCorrection fc = CorrectFuel(log, ecu_.Mirror().SettingsImage(), Fuel1);
    int enough = 0;
    double largest = 0.0;
    for (int c = 0; c < kLogMapCells; ++c) {
        const CellCorrection& cell = fc.cells[c];
        if (!cell.enough)
            continue;
        ++enough;
        largest = std::max(largest, std::abs(cell.changePercent));
        EXPECT_LE(std::abs(cell.changePercent), 100.0 * 4 * cell.spread + 1.0)
            << "cell " << c / 16 << "," << c % 16 << " weight " << cell.weight << " spread "
            << cell.spread;
    }
    std::printf("perfect map: %d cells with enough samples, largest change %.2f %%\n", enough,
                largest);
    EXPECT_GE(enough, 10);
}

}  // namespace
