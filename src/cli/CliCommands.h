// CliCommands: the subcommands of ostrel-cli (read, write, convert, dump,
// diff, log) on the widget-free core: the bridge and its poll cycle, the
// mirror, the settings file and the data log. Runs on one thread, blocking;
// a failure ends in one line on the error stream, a non-zero CliExit and no
// partial output file.
#pragma once

#include "cli/CliOptions.h"

#include <QStringList>
#include <QTextStream>
#include <functional>

struct CliIo {
    QTextStream* out = nullptr;  // results (dump, diff)
    QTextStream* err = nullptr;  // progress, messages, errors
    // The error stream is a terminal: progress rewrites one line in place
    // instead of adding a line per change.
    bool progressInPlace = false;
    // Asked between poll cycles and while waiting for the next one: the
    // number of the signal that asks the program to stop, or 0.
    std::function<int()> stopSignal;
    // autotune's clock in seconds; empty: the system's monotonic clock
    // (tests run a simulated engine faster than the wall clock).
    std::function<double()> clockSeconds;
};

// args without the program name; returns the exit status.
int RunCli(const QStringList& args, CliIo& io);
int RunCliCommand(const CliOptions& options, CliIo& io);
