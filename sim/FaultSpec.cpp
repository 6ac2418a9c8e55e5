/*
 * Turns a fault list typed as text into probabilities and durations, then draws one outcome per
 * request from them. A table of member pointers drives the parser, so one loop handles the names
 * and their values. Parsing fills a local copy that reaches the caller only when the whole text is
 * accepted. The draw lays the probabilities end to end on the range from 0 to 1, which is why
 * parsing limits their sum. Both kinds of draw share one generator, so the order of the calls
 * shapes the sequence.
 */
#include "sim/FaultSpec.h"

#include <QStringList>

namespace {

// One row per fault name. A further fault needs a row here, a term in the sum in Parse and in
// Empty, and a band in FaultPlan::Next.
struct FaultField {
    const char* name;
    double FaultSpec::*probability;
    int FaultSpec::*milliseconds;  // nullptr: the fault takes no duration
};

constexpr FaultField kFields[] = {
    {"drop", &FaultSpec::drop, nullptr},
    {"crc", &FaultSpec::crc, nullptr},
    {"truncate", &FaultSpec::truncate, nullptr},
    {"delay", &FaultSpec::delay, &FaultSpec::delayMs},
    {"exception", &FaultSpec::exception, nullptr},
    {"silence", &FaultSpec::silence, &FaultSpec::silenceMs},
};

constexpr int kMaxFaultMs = 60000;

}  // namespace

// error must point to a string: it is set on failure and cleared on success. A repeated name is
// accepted and the later item wins, but an earlier duration stays unless it is given again:
// "delay=0.1:50,delay=0.2" ends as 0.2 with 50 ms.
bool FaultSpec::Parse(const QString& text, FaultSpec* faults, QString* error)
{
    FaultSpec parsed;
    const QString trimmed = text.trimmed();
    // A blank text keeps the defaults, with every probability 0. A stray comma is different: split
    // keeps the empty part, and its empty name is refused as unknown.
    if (!trimmed.isEmpty()) {
        for (const QString& rawItem : trimmed.split(QLatin1Char(','))) {
            const QString item = rawItem.trimmed();
            const int eq = item.indexOf(QLatin1Char('='));
            const QString name = (eq < 0 ? item : item.left(eq)).trimmed();
            const FaultField* field = nullptr;
            for (const FaultField& f : kFields) {
                if (name == QLatin1String(f.name))
                    field = &f;
            }
            if (field == nullptr) {
                *error = QStringLiteral("unknown fault \"%1\" in \"%2\" (expected drop, crc, "
                                        "truncate, delay, exception or silence)")
                             .arg(name, text);
                return false;
            }
            if (eq < 0) {
                *error = QStringLiteral("fault \"%1\" needs a probability, e.g. %1=0.01").arg(name);
                return false;
            }
            QString value = item.mid(eq + 1).trimmed();
            QString duration;
            const int colon = value.indexOf(QLatin1Char(':'));
            // For "delay=0.01:400" the value is "0.01:400", which splits into the probability
            // "0.01" and the duration "400".
            if (colon >= 0) {
                duration = value.mid(colon + 1).trimmed();
                value = value.left(colon).trimmed();
            }
            bool ok = false;
            const double p = value.toDouble(&ok);
            // The range test is negated so that NaN, for which both comparisons are false, is
            // refused as well.
            if (!ok || !(p >= 0.0 && p <= 1.0)) {
                *error = QStringLiteral("fault \"%1\": probability \"%2\" is not a number "
                                        "from 0 to 1")
                             .arg(name, value);
                return false;
            }
            parsed.*(field->probability) = p;
            if (colon >= 0) {
                if (field->milliseconds == nullptr) {
                    *error =
                        QStringLiteral("fault \"%1\" takes no duration (\"%2\")").arg(name, item);
                    return false;
                }
                // An empty duration, as in "delay=0.1:", fails the conversion and is refused;
                // leaving out the colon keeps the default.
                const int ms = duration.toInt(&ok);
                if (!ok || ms < 1 || ms > kMaxFaultMs) {
                    *error = QStringLiteral("fault \"%1\": duration \"%2\" is not a number of "
                                            "milliseconds from 1 to %3")
                                 .arg(name, duration)
                                 .arg(kMaxFaultMs);
                    return false;
                }
                parsed.*(field->milliseconds) = ms;
            }
        }
    }
    const double total = parsed.drop + parsed.crc + parsed.truncate + parsed.delay
                         + parsed.exception + parsed.silence;
    // The small allowance lets through a list meant to add up to exactly 1 whose sum comes out
    // slightly higher through rounding.
    if (total > 1.0 + 1e-9) {
        *error = QStringLiteral("fault probabilities add up to %1, more than 1").arg(total);
        return false;
    }
    *faults = parsed;
    error->clear();
    return true;
}

QString FaultSpec::Help()
{
    return QStringLiteral(
        "  A comma-separated list of NAME=P or NAME=P:MS; P is the probability per\n"
        "  request (0 to 1, at most 1 together), MS a duration in milliseconds.\n"
        "  At most one fault hits a request; the sequence is fixed by --seed.\n"
        "    drop=P          apply the request, send no reply\n"
        "    crc=P           send the reply with a corrupted CRC\n"
        "    truncate=P      send only the first part of the reply\n"
        "    delay=P:MS      send the reply MS ms late (default 400); requests that\n"
        "                    arrive meanwhile are ignored, as by a busy ECU\n"
        "    exception=P     answer with exception 6 (busy) and do not apply\n"
        "    silence=P:MS    ignore everything for MS ms (default 2000)\n"
        "  Faults hit replies only: a write whose reply is dropped, corrupted,\n"
        "  cut or late has been applied.\n"
        "  Example: drop=0.02,crc=0.01,truncate=0.01,delay=0.01:400,"
        "exception=0.01,silence=0.001:2000\n");
}

FaultPlan::FaultPlan(const FaultSpec& faults, std::uint32_t seed) : faults_(faults), rng_(seed) { }

FaultKind FaultPlan::Next()
{
    // Without faults nothing is drawn, so the generator stays where it is.
    if (faults_.Empty())
        return FaultKind::None;
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
    const std::pair<double, FaultKind> bands[] = {
        {faults_.drop, FaultKind::Drop},           {faults_.crc, FaultKind::Crc},
        {faults_.truncate, FaultKind::Truncate},   {faults_.delay, FaultKind::Delay},
        {faults_.exception, FaultKind::Exception}, {faults_.silence, FaultKind::Silence},
    };
    double edge = 0.0;
    // Each fault owns the stretch between the previous edge and its own. With drop 0.02 and crc
    // 0.01, a u of 0.025 is past 0.02 but below 0.03 and gives Crc, while 0.5 passes every edge
    // and gives None. A probability of 0 has no width and is not chosen. Reordering the bands
    // changes which faults a seed produces.
    for (const auto& [p, kind] : bands) {
        edge += p;
        if (u < edge)
            return kind;
    }
    return FaultKind::None;
}

// Draws from the same generator as Next, so a call with n above 1 shifts the faults that follow.
// For n of 1 or less it returns 0 without drawing, which also keeps an empty range from the
// distribution.
int FaultPlan::Pick(int n)
{
    return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng_);
}
