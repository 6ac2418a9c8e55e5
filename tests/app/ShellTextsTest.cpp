// The texts the shell computes: the status line and its percentage, the ECU
// information, the debug dumps, the stored poll period, the logo's address
// and the command line.
#include "app/CommandLine.h"
#include "app/DebugText.h"
#include "app/Preferences.h"
#include "app/StatusLine.h"
#include "app/Versions.h"
#include "mirror/EcuMirror.h"
#include "support/RawMirror.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Checks the shell's text-producing functions by passing plain values and comparing the exact
// result, with no window or serial port involved. Most tests walk a table of inputs and expected
// results, streaming the input into the failure message where the text alone would not identify
// the row. The dump tests instead fill an EcuMirror through Raw and split the returned text into
// rows. The tests share no state, so they can run in any order.
struct StatusCase {
    std::uint32_t flags;
    int pending;
    const char* text;
};

TEST(StatusLine, TextFollowsLinkFlagsFirstMatchWins)
{
    // Bit 1 is the open port, 2 the answering ECU, 4 pending reads and 8 pending writes. Without
    // bit 1 the other bits do not matter, and without bit 2 pending transfers are not shown. The
    // percentage is 100 minus pending * 100 div 8192: 8111 gives 100 - 99 = 1, while 8110 gives
    // 100 - 98 = 2. Any bit above 8 together with 1 and 2 gives the whole value in hexadecimal.
    const StatusCase cases[] = {
        {0, 0, "No port open"},
        {2, 0, "No port open"},  // port closed after the ECU had answered
        {ReadsPending | WritesPending, 100, "No port open"},
        {1, 0, "No ECU connected"},
        {1 | ReadsPending | WritesPending, 8192, "No ECU connected"},
        {3, 0, "ECU connected"},
        {7, 4096, "Reading settings (50%)"},
        {7, 8192, "Reading settings (0%)"},
        {7, 1, "Reading settings (100%)"},  // 1 * 100 div 8192 is 0
        {7, 81, "Reading settings (100%)"},
        {7, 82, "Reading settings (99%)"},
        {11, 8192, "Updating settings (0%)"},
        {11, 8111, "Updating settings (1%)"},
        {11, 8110, "Updating settings (2%)"},
        {15, 2048, "Reading/writing settings (75%)"},
        {0x13, 0, "??? 13"},
        {0xAB, 0, "??? AB"},
        {0x1F3, 0, "??? 1F3"},
    };
    // A failure prints the flags in decimal, so the 0x1F3 row appears as 499.
    for (const StatusCase& c : cases)
        EXPECT_EQ(StatusText(c.flags, c.pending).toStdString(), c.text)
            << "flags " << c.flags << " pending " << c.pending;
}

TEST(StatusLine, ALogRunningIsNamedWithItsTimeAndLines)
{
    // The file name is what follows the last slash or backslash. Time is cut, not rounded: 59999
    // ms stays 59 s. From an hour upwards the seconds are dropped, so 3723 s reads 1 h 2 min.
    const struct {
        const char* path;
        std::uint32_t ms;
        int lines;
        const char* text;
    } cases[] = {
        {"/home/t/drive.csv", 999, 0, "Logging to drive.csv: 0 s, 0 lines"},
        {"C:\\logs\\a.csv", 59999, 1, "Logging to a.csv: 59 s, 1 line"},
        {"b.csv", 750000, 7500, "Logging to b.csv: 12 min 30 s, 7,500 lines"},
        {"c.csv", 3723000, 1234567, "Logging to c.csv: 1 h 2 min, 1,234,567 lines"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoggingText(QString::fromLatin1(c.path), c.ms, c.lines).toStdString(), c.text);
}

TEST(StatusLine, EcuInformationOnlyWhileTheEcuAnswers)
{
    // Flags 3 and 15 both have the port open and the ECU answering; pending transfers do not hide
    // the text.
    EXPECT_EQ(EcuInfoText(3, 1), QStringLiteral("Vardex v1"));
    EXPECT_EQ(EcuInfoText(15, 1), QStringLiteral("Vardex v1"));
    // A version number is not enough: with only the port open the text stays empty.
    EXPECT_TRUE(EcuInfoText(1, 1).isEmpty());
    EXPECT_TRUE(EcuInfoText(0, 0).isEmpty());
}

TEST(DebugDump, ImageRowsGroupBytesInPairsEightsAndSixteens)
{
    EcuMirror mirror;
    // Each byte holds its offset plus one, wrapping at 256, so a misplaced byte shows. Row 1
    // starts at offset 0x20 with 21, and the last at 0x1FE0 with E1.
    for (int k = 0; k < kImageSize; ++k) Raw(mirror).SetByte(k, static_cast<std::uint8_t>(k + 1));
    const QStringList lines = DebugImageText(mirror).split(u'\n');
    // 8192 bytes at 32 a row make 256 rows; a newline after the last row would add an empty 257th
    // entry.
    ASSERT_EQ(lines.size(), 256);
    EXPECT_EQ(lines[0].toStdString(), "000: 0102 0304 0506 0708  090A 0B0C 0D0E 0F10   "
                                      "1112 1314 1516 1718  191A 1B1C 1D1E 1F20   ");
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("020: 2122 ")));
    EXPECT_TRUE(lines[255].startsWith(QStringLiteral("1FE0: E1E2 ")));
}

TEST(DebugDump, StatusRowsCoverTheFirst2048Bytes)
{
    EcuMirror mirror;
    // MarkAll must come first, or it would overwrite the single states set below.
    Raw(mirror).MarkAll(ReadPending);
    // Offset 33 is the second column of row 020, where Fresh prints as 03.
    Raw(mirror).SetState(33, Fresh);
    Raw(mirror).SetState(2047, WritePending);
    Raw(mirror).SetState(2048, Fresh);  // beyond the dump
    const QStringList lines = DebugStatusText(mirror).split(u'\n');
    // 64 rows of 32 bytes end at offset 2047, so the state set at 2048 must not add a row.
    ASSERT_EQ(lines.size(), 64);
    QString allPending = QStringLiteral("000:");
    for (int i = 0; i < 32; ++i) allPending += QStringLiteral(" 01");
    EXPECT_EQ(lines[0], allPending);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("020: 01 03 01")));
    EXPECT_TRUE(lines[63].startsWith(QStringLiteral("7E0: 01")));
    EXPECT_TRUE(lines[63].endsWith(QStringLiteral(" 01 02")));
}

TEST(Preferences, PollPeriodThatIsNotAPositiveDecimalFallsBackTo100)
{
    // Surrounding blanks are ignored and leading zeros stay decimal, but a sign, exponent,
    // fraction or hexadecimal prefix is refused. The last entry is too large for a 32-bit int and
    // falls back rather than wrapping.
    const std::pair<const char*, int> cases[] = {
        {"100", 100}, {"500", 500}, {"250", 250},  {" 250 ", 250}, {"007", 7},
        {"", 100},    {"abc", 100}, {"25O", 100},  {"0", 100},     {"-5", 100},
        {"+5", 100},  {"1e3", 100}, {"12.5", 100}, {"0x64", 100},  {"99999999999", 100},
    };
    for (const auto& [text, period] : cases)
        EXPECT_EQ(Preferences::ParsePollPeriod(QString::fromLatin1(text)), period) << text;
}

TEST(Preferences, LogoOpensOnlyWebAddresses)
{
    const QString fallback = QString::fromLatin1(Preferences::kDefaultMakerWebAddress);
    const std::pair<const char*, const char*> cases[] = {
        {"https://dealer.example/ostrel", "https://dealer.example/ostrel"},
        {"http://dealer.example", "http://dealer.example"},
        {"", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"ftp://dealer.example", nullptr},
        {"https://", nullptr},
        {"not an address", nullptr},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Preferences::CheckedWebAddress(QString::fromLatin1(text)).toString(),
                  expected ? QString::fromLatin1(expected) : fallback)
            << text;
}

TEST(CommandLine, PortAndDemoAreForThisRunOnly)
{
    // The list is taken by value, so putting the program's name in front, where argument parsing
    // expects it, leaves the caller's list unchanged.
    auto parse = [](QStringList args) {
        args.prepend(QStringLiteral("ostrel"));
        return ParseCommandLine(args);
    };
    const CommandLineOptions none = parse({});
    EXPECT_FALSE(none.exitNow);
    EXPECT_TRUE(none.port.isEmpty());
    EXPECT_FALSE(none.demo);

    const CommandLineOptions port =
        parse({QStringLiteral("--port"), QStringLiteral("/dev/ttyUSB0")});
    EXPECT_FALSE(port.exitNow);
    EXPECT_EQ(port.port, QStringLiteral("/dev/ttyUSB0"));

    EXPECT_TRUE(parse({QStringLiteral("--demo")}).demo);
    // With no --fuel-error given, the demo's value is 1; an explicit 0 must be kept and not be
    // mistaken for an absent option.
    EXPECT_EQ(parse({QStringLiteral("--demo")}).fuelError, 1u);
    EXPECT_EQ(parse({QStringLiteral("--demo"), QStringLiteral("--fuel-error"), QStringLiteral("0")})
                  .fuelError,
              0u);

    const CommandLineOptions version = parse({QStringLiteral("--version")});
    // A version request ends the run like a bad command line does, but with exit code 0 and the
    // text handed back in message.
    EXPECT_TRUE(version.exitNow);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.message,
              QStringLiteral("Ostrel %1 (to suit ECU firmware V1.0G)\n").arg(kPackageVersion));

    // Each list must be refused with exit code 2: a missing value, an unknown option, --demo
    // combined with --port, a stray word, --fuel-error without --demo, and a value that is not a
    // number.
    for (const QStringList& bad :
         {QStringList{QStringLiteral("--port")}, QStringList{QStringLiteral("--bogus")},
          QStringList{QStringLiteral("--demo"), QStringLiteral("--port"), QStringLiteral("COM2")},
          QStringList{QStringLiteral("stray")},
          QStringList{QStringLiteral("--fuel-error"), QStringLiteral("3")},
          QStringList{QStringLiteral("--demo"), QStringLiteral("--fuel-error"),
                      QStringLiteral("x")}}) {
        const CommandLineOptions o = parse(bad);
        EXPECT_TRUE(o.exitNow) << bad.join(u' ').toStdString();
        EXPECT_EQ(o.exitCode, 2) << bad.join(u' ').toStdString();
    }
}

}  // namespace
