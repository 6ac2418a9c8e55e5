// The ostrel-ecu-sim program as a user runs it: the pty path on the first
// line, a clean end on SIGTERM, --memory and --dump.
#include "RawMaster.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Register r lies at byte 2r with the low byte first, so register 100 reads as 0x1234 and the
// others as the fill byte twice, 0x1111 for '\x11'.
QByteArray Image(char fill)
{
    QByteArray bytes(8192, fill);
    bytes[200] = 0x34;  // register 100
    bytes[201] = 0x12;
    return bytes;
}

TEST(EcuSimProgramTest, ServesFromAMemoryFileAndDumpsItOnSigterm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString memoryPath = dir.filePath(QStringLiteral("start.ecu"));
    const QString dumpPath = dir.filePath(QStringLiteral("end.ecu"));
    {
        // The block closes the file, which flushes it, before the simulator starts and reads it.
        QFile f(memoryPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Image('\x11'));
    }
    QProcess sim;
    sim.start(QStringLiteral(OSTREL_ECU_SIM),
              {QStringLiteral("--memory"), memoryPath, QStringLiteral("--dump"), dumpPath,
               QStringLiteral("--seed"), QStringLiteral("9")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    QByteArray first;
    // The path may arrive in pieces, so reading goes on until a newline; a five-second gap or the
    // program's end stops the loop too.
    while (!first.contains('\n') && sim.waitForReadyRead(5000))
        first += sim.readAllStandardOutput();
    const QString path = QString::fromLocal8Bit(first).section(QLatin1Char('\n'), 0, 0);
    ASSERT_TRUE(path.startsWith(QStringLiteral("/dev/"))) << first.toStdString();

    {
        RawMaster master(path);
        ASSERT_TRUE(master.IsOpen());
        // A reply with n registers takes 2n + 5 bytes, here 9.
        const auto reply = master.Exchange(RawMaster::ReadRequest(100, 2), 9);
        ASSERT_EQ(reply.size(), 9u);
        EXPECT_EQ(RawMaster::Word(reply, 0), 0x1234) << "started from the file";
        EXPECT_EQ(RawMaster::Word(reply, 1), 0x1111);
        EXPECT_EQ(master.Exchange(RawMaster::WriteRequest(101, 0xABCD), 8).size(), 8u);
    }

    ::kill(static_cast<pid_t>(sim.processId()), SIGTERM);
    ASSERT_TRUE(sim.waitForFinished(5000));
    // A process killed by the signal itself would report CrashExit, so NormalExit shows that the
    // program handles SIGTERM and ends by its own exit.
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();

    QFile dump(dumpPath);
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    QByteArray expected = Image('\x11');
    // The write to register 101 changed bytes 202 and 203; the rest of the image must come out as
    // it went in.
    expected[202] = static_cast<char>(0xCD);
    expected[203] = static_cast<char>(0xAB);
    EXPECT_EQ(dump.readAll(), expected);
}

TEST(EcuSimProgramTest, RefusesAShortMemoryFileBeforeOpeningAPty)
{
    QTemporaryDir dir;
    const QString memoryPath = dir.filePath(QStringLiteral("old.ecu"));
    {
        QFile f(memoryPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, '\0'));
    }
    QProcess sim;
    sim.start(QStringLiteral(OSTREL_ECU_SIM), {QStringLiteral("--memory"), memoryPath});
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 2);
    // Empty output means that no pty path was printed: the file's size is checked first.
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(
        sim.readAllStandardError().contains("holds only 2048 bytes; a settings image has 8192"));

    QProcess help;
    help.start(QStringLiteral(OSTREL_ECU_SIM), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(5000));
    EXPECT_EQ(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    // Only the option's own text is looked for, so the wording and layout around it may change.
    for (const char* option :
         {"--memory FILE", "--dump FILE", "--seed N", "--pace", "--faults SPEC", "silence=P:MS"})
        EXPECT_TRUE(text.contains(option)) << option;
}

}  // namespace
