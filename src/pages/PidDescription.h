// PidDescription: the plain-language description of a PID controller that the
// Idle and Wastegate pages show beside its gains - its type, its poles and its
// zeros, read as the continuous-time controller Kp + Ki/s + Kd·s. Pure
// arithmetic and text; no widgets.
#pragma once

#include <QString>

// The ECU's control loop rate in Hz: gains per control period become gains
// per second.
constexpr double kControlRateHz = 22.888;

struct PidDescription {
    QString mode;   // "Open loop", "PID", …
    QString poles;  // "Pole: 0", "Poles: none", or empty
    QString zeros;  // "Zeroes: -7.1 and -0.072", "Zero: -0.072", …
};

// p, i, d are the gain bytes taken as unsigned (0-255); the scales are the
// integer divisors of each gain (the Idle page's 256, 32768, 16; the
// Wastegate page's 1, 1, 1). Numbers have two significant digits.
PidDescription DescribePidController(int p, int i, int d, int pScale, int iScale, int dScale);

// A number as the description shows it: general format, two significant
// digits, fixed notation where that fits, trailing zeros dropped.
QString PidNumber(double v);
