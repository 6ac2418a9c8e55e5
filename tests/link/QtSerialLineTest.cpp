// QtSerialLine over a real pseudo-terminal: the test holds the master side
// and plays the ECU's end of the cable; the line opens the slave side like any
// serial device.
#include "link/QtSerialLine.h"
#include "ScriptedLine.h"
#include "link/ECUBridge.h"
#include "support/RawMirror.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace std::chrono_literals;

// One pseudo-terminal pair; the slave side stays open in the test too, so
// the pair lives until the master is closed.
struct Pty {
    int master = -1;
    int slave = -1;
    QString path;

    Pty()
    {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = QString::fromLocal8Bit(name);
            termios t{};
            tcgetattr(slave, &t);
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pty()
    {
        CloseMaster();
        if (slave >= 0)
            close(slave);
    }
    void CloseMaster()
    {
        if (master >= 0)
            close(master);
        master = -1;
    }
    void Send(const Bytes& b) const
    {
        ASSERT_EQ(write(master, b.data(), b.size()), ssize_t(b.size()));
    }
    // True once bytes sent from the master side wait at the line's end (the
    // slave side, which the test holds open too), within waitMs.
    bool InputWaiting(int waitMs = 500) const
    {
        pollfd p{slave, POLLIN, 0};
        return poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN) != 0;
    }
    // What the line sent, collected for at most waitMs.
    Bytes Receive(std::size_t want, int waitMs = 500) const
    {
        Bytes out;
        QElapsedTimer clock;
        clock.start();
        while (out.size() < want && clock.elapsed() < waitMs) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                std::uint8_t buf[256];
                const ssize_t n = read(master, buf, sizeof buf);
                if (n > 0)
                    out.insert(out.end(), buf, buf + n);
            }
        }
        return out;
    }
};

// Answers Modbus requests arriving on a pty's master side from a register
// model, on its own thread, until stopped.
class PtyPeer {
public:
    explicit PtyPeer(Pty& pty) : pty_(pty), thread_([this] { Run(); }) { }
    ~PtyPeer() { Stop(); }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    ScriptedEcu ecu;

private:
    static std::size_t FrameLength(const Bytes& b)
    {
        if (b.size() < 2)
            return 8;
        if (b[1] == 16)
            return b.size() < 7 ? 9 : 9 + b[6];
        return 8;
    }
    void Run()
    {
        Bytes pending;
        while (!stop_) {
            pollfd p{pty_.master, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
                continue;
            std::uint8_t buf[256];
            const ssize_t n = read(pty_.master, buf, sizeof buf);
            if (n <= 0)
                continue;
            pending.insert(pending.end(), buf, buf + n);
            while (pending.size() >= FrameLength(pending)) {
                const std::size_t len = FrameLength(pending);
                const Bytes frame(pending.begin(), pending.begin() + len);
                pending.erase(pending.begin(), pending.begin() + len);
                for (const Bytes& chunk : ecu.Answer(frame))
                    if (write(pty_.master, chunk.data(), chunk.size()) < 0)
                        return;
            }
        }
    }
    Pty& pty_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class link_QtSerialLine : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pty.path.isEmpty()) << "no pseudo-terminal";
        QString error;
        ASSERT_TRUE(line.Open(pty.path, error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
    }
    Pty pty;
    QtSerialLine line;
};

// Which of the three stops ends a read: L bytes, a pause between bytes, or
// the total time-out, even while bytes keep trickling in.
TEST_F(link_QtSerialLine, ReadStopsAtLengthGapOrTotalTime)
{
    const struct {
        const char* name;
        int send;      // bytes sent at once before the read
        bool trickle;  // one byte every 20 ms throughout
        int maxLength, totalMs;
        int minBytes, maxBytes;
        int minMs, maxMs;  // generous bounds: which stop ended the read
    } cases[] = {
        {"whole frame", 10, false, 10, 2000, 10, 10, 0, 1000},
        {"pause after five bytes", 5, false, 20, 2000, 5, 5, 45, 1000},
        {"nothing arrives", 0, false, 10, 150, 0, 0, 145, 1000},
        {"bytes keep trickling", 0, true, 200, 300, 3, 199, 295, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> stop{false};
        std::thread trickler;
        if (c.trickle)
            trickler = std::thread([&] {
                while (!stop) {
                    const std::uint8_t b = 0x55;
                    if (write(pty.master, &b, 1) < 0)
                        break;
                    std::this_thread::sleep_for(20ms);
                }
            });
        if (c.send > 0) {
            Bytes b(c.send);
            for (int i = 0; i < c.send; ++i) b[i] = static_cast<std::uint8_t>(i + 1);
            pty.Send(b);
            ASSERT_TRUE(pty.InputWaiting());
        }
        std::uint8_t buf[256] = {};
        QElapsedTimer clock;
        clock.start();
        const int got = QCoro::waitFor(line.Read(buf, c.maxLength, c.totalMs, 50));
        const qint64 took = clock.elapsed();
        stop = true;
        if (trickler.joinable())
            trickler.join();
        EXPECT_GE(got, c.minBytes);
        EXPECT_LE(got, c.maxBytes);
        EXPECT_GE(took, c.minMs);
        EXPECT_LE(took, c.maxMs);
        if (c.send > 0 && got > 0) {
            EXPECT_EQ(buf[got - 1], got);
        }
        // Empty the line for the next case: read until it has been quiet.
        while (QCoro::waitFor(line.Read(buf, sizeof buf, 10, 10)) > 0) { }
    }
}

TEST_F(link_QtSerialLine, WriteSendsTheFrameAndDropsLateBytesOfAnEarlierReply)
{
    pty.Send({0xDE, 0xAD, 0xBE, 0xEF});  // a reply that came after its time-out
    ASSERT_TRUE(pty.InputWaiting());
    const Bytes request = WithCrc({1, 3, 0x10, 0x00, 0x00, 0x01});
    ASSERT_TRUE(QCoro::waitFor(line.Write(request.data(), static_cast<int>(request.size()), 100)));
    EXPECT_EQ(pty.Receive(request.size()), request);
    const Bytes reply = WithCrc({1, 3, 2, 0x12, 0x34});
    pty.Send(reply);
    std::uint8_t buf[16] = {};
    ASSERT_EQ(QCoro::waitFor(line.Read(buf, 7, 500, 50)), 7);
    EXPECT_EQ(Bytes(buf, buf + 7), reply);
}

TEST(link_QtSerialLineOpen, MissingDeviceFailsWithTheSystemMessageAndCreatesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ttyNothing");
    QtSerialLine line;
    QString error;
    EXPECT_FALSE(line.Open(path, error));
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(QFile::exists(path));
    std::uint8_t b = 0;
    EXPECT_FALSE(QCoro::waitFor(line.Write(&b, 1, 10)));
    EXPECT_EQ(QCoro::waitFor(line.Read(&b, 1, 10, 10)), 0);

    // A plain file is no serial device either.
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(line.Open(plain.fileName(), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains('\n'));
    EXPECT_FALSE(line.IsOpen());

    TBigECU bridge;
    EXPECT_FALSE(bridge.Connect(path));
    EXPECT_EQ(bridge.LastOpenError(), "No such file or directory");
    EXPECT_FALSE(bridge.Mirror().Has(PortOpen));
    bridge.PollCycle();
    EXPECT_FALSE(bridge.Mirror().Has(EcuResponding));
}

TEST_F(link_QtSerialLine, PortIsTakenExclusively)
{
    QtSerialLine second;
    QString error;
    EXPECT_FALSE(second.Open(pty.path, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(line.IsOpen());
    const std::uint8_t b = 0x42;
    EXPECT_TRUE(QCoro::waitFor(line.Write(&b, 1, 100)));
    EXPECT_EQ(pty.Receive(1), Bytes{0x42});
}

// The whole link over the pty: the bridge polls a peer, the "adapter" is
// pulled (the master side goes away), the ECU goes silent without the poll
// blocking past its time-outs, and a Connect to a fresh port works again.
TEST(link_QtSerialLineBridge, PulledAdapterSilencesTheEcuAndConnectRecovers)
{
    auto first = std::make_unique<Pty>();
    auto peer = std::make_unique<PtyPeer>(*first);
    peer->ecu.regs[4096] = 3000;
    TBigECU bridge;
    ASSERT_TRUE(bridge.Connect(first->path)) << bridge.LastOpenError().toStdString();
    Raw(bridge.Mirror()).MarkRange(0, 20, ReadPending);
    bridge.PollCycle();
    EXPECT_TRUE(bridge.Mirror().Has(EcuResponding));
    EXPECT_EQ(bridge.Mirror().Live.Rpm, 3000);
    EXPECT_EQ(bridge.Mirror().State(0), Fresh);
    // Closing lets go of the exclusive hold, so the port opens again.
    ASSERT_TRUE(bridge.Reconnect()) << bridge.LastOpenError().toStdString();
    bridge.PollCycle();
    EXPECT_EQ(bridge.Mirror().State(4), Fresh);

    peer->Stop();
    first->CloseMaster();
    close(first->slave);
    first->slave = -1;
    Raw(bridge.Mirror()).MarkRange(0, 4, WritePending);
    QElapsedTimer clock;
    for (int i = 0; i < 3; ++i) {
        clock.start();
        bridge.PollCycle();
        // Bounded by the retry rules, never stuck.
        EXPECT_LT(clock.elapsed(), 6000) << "cycle " << i;
    }
    EXPECT_FALSE(bridge.Mirror().Has(EcuResponding));
    EXPECT_FALSE(bridge.Mirror().Has(PortOpen));  // the dead handle was let go
    EXPECT_EQ(bridge.Mirror().State(0), WritePending);

    Pty second;
    PtyPeer secondPeer(second);
    secondPeer.ecu.regs[4096] = 900;
    ASSERT_TRUE(bridge.Connect(second.path)) << bridge.LastOpenError().toStdString();
    bridge.PollCycle();
    EXPECT_TRUE(bridge.Mirror().Has(EcuResponding));
    EXPECT_EQ(bridge.Mirror().Live.Rpm, 900);
    // This ECU is read whole before the edits go out.
    EXPECT_TRUE(bridge.Mirror().WholeReadUnderWay());
    for (int i = 0; i < 1000 && bridge.Mirror().State(0) != Clean; ++i) {
        EXPECT_EQ(secondPeer.ecu.Count(6, 0) + secondPeer.ecu.Count(16, 0), 0);
        bridge.PollCycle();
        bridge.Mirror().CleanAllFresh();
    }
    EXPECT_FALSE(bridge.Mirror().WholeReadUnderWay());
    EXPECT_EQ(bridge.Mirror().State(0), Clean);
    secondPeer.Stop();
    EXPECT_EQ(secondPeer.ecu.Count(6, 0) + secondPeer.ecu.Count(16, 0), 1);
}

}  // namespace
