// CommandLine: the options of the ostrel program (--port NAME, --demo,
// --fuel-error SEED, --help, --version). Neither --port nor --demo is stored.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

struct CommandLineOptions {
    QString port;       // --port NAME: this run only
    bool demo = false;  // --demo: the simulated ECU inside the program
    // --fuel-error SEED (with --demo): the pattern of the simulated engine's
    // fuel need against the default tune; 0 = a perfect map.
    std::uint32_t fuelError = 1;
    bool exitNow = false;  // --help, --version or an error: print and end
    int exitCode = 0;
    QString message;  // what to print when exitNow (help, version, error)
};

// arguments as QCoreApplication::arguments(), the program name first.
CommandLineOptions ParseCommandLine(const QStringList& arguments);
