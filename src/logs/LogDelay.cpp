#include "logs/LogDelay.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr double kLeastStep = 0.08;     // of the injection time
constexpr double kStepWithin = 0.15;    // s
constexpr double kSteadyBefore = 0.5;   // s of steady injection, speed and throttle before
constexpr double kSettledFrom = 0.5;    // the AFR's new level, from this long after the step
constexpr double kSettledTo = 1.0;      // to this
constexpr double kMostDelay = 0.5;      // a half-way point later than this is no answer
constexpr double kLeastAfrStep = 0.03;  // the AFR must move by this part at least
constexpr double kSteadyRpm = 0.03;     // the speed within 3 % ...
constexpr double kSteadyTps = 2.0;      // ... and the throttle within 2 % points
constexpr double kSteadyInjection = 0.03;

struct Window {
    double lo = INFINITY, hi = -INFINITY, sum = 0;
    int n = 0;
    void Add(double v)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
        ++n;
    }
    double Mean() const { return n ? sum / n : NAN; }
};

bool Finite(double v) { return std::isfinite(v); }

// The values of column over rows whose time lies in [from, to], none
// across a gap; false when a row lacks a value or a gap lies in it.
bool Over(const LogData& log, int column, int near, double from, double to, Window* w)
{
    int i = near;
    while (i > 0 && log.time[i - 1] >= from) --i;
    for (; i < log.RowCount() && log.time[i] <= to; ++i) {
        if (log.time[i] < from)
            continue;
        if (i > 0 && log.GapBefore(i) && log.time[i - 1] >= from)
            return false;
        const double v = log.Value(column, i);
        if (!Finite(v))
            return false;
        w->Add(v);
    }
    return w->n > 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

DelayCurve DelayEstimate::Curve() const
{
    DelayCurve c;
    for (const DelayBand& b : bands) c.push_back({b.rpm, b.seconds});
    return c;
}

DelayEstimate EstimateDelay(const LogData& log)
{
    DelayEstimate out;
    const int rows = log.RowCount();
    double span = 0.0;
    int intervals = 0;
    for (int i = 1; i < rows; ++i) {
        const double dt = log.time[i] - log.time[i - 1];
        if (log.GapBefore(i) || !(dt > 0) || dt > 5.0)
            continue;
        span += dt;
        ++intervals;
    }
    out.rowsPerSecond = span > 0 ? intervals / span : 0.0;
    out.tooSlow = out.rowsPerSecond < DelayEstimate::kLeastRowsPerSecond;
    if (out.tooSlow)
        return out;

    std::map<int, std::vector<double>> byBand;
    for (int i = 1; i < rows;) {
        // The row before the step, the latest within kStepWithin of row i.
        int b = i - 1;
        const double inj = log.Value(kLogInj, i), was = log.Value(kLogInj, b);
        const double t = log.time[i];
        if (log.GapBefore(i) || !Finite(inj) || !Finite(was) || inj <= 0 || was <= 0
            || t - log.time[b] > kStepWithin || std::abs(inj / was - 1.0) < kLeastStep) {
            ++i;
            continue;
        }
        // The step happened between the two rows; take the middle.
        const double ts = 0.5 * (t + log.time[b]);
        Window injBefore, rpm, tps, injAfter, afrBefore, afrAfter;
        const bool steady = Over(log, kLogInj, b, ts - kSteadyBefore, ts, &injBefore)
                            && Over(log, kLogInj, i, ts, ts + kSettledTo, &injAfter)
                            && Over(log, kLogRpm, b, ts - kSteadyBefore, ts + kSettledTo, &rpm)
                            && Over(log, kLogTps, b, ts - kSteadyBefore, ts + kSettledTo, &tps)
                            && Over(log, kLogAfr, b, ts - kSteadyBefore, ts, &afrBefore)
                            && Over(log, kLogAfr, i, ts + kSettledFrom, ts + kSettledTo, &afrAfter)
                            && injBefore.hi <= injBefore.lo * (1 + kSteadyInjection)
                            && injAfter.hi <= injAfter.lo * (1 + kSteadyInjection)
                            && rpm.hi <= rpm.lo * (1 + kSteadyRpm) && tps.hi - tps.lo <= kSteadyTps;
        const double a0 = afrBefore.Mean(), a1 = afrAfter.Mean();
        if (!steady || !(std::abs(a1 / a0 - 1.0) >= kLeastAfrStep)
            || (a1 - a0) * (inj - was) > 0) {  // more fuel must read richer
            ++i;
            continue;
        }
        // The AFR's half-way point, linear between rows.
        const double half = 0.5 * (a0 + a1);
        double cross = NAN;
        for (int k = b; k + 1 < rows && log.time[k] <= ts + kMostDelay; ++k) {
            const double u = log.Value(kLogAfr, k), v = log.Value(kLogAfr, k + 1);
            if ((u - half) * (v - half) <= 0 && u != v && log.time[k + 1] >= ts) {
                cross = log.time[k] + (log.time[k + 1] - log.time[k]) * (half - u) / (v - u);
                break;
            }
        }
        if (Finite(cross) && cross >= ts) {
            const int band = std::max(1, static_cast<int>(std::lround(rpm.Mean() / 1000.0)));
            byBand[band].push_back(cross - ts);
            ++out.steps;
        }
        // The next step lies after this one has settled.
        while (i < rows && log.time[i] < ts + kSettledTo) ++i;
    }
    for (auto& [band, delays] : byBand) {
        DelayBand d;
        d.rpm = band * 1000.0;
        d.steps = static_cast<int>(delays.size());
        d.seconds = Median(delays);
        std::sort(delays.begin(), delays.end());
        const std::size_t n = delays.size();
        d.spread = 0.5 * (delays[(3 * n) / 4 < n ? (3 * n) / 4 : n - 1] - delays[n / 4]);
        out.bands.push_back(d);
    }
    return out;
}
