// ostrel-cli against the simulated ECU over a real pseudo-terminal: read,
// write with its read-back, log, stopping by signal, and the failures of a
// missing port and a silent ECU.
#include "CliTestSupport.h"

#include "sim/EcuSimulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>

namespace {

// A short poll period keeps a full read (158 cycles) and write (820) quick.
const QString kFast = QStringLiteral("1");

class CliEcuTest : public CliTest {
protected:
    void StartSim(EcuSimulatorOptions options = {})
    {
        sim_ = std::make_unique<EcuSimulator>(std::move(options));
        QString error;
        ASSERT_TRUE(sim_->Start(&error)) << error.toStdString();
    }
    QString Pty() const { return sim_->PtyPath(); }

    // The default tune with changes spread over the image: a fuel word, an
    // ignition cell at an odd offset, a table point, a parameter at an odd
    // offset and the last byte (which only the last write run carries).
    static Image ModifiedTune()
    {
        Image image = EcuSimulator::DefaultTune();
        image[100] ^= 0x10;
        image[2051] = static_cast<std::uint8_t>(image[2051] + 7);
        image[3075] = static_cast<std::uint8_t>(image[3075] ^ 0x5A);
        image[5001] = static_cast<std::uint8_t>(image[5001] + 1);
        image[8191] = static_cast<std::uint8_t>(image[8191] ^ 0xFF);
        return image;
    }

    // Waits (bounded) until the program's output file has at least n lines.
    static bool WaitForLines(const QString& path, int n)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            if (ReadBytes(path).count("\r\n") >= n)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    std::unique_ptr<EcuSimulator> sim_;
};

QList<int> Percentages(const QString& err)
{
    QList<int> p;
    static const QRegularExpression re(QStringLiteral("^Reading settings \\((\\d+)%\\)$"),
                                       QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(err); it.hasNext();) p << it.next().captured(1).toInt();
    return p;
}

}  // namespace

TEST_F(CliEcuTest, ReadThenDiffWithTheSimulatorsOwnDumpIsEqual)
{
    QProcess simProgram;
    simProgram.start(QStringLiteral(OSTREL_SIM_PATH), {"--dump", Path("dump.ecu")});
    ASSERT_TRUE(simProgram.waitForStarted(10000));
    ASSERT_TRUE(simProgram.waitForReadyRead(10000));
    const QString pty = QString::fromUtf8(simProgram.readLine()).trimmed();
    ASSERT_FALSE(pty.isEmpty());

    // One run a cycle, so that the progress shows its steps.
    const CliResult read = RunProgram(
        {"read", "--plain", "--port", pty, "-o", Path("read.ecu"), "--poll-period", kFast});
    simProgram.terminate();
    ASSERT_TRUE(simProgram.waitForFinished(10000));
    ASSERT_EQ(read.code, 0) << read;

    // Progress as the status line shows it: from 0% up to 100%.
    const QList<int> p = Percentages(read.err);
    ASSERT_GE(p.size(), 2) << read;
    EXPECT_EQ(p.first(), 0);
    EXPECT_EQ(p.last(), 100);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end())) << read;

    const CliResult diff = RunProgram({"diff", Path("read.ecu"), Path("dump.ecu")});
    EXPECT_EQ(diff.code, 0) << diff;
    EXPECT_TRUE(diff.out.isEmpty()) << diff;
}

TEST_F(CliEcuTest, ReadPicksUpASettingTheEcuChangesAfterItsBlockWasRead)
{
    StartSim();
    // About ten cycles in (six reads each), the first block has long been
    // read; the ECU then changes register 0 itself and reports the block in
    // its change bitmap.
    bool changed = false;
    const CliResult r = Run(
        {"read", "--plain", "--port", Pty(), "-o", Path("read.ecu"), "--poll-period", kFast}, [&] {
            if (!changed && sim_->Stats().reads >= 60) {
                sim_->SetRegister(0, static_cast<std::uint16_t>(sim_->Register(0) ^ 0x0303));
                changed = true;
            }
            return 0;
        });
    ASSERT_TRUE(changed);
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_NE(sim_->Memory(), EcuSimulator::DefaultTune());
    EXPECT_EQ(ReadImage(Path("read.ecu")), sim_->Memory());
}

// Lost and corrupted replies only cost retries: the file still lands
// whole and the read-back proves it.
class CliWriteTest : public CliEcuTest, public testing::WithParamInterface<const char*> { };

TEST_P(CliWriteTest, WriteOfAModifiedFileLandsInTheEcuAndVerifies)
{
    EcuSimulatorOptions options;
    options.faults = QLatin1String(GetParam());
    options.seed = 7;
    StartSim(options);
    const Image file = ModifiedTune();
    ASSERT_NE(sim_->Memory(), file);
    WriteImage(Path("tune.ecu"), file);

    const CliResult r =
        RunProgram({"write", "--port", Pty(), Path("tune.ecu"), "--poll-period", kFast});
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_TRUE(r.err.contains(QLatin1String("Updating settings ("))) << r;
    EXPECT_TRUE(r.LastErrLine().contains(QLatin1String("verified all 8192 bytes"))) << r;
    EXPECT_EQ(sim_->Memory(), file);
}

INSTANTIATE_TEST_SUITE_P(Lines, CliWriteTest, testing::Values("", "drop=0.01,crc=0.002"));

// --fast at the default poll period: the write and its read-back move runs
// back to back, at the paced wire speed, and the file lands and verifies.
TEST_F(CliEcuTest, FastWriteAtTheDefaultPollPeriodLandsAndVerifies)
{
    EcuSimulatorOptions options;
    options.pace = true;
    StartSim(options);
    const Image file = ModifiedTune();
    WriteImage(Path("tune.ecu"), file);
    const CliResult r = RunProgram({"write", "--fast", "--port", Pty(), Path("tune.ecu")});
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_TRUE(r.LastErrLine().contains(QLatin1String("verified all 8192 bytes"))) << r;
    EXPECT_EQ(sim_->Memory(), file);
}

// Fast transfers by default, as the window: the live values and the ECU's
// other words are read once a poll period, not once a run; --plain reads
// them around every one of the 158 runs of a whole read.
TEST_F(CliEcuTest, ReadUsesFastTransfersUnlessPlainIsAsked)
{
    StartSim();
    const CliResult fast = Run({"read", "--port", Pty(), "-o", Path("fast.ecu")});
    EXPECT_EQ(fast.code, 0) << fast;
    const int fastReads = sim_->Stats().reads;
    const CliResult plain =
        Run({"read", "--plain", "--poll-period", "10", "--port", Pty(), "-o", Path("plain.ecu")});
    EXPECT_EQ(plain.code, 0) << plain;
    const int plainReads = sim_->Stats().reads - fastReads;
    EXPECT_GE(plainReads, 158 * 5) << "a run and the live group every cycle";
    EXPECT_LT(fastReads, plainReads / 2);
}

TEST_F(CliEcuTest, WriteReportsBytesThatTheEcuChangedBeforeTheReadBack)
{
    StartSim();
    const Image file = ModifiedTune();
    WriteImage(Path("tune.ecu"), file);
    // Once the ECU holds the whole file (the last byte is written last), the
    // ECU changes register 2000 itself, as its own learning would.
    bool changed = false;
    const CliResult r =
        Run({"write", "--port", Pty(), Path("tune.ecu"), "--poll-period", kFast}, [&] {
            if (!changed && sim_->Memory() == file) {
                sim_->SetRegister(
                    2000, static_cast<std::uint16_t>((file[4000] | (file[4001] << 8)) ^ 0x0102));
                changed = true;
            }
            return 0;
        });
    ASSERT_TRUE(changed);
    EXPECT_EQ(r.code, kExitVerify) << r;
    EXPECT_TRUE(r.err.contains(QLatin1String("  ImageOffset 4000: "))) << r;
    EXPECT_TRUE(r.err.contains(QLatin1String("  ImageOffset 4001: "))) << r;
    EXPECT_EQ(r.LastErrLine(),
              QStringLiteral("ostrel-cli: verify failed: 2 of 8192 bytes on the ECU differ from %1")
                  .arg(Path("tune.ecu")));
}

TEST_F(CliEcuTest, LogWritesTheHeaderAndALinePerPollForTheGivenSeconds)
{
    StartSim();
    const CliResult r = RunProgram(
        {"log", "--port", Pty(), "-o", Path("run.csv"), "--seconds", "0.5", "--poll-period", "20"});
    ASSERT_EQ(r.code, 0) << r;
    const QByteArray csv = ReadBytes(Path("run.csv"));
    ASSERT_TRUE(csv.endsWith("\r\n"));
    const QList<QByteArray> lines = csv.left(csv.size() - 2).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("\"Time (s)\",\"RPM\",\"MAP (kPa)\""));
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        EXPECT_EQ(line.count(','), 24) << line.toStdString();
    }
    EXPECT_TRUE(r.LastErrLine().contains(QStringLiteral("Logged %1 lines").arg(lines.size() - 1)))
        << r;
}

class CliStopTest : public CliEcuTest, public testing::WithParamInterface<int> { };

TEST_P(CliStopTest, LogStopsCleanlyOnTheSignalWithEveryLineOnDisk)
{
    StartSim();
    QProcess p;
    p.start(QStringLiteral(OSTREL_CLI_PATH),
            {"log", "--port", Pty(), "-o", Path("run.csv"), "--poll-period", "10"});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(WaitForLines(Path("run.csv"), 4));
    ASSERT_GT(p.processId(), 0);
    ::kill(static_cast<pid_t>(p.processId()), GetParam());
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QByteArray csv = ReadBytes(Path("run.csv"));
    EXPECT_TRUE(csv.endsWith("\r\n"));
    const int dataLines = static_cast<int>(csv.count("\r\n")) - 1;
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Logged %1 lines").arg(dataLines)))
        << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, CliStopTest, testing::Values(SIGINT, SIGTERM));

TEST_F(CliEcuTest, ReadStoppedBySignalSavesNothing)
{
    StartSim();
    QProcess p;
    // One run a cycle, so the read is still under way when the signal comes.
    p.start(QStringLiteral(OSTREL_CLI_PATH),
            {"read", "--plain", "--port", Pty(), "-o", Path("read.ecu"), "--poll-period", "50"});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray err;
    QElapsedTimer t;
    t.start();
    while (!err.contains("Reading settings (") && t.elapsed() < 20000) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("Reading settings ("));
    // A process that ended has no id: 0 would signal the whole group.
    ASSERT_GT(p.processId(), 0);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    err += p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 128 + SIGINT) << err.toStdString();
    EXPECT_TRUE(err.endsWith(QStringLiteral("ostrel-cli: interrupted; %1 was not written\n")
                                 .arg(Path("read.ecu"))
                                 .toUtf8()))
        << err.toStdString();
    EXPECT_TRUE(QDir(Dir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// An ECU whose every reply arrives garbled answered all the time: the
// message says so, not that it was silent.
TEST_F(CliEcuTest, AnEcuWhoseRepliesAreAllGarbledIsNotCalledSilent)
{
    EcuSimulatorOptions options;
    options.faults = QStringLiteral("crc=1");
    StartSim(options);
    for (const QString& command : {QStringLiteral("read"), QStringLiteral("log")}) {
        SCOPED_TRACE(command.toStdString());
        const QString out = Path(command == QStringLiteral("read") ? "out.ecu" : "out.csv");
        const CliResult r =
            Run({command, "--port", Pty(), "-o", out, "--timeout", "1", "--poll-period", "20"});
        EXPECT_EQ(r.code, kExitLink) << r;
        EXPECT_TRUE(r.LastErrLine().contains(QLatin1String("sent only garbled replies for 1 s")))
            << r;
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST_F(CliEcuTest, ASilentEcuOrAMissingPortFailsWithOneLineAndNoOutputFile)
{
    StartSim();
    sim_->SetSilent(true);
    const QString missing = Path("no-such-tty");
    WriteImage(Path("tune.ecu"), ModifiedTune());
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        // clang-format off
        {{"read", "--port", Pty(), "-o", Path("out.ecu")}, "did not answer for 1 s (8192 of 8192 bytes"},
        {{"write", "--port", Pty(), Path("tune.ecu")}, "nothing was written"},
        {{"log", "--port", Pty(), "-o", Path("out.csv")}, "did not answer for 1 s; "},
        {{"read", "--port", missing, "-o", Path("out.ecu")}, "Cannot open port "},
        {{"write", "--port", missing, Path("tune.ecu")}, "Cannot open port "},
        {{"log", "--port", missing, "-o", Path("out.csv")}, "Cannot open port "},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = Run(c.args + QStringList{"--timeout", "1", "--poll-period", "20"});
        EXPECT_EQ(r.code, kExitLink) << r;
        EXPECT_TRUE(r.LastErrLine().startsWith(QLatin1String("ostrel-cli: "))) << r;
        EXPECT_TRUE(r.LastErrLine().contains(QLatin1String(c.message))) << r;
        EXPECT_EQ(r.err.count(QLatin1String("ostrel-cli: ")), 1) << r;
    }
    EXPECT_FALSE(QFileInfo::exists(Path("out.ecu")));
    EXPECT_FALSE(QFileInfo::exists(Path("out.csv")));
    EXPECT_EQ(sim_->Memory(), EcuSimulator::DefaultTune());
}
