// CliOptions: the command line of ostrel-cli (subcommand, port, files, poll
// period, time-out), its help text and its exit codes, parsed without touching
// a port or a file.
#pragma once

#include "loganalysis/Channels.h"
#include "logs/FuelCorrection.h"

#include <QString>
#include <QStringList>

#include <vector>

// What a script sees: 1 only ever means "the files differ", every error is 2
// or more.
enum CliExit : int {
    kExitOk = 0,
    kExitDifferent = 1,     // diff: the two images differ
    kExitUsage = 2,         // the command line is wrong
    kExitFile = 3,          // a file cannot be read, has the wrong size or cannot be written
    kExitLink = 4,          // the port cannot be opened or the ECU stops answering
    kExitVerify = 5,        // write: the ECU does not hold the file after writing
    kExitSignalBase = 128,  // read, write: stopped by signal n, exit 128 + n
};

enum class CliCommand {
    None,
    Read,
    Write,
    Convert,
    Dump,
    Diff,
    Log,
    LogStats,
    Correct,
    LogDelay,
    Autotune
};

struct CliOptions {
    static constexpr int kDefaultPollPeriodMs = 100;
    static constexpr int kMinPollPeriodMs = 1;
    static constexpr int kMaxPollPeriodMs = 3600000;
    static constexpr int kDefaultTimeoutSeconds = 5;
    static constexpr int kMaxTimeoutSeconds = 3600;

    CliCommand command = CliCommand::None;
    bool help = false;
    bool version = false;
    bool fast = true;  // fast transfers, as the window; --plain: one run per cycle
    QString port;
    QString output;     // -o
    QStringList files;  // positional arguments after the command
    int pollPeriodMs = kDefaultPollPeriodMs;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    double seconds = 0.0;  // log: 0 = until stopped
    int mapKind = 0;       // correct, log-stats: --map fuel1 (0) or fuel2 (2)
    // correct: --min-water, --max-tps-change, --min-weight, --cap, --total,
    // --smooth, --delay
    CorrectionSettings correction;
    QString startTune;  // correct: --start, the tune the total limit counts from
    // autotune: --send-every, --authority-pass, --authority-total, --lock
    double sendEverySeconds = 15.0;
    double authorityPass = 5.0;
    double authorityTotal = 15.0;
    std::vector<int> locks;  // cells, r x 16 + l
    // log-stats, correct: --channel NAME=EXPR (in order), --filter EXPR;
    // log-stats: --cells NAME; correct: --afr NAME (the mixture's column)
    std::vector<ChannelDef> channels;
    QString filter;
    QString cellsOf;
    QString afrFrom;
};

// args without the program name. On failure returns false with a one-line
// *error that names the mistake.
bool ParseCliOptions(const QStringList& args, CliOptions* out, QString* error);

QString CliUsage();
QString CliVersionText();
