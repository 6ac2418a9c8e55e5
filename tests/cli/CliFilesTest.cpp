// ostrel-cli without an ECU: convert, dump and diff on real files, their
// exit codes and messages, the command line, and the table of regions that
// diff decodes.
#include "CliTestSupport.h"

#include "app/Versions.h"
#include "cli/ImageDiff.h"
#ifdef Q_OS_LINUX
#include "support/DeniedDevice.h"
#endif

#include <QFileInfo>

namespace {

// An old-format file with hand-checked consequences: fuel bytes 1, 2, 3, ...,
// ignition bytes 0xA0 + site, parameters o & 0xFF, and an eight-point byte
// table at 1552 over the breakpoints -30 -10 0 20 40 60 80 100 degC.
QByteArray CraftedOldFile()
{
    // The 2048 bytes split into 1024 of fuel, 512 of ignition and 512 of parameters. Every byte
    // depends only on its offset, so a misplaced block shows up in the dump as a wrong number.
    QByteArray old(2048, '\0');
    // The mask makes the count wrap: byte 254 is 0xFF, byte 255 is 0x00, and byte 256 starts again
    // at 0x01.
    for (int i = 0; i < 1024; ++i) old[i] = static_cast<char>((i + 1) & 0xFF);
    // The pattern repeats every 16 bytes, so each ignition row reads A0 to AF and a 32-byte dump
    // row shows it twice.
    for (int i = 0; i < 512; ++i) old[1024 + i] = static_cast<char>(0xA0 + i % 16);
    // This fill covers the whole parameter area, including the offsets of the small table, so it
    // has to run before the loop that writes the breakpoints and values.
    for (int o = 1536; o < 2048; ++o) old[o] = static_cast<char>(o & 0xFF);
    const int breakpoints[8] = {-30, -10, 0, 20, 40, 60, 80, 100};
    const int values[8] = {10, 31, 50, 70, 90, 110, 130, 150};
    for (int j = 0; j < 8; ++j) {
        // Negative breakpoints are stored as two's complement bytes, so -30 becomes 0xE2. The
        // breakpoint at 1715 + j belongs to the value at 1552 + j.
        old[1715 + j] = static_cast<char>(breakpoints[j]);
        old[1552 + j] = static_cast<char>(values[j]);
    }
    return old;
}

// Returns the first dump line that starts with the prefix. Matching at the start of the line
// matters because "000:" also occurs inside "1000:". A row that is absent gives an empty string,
// which fails the comparison in the caller instead of crashing.
QString DumpRow(const QString& dump, const QString& prefix)
{
    for (const QString& line : dump.split(u'\n')) {
        if (line.startsWith(prefix))
            return line;
    }
    return {};
}

}  // namespace

// Carries one crafted file through both commands: convert writes the new image and dump prints it.
// The expected rows therefore check the conversion and the dump layout together, down to the
// column gaps and the trailing spaces.
TEST_F(CliTest, ConvertImportsAnOldFileAsOpenDoesAndDumpShowsItsRows)
{
    WriteBytes(Path("old.bin"), CraftedOldFile());
    const CliResult converted = RunProgram({"convert", Path("old.bin"), "-o", Path("new.ecu")});
    ASSERT_EQ(converted.code, 0) << converted;
    ASSERT_EQ(ReadBytes(Path("new.ecu")).size(), kImageSize);

    const CliResult dump = RunProgram({"dump", Path("new.ecu")});
    ASSERT_EQ(dump.code, 0) << dump;
    // One row covers 32 bytes, so the 8192-byte image takes 8192 / 32 = 256 lines, each ended by a
    // newline.
    EXPECT_EQ(dump.out.count(u'\n'), 256);
    // Row labels are hexadecimal image offsets: C00 is 3072. The coolant row steps by 5 degC, so
    // its fourth point is -15 degC: 10 + 21 * 15 / 20 = 25.75, rounded to 26 and shown as 1A. In
    // the air temperature row, i = 13 gives -8 / 3 = -2, shown as FE.
    const struct {
        const char* row;
        const char* text;
    } rows[] = {
        // Fuel 1, and Fuel 2 as its copy.
        // clang-format off
        {"000:", "000: 0102 0304 0506 0708  090A 0B0C 0D0E 0F10   1112 1314 1516 1718  191A 1B1C 1D1E 1F20   "},
        {"400:", "400: 0102 0304 0506 0708  090A 0B0C 0D0E 0F10   1112 1314 1516 1718  191A 1B1C 1D1E 1F20   "},
        // Ignition 1 and 2.
        {"800:", "800: A0A1 A2A3 A4A5 A6A7  A8A9 AAAB ACAD AEAF   A0A1 A2A3 A4A5 A6A7  A8A9 AAAB ACAD AEAF   "},
        {"A00:", "A00: A0A1 A2A3 A4A5 A6A7  A8A9 AAAB ACAD AEAF   A0A1 A2A3 A4A5 A6A7  A8A9 AAAB ACAD AEAF   "},
        // clang-format on
        // Coolant enrichment resampled at -30 ... 125 degC, halves to even
        // (20.5 gives 20, 40.5 gives 40), the shared breakpoint -10 from the
        // later segment, clamped beyond both ends.
        // clang-format off
        {"C00:", "C00: 0A0F 141A 1F28 3237  3C41 464B 5055 5A5F   6469 6E73 787D 8287  8C91 9696 9696 9696   "},
        // Air temp enrichment computed as (57 - 5i) / 3 toward zero.
        {"C60:", "C60: 1311 0F0E 0C0A 0907  0504 0200 FFFE FCFA   F9F7 F5F4 F2F0 EFED  EBEA E8E6 E5E3 E1E0   "},
        // Parameters: 4097 loses bit 7, 4100/4101 stay 0 because 4097 is not 0.
        {"1000:", "1000: 0001 0000 0000 0708  3000 2829 2A00 0000   2B00 2C2D 2E2F CFD0  0E0F 3334 3536 3738   "},
        // clang-format on
    };
    for (const auto& r : rows)
        EXPECT_EQ(DumpRow(dump.out, QLatin1String(r.row)), QLatin1String(r.text)) << r.row;
}

// The sizes sit right beside the two that matter, 2048 and 8192. Anything below 8192 other than
// 2048 is reported with its byte count, while 8192 and above is taken for a file in the current
// format.
TEST_F(CliTest, ConvertRefusesEveryOtherSizeWithTheProgramsMessageAndKeepsTheOutput)
{
    const struct {
        int size;
        const char* message;
    } cases[] = {
        {0, "Invalid file - only read 0 bytes"},
        {1000, "Invalid file - only read 1000 bytes"},
        {2047, "Invalid file - only read 2047 bytes"},
        {2049, "Invalid file - only read 2049 bytes"},
        {8191, "Invalid file - only read 8191 bytes"},
        {8192, "already a current settings file"},
        {10000, "already a current settings file"},
    };
    const QByteArray previous("previous output");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        WriteBytes(Path("in.bin"), QByteArray(c.size, '\x11'));
        // The old output is written afresh for each case, so a case that damages it cannot affect
        // the next one. Comparing the contents afterwards also catches a program that truncates
        // the output before it has checked the input.
        WriteBytes(Path("out.ecu"), previous);
        const CliResult r = Run({"convert", Path("in.bin"), "-o", Path("out.ecu")});
        EXPECT_EQ(r.code, kExitFile) << r;
        EXPECT_EQ(r.err.count(u'\n'), 1) << r;
        // The message has to name the input file, since the input is what was refused, not the
        // output.
        EXPECT_TRUE(r.err.startsWith("ostrel-cli: " + Path("in.bin") + ": ")) << r;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r;
        EXPECT_EQ(ReadBytes(Path("out.ecu")), previous);
    }
}

// Covers input that is absent, too short or in the old format, and output that cannot be created.
// In the cases with a port, the port path does not exist either, so getting the file exit code
// instead of the link one proves which check comes first.
TEST_F(CliTest, FileErrorsEndInOneLineAndExitThreeWithoutOutput)
{
    WriteBytes(Path("old.bin"), CraftedOldFile());
    WriteBytes(Path("short.ecu"), QByteArray(100, '\0'));
    WriteImage(Path("good.ecu"), Image{});
    // The parent folder does not exist, so creating the file must fail. The last check of the test
    // makes sure that the program did not create the folder to get around this.
    const QString nowhere = Path("no-such-folder/out.ecu");
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        // clang-format off
        {{"convert", Path("missing.bin"), "-o", Path("out.ecu")}, "Cannot open file"},
        {{"convert", Path("old.bin"), "-o", nowhere}, "Cannot create file"},
        {{"dump", Path("missing.ecu")}, "Cannot open file"},
        {{"dump", Path("short.ecu")}, "Invalid file - only read 100 bytes"},
        {{"dump", Path("old.bin")}, "convert it first"},
        {{"diff", Path("good.ecu"), Path("missing.ecu")}, "Cannot open file"},
        {{"diff", Path("short.ecu"), Path("good.ecu")}, "Invalid file - only read 100 bytes"},
        // Files are checked before any port is opened.
        {{"write", "--port", Path("no-port"), Path("old.bin")}, "convert it first"},
        {{"read", "--port", Path("no-port"), "-o", nowhere}, "Cannot create file"},
        {{"log", "--port", Path("no-port"), "-o", Path("no-such-folder/log.csv")}, "Cannot create file"},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.code, kExitFile) << r;
        // Counting newlines holds each failure to exactly one line, so a second message about the
        // port or a usage text would fail here.
        EXPECT_EQ(r.err.count(u'\n'), 1) << r;
        EXPECT_TRUE(r.err.startsWith(QLatin1String("ostrel-cli: "))) << r;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r;
        EXPECT_TRUE(r.out.isEmpty()) << r;
    }
    EXPECT_FALSE(QFileInfo::exists(Path("out.ecu")));
    EXPECT_FALSE(QFileInfo::exists(Path("no-such-folder")));
}

// Changes at least one value in each of many regions and compares the complete report, so order,
// units, rounding and singular or plural wording are all fixed. Regions come in rising offset
// order, with the bytes that no region decodes at the end.
TEST_F(CliTest, DiffListsDifferencesByRegionAndExitsOneOnlyWhenDifferent)
{
    Image a{};
    // Fuel cells are two bytes, low byte first, so offset 70 is cell 35 = 2 * 16 + 3. The value
    // 0x0BB8 is 3000, and at 1500 counts per millisecond it prints as 2.000 ms.
    a[70] = 0xB8;  // Fuel 1 RPM site 2, load site 3: 3000
    a[71] = 0x0B;
    // Ignition 2 starts at 2560, so this is cell 511 = 31 * 16 + 15. A count is 0.2°, which turns
    // 50 into 10.0° and 51 into 10.2°.
    a[3071] = 50;    // Ignition 2, last cell
    a[3072] = 10;    // Coolant enrichment point 0
    a[3106] = 0x58;  // Crank fuel point 1: 600
    a[3107] = 0x02;
    a[3462] = 147;   // Target AFR load row 1, 5000 RPM
    a[3783] = 20;    // Primary injector dead-time point 3
    a[3412] = 50;    // Wastegate MAP set, 2000 RPM column: 100 kPa
    a[4108] = 4;     // Corrections, accelerator pump: 176 ms
    a[4135] = 40;    // Closed Loop Fuel Control, minimum water temperature
    a[4137] = 10;    // Closed Loop Ignition, retard period: 440 ms
    a[4146] = 50;    // Adaptive Ignition Parameters, maximum advance: 10°
    // The type is the same in both files and so is not reported, but the report needs it to show
    // the two thresholds in RPM.
    a[4166] = 16;    // Aux Out, Aux 2: type "RPM"
    a[4168] = 0xB8;  // and low threshold 3000
    a[4169] = 0x0B;  // (its high byte)
    a[4258] = 0x83;  // Aux In, input 3: "Air conditioner switch", active high
    a[5122] = 0xB8;  // Basic Setup, dwell: 3000 counts of 2/3 µs
    a[5123] = 0x0B;
    a[5136] = 4;  // Trigger Setup, cylinders
    // The copy is taken after a is complete, so the files differ only in the bytes assigned below.
    Image b = a;
    // 4501 / 1500 is 3.0007, printed as 3.000 ms. Both bytes change, yet the report lists a single
    // cell.
    b[70] = 0x95;  // 4501: both bytes, tuned
    b[71] = 0x11;
    b[3071] = 51;
    // Enrichment is a signed byte, so 0xF6 reads as -10%.
    b[3072] = 0xF6;
    // Only the low byte changes. With the 0x02 kept from a, the word becomes 0x02EE = 750, or
    // 0.500 ms.
    b[3106] = 0xEE;  // 750
    b[3462] = 130;
    b[3783] = 25;
    b[3412] = 60;
    b[4108] = 5;
    // One byte can be reported in two places: bit 0x10 appears as the adaptive fuel check box, and
    // the remaining bits 0x03 appear under "Other offsets" with their mask.
    b[4112] = 0x13;  // fuel mode bits no check box shows, and Adaptive Fuel's first box
    b[4135] = 60;
    b[4137] = 20;
    b[4146] = 75;
    b[4168] = 0xAC;  // 3500
    b[4169] = 0x0D;  // (its high byte)
    b[4258] = 0x81;  // "Clutch"
    b[4365] = 2;     // Idle, step period
    b[5122] = 0xA6;  // 3750
    b[5123] = 0x0E;
    b[5136] = 6;
    b[5202] = 2;  // Ignition Configuration, Ign3 output
    // No region decodes this offset, so it must still be reported, as a raw value in decimal and
    // hexadecimal.
    b[8191] = 0xAB;
    WriteImage(Path("a.ecu"), a);
    WriteImage(Path("b.ecu"), b);

    // Equal files are the silent case: status 0 and nothing printed, which lets a script rely on
    // the status alone.
    const CliResult same = RunProgram({"diff", Path("a.ecu"), Path("a.ecu")});
    EXPECT_EQ(same.code, 0) << same;
    EXPECT_TRUE(same.out.isEmpty()) << same;

    const CliResult r = RunProgram({"diff", Path("a.ecu"), Path("b.ecu")});
    EXPECT_EQ(r.code, kExitDifferent) << r;
    EXPECT_TRUE(r.err.isEmpty()) << r;
    // The closing total counts bytes, not report lines. The fuel cell, the threshold and the dwell
    // time add two each, and offset 4112 counts once although it appears under two headings, which
    // gives 22.
    EXPECT_EQ(
        r.out.toStdString(),
        std::string("Fuel 1: 1 cell\n"
                    "  1000 RPM, 20% (RPM site 2, load site 3): 2.000 ms -> 3.000 ms tuned\n"
                    "Ignition 2: 1 cell\n"
                    "  15500 RPM, 100% (RPM site 31, load site 15): 10.0° -> 10.2°\n"
                    "Coolant enrichment: 1 point\n"
                    "  point 0 (-30 °C): 10% -> -10%\n"
                    "Crank fuel: 1 point\n"
                    "  point 1 (-25 °C): 0.400 ms -> 0.500 ms\n"
                    "Wastegate: 1 setting\n"
                    "  Settings / MAP set, 2000 RPM column (kPa): 100 kPa -> 120 kPa\n"
                    "Target AFR: 1 point\n"
                    "  load row 1 (25 %), 5000 RPM: 14.7 -> 13.0\n"
                    "Primary injector dead-time: 1 point\n"
                    "  point 3 (8.5 V): 200 µs -> 250 µs\n"
                    "Corrections: 1 setting\n"
                    "  Transient Throttle / Duration (ms): 176 ms -> 220 ms\n"
                    "Adaptive Fuel Parameters: 1 setting\n"
                    "  Update other parts of the map: off -> on\n"
                    "Closed Loop Fuel Control: 1 setting\n"
                    "  Closed Loop Conditions / Minimum water temp (°C): 40 °C -> 60 °C\n"
                    "Closed Loop Ignition: 1 setting\n"
                    "  Retard period (ms): 440 ms -> 880 ms\n"
                    "Adaptive Ignition Parameters: 1 setting\n"
                    "  Max advance angle (°): 10° -> 15°\n"
                    "Aux Out: 1 setting\n"
                    "  Aux 2 / Low threshold: 3000 RPM -> 3500 RPM\n"
                    "Aux In: 1 setting\n"
                    "  Input 3 / Type: \"Air conditioner switch\" -> \"Clutch\"\n"
                    "Idle: 1 setting\n"
                    "  Closed loop idle control / Step period (stepper motor only): \"11ms\" -> "
                    "\"44ms\"\n"
                    "Basic Setup: 1 setting\n"
                    "  Ignition Control / Dwell time (µs): 2000 µs -> 2500 µs\n"
                    "Trigger Setup: 1 setting\n"
                    "  General Timing Settings / Number of cylinders: 4 -> 6\n"
                    "Ignition Configuration: 1 setting\n"
                    "  Ign3 output: \"Tachometer (50% DC)\" -> \"Ign 3\"\n"
                    "Other offsets: 2 bytes\n"
                    "  ImageOffset 4112, bits 0x03: 0x00 -> 0x03\n"
                    "  ImageOffset 8191: 0 (0x00) -> 171 (0xAB)\n"
                    "22 bytes differ\n"));
}

// Each row holds one mistake in the arguments. The names are never meant to be opened: a usage
// status, instead of a file or link one, shows that the command line is checked first.
TEST_F(CliTest, CommandLineMistakesExitTwoWithOneLine)
{
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        // clang-format off
        {{}, "no command given"},
        {{"backup"}, "unknown command \"backup\""},
        {{"read", "-o", "x.ecu"}, "read needs --port NAME"},
        {{"read", "--port", "COM1"}, "read needs -o FILE"},
        {{"write", "--port", "COM1"}, "write needs a file"},
        {{"diff", "a.ecu"}, "diff needs two files"},
        {{"dump", "a.ecu", "b.ecu"}, "unexpected argument \"b.ecu\""},
        {{"dump", "--port", "COM1", "a.ecu"}, "dump takes no --port"},
        {{"convert", "old.bin"}, "convert needs -o FILE"},
        {{"read", "--port", "COM1", "-o", "x.ecu", "--seconds", "5"}, "read takes no --seconds"},
        {{"log", "--port", "COM1", "-o", "x.csv", "--seconds", "0"}, "--seconds takes a positive number"},
        {{"read", "--port", "COM1", "-o", "x.ecu", "--poll-period", "0"}, "--poll-period takes milliseconds"},
        {{"read", "--port", "COM1", "-o", "x.ecu", "--poll-period=fast"}, "--poll-period takes milliseconds"},
        {{"read", "--port", "COM1", "-o", "x.ecu", "--timeout", "0"}, "--timeout takes seconds"},
        {{"read", "--port", "COM1", "--port", "COM2", "-o", "x.ecu"}, "--port given twice"},
        {{"read", "--port"}, "--port needs a value"},
        {{"read", "--baud", "9600"}, "unknown option \"--baud\""},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.code, kExitUsage) << r;
        EXPECT_EQ(r.err.count(u'\n'), 1) << r;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r;
    }
    // The path is relative, so this looks in the working directory of the test, not in its scratch
    // folder.
    EXPECT_FALSE(QFileInfo::exists("x.ecu"));
}

TEST_F(CliTest, HelpDocumentsEveryCommandAndExitStatusAndVersionAnswers)
{
    const CliResult help = RunProgram({"--help"});
    EXPECT_EQ(help.code, 0) << help;
    for (const char* text :
         {"read --port NAME -o FILE.ecu", "write --port NAME FILE.ecu", "convert OLD -o FILE.ecu",
          "dump FILE.ecu", "diff A.ecu B.ecu", "log --port NAME -o FILE.csv [--seconds N]",
          "--poll-period MS", "--timeout S", "Exit status:", "diff: the files differ"})
        EXPECT_TRUE(help.out.contains(QLatin1String(text))) << text;
    // Asking for help after a command gives the same full text, and the absent -o and --port must
    // not be reported as mistakes.
    EXPECT_EQ(Run({"read", "--help"}).out, help.out);

    const CliResult version = RunProgram({"--version"});
    EXPECT_EQ(version.code, 0) << version;
    // Only the start is compared, up to the opening bracket, because what follows it is not fixed
    // by this test.
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("ostrel-cli %1 (").arg(kPackageVersion)))
        << version;
}

#ifdef Q_OS_LINUX
// Needs a device that really refuses to open. When the machine cannot provide one, or cannot run
// code as a user who is refused, the test is skipped with the reason and does not fail.
TEST_F(CliTest, APortThisUserMayNotOpenSaysWhichGroupToJoinAndToLogInAgain)
{
    DeniedDevice device;
    std::string why;
    if (!device.Make(&why))
        GTEST_SKIP() << "cannot make a device this user may not open: " << why;
    const QString output = device.ScratchDir() + QStringLiteral("/out.ecu");
    std::string result;
    const bool ran = device.RunDenied(
        [&] {
            const CliResult r =
                Run({"read", "--port", device.Path(), "-o", output, "--timeout", "1"});
            // The callback hands back a single string, so the exit code goes on the first line and
            // the error stream follows it. The checks below take the two apart again.
            return QStringLiteral("%1\n%2").arg(r.code).arg(r.err).toStdString();
        },
        &result, &why);
    if (!ran)
        GTEST_SKIP() << "cannot run as a user who may not open the device: " << why;
    const QString text = QString::fromStdString(result);
    // The newline is part of the prefix so that a longer number beginning with the same digits
    // does not match.
    EXPECT_TRUE(text.startsWith(QStringLiteral("%1\n").arg(kExitLink))) << result;
    // The system's own text comes first ("Permission denied", or a lock-file
    // complaint when an earlier owner left one), then the advice.
    const QString line = text.section(u'\n', 1, 1);
    EXPECT_TRUE(
        line.startsWith(QStringLiteral("ostrel-cli: Cannot open port %1: ").arg(device.Path())))
        << result;
    EXPECT_TRUE(line.contains(QStringLiteral(". Your user account ("))) << result;
    // One newline was added after the exit code and the other ends the message, so two in total
    // means a single error line.
    EXPECT_EQ(text.count(u'\n'), 2) << "one line on the error stream: " << result;
    // In this case the account in the suggested command is known to be nobody, so the full command
    // can be compared, including the group of the device.
    if (device.AsRoot()) {
        EXPECT_TRUE(text.contains(QStringLiteral("(sudo usermod -aG %1 nobody), then log out and "
                                                 "log in again.")
                                      .arg(device.Group())))
            << result;
    }
    EXPECT_FALSE(QFileInfo::exists(output));
}
#endif
