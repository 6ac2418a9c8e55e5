/*
 * Turns the raw gain integers into per-second gains, picks the controller type from which gains
 * are zero, and formats the poles and zeros as text. Each early return rules out one pattern of
 * zero gains, so the later formulas divide only by gains already known to be non-zero.
 */
#include "pages/PidDescription.h"

#include <cmath>

QString PidNumber(double v)
{
    // Zeros are negative by construction; a tiny magnitude must not print "-0".
    if (v == 0.0)
        return QStringLiteral("0");
    return QString::number(v, 'g', 2);
}

PidDescription DescribePidController(int p, int i, int d, int pScale, int iScale, int dScale)
{
    // The cast comes before the division so that fractions survive; each scale must be non-zero.
    const double kp = static_cast<double>(p) / pScale;
    const double ki = static_cast<double>(i) / iScale * kControlRateHz;
    const double kd = static_cast<double>(d) / dScale / kControlRateHz;

    if (p == 0 && i == 0 && d == 0)
        return {QStringLiteral("Open loop"), QString(), QString()};
    if (i == 0 && d == 0)
        return {QStringLiteral("Proportional only"), QStringLiteral("Poles: none"),
                QStringLiteral("Zeroes: none")};
    if (p == 0 && i == 0)
        return {QStringLiteral("Differential only"), QStringLiteral("Poles: none"),
                QStringLiteral("Zero: 0")};
    if (p == 0 && d == 0)
        return {QStringLiteral("Integral only"), QStringLiteral("Pole: 0"),
                QStringLiteral("Zeroes: none")};
    if (i == 0)
        return {QStringLiteral("Prop + differential"), QStringLiteral("Poles: none"),
                QStringLiteral("Zeroes: ") + PidNumber(-kp / kd)};
    if (d == 0)
        return {QStringLiteral("Prop + integral"), QStringLiteral("Pole: 0"),
                QStringLiteral("Zero: ") + PidNumber(-ki / kp)};

    // The zeros are the roots of Kd·s² + Kp·s + Ki.
    const double delta = kp * kp - 4.0 * kd * ki;
    // With p = i = d = 1 and scales of 1, kp is 1, ki 22.888 and kd about 0.0437, so delta is
    // about -3 and the text reads "Zeroes: -11 ± 20j".
    QString zeros = QStringLiteral("Zeroes: ");
    if (delta >= 0.0) {
        const double root = std::sqrt(delta);
        zeros += PidNumber((-kp - root) / (2.0 * kd)) + QStringLiteral(" and ")
                 + PidNumber((-kp + root) / (2.0 * kd));
    } else {
        zeros += PidNumber(-kp / (2.0 * kd)) + QString::fromUtf8(" ± ")
                 + PidNumber(std::sqrt(-delta) / (2.0 * kd)) + QStringLiteral("j");
    }
    return {QStringLiteral("PID"), QStringLiteral("Pole: 0"), zeros};
}
