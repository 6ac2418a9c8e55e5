// The CSV data log: header and line bytes, the log file's life, and the
// failures of the operating system.
#include "monitor/DataLog.h"
#include "link/ECUBridge.h"

#include "IdleEngine.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Checks the log's text byte for byte, first from the functions that build the header and lines,
// then from real files that the DataLog fixture writes and reads back. The clock handed to the log
// is a plain variable, so the time column is known. Start writes the header, a successful
// WriteLogLine adds one line, and an empty QString means no error. After Stop or a failure no log
// is running. This constant is IdleEngine's line without bridge words at 12500 ms.
const QByteArray kIdleLine =
    "12.5,850,35,3,25,80,-,14.7,0,40,0,0,13.8,-2,1.3333,12.0,-,-,-,-,-,-,-,-,-\r\n";

QByteArray ReadRaw(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(monitor_LogText, HeaderIsQuotedEightBitTextWithCrLf)
{
    // The literals are split after \xB0 because C is a hex digit: \xB0C would be read as one
    // escape. The degree sign is one byte here, not the two of UTF-8.
    const QByteArray expected = "\"Time (s)\",\"RPM\",\"MAP (kPa)\",\"TPS (%)\",\"MAT (\xB0"
                                "C)\",\"WT (\xB0"
                                "C)\",\"AuxT (\xB0"
                                "C)\","
                                "\"AFR\",\"Knock\",\"Idle\",\"MVSS\",\"SVSS\",\"Batt (V)\",\"Trim "
                                "(%)\",\"Inj (ms)\",\"Ign (\xB0)\","
                                "\"Wastegate (%)\",\"AdvMetric\",\"Gear\",\"VVT1 "
                                "(\xB0)\",\"VVT1Set\",\"VVT1Duty\",\"VVT2 (\xB0)\","
                                "\"VVT2Set\",\"VVT2Duty\"\r\n";
    EXPECT_EQ(LogHeader(), expected);
    EXPECT_EQ(LogHeader().count(','), 24);
}

TEST(monitor_LogText, IdleLineUsesDotsWhateverTheLocale)
{
    // German writes a decimal comma, which would split 12.5 into two fields. The default locale
    // belongs to the whole process, so it is set to C below, and EXPECT lets the test reach that
    // line even after a mismatch.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(LogLine(IdleEngine(), BridgeWords{}, 12500), kIdleLine);
    QLocale::setDefault(QLocale::c());
}

TEST(monitor_LogText, LineWithEveryValuePresent)
{
    EcuMirror m = IdleEngine();
    m.Live.AuxTempC = -3;
    // Knock and SVSS have no code for a missing reading: 255 and 65535 are printed as numbers,
    // although 255 gives a dash for TPS and AFR.
    m.Live.Knock = 255;
    m.Live.Mvss = 1234;
    m.Live.Svss = 65535;
    m.Live.TrimPercent = -32768;
    m.VvtRaw1 = 10;
    m.VvtAngle1 = -12.3456;
    m.VvtSet1 = -10;
    m.VvtDuty1 = 45;
    m.VvtAngle2 = 7.0;
    m.VvtSet2 = 8;
    m.VvtDuty2 = 9;
    BridgeWords w;
    w.wastegateDuty = 0;
    w.advMetric = -5;
    w.gear = -1;
    EXPECT_EQ(
        LogLine(m, w, 1),
        QByteArray("0.001,850,35,3,25,80,-3,14.7,255,40,1234,65535,13.8,-32768,1.3333,12.0,0,-5,-1,"
                   "-12.35,-10,45,7.00,8,9\r\n"));
}

TEST(monitor_LogText, EachMissingReadingIsADash)
{
    struct Case {
        const char* what;
        void (*none)(LiveBlock&);
        QByteArray line;
    };
    // clang-format off
    const Case cases[] = {
        {"MAP 0xFFFF", [](LiveBlock& v) { v.MapKpa = 0xFFFF; },
         "12.5,850,-,3,25,80,-,14.7,0,40,0,0,13.8,-2,1.3333,12.0,-,-,-,-,-,-,-,-,-\r\n"},
        {"TPS 255", [](LiveBlock& v) { v.TpsPercent = 255; },
         "12.5,850,35,-,25,80,-,14.7,0,40,0,0,13.8,-2,1.3333,12.0,-,-,-,-,-,-,-,-,-\r\n"},
        {"MAT -128", [](LiveBlock& v) { v.MatC = -128; },
         "12.5,850,35,3,-,80,-,14.7,0,40,0,0,13.8,-2,1.3333,12.0,-,-,-,-,-,-,-,-,-\r\n"},
        {"water temperature -128", [](LiveBlock& v) { v.WaterTempC = -128; },
         "12.5,850,35,3,25,-,-,14.7,0,40,0,0,13.8,-2,1.3333,12.0,-,-,-,-,-,-,-,-,-\r\n"},
        {"AFR 255", [](LiveBlock& v) { v.AfrX10 = 255; },
         "12.5,850,35,3,25,80,-,-,0,40,0,0,13.8,-2,1.3333,12.0,-,-,-,-,-,-,-,-,-\r\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EcuMirror m = IdleEngine();
        c.none(m.Live);
        EXPECT_EQ(LogLine(m, BridgeWords{}, 12500), c.line) << c.what;
    }
}

TEST(monitor_LogText, SilentLineIsNineteenDashes)
{
    const QByteArray line = SilentLogLine();
    // The line is shorter than the header's 25 columns, and its time is a dash as well.
    EXPECT_EQ(line.count('-'), 19);
    EXPECT_EQ(line, QByteArray("-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-\r\n"));
}

TEST(monitor_LogText, GearComesFromTheEcuDataBlockWhileItsWindowIsOpen)
{
    TBigECU bridge;
    // Index 5 is register 4141. The gear is its high byte read as signed, 0xFE = -2; the low byte
    // 0x07 is not part of it.
    bridge.EcuDataBlock[4141 - 4136] = 0xFE07;
    EXPECT_FALSE(BridgeWordsOf(bridge).gear.has_value());
    bridge.SetEcuDataVisible(true);
    EXPECT_EQ(BridgeWordsOf(bridge).gear, std::optional<std::int8_t>(-2));
}

class monitor_DataLog : public testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    std::uint32_t now = 0;
    // The lambda reads now at call time, so a test moves the clock by assigning to it. Being
    // declared last, log is destroyed first, before dir removes the folder.
    DataLog log{[this] { return now; }};
};

TEST_F(monitor_DataLog, EveryLineIsInTheFileAsSoonAsItIsWritten)
{
    now = 0xFFFFF000u;  // the tick counter wraps during this log
    ASSERT_EQ(log.Start(Path("a.csv")), QString());
    EXPECT_TRUE(log.IsLogging());
    EXPECT_EQ(ReadRaw(Path("a.csv")), LogHeader());

    // 0xFFFFF000 + 12500 wraps to 8404, but the unsigned difference from the start is still 12500
    // ms, hence 12.5.
    now += 12500;
    const EcuMirror m = IdleEngine();
    ASSERT_EQ(log.WriteLogLine(m, BridgeWords{}), QString());
    EXPECT_EQ(ReadRaw(Path("a.csv")), LogHeader() + kIdleLine);

    EcuMirror silent = m;
    silent.LinkFlags = PortOpen;
    ASSERT_EQ(log.WriteLogLine(silent, BridgeWords{}), QString());
    EXPECT_EQ(ReadRaw(Path("a.csv")), LogHeader() + kIdleLine + SilentLogLine());

    log.Stop();
    EXPECT_FALSE(log.IsLogging());
    EXPECT_EQ(log.WriteLogLine(m, BridgeWords{}), QString());
    EXPECT_EQ(ReadRaw(Path("a.csv")), LogHeader() + kIdleLine + SilentLogLine());
}

TEST_F(monitor_DataLog, StartingAgainClosesTheFirstLogAndOverwrites)
{
    ASSERT_EQ(log.Start(Path("a.csv")), QString());
    ASSERT_EQ(log.WriteLogLine(IdleEngine(), BridgeWords{}), QString());
    ASSERT_EQ(log.Start(Path("b.csv")), QString());
    ASSERT_EQ(log.WriteLogLine(IdleEngine(), BridgeWords{}), QString());
    EXPECT_EQ(ReadRaw(Path("a.csv")).count("\r\n"), 2);
    EXPECT_EQ(ReadRaw(Path("b.csv")).count("\r\n"), 2);

    ASSERT_EQ(log.Start(Path("a.csv")), QString());
    EXPECT_EQ(ReadRaw(Path("a.csv")), LogHeader())
        << "an existing file is overwritten from the start";
}

TEST_F(monitor_DataLog, FileThatCannotBeCreatedLeavesNoLogRunning)
{
    const QString error = log.Start(Path("no/such/folder/a.csv"));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot create file \""))) << error.toStdString();
    EXPECT_FALSE(log.IsLogging());

    // /dev/full can be opened but fails on writing, so Start has to push the header out and check
    // the result before it reports success.
    const QString full = log.Start(QStringLiteral("/dev/full"));
    EXPECT_TRUE(full.contains(QStringLiteral("No space left on device"))) << full.toStdString();
    EXPECT_FALSE(log.IsLogging());
}

// A file size limit stops the writes part way, as a full disk does.
TEST_F(monitor_DataLog, WriteThatFailsStopsTheLogAndKeepsTheLinesSoFar)
{
    ASSERT_EQ(log.Start(Path("a.csv")), QString());
    // By default SIGXFSZ ends the process; when it is ignored, the write past the limit returns an
    // error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit goes down, so it may be raised again without privileges.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    int lines = 0;
    // A line has over 70 bytes, so the limit is reached long before 100 lines; the bound ends the
    // loop if no error comes.
    while (error.isEmpty() && lines < 100) {
        error = log.WriteLogLine(IdleEngine(), BridgeWords{});
        ++lines;
    }
    // Restored before the checks, because the limit applies to any file the process writes.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write file \""))) << error.toStdString();
    EXPECT_FALSE(log.IsLogging());
    const QByteArray kept = ReadRaw(Path("a.csv"));
    EXPECT_TRUE(kept.startsWith(LogHeader() + LogLine(IdleEngine(), BridgeWords{}, 0)));
    // The write that crosses the limit is carried out in part, so the last line in the file may be
    // cut short.
    EXPECT_EQ(kept.size(), 1024);
}

}  // namespace
