// CommandLine: the options of the ostrel program (--port NAME, --demo,
// --help, --version). Neither --port nor --demo is stored.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLineOptions {
    QString port;          // --port NAME: this run only
    bool demo = false;     // --demo: the simulated ECU inside the program
    bool exitNow = false;  // --help, --version or an error: print and end
    int exitCode = 0;
    QString message;  // what to print when exitNow (help, version, error)
};

// arguments as QCoreApplication::arguments(), the program name first.
CommandLineOptions ParseCommandLine(const QStringList& arguments);
