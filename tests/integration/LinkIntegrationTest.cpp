// The poll cycle against the simulated ECU over a real pseudo-terminal: the
// start-up read, "Write All", edits, the ECU's own changes and losing the ECU.
#include "LinkFixture.h"

#include <random>

namespace {

class LinkIntegrationTest : public LinkFixture {};

TEST_F(LinkIntegrationTest, StartUpReadTakes158CyclesWritesNothingAndCopiesTheMemory)
{
    Connect();
    EcuMirror& m = Mirror();
    m.MarkAll(ReadPending);
    int cycles = 0;
    while (m.AnyReadPending() && cycles < 400) {
        Tick();
        ++cycles;
    }
    EXPECT_EQ(cycles, 158);
    EXPECT_TRUE(Settled());
    EXPECT_EQ(sim_->Stats().writes, 0);
    EXPECT_TRUE(m.SettingsImage == sim_->Memory()) << "mirror equals the ECU's memory byte for byte";
    EXPECT_TRUE(m.Has(EcuResponding));
    EXPECT_GT(m.Live.Rpm, 500) << "live values arrived";
    EXPECT_GT(m.Live.BattX10, 100);
    for (int k = 0; k < kImageSize; ++k)
        ASSERT_EQ(shown_[k], 1) << "byte " << k << " is read exactly once";
}

TEST_F(LinkIntegrationTest, WriteAllTakes820CyclesAndLeavesTheEcuEqualToTheMirror)
{
    Connect();
    Tick();  // the first live read finds the ECU
    ASSERT_TRUE(Mirror().Has(EcuResponding));

    std::mt19937 rng(5);
    std::array<std::uint8_t, kImageSize> image{};
    for (auto& b : image)
        b = static_cast<std::uint8_t>(rng());
    image[4112] = 0x01;  // keep the ECU's learning off, or it would change the maps meanwhile
    EcuMirror& m = Mirror();
    m.SettingsImage = image;
    m.MarkAll(WritePending);
    int cycles = 0;
    while (m.CountStates().writePending > 0 && cycles < 1000) {
        Tick();
        ++cycles;
    }
    EXPECT_EQ(cycles, 820);
    EXPECT_TRUE(Settled());
    EXPECT_TRUE(sim_->Memory() == image);
    EXPECT_TRUE(m.SettingsImage == image);
}

TEST_F(LinkIntegrationTest, EditReachesTheEcuAndALearnedCellComesBackOnce)
{
    EcuSimulatorOptions options;
    options.memory = LearningTune();
    Connect(options);
    ReadAll();

    // Soft rev limit 6500 and a single odd byte (closed-throttle threshold).
    ASSERT_TRUE(Edit(4314, 2, 6500));
    ASSERT_TRUE(Edit(4309, 1, 17));
    EXPECT_LE(TicksUntilSettled(10), 10);
    auto memory = sim_->Memory();
    EXPECT_EQ(Word(memory, 4314), 6500);
    EXPECT_EQ(memory[4309], 17);
    EXPECT_EQ(memory[4308], Mirror().Byte(4308)) << "the other byte of the register went along unchanged";

    shown_.fill(0);
    const int offset = sim_->LearnNow();
    ASSERT_GE(offset, 0);
    for (int i = 0; i < 6; ++i)
        Tick();
    memory = sim_->Memory();
    EXPECT_EQ(Mirror().Word(offset), Word(memory, offset));
    EXPECT_TRUE(Mirror().SettingsImage == memory);
    const int block = offset / 32 * 32;
    for (int k = 0; k < kImageSize; ++k) {
        const int expected = (k >= block && k < block + 32) ? 1 : 0;
        ASSERT_EQ(shown_[k], expected) << "byte " << k << ", changed block from " << block;
    }
    EXPECT_EQ(sim_->ChangeBitmap(), (std::array<std::uint16_t, 16>{}));
}

TEST_F(LinkIntegrationTest, LosingTheEcuKeepsEditsPendingUntilItAnswersAgain)
{
    Connect();
    Tick();
    ASSERT_TRUE(Mirror().Has(EcuResponding));

    sim_->SetSilent(true);
    Tick();
    EXPECT_TRUE(Mirror().Has(EcuResponding)) << "first failed live read";
    Tick();
    EXPECT_TRUE(Mirror().Has(EcuResponding)) << "second failed live read";
    Tick();
    EXPECT_FALSE(Mirror().Has(EcuResponding)) << "third failed live read";

    ASSERT_TRUE(Edit(4318, 2, 7000));
    Tick();
    Tick();
    EXPECT_EQ(Mirror().State(4318), WritePending);
    EXPECT_EQ(Mirror().State(4319), WritePending);
    EXPECT_NE(Word(sim_->Memory(), 4318), 7000);
    EXPECT_EQ(sim_->Stats().writes, 0);

    sim_->SetSilent(false);
    EXPECT_LE(TicksUntilSettled(5), 5);
    EXPECT_TRUE(Mirror().Has(EcuResponding));
    EXPECT_EQ(Word(sim_->Memory(), 4318), 7000);
}

}  // namespace
