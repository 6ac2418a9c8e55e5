// TBigECU's poll cycle, connection state and direct commands against the
// scripted line with a register model of the ECU behind it.
#include "link/ECUBridge.h"
#include "ScriptedLine.h"
#include "support/HoldingLine.h"
#include "support/RawMirror.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <ostream>
#include <random>

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class link_ECUBridge : public testing::Test {
protected:
    void SetUp() override
    {
        ecu.Attach(*script);
        ASSERT_TRUE(bridge.Connect("COM1"));
    }

    EcuMirror& m() { return bridge.Mirror(); }

    // One cycle with a good live read, so the ECU is marked responding and
    // the traffic log starts empty.
    void BecomeResponding()
    {
        bridge.PollCycle();
        ASSERT_TRUE(m().Has(EcuResponding));
        ecu.requests.clear();
        script->ClearLog();
    }

    // Requests of one function, as (first, count), in the order sent.
    std::vector<std::pair<int, int>> Sent(int function) const
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& r : ecu.requests)
            if (r.function == function)
                out.emplace_back(r.first, r.count);
        return out;
    }

    // Drops every reply to a request for a register in [first, last].
    void DropRepliesFor(int first, int last)
    {
        ecu.tamper = [first, last](const Bytes& req, std::vector<Bytes> reply) {
            const int reg = (req[2] << 8) | req[3];
            return reg >= first && reg <= last ? std::vector<Bytes>{} : reply;
        };
    }

    // Gives every settings register a value of its own, as another ECU (or
    // the same one after it lost settings) would hold, without the change
    // bitmap telling.
    void FillSettings(std::uint16_t seed)
    {
        for (int r = 0; r < 4096; ++r) ecu.regs[r] = static_cast<std::uint16_t>(seed + 257 * r);
    }

    // One poll-timer tick: the cycle, then the refresh that shows what arrived.
    void Tick(int ms = 100)
    {
        nowMs += ms;
        bridge.PollCycle();
        m().CleanAllFresh();
    }

    // Ticks until nothing is pending; false when that takes more than limit ticks.
    bool Settle(int limit = 400)
    {
        for (int i = 0; i < limit; ++i) {
            const StateCounts c = m().CountStates();
            if (c.readPending + c.writePending == 0)
                return true;
            Tick();
        }
        return false;
    }

    std::shared_ptr<LineScript> script = std::make_shared<LineScript>();
    ScriptedEcu ecu;
    // The bridge's clock; it moves only when a test moves it.
    std::int64_t nowMs = 0;
    TBigECU bridge{ScriptedFactory(script), [this] { return nowMs; }};
};

using Pairs = std::vector<std::pair<int, int>>;

TEST(link_ECUBridgeNoPort, CycleWithoutDriverCountsNothing)
{
    TBigECU bridge{[] { return std::unique_ptr<SerialLine>(); }};
    Raw(bridge.Mirror()).MarkAll(ReadPending);
    bridge.PollCycle();
    EXPECT_EQ(bridge.Mirror().PendingCount, 0);
    EXPECT_EQ(bridge.Mirror().LinkFlags, 0u);
    // A factory that yields no line is a failed open, never a crash.
    EXPECT_FALSE(bridge.Connect("COM1"));
    EXPECT_FALSE(bridge.Mirror().Has(PortOpen));
    bridge.PollCycle();
    EXPECT_EQ(bridge.Mirror().PendingCount, 8192);
    EXPECT_FALSE(bridge.CaptureLiveValue(4165, 4282, {}));
}

TEST_F(link_ECUBridge, ConnectDisconnectReconnectFollowThePort)
{
    EXPECT_TRUE(m().Has(PortOpen));
    BecomeResponding();
    bridge.Disconnect();
    EXPECT_FALSE(m().Has(PortOpen));
    EXPECT_TRUE(m().Has(EcuResponding));  // the next live reads clear it

    EXPECT_TRUE(bridge.Reconnect());
    EXPECT_EQ(script->openedNames.back(), "COM1");
    EXPECT_TRUE(m().Has(PortOpen));

    script->openSucceeds = false;
    script->openError = "Access is denied.\r\n";
    EXPECT_FALSE(bridge.Connect("COM7"));
    EXPECT_FALSE(m().Has(PortOpen));
    EXPECT_EQ(bridge.LastOpenError(), "Access is denied.");
    EXPECT_EQ(bridge.PortName(), "COM7");
    script->openSucceeds = true;
    EXPECT_TRUE(bridge.Reconnect());
    EXPECT_EQ(script->openedNames.back(), "COM7");
    EXPECT_TRUE(bridge.LastOpenError().isEmpty());
}

TEST_F(link_ECUBridge, GoodLiveReadFillsLiveBlockAndFlags)
{
    ecu.regs[4096] = 850;
    ecu.regs[4097] = 35;
    ecu.regs[4098] = 0x00E7;  // -25 °C
    ecu.regs[4101] = 0x8893;  // AFR 14.7, second 13.6
    ecu.regs[4102] = 0x0700;  // knock in the high byte
    ecu.regs[4116] = 0xFFFE;  // trim -2 %
    Raw(m()).MarkRange(0, 3, ReadPending);
    Raw(m()).MarkRange(100, 1, WritePending);
    m().LinkFlags = PortOpen | ReadsPending | WritesPending;
    bridge.PollCycle();
    EXPECT_EQ(m().Live.Rpm, 850);
    EXPECT_EQ(m().Live.MapKpa, 35);
    EXPECT_EQ(m().Live.MatC, -25);
    EXPECT_EQ(m().Live.AfrX10, 147);
    EXPECT_EQ(m().Live.AfrSecondX10, 136);
    EXPECT_EQ(m().Live.Knock, 7);
    EXPECT_EQ(m().Live.TrimPercent, -2);
    EXPECT_EQ(m().EcuVersion, 1);
    // Not responding at the start: no write pass, so the live read ran; the
    // pending bits come from the counts taken before the transfers.
    EXPECT_EQ(m().LinkFlags, 15u);
    EXPECT_EQ(m().PendingCount, 4);
    EXPECT_EQ(Sent(3).front(), std::make_pair(4096, 21));
    // The read pass of the same cycle fetched bytes 0..3.
    EXPECT_EQ(m().State(0), Fresh);
    EXPECT_EQ(m().State(3), Fresh);
    EXPECT_EQ(m().State(100), WritePending);

    ecu.requests.clear();
    bridge.PollCycle();  // now responding: the write pass runs, no live read
    EXPECT_EQ(Sent(6), (Pairs{{50, 1}, {50, 1}}));
    EXPECT_TRUE(Sent(3).empty());
    EXPECT_EQ(m().State(100), Clean);
    EXPECT_EQ(m().LinkFlags, 15u);  // only a live read clears the pending bits
    EXPECT_EQ(m().PendingCount, 1);

    bridge.PollCycle();
    EXPECT_EQ(m().LinkFlags, 3u);
    EXPECT_EQ(m().PendingCount, 0);

    // A failed live read keeps the last values.
    const LiveBlock before = m().Live;
    ecu.regs[4096] = 9999;
    ecu.silent = true;
    bridge.PollCycle();
    EXPECT_TRUE(m().Live == before);
}

TEST_F(link_ECUBridge, WordTravelsBigEndianAndLandsLittleEndian)
{
    BecomeResponding();
    Raw(m()).SetWord(100, 0x1234);
    EXPECT_EQ(m().Byte(100), 0x34);
    EXPECT_EQ(m().Byte(101), 0x12);
    Raw(m()).MarkRange(100, 2, WritePending);
    bridge.PollCycle();
    EXPECT_EQ(script->writes.front(), WithCrc({1, 6, 0x00, 0x32, 0x12, 0x34}));
    EXPECT_EQ(ecu.regs[50], 0x1234);

    ecu.regs[60] = 0xABCD;
    Raw(m()).MarkRange(120, 2, ReadPending);
    bridge.PollCycle();
    EXPECT_EQ(m().Byte(120), 0xCD);
    EXPECT_EQ(m().Byte(121), 0xAB);
    EXPECT_EQ(m().State(120), Fresh);
}

// The write pass: which run of WritePending bytes goes out, as what, and
// which bytes end Clean.
TEST_F(link_ECUBridge, WritePassSendsTheLowestRunAsWholeRegisters)
{
    const struct {
        const char* name;
        int first, count;  // WritePending bytes
        int function, reg, regs;
        int cleanFirst, cleanCount;
    } cases[] = {
        {"odd single byte", 4097, 1, 6, 2048, 1, 4096, 2},
        {"even single byte", 4096, 1, 6, 2048, 1, 4096, 2},
        {"long run from even offset", 0, 40, 16, 0, 5, 0, 10},
        {"ten from an odd offset", 3, 10, 16, 1, 6, 2, 12},
        {"three bytes", 200, 3, 16, 100, 2, 200, 4},
        {"last byte of the image", 8191, 1, 6, 4095, 1, 8190, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Raw(m()).MarkAll(Clean);
        BecomeResponding();
        for (int k = 0; k < kImageSize; ++k) Raw(m()).SetByte(k, static_cast<std::uint8_t>(k * 7));
        Raw(m()).MarkRange(c.first, c.count, WritePending);
        bridge.PollCycle();
        const auto& r = ecu.requests;
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0].function, c.function);
        EXPECT_EQ(r[0].first, c.reg);
        EXPECT_EQ(r[0].count, c.regs);
        if (c.function == 6) {
            EXPECT_EQ(Sent(6).size(), 2u);  // a single register goes out twice
        }
        EXPECT_EQ(Sent(3), Pairs{});  // no live read after a write attempt
        for (int j = 0; j < c.regs; ++j) EXPECT_EQ(ecu.regs[c.reg + j], m().Word(2 * (c.reg + j)));
        for (int k = c.cleanFirst - 1; k <= c.cleanFirst + c.cleanCount; ++k) {
            if (!EcuMirror::InImage(k))
                continue;
            const bool inRun = k >= c.cleanFirst && k < c.cleanFirst + c.cleanCount;
            const bool stillPending = !inRun && k >= c.first && k < c.first + c.count;
            EXPECT_EQ(m().State(k), inRun          ? Clean
                                    : stillPending ? WritePending
                                                   : Clean)
                << "offset " << k;
        }
    }
}

// An edit and an ECU change in the two bytes of one register: the ECU's byte
// is read first, then the register goes out with both.
TEST_F(link_ECUBridge, WritePassWaitsForAReadPendingPartner)
{
    const struct {
        const char* name;
        int edited, partner;
    } cases[] = {{"edit low, ECU high", 4096, 4097}, {"edit high, ECU low", 4097, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Raw(m()).MarkAll(Clean);
        BecomeResponding();
        ecu.regs[2048] = c.partner % 2 == 0 ? 0x0077 : 0x7700;
        Raw(m()).SetWord(4096, 0);
        Raw(m()).SetByte(c.edited, 0x11);
        Raw(m()).SetState(c.edited, WritePending);
        Raw(m()).SetState(c.partner, ReadPending);
        bridge.PollCycle();
        EXPECT_TRUE(Sent(6).empty());  // nothing written over the ECU's byte
        EXPECT_EQ(m().State(c.edited), WritePending);
        EXPECT_EQ(m().Byte(c.edited), 0x11);
        EXPECT_EQ(m().State(c.partner), Fresh);
        EXPECT_EQ(m().Byte(c.partner), 0x77);
        bridge.PollCycle();
        EXPECT_EQ(ecu.SettingsByte(c.edited), 0x11);
        EXPECT_EQ(ecu.SettingsByte(c.partner), 0x77);
        EXPECT_EQ(m().State(c.edited), Clean);
        EXPECT_EQ(m().State(c.partner), Fresh);  // its control has still to show it
    }
}

TEST_F(link_ECUBridge, WritePassSkipsAWaitingRegisterForTheNextOne)
{
    BecomeResponding();
    Raw(m()).SetState(101, WritePending);
    Raw(m()).SetState(100, ReadPending);
    Raw(m()).MarkRange(200, 2, WritePending);
    bridge.PollCycle();
    EXPECT_EQ(Sent(6), (Pairs{{100, 1}, {100, 1}}));
    EXPECT_EQ(m().State(101), WritePending);
    EXPECT_EQ(m().State(200), Clean);
}

TEST_F(link_ECUBridge, FailedWriteKeepsTheRunForTheNextCycle)
{
    BecomeResponding();
    Raw(m()).MarkRange(10, 4, WritePending);
    ecu.silent = true;
    bridge.PollCycle();
    EXPECT_EQ(Sent(16), (Pairs{{5, 2}}));
    for (int k = 10; k < 14; ++k) EXPECT_EQ(m().State(k), WritePending);
    EXPECT_TRUE(m().Has(EcuResponding));  // a failed write is not a failed live read
    ecu.silent = false;
    bridge.PollCycle();
    EXPECT_EQ(Sent(16), (Pairs{{5, 2}, {5, 2}}));
    EXPECT_EQ(m().State(10), Clean);
}

// An ECU that answers a write with an exception is there: it is not marked
// silent, the live values go on and the edit waits for a later cycle.
TEST_F(link_ECUBridge, RefusedWriteKeepsTheEditAndTheLink)
{
    const struct {
        const char* name;
        int first, count, function;
    } cases[] = {{"single register", 20, 2, 6}, {"several registers", 20, 6, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Raw(m()).MarkAll(Clean);
        BecomeResponding();
        Raw(m()).MarkRange(c.first, c.count, WritePending);
        ecu.tamper = [](const Bytes& req, std::vector<Bytes> reply) {
            if (req[1] == 6 || req[1] == 16)
                return std::vector<Bytes>{
                    WithCrc({1, static_cast<std::uint8_t>(req[1] | 0x80), 4})};
            return reply;
        };
        script->ClearLog();
        for (int i = 0; i < 4; ++i) bridge.PollCycle();
        EXPECT_TRUE(m().Has(EcuResponding));
        EXPECT_EQ(ecu.Count(3, 4096), 4);  // a live read in every cycle
        // One try a cycle, ended by the refusal itself: no retry, no drain.
        EXPECT_EQ(ecu.Count(c.function), 4);
        for (const LineScript::ReadCall& r : script->reads) EXPECT_GT(r.returned, 0);
        EXPECT_EQ(bridge.WriteRefusal(), QStringLiteral("Refused by the ECU (exception 4)"));
        for (int k = c.first; k < c.first + c.count; ++k) EXPECT_EQ(m().State(k), WritePending);
        ecu.tamper = nullptr;
        bridge.PollCycle();
        for (int k = c.first; k < c.first + c.count; ++k) EXPECT_EQ(m().State(k), Clean);
        EXPECT_TRUE(bridge.WriteRefusal().isEmpty());
    }
}

// A run whose write went unanswered is read back when a later write of it is
// confirmed: the confirmation may be the late reply to the earlier try, which
// carried other values (a function-16 echo holds none).
TEST_F(link_ECUBridge, AWriteConfirmedAfterASilenceIsReadBack)
{
    BecomeResponding();
    const int first = 40;  // registers 20..22
    for (int k = first; k < first + 6; ++k) m().StoreByte(k, 0x11);
    std::vector<std::uint16_t> kept;
    int writes = 0;
    ecu.tamper = [&](const Bytes& req, std::vector<Bytes> reply) {
        if (req[1] != 16)
            return reply;
        ++writes;
        if (writes == 1)
            return std::vector<Bytes>{};  // taken, its reply late
        if (writes == 2) {
            // Busy: the second try is not taken, and the late reply of the
            // first arrives in its place.
            std::copy(kept.begin(), kept.end(), ecu.regs.begin() + first / 2);
        }
        return reply;
    };
    bridge.PollCycle();  // the first try: no reply
    kept.assign(ecu.regs.begin() + first / 2, ecu.regs.begin() + first / 2 + 3);
    for (int k = first; k < first + 6; ++k) m().StoreByte(k, 0x22);
    ecu.requests.clear();
    bridge.PollCycle();  // the second try "confirmed", then read back
    const auto reads = Sent(3);
    EXPECT_NE(std::find(reads.begin(), reads.end(), std::make_pair(first / 2, 3)), reads.end())
        << "read back";
    for (int k = first; k < first + 6; ++k) EXPECT_EQ(m().State(k), WritePending) << k;
    for (int i = 0; i < 4; ++i) bridge.PollCycle();
    for (int k = first; k < first + 6; ++k) {
        EXPECT_EQ(m().State(k), Clean) << k;
        EXPECT_EQ(ecu.SettingsByte(k), 0x22) << k;
    }
}

// A single-register write retries for seconds; when no try is answered the
// ECU is marked silent at once instead of after three such cycles.
TEST_F(link_ECUBridge, UnansweredSingleWriteSilencesTheEcuAtOnce)
{
    BecomeResponding();
    Raw(m()).SetState(30, WritePending);
    ecu.silent = true;
    bridge.PollCycle();
    EXPECT_FALSE(m().Has(EcuResponding));
    EXPECT_EQ(ecu.Count(6), 5);  // five tries, each stopped by its first frame
    ecu.requests.clear();
    bridge.PollCycle();
    EXPECT_EQ(Sent(6).size(), 0u);  // silent: only the live read is tried
    EXPECT_EQ(Sent(3), (Pairs{{4096, 21}}));
    ecu.silent = false;
    bridge.PollCycle();
    bridge.PollCycle();
    EXPECT_TRUE(m().Has(EcuResponding));
    EXPECT_EQ(m().State(30), Clean);
}

// Fast transfers: one cycle moves many runs, in the order of normal cycles
// (the write, then the read), and reads the live values and the change
// bitmap once a poll period; with nothing pending a cycle is a normal one.
TEST_F(link_ECUBridge, FastCycleMovesRunsBackToBackWithTheLiveValuesOncePerPeriod)
{
    BecomeResponding();
    bridge.SetFastTransfers(true);
    bridge.SetPollPeriod(60000);
    Raw(m()).MarkRange(0, 200, ReadPending);
    Raw(m()).MarkRange(1000, 20, WritePending);
    ASSERT_TRUE(bridge.FastCycleDue());
    bridge.PollCycle();
    EXPECT_EQ(Sent(16), (Pairs{{500, 5}, {505, 5}}));
    const Pairs reads = Sent(3);
    ASSERT_GE(reads.size(), 6u);
    EXPECT_EQ(reads[0], std::make_pair(4096, 21));  // live values first
    EXPECT_EQ(reads[1], std::make_pair(4117, 16));  // and the change bitmap
    EXPECT_EQ(reads[reads.size() - 4], std::make_pair(0, 26));
    EXPECT_EQ(reads.back(), std::make_pair(78, 22));
    EXPECT_FALSE(m().AnyReadPending());
    EXPECT_EQ(m().CountStates().writePending, 0);
    EXPECT_FALSE(bridge.FastCycleDue());

    // Within the poll period the next fast cycle reads no live values.
    ecu.requests.clear();
    Raw(m()).MarkRange(300, 2, ReadPending);
    bridge.PollCycle();
    EXPECT_EQ(Sent(3), (Pairs{{150, 1}}));
    // With nothing pending it is a normal cycle with its live read.
    ecu.requests.clear();
    bridge.PollCycle();
    EXPECT_EQ(Sent(3).front(), std::make_pair(4096, 21));
}

TEST_F(link_ECUBridge, EcuThatStopsAnsweringDuringWritesGoesSilent)
{
    BecomeResponding();
    Raw(m()).MarkRange(0, 40, WritePending);
    ecu.silent = true;
    std::string responding;
    for (int i = 0; i < 4; ++i) {
        bridge.PollCycle();
        responding += m().Has(EcuResponding) ? '1' : '0';
    }
    EXPECT_EQ(responding, "1100");
    EXPECT_EQ(Sent(16).size(), 3u);  // the fourth cycle only tried the live read
    EXPECT_EQ(Sent(3), (Pairs{{4096, 21}}));

    ecu.silent = false;
    bridge.PollCycle();  // live read: responding again
    bridge.PollCycle();  // and the writes go on
    EXPECT_TRUE(m().Has(EcuResponding));
    EXPECT_EQ(m().State(0), Clean);
    EXPECT_EQ(m().State(10), WritePending);

    // Failures apart from each other, with good writes between, do not
    // silence the ECU.
    std::string pattern;
    for (const bool answer : {false, false, true, false, false, true, false}) {
        ecu.silent = !answer;
        bridge.PollCycle();
        pattern += m().Has(EcuResponding) ? '1' : '0';
    }
    EXPECT_EQ(pattern, "1111111");
}

TEST_F(link_ECUBridge, SilentEcuGetsNoWritesOrSettingReads)
{
    Raw(m()).MarkRange(0, 10, WritePending);
    Raw(m()).MarkRange(100, 10, ReadPending);
    ecu.silent = true;
    bridge.PollCycle();
    EXPECT_EQ(Sent(3), (Pairs{{4096, 21}}));
    EXPECT_TRUE(Sent(16).empty());
    EXPECT_EQ(script->writes.size(), 1u);  // one attempt while not responding
    EXPECT_EQ(m().LinkFlags, PortOpen | ReadsPending | WritesPending);
}

// The read pass: which run of ReadPending bytes is fetched.
TEST_F(link_ECUBridge, ReadPassFetchesTheLowestRunAsWholeRegisters)
{
    const struct {
        const char* name;
        int first, count;
        int reg, regs;
    } cases[] = {
        {"52 from an odd offset", 101, 52, 50, 27}, {"52 from an even offset", 100, 60, 50, 26},
        {"one odd byte", 4097, 1, 2048, 1},         {"last byte", 8191, 1, 4095, 1},
        {"whole image", 0, kImageSize, 0, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Raw(m()).MarkAll(Clean);
        BecomeResponding();
        for (int r = 0; r < 4096; ++r) ecu.regs[r] = static_cast<std::uint16_t>(r * 31 + 5);
        Raw(m()).MarkRange(c.first, c.count, ReadPending);
        bridge.PollCycle();
        const Pairs reads = Sent(3);
        ASSERT_FALSE(reads.empty());
        EXPECT_EQ(reads.back(), std::make_pair(c.reg, c.regs));
        for (int k = 2 * c.reg; k < 2 * (c.reg + c.regs); ++k) {
            EXPECT_EQ(m().State(k), Fresh) << k;
            EXPECT_EQ(m().Byte(k), ecu.SettingsByte(k)) << k;
        }
        const int after = 2 * (c.reg + c.regs);
        if (after < c.first + c.count) {
            EXPECT_EQ(m().State(after), ReadPending);
        }
    }
}

TEST_F(link_ECUBridge, ReadPassKeepsAPendingEditInTheSameRegister)
{
    BecomeResponding();
    ecu.regs[2100] = 0x5566;
    Raw(m()).SetWord(4200, 0x1111);
    Raw(m()).SetState(4200, WritePending);
    Raw(m()).SetState(4201, ReadPending);
    // A lower run takes this cycle's write, so the read pass reaches the
    // mixed register first.
    Raw(m()).MarkRange(10, 2, WritePending);
    bridge.PollCycle();
    EXPECT_EQ(m().State(10), Clean);
    EXPECT_EQ(m().Word(4200), 0x5511);
    EXPECT_EQ(m().State(4200), WritePending);
    EXPECT_EQ(m().State(4201), Fresh);
}

TEST_F(link_ECUBridge, FailedReadPassChangesNothing)
{
    BecomeResponding();
    Raw(m()).MarkRange(300, 6, ReadPending);
    Raw(m()).SetByte(300, 0x42);
    ecu.regs[150] = 0x9999;
    DropRepliesFor(0, 4095);
    bridge.PollCycle();
    EXPECT_EQ(m().Byte(300), 0x42);
    for (int k = 300; k < 306; ++k) EXPECT_EQ(m().State(k), ReadPending);
}

TEST_F(link_ECUBridge, ChangeBitmapMarksOnlyCleanBytesOfItsBlocks)
{
    // Not yet responding, so the pending write below does not take the
    // cycle's place of the live read.
    DropRepliesFor(0, 4095);  // keep the read pass from moving what was marked
    ecu.regs[4117] = 0x0001;  // block 0: bytes 0..31
    ecu.regs[4132] = 0x8000;  // register 15, bit 15: bytes 8160..8191
    ecu.regs[4120] = 0x0006;  // register 3, bits 1 and 2: bytes 1568..1631
    Raw(m()).SetState(5, WritePending);
    Raw(m()).SetState(6, Fresh);
    Raw(m()).SetState(8191, Fresh);
    bridge.PollCycle();
    EXPECT_EQ(Sent(3)[1], std::make_pair(4117, 16));
    std::vector<int> marked;
    for (int k = 0; k < kImageSize; ++k)
        if (m().State(k) == ReadPending)
            marked.push_back(k);
    std::vector<int> expected;
    for (int k = 0; k < 32; ++k)
        if (k != 5 && k != 6)
            expected.push_back(k);
    for (int k = 1568; k < 1632; ++k) expected.push_back(k);
    for (int k = 8160; k < 8191; ++k) expected.push_back(k);
    EXPECT_EQ(marked, expected);
    EXPECT_EQ(m().State(5), WritePending);
    EXPECT_EQ(m().State(6), Fresh);
    EXPECT_EQ(m().State(8191), Fresh);
}

// The bridge's bitmap buffer starts with every block marked and the ECU's
// bitmap has every bit set: a failed read taken for a bitmap would mark all.
TEST_F(link_ECUBridge, FailedBitmapReadMarksNothing)
{
    BecomeResponding();
    const struct {
        const char* how;
        std::vector<Bytes> (*spoil)(std::vector<Bytes> reply);
    } cases[] = {
        {"dropped", [](std::vector<Bytes>) { return std::vector<Bytes>{}; }},
        {"bad CRC",
         [](std::vector<Bytes> reply) {
             reply.front().back() ^= 0x01;
             return reply;
         }},
        {"cut",
         [](std::vector<Bytes> reply) {
             reply.front().resize(reply.front().size() - 3);
             return reply;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ecu.regs[4117] = 0xFFFF;
        ecu.tamper = [&c](const Bytes& req, std::vector<Bytes> reply) {
            const int reg = (req[2] << 8) | req[3];
            return reg == 4117 ? c.spoil(std::move(reply)) : reply;
        };
        bridge.PollCycle();
        EXPECT_TRUE(m().Has(EcuResponding));
        EXPECT_FALSE(m().AnyReadPending());
    }
}

// EcuResponding over a sequence of live reads: 'S' succeeds, 'F' fails.
TEST_F(link_ECUBridge, ThirdFailedLiveReadInARowSilencesTheEcu)
{
    const struct {
        const char* pattern;
        const char* responding;  // after each cycle
        const char* failCount;
    } cases[] = {
        {"SFFF", "1110", "0122"},       {"SFFS", "1111", "0120"}, {"SFFSFF", "111111", "012012"},
        {"SFFFFS", "111001", "012220"}, {"FFFS", "0001", "1220"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        m().LinkFlags = PortOpen;
        m().LiveFailCount = 0;
        std::string responding, failCount;
        for (const char* p = c.pattern; *p; ++p) {
            ecu.silent = *p == 'F';
            bridge.PollCycle();
            responding += m().Has(EcuResponding) ? '1' : '0';
            failCount += static_cast<char>('0' + m().LiveFailCount);
        }
        EXPECT_EQ(responding, c.responding);
        EXPECT_EQ(failCount, c.failCount);
    }
}

TEST_F(link_ECUBridge, EcuDataHiddenReadsWastegateAdvanceAndCams)
{
    ecu.regs[4152] = 0x1242;
    ecu.regs[4184] = 0x0001;
    ecu.regs[4185] = 0xFFF6;
    ecu.regs[4192] = 0x4000;  // cam 2 raw
    ecu.regs[4193] = 0xC000;  // cam 1 raw
    ecu.regs[4194] = 0x32F6;  // cam 2: set-point -10, duty 50
    ecu.regs[4195] = 0x1E14;  // cam 1: set-point 20, duty 30
    Raw(m()).SetByte(5132, 180);
    bridge.PollCycle();
    EXPECT_EQ(bridge.WastegateDuty, 0x42);
    EXPECT_EQ(bridge.AdvMetric, -10);
    EXPECT_EQ(m().VvtRaw1, 0xC000);
    EXPECT_EQ(m().VvtRaw2, 0x4000);
    EXPECT_EQ(m().VvtSet1, 20);
    EXPECT_EQ(m().VvtDuty1, 30);
    EXPECT_EQ(m().VvtSet2, -10);
    EXPECT_EQ(m().VvtDuty2, 50);
    EXPECT_DOUBLE_EQ(m().VvtAngle1, -45.0);
    EXPECT_DOUBLE_EQ(m().VvtAngle2, 45.0);
    EXPECT_EQ(Sent(3), (Pairs{{4096, 21}, {4117, 16}, {4152, 1}, {4184, 2}, {4192, 4}}));

    DropRepliesFor(4152, 4192);
    bridge.PollCycle();
    EXPECT_EQ(bridge.WastegateDuty, 128);
    EXPECT_EQ(bridge.AdvMetric, -32768);
    EXPECT_EQ(m().VvtRaw1, 0xFFFF);
    EXPECT_EQ(m().VvtRaw2, 0xFFFF);
    EXPECT_EQ(m().VvtSet1, static_cast<std::int8_t>(0xFF));
    EXPECT_EQ(m().VvtDuty1, 0xFF);
    EXPECT_EQ(m().VvtSet2, static_cast<std::int8_t>(0xFF));
    EXPECT_EQ(m().VvtDuty2, 0xFF);
    EXPECT_DOUBLE_EQ(m().VvtAngle1, -45.0);  // angles keep their last values
}

TEST_F(link_ECUBridge, EcuDataVisibleReadsBothBlocksAndNoCams)
{
    for (int r = 4136; r < 4188; ++r) ecu.regs[r] = static_cast<std::uint16_t>(r);
    ecu.regs[4152] = 0x0155;
    ecu.regs[4185] = 0x8001;
    for (int r = 4200; r < 4207; ++r) ecu.regs[r] = static_cast<std::uint16_t>(r + 1);
    bridge.SetEcuDataVisible(true);
    bridge.PollCycle();
    EXPECT_EQ(Sent(3), (Pairs{{4096, 21}, {4117, 16}, {4136, 26}, {4162, 26}, {4200, 7}}));
    EXPECT_EQ(bridge.EcuDataBlock[0], 4136);
    EXPECT_EQ(bridge.EcuDataBlock[51], 4187);
    EXPECT_EQ(bridge.EcuDataBlock2[0], 4201);
    EXPECT_EQ(bridge.EcuDataBlock2[6], 4207);
    EXPECT_EQ(bridge.WastegateDuty, 0x55);
    EXPECT_EQ(bridge.AdvMetric, -32767);

    // A half that fails keeps its old values; the words taken from it show
    // their no-value markers, the other half still arrives.
    ecu.regs[4136] = 1;
    ecu.regs[4162] = 2;
    DropRepliesFor(4136, 4136);
    bridge.PollCycle();
    EXPECT_EQ(bridge.EcuDataBlock[0], 4136);
    EXPECT_EQ(bridge.EcuDataBlock[26], 2);
    EXPECT_EQ(bridge.WastegateDuty, 128);
    EXPECT_EQ(bridge.AdvMetric, -32767);
    DropRepliesFor(4162, 4162);
    bridge.PollCycle();
    EXPECT_EQ(bridge.WastegateDuty, 0x55);
    EXPECT_EQ(bridge.AdvMetric, -32768);
}

TEST_F(link_ECUBridge, CamAnglesWrapIntoHalfAFiringInterval)
{
    const struct {
        int period;
        std::uint16_t raw1, raw2;
        double home1, home2;
        double angle1, angle2;
    } cases[] = {
        {180, 49152, 16384, 0, 0, -45.0, 45.0},
        {180, 32768, 0, 0, 0, 90.0, 0.0},     // exactly half stays
        {180, 0, 0, 100, -100, 80.0, -80.0},  // below -90 and above 90
        {180, 16384, 16384, 10.5, 0, 34.5, 45.0},
        {120, 65535, 0, 0, 0, 120.0 * 65535 / 65536 - 120, 0.0},
        {90, 0, 0, 45.5, 0, 44.5, 0.0},     // half is 90 div 2 = 45
        {0, 40000, 40000, 0, 0, 0.0, 0.0},  // no firing interval set yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "P " << c.period << " raw " << c.raw1);
        Raw(m()).SetByte(5132, static_cast<std::uint8_t>(c.period));
        ecu.regs[4193] = c.raw1;
        ecu.regs[4192] = c.raw2;
        bridge.SetCamHomes(c.home1, c.home2);
        bridge.PollCycle();
        EXPECT_DOUBLE_EQ(m().VvtAngle1, c.angle1);
        EXPECT_DOUBLE_EQ(m().VvtAngle2, c.angle2);
    }
}

TEST_F(link_ECUBridge, CaptureWritesTheLiveReadingToTheSettingsRegister)
{
    const struct {
        const char* name;
        int source, offset;
        std::uint16_t raw;
        int reg, value;
    } cases[] = {
        {"throttle 0 % point", 4165, 4282, 187, 2141, 187},
        {"odd target offset", 4161, 4283, 99, 2141, 99},
        {"road speed 50 km/h", 4188, 5000, 503, 2500, 55},
        {"road speed slave 2", 4191, 5002, 9, 2501, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ecu.requests.clear();
        ecu.regs[c.source] = c.raw;
        int shown = -1;
        EXPECT_TRUE(bridge.CaptureLiveValue(c.source, c.offset, [&](int v) { shown = v; }));
        EXPECT_EQ(Sent(3).front(), std::make_pair(c.source, 1));
        EXPECT_EQ(Sent(6), (Pairs{{c.reg, 1}, {c.reg, 1}}));
        EXPECT_EQ(ecu.regs[c.reg], c.value);
        EXPECT_EQ(shown, c.value);
    }
}

TEST_F(link_ECUBridge, FailedCaptureLeavesTheControlAlone)
{
    int shown = -1;
    DropRepliesFor(4165, 4165);
    EXPECT_FALSE(bridge.CaptureLiveValue(4165, 4282, [&](int v) { shown = v; }));
    EXPECT_TRUE(Sent(6).empty());
    DropRepliesFor(2141, 2141);
    EXPECT_FALSE(bridge.CaptureLiveValue(4165, 4282, [&](int v) { shown = v; }));
    EXPECT_EQ(shown, -1);
    EXPECT_FALSE(bridge.CaptureLiveValue(4165, 8192, [&](int v) { shown = v; }));
    EXPECT_FALSE(bridge.CaptureLiveValue(4165, -1, [&](int v) { shown = v; }));
}

TEST_F(link_ECUBridge, InjectorTestSelectsEachInjectorAndCollectsItsSamples)
{
    // The model's results change with the selected injector.
    ecu.tamper = [this](const Bytes& req, std::vector<Bytes> reply) {
        if (req[1] == 6 && ((req[2] << 8) | req[3]) == 4203)
            for (int j = 0; j < 50; ++j)
                ecu.regs[4250 + j] = static_cast<std::uint16_t>(1000 * req[5] + j);
        return reply;
    };
    std::array<std::uint16_t, 200> results{};
    ASSERT_TRUE(bridge.InjectorTest(results));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 50; ++j) ASSERT_EQ(results[50 * i + j], 1000 * i + j) << i << " " << j;
    EXPECT_EQ(Sent(3), (Pairs{{4250, 25},
                              {4275, 25},
                              {4250, 25},
                              {4275, 25},
                              {4250, 25},
                              {4275, 25},
                              {4250, 25},
                              {4275, 25}}));

    ecu.requests.clear();
    ecu.tamper = [](const Bytes& req, std::vector<Bytes> reply) {
        const bool secondHalfOfInjector1 = req[1] == 3 && ((req[2] << 8) | req[3]) == 4275;
        return secondHalfOfInjector1 ? std::vector<Bytes>{} : reply;
    };
    EXPECT_FALSE(bridge.InjectorTest(results));
    EXPECT_EQ(Sent(6).size(), 2u);  // injector 0 only; the rest is skipped
}

TEST_F(link_ECUBridge, OutputTestWritesOverrideThenEnable)
{
    EXPECT_TRUE(bridge.OutputTest(0x00F0, 0x8001));
    EXPECT_EQ(Sent(6), (Pairs{{4202, 1}, {4202, 1}, {4204, 1}, {4204, 1}}));
    EXPECT_EQ(ecu.regs[4202], 0x00F0);
    EXPECT_EQ(ecu.regs[4204], 0x8001);

    ecu.requests.clear();
    DropRepliesFor(4202, 4202);
    EXPECT_FALSE(bridge.OutputTest(1, 2));
    EXPECT_TRUE(Sent(6).size() == 5u);  // five tries at 4202, none at 4204
    EXPECT_EQ(ecu.regs[4204], 0x8001);
}

// A busy ECU takes write X but answers it only while the next write Y
// waits, and ignores Y. That late reply must not mark Y written: Y stays
// pending (or its retry sends it again) until the ECU has taken it.
TEST_F(link_ECUBridge, LateReplyToOneWriteNeverConfirmsTheNext)
{
    const struct {
        const char* name;
        int yBytes;    // Y at ImageOffset 20
        bool retried;  // a single register is tried again in the same cycle
    } cases[] = {{"several registers", 4, false}, {"one register", 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ecu.tamper = nullptr;
        Raw(m()).MarkAll(Clean);
        BecomeResponding();
        std::vector<Bytes> lateReply;
        ecu.tamper = [&](const Bytes&, std::vector<Bytes> reply) {
            lateReply = std::move(reply);
            return std::vector<Bytes>{};
        };
        Raw(m()).SetWord(100, 0x1111);
        Raw(m()).SetWord(102, 0x2222);
        Raw(m()).MarkRange(100, 4, WritePending);  // X: registers 50..51
        bridge.PollCycle();
        ASSERT_EQ(Sent(16), (Pairs{{50, 2}}));
        ASSERT_FALSE(lateReply.empty());
        ASSERT_EQ(m().State(100), WritePending) << "X is not known to be written";

        for (int k = 20; k < 20 + c.yBytes; ++k) Raw(m()).SetByte(k, static_cast<std::uint8_t>(k));
        Raw(m()).MarkRange(20, c.yBytes, WritePending);  // Y, lower: the next run written
        const std::vector<std::uint16_t> before = ecu.regs;
        ecu.tamper = [&, first = true](const Bytes&, std::vector<Bytes> reply) mutable {
            if (!first)
                return reply;
            first = false;
            std::copy(before.begin() + 10, before.begin() + 12, ecu.regs.begin() + 10);
            return std::move(lateReply);  // Y was ignored; X's reply arrives meanwhile
        };
        ecu.requests.clear();
        bridge.PollCycle();
        const int yFunction = c.yBytes == 2 ? 6 : 16;
        ASSERT_FALSE(Sent(yFunction).empty());
        EXPECT_EQ(Sent(yFunction).front().first, 10);
        for (int k = 20; k < 20 + c.yBytes; ++k) {
            if (m().State(k) == Clean)
                EXPECT_EQ(ecu.SettingsByte(k), m().Byte(k)) << "byte " << k << " marked written";
            else
                EXPECT_EQ(m().State(k), WritePending);
        }
        EXPECT_EQ(m().State(20) == Clean, c.retried);
        EXPECT_TRUE(m().Has(EcuResponding)) << "the ECU answered";

        ASSERT_TRUE(Settle(10));
        for (int k : {20, 20 + c.yBytes - 1, 100, 103})
            EXPECT_EQ(ecu.SettingsByte(k), m().Byte(k)) << "byte " << k;
        const Pairs writes = Sent(yFunction);
        EXPECT_GE(std::count(writes.begin(), writes.end(), std::make_pair(10, c.yBytes / 2)), 2)
            << "Y was sent again";
        ecu.tamper = nullptr;
    }
}

// After its live reads (however long they took) a fast cycle moves one run;
// the traffic budget only bounds the runs after the first.
TEST_F(link_ECUBridge, FastCycleMovesARunHoweverLongItsLiveReadsTook)
{
    BecomeResponding();
    bridge.SetFastTransfers(true);
    Raw(m()).MarkRange(0, 100, WritePending);
    Raw(m()).MarkRange(1000, 200, ReadPending);
    ecu.tamper = [this](const Bytes& req, std::vector<Bytes> reply) {
        const int reg = (req[2] << 8) | req[3];
        nowMs += reg == 4096 ? 400 : 30;  // a slow live read, then 30 ms an exchange
        return reply;
    };
    for (int i = 0; i < 3; ++i) bridge.PollCycle();
    EXPECT_EQ(Sent(16), (Pairs{{0, 5}, {5, 5}, {10, 5}}));
    EXPECT_EQ(ecu.Count(3, 4096), 3);
    EXPECT_EQ(ecu.Count(3, 500) + ecu.Count(3, 526) + ecu.Count(3, 552), 3);
}

// How the ECU comes back, and whether its first answer has everything but
// the pending edits read again. The ECU holds other settings by then, and
// an edit waits whose register's other byte was the old ECU's.
TEST_F(link_ECUBridge, ReturningEcuIsReadAgainAndKeepsThePendingEdits)
{
    enum class Away {
        PortLost,
        PortChosenAgain,
        NewPollPeriod,
        Silent,
        SilentShorter,
        SilentThenCommand,
        CommandBetweenCycles,
    };
    const struct {
        const char* name;
        Away away;
        bool readAgain;
    } cases[] = {
        {"port lost, opened again", Away::PortLost, true},
        {"port chosen again", Away::PortChosenAgain, true},
        {"port reopened for a new poll period", Away::NewPollPeriod, false},
        {"silent for 5 s", Away::Silent, true},
        {"silent for 4.9 s", Away::SilentShorter, false},
        {"silent for 5 s, then a direct command answered", Away::SilentThenCommand, true},
        {"no cycle for 6 s, a direct command answered meanwhile", Away::CommandBetweenCycles,
         false},
    };
    const auto goAway = [this](Away away) {
        switch (away) {
        case Away::PortLost:
            script->open = false;  // the adapter was pulled
            Tick();
            ASSERT_FALSE(m().Has(PortOpen));
            ASSERT_TRUE(bridge.Reconnect());
            break;
        case Away::PortChosenAgain:
            ASSERT_TRUE(bridge.Connect("COM1"));
            break;
        case Away::NewPollPeriod:
            ASSERT_TRUE(bridge.Reconnect());
            break;
        case Away::Silent:
        case Away::SilentShorter:
            ecu.silent = true;
            for (int i = 0; i < 4; ++i) Tick(1000);
            ecu.silent = false;
            nowMs += away == Away::Silent ? 1000 - 100 : 900 - 100;  // the next tick adds 100
            break;
        case Away::SilentThenCommand:
            ecu.silent = true;
            for (int i = 0; i < 5; ++i) Tick(1000);
            ecu.silent = false;
            ASSERT_TRUE(bridge.OutputTest(0, 0));
            break;
        case Away::CommandBetweenCycles:
            nowMs += 4900;
            ASSERT_TRUE(bridge.OutputTest(0, 0));
            nowMs += 1000;
            break;
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillSettings(0);
        Raw(m()).MarkAll(ReadPending);
        ASSERT_TRUE(Settle());
        FillSettings(0x5A5A);
        goAway(c.away);
        Raw(m()).SetByte(4096, 0x11);
        Raw(m()).SetState(4096, WritePending);
        ecu.requests.clear();
        Tick();
        if (!c.readAgain) {
            EXPECT_FALSE(m().AnyReadPending());
            continue;
        }
        EXPECT_TRUE(Sent(6).empty() && Sent(16).empty()) << "nothing written before the answer";
        EXPECT_EQ(Sent(3).front(), std::make_pair(4096, 21));
        EXPECT_EQ(m().CountStates().readPending, kImageSize - 1 - 52);  // one run read
        EXPECT_EQ(m().State(4096), WritePending);
        EXPECT_TRUE(m().Has(ReadsPending)) << "the status line shows the read";

        // The whole read ends before anything is written. This ECU holds
        // other settings than the mirror did: the edit waits for the tuner.
        for (int i = 0; i < 400 && m().WholeReadUnderWay(); ++i) Tick();
        for (int i = 0; i < 5; ++i) Tick();
        EXPECT_TRUE(Sent(6).empty() && Sent(16).empty()) << "nothing written before the choice";
        ASSERT_TRUE(bridge.PendingReturnQuestion());
        EXPECT_EQ(bridge.PendingReturnQuestion()->edited, std::vector<int>{4096});
        EXPECT_EQ(bridge.PendingReturnQuestion()->differing.size(), std::size_t{kImageSize - 1});
        EXPECT_FALSE(bridge.FastCycleDue());
        bridge.ResolveReturn(true);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(ecu.regs[2048], ((0x5A5A + 257 * 2048) & 0xFF00) | 0x11)
            << "the edit went out with the new ECU's other byte";
        for (int k = 0; k < kImageSize; ++k)
            ASSERT_EQ(m().Byte(k), ecu.SettingsByte(k)) << "byte " << k;
    }
}

// A returned ECU whose settings are those the mirror held gets the edits
// without a question; one with other settings keeps its own when the tuner
// says so, as one step that takes the edits back.
TEST_F(link_ECUBridge, AReturnedEcuWithOtherSettingsKeepsThemWhenTheTunerSaysSo)
{
    for (const bool other : {false, true}) {
        SCOPED_TRACE(other ? "other settings" : "the same settings");
        FillSettings(0);
        m().ReadAll();
        ASSERT_TRUE(Settle());
        if (other)
            FillSettings(0x5A5A);
        bridge.Disconnect();
        ASSERT_TRUE(bridge.Connect("COM1"));
        m().StoreByte(4096, 0x11);
        ecu.requests.clear();
        Tick();
        for (int i = 0; i < 400 && m().WholeReadUnderWay(); ++i) Tick();
        if (!other) {
            EXPECT_FALSE(bridge.PendingReturnQuestion());
            ASSERT_TRUE(Settle());
            EXPECT_EQ(ecu.SettingsByte(4096), 0x11);
            continue;
        }
        for (int i = 0; i < 5; ++i) Tick();
        EXPECT_TRUE(Sent(6).empty() && Sent(16).empty()) << "nothing written before the choice";
        ASSERT_TRUE(bridge.PendingReturnQuestion());
        bridge.ResolveReturn(false);
        EXPECT_FALSE(bridge.PendingReturnQuestion());
        EXPECT_EQ(m().State(4096), Clean);
        EXPECT_EQ(m().Byte(4096), ecu.SettingsByte(4096)) << "the ECU's value is shown";
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(Sent(6).empty() && Sent(16).empty()) << "nothing was sent";
    }
}

TEST_F(link_ECUBridge, VanishedPortSilencesTheEcuAndConnectRecovers)
{
    BecomeResponding();
    Raw(m()).MarkRange(0, 8, WritePending);
    script->open = false;  // the adapter was pulled; the line let go of it
    for (int i = 0; i < 3; ++i) bridge.PollCycle();
    EXPECT_FALSE(m().Has(PortOpen));
    EXPECT_FALSE(m().Has(EcuResponding));
    EXPECT_EQ(m().State(0), WritePending);
    EXPECT_TRUE(script->reads.empty());
    EXPECT_TRUE(script->writes.empty());  // "Port not open" costs no time

    ASSERT_TRUE(bridge.Reconnect());
    bridge.PollCycle();
    EXPECT_TRUE(m().Has(EcuResponding));
    // The ECU is read whole first; it holds what the mirror held, so the
    // edits go out after it without a question.
    EXPECT_TRUE(m().WholeReadUnderWay());
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(bridge.PendingReturnQuestion());
    EXPECT_EQ(m().State(0), Clean);
}

// Random replies of random length, content and split through the whole
// cycle: nothing crashes, every byte stays in one of the four states, the
// link flags hold only their four bits and the counters stay in range.
TEST_F(link_ECUBridge, RandomRepliesNeverLeaveTheKnownStates)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (int k = 0; k < kImageSize; k += pick(1, 64))
            Raw(m()).MarkRange(k, pick(1, 80), static_cast<SyncState>(pick(0, 3)));
        bridge.SetEcuDataVisible(seed % 2 == 0);
        bridge.SetPollPeriod(seed % 3 == 0 ? 500 : 100);
        ecu.tamper = [&](const Bytes& req, std::vector<Bytes> reply) {
            switch (pick(0, 5)) {
            case 0:
                return reply;  // the proper answer
            case 1:
                return std::vector<Bytes>{};
            case 2: {  // a proper header and byte count, random body with a good CRC
                Bytes f = reply.empty() ? Bytes{1, 3} : reply[0];
                f.resize(f.size() >= 2 ? f.size() - 2 : 0);
                for (std::size_t i = 2; i < f.size(); ++i)
                    if (pick(0, 3) == 0)
                        f[i] = static_cast<std::uint8_t>(pick(0, 255));
                return std::vector<Bytes>{WithCrc(f)};
            }
            default: {  // noise in random chunks
                std::vector<Bytes> chunks(pick(1, 6));
                for (Bytes& c : chunks) {
                    c.resize(pick(0, 260));
                    for (auto& b : c) b = static_cast<std::uint8_t>(pick(0, 255));
                }
                if (pick(0, 1) == 0 && !chunks[0].empty())
                    chunks[0] = WithCrc(chunks[0]);
                return chunks;
            }
            }
        };
        for (int cycle = 0; cycle < 60; ++cycle) {
            script->arrivals.clear();
            if (pick(0, 20) == 0)
                m().LinkFlags |= EcuResponding;
            bridge.PollCycle();
            ASSERT_EQ(m().LinkFlags & ~15u, 0u);
            ASSERT_GE(m().LiveFailCount, 0);
            ASSERT_LE(m().LiveFailCount, 2);
            ASSERT_GE(m().PendingCount, 0);
            ASSERT_LE(m().PendingCount, kImageSize);
        }
        std::array<std::uint16_t, 200> results{};
        bridge.InjectorTest(results);
        bridge.OutputTest(1, 2);
        bridge.CaptureLiveValue(4188, 100, {});
        for (int k = 0; k < kImageSize; ++k)
            ASSERT_LE(static_cast<int>(m().State(k)), 3) << "offset " << k;
        ecu.tamper = {};
        script->arrivals.clear();
        bridge.PollCycle();
        bridge.PollCycle();
        EXPECT_TRUE(m().Has(EcuResponding)) << "a proper reply brings the ECU back";
    }
}

}  // namespace

// Direct commands asked for while a cycle holds the line go out in the order
// they were asked for: the override word the ECU ends with is the one the
// tuner chose last.
TEST(link_ECUBridgeTurns, DirectCommandsWaitingForTheLineGoInTheOrderAsked)
{
    auto plan = std::make_shared<HoldPlan>();
    ScriptedEcu ecu;
    std::vector<int> overrides;
    ecu.tamper = [&](const Bytes& req, std::vector<Bytes> reply) {
        if (req[1] == 6 && ((req[2] << 8) | req[3]) == 4202)
            overrides.push_back((req[4] << 8) | req[5]);
        return reply;
    };
    plan->ecus = {{QStringLiteral("A"), &ecu}};
    TBigECU bridge(HoldingFactory(plan));
    ASSERT_TRUE(bridge.Connect(QStringLiteral("A")));
    std::vector<QCoro::Task<bool>> commands;
    plan->holdAt = 0;
    plan->action = [&] {
        for (std::uint16_t word : {1, 2, 3}) commands.push_back(bridge.OutputTestAsync(word, 7));
    };
    bridge.PollCycle();
    ASSERT_TRUE(plan->actionRan);
    for (int i = 0; i < 1000 && bridge.Busy(); ++i)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    EXPECT_FALSE(bridge.Busy());
    EXPECT_EQ(overrides, (std::vector<int>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(ecu.regs[4202], 3);
}
