#include "logs/FuelCorrection.h"

#include "maps/MapModel.h"
#include "maps/TargetAfr.h"

#include <algorithm>
#include <cmath>

namespace {

int Word(std::span<const std::uint8_t, kImageSize> image, int k)
{
    return image[k] | (image[k + 1] << 8);
}

QString Ms(int raw)
{
    const int us = FuelMicros(raw);
    return QStringLiteral("%1.%2 ms").arg(us / 1000).arg(us % 1000, 3, 10, QLatin1Char('0'));
}

// The throttle held within maxTpsChange over the whole steady time before
// row i: the log must cover that time, with no silence in it, so a row just
// after the log's start or after a gap (an enrichment, a tip-in) is never
// taken for steady on the strength of one earlier row.
bool Steady(const LogData& log, int i, const CorrectionSettings& s)
{
    if (i == 0 || log.GapBefore(i))
        return false;
    const double t = log.time[i];
    double lo = log.Value(kLogTps, i), hi = lo;
    if (LogData::Missing(lo) || t - log.time[i - 1] > s.steadySeconds)
        return false;
    int j = i - 1;
    for (; j >= 0 && t - log.time[j] <= s.steadySeconds; --j) {
        const double v = log.Value(kLogTps, j);
        if (LogData::Missing(v) || log.GapBefore(j))
            return false;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The log began inside the steady time, or rows are missing between the
    // window's oldest row and the one before it.
    if (j < 0 || log.time[j + 1] - log.time[j] > s.steadySeconds)
        return false;
    return hi - lo <= s.maxTpsChange;
}

// What each column a correction reads can hold; anything else (a float
// overflow read as infinity, a garbled line) marks the sample unusable.
bool Within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

constexpr double kMostRpm = 25000.0;
constexpr double kMostLoad = 1000.0;  // kPa or % throttle
constexpr double kLeastAfr = 5.0;     // a wideband sensor's range, with room
constexpr double kMostAfr = 30.0;
constexpr double kMostTrim = 100.0;  // % either way

}  // namespace

int FuelCorrection::ChangedCount() const
{
    return static_cast<int>(std::count_if(cells.begin(), cells.end(),
                                          [](const CellCorrection& c) { return c.Changed(); }));
}

double TargetAfrAtSample(std::span<const std::uint8_t, kImageSize> image, double rpm, double mapKpa,
                         double tps)
{
    static constexpr double kBreakpoints[kAfrColumns] = {1000, 3000, 5000, 7000};
    const int maxMap = Word(image, kMaxMapOffset);
    const double full = maxMap != 0 ? maxMap : 100.0;
    const double load = maxMap != 0 ? mapKpa : tps;
    const double col = std::clamp((rpm - kBreakpoints[0]) / 2000.0, 0.0, 3.0);
    const double row = std::clamp(load * 4.0 / full, 0.0, 4.0);
    const int c = std::min(2, static_cast<int>(col));
    const int g = std::min(3, static_cast<int>(row));
    const double d = col - c, e = row - g;
    auto t = [&](int r, int k) { return image[kAfrTableOffset + r * kAfrColumns + k] / 10.0; };
    const double lower = t(g, c) * (1 - d) + t(g, c + 1) * d;
    const double upper = t(g + 1, c) * (1 - d) + t(g + 1, c + 1) * d;
    return lower * (1 - e) + upper * e;
}

FuelCorrection CorrectFuel(const LogData& log, std::span<const std::uint8_t, kImageSize> image,
                           int kind, const CorrectionSettings& settings)
{
    FuelCorrection out;
    out.kind = kind;
    out.settings = settings;
    out.axes = MapAxesOf(image, kind);
    const int loadColumn = out.axes.LoadColumn();
    std::array<double, kLogMapCells> sum{}, sumSq{}, sumW2{};
    SampleCounts& n = out.counts;
    n.rows = log.RowCount();
    for (int i = 0; i < log.RowCount(); ++i) {
        const double rpm = log.Value(kLogRpm, i);
        const double load = log.Value(loadColumn, i);
        const double water = log.Value(kLogWater, i);
        const double afr = log.Value(kLogAfr, i);
        double trim = log.Value(kLogTrim, i);
        if (LogData::Missing(trim))
            trim = 0.0;
        // A value present but not one its column can hold: nothing of the
        // sample is believed.
        const auto bad = [](double v, double lo, double hi) {
            return !LogData::Missing(v) && !Within(v, lo, hi);
        };
        if (bad(rpm, 0, kMostRpm) || bad(load, 0, kMostLoad) || bad(water, -60, 200)
            || bad(afr, kLeastAfr, kMostAfr) || !Within(trim, -kMostTrim, kMostTrim)) {
            ++n.badValue;
            continue;
        }
        if (LogData::Missing(rpm) || LogData::Missing(load) || rpm < settings.minRpm) {
            ++n.stopped;
            continue;
        }
        if (LogData::Missing(water) || water < settings.minWaterC) {
            ++n.cold;
            continue;
        }
        // Overrun: a closed throttle, or the fuel cut off (the AFR then reads
        // the air, not the map).
        const double tps = log.Value(kLogTps, i);
        const double injection = log.Value(kLogInj, i);
        if ((!LogData::Missing(tps) && tps <= settings.closedTps)
            || (!LogData::Missing(injection) && injection <= 0.0)) {
            ++n.overrun;
            continue;
        }
        const double target =
            TargetAfrAtSample(image, rpm, log.Value(kLogMap, i), log.Value(kLogTps, i));
        if (LogData::Missing(afr) || afr <= 0.0 || !(target > 0.0)) {
            ++n.noAfr;
            continue;
        }
        if (!Steady(log, i, settings)) {
            ++n.unsteady;
            continue;
        }
        const double ratio = afr / target * (1.0 + trim / 100.0);
        if (!std::isfinite(ratio) || !(ratio > 0.0)) {
            ++n.badValue;
            continue;
        }
        ++n.used;
        SiteWeight w[4];
        const int k = SiteWeights(out.axes, rpm, load, w);
        for (int j = 0; j < k; ++j) {
            const int c = w[j].cell;
            out.cells[c].weight += w[j].weight;
            sum[c] += w[j].weight * ratio;
            sumSq[c] += w[j].weight * ratio * ratio;
            sumW2[c] += w[j].weight * w[j].weight;
        }
    }

    const double cap = std::max(0.0, settings.capPercent) / 100.0;
    for (int c = 0; c < kLogMapCells; ++c) {
        CellCorrection& cell = out.cells[c];
        const int r = c / kLoadSites, l = c % kLoadSites;
        cell.present = Word(image, MapCellOffset(kind, r, l));
        cell.proposed = cell.present;
        if (cell.weight <= 0.0)
            continue;
        cell.factor = sum[c] / cell.weight;
        const double variance = std::max(0.0, sumSq[c] / cell.weight - cell.factor * cell.factor);
        const double effective = cell.weight * cell.weight / sumW2[c];
        cell.spread = std::sqrt(variance / effective);
        cell.enough = cell.weight >= settings.minWeight;
        if (!cell.enough)
            continue;
        double factor = cell.factor;
        // A mean that is not a finite positive number proposes nothing
        // (and NaN would pass every comparison of the cap below).
        if (!std::isfinite(factor) || !(factor > 0.0)) {
            cell.enough = false;
            continue;
        }
        // Within the deadband the map is as right as the log can tell.
        if (std::abs(factor - 1.0) * 100.0 < settings.deadbandPercent)
            continue;
        if (factor > 1.0 + cap || factor < 1.0 - cap) {
            factor = std::clamp(factor, 1.0 - cap, 1.0 + cap);
            cell.capped = true;
        }
        const int time = cell.present & 0xFFFE;
        const int value = std::clamp(RoundHalfEven(time * factor), 0, kFuelMax) & 0xFFFE;
        cell.proposed = value | 1;  // corrected from measurements: tuned
        cell.changePercent = time > 0 ? (static_cast<double>(value) / time - 1.0) * 100.0 : 0.0;
    }
    return out;
}

void ApplyCorrection(const FuelCorrection& correction, std::span<std::uint8_t, kImageSize> image)
{
    for (int c = 0; c < kLogMapCells; ++c) {
        const CellCorrection& cell = correction.cells[c];
        if (!cell.Changed())
            continue;
        const int k = MapCellOffset(correction.kind, c / kLoadSites, c % kLoadSites);
        image[k] = static_cast<std::uint8_t>(cell.proposed & 0xFF);
        image[k + 1] = static_cast<std::uint8_t>(cell.proposed >> 8);
    }
}

QString CorrectionLine(const FuelCorrection& correction, int c)
{
    const CellCorrection& cell = correction.cells[c];
    const int r = c / kLoadSites, l = c % kLoadSites;
    const QString load = QString::number(correction.axes.LoadNameOfSite(l));
    return QStringLiteral("%1 RPM %2, %3 %4: %5 -> %6 (%7%8 %), %9 samples%10")
        .arg(MapName(correction.kind))
        .arg(r * correction.axes.rpmStep)
        .arg(load, correction.axes.LoadUnit(), Ms(cell.present), Ms(cell.proposed))
        .arg(cell.changePercent >= 0 ? QStringLiteral("+") : QString())
        .arg(cell.changePercent, 0, 'f', 1)
        .arg(cell.weight, 0, 'f', 1)
        .arg(cell.capped ? QStringLiteral(", capped") : QString());
}
