/*
 * Runs an EcuSimulator in the test process and talks to it as a master over its pty. RawMaster
 * sends register reads and writes and hands back the raw reply bytes, while the tests also reach
 * into the simulator directly to set registers, copy its memory and read its counters. Comparing
 * the two sides shows what the master was told and what the ECU really did. Start() must come
 * before any use of the line, because it creates both ends.
 */
#include "sim/EcuSimulator.h"

#include "RawMaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using Bytes = RawMaster::Bytes;

class EcuSimulatorTest : public testing::Test {
protected:
    // Called by the tests themselves rather than from SetUp(), since options such as faults or
    // pacing must be set before the simulator starts.
    void Start(EcuSimulatorOptions options = {})
    {
        sim_ = std::make_unique<EcuSimulator>(std::move(options));
        QString error;
        ASSERT_TRUE(sim_->Start(&error)) << error.toStdString();
        master_ = std::make_unique<RawMaster>(sim_->PtyPath());
        ASSERT_TRUE(master_->IsOpen());
    }
    // A read reply holds address, function, byte count, two bytes a register and a two-byte CRC: 2
    // * count + 5 in all.
    Bytes Read(int first, int count)
    {
        return master_->Exchange(RawMaster::ReadRequest(first, count), 2 * count + 5);
    }
    std::uint16_t ReadOne(int reg)
    {
        const Bytes r = Read(reg, 1);
        // A missing reply or an exception comes back as 0xDEAD, which fails the comparisons that
        // use it, instead of reading past the end of a short reply.
        return r.size() == 7 ? RawMaster::Word(r, 0) : 0xDEAD;
    }
    Bytes Write(int reg, int value)
    {
        return master_->Exchange(RawMaster::WriteRequest(reg, value), 8);
    }

    static std::array<std::uint8_t, kImageSize> LearningTune()
    {
        auto image = EcuSimulator::DefaultTune();
        image[4112] = static_cast<std::uint8_t>((image[4112] & 0xFC) | 3);  // "Rapid Learning"
        image[4130] = 0x80;  // minimum learning speed 16000 RPM: learning only when asked
        image[4131] = 0x3E;
        return image;
    }

    // Members are destroyed in reverse order, so the master goes first and the simulator outlives
    // it.
    std::unique_ptr<EcuSimulator> sim_;
    std::unique_ptr<RawMaster> master_;
};

TEST_F(EcuSimulatorTest, AnswersTheRegisterMapAndRefusesWhatDoesNotExist)
{
    Start();
    struct Case {
        const char* what;
        Bytes request;
        int function;  // function byte of the reply
        int length;    // reply length, or the exception code when function has bit 7
    } const cases[] = {
        {"live block", RawMaster::ReadRequest(4096, 21), 3, 47},
        {"change bitmap", RawMaster::ReadRequest(4117, 16), 3, 37},
        {"ECU data, first half", RawMaster::ReadRequest(4136, 26), 3, 57},
        {"ECU data, second half", RawMaster::ReadRequest(4162, 26), 3, 57},
        {"inputs and firmware", RawMaster::ReadRequest(4200, 7), 3, 19},
        {"injector samples", RawMaster::ReadRequest(4275, 25), 3, 55},
        {"longest settings run", RawMaster::ReadRequest(4069, 27), 3, 59},
        {"settings into live", RawMaster::ReadRequest(4095, 2), 3, 9},
        {"gap after the bitmap", RawMaster::ReadRequest(4133, 1), 0x83, 2},
        {"run into the gap", RawMaster::ReadRequest(4130, 4), 0x83, 2},
        {"after the firmware word", RawMaster::ReadRequest(4207, 1), 0x83, 2},
        {"before the samples", RawMaster::ReadRequest(4249, 1), 0x83, 2},
        {"past the samples", RawMaster::ReadRequest(4300, 1), 0x83, 2},
        {"top of the address space", RawMaster::ReadRequest(0xFFFF, 1), 0x83, 2},
        {"write to the live block", RawMaster::WriteRequest(4096, 1), 0x86, 2},
        {"write to the bitmap", RawMaster::WriteRequest(4117, 0), 0x86, 2},
        {"injector number 4", RawMaster::WriteRequest(4203, 4), 0x86, 3},
        {"output override", RawMaster::WriteRequest(4202, 0x8004), 6, 8},
        {"run from settings into live", RawMaster::WriteManyRequest(4094, {1, 2, 3}), 0x90, 2},
    };
    for (const Case& c : cases) {
        // An exception reply is 5 bytes: address, function with bit 7 set, code and CRC. For these
        // rows length holds the code, 2 for an address that does not exist or cannot be written, 3
        // for a bad value.
        const Bytes reply = master_->Exchange(c.request, (c.function & 0x80) ? 5 : c.length);
        ASSERT_GE(reply.size(), 5u) << c.what;
        EXPECT_TRUE(RawMaster::CrcOk(reply)) << c.what;
        EXPECT_EQ(reply[0], 1) << c.what;
        EXPECT_EQ(reply[1], c.function) << c.what;
        if (c.function & 0x80) {
            EXPECT_EQ(reply.size(), 5u) << c.what;
            EXPECT_EQ(reply[2], c.length) << c.what;
        } else {
            EXPECT_EQ(static_cast<int>(reply.size()), c.length) << c.what;
        }
    }
    // Ten rows expect an exception, and the one for a bad injector number is counted along with
    // the bad addresses.
    EXPECT_EQ(sim_->Stats().illegal, 10);
    EXPECT_EQ(sim_->Register(4202), 0x8004);

    // Firmware "V1.0G" and a serial number, two characters a register.
    EXPECT_EQ(ReadOne(4206), 0x1007);
    const Bytes serial = Read(4172, 12);
    ASSERT_EQ(serial.size(), 29u);
    std::string text;
    // Each register holds two characters, low byte first. 0xFF is filler: of the 24 bytes ten are
    // text and fourteen are skipped.
    for (int i = 0; i < 12; ++i) {
        for (int c : {RawMaster::Word(serial, i) & 0xFF, RawMaster::Word(serial, i) >> 8})
            if (c != 0xFF)
                text += static_cast<char>(c);
    }
    EXPECT_EQ(text, "VX10-04173");
}

TEST_F(EcuSimulatorTest, WrittenRegistersReadBackAndAWriteTwiceIsHarmless)
{
    Start();
    const Bytes echo = Write(100, 0x1234);
    EXPECT_EQ(echo, RawMaster::WriteRequest(100, 0x1234)) << "function 6 echoes the request";
    EXPECT_EQ(Write(100, 0x1234), echo);
    EXPECT_EQ(ReadOne(100), 0x1234);
    const auto memory = sim_->Memory();
    EXPECT_EQ(memory[200], 0x34) << "register r holds byte 2r low";
    EXPECT_EQ(memory[201], 0x12);

    const Bytes many =
        master_->Exchange(RawMaster::WriteManyRequest(2000, {1, 2, 3, 4, 5, 0xFFFF}), 8);
    ASSERT_EQ(many.size(), 8u);
    EXPECT_EQ(many[1], 16);
    const Bytes back = Read(2000, 6);
    ASSERT_EQ(back.size(), 17u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RawMaster::Word(back, i), i + 1);
    EXPECT_EQ(RawMaster::Word(back, 5), 0xFFFF);
    // Counts requests, not registers: two single writes, the repeat included, and one write of six
    // registers.
    EXPECT_EQ(sim_->Stats().writes, 3);
}

TEST_F(EcuSimulatorTest, ChangeBitClearsOnceTheMasterHasReadTheBitmap)
{
    Start();
    // One bit stands for 32 bytes, so 8192 bytes need 256 bits in 16 registers from 4117. Byte
    // 8190 is in block 8190 / 32 = 255: register 4117 + 15 = 4132, bit 15.
    sim_->SetRegister(5, 0xBEEF);     // bytes 10, 11: block 0
    sim_->SetRegister(4095, 0x0102);  // bytes 8190, 8191: the last block
    EXPECT_EQ(ReadOne(4117), 0x0001);
    EXPECT_EQ(ReadOne(4117), 0x0000) << "the master has been told";
    EXPECT_EQ(ReadOne(4132), 0x8000) << "a bit the master has not read yet stays";
    EXPECT_EQ(ReadOne(4132), 0x0000);

    sim_->SetRegister(5, 0xBEEF);
    const Bytes block = Read(0, 16);
    ASSERT_EQ(block.size(), 37u);
    EXPECT_EQ(RawMaster::Word(block, 5), 0xBEEF);
    EXPECT_EQ(ReadOne(4117), 0x0000) << "the master read the changed register itself";

    sim_->SetRegister(4095, 0x0304);
    Write(4095, 7);
    EXPECT_EQ(ReadOne(4132), 0x0000) << "the master's own value now stands";
}

TEST_F(EcuSimulatorTest, ChangeBitSurvivesALostBitmapReply)
{
    EcuSimulatorOptions options;
    options.faults = QStringLiteral("drop=1");
    Start(options);
    sim_->SetRegister(5, 0xBEEF);
    // The bit may not be cleared on the request alone, or a lost reply would hide the change from
    // the master for good.
    EXPECT_TRUE(master_->Exchange(RawMaster::ReadRequest(4117, 1), 7).empty());
    EXPECT_EQ(sim_->ChangeBitmap()[0], 0x0001) << "a dropped reply told the master nothing";
}

TEST_F(EcuSimulatorTest, ASetLiveValueHoldsUntilReleased)
{
    Start();
    sim_->SetRegister(4096, 7250);
    sim_->SetRegister(4097, 0xFFFF);  // no MAP reading
    const Bytes live = Read(4096, 21);
    ASSERT_EQ(live.size(), 47u);
    EXPECT_EQ(RawMaster::Word(live, 0), 7250);
    EXPECT_EQ(RawMaster::Word(live, 1), 0xFFFF);
    EXPECT_EQ(sim_->ChangeBitmap(), (std::array<std::uint16_t, 16>{}))
        << "live values are no settings";
    sim_->ReleaseRegister(4096);
    EXPECT_LT(ReadOne(4096), 2000) << "back to the idling engine";
    // Only 4096 was released, so 4097 keeps its set value.
    EXPECT_EQ(ReadOne(4097), 0xFFFF);
}

TEST_F(EcuSimulatorTest, LearningChangesTheFuel1CellOfThePresentSite)
{
    EcuSimulatorOptions options;
    options.memory = LearningTune();
    Start(options);
    const auto before = sim_->Memory();
    // Returns the byte offset of the changed cell. Below 1024 it lies in fuel map 1, and it is
    // even since cells are words.
    const int offset = sim_->LearnNow();
    ASSERT_GE(offset, 0);
    ASSERT_LT(offset, 1024);
    ASSERT_EQ(offset % 2, 0);
    const auto after = sim_->Memory();
    int differing = 0;
    // A changed word alters one byte, or two when the step carries into the high byte; more would
    // mean that learning touched another cell.
    for (int k = 0; k < kImageSize; ++k) differing += before[k] != after[k];
    EXPECT_GE(differing, 1);
    EXPECT_LE(differing, 2);
    const int was = before[offset] | (before[offset + 1] << 8);
    const int now = after[offset] | (after[offset + 1] << 8);
    EXPECT_EQ(was & 1, now & 1) << "the tuned flag stays";
    // For a cell of 4000 this allows a step of 82: two percent plus 2 counts.
    EXPECT_NEAR(now, was, was * 0.02 + 2);
    const int block = offset / 32;
    // Offset 600, for example, is in block 18: bit 2 of the second bitmap word, 0x0004.
    EXPECT_EQ(sim_->ChangeBitmap()[block / 16], 1u << (block % 16));
    EXPECT_EQ(sim_->Stats().learningChanges, 1);

    EcuSimulator plain;  // the default tune runs closed loop without learning
    EXPECT_EQ(plain.LearnNow(), -1);
}

TEST_F(EcuSimulatorTest, InjectorTestSamplesFollowTheSelectedInjector)
{
    Start();
    ASSERT_EQ(Write(4203, 0).size(), 8u);
    const Bytes first = Read(4250, 25);
    ASSERT_EQ(Write(4203, 2).size(), 8u);
    // Two reads of 25 registers cover the 25 samples, so index 15 of this second half is register
    // 4290, the voltage of sample 20.
    const Bytes third = Read(4250, 25);
    const Bytes thirdRest = Read(4275, 25);
    ASSERT_EQ(third.size(), 55u);
    ASSERT_EQ(thirdRest.size(), 55u);
    EXPECT_NE(first, third);
    // Sample j: voltage at 2j, current at 2j + 1 (1/248 V, 1/272 A); on at sample 5.
    EXPECT_GT(RawMaster::Word(third, 0), 12 * 248) << "battery voltage before the pulse";
    EXPECT_EQ(RawMaster::Word(third, 1), 0);
    EXPECT_LT(RawMaster::Word(third, 14), 248) << "driver pulls the injector low";
    EXPECT_GT(RawMaster::Word(third, 15), RawMaster::Word(third, 11)) << "current rises";
    EXPECT_GE(RawMaster::Word(thirdRest, 15), 13 * 248) << "flyback after switch-off";
}

TEST_F(EcuSimulatorTest, RepliesArriveAtTheWireSpeedWhenPaced)
{
    EcuSimulatorOptions options;
    options.pace = true;
    Start(options);
    // Taken before the request goes out, so the request's own characters count as well. Only a
    // lower limit is tested, since a loaded machine can make the exchange slower.
    const auto t0 = std::chrono::steady_clock::now();
    const Bytes reply = Read(0, 27);
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    ASSERT_EQ(reply.size(), 59u);
    EXPECT_TRUE(RawMaster::CrcOk(reply));
    // 8 request and 59 reply characters of 10 bits at 57600 baud: 11.6 ms.
    EXPECT_GE(elapsed, std::chrono::microseconds(11600));
}

// The three flags are independent: a dropped reply leaves the write applied, while an exception is
// answered but applies nothing.
struct FaultCase {
    const char* name;
    const char* faults;
    bool replied;  // some reply bytes come back
    bool applied;  // the write reached the settings memory
    bool kept;     // a change survives a read of the change bitmap
};

class EcuSimulatorFaultTest : public EcuSimulatorTest,
                              public testing::WithParamInterface<FaultCase> { };

TEST_P(EcuSimulatorFaultTest, FaultsHitRepliesButAWriteStaysApplied)
{
    const FaultCase c = GetParam();
    SCOPED_TRACE(c.faults);
    EcuSimulatorOptions options;
    options.faults = QString::fromLatin1(c.faults);
    Start(options);
    // The wait of 400 outlasts the 300 ms of the silence row, so the bitmap read further down does
    // not fall into the first silence.
    const Bytes reply = master_->Exchange(RawMaster::WriteRequest(50, 0x0777), 8, 400);
    EXPECT_EQ(!reply.empty(), c.replied);
    const auto memory = sim_->Memory();
    EXPECT_EQ((memory[100] | (memory[101] << 8)) == 0x0777, c.applied);
    const EcuSimulatorStats s = sim_->Stats();
    EXPECT_EQ(s.requests, 1);
    const QString f = options.faults;
    if (f.startsWith(QStringLiteral("exception"))) {
        EXPECT_EQ(reply, RawMaster::WithCrc({1, 0x86, 6})) << "slave device busy";
        EXPECT_EQ(s.exceptions, 1);
    } else if (f.startsWith(QStringLiteral("crc"))) {
        ASSERT_EQ(reply.size(), 8u);
        EXPECT_FALSE(RawMaster::CrcOk(reply));
        const Bytes request = RawMaster::WriteRequest(50, 0x0777);
        EXPECT_TRUE(std::equal(request.begin(), request.begin() + 6, reply.begin()))
            << "only the CRC is hit";
        EXPECT_EQ(s.badCrc, 1);
    } else if (f.startsWith(QStringLiteral("truncate"))) {
        EXPECT_LT(reply.size(), 8u);
        EXPECT_EQ(s.truncated, 1);
    } else if (f.startsWith(QStringLiteral("drop"))) {
        EXPECT_EQ(s.dropped, 1);
    } else if (f.startsWith(QStringLiteral("silence"))) {
        EXPECT_EQ(s.silences, 1);
        EXPECT_EQ(s.ignored, 1);
    }

    // Only a whole bitmap reply tells the master of a change; under any
    // fault the ECU must keep the change for the next read.
    sim_->SetRegister(5, 0xBEEF);
    master_->Exchange(RawMaster::ReadRequest(4117, 1), 7, 150);
    // The write above went to register 50, bytes 100 and 101 in block 3, so bit 0 can come only
    // from the change to register 5.
    EXPECT_EQ(sim_->ChangeBitmap()[0], c.kept ? 0x0001 : 0x0000);
}

INSTANTIATE_TEST_SUITE_P(Faults, EcuSimulatorFaultTest,
                         testing::Values(FaultCase{"None", "", true, true, false},
                                         FaultCase{"Drop", "drop=1", false, true, true},
                                         FaultCase{"Crc", "crc=1", true, true, true},
                                         FaultCase{"Truncate", "truncate=1", true, true, true},
                                         FaultCase{"Exception", "exception=1", true, false, true},
                                         FaultCase{"Silence", "silence=1:300", false, false, true}),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // name field is used and not the fault text with its '=' and ':'.
                             return std::string(info.param.name);
                         });

TEST_F(EcuSimulatorTest, ADelayedReplyComesLateAndTheBusyEcuIgnoresRequestsMeanwhile)
{
    EcuSimulatorOptions options;
    options.faults = QStringLiteral("delay=1:250");
    Start(options);
    const auto t0 = std::chrono::steady_clock::now();
    // Gives up after 100 of the 250 ms, so the first reply is still pending when the retry goes
    // out.
    EXPECT_TRUE(master_->Exchange(RawMaster::ReadRequest(0, 1), 7, 100).empty());
    // A retry inside the busy time is not heard; the first request's reply follows.
    const Bytes late = master_->Exchange(RawMaster::ReadRequest(0, 1), 7, 1000);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));
    ASSERT_EQ(late.size(), 7u);
    EXPECT_TRUE(RawMaster::CrcOk(late));
    EXPECT_EQ(late[1], 3);
    const EcuSimulatorStats s = sim_->Stats();
    EXPECT_EQ(s.delayed, 1);
    // Both requests are the same, so the bytes cannot tell which one was answered; this count
    // shows that one of them was passed over.
    EXPECT_EQ(s.ignored, 1);
}

TEST_F(EcuSimulatorTest, ASilencedEcuHearsNothingUntilCleared)
{
    Start();
    sim_->SetSilent(true);
    EXPECT_TRUE(master_->Exchange(RawMaster::WriteRequest(60, 0x55), 8, 150).empty());
    // Read from the simulator itself: the write was not merely left without an answer, it was not
    // carried out.
    EXPECT_NE(sim_->Register(60), 0x55);
    sim_->SetSilent(false);
    EXPECT_EQ(Write(60, 0x55).size(), 8u);
    EXPECT_EQ(sim_->Register(60), 0x55);
}

}  // namespace
