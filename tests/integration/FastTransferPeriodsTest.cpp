// Fast transfers that last many poll periods, against the simulated ECU at
// the wire speed over a real pseudo-terminal: the live values and the change
// bitmap are read once in every period of a long read or write (not only in
// the first, and not in every cycle), a setting the ECU changes meanwhile is
// fetched before the transfer ends, and an ECU that falls silent in the middle
// is marked silent by the normal rule, three failed live reads in a row.
//
// The line under the bridge is the real one with a recorder in front that
// notes every request and the cycle it was sent in.
#include "link/ECUBridge.h"
#include "link/SerialLine.h"
#include "sim/EcuSimulator.h"
#include "support/RawMirror.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPeriodMs = 100;
constexpr int kLiveFirst = 4096;
constexpr int kLiveCount = 21;
constexpr int kBitmapFirst = 4117;
constexpr int kBitmapCount = 16;

struct Request {
    int cycle;
    int function;
    int first;
    int count;
};

class RecordingLine final : public SerialLine {
public:
    RecordingLine(std::vector<Request>* log, const int* cycle)
        : line_(MakeQtSerialLine()), log_(log), cycle_(cycle)
    {
    }

    bool Open(const QString& portName, QString& error) override
    {
        return line_->Open(portName, error);
    }
    void Close() override { line_->Close(); }
    bool IsOpen() const override { return line_->IsOpen(); }
    int Session() const override { return line_->Session(); }
    QCoro::Task<bool> Write(const std::uint8_t* data, int length, int writeTimeoutMs) override
    {
        if (length >= 8) {
            const int function = data[1];
            const int first = (data[2] << 8) | data[3];
            const int count = function == 6 ? 1 : (data[4] << 8) | data[5];
            log_->push_back({*cycle_, function, first, count});
        }
        co_return co_await line_->Write(data, length, writeTimeoutMs);
    }
    QCoro::Task<int> Read(std::uint8_t* buffer, int maxLength, int totalMs,
                          int interByteMs) override
    {
        co_return co_await line_->Read(buffer, maxLength, totalMs, interByteMs);
    }

private:
    std::unique_ptr<SerialLine> line_;
    std::vector<Request>* log_;
    const int* cycle_;
};

bool IsLiveRead(const Request& r)
{
    return r.function == 3 && r.first == kLiveFirst && r.count == kLiveCount;
}

class FastTransferPeriods : public testing::Test {
protected:
    void SetUp() override
    {
        EcuSimulatorOptions options;
        options.pace = true;
        sim_ = std::make_unique<EcuSimulator>(std::move(options));
        QString error;
        ASSERT_TRUE(sim_->Start(&error)) << error.toStdString();
        ASSERT_TRUE(bridge_.Connect(sim_->PtyPath())) << bridge_.LastOpenError().toStdString();
        bridge_.SetPollPeriod(kPeriodMs);
        for (int i = 0; i < 5 && !M().Has(EcuResponding); ++i) Cycle();
        ASSERT_TRUE(M().Has(EcuResponding));
        bridge_.SetFastTransfers(true);
    }

    EcuMirror& M() { return bridge_.Mirror(); }

    // One poll-timer tick: the cycle, then the refresh that shows what arrived.
    void Cycle()
    {
        ++cycle_;
        bridge_.PollCycle();
        for (int k = 0; k < kImageSize; ++k)
            if (M().SyncStates()[k] == Fresh)
                Raw(M()).SyncStates()[k] = Clean;
    }

    bool Settled()
    {
        const StateCounts c = M().CountStates();
        return c.readPending == 0 && c.writePending == 0;
    }

    // Cycles until nothing is pending; atCycle runs before each with the
    // number of cycles done so far. False when that did not happen in limit.
    bool RunUntilSettled(int limit, const std::function<void(int)>& atCycle = {})
    {
        for (int n = 0; n < limit; ++n) {
            if (atCycle)
                atCycle(n);
            Cycle();
            if (Settled())
                return true;
        }
        return false;
    }

    // The cycles from first to last (inclusive) that read the live values.
    std::vector<int> CyclesWithLiveRead(int first, int last) const
    {
        std::vector<int> out;
        for (const Request& r : log_)
            if (IsLiveRead(r) && r.cycle >= first && r.cycle <= last
                && (out.empty() || out.back() != r.cycle))
                out.push_back(r.cycle);
        return out;
    }

    // Checks the pace of the live reads over the cycles first..last, which
    // took elapsedMs: each is followed at once by the change bitmap; they come
    // in every period (a cycle of a long transfer spends at least half a
    // period, so three cycles span more than one and the fourth reads them);
    // and none sooner than a period after the one before, so there are no
    // more than the periods allow.
    void ExpectLiveReadsOncePerPeriod(int first, int last, qint64 elapsedMs)
    {
        std::string withoutBitmap;
        for (std::size_t i = 0; i < log_.size(); ++i) {
            if (log_[i].cycle < first || log_[i].cycle > last || !IsLiveRead(log_[i]))
                continue;
            if (i + 1 < log_.size() && IsLiveRead(log_[i + 1]))
                continue;  // tried again after a lost reply
            const bool bitmap = i + 1 < log_.size() && log_[i + 1].function == 3
                                && log_[i + 1].first == kBitmapFirst
                                && log_[i + 1].count == kBitmapCount;
            if (!bitmap)
                withoutBitmap += ' ' + std::to_string(log_[i].cycle);
        }
        EXPECT_EQ(withoutBitmap, "") << "cycles whose live read no bitmap read followed";
        const std::vector<int> live = CyclesWithLiveRead(first, last);
        ASSERT_FALSE(live.empty());
        int previous = first;
        for (int c : live) {
            EXPECT_LE(c - previous, 3) << "no live values from cycle " << previous << " to " << c;
            previous = c;
        }
        EXPECT_LE(last - previous, 3) << "no live values after cycle " << previous;
        EXPECT_GE(live.size(), 5u) << "the transfer spans several periods";
        EXPECT_LE(static_cast<qint64>(live.size()), elapsedMs / kPeriodMs + 1)
            << live.size() << " live reads in " << elapsedMs << " ms";
    }

    std::unique_ptr<EcuSimulator> sim_;
    std::vector<Request> log_;
    int cycle_ = 0;
    TBigECU bridge_{[this] { return std::make_unique<RecordingLine>(&log_, &cycle_); }};
};

TEST_F(FastTransferPeriods, LongReadReadsTheLiveValuesAndTheBitmapOnceEveryPeriod)
{
    // A setting already read, changed by the ECU while the read goes on.
    constexpr int kChanged = 40;
    std::uint16_t changedTo = 0;
    Raw(M()).MarkAll(ReadPending);
    const int first = cycle_ + 1;
    QElapsedTimer elapsed;
    elapsed.start();
    int changedAt = -1;
    ASSERT_TRUE(RunUntilSettled(400, [&](int n) {
        if (n == 4) {
            ASSERT_EQ(M().State(kChanged), Clean) << "the read has gone past it";
            changedTo = static_cast<std::uint16_t>(sim_->Register(kChanged / 2) ^ 0x5A5A);
            sim_->SetRegister(kChanged / 2, changedTo);
            changedAt = cycle_ + 1;
        }
    }));
    const qint64 ms = elapsed.elapsed();
    const int last = cycle_;
    ASSERT_GE(last - changedAt, 8) << "the read went on long after the change";

    ExpectLiveReadsOncePerPeriod(first, last, ms);
    // The change came in while the read still ran, through the bitmap.
    EXPECT_EQ(M().Word(kChanged), changedTo);
    EXPECT_TRUE(M().SettingsImage() == sim_->Memory());
}

TEST_F(FastTransferPeriods, LongWriteReadsTheLiveValuesAndTheBitmapOnceEveryPeriod)
{
    constexpr int kFirst = 1024;
    constexpr int kLength = 3000;
    constexpr int kChanged = 6000;  // outside the bytes being written
    Raw(M()).MarkAll(ReadPending);
    ASSERT_TRUE(RunUntilSettled(400));

    std::mt19937 rng(11);
    for (int k = kFirst; k < kFirst + kLength; ++k)
        Raw(M()).SetByte(k, static_cast<std::uint8_t>(rng()));
    Raw(M()).MarkRange(kFirst, kLength, WritePending);
    const auto image = M().SettingsImage();
    std::uint16_t changedTo = 0;
    const int first = cycle_ + 1;
    QElapsedTimer elapsed;
    elapsed.start();
    int changedAt = -1;
    ASSERT_TRUE(RunUntilSettled(400, [&](int n) {
        if (n == 4) {
            changedTo = static_cast<std::uint16_t>(sim_->Register(kChanged / 2) ^ 0x5A5A);
            sim_->SetRegister(kChanged / 2, changedTo);
            changedAt = cycle_ + 1;
        }
    }));
    const qint64 ms = elapsed.elapsed();
    const int last = cycle_;
    ASSERT_GE(last - changedAt, 8) << "the write went on long after the change";

    ExpectLiveReadsOncePerPeriod(first, last, ms);
    const auto memory = sim_->Memory();
    for (int k = kFirst; k < kFirst + kLength; ++k) ASSERT_EQ(memory[k], image[k]) << "byte " << k;
    EXPECT_EQ(M().Word(kChanged), changedTo) << "the ECU's change came in during the write";
    EXPECT_TRUE(M().SettingsImage() == memory);
}

// The ECU stops answering in the middle of a long read: the cycles that
// follow try the live values once a period as before, the third failure in a
// row marks it silent, and when it answers again the read goes on to the end.
TEST_F(FastTransferPeriods, EcuFallingSilentInALongReadIsNoticedByTheNormalRule)
{
    Raw(M()).MarkAll(ReadPending);
    for (int i = 0; i < 5; ++i) Cycle();
    ASSERT_TRUE(M().AnyReadPending()) << "the read is still going on";

    sim_->SetSilent(true);
    const int first = cycle_ + 1;
    // A cycle now waits out at least one reply time-out, longer than the
    // period, so from the second on each tries the live values.
    for (int i = 0; i < 8 && M().Has(EcuResponding); ++i) Cycle();
    EXPECT_FALSE(M().Has(EcuResponding));
    const int last = cycle_;
    EXPECT_LE(last - first + 1, 4) << "cycles until the ECU was marked silent";
    EXPECT_EQ(CyclesWithLiveRead(first, last).size(), 3u)
        << "silent after three failed live reads in a row, not sooner";
    EXPECT_FALSE(bridge_.FastCycleDue());
    EXPECT_TRUE(M().AnyReadPending());

    sim_->SetSilent(false);
    ASSERT_TRUE(RunUntilSettled(400));
    EXPECT_TRUE(M().SettingsImage() == sim_->Memory());
}

}  // namespace
