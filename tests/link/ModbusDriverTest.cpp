// The Modbus driver against the scripted line: exact frames, reply checks,
// retries, drain reads and the write-twice rule.
#include "link/ModbusDriver.h"
#include "ScriptedLine.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

// Error texts print as text when a case fails.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Builds a good function 3 reply: slave, function, byte count, each value high byte first, then
// the CRC. ReadReply({7}) gives 01 03 02 00 07 and two CRC bytes, 7 in all. The count is one byte,
// so it holds for at most 127 values.
Bytes ReadReply(std::initializer_list<std::uint16_t> values, std::uint8_t slave = 1)
{
    Bytes f{slave, 3, static_cast<std::uint8_t>(2 * values.size())};
    for (std::uint16_t v : values) {
        f.push_back(static_cast<std::uint8_t>(v >> 8));
        f.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return WithCrc(f);
}

// Takes the frame by value, so the caller's copy stays good. XOR with a nonzero constant changes
// the last byte whatever it was; that byte belongs to the CRC, so length and content still fit and
// just the CRC check can fail. The frame must not be empty.
Bytes Corrupt(Bytes f)
{
    f.back() ^= 0x55;
    return f;
}

// Each case starts with a port already open on a scripted line. A test queues arrivals or sets a
// responder, calls the driver, then compares the requests and reads the script has logged.
class link_ModbusDriver : public testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(driver.OpenPort("COM3", error));
        EXPECT_TRUE(error.isEmpty());
    }

    // Shared with the line that the driver owns, so a test can still steer and inspect the script
    // after handing the line over. It must be declared before the driver, whose initializer uses
    // it.
    std::shared_ptr<LineScript> script = std::make_shared<LineScript>();
    bool responding = true;
    int pollPeriod = 100;
    // The driver gets callbacks, not values: a test may change responding or pollPeriod after
    // construction and the next transfer follows the new setting.
    TModbusDriver driver{std::make_unique<ScriptedLine>(script), [this] { return responding; },
                         [this] { return pollPeriod; }};
};

TEST(link_Crc16, MatchesModbusReferenceFrames)
{
    const Bytes read4096{0x01, 0x03, 0x10, 0x00, 0x00, 0x15};
    EXPECT_EQ(TModbusDriver::Crc16(read4096), 0xC580);
    const Bytes read0{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
    EXPECT_EQ(TModbusDriver::Crc16(read0), 0xCDC5);
    // With no bytes the result is the CRC's start value. The reply FF FF in the read cases below
    // passes the check for this reason: its CRC over nothing equals its own two bytes.
    EXPECT_EQ(TModbusDriver::Crc16({}), 0xFFFF);
}

TEST_F(link_ModbusDriver, ReadRequestIsExactAndWaitsForTheWholeReply)
{
    script->Queue(ReadReply(std::initializer_list<std::uint16_t>(
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0xBEEF})));
    std::array<std::uint16_t, 21> values{};
    // Filled beforehand to show that a successful read clears an old error text.
    QString error = "stale";
    ASSERT_TRUE(driver.ReadRegisters(1, 4096, 21, values.data(), error));
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(script->writes.size(), 1u);
    // Register 4096 is 10 00 and the count 21 is 00 15, both high byte first. The CRC goes the
    // other way round: 0xC580 is sent as 80 C5.
    EXPECT_EQ(script->writes[0], (Bytes{0x01, 0x03, 0x10, 0x00, 0x00, 0x15, 0x80, 0xC5}));
    ASSERT_EQ(script->reads.size(), 1u);
    // The read asks for exactly the whole reply: 3 header bytes, 2 * 21 data bytes and 2 CRC bytes
    // make 47.
    EXPECT_EQ(script->reads[0].maxLength, 47);
    EXPECT_EQ(script->reads[0].totalMs, 150);
    EXPECT_EQ(script->reads[0].interByteMs, 50);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[20], 0xBEEF);
}

// The reply time-out has two steps with the edge just above 300: a poll period of 300 still gives
// 150 ms, 301 gives 300 ms. The period is changed on the open driver, so it has to be asked for
// again on later reads.
TEST_F(link_ModbusDriver, ReadTimeOutFollowsThePollPeriod)
{
    const struct {
        int period;
        int replyMs;
    } cases[] = {{100, 150}, {300, 150}, {301, 300}, {500, 300}};
    for (const auto& c : cases) {
        pollPeriod = c.period;
        // Drops the reads of the case before, so that the count of one and reads[0] belong to this
        // period.
        script->ClearLog();
        script->Queue(ReadReply({7}));
        std::uint16_t v = 0;
        QString error;
        EXPECT_TRUE(driver.ReadRegisters(1, 10, 1, &v, error));
        ASSERT_EQ(script->reads.size(), 1u);
        EXPECT_EQ(script->reads[0].totalMs, c.replyMs) << "poll period " << c.period;
    }
}

// How a read of two registers from 200 ends for each kind of reply: the
// error text, the number of requests sent and of reads made (a bad CRC
// costs draining reads until the line stays quiet: one here).
TEST_F(link_ModbusDriver, ReadRepliesAreCheckedAndRetriedWhileResponding)
{
    const Bytes good = ReadReply({0x1234, 0x5678});
    // The CRC is good but the reply carries one register where two were asked for, so it gets past
    // the CRC check and fails on its shape.
    const Bytes shortCount = WithCrc({1, 3, 2, 0x12, 0x34});
    // An exception reply carries the function with its top bit set, 3 becoming 0x83, followed by
    // the exception code, here 2.
    const Bytes exception = WithCrc({1, 0x83, 2});
    // In the shape texts the third byte shown is the frame's fourth, and the first number is the
    // reply length less six: 7 bytes give 1, 9 give 3, 2 give -4. A reply too short to have a
    // fourth byte shows 00.
    const struct {
        const char* name;
        std::vector<Bytes> arrivals;  // per attempt
        // Decides the number of attempts: three while the ECU counts as responding, otherwise one.
        bool responding;
        bool ok;
        QString error;
        int requests;
        // Drain reads count too. Three bad CRCs cost 3 * (1 + 1) = 6 reads; one bad CRC and then a
        // good reply cost 2 + 1 = 3.
        int reads;
    } cases[] = {
        {"good", {good}, true, true, "", 1, 1},
        {"silent, responding", {}, true, false, "No response", 3, 3},
        {"silent, not responding", {}, false, false, "No response", 1, 1},
        {"byte count short, responding",
         {shortCount, shortCount, shortCount},
         true,
         false,
         "Packet shape error - 01 03 12 (1 vs 4)",
         3,
         3},
        {"byte count short, not responding",
         {shortCount},
         false,
         false,
         "Packet shape error - 01 03 12 (1 vs 4)",
         1,
         1},
        {"short count then good", {shortCount, good}, true, true, "", 2, 2},
        {"other slave",
         {ReadReply({1, 2}, 2)},
         false,
         false,
         "Packet shape error - 02 03 00 (3 vs 4)",
         1,
         1},
        // The ECU's answer: no further attempt, even while responding.
        {"exception reply",
         {exception, exception, exception},
         true,
         false,
         "Refused by the ECU (exception 2)",
         1,
         1},
        {"bad CRC, not responding", {Corrupt(good)}, false, false, "Bad CRC", 1, 2},
        {"bad CRC, responding",
         {Corrupt(good), Corrupt(good), Corrupt(good)},
         true,
         false,
         "Bad CRC",
         3,
         6},
        {"bad CRC then good", {Corrupt(good), good}, true, true, "", 2, 3},
        {"single byte", {{0x01}}, false, false, "Bad CRC", 1, 2},
        {"two bytes that pass the CRC",
         {{0xFF, 0xFF}},
         false,
         false,
         "Packet shape error - FF FF 00 (-4 vs 4)",
         1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        responding = c.responding;
        script->ClearLog();
        // Unread arrivals of the previous case would otherwise be taken as replies in this one.
        script->arrivals.clear();
        // Each attempt sees its own reply; later reads see nothing.
        auto pending = std::make_shared<std::deque<Bytes>>(c.arrivals.begin(), c.arrivals.end());
        // The queue is held through a shared pointer, so it outlives this loop pass and copies of
        // the lambda draw from the same replies.
        script->responder = [pending](const Bytes&) {
            std::vector<Bytes> out;
            // Once the replies run out, each further request meets silence. An empty list
            // therefore stands for an ECU that stays silent through all attempts.
            if (!pending->empty()) {
                out.push_back(pending->front());
                pending->pop_front();
            }
            return out;
        };
        std::array<std::uint16_t, 2> values{};
        QString error;
        EXPECT_EQ(driver.ReadRegisters(1, 200, 2, values.data(), error), c.ok);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(static_cast<int>(script->writes.size()), c.requests);
        EXPECT_EQ(static_cast<int>(script->reads.size()), c.reads);
        if (c.ok) {
            EXPECT_EQ(values[0], 0x1234);
            EXPECT_EQ(values[1], 0x5678);
        }
    }
}

TEST_F(link_ModbusDriver, BadCrcDrainsTheRestOfASplitReplyUntilTheLineIsQuiet)
{
    // The reply stops after ten bytes, the rest comes late: the first read
    // fails the CRC, the drain reads take the rest off the line until one
    // hears nothing for twice the gap between bytes, and the next attempt
    // gets a clean reply.
    responding = true;
    // Eight registers make 3 + 16 + 2 = 21 bytes, split below into 10 and 11.
    const Bytes good = ReadReply({1, 2, 3, 4, 5, 6, 7, 8});
    script->Queue(Bytes(good.begin(), good.begin() + 10));
    script->Queue(Bytes(good.begin() + 10, good.end()));
    // The silence ends the drain. Without it the drain would go on to swallow the good reply meant
    // for the second attempt.
    script->QueueSilence(1);
    script->Queue(good);
    std::array<std::uint16_t, 8> values{};
    QString error;
    ASSERT_TRUE(driver.ReadRegisters(1, 0, 8, values.data(), error)) << error.toStdString();
    ASSERT_EQ(script->reads.size(), 4u);
    EXPECT_EQ(script->reads[0].returned, 10);
    EXPECT_EQ(script->reads[1].returned, 11);
    // Drain reads wait 100 ms, twice the 50 ms allowed between bytes, and not the longer time-out
    // of a reply.
    EXPECT_EQ(script->reads[1].totalMs, 100);
    EXPECT_EQ(script->reads[2].returned, 0);
    EXPECT_EQ(script->reads[2].totalMs, 100);
    for (const auto& r : script->reads) EXPECT_EQ(r.maxLength, 21);
    EXPECT_EQ(values[7], 8);
    // The split reply counts once: the late eleven bytes, taken by the drain, are not a second
    // garbled reply.
    EXPECT_EQ(driver.GarbledReplies(), 1);
}

// With both echoes good the write is exactly two identical requests, with no re-aligning read
// between them.
TEST_F(link_ModbusDriver, WriteRegisterRetrySendsTheSameFrameTwice)
{
    ScriptedEcu ecu;
    ecu.Attach(*script);
    QString error;
    ASSERT_TRUE(driver.WriteRegisterRetry(1, 2048, 0xA55A, error));
    EXPECT_TRUE(error.isEmpty());
    const Bytes frame = WithCrc({1, 6, 0x08, 0x00, 0xA5, 0x5A});
    EXPECT_EQ(script->writes, (std::vector<Bytes>{frame, frame}));
    for (const auto& r : script->reads) {
        // The echo of a function 6 request is as long as the request: 6 bytes and the CRC.
        EXPECT_EQ(r.maxLength, 8);
        EXPECT_EQ(r.totalMs, 500);
    }
    EXPECT_EQ(ecu.regs[2048], 0xA55A);
}

// Which frames a retried single-register write sends, by how the ECU
// answers: 'w' a function-6 request, 'r' the re-aligning one-register read.
TEST_F(link_ModbusDriver, WriteRegisterRetryRealignsAfterLostReplies)
{
    // A function 6 echo is byte for byte the request, so this frame serves both as the ECU's reply
    // and as the expected request below.
    const Bytes echo = WithCrc({1, 6, 0x00, 0x07, 0x00, 0x2A});
    const Bytes exception = WithCrc({1, 0x86, 2});
    const struct {
        const char* name;
        bool responding;
        // The exception case lists more replies than it uses: its single "w" shows that the driver
        // stopped by itself, not because the script ran out.
        std::vector<Bytes> replies;  // one per request, in order; {} = silence
        bool ok;
        QString error;
        // A lost echo throws away the confirmation before it: in "wwrww" the first write was
        // confirmed, the second was not, and after the read two fresh echoes are needed. The read
        // itself may stay unanswered. Without any answer there are five rounds, each one write and
        // one read, or one write and three reads while responding.
        std::string frames;
    } cases[] = {
        {"second echo lost", false, {echo, {}, {}, echo, echo}, true, "", "wwrww"},
        {"never answers", false, {}, false, "No response", "wrwrwrwrwr"},
        {"never answers, responding", true, {}, false, "No response", "wrrrwrrrwrrrwrrrwrrr"},
        {"bad CRC", false, {Corrupt(echo), {}, echo, echo}, true, "", "wrww"},
        // An exception is the ECU's answer: refused at once, no further try.
        {"exception is a refusal",
         false,
         {exception, {}, exception, {}, exception, {}, exception, {}, exception, {}},
         false,
         "Refused by the ECU (exception 2)",
         "w"},
        {"echo of another value, then good",
         false,
         {WithCrc({1, 6, 0x00, 0x07, 0x00, 0x2B}), {}, echo, echo},
         true,
         "",
         "wrww"},
        {"second echo of another register",
         false,
         {echo, WithCrc({1, 6, 0x00, 0x08, 0x00, 0x2A}), {}, echo, echo},
         true,
         "",
         "wwrww"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        responding = c.responding;
        script->ClearLog();
        script->arrivals.clear();
        auto pending = std::make_shared<std::deque<Bytes>>(c.replies.begin(), c.replies.end());
        script->responder = [pending](const Bytes&) {
            std::vector<Bytes> out;
            if (!pending->empty()) {
                // An empty entry sends nothing but is still removed, which keeps the list in step
                // with the requests.
                if (!pending->front().empty())
                    out.push_back(pending->front());
                pending->pop_front();
            }
            return out;
        };
        QString error;
        EXPECT_EQ(driver.WriteRegisterRetry(1, 7, 42, error), c.ok);
        EXPECT_EQ(error, c.error);
        std::string frames;
        for (const Bytes& w : script->writes) {
            frames += w[1] == 6 ? 'w' : w[1] == 3 ? 'r' : '?';
            // The re-aligning read asks for the one register being written, here 7, so it carries
            // no other address or count.
            if (w[1] == 3)
                EXPECT_EQ(w, WithCrc({1, 3, 0, 7, 0, 1}));
            else
                EXPECT_EQ(w, echo);
        }
        EXPECT_EQ(frames, c.frames);
    }
}

TEST_F(link_ModbusDriver, WriteRegistersSendsOneFrameWithoutRetry)
{
    const std::array<std::uint16_t, 3> values{0x0102, 0x0304, 0xFFEE};
    // The reply to function 16 repeats the first register, 100 or 0x64, and the count, but none of
    // the values.
    script->Queue(WithCrc({1, 16, 0x00, 0x64, 0x00, 0x03}));
    QString error;
    ASSERT_TRUE(driver.WriteRegisters(1, 100, 3, values.data(), error));
    ASSERT_EQ(script->writes.size(), 1u);
    EXPECT_EQ(script->writes[0],
              WithCrc({1, 16, 0x00, 0x64, 0x00, 0x03, 6, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xEE}));
    EXPECT_EQ(script->reads[0].maxLength, 8);
    EXPECT_EQ(script->reads[0].totalMs, 500);

    // Nothing is queued now, so the line is silent. Although the fixture says the ECU is
    // responding, which gives a read three attempts, this write goes out once.
    script->ClearLog();
    EXPECT_FALSE(driver.WriteRegisters(1, 100, 3, values.data(), error));
    EXPECT_EQ(error, "No response");
    EXPECT_EQ(script->writes.size(), 1u);
}

// A write is taken only on its own echo: function 6's register and value,
// function 16's first register and count. Any other reply with a good CRC
// (an exception, a late reply to an earlier request) fails the try and is
// drained like a bad CRC.
TEST_F(link_ModbusDriver, WriteRepliesMustEchoTheRequest)
{
    const std::array<std::uint16_t, 3> values{0x0102, 0x0304, 0xFFEE};
    const struct {
        const char* name;
        int function;  // 6: register 7 = 42; 16: registers 100..102
        // The wrong replies mostly differ from the right one in a single field. The value 0x012A
        // against 0x002A differs in the high byte alone, so comparing low bytes would not do.
        // Exception 0x90 belongs to function 16 and so does not refuse a function 6 write.
        Bytes reply;
        QString error;  // empty: accepted
    } cases[] = {
        {"own echo, 6", 6, WithCrc({1, 6, 0x00, 0x07, 0x00, 0x2A}), ""},
        {"other register", 6, WithCrc({1, 6, 0x00, 0x08, 0x00, 0x2A}),
         "Packet shape error - 01 06 00 08 00 2A"},
        {"other value", 6, WithCrc({1, 6, 0x00, 0x07, 0x01, 0x2A}),
         "Packet shape error - 01 06 00 07 01 2A"},
        {"other slave", 6, WithCrc({2, 6, 0x00, 0x07, 0x00, 0x2A}),
         "Packet shape error - 02 06 00 07 00 2A"},
        {"exception", 6, WithCrc({1, 0x86, 2}), "Refused by the ECU (exception 2)"},
        {"exception of another function", 6, WithCrc({1, 0x90, 2}),
         "Packet shape error - 01 90 02"},
        {"exception, 16", 16, WithCrc({1, 0x90, 4}), "Refused by the ECU (exception 4)"},
        {"read reply of one register", 6, WithCrc({1, 3, 2, 0x00, 0x2A}),
         "Packet shape error - 01 03 02 00 2A"},
        {"own echo, 16", 16, WithCrc({1, 16, 0x00, 0x64, 0x00, 0x03}), ""},
        {"other first register", 16, WithCrc({1, 16, 0x00, 0x65, 0x00, 0x03}),
         "Packet shape error - 01 10 00 65 00 03"},
        {"other count", 16, WithCrc({1, 16, 0x00, 0x64, 0x00, 0x02}),
         "Packet shape error - 01 10 00 64 00 02"},
        {"function 6 echo", 16, WithCrc({1, 6, 0x00, 0x64, 0x00, 0x03}),
         "Packet shape error - 01 06 00 64 00 03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script->ClearLog();
        script->arrivals.clear();
        script->Queue(c.reply);
        QString error = "stale";
        const bool ok = c.function == 6 ? driver.WriteRegister(1, 7, 42, error)
                                        : driver.WriteRegisters(1, 100, 3, values.data(), error);
        EXPECT_EQ(ok, c.error.isEmpty());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(script->writes.size(), 1u);
        // The reply, then the four drain reads of a line out of step; an
        // exception reply is whole and needs none.
        const bool refused = TModbusDriver::Refused(error);
        // Silence does not end this drain early: only one reply is queued, yet four more reads
        // follow it. Each has the full 500 ms, which gives a late reply time to arrive and be
        // discarded.
        EXPECT_EQ(static_cast<int>(script->reads.size()), ok || refused ? 1 : 5);
        for (const auto& r : script->reads) {
            EXPECT_EQ(r.maxLength, 8);
            EXPECT_EQ(r.totalMs, 500);
        }
    }
}

// A busy ECU answers a write after its time-out. That late reply must not
// confirm the next write, nor its drain take the next write's own reply
// for a later one.
TEST_F(link_ModbusDriver, LateReplyToOneWriteDoesNotConfirmTheNext)
{
    responding = false;  // so one re-aligning read
    // The late reply to a write of registers 100..102.
    const Bytes lateEcho = WithCrc({1, 16, 0x00, 0x64, 0x00, 0x03});
    const Bytes ownEcho = WithCrc({1, 6, 0x00, 0x07, 0x00, 0x2A});
    // Order matters: the first send reads this stale reply and rejects it, and the drain then
    // removes the genuine one behind it.
    script->Queue(lateEcho);
    script->Queue(ownEcho);  // the reply to the first send, taken off the line by the drain
    // The counter lives in the lambda and goes up with each request, reads included. The first
    // request and the re-aligning read get no answer from here; later writes get their echo.
    script->responder = [&, sent = 0](const Bytes& request) mutable {
        // The first send's reply is queued above; later requests are answered.
        return ++sent == 1 || request[1] != 6 ? std::vector<Bytes>{} : std::vector<Bytes>{ownEcho};
    };
    QString error;
    ASSERT_TRUE(driver.WriteRegisterRetry(1, 7, 42, error)) << error.toStdString();
    std::string frames;
    for (const Bytes& w : script->writes) frames += w[1] == 6 ? 'w' : 'r';
    // The first send's own echo was discarded, so it confirms nothing, and two newly confirmed
    // writes must follow the read.
    EXPECT_EQ(frames, "wrww") << "the write is sent again after the re-aligning read";
}

TEST_F(link_ModbusDriver, RefusedWriteIsReported)
{
    // The line refuses to send. Such an attempt ends before any reply is awaited, but it is still
    // repeated like a silent one: three requests logged, no reads.
    script->writeSucceeds = false;
    std::uint16_t v = 0;
    QString error;
    EXPECT_FALSE(driver.ReadRegisters(1, 0, 1, &v, error));
    EXPECT_EQ(error, "Write file failed (?)");
    EXPECT_EQ(script->writes.size(), 3u);
    EXPECT_TRUE(script->reads.empty());
    EXPECT_FALSE(driver.WriteRegister(1, 0, 1, error));
    EXPECT_EQ(error, "Write file failed (?)");
}

TEST_F(link_ModbusDriver, WithoutPortEveryTransferFailsAtOnce)
{
    driver.ClosePort();
    EXPECT_FALSE(driver.IsOpen());
    script->ClearLog();
    std::array<std::uint16_t, 4> values{};
    QString error;
    EXPECT_FALSE(driver.ReadRegisters(1, 0, 4, values.data(), error));
    EXPECT_EQ(error, "Port not open");
    EXPECT_FALSE(driver.WriteRegister(1, 0, 1, error));
    EXPECT_EQ(error, "Port not open");
    // The retried write passes on the same text as the single one, so callers see one message for
    // a closed port whichever transfer they use.
    EXPECT_FALSE(driver.WriteRegisterRetry(1, 0, 1, error));
    EXPECT_EQ(error, "Port not open");
    EXPECT_FALSE(driver.WriteRegisters(1, 0, 4, values.data(), error));
    EXPECT_EQ(error, "Port not open");
    EXPECT_TRUE(script->reads.empty());
}

// The largest read is 97 registers, a reply of 3 + 194 + 2 = 199 bytes. One register more would
// need 201, as would a write of 96 values with 7 + 192 + 2. Such requests fail before anything is
// sent.
TEST_F(link_ModbusDriver, CountsOutsideTheFrameBuffersAreRefusedWithoutTraffic)
{
    std::array<std::uint16_t, 100> values{};
    QString error;
    EXPECT_FALSE(driver.ReadRegisters(1, 0, 0, values.data(), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(driver.ReadRegisters(1, 0, 98, values.data(), error));
    // The count is small enough, but the second register would be 65536, beyond what a 16-bit
    // address can name.
    EXPECT_FALSE(driver.ReadRegisters(1, 65535, 2, values.data(), error));
    EXPECT_FALSE(driver.WriteRegisters(1, 0, 96, values.data(), error));
    EXPECT_FALSE(driver.WriteRegister(1, -1, 0, error));
    EXPECT_TRUE(script->writes.empty());

    // 97 values, the most a read accepts, to pin the limit from its permitted side.
    script->Queue(ReadReply(std::initializer_list<std::uint16_t>(
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_TRUE(driver.ReadRegisters(1, 0, 97, values.data(), error)) << error.toStdString();
    EXPECT_EQ(script->reads.back().maxLength, 199);
}

TEST_F(link_ModbusDriver, FailedOpenLeavesNoPortAndTheMessageWithoutLineBreaks)
{
    script->openSucceeds = false;
    // The line breaks are removed, not replaced by blanks: the single blank in the expected text
    // is the one already standing before "the".
    script->openError = "The system cannot find\r\n the file specified.\r\n";
    QString error;
    EXPECT_FALSE(driver.OpenPort("COM9", error));
    EXPECT_EQ(error, "The system cannot find the file specified.");
    // The port opened in SetUp is not restored when the new one fails, so the driver ends up with
    // none.
    EXPECT_FALSE(driver.IsOpen());
    EXPECT_EQ(script->closes, 1);  // the port open before was closed first
    EXPECT_EQ(script->openedNames.back(), "COM9");
}

TEST(link_DevicePathForPort, MapsComNamesAndKeepsPaths)
{
#ifndef Q_OS_WIN
    // COMn becomes ttyS(n-1), in either letter case, for 1 to 16. Names outside that range, or
    // with a leading zero such as COM01, come back unchanged.
    const struct {
        const char* name;
        const char* device;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM16", "/dev/ttyS15"},
        {"com3", "/dev/ttyS2"},
        {"COM17", "COM17"},
        {"COM0", "COM0"},
        {"COM01", "COM01"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/pts/4", "/dev/pts/4"},
    };
    for (const auto& c : cases) EXPECT_EQ(DevicePathForPort(c.name), c.device) << c.name;
#else
    EXPECT_EQ(DevicePathForPort("COM3"), "COM3");
#endif
}

}  // namespace

// The device a port name opens: Windows takes COM1..COM9 by name and COM10
// and above only as \\.\COM10; elsewhere COM1..COM16 are the first sixteen
// serial devices and every other name a path.
TEST(link_PortNames, EachSystemOpensThePortItsNameMeans)
{
    // On Windows a prefixed name is written with capital COM, while com9, which needs no prefix,
    // keeps its case. A name that already has the prefix does not get a second one.
    const struct {
        const char* name;
        const char* windows;
        const char* posix;
    } cases[] = {
        {"COM1", "COM1", "/dev/ttyS0"},
        {"com9", "com9", "/dev/ttyS8"},
        {"COM10", "\\\\.\\COM10", "/dev/ttyS9"},
        {"COM16", "\\\\.\\COM16", "/dev/ttyS15"},
        {"COM17", "\\\\.\\COM17", "COM17"},
        {"com123", "\\\\.\\COM123", "com123"},
        {"COM0", "COM0", "COM0"},
        {"\\\\.\\COM12", "\\\\.\\COM12", "\\\\.\\COM12"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // The system is an argument here, so the Windows rules are checked on every platform the
        // tests are built for.
        EXPECT_EQ(DevicePathForPortOn(name, PortSystem::Windows), QString::fromLatin1(c.windows));
#ifndef Q_OS_WIN
        EXPECT_EQ(DevicePathForPortOn(name, PortSystem::Posix), QString::fromLatin1(c.posix));
#endif
    }
}
