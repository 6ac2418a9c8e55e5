/*
 * Turns the program's arguments into a plain options value without printing or exiting itself.
 * When the run should end at once, it sets exitNow and a message, with exit code 2 for mistakes.
 * The checks run in a fixed order and the first that applies decides: help, version, syntax
 * errors, stray arguments, then options that are empty or do not go together.
 */
#include "app/CommandLine.h"

#include "app/Versions.h"

#include <QCommandLineParser>

// The list must start with the program name, because the parser skips its first entry.
CommandLineOptions ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sets up, tunes and watches a Vardex engine control unit."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Use serial port NAME for this run (COM1..COM16 or a device path); "
                       "the stored port is left as it is."),
        QStringLiteral("NAME"));
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral("Run on a simulated ECU inside the program (no engine needed)."));
    const QCommandLineOption fuelError(
        QStringLiteral("fuel-error"),
        QStringLiteral("With --demo: the simulated engine's fuel need differs from the default "
                       "tune's Fuel 1 by up to 15 % in a pattern chosen by SEED; 0 = a perfect "
                       "map (default 1)."),
        QStringLiteral("SEED"));
    parser.addOption(port);
    parser.addOption(demo);
    parser.addOption(fuelError);

    CommandLineOptions options;
    // Unlike process, parse neither prints nor exits on a mistake. The result is kept for later,
    // so that --help and --version are answered even when another argument is wrong.
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(help)) {
        options.exitNow = true;
        options.message = parser.helpText();
        return options;
    }
    if (parser.isSet(version)) {
        options.exitNow = true;
        options.message =
            QStringLiteral("Ostrel %1 (to suit ECU firmware %2)\n")
                .arg(QString::fromLatin1(kPackageVersion), QString::fromLatin1(kFirmwareVersion));
        return options;
    }
    if (!parsed) {
        options.exitNow = true;
        options.exitCode = 2;
        options.message = parser.errorText() + QStringLiteral("\n\n") + parser.helpText();
        return options;
    }
    // The program takes options only, so a bare "COM3" without --port is refused.
    if (!parser.positionalArguments().isEmpty()) {
        options.exitNow = true;
        options.exitCode = 2;
        options.message = QStringLiteral("Unexpected argument: %1\n\n%2")
                              .arg(parser.positionalArguments().first(), parser.helpText());
        return options;
    }
    options.demo = parser.isSet(demo);
    options.port = parser.value(port).trimmed();
    // value gives an empty text both for a missing --port and for an empty one, so isSet is needed
    // to tell "--port=" from no option at all.
    if (parser.isSet(port) && options.port.isEmpty()) {
        options.exitNow = true;
        options.exitCode = 2;
        options.message = QStringLiteral("--port needs a port name\n");
    } else if (options.demo && parser.isSet(port)) {
        options.exitNow = true;
        options.exitCode = 2;
        options.message = QStringLiteral("--port and --demo cannot be used together\n");
    } else if (parser.isSet(fuelError)) {
        bool ok = false;
        const qulonglong seed = parser.value(fuelError).toULongLong(&ok);
        // A missing --demo is reported ahead of a bad number. The 64-bit read lets 4294967296 be
        // refused instead of wrapping to 0, the seed of a perfect map.
        if (!options.demo || !ok || seed > 0xFFFFFFFFull) {
            options.exitNow = true;
            options.exitCode = 2;
            options.message =
                !options.demo
                    ? QStringLiteral("--fuel-error belongs to --demo\n")
                    : QStringLiteral("--fuel-error takes a number from 0 to 4294967295, not "
                                     "\"%1\"\n")
                          .arg(parser.value(fuelError));
        } else {
            options.fuelError = static_cast<std::uint32_t>(seed);
        }
    }
    return options;
}
