// The plain-language PID description shared by the Idle and Wastegate pages:
// which gains are zero picks the type, and the zeros are the roots of
// Kd·s² + Kp·s + Ki with the ECU's 22.888 Hz control rate.
#include "pages/PidDescription.h"

#include <gtest/gtest.h>

namespace {

struct Scales {
    int p, i, d;
};
constexpr Scales kIdle{256, 32768, 16};
constexpr Scales kUnit{1, 1, 1};

struct PidCase {
    int p, i, d;
    Scales scales;
    const char* mode;
    const char* poles;
    const char* zeros;
};

TEST(DescribePidController, NamesTheTypePolesAndZeros)
{
    const PidCase cases[] = {
        {0, 0, 0, kIdle, "Open loop", "", ""},
        {0, 0, 0, kUnit, "Open loop", "", ""},
        {64, 0, 0, kIdle, "Proportional only", "Poles: none", "Zeroes: none"},
        {0, 0, 7, kIdle, "Differential only", "Poles: none", "Zero: 0"},
        {0, 9, 0, kIdle, "Integral only", "Pole: 0", "Zeroes: none"},
        {64, 0, 10, kIdle, "Prop + differential", "Poles: none", "Zeroes: -9.2"},
        {50, 20, 0, kIdle, "Prop + integral", "Pole: 0", "Zero: -0.072"},
        {50, 20, 10, kIdle, "PID", "Pole: 0", "Zeroes: -7.1 and -0.072"},
        {10, 100, 100, kIdle, "PID", "Pole: 0", "Zeroes: -0.072 ± 0.5j"},
        {5, 5, 5, kUnit, "PID", "Pole: 0", "Zeroes: -11 ± 20j"},
        // Negative gains arrive as their unsigned bytes.
        {255, 255, 255, kIdle, "PID", "Pole: 0", "Zeroes: -1.2 and -0.21"},
        // Numbers that two digits cannot show in fixed notation.
        {100, 0, 1, kUnit, "Prop + differential", "Poles: none", "Zeroes: -2.3e+03"},
        {255, 1, 0, kIdle, "Prop + integral", "Pole: 0", "Zero: -0.0007"},
    };
    for (const PidCase& c : cases) {
        const PidDescription got =
            DescribePidController(c.p, c.i, c.d, c.scales.p, c.scales.i, c.scales.d);
        const std::string where = "P=" + std::to_string(c.p) + " I=" + std::to_string(c.i) + " D="
                                  + std::to_string(c.d) + " scales " + std::to_string(c.scales.p);
        EXPECT_EQ(got.mode.toStdString(), c.mode) << where;
        EXPECT_EQ(got.poles.toStdString(), c.poles) << where;
        EXPECT_EQ(got.zeros.toStdString(), c.zeros) << where;
    }
}

}  // namespace
