// LogDelay: how late the wideband sensor reports, measured from a log. A
// fuel step (the injection moving by 8 % or more within 150 ms while the
// engine speed and the throttle hold) makes the AFR step the other way a
// little later; the time from the step to the AFR's half-way point is the
// delay, grouped by RPM band. Widget-free; ostrel-cli log-delay prints it
// as a delay curve the corrections take.
#pragma once

#include "logs/SampleFilter.h"

#include <vector>

struct DelayBand {
    double rpm = 0.0;  // the band's middle (bands 1000 RPM wide, at 1000, 2000, ...)
    int steps = 0;
    double seconds = 0.0;  // the median delay of its steps
    double spread = 0.0;   // half the range of the middle half of its steps
};

struct DelayEstimate {
    double rowsPerSecond = 0.0;
    bool tooSlow = false;  // under kLeastRowsPerSecond: a row lies further apart than the delay
    int steps = 0;
    std::vector<DelayBand> bands;

    static constexpr double kLeastRowsPerSecond = 4.0;
    // The bands as a curve (the band middles and their delays).
    DelayCurve Curve() const;
};

DelayEstimate EstimateDelay(const LogData& log);
