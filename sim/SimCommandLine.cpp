/*
 * Turns the program's arguments into the simulator's options, and builds the help text. Parse
 * walks the list once, splits off an inline value, and lets a lambda fetch the value for the
 * options that need one. The results collect in a local object that replaces the caller's only at
 * the end, so a failed parse leaves the caller's options as they were. The first mistake ends the
 * walk with a message that names the option.
 */
#include "sim/SimCommandLine.h"

#include "sim/EcuImageFile.h"
#include "sim/FaultSpec.h"

// A true result does not by itself mean that the simulator should run: --help and --version
// succeed too, and the caller has to look at those flags. An option given twice keeps its last
// value, so --seed 1 --seed 2 gives 2. Both pointers must be valid, since error is written on
// success as well.
bool SimCommandLine::Parse(const QStringList& args, SimCommandLine* out, QString* error)
{
    SimCommandLine parsed;
    for (int i = 0; i < args.size(); ++i) {
        QString name = args[i];
        QString value;
        bool inlineValue = false;
        const int eq = name.indexOf(QLatin1Char('='));
        // The cut is at the first "=", so --faults=drop=0.02 becomes the name --faults and the
        // value drop=0.02.
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            inlineValue = true;
        }
        // For a separate value this moves i on, so that the loop does not take the value for an
        // option; call it once per option. An inline value counts even when it is empty: --seed=
        // passes here and fails at the number check.
        auto takeValue = [&]() {
            if (inlineValue)
                return true;
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value").arg(name);
                return false;
            }
            value = args[++i];
            return true;
        };
        // Help and version only set a flag and the walk goes on, so a wrong option after --help is
        // still an error.
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            parsed.help = true;
        } else if (name == QLatin1String("--version")) {
            parsed.version = true;
        } else if (name == QLatin1String("--pace")) {
            parsed.options.pace = true;
        } else if (name == QLatin1String("--seed")) {
            if (!takeValue())
                return false;
            bool ok = false;
            const qulonglong seed = value.toULongLong(&ok);
            // Reading 64 bits first lets the range check see values too large for the seed; a
            // direct cast would turn 4294967296 into 0.
            if (!ok || seed > 0xFFFFFFFFull) {
                *error = QStringLiteral("--seed: \"%1\" is not a number from 0 to 4294967295")
                             .arg(value);
                return false;
            }
            parsed.options.seed = static_cast<std::uint32_t>(seed);
        } else if (name == QLatin1String("--fuel-error")) {
            if (!takeValue())
                return false;
            if (!ParseFuelError(value, &parsed.options.fuelError, error))
                return false;
        } else if (name == QLatin1String("--drive")) {
            if (!takeValue())
                return false;
            QString why;
            auto cycle = ParseDrive(value, &why);
            if (!cycle) {
                *error = QStringLiteral("--drive: %1").arg(why);
                return false;
            }
            parsed.options.drive = std::move(cycle);
        } else if (name == QLatin1String("--faults")) {
            if (!takeValue())
                return false;
            // This parsed copy only serves the check and is dropped; the options carry the text
            // itself.
            FaultSpec faults;
            QString why;
            if (!FaultSpec::Parse(value, &faults, &why)) {
                *error = QStringLiteral("--faults: %1").arg(why);
                return false;
            }
            parsed.options.faults = value;
        } else if (name == QLatin1String("--memory")) {
            if (!takeValue())
                return false;
            // A local array takes the file's bytes, so the options get an image only after the
            // read has succeeded.
            std::array<std::uint8_t, kImageSize> image{};
            QString why;
            if (!ReadEcuImage(value, &image, &why)) {
                *error = QStringLiteral("--memory: %1").arg(why);
                return false;
            }
            parsed.options.memory = image;
        } else if (name == QLatin1String("--dump")) {
            if (!takeValue())
                return false;
            // An empty dumpPath stands for no dump, so --dump= would otherwise be accepted and
            // write nothing.
            if (value.isEmpty()) {
                *error = QStringLiteral("--dump needs a file name");
                return false;
            }
            parsed.dumpPath = value;
        } else {
            *error = QStringLiteral("unknown option \"%1\" (see --help)").arg(args[i]);
            return false;
        }
    }
    *out = parsed;
    error->clear();
    return true;
}

// Leaves the seed alone on failure. The message already names the option, so Parse hands it on
// without a prefix.
bool SimCommandLine::ParseFuelError(const QString& value, std::uint32_t* seed, QString* error)
{
    bool ok = false;
    const qulonglong v = value.toULongLong(&ok);
    if (!ok || v > 0xFFFFFFFFull) {
        *error =
            QStringLiteral("--fuel-error: \"%1\" is not a number from 0 to 4294967295").arg(value);
        return false;
    }
    *seed = static_cast<std::uint32_t>(v);
    return true;
}

QString SimCommandLine::Usage()
{
    // The markers are filled by number, not by place: the turnaround goes to %1, which comes after
    // %2 in the text. A percent sign before a space, as in "+-15 %", is no marker. The fault help
    // is added after the filling, so percent signs in it stay as they are.
    return QStringLiteral(
               "Usage: ostrel-ecu-sim [options]\n"
               "\n"
               "A simulated Vardex ECU: Modbus RTU slave 1 on a pseudo-terminal, with a\n"
               "default tune, a small engine model (a wideband sensor that reads late,\n"
               "overrun fuel cut, acceleration enrichment, a wall film, warm-up) and\n"
               "adaptive fuel learning. The first line of output is the terminal to open\n"
               "as the serial port, e.g.\n"
               "  ostrel --port /dev/pts/7\n"
               "It serves until interrupted (Ctrl+C, SIGTERM).\n"
               "\n"
               "Options:\n"
               "  --memory FILE   start from the settings image in FILE (an .ecu file: its\n"
               "                  first 8192 bytes; a shorter file is an error)\n"
               "  --dump FILE     write the settings memory to FILE when stopped\n"
               "  --seed N        seed of the engine model and of the faults (default 1)\n"
               "  --fuel-error SEED\n"
               "                  the engine's fuel need differs from the default tune's\n"
               "                  Fuel 1 by up to +-15 % in a smooth pattern chosen by SEED,\n"
               "                  so the AFR (open loop) or the trim (closed loop) shows the\n"
               "                  map's error; 0 = the default tune fits exactly (default %2)\n"
               "  --drive CYCLE   who drives the engine: idle (standing, in neutral), steady\n"
               "                  (a dynamometer holding 1000-6000 RPM at three throttles,\n"
               "                  with a 10 % fuel step at each), city (stop and go),\n"
               "                  track (full throttle and hard braking), or a FILE of lines\n"
               "                  \"time,throttle[,dyno rpm]\"; default: a seeded mix\n"
               "  --pace          answer at the wire speed of 57600 baud plus a %1 us\n"
               "                  turnaround, instead of at once\n"
               "  --faults SPEC   inject faults into the replies, SPEC as below\n"
               "  --help          show this text\n"
               "  --version       show the version\n"
               "\n"
               "Registers: 0-4095 the settings memory, 4096-4116 live values, 4117-4132\n"
               "the change bitmap, 4136-4206 ECU data and commands, 4250-4299 the samples\n"
               "of the last injector test; anything else answers \"illegal data address\".\n"
               "\n"
               "Fault SPEC:\n")
               .arg(EcuSimulator::kTurnaroundMicroseconds)
               .arg(kDefaultFuelError)
           + FaultSpec::Help();
}
