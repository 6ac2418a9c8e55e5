// ostrel-cli: the Ostrel engine without a window - back up, restore, convert,
// compare and dump settings files, and log live values, from scripts.
#include "cli/CliCommands.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define OSTREL_ISATTY _isatty
#define OSTREL_FILENO _fileno
#else
#include <unistd.h>
#define OSTREL_ISATTY isatty
#define OSTREL_FILENO fileno
#endif

namespace {

volatile std::sig_atomic_t stopSignal = 0;

// The first signal asks the command to stop at the next cycle boundary; a
// second one ends the program at once, for a transfer that hangs.
extern "C" void AskToStop(int signal)
{
    if (stopSignal != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    stopSignal = signal;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();

    // The poll loop asks for this flag between cycles, so a stop ends the
    // command at a cycle boundary: the log is closed with every line on disk,
    // and read and write report what they leave behind.
    std::signal(SIGINT, AskToStop);
    std::signal(SIGTERM, AskToStop);
#ifdef SIGHUP
    std::signal(SIGHUP, AskToStop);
#endif

    QTextStream out(stdout);
    QTextStream err(stderr);
    CliIo io;
    io.out = &out;
    io.err = &err;
    io.progressInPlace = OSTREL_ISATTY(OSTREL_FILENO(stderr)) != 0;
    io.stopSignal = [] { return static_cast<int>(stopSignal); };
    const int code = RunCli(args, io);
    out.flush();
    err.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("ostrel-cli: cannot write to standard output\n", stderr);
        return code == kExitOk || code == kExitDifferent ? kExitFile : code;
    }
    return code;
}
