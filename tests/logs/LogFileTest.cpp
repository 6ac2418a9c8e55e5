// Reading Ostrel's data logs back: the header, both decimal separators,
// dash values and dash lines, an unfinished last line, files that are no
// log, and a log followed while it is written.
#include "logs/LogFile.h"
#include "LogFixtures.h"

#include <gtest/gtest.h>

namespace {

// Feeds hand-built bytes to the log reader and checks the rows, gaps and counts that come back.
// Whole-file tests go through Read, which puts the bytes on disk in a temporary directory and
// hands them to ReadLogFile. The last test keeps a file open instead and lets a LogFollower poll
// it between writes. LogHeader, LogOf and LogLineOf supply well-formed input, to which a test adds
// the flaws it is about.
class LogFileTest : public testing::Test {
protected:
    // Without an error pointer the read must succeed; a test that expects a refusal passes one and
    // checks the text itself. The check is an EXPECT because a gtest ASSERT cannot stand in a
    // function that returns a value.
    LogData Read(const QByteArray& bytes, QString* error = nullptr)
    {
        const QString path = WriteBytes(dir_, QStringLiteral("drive.csv"), bytes);
        LogData data;
        const QString e = ReadLogFile(path, &data);
        if (error)
            *error = e;
        else
            EXPECT_EQ(e, QString());
        return data;
    }
    QTemporaryDir dir_;
};

TEST_F(LogFileTest, ALineAsTheLogWritesItReadsBackColumnByColumn)
{
    const LogData d =
        Read(LogHeader()
             + "12.5,850,35,3,25,80,-,14.7,0,40,0,0,13.8,-2,1.3333,12.0,-,-,-,-,-,-,-,-,-\r\n");
    ASSERT_EQ(d.RowCount(), 1);
    EXPECT_EQ(d.name, QStringLiteral("drive.csv"));
    // NAN stands for a dash in the line. NaN equals nothing, itself included, so the loop asks
    // Missing for those columns.
    const double expected[kLogColumns] = {12.5, 850, 35,  3,    25,  80,     NAN,  14.7, 0,
                                          40,   0,   0,   13.8, -2,  1.3333, 12.0, NAN,  NAN,
                                          NAN,  NAN, NAN, NAN,  NAN, NAN,    NAN};
    for (int c = 0; c < kLogColumns; ++c) {
        if (std::isnan(expected[c]))
            EXPECT_TRUE(LogData::Missing(d.Value(c, 0))) << LogColumnNames()[c].toStdString();
        else
            EXPECT_NEAR(d.Value(c, 0), expected[c], 1e-4) << LogColumnNames()[c].toStdString();
    }
    EXPECT_EQ(LogColumnNames()[kLogMat], QStringLiteral("MAT (\u00B0C)"));
    EXPECT_FALSE(d.truncated);
    EXPECT_EQ(d.badLines, 0);
}

TEST_F(LogFileTest, TheRegionalDecimalCommaReadsAsAPoint)
{
    // Split at commas, a decimal comma gives one piece too many. The first line has 27 pieces for
    // 25 values: time and injection are both split. The second and third have 26 each, once from
    // 1,3333 and once from 12,5, so the count alone does not tell where the extra comma is. The
    // fourth has 29, with both cam angles split too; the last uses points and has exactly 25.
    struct Case {
        const char* line;
        double time, inj, vvt1, vvt2;
    } const cases[] = {
        {"12,5,850,35,3,25,80,-,14.7,0,40,0,0,13.8,-2,1,3333,12.0,-,-,-,-,-,-,-,-,-", 12.5, 1.3333,
         NAN, NAN},
        {"12,850,35,3,25,80,-,14.7,0,40,0,0,13.8,-2,1,3333,12.0,-,-,-,-,-,-,-,-,-", 12, 1.3333, NAN,
         NAN},
        {"12,5,850,35,3,25,80,-,14.7,0,40,0,0,13.8,-2,0,12.0,-,-,-,-,-,-,-,-,-", 12.5, 0, NAN, NAN},
        {"7,25,850,35,3,25,80,-,14.7,0,40,0,0,13.8,-2,1,5,12.0,-,-,3,-3,50,4,45,12,00,12,0", 7.25,
         1.5, -3.5, 12.0},
        {"7.25,850,35,3,25,80,-,14.7,0,40,0,0,13.8,-2,1.5,12.0,-,-,3,-3.50,4,45,12.00,12,0", 7.25,
         1.5, -3.5, 12.0},
    };
    for (const Case& c : cases) {
        const LogData d = Read(LogHeader() + c.line + "\r\n");
        ASSERT_EQ(d.RowCount(), 1) << c.line;
        EXPECT_DOUBLE_EQ(d.Value(kLogTime, 0), c.time) << c.line;
        EXPECT_EQ(d.Value(kLogRpm, 0), 850) << c.line;
        EXPECT_NEAR(d.Value(kLogInj, 0), c.inj, 1e-5) << c.line;
        EXPECT_NEAR(d.Value(kLogIgn, 0), 12.0, 1e-5) << c.line;
        if (std::isnan(c.vvt1)) {
            EXPECT_TRUE(LogData::Missing(d.Value(kLogVvt1, 0))) << c.line;
        } else {
            EXPECT_NEAR(d.Value(kLogVvt1, 0), c.vvt1, 1e-5) << c.line;
            EXPECT_NEAR(d.Value(kLogVvt2, 0), c.vvt2, 1e-5) << c.line;
            EXPECT_EQ(d.Value(kLogVvt2Duty, 0), 0) << c.line;
        }
    }
}

TEST_F(LogFileTest, DashLinesAreGapsAndAnUnfinishedLastLineIsLeftOut)
{
    std::vector<LogRow> rows = Steady(3, {});
    rows.push_back({.silent = true});
    rows.push_back({.silent = true});
    rows.push_back({.time = 5.0});
    rows.push_back({.silent = true});
    QByteArray bytes = LogOf(rows);
    const LogData whole = Read(bytes);
    EXPECT_EQ(whole.RowCount(), 4);
    EXPECT_EQ(whole.silentLines, 3);
    // Two silent lines in a row make one gap, before row 3. The closing one gives 4, which equals
    // RowCount and so is no valid row index.
    EXPECT_EQ(whole.gapsBefore, (std::vector<int>{3, 4})) << "a log that ends silent ends in a gap";
    EXPECT_TRUE(whole.GapBefore(3));
    EXPECT_FALSE(whole.GapBefore(2));

    bytes += "6.0,2500,60,2";  // the program stopped in the middle of a line
    const LogData cut = Read(bytes);
    EXPECT_EQ(cut.RowCount(), 4);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.badLines, 0);
}

TEST_F(LogFileTest, LinesThatAreNot25ValuesAreCountedAndLeftOut)
{
    QByteArray bytes = LogOf(Steady(2, {}));
    bytes += "1.0,2500,60\r\n";
    // The count of 25 is right here, but the last value is neither a number nor a dash.
    bytes += "1.1,2500,60,20,25,85,-,14.7,0,0,50,50,13.8,0,2.8667,24.4,-,-,-,-,-,-,-,-,x\r\n";
    bytes += LogLineOf({.time = 1.2});
    bytes += LogLineOf({.time = 0.5});  // time runs backwards
    const LogData d = Read(bytes);
    EXPECT_EQ(d.RowCount(), 3);
    EXPECT_EQ(d.badLines, 3);
    EXPECT_EQ(d.firstBadLine, 4);
}

TEST_F(LogFileTest, TheHeaderIsWindows1252OrUtf8AndAnythingElseIsNoLog)
{
    QByteArray utf8 = QString::fromLatin1(LogHeader()).toUtf8();
    // The degree sign is one byte in Windows-1252 and two in UTF-8. Were the headers equal, the
    // reads below would test no second encoding.
    ASSERT_NE(utf8, LogHeader());
    EXPECT_EQ(Read(utf8 + LogLineOf({})).RowCount(), 1);
    EXPECT_EQ(Read("\xEF\xBB\xBF" + utf8 + LogLineOf({})).RowCount(), 1);

    struct Case {
        const char* what;
        QByteArray bytes;
        const char* error;
    } const cases[] = {
        {"empty", QByteArray(), "is empty"},
        {"a settings file", QByteArray(8192, '\x11'), "is not a data log of Ostrel"},
        {"another CSV", "a,b,c\r\n1,2,3\r\n", "is not a data log of Ostrel"},
        {"a header with a column missing",
         QByteArray(LogHeader()).replace(",\"Gear\"", "") + LogLineOf({}), "is not a data log"},
    };
    for (const Case& c : cases) {
        QString error;
        const LogData d = Read(c.bytes, &error);
        EXPECT_TRUE(error.contains(QLatin1String(c.error)))
            << c.what << ": " << error.toStdString();
        EXPECT_EQ(d.RowCount(), 0) << c.what;
    }
    LogData none;
    EXPECT_TRUE(ReadLogFile(dir_.filePath(QStringLiteral("missing.csv")), &none)
                    .startsWith(QStringLiteral("Cannot open file")));
}

TEST_F(LogFileTest, AFollowerTakesLinesAsTheyAreWrittenAndStartsAgainWhenTheFileDoes)
{
    const QString path = dir_.filePath(QStringLiteral("live.csv"));
    QFile f(path);
    // Unbuffered, so that a write reaches the file before the next Poll; a buffered QFile could
    // still hold the bytes back.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    LogData d;
    LogFollower follower(path, &d);
    QString error;
    EXPECT_EQ(follower.Poll(&error), 0);
    EXPECT_FALSE(follower.HeaderSeen()) << "an empty file may be a log about to start";

    const QByteArray line = LogLineOf({.time = 0.1});
    // The first ten bytes are 0.1,2500,6, cut inside the value 60, so the follower must hold them
    // until the rest arrives.
    f.write(LogHeader() + line + line.left(10));
    EXPECT_EQ(follower.Poll(&error), 1);
    f.write(line.mid(10) + LogLineOf({.time = 0.2}));
    EXPECT_EQ(follower.Poll(&error), 2) << "the half line joins its rest";
    EXPECT_EQ(d.RowCount(), 3);
    EXPECT_DOUBLE_EQ(d.time.back(), 0.2);

    f.close();
    // The new file is shorter than what the follower has already read. Its rows replace the old
    // ones: d ends with one row, not four.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(LogHeader() + LogLineOf({.time = 0.0}));
    f.close();
    bool restarted = false;
    EXPECT_EQ(follower.Poll(&error, &restarted), 1);
    EXPECT_TRUE(restarted);
    EXPECT_EQ(d.RowCount(), 1);
}

}  // namespace
