// The poll cycle against the simulated ECU over a real pseudo-terminal: the
// start-up read, "Write All", edits, the ECU's own changes and losing the ECU.
#include "LinkFixture.h"
#include "support/RawMirror.h"

#include <random>

namespace {

class LinkIntegrationTest : public LinkFixture { };

TEST_F(LinkIntegrationTest, StartUpReadTakes158CyclesWritesNothingAndCopiesTheMemory)
{
    Connect();
    EcuMirror& m = Mirror();
    Raw(m).MarkAll(ReadPending);
    int cycles = 0;
    // The 400 only ends a read that never finishes. The exact count is checked below, so a change
    // to how much one cycle reads shows there.
    while (m.AnyReadPending() && cycles < 400) {
        Tick();
        ++cycles;
    }
    EXPECT_EQ(cycles, 158);
    EXPECT_TRUE(Settled());
    EXPECT_EQ(sim_->Stats().writes, 0);
    EXPECT_TRUE(m.SettingsImage() == sim_->Memory())
        << "mirror equals the ECU's memory byte for byte";
    EXPECT_TRUE(m.Has(EcuResponding));
    EXPECT_GT(m.Live.Rpm, 500) << "live values arrived";
    EXPECT_GT(m.Live.BattX10, 100);
    // A count of 0 would mean a byte that never arrived as Fresh, and 2 one that was fetched
    // again.
    for (int k = 0; k < kImageSize; ++k)
        ASSERT_EQ(shown_[k], 1) << "byte " << k << " is read exactly once";
}

TEST_F(LinkIntegrationTest, WriteAllTakes820CyclesAndLeavesTheEcuEqualToTheMirror)
{
    Connect();
    // This cycle also keeps finding the ECU out of the 820 counted below.
    Tick();  // the first live read finds the ECU
    ASSERT_TRUE(Mirror().Has(EcuResponding));

    std::mt19937 rng(5);
    std::array<std::uint8_t, kImageSize> image{};
    for (auto& b : image) b = static_cast<std::uint8_t>(rng());
    image[4112] = 0x01;  // keep the ECU's learning off, or it would change the maps meanwhile
    EcuMirror& m = Mirror();
    // Raw puts the bytes straight into the mirror without marking them, so MarkAll has to follow
    // for them to be sent. Nothing has been read from the ECU before.
    Raw(m).SettingsImage() = image;
    Raw(m).MarkAll(WritePending);
    int cycles = 0;
    while (m.CountStates().writePending > 0 && cycles < 1000) {
        Tick();
        ++cycles;
    }
    EXPECT_EQ(cycles, 820);
    EXPECT_TRUE(Settled());
    EXPECT_TRUE(sim_->Memory() == image);
    EXPECT_TRUE(m.SettingsImage() == image);
}

TEST_F(LinkIntegrationTest, EditReachesTheEcuAndALearnedCellComesBackOnce)
{
    EcuSimulatorOptions options;
    options.memory = LearningTune();
    Connect(options);
    // The whole read must come first: Edit refuses bytes that are ReadPending or Fresh, and the
    // mirror needs the true value of byte 4308 for the register write below.
    ReadAll();

    // Soft rev limit 6500 and a single odd byte (closed-throttle threshold).
    ASSERT_TRUE(Edit(4314, 2, 6500));
    // Byte 4309 is the high byte of register 4309 / 2 = 2154, and byte 4308 is the low one. A
    // write carries the whole register, so the neighbour travels with the edit.
    ASSERT_TRUE(Edit(4309, 1, 17));
    EXPECT_LE(TicksUntilSettled(10), 10);
    auto memory = sim_->Memory();
    EXPECT_EQ(Word(memory, 4314), 6500);
    EXPECT_EQ(memory[4309], 17);
    EXPECT_EQ(memory[4308], Mirror().Byte(4308))
        << "the other byte of the register went along unchanged";

    // ReadAll has already counted every byte, so the counts restart here to show only what the
    // learned cell brings back.
    shown_.fill(0);
    const int offset = sim_->LearnNow();
    ASSERT_GE(offset, 0);
    // A fixed number of cycles, because nothing is pending until the bitmap has been read and
    // TicksUntilSettled could stop too early. The spare cycles also show that the block is not
    // fetched twice.
    for (int i = 0; i < 6; ++i) Tick();
    memory = sim_->Memory();
    EXPECT_EQ(Mirror().Word(offset), Word(memory, offset));
    EXPECT_TRUE(Mirror().SettingsImage() == memory);
    // Integer division rounds down to the start of the 32-byte block: an offset of 2090 gives 65 *
    // 32 = 2080, so bytes 2080 to 2111 are expected once and all others not at all.
    const int block = offset / 32 * 32;
    for (int k = 0; k < kImageSize; ++k) {
        const int expected = (k >= block && k < block + 32) ? 1 : 0;
        ASSERT_EQ(shown_[k], expected) << "byte " << k << ", changed block from " << block;
    }
    // The 16 words have 256 bits, one for each 32-byte block of the 8192 bytes; all must be clear
    // once the change has been fetched.
    EXPECT_EQ(sim_->ChangeBitmap(), (std::array<std::uint16_t, 16>{}));
}

TEST_F(LinkIntegrationTest, LosingTheEcuKeepsEditsPendingUntilItAnswersAgain)
{
    Connect();
    Tick();
    ASSERT_TRUE(Mirror().Has(EcuResponding));

    sim_->SetSilent(true);
    // Each Tick makes one failed live read here, so the ECU counts as responding through two
    // failures and is given up at the third.
    Tick();
    EXPECT_TRUE(Mirror().Has(EcuResponding)) << "first failed live read";
    Tick();
    EXPECT_TRUE(Mirror().Has(EcuResponding)) << "second failed live read";
    Tick();
    EXPECT_FALSE(Mirror().Has(EcuResponding)) << "third failed live read";

    // The edit is made only after the ECU is marked silent. It fills two bytes, 0x58 and 0x1B for
    // 7000, and both must stay WritePending while the cycles go on.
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

TEST_F(LinkIntegrationTest, ReconnectFindsTheEcuAgain)
{
    Connect();
    Tick();
    ASSERT_TRUE(Mirror().Has(EcuResponding));
    ASSERT_TRUE(bridge_.Reconnect()) << bridge_.LastOpenError().toStdString();
    // The edit is queued before the first cycle after reconnecting, so that cycle must not discard
    // it.
    ASSERT_TRUE(Edit(4324, 2, 4200));
    EXPECT_LE(TicksUntilSettled(5), 5);
    EXPECT_EQ(Word(sim_->Memory(), 4324), 4200);
    EXPECT_TRUE(Mirror().Has(PortOpen));
}

TEST_F(LinkIntegrationTest, EcuDataAndDirectCommandsReachTheEcu)
{
    Connect();
    // Switched on before the only Tick, so the data blocks checked below can arrive in that cycle.
    bridge_.SetEcuDataVisible(true);
    Tick();
    ASSERT_TRUE(Mirror().Has(EcuResponding));
    EXPECT_EQ(bridge_.EcuDataBlock2[6], 0x1007) << "firmware V1.0G";
    // The block starts at register 4136, so the index is 4172 - 4136 = 36. The text is stored low
    // byte first: 0x56 is "V" and 0x58 is "X".
    EXPECT_EQ(bridge_.EcuDataBlock[4172 - 4136], 0x5856) << "serial number starts \"VX\"";
    EXPECT_EQ(bridge_.WastegateDuty, bridge_.EcuDataBlock[4152 - 4136] & 0xFF);

    // "Learn" the throttle's 0 % point: the live reading becomes the setting.
    int shown = -1;
    // The two numbers count differently: 4165 is a register, while 4282 is a byte offset in the
    // settings image, that is register 2141.
    ASSERT_TRUE(bridge_.CaptureLiveValue(4165, 4282, [&](int v) { shown = v; }));
    // No Tick runs in between, so the call itself has written the setting. If the callback had not
    // run, shown would still be -1, which no word can equal.
    EXPECT_EQ(Word(sim_->Memory(), 4282), shown);
    EXPECT_NEAR(shown, 410, 60) << "closed throttle at idle";

    std::array<std::uint16_t, 200> results{};
    ASSERT_TRUE(bridge_.InjectorTest(results));
    // The injectors are numbered from 0, so 3 is the fourth.
    EXPECT_EQ(sim_->Register(4203), 3) << "the last injector tested";
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(results[50 * i], 12 * 248) << "injector " << i + 1 << " idles at battery voltage";
        // Each injector has 50 values, taken as 25 pairs with the current second. For i = 1 this
        // compares index 89, from pair 19, with index 67, from pair 8.
        EXPECT_GT(results[50 * i + 2 * 19 + 1], results[50 * i + 2 * 8 + 1])
            << "current rises while open";
    }
    EXPECT_NE(results[50 * 0 + 2 * 10 + 1], results[50 * 2 + 2 * 10 + 1]) << "injectors differ";

    // The two values go to registers 4202 and 4204; register 4203 between them belongs to the
    // injector test.
    ASSERT_TRUE(bridge_.OutputTest(0x8004, 0x0028));
    EXPECT_EQ(sim_->Register(4202), 0x8004);
    EXPECT_EQ(sim_->Register(4204), 0x0028);
}

}  // namespace

// The tuner edits one byte of a register while the ECU is away, and the ECU
// changes the other byte meanwhile. When it answers again the change bitmap
// marks the register; both changes must end up in the ECU and in the mirror.
TEST_F(LinkIntegrationTest, EditAndEcuChangeInOneRegisterBothSurvive)
{
    const struct {
        const char* name;
        int edited, changed;
    } cases[] = {{"edit low, ECU changes high", 4300, 4301},
                 {"edit high, ECU changes low", 4301, 4300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        ReadAll();
        // 4300 and 4301 both give register 2150, so the two changes meet in one register whichever
        // byte is edited.
        const int reg = c.edited / 2;
        const std::uint8_t edit = static_cast<std::uint8_t>(Mirror().Byte(c.edited) ^ 0x5A);
        const std::uint8_t change = static_cast<std::uint8_t>(Mirror().Byte(c.changed) ^ 0xA5);

        sim_->SetSilent(true);
        while (Mirror().Has(EcuResponding)) Tick();
        // The edit waits until the ECU is marked silent, or a cycle could send it before the ECU
        // makes its own change.
        ASSERT_TRUE(Edit(c.edited, 1, edit));
        const std::uint16_t old = sim_->Register(reg);
        // Only the changed byte is replaced: with old 0x1234 and a change of the high byte to
        // 0xB7, the register becomes 0xB734. The ECU still has the old edited byte and the mirror
        // the old changed byte, so copying the whole register either way would lose one change.
        sim_->SetRegister(reg, c.changed % 2 == 0 ? (old & 0xFF00) | change
                                                  : (old & 0x00FF) | (change << 8));
        sim_->SetSilent(false);
        ASSERT_LE(TicksUntilSettled(10), 10);

        const auto memory = sim_->Memory();
        EXPECT_EQ(memory[c.edited], edit);
        EXPECT_EQ(memory[c.changed], change);
        EXPECT_EQ(Mirror().Byte(c.edited), edit);
        EXPECT_EQ(Mirror().Byte(c.changed), change);
        // This case's simulator is gone before the next Connect starts another; the same bridge_
        // then connects to the new one.
        sim_.reset();
    }
}
