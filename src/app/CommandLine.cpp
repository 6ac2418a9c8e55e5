#include "app/CommandLine.h"

#include "app/Versions.h"

#include <QCommandLineParser>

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
    parser.addOption(port);
    parser.addOption(demo);

    CommandLineOptions options;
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
    if (!parser.positionalArguments().isEmpty()) {
        options.exitNow = true;
        options.exitCode = 2;
        options.message = QStringLiteral("Unexpected argument: %1\n\n%2")
                              .arg(parser.positionalArguments().first(), parser.helpText());
        return options;
    }
    options.demo = parser.isSet(demo);
    options.port = parser.value(port).trimmed();
    if (parser.isSet(port) && options.port.isEmpty()) {
        options.exitNow = true;
        options.exitCode = 2;
        options.message = QStringLiteral("--port needs a port name\n");
    } else if (options.demo && parser.isSet(port)) {
        options.exitNow = true;
        options.exitCode = 2;
        options.message = QStringLiteral("--port and --demo cannot be used together\n");
    }
    return options;
}
