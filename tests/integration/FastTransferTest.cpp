// Fast transfers against the simulated ECU over a real pseudo-terminal: a
// whole read and a Write All end as in the normal mode, with and without line
// faults (up to replies 700 ms late and silences of 2 s); an edit made
// meanwhile is kept; an ECU that falls silent keeps what was not sent; the
// live values keep coming.
#include "LinkFixture.h"
#include "support/RawMirror.h"

#include <random>

namespace {

class FastTransferTest : public LinkFixture, public testing::WithParamInterface<const char*> {
protected:
    void ConnectFast(EcuSimulatorOptions options = {})
    {
        options.faults = QString::fromLatin1(GetParam());
        options.seed = 4;  // every fault of the last line is drawn at least once
        Connect(std::move(options));
        bridge_.SetFastTransfers(true);
    }

    // A random image with the ECU's learning off, so nothing changes it but us.
    static std::array<std::uint8_t, kImageSize> RandomImage(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::array<std::uint8_t, kImageSize> image{};
        for (auto& b : image) b = static_cast<std::uint8_t>(rng());
        image[4112] = 0x01;
        return image;
    }
};

TEST_P(FastTransferTest, WholeReadEndsWithTheEcusMemoryInFewCycles)
{
    ConnectFast();
    EcuMirror& m = Mirror();
    Raw(m).MarkAll(ReadPending);
    const int cycles = TicksUntilSettled(158);
    EXPECT_LT(cycles, 158) << "runs move back to back";
    EXPECT_TRUE(Settled());
    EXPECT_EQ(sim_->Stats().writes, 0);
    EXPECT_TRUE(m.SettingsImage() == sim_->Memory());
    EXPECT_GT(m.Live.Rpm, 500) << "live values arrived";
    for (int k = 0; k < kImageSize; ++k) ASSERT_GE(shown_[k], 1) << "byte " << k;
}

TEST_P(FastTransferTest, WriteAllLeavesTheEcuEqualToTheMirror)
{
    ConnectFast();
    for (int i = 0; i < 5 && !Mirror().Has(EcuResponding); ++i) Tick();
    ASSERT_TRUE(Mirror().Has(EcuResponding));
    const auto image = RandomImage(7);
    EcuMirror& m = Mirror();
    Raw(m).SettingsImage() = image;
    Raw(m).MarkAll(WritePending);
    EXPECT_LT(TicksUntilSettled(820), 820);
    EXPECT_TRUE(Settled());
    EXPECT_TRUE(sim_->Memory() == image);
    EXPECT_TRUE(m.SettingsImage() == image);
    const EcuSimulatorStats s = sim_->Stats();
    const QString faults = QString::fromLatin1(GetParam());
    const std::pair<const char*, int> injected[] = {
        {"drop", s.dropped}, {"crc", s.badCrc}, {"delay", s.delayed}, {"silence", s.silences}};
    for (const auto& [name, count] : injected)
        if (faults.contains(QLatin1String(name)))
            EXPECT_GT(count, 0) << name << " was injected";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FastTransferTest,
    testing::Values("", "drop=0.01,crc=0.002,delay=0.005:300",
                    "drop=0.005,crc=0.005,delay=0.005:700,silence=0.003:2000"));

// At the wire speed, so that a cycle's traffic budget ends before the
// transfer does.
class FastTransferPacedTest : public LinkFixture {
protected:
    void ConnectPaced()
    {
        EcuSimulatorOptions options;
        options.pace = true;
        Connect(std::move(options));
        bridge_.SetFastTransfers(true);
    }
};

// The tuner edits a setting that has arrived while the rest is still being
// read: the edit goes out and stays, and the read ends with the ECU's memory.
TEST_F(FastTransferPacedTest, EditMadeDuringAFastReadIsSentAndKept)
{
    ConnectPaced();
    EcuMirror& m = Mirror();
    Raw(m).MarkAll(ReadPending);
    Tick();
    Tick();
    ASSERT_TRUE(m.AnyReadPending()) << "the read is still going on";
    constexpr int k = 10;
    ASSERT_TRUE(Edit(k, 2, 0x1234));
    ASSERT_LE(TicksUntilSettled(200), 200);
    EXPECT_EQ(Word(sim_->Memory(), k), 0x1234);
    EXPECT_EQ(m.Word(k), 0x1234);
    EXPECT_TRUE(m.SettingsImage() == sim_->Memory());
}

// The ECU stops answering in the middle of a fast Write All: nothing it did
// not take is marked sent, and when it answers again the rest goes out.
TEST_F(FastTransferPacedTest, EcuFallingSilentKeepsEveryUnsentEditPending)
{
    ConnectPaced();
    Tick();
    std::mt19937 rng(3);
    std::array<std::uint8_t, kImageSize> image{};
    for (auto& b : image) b = static_cast<std::uint8_t>(rng());
    image[4112] = 0x01;
    EcuMirror& m = Mirror();
    Raw(m).SettingsImage() = image;
    Raw(m).MarkAll(WritePending);
    Tick();
    Tick();
    const int pendingBefore = m.CountStates().writePending;
    ASSERT_GT(pendingBefore, 0);
    ASSERT_LT(pendingBefore, kImageSize);

    sim_->SetSilent(true);
    while (m.Has(EcuResponding)) Tick();
    const auto memory = sim_->Memory();
    for (int k = 0; k < kImageSize; ++k) {
        if (m.State(k) == Clean)
            ASSERT_EQ(memory[k], image[k]) << "byte " << k << " marked sent";
    }
    EXPECT_GT(m.CountStates().writePending, 0);
    EXPECT_FALSE(bridge_.FastCycleDue()) << "a silent ECU is polled at the normal pace";

    sim_->SetSilent(false);
    ASSERT_LE(TicksUntilSettled(1000), 1000);
    EXPECT_TRUE(sim_->Memory() == image);
}

}  // namespace
