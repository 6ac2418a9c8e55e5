// The ostrel program: parses the command line, starts the simulated ECU for
// --demo, creates the main window, runs the start-up step and the event loop.
#include "app/CommandLine.h"
#include "app/DemoEcu.h"
#include "app/Versions.h"
#include "app/mainUnit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>

namespace {

// --help and --version answer without a display, so they are looked for
// before the widget application exists. Everything else is read afterwards,
// once the toolkit has taken its own options (-platform ...) off the line.
CommandLineOptions ReadHelpOrVersion(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    CommandLineOptions options = ParseCommandLine(QCoreApplication::arguments());
    if (options.exitCode != 0)
        options.exitNow = false;
    return options;
}

int PrintAndExit(const CommandLineOptions& options)
{
    std::fputs(qPrintable(options.message), options.exitCode == 0 ? stdout : stderr);
    return options.exitCode;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const CommandLineOptions early = ReadHelpOrVersion(argc, argv); early.exitNow)
        return PrintAndExit(early);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vardex"));
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    QApplication::setApplicationVersion(QString::fromLatin1(kPackageVersion));
    // The installed desktop entry (ostrel.desktop) and its icon: the desktop
    // matches the window to the entry by this name and shows the same icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("ostrel"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("ostrel")));
    const CommandLineOptions options = ParseCommandLine(QApplication::arguments());
    if (options.exitNow)
        return PrintAndExit(options);

    // Declared before the main window so that the window (and its port)
    // goes first when the program ends.
    std::unique_ptr<DemoEcu> demo;
    MainFormOptions formOptions;
    formOptions.port = options.port;
    if (options.demo) {
        QString error;
        demo = StartDemoEcu(&error, options.fuelError);
        if (!demo) {
            const QString text =
                QStringLiteral("The simulated ECU could not be started: %1").arg(error);
            std::fprintf(stderr, "%s\n", qPrintable(text));
            QMessageBox::critical(nullptr, QStringLiteral("Ostrel"), text);
            return 1;
        }
        formOptions.port = demo->PortName();
        formOptions.portCaption = QStringLiteral("Simulated ECU");
        formOptions.demo = true;
        formOptions.demoEngine = &demo->Engine();
    }

    TMainForm form(formOptions);
    form.FormsCreate();
    if (form.ExitRequested())
        return 0;
    form.show();
    return QApplication::exec();
}
