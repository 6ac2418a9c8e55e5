// ostrel-ecu-sim: runs the simulated ECU on a pseudo-terminal until SIGINT or
// SIGTERM, printing the terminal's path on the first line.
#include "sim/EcuImageFile.h"
#include "sim/EcuSimulator.h"
#include "sim/SimCommandLine.h"

#include "OstrelVersion.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>

// Returns 2 for a bad command line, 1 when the simulator does not start or the dump cannot be
// written, and 0 otherwise.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    // Parse would refuse the program name as an unknown option.
    args.removeFirst();

    SimCommandLine line;
    QString error;
    if (!SimCommandLine::Parse(args, &line, &error)) {
        std::fprintf(stderr, "ostrel-ecu-sim: %s\n", qPrintable(error));
        return 2;
    }
    // Help wins when --version is given too.
    if (line.help) {
        std::fputs(qPrintable(SimCommandLine::Usage()), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("ostrel-ecu-sim %s\n", kPackageVersion);
        return 0;
    }

    // Block the stop signals before the server thread starts, so that only
    // this thread receives them, in sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    EcuSimulator sim(line.options);
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "ostrel-ecu-sim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(sim.PtyPath()));
    // Output to a pipe is buffered, so without the flush a program waiting for the path might not
    // see it until this one ends. The other messages of a serving run go to stderr, which leaves
    // the path alone on stdout.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "ostrel-ecu-sim: serving as Modbus RTU slave %d at %d baud%s; stop with Ctrl+C\n",
                 EcuSimulator::kSlave, EcuSimulator::kBaud, line.options.pace ? " (paced)" : "");

    int signal = 0;
    // Waiting here instead of using a signal handler lets the shutdown below print and write files
    // as ordinary code. The signals stay blocked, so a second Ctrl+C does not cut the dump short.
    sigwait(&stopSignals, &signal);
    sim.Stop();

    // Read after Stop, so that the counts and the dump describe the end of the run.
    const EcuSimulatorStats s = sim.Stats();
    std::fprintf(
        stderr,
        "ostrel-ecu-sim: %d requests (%d reads, %d writes, %d ignored), faults: %d dropped, "
        "%d bad CRC, %d truncated, %d delayed, %d exceptions, %d silences; %d learning changes\n",
        s.requests, s.reads, s.writes, s.ignored, s.dropped, s.badCrc, s.truncated, s.delayed,
        s.exceptions, s.silences, s.learningChanges);
    if (!line.dumpPath.isEmpty()) {
        if (!WriteEcuImage(line.dumpPath, sim.Memory(), &error)) {
            std::fprintf(stderr, "ostrel-ecu-sim: --dump: %s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
