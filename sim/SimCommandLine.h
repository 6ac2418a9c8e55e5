// SimCommandLine: the options of the ostrel-ecu-sim program, parsed into the
// simulator's options, and its help text.
#pragma once

#include "sim/EcuSimulator.h"

#include <QString>
#include <QStringList>

struct SimCommandLine {
    // A person running the simulator gets an engine whose fuel map needs
    // work, as a real one does; --fuel-error 0 gives a perfect map.
    static constexpr std::uint32_t kDefaultFuelError = 1;

    EcuSimulatorOptions options = WithFuelError(kDefaultFuelError);
    QString dumpPath;  // --dump: where the settings memory goes at exit; empty = nowhere
    bool help = false;
    bool version = false;

    // args without the program name. Loads --memory and checks --faults, so
    // that every mistake is reported before the pty opens.
    static bool Parse(const QStringList& args, SimCommandLine* out, QString* error);
    static QString Usage();
    // "--fuel-error SEED": 0 to 4294967295.
    static bool ParseFuelError(const QString& value, std::uint32_t* seed, QString* error);

private:
    static EcuSimulatorOptions WithFuelError(std::uint32_t seed)
    {
        EcuSimulatorOptions o;
        o.fuelError = seed;
        return o;
    }
};
