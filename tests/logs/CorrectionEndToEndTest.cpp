// The loop a tuner runs, end to end against the simulated engine over a real
// pseudo-terminal: log a drive, correct Fuel 1 from the log, write it to the
// ECU, log again. The engine's time runs faster than the wall clock, so a
// drive of minutes takes seconds; the log's time stamps are engine time.
#include "link/ECUBridge.h"
#include "logs/FuelCorrection.h"
#include "maps/MapModel.h"
#include "monitor/DataLog.h"
#include "sim/EcuSimulator.h"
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
        sim_ = std::make_unique<EcuSimulator>(options);
        QString error;
        ASSERT_TRUE(sim_->Start(&error)) << error.toStdString();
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

    // Per cell of Fuel 1, the weighted mean of (AFR x (1 + trim / 100) -
    // target): the AFR the engine would run without the trim, off its
    // target; over the cells in mask, the mean of its size weighted by the
    // samples, from the samples the correction itself would use.
    double MeanCellAfrError(const LogData& log, const std::array<bool, kLogMapCells>& mask)
    {
        const auto image = ecu_.Mirror().SettingsImage();
        const CorrectionSettings s;
        const FuelCorrection used = CorrectFuel(log, image, Fuel1, s);
        std::array<double, kLogMapCells> weight{}, sum{};
        const MapAxes axes = MapAxesOf(image, Fuel1);
        for (int i = 1; i < log.RowCount(); ++i) {
            const double water = log.Value(kLogWater, i);
            const double afr = log.Value(kLogAfr, i);
            const double tps = log.Value(kLogTps, i);
            if (!(water >= s.minWaterC) || LogData::Missing(afr) || log.GapBefore(i)
                || std::abs(tps - log.Value(kLogTps, i - 1)) > s.maxTpsChange)
                continue;
            const double target =
                TargetAfrAtSample(image, log.Value(kLogRpm, i), log.Value(kLogMap, i), tps);
            const double error = afr * (1.0 + log.Value(kLogTrim, i) / 100.0) - target;
            SiteWeight w[4];
            const int n = SiteWeights(axes, log.Value(kLogRpm, i), log.Value(kLogMap, i), w);
            for (int k = 0; k < n; ++k) {
                weight[w[k].cell] += w[k].weight;
                sum[w[k].cell] += w[k].weight * error;
            }
        }
        double total = 0.0, weighted = 0.0;
        for (int c = 0; c < kLogMapCells; ++c) {
            if (!mask[c] || weight[c] <= 0.0)
                continue;
            total += weight[c];
            weighted += std::abs(sum[c] / weight[c]) * weight[c];
        }
        EXPECT_GT(used.counts.used, 0);
        return total > 0 ? weighted / total : 0.0;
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
        for (int k = 0; k < 1024; ++k) ASSERT_EQ(ecu[k], m.SettingsImage()[k]) << "Fuel 1 byte " << k;
    }

    QTemporaryDir dir_;
    std::unique_ptr<EcuSimulator> sim_;
    TBigECU ecu_;
    QElapsedTimer clock_;
};

TEST_F(CorrectionEndToEnd, OneCorrectionFromALogHalvesTheAfrErrorOverTheVisitedCells)
{
    Start(5);
    const LogData first = Drive(QStringLiteral("first.csv"), 360);
    const FuelCorrection fc = CorrectFuel(first, ecu_.Mirror().SettingsImage(), Fuel1);
    std::array<bool, kLogMapCells> visited{};
    for (int c = 0; c < kLogMapCells; ++c) visited[c] = fc.cells[c].enough;
    const double before = MeanCellAfrError(first, visited);
    ASSERT_GE(fc.ChangedCount(), 10) << "a drive of minutes visits many cells";

    WriteCorrection(fc);
    const LogData second = Drive(QStringLiteral("second.csv"), 240);
    const double after = MeanCellAfrError(second, visited);
    std::printf("AFR error over %d corrected cells: %.3f before, %.3f after (%d + %d lines)\n",
                fc.ChangedCount(), before, after, first.RowCount(), second.RowCount());
    EXPECT_GT(before, 0.3) << "the fuel error shows";
    EXPECT_LE(after, before / 2);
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
