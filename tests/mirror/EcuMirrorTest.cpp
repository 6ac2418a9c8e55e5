// The mirror record: live-block decoding, image byte and word access, and the
// whole-image state operations.
#include "mirror/EcuMirror.h"
#include "support/RawMirror.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace {

// Builds a register block that is zero except for one entry. The reg argument is the absolute
// register number, so 4101 lands at index 5. It must lie from 4096 up to 4096 + kLiveRegisterCount
// - 1, because operator[] does not check the index.
std::array<std::uint16_t, kLiveRegisterCount> LiveRegs(int reg, std::uint16_t value)
{
    std::array<std::uint16_t, kLiveRegisterCount> regs{};
    regs[reg - 4096] = value;
    return regs;
}

// Each field takes its register, or its register's low or high byte, with
// its signedness; the other half of the register does not leak in.
TEST(mirror_LiveBlock, DecodesEachFieldFromItsRegisterHalf)
{
    // Most byte cases put a non-zero value in the half that must be ignored, so reading the wrong
    // half or the whole word changes the result. One value, 0x8893, serves two fields: the low
    // byte 0x93 gives 147 and the high byte 0x88 gives 136. Signedness shows the same way: 0x7F80
    // must give -128 from its low byte 0x80, while 0x8A in BattX10 must stay 138.
    const struct {
        const char* field;
        int reg;
        std::uint16_t value;
        int (*get)(const LiveBlock&);
        int expected;
    } cases[] = {
        {"Rpm", 4096, 6500, [](const LiveBlock& l) { return int(l.Rpm); }, 6500},
        {"MapKpa", 4097, 0xFFFF, [](const LiveBlock& l) { return int(l.MapKpa); }, 0xFFFF},
        {"MatC", 4098, 0x7F80, [](const LiveBlock& l) { return int(l.MatC); }, -128},
        {"WaterTempC", 4099, 0x1250, [](const LiveBlock& l) { return int(l.WaterTempC); }, 80},
        {"AuxTempC", 4100, 0x00F6, [](const LiveBlock& l) { return int(l.AuxTempC); }, -10},
        {"AfrX10", 4101, 0x8893, [](const LiveBlock& l) { return int(l.AfrX10); }, 147},
        {"AfrSecondX10", 4101, 0x8893, [](const LiveBlock& l) { return int(l.AfrSecondX10); }, 136},
        {"Knock", 4102, 0x07FF, [](const LiveBlock& l) { return int(l.Knock); }, 7},
        {"TpsPercent", 4103, 0xAA03, [](const LiveBlock& l) { return int(l.TpsPercent); }, 3},
        {"Idle", 4104, 0x0128, [](const LiveBlock& l) { return int(l.Idle); }, 40},
        {"BattX10", 4105, 0xFF8A, [](const LiveBlock& l) { return int(l.BattX10); }, 138},
        {"Mvss", 4106, 0xFFFE, [](const LiveBlock& l) { return int(l.Mvss); }, 0xFFFE},
        {"Svss", 4107, 1234, [](const LiveBlock& l) { return int(l.Svss); }, 1234},
        {"InjRaw", 4108, 2000, [](const LiveBlock& l) { return int(l.InjRaw); }, 2000},
        {"IgnX5", 4112, 0x993C, [](const LiveBlock& l) { return int(l.IgnX5); }, 60},
        {"TrimPercent", 4116, 0xFFFE, [](const LiveBlock& l) { return int(l.TrimPercent); }, -2},
    };
    for (const auto& c : cases) {
        // A new block for each case keeps a value decoded earlier from satisfying a later one.
        LiveBlock live;
        live.Decode(LiveRegs(c.reg, c.value));
        EXPECT_EQ(c.get(live), c.expected) << c.field;
    }
}

TEST(mirror_LiveBlock, UnkeptRegistersChangeNothing)
{
    LiveBlock live;
    std::array<std::uint16_t, kLiveRegisterCount> regs{};
    // All ones would show up in whichever field wrongly read one of these registers.
    for (int r : {4109, 4110, 4111, 4113, 4114, 4115}) regs[r - 4096] = 0xFFFF;
    live.Decode(regs);
    // The remaining registers are zero, so this also requires that decoding zeros gives the same
    // block as default construction.
    EXPECT_TRUE(live == LiveBlock{});
}

TEST(mirror_EcuMirror, WordsAreLittleEndianInTheImage)
{
    EcuMirror m;
    Raw(m).SetWord(100, 0x1234);
    EXPECT_EQ(m.Byte(100), 0x34);
    EXPECT_EQ(m.Byte(101), 0x12);
    EXPECT_EQ(m.Word(100), 0x1234);
    // These two bytes form the last word of the image, with the high byte at 8191. The range
    // checks below meet the same edge: two bytes from 8190 fit, two from 8191 do not.
    Raw(m).SetByte(8191, 0xAB);
    Raw(m).SetByte(8190, 0xCD);
    EXPECT_EQ(m.Word(8190), 0xABCD);
    EXPECT_TRUE(EcuMirror::InImage(8190, 2));
    EXPECT_FALSE(EcuMirror::InImage(8191, 2));
    EXPECT_FALSE(EcuMirror::InImage(-1));
}

TEST(mirror_EcuMirror, StartsCleanWithNoLinkAndNoCamReadings)
{
    EcuMirror m;
    EXPECT_EQ(m.CountStates().readPending, 0);
    EXPECT_EQ(m.CountStates().writePending, 0);
    EXPECT_EQ(m.LinkFlags, 0u);
    // The cam fields start at all ones, so a zero in them differs from the starting value.
    EXPECT_EQ(m.VvtRaw1, 0xFFFF);
    EXPECT_EQ(m.VvtRaw2, 0xFFFF);
    EXPECT_EQ(m.VvtDuty1, 0xFF);
    EXPECT_EQ(m.VvtDuty2, 0xFF);
}

TEST(mirror_EcuMirror, MarkCountAndFindPendingBytes)
{
    EcuMirror m;
    Raw(m).MarkAll(ReadPending);
    EXPECT_EQ(m.CountStates().readPending, kImageSize);
    EXPECT_TRUE(m.AnyReadPending());

    Raw(m).MarkAll(Clean);
    // Only 8190 and 8191 of the ten bytes exist, hence the count of two below.
    Raw(m).MarkRange(8190, 10, WritePending);  // clipped at the end of the image
    // The range runs from -4 to 1, so just bytes 0 and 1 are marked and byte 2 stays Clean.
    Raw(m).MarkRange(-4, 6, ReadPending);      // and at its start
    Raw(m).SetState(4000, Fresh);
    const StateCounts c = m.CountStates();
    EXPECT_EQ(c.writePending, 2);
    EXPECT_EQ(c.readPending, 2);
    EXPECT_EQ(m.State(1), ReadPending);
    EXPECT_EQ(m.State(2), Clean);
    EXPECT_TRUE(m.AnyReadPending());
    // The two bytes at the end are still WritePending here, so the next check also shows that
    // pending writes do not count as pending reads.
    Raw(m).MarkRange(0, 2, Fresh);
    EXPECT_FALSE(m.AnyReadPending());

    Raw(m).MarkAll(Fresh);
    EXPECT_EQ(m.CountStates().readPending + m.CountStates().writePending, 0);
}

TEST(mirror_EcuMirror, CountsAndFirstPendingMatchAPlainScan)
{
    // The fixed seed repeats the same states on every run, so a reported round number can be
    // reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        EcuMirror m;
        // Density 0 leaves the mirror as constructed, so rounds 0, 5, 10 and 15 cover the case
        // where nothing is pending and the first index is -1.
        const int density = round % 5;  // from sparse to every byte pending
        for (int k = 0; k < kImageSize; ++k)
            if (static_cast<int>(rng() % 5) < density)
                Raw(m).SetState(k, static_cast<SyncState>(rng() % 4));
        int reads = 0, writes = 0, firstRead = -1, firstWrite = -1;
        for (int k = 0; k < kImageSize; ++k) {
            // The post-increment counts every match, yet compares equal to zero only at the first
            // one, which fixes the lowest index.
            if (m.State(k) == ReadPending && reads++ == 0)
                firstRead = k;
            if (m.State(k) == WritePending && writes++ == 0)
                firstWrite = k;
        }
        const StateCounts c = m.CountStates();
        EXPECT_EQ(c.readPending, reads) << "round " << round;
        EXPECT_EQ(c.writePending, writes) << "round " << round;
        EXPECT_EQ(m.FirstInState(ReadPending), firstRead) << "round " << round;
        EXPECT_EQ(m.FirstInState(WritePending), firstWrite) << "round " << round;
        EXPECT_EQ(m.AnyReadPending(), reads > 0);
    }
}

TEST(mirror_EcuMirror, LinkFlagBitsSetAndClearAlone)
{
    EcuMirror m;
    m.Set(PortOpen, true);
    m.Set(WritesPending, true);
    // The two flags are bits 1 and 8, so together they read 9, and clearing PortOpen must leave
    // exactly 8.
    EXPECT_EQ(m.LinkFlags, 9u);
    EXPECT_TRUE(m.Has(WritesPending));
    m.Set(PortOpen, false);
    EXPECT_EQ(m.LinkFlags, 8u);
    EXPECT_FALSE(m.Has(PortOpen));
}

}  // namespace
