/*
 * Turns the words of the command line into a CliOptions in two stages. The first walks the
 * arguments from left to right, storing each value in a working copy and noting which groups of
 * options were seen. The second, which can start only once the command is known, compares those
 * notes with the command's row in a table of what it accepts and needs. The caller's result is
 * assigned only on success, and its error text only on failure. The help text takes most of its
 * limits and defaults from the same constants and structures that the parser uses.
 */
#include "cli/CliOptions.h"

#include "app/Versions.h"

#include <cmath>
#include <optional>

namespace {

// Serves both directions: the parser goes from typed word to command, NameOf from command to the
// word shown in messages.
struct CommandName {
    const char* name;
    CliCommand command;
};

// A command missing from this table cannot be typed at all. A new one needs a row here and one in
// kShapes; without the latter its options would be checked against the fallback row.
constexpr CommandName kCommands[] = {
    {"read", CliCommand::Read},          {"write", CliCommand::Write},
    {"convert", CliCommand::Convert},    {"dump", CliCommand::Dump},
    {"diff", CliCommand::Diff},          {"log", CliCommand::Log},
    {"log-stats", CliCommand::LogStats}, {"correct", CliCommand::Correct},
    {"log-delay", CliCommand::LogDelay}, {"autotune", CliCommand::Autotune},
};

// Linear search; the table is short and the name is needed once per run, for the error texts.
const char* NameOf(CliCommand c)
{
    for (const CommandName& n : kCommands) {
        if (n.command == c)
            return n.name;
    }
    // Reached for a command without a row, such as CliCommand::None.
    return "";
}

// What each command takes besides the common options.
struct CommandShape {
    CliCommand command;
    // Permission and demand in one: --port is refused where this is false and required where it is
    // true.
    bool port;
    // True makes -o mandatory. The autotune row leaves it false, because that command accepts -o
    // through its own flag without needing it.
    bool output;
    // Permission only: log may run without --seconds, while the autotune flag adds the demand.
    bool seconds;
    // The least number of files; optionalFiles is added for the upper end. For correct, 2 and 62
    // give 2 to 64 files, and with no optional files the number is exact.
    int files;
    // Follows the program name in the usage hint that ends the errors about a command's options
    // and files.
    const char* synopsis;
    int optionalFiles = 0;    // further files it may take
    bool correction = false;  // --map and the correction thresholds
    bool autotune = false;    // --map, -o optional, and the live tune's options
};

// Rows are found by their command, so their order matters only for the first one, which ShapeOf
// falls back to. Fields left off at the end of a row keep the defaults of the struct.
constexpr CommandShape kShapes[] = {
    {CliCommand::Read, true, true, false, 0, "read --port NAME -o FILE.ecu"},
    {CliCommand::Write, true, false, false, 1, "write --port NAME FILE.ecu"},
    {CliCommand::Convert, false, true, false, 1, "convert OLD -o FILE.ecu"},
    {CliCommand::Dump, false, false, false, 1, "dump FILE.ecu"},
    {CliCommand::Diff, false, false, false, 2, "diff A.ecu B.ecu"},
    {CliCommand::Log, true, true, true, 0, "log --port NAME -o FILE.csv [--seconds N]"},
    {CliCommand::LogStats, false, false, false, 1,
     "log-stats LOG.csv [TUNE.ecu [--map fuel1|fuel2]] [--channel NAME=EXPR ...] [--filter EXPR] "
     "[--cells NAME]",
     1, true},
    {CliCommand::Correct, false, true, false, 2,
     "correct LOG.csv [LOG.csv ...] TUNE.ecu -o NEW.ecu [--map fuel1|fuel2] [--channel NAME=EXPR "
     "...] [--afr NAME] [--filter EXPR]",
     62, true},
    {CliCommand::LogDelay, false, false, false, 1, "log-delay LOG.csv"},
    {CliCommand::Autotune, true, false, true, 0,
     "autotune --port NAME --seconds N [--map fuel1|fuel2] [--send-every S] [--authority-pass P] "
     "[--authority-total P] [--lock ROW,COL ...] [-o FINAL.ecu]",
     0, false, true},
};

// Returns a reference into the static table, so it stays valid for the whole run.
const CommandShape& ShapeOf(CliCommand c)
{
    for (const CommandShape& s : kShapes) {
        if (s.command == c)
            return s;
    }
    // Gives the function something to refer to when no row matches; a command without a row would
    // be checked as if it were read.
    return kShapes[0];
}

// Both bounds are inclusive. Text that is no integer, an integer too large for int and a value out
// of range all give nullopt, so the caller writes one message that names the range.
std::optional<int> WholeNumber(const QString& text, int min, int max)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

}  // namespace

// Both pointers must be valid, as they are written without a check. Parsing stops at the first
// problem, so one message is reported even when several things are wrong. Options may stand before
// or after the command, since whether they suit it is decided after the loop.
bool ParseCliOptions(const QStringList& args, CliOptions* out, QString* error)
{
    // Collects everything on the side, so a failure halfway leaves the caller's options untouched.
    CliOptions o;
    // These flags record that an option was typed, which the values in o cannot tell: an option
    // given with its default value looks the same as one left out. Some flags stand for a whole
    // group that is accepted or refused together.
    bool havePort = false;
    bool haveOutput = false;
    bool haveSeconds = false;
    bool havePoll = false;
    bool haveTimeout = false;
    bool haveCorrection = false;
    bool haveAutotune = false;
    bool haveAnalysis = false, haveCells = false, haveAfr = false;
    bool optionsEnded = false;

    // Returns false so that setting the message and leaving the parser fit in one return
    // statement.
    auto fail = [error](const QString& text) {
        *error = text;
        return false;
    };

    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A lone "-" is a plain argument because of the size test, and after "--" so is everything
        // else, which lets a file name begin with a dash.
        const bool isOption = !optionsEnded && arg.startsWith(u'-') && arg.size() > 1;
        if (!isOption) {
            // The first plain argument is the command and the later ones are files, in the order
            // typed. An unknown command fails here at once, even if --help stands next to it.
            if (o.command == CliCommand::None) {
                for (const CommandName& n : kCommands) {
                    if (arg == QLatin1String(n.name))
                        o.command = n.command;
                }
                if (o.command == CliCommand::None)
                    return fail(QStringLiteral("unknown command \"%1\"").arg(arg));
            } else {
                o.files << arg;
            }
            continue;
        }
        // Only the first "--" is swallowed; a second one is a plain argument, because optionsEnded
        // is then already set.
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // The switches are compared with the whole argument, so "--fast=1" matches none of them
        // and ends as an unknown option. Parsing goes on after --help, so a malformed option
        // behind it is still reported.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.help = true;
            continue;
        }
        if (arg == QLatin1String("--version")) {
            o.version = true;
            continue;
        }
        // --fast and --plain set the same field; when both are given the later one wins.
        if (arg == QLatin1String("--fast")) {
            o.fast = true;
            continue;
        }
        if (arg == QLatin1String("--plain")) {
            o.fast = false;
            continue;
        }

        // From here on the option takes a value, either joined with "=" or as the next argument.
        QString name = arg;
        std::optional<QString> value;
        const qsizetype eq = arg.indexOf(u'=');
        // Only long options are split, at the first "=": "--channel=L=AFR/14" gives the name
        // "--channel" and the value "L=AFR/14". A short "-o=x" stays whole and is reported as
        // unknown.
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        }
        // Tested before a value is fetched, so a mistyped option is called unknown instead of
        // being said to need a value. A new option with a value must be added both here and in the
        // chain below.
        const bool known =
            name == QLatin1String("--port") || name == QLatin1String("-o")
            || name == QLatin1String("--output") || name == QLatin1String("--poll-period")
            || name == QLatin1String("--timeout") || name == QLatin1String("--seconds")
            || name == QLatin1String("--map") || name == QLatin1String("--min-water")
            || name == QLatin1String("--max-tps-change") || name == QLatin1String("--min-weight")
            || name == QLatin1String("--cap") || name == QLatin1String("--total")
            || name == QLatin1String("--smooth") || name == QLatin1String("--delay")
            || name == QLatin1String("--start") || name == QLatin1String("--send-every")
            || name == QLatin1String("--authority-pass")
            || name == QLatin1String("--authority-total") || name == QLatin1String("--lock")
            || name == QLatin1String("--channel") || name == QLatin1String("--filter")
            || name == QLatin1String("--cells") || name == QLatin1String("--afr");
        if (!known)
            return fail(QStringLiteral("unknown option \"%1\"").arg(arg));
        // An empty joined value, as in "--port=", counts as given and does not reach for the next
        // argument; the branches that need text refuse it themselves.
        if (!value) {
            if (i + 1 >= args.size())
                return fail(QStringLiteral("%1 needs a value").arg(name));
            // Taken as it stands, even with a leading dash, so "--min-water -10" works. Advancing
            // i keeps the loop from reading the value again as an argument.
            value = args[++i];
        }

        // Marks an option as seen and returns false on the second time. Options that do not use it
        // may be repeated: --lock and --channel add up, for the others the last value counts.
        auto once = [&](bool& seen) {
            if (seen)
                return false;
            seen = true;
            return true;
        };
        if (name == QLatin1String("--port")) {
            if (!once(havePort))
                return fail(QStringLiteral("--port given twice"));
            if (value->isEmpty())
                return fail(QStringLiteral("--port needs a port name"));
            o.port = *value;
        } else if (name == QLatin1String("-o") || name == QLatin1String("--output")) {
            // -o and --output share one flag, so giving one of each is also a repetition.
            if (!once(haveOutput))
                return fail(QStringLiteral("-o given twice"));
            if (value->isEmpty())
                return fail(QStringLiteral("-o needs a file name"));
            o.output = *value;
        } else if (name == QLatin1String("--poll-period")) {
            if (!once(havePoll))
                return fail(QStringLiteral("--poll-period given twice"));
            const auto v =
                WholeNumber(*value, CliOptions::kMinPollPeriodMs, CliOptions::kMaxPollPeriodMs);
            // The typed text goes in with the last arg call on purpose: each call replaces the
            // lowest marker left in the string, so a "%2" typed by the user could otherwise be
            // filled in by a later call.
            if (!v)
                return fail(
                    QStringLiteral("--poll-period takes milliseconds from %1 to %2, not \"%3\"")
                        .arg(CliOptions::kMinPollPeriodMs)
                        .arg(CliOptions::kMaxPollPeriodMs)
                        .arg(*value));
            o.pollPeriodMs = *v;
        } else if (name == QLatin1String("--timeout")) {
            if (!once(haveTimeout))
                return fail(QStringLiteral("--timeout given twice"));
            const auto v = WholeNumber(*value, 1, CliOptions::kMaxTimeoutSeconds);
            if (!v)
                return fail(QStringLiteral("--timeout takes seconds from 1 to %1, not \"%2\"")
                                .arg(CliOptions::kMaxTimeoutSeconds)
                                .arg(*value));
            o.timeoutSeconds = *v;
        } else if (name == QLatin1String("--map")) {
            // Noted as a correction option although autotune takes --map too; the check after the
            // loop accepts this group for either kind of command.
            haveCorrection = true;
            if (*value == QLatin1String("fuel1"))
                o.mapKind = 0;
            else if (*value == QLatin1String("fuel2"))
                o.mapKind = 2;
            else
                return fail(QStringLiteral("--map takes fuel1 or fuel2, not \"%1\"").arg(*value));
        } else if (name == QLatin1String("--send-every")
                   || name == QLatin1String("--authority-pass")
                   || name == QLatin1String("--authority-total")) {
            haveAutotune = true;
            const bool every = name == QLatin1String("--send-every");
            // The three options share one branch and differ in range: 5 to 3600 for --send-every,
            // 0 to 100 for the two authorities, ends included.
            const double lo = every ? 5.0 : 0.0, hi = every ? 3600.0 : 100.0;
            bool ok = false;
            const double v = value->toDouble(&ok);
            // The isfinite test is needed beside the range: a NaN compares false with both bounds
            // and would pass them.
            if (!ok || !std::isfinite(v) || v < lo || v > hi)
                return fail(QStringLiteral("%1 takes a number from %2 to %3, not \"%4\"")
                                .arg(name)
                                .arg(lo)
                                .arg(hi)
                                .arg(*value));
            (every                                       ? o.sendEverySeconds
             : name == QLatin1String("--authority-pass") ? o.authorityPass
                                                         : o.authorityTotal) = v;
        } else if (name == QLatin1String("--lock")) {
            haveAutotune = true;
            // The size test comes before each index, so "5" or "1,2,3" ends in the message and
            // rc[1] is not read from a shorter list. Spaces around the numbers are allowed.
            const QStringList rc = value->split(u',');
            const auto r = rc.size() == 2 ? WholeNumber(rc[0].trimmed(), 0, 31) : std::nullopt;
            const auto l = rc.size() == 2 ? WholeNumber(rc[1].trimmed(), 0, 15) : std::nullopt;
            if (!r || !l)
                return fail(QStringLiteral("--lock takes ROW,COL: an RPM site 0 to 31 and a load "
                                           "site 0 to 15, not \"%1\"")
                                .arg(*value));
            // Cells are numbered row by row with 16 load sites to an RPM site: "10,3" becomes 10 *
            // 16 + 3 = 163, and the last cell, "31,15", becomes 511. The two range checks above
            // keep the number within 0 to 511.
            o.locks.push_back(*r * 16 + *l);
        } else if (name == QLatin1String("--channel")) {
            haveAnalysis = true;
            // Splits at the first "=", so the expression may contain further ones: "RICH=AFR>=12"
            // gives "RICH" and "AFR>=12". A result of -1 means there is no "=", 0 that nothing
            // stands before it. The expression is stored as text and not examined here.
            const qsizetype at = value->indexOf(u'=');
            if (at <= 0)
                return fail(
                    QStringLiteral("--channel takes NAME=EXPRESSION, not \"%1\"").arg(*value));
            o.channels.push_back({value->left(at).trimmed(), value->mid(at + 1).trimmed()});
        } else if (name == QLatin1String("--filter")) {
            // Shares its flag with --channel, as the same two commands take both.
            haveAnalysis = true;
            o.filter = *value;
        } else if (name == QLatin1String("--afr")) {
            haveAfr = true;
            if (value->trimmed().isEmpty())
                return fail(QStringLiteral("--afr needs a column or channel"));
            o.afrFrom = value->trimmed();
        } else if (name == QLatin1String("--cells")) {
            haveCells = true;
            if (value->isEmpty())
                return fail(QStringLiteral("--cells needs a column or channel"));
            o.cellsOf = *value;
        } else if (name == QLatin1String("--delay")) {
            haveCorrection = true;
            QString why;
            // Writes straight into the working copy. Whatever a failed parse leaves there does not
            // matter, because o is then dropped.
            if (!ParseDelayCurve(*value, &o.correction.delay, &why))
                return fail(QStringLiteral("--delay: %1").arg(why));
        } else if (name == QLatin1String("--start")) {
            haveCorrection = true;
            if (value->isEmpty())
                return fail(QStringLiteral("--start needs a file name"));
            o.startTune = *value;
        } else if (name != QLatin1String("--seconds")) {
            // Takes every known name not handled above except --seconds. A name that is in the
            // known list but not in the table below would be accepted and its value dropped
            // without a message, so a new threshold must go into both.
            haveCorrection = true;
            // The rows point into o, so the table is built anew inside the loop body, and a value
            // that passes its check lands directly in the right field. Both limits are inclusive.
            struct Threshold {
                const char* name;
                double* field;
                double min, max;
            } const thresholds[] = {
                {"--min-water", &o.correction.minWaterC, -40.0, 150.0},
                {"--max-tps-change", &o.correction.maxTpsChange, 0.0, 100.0},
                {"--min-weight", &o.correction.minWeight, 0.01, 1e9},
                {"--cap", &o.correction.capPercent, 0.0, 100.0},
                {"--total", &o.correction.totalPercent, 0.0, 100.0},
                {"--smooth", &o.correction.smoothPercent, 0.0, 100.0},
            };
            for (const Threshold& t : thresholds) {
                if (name != QLatin1String(t.name))
                    continue;
                bool ok = false;
                const double v = value->toDouble(&ok);
                if (!ok || !std::isfinite(v) || v < t.min || v > t.max)
                    return fail(QStringLiteral("%1 takes a number from %2 to %3, not \"%4\"")
                                    .arg(name)
                                    .arg(t.min)
                                    .arg(t.max)
                                    .arg(*value));
                *t.field = v;
            }
        } else {
            // Fractions are allowed, so 0.5 is a valid run time; zero is not.
            if (!once(haveSeconds))
                return fail(QStringLiteral("--seconds given twice"));
            bool ok = false;
            const double s = value->toDouble(&ok);
            if (!ok || !std::isfinite(s) || s <= 0.0 || s > 1e9)
                return fail(
                    QStringLiteral("--seconds takes a positive number, not \"%1\"").arg(*value));
            o.seconds = s;
        }
    }

    // Comes before the checks on the command, so "read --help" does not complain about a missing
    // port. A successful result may therefore have no command, and the caller has to look at these
    // two flags first.
    if (o.help || o.version) {
        *out = o;
        return true;
    }
    if (o.command == CliCommand::None)
        return fail(QStringLiteral("no command given"));

    // The order of the checks decides which message appears: first options the command does not
    // take, then options it lacks, then the files. "dump --port COM3" is told about --port, not
    // about the missing file. --poll-period, --timeout, --fast and --plain are not checked here
    // and pass with every command.
    const CommandShape& shape = ShapeOf(o.command);
    const QString usage =
        QStringLiteral(" (usage: ostrel-cli %1)").arg(QLatin1String(shape.synopsis));
    const QString cmd = QLatin1String(NameOf(o.command));
    if (havePort && !shape.port)
        return fail(QStringLiteral("%1 takes no --port").arg(cmd) + usage);
    if (haveOutput && !shape.output && !shape.autotune)
        return fail(QStringLiteral("%1 takes no -o").arg(cmd) + usage);
    if (haveSeconds && !shape.seconds)
        return fail(QStringLiteral("%1 takes no --seconds").arg(cmd) + usage);
    // Tested by command and not by shape, as are the next two, since the shape has no field for
    // these options.
    if (haveAnalysis && o.command != CliCommand::LogStats && o.command != CliCommand::Correct)
        return fail(QStringLiteral("%1 takes no --channel or --filter").arg(cmd) + usage);
    if (haveCells && o.command != CliCommand::LogStats)
        return fail(QStringLiteral("%1 takes no --cells").arg(cmd) + usage);
    if (haveAfr && o.command != CliCommand::Correct)
        return fail(QStringLiteral("%1 takes no --afr").arg(cmd) + usage);
    if (haveAutotune && !shape.autotune)
        return fail(QStringLiteral("%1 takes no live-tune options").arg(cmd) + usage);
    // The flag covers --map, --delay, --start and the thresholds, so they are accepted or refused
    // as one group.
    if (haveCorrection && !shape.correction && !shape.autotune)
        return fail(QStringLiteral("%1 takes no --map or correction thresholds").arg(cmd) + usage);
    if (shape.port && !havePort)
        return fail(QStringLiteral("%1 needs --port NAME").arg(cmd) + usage);
    if (shape.output && !haveOutput)
        return fail(QStringLiteral("%1 needs -o FILE").arg(cmd) + usage);
    if (shape.autotune && !haveSeconds)
        return fail(QStringLiteral("%1 needs --seconds N").arg(cmd) + usage);
    if (o.files.size() < shape.files || o.files.size() > shape.files + shape.optionalFiles) {
        // The outer test has already failed, so more files than the required number here means
        // more than the optional ones allow as well. The index then names the first surplus file:
        // for "dump A B" it is 1 + 0, which is B.
        if (o.files.size() > shape.files)
            return fail(QStringLiteral("%1: unexpected argument \"%2\"")
                            .arg(cmd, o.files[shape.files + shape.optionalFiles])
                        + usage);
        // Too few files, so at least one is required. Of the commands that need two, correct is
        // told apart from diff by its optional files.
        return fail(QStringLiteral("%1 needs %2")
                        .arg(cmd, shape.files == 1          ? QStringLiteral("a file")
                                  : shape.optionalFiles > 0 ? QStringLiteral("a log and a tune")
                                                            : QStringLiteral("two files"))
                    + usage);
    }
    *out = o;
    return true;
}

// The markers %1 to %12 are filled in rising order, one per arg call, so the calls at the end must
// keep the order of the numbers. A percent sign meant as text must not be followed directly by a
// digit. The limits and defaults of the autotune options and the default of --smooth are typed
// into the text and have to be changed by hand along with the code.
QString CliUsage()
{
    return QStringLiteral(
               "Usage: ostrel-cli COMMAND [options]\n"
               "\n"
               "Backs up, restores, converts and compares the settings of a Vardex ECU and\n"
               "logs its live values, with the same link, mirror and file format as the\n"
               "Ostrel main window.\n"
               "\n"
               "Commands:\n"
               "  read --port NAME -o FILE.ecu\n"
               "      read the ECU's whole settings memory and save it as FILE.ecu\n"
               "  write --port NAME FILE.ecu\n"
               "      write FILE.ecu into the ECU, read everything back and compare\n"
               "  convert OLD -o FILE.ecu\n"
               "      import a settings file of the V0.3-or-earlier format (2048 bytes)\n"
               "  dump FILE.ecu\n"
               "      print the settings image as hexadecimal rows of 32 bytes\n"
               "  diff A.ecu B.ecu\n"
               "      list the bytes in which two settings files differ, by region\n"
               "  log --port NAME -o FILE.csv [--seconds N]\n"
               "      log the live values, one line per poll, for N seconds or until\n"
               "      interrupted (Ctrl+C, SIGTERM); every line is on disk as written\n"
               "  log-stats LOG.csv [TUNE.ecu [--map fuel1|fuel2]] [--channel NAME=EXPR ...]\n"
               "            [--filter EXPR] [--cells NAME]\n"
               "      per column (and channel) of a data log its min, mean and max, and the\n"
               "      weighted samples per map cell (on the tune's axes when one is given);\n"
               "      --channel adds a math channel (columns by short name: RPM, MAP, TPS,\n"
               "      AFR, Trim, ...; X@-0.2s, X[-1], ddt(X), smooth(X, N)), --filter keeps\n"
               "      the rows where an expression is true; with --cells NAME it prints\n"
               "      only a table: per cell with samples its RPM, load, weight and the\n"
               "      mean of NAME, tab-separated\n"
               "  correct LOG.csv [LOG.csv ...] TUNE.ecu -o NEW.ecu [--map fuel1|fuel2]\n"
               "          [--channel NAME=EXPR ...] [--afr NAME] [--filter EXPR]\n"
               "      correct Fuel 1 (or Fuel 2) of TUNE.ecu from the logs (pooled): the\n"
               "      cells with enough samples get the fuel that (AFR / target AFR) x\n"
               "      (1 + trim / 100) asks for, each AFR reading matched with the row the\n"
               "      sensor's delay earlier; samples of a cold engine, a moving throttle,\n"
               "      overrun or fuel cut, an acceleration enrichment or an AFR at the\n"
               "      sensor's limits are left out and counted; prints one line per\n"
               "      changed cell; --afr reads the mixture from a column or --channel,\n"
               "      --filter keeps only the samples where an expression is true (at the\n"
               "      AFR's row and at the row the sensor's delay points at)\n"
               "  autotune --port NAME --seconds N [--map fuel1|fuel2] [--send-every S]\n"
               "           [--authority-pass P] [--authority-total P] [--lock ROW,COL ...]\n"
               "           [-o FINAL.ecu]\n"
               "      tune the fuel map live for N seconds: the ECU's settings are read whole,\n"
               "      then the live values of every poll period are collected by the\n"
               "      corrections' filters, and every S seconds (default 15, at least 5)\n"
               "      the cells with enough samples are sent, each by at most P % a send\n"
               "      (default 5) and at most P % in total against the map as it was at the\n"
               "      start (--authority-total, default 15); locked cells (RPM site, load\n"
               "      site) never change; one line per send; a restore point of the\n"
               "      settings is kept before the first send; FINAL.ecu gets the ECU's\n"
               "      settings at the end\n"
               "  log-delay LOG.csv\n"
               "      estimate the wideband sensor's delay by RPM band from the fuel steps\n"
               "      in a log (a step of 8 % or more within 150 ms, the engine steady),\n"
               "      printed as a --delay curve\n"
               "\n"
               "Options:\n"
               "  --port NAME        COM1 to COM16 (/dev/ttyS0 to /dev/ttyS15 outside\n"
               "                     Windows) or a device path such as /dev/ttyUSB0\n"
               "  -o, --output FILE  the file to write; it appears only when complete\n"
               "  --poll-period MS   time from one poll cycle to the next, %1 to %2 ms\n"
               "                     (default %3); log polls once a second while the ECU\n"
               "                     does not answer\n"
               "  --timeout S        give up when the ECU has made no progress for S\n"
               "                     seconds, 1 to %4 (default %5)\n"
               "  --seconds N        log: stop after N seconds\n"
               "  --map fuel1|fuel2  correct, log-stats: the map (default fuel1)\n"
               "  --min-water C      correct: samples need a coolant of C degC (default %6)\n"
               "  --max-tps-change P correct: and a throttle within P % points over\n"
               "                     the last %7 s (default %8)\n"
               "  --min-weight W     correct: a cell needs W weighted samples (default %9)\n"
               "  --cap P            correct: no cell changes by more than P % in this pass\n"
               "                     (default %10)\n"
               "  --total P          correct: nor by more than P % against the --start tune\n"
               "                     (default %11)\n"
               "  --start FILE.ecu   correct: the tune the first pass began from (default:\n"
               "                     TUNE.ecu itself)\n"
               "  --smooth P         correct: blend each proposal P % towards its\n"
               "                     neighbours' (default 0)\n"
               "  --delay CURVE      correct: the sensor's delay, RPM:seconds,... rising in\n"
               "                     RPM, or none (default %12)\n"
               "  --plain            one run of settings each way per poll cycle, the pace\n"
               "                     of the ECU's own protocol (the default moves several\n"
               "                     runs back to back each cycle, with the live values\n"
               "                     once a poll period, as the window does; --fast says\n"
               "                     so explicitly)\n"
               "  -h, --help         show this text\n"
               "  --version          show the version\n"
               "\n"
               "Progress goes to standard error as the main window's status line shows it,\n"
               "e.g. \"Reading settings (47%)\". A full read takes about 2.6 seconds on a\n"
               "57600-baud line and a full write about 6 (with --plain, at least 158 and\n"
               "820 poll cycles).\n"
               "\n"
               "Exit status:\n"
               "  0    success; diff: the files are equal\n"
               "  1    diff: the files differ\n"
               "  2    the command line is wrong\n"
               "  3    a file cannot be read, has the wrong size or cannot be written, or\n"
               "       a log is no data log\n"
               "  4    the port cannot be opened, or the ECU did not answer or made no\n"
               "       progress within the time-out\n"
               "  5    write: the settings read back from the ECU differ from the file\n"
               "  128+n  read, write: stopped by signal n (130 for Ctrl+C); read saves\n"
               "       nothing, write leaves the ECU partly written\n")
        .arg(CliOptions::kMinPollPeriodMs)
        .arg(CliOptions::kMaxPollPeriodMs)
        .arg(CliOptions::kDefaultPollPeriodMs)
        .arg(CliOptions::kMaxTimeoutSeconds)
        .arg(CliOptions::kDefaultTimeoutSeconds)
        .arg(CorrectionSettings{}.minWaterC)
        .arg(CorrectionSettings{}.steadySeconds)
        .arg(CorrectionSettings{}.maxTpsChange)
        .arg(CorrectionSettings{}.minWeight)
        .arg(CorrectionSettings{}.capPercent)
        .arg(CorrectionSettings{}.totalPercent)
        .arg(DelayCurveText(CorrectionSettings{}.delay));
}

// Ends with a newline, so it can be printed as it is. Both versions go in through a single arg
// call, which does not search the first inserted text for markers.
QString CliVersionText()
{
    return QStringLiteral("ostrel-cli %1 (Ostrel command line, to suit ECU firmware %2)\n")
        .arg(QString::fromLatin1(kPackageVersion), QString::fromLatin1(kFirmwareVersion));
}
