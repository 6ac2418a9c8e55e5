// SimCommandLine: the options of the ostrel-ecu-sim program, parsed into the
// simulator's options, and its help text.
#pragma once

#include "sim/EcuSimulator.h"

#include <QString>
#include <QStringList>

struct SimCommandLine {
    EcuSimulatorOptions options;
    QString dumpPath;  // --dump: where the settings memory goes at exit; empty = nowhere
    bool help = false;
    bool version = false;

    // args without the program name. Loads --memory and checks --faults, so
    // that every mistake is reported before the pty opens.
    static bool Parse(const QStringList& args, SimCommandLine* out, QString* error);
    static QString Usage();
};
