/*
 * Checks how command-line arguments become simulator options, and how bad ones are refused. The
 * tests hand argument lists to SimCommandLine::Parse, then read the filled object on success or
 * the error string on refusal. Tests of options that take a file write it into a temporary
 * directory first, so the real reading is covered too. Errors are matched by a fragment that names
 * the option, value or line at fault, which leaves the rest of the wording free.
 */
#include "sim/SimCommandLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Byte i is i * 7 + 3 modulo 256, so neighbouring bytes differ and a shifted read shows up. The
// file is flushed and closed when f goes out of scope, before the caller uses the path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, int size)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    f.write(bytes);
    return path;
}

}  // namespace

TEST(SimCommandLineTest, MemoryTakesTheFirst8192BytesAndRefusesShorterFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The sizes sit on both sides of the limit: 8192 just fits, 8191 is one byte short, and the
    // surplus of 9000 is ignored.
    struct Case {
        int size;
        bool ok;
        const char* error;
    } const cases[] = {
        {8192, true, ""},
        {9000, true, ""},
        {8191, false, "holds only 8191 bytes; a settings image has 8192"},
        {2048, false, "holds only 2048 bytes"},
        {0, false, "holds only 0 bytes"},
    };
    for (const Case& c : cases) {
        const QString path = WriteFile(dir, QStringLiteral("m%1.ecu").arg(c.size), c.size);
        SimCommandLine line;
        QString error;
        const bool ok = SimCommandLine::Parse({QStringLiteral("--memory"), path}, &line, &error);
        EXPECT_EQ(ok, c.ok) << c.size;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error)))
            << c.size << ": " << error.toStdString();
        if (ok) {
            ASSERT_TRUE(line.options.memory.has_value());
            // The first and last bytes show that the image starts at the beginning of the file and
            // is read to its end. The last is 8191 * 7 + 3 = 57340, which is 252 in eight bits.
            EXPECT_EQ((*line.options.memory)[0], 3);
            EXPECT_EQ((*line.options.memory)[8191], static_cast<std::uint8_t>(8191 * 7 + 3));
        }
    }
    SimCommandLine line;
    QString error;
    // A missing file has to be reported as one that cannot be opened, not as one with 0 bytes.
    EXPECT_FALSE(SimCommandLine::Parse(
        {QStringLiteral("--memory"), dir.filePath(QStringLiteral("none.ecu"))}, &line, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("--memory: cannot open"))) << error.toStdString();
}

TEST(SimCommandLineTest, ParsesOptionsAndNamesTheBadOne)
{
    SimCommandLine line;
    QString error;
    // Mixes the two ways to give a value, as the next argument and after an equals sign. The
    // faults value has equals signs of its own, so only the first one may split the argument.
    ASSERT_TRUE(SimCommandLine::Parse({QStringLiteral("--seed"), QStringLiteral("77"),
                                       QStringLiteral("--pace"),
                                       QStringLiteral("--faults=drop=0.1,delay=0.2:50"),
                                       QStringLiteral("--dump"), QStringLiteral("/tmp/x.ecu")},
                                      &line, &error))
        << error.toStdString();
    EXPECT_EQ(line.options.seed, 77u);
    EXPECT_TRUE(line.options.pace);
    EXPECT_EQ(line.options.faults, QStringLiteral("drop=0.1,delay=0.2:50"));
    EXPECT_EQ(line.dumpPath, QStringLiteral("/tmp/x.ecu"));
    EXPECT_FALSE(line.options.memory.has_value());

    // A value can be absent, unreadable or empty, and the messages tell these apart: "--seed" at
    // the end of the list lacks its value, "-3" fails because the seed is unsigned, and "--dump="
    // has a value with nothing in it.
    const struct {
        QStringList args;
        const char* error;
    } bad[] = {
        // clang-format off
        {{QStringLiteral("--seed")}, "--seed needs a value"},
        {{QStringLiteral("--seed"), QStringLiteral("-3")}, "--seed: \"-3\" is not a number"},
        {{QStringLiteral("--faults"), QStringLiteral("lose=0.1")}, "--faults: unknown fault \"lose\""},
        {{QStringLiteral("--verbose")}, "unknown option \"--verbose\""},
        {{QStringLiteral("--dump=")}, "--dump needs a file name"},
        // clang-format on
    };
    // line and error are reused from row to row, so Parse must put the new message in place of the
    // last one for the match to hold.
    for (const auto& c : bad) {
        EXPECT_FALSE(SimCommandLine::Parse(c.args, &line, &error)) << c.error;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
    }
    EXPECT_TRUE(SimCommandLine::Usage().contains(QStringLiteral("delay=P:MS")));
}

TEST(SimCommandLineTest, FuelErrorChoosesThePatternAndZeroIsAPerfectMap)
{
    // fuelError is compared only in accepted rows; the 0 in refused rows is a filler.
    struct Case {
        QStringList args;
        bool ok;
        std::uint32_t fuelError;
    } const cases[] = {
        {{}, true, SimCommandLine::kDefaultFuelError},
        {{QStringLiteral("--fuel-error"), QStringLiteral("0")}, true, 0},
        {{QStringLiteral("--fuel-error=42")}, true, 42},
        {{QStringLiteral("--fuel-error"), QStringLiteral("-1")}, false, 0},
        {{QStringLiteral("--fuel-error"), QStringLiteral("x")}, false, 0},
        {{QStringLiteral("--fuel-error")}, false, 0},
    };
    for (const Case& c : cases) {
        SimCommandLine line;
        QString error;
        EXPECT_EQ(SimCommandLine::Parse(c.args, &line, &error), c.ok)
            << c.args.join(' ').toStdString();
        if (c.ok)
            EXPECT_EQ(line.options.fuelError, c.fuelError);
        else
            EXPECT_TRUE(error.startsWith(QStringLiteral("--fuel-error"))) << error.toStdString();
    }
    // There are two defaults: an options object built directly has 0, while Parse without the
    // option sets kDefaultFuelError. Tests that build the options themselves rely on the 0.
    EXPECT_EQ(EcuSimulatorOptions{}.fuelError, 0u) << "tests build a perfect map unless they ask";
}

TEST(SimCommandLineTest, DriveChoosesACycleOrAFileAndNamesWhatIsWrong)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pull.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0,0\n5,100,3000\n");
    // Closed before Parse opens it by name, so that the buffered rows are on disk.
    f.close();
    const QString broken = dir.filePath(QStringLiteral("broken.txt"));
    QFile b(broken);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("0,0\n1,150\n");
    b.close();
    // error decides the outcome: null means the arguments are accepted. An accepted row without a
    // kind, the first one, expects no drive to be set.
    struct Case {
        QStringList args;
        std::optional<DriveKind> kind;  // empty: refused
        const char* error;
    } const cases[] = {
        {{}, std::nullopt, nullptr},
        {{QStringLiteral("--drive"), QStringLiteral("city")}, DriveKind::City, nullptr},
        {{QStringLiteral("--drive=track")}, DriveKind::Track, nullptr},
        {{QStringLiteral("--drive"), QStringLiteral("steady")}, DriveKind::Steady, nullptr},
        {{QStringLiteral("--drive"), QStringLiteral("idle")}, DriveKind::Idle, nullptr},
        {{QStringLiteral("--drive"), file}, DriveKind::File, nullptr},
        {{QStringLiteral("--drive"), broken}, std::nullopt, "line 2 is not"},
        {{QStringLiteral("--drive"), dir.filePath(QStringLiteral("none"))},
         std::nullopt,
         "cannot open"},
        {{QStringLiteral("--drive")}, std::nullopt, "--drive needs a value"},
    };
    for (const Case& c : cases) {
        // Puts the arguments into the failure message, since the checks below do not print which
        // row they belong to.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        SimCommandLine line;
        QString error;
        const bool ok = SimCommandLine::Parse(c.args, &line, &error);
        EXPECT_EQ(ok, c.error == nullptr) << error.toStdString();
        if (c.error)
            EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        else if (c.kind)
            EXPECT_EQ(line.options.drive->Kind(), *c.kind);
        else
            EXPECT_EQ(line.options.drive, nullptr) << "the seeded mix";
    }
    EXPECT_TRUE(SimCommandLine::Usage().contains(QStringLiteral("--drive CYCLE")));
}
