// FaultSpec: the faults the simulated ECU injects into its replies, as given
// to --faults ("drop=0.02,crc=0.01,delay=0.01:400,silence=0.001:2000"), and
// the seeded draw that picks at most one fault per request.
#pragma once

#include <QString>
#include <cstdint>
#include <random>

enum class FaultKind {
    None,
    Drop,       // the request is applied, its reply never sent
    Crc,        // the reply goes out with one bit of its CRC flipped
    Truncate,   // only the first part of the reply goes out
    Delay,      // the reply goes out late; the ECU is busy and deaf until then
    Exception,  // the ECU answers "slave device busy" and does not apply the request
    Silence,    // the ECU neither listens nor answers for a period
};

struct FaultSpec {
    // Probability per request of each fault; together at most 1.
    double drop = 0.0;
    double crc = 0.0;
    double truncate = 0.0;
    double delay = 0.0;
    double exception = 0.0;
    double silence = 0.0;
    int delayMs = 400;
    int silenceMs = 2000;

    bool Empty() const { return drop + crc + truncate + delay + exception + silence == 0.0; }

    // Parses a comma-separated list of name=probability[:milliseconds]. An
    // empty text means no faults. On failure returns false and says why.
    static bool Parse(const QString& text, FaultSpec* faults, QString* error);
    // The syntax, for --help.
    static QString Help();
};

// Draws the fault of each request in turn; the sequence depends only on the
// seed and the number of draws.
class FaultPlan {
public:
    FaultPlan(const FaultSpec& faults, std::uint32_t seed);

    FaultKind Next();
    // A further draw in [0, n) for the details of a fault (cut length, bit).
    int Pick(int n);

    const FaultSpec& Faults() const { return faults_; }

private:
    FaultSpec faults_;
    std::mt19937 rng_;
};
