/*
 * Judges log rows for the fuel map corrections and adds up the usable ones per map cell.
 * FilterSamples and FilterRow both hand each row to Verdict, which finds the earlier site row
 * through DelayAt and RowNear and then runs a fixed chain of tests, the first failure naming the
 * verdict. Enrichment is the one test that needs history, so each caller supplies it as a function
 * giving the latest fast throttle opening. SampleFuelRatio and TargetAfrAtSample turn an accepted
 * pair of rows into a mixture error, and UsedSamplesPerCell spreads that, or another column, over
 * the cells around the site.
 */
#include "logs/SampleFilter.h"

#include "maps/MapModel.h"
#include "maps/TargetAfr.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Reads two bytes, low byte first: 44 followed by 1 gives 44 + 256 = 300. The caller must keep k +
// 1 inside the image.
int Word(std::span<const std::uint8_t, kImageSize> image, int k)
{
    return image[k] | (image[k + 1] << 8);
}

// What each column a correction reads can hold; anything else (a float
// overflow read as infinity, a garbled line) marks the sample unusable.
bool Within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }
// Present but not a value its column can hold ("-" is no value, not a bad one).
bool Bad(double v, double lo, double hi) { return !LogData::Missing(v) && !Within(v, lo, hi); }

// The bounds are inclusive. ParseDelayCurve also checks against kMostRpm and spells out 25000 in
// its error text, so the two must change together.
constexpr double kMostRpm = 25000.0;
constexpr double kMostLoad = 1000.0;  // kPa
constexpr double kMostAfr = 30.0;     // any wideband's range, with room
constexpr double kMostTrim = 100.0;   // % either way
constexpr double kMostInjectionMs = 100.0;
// Rows searched back for the one the sensor's delay points at.
constexpr int kMostDelayRows = 100000;

// Missing values pass here, and Verdict decides later which of them matter. The AFR is not among
// these columns because the settings choose where it is read, so Verdict checks it apart.
bool BadRow(const LogData& log, int i)
{
    return Bad(log.Value(kLogRpm, i), 0, kMostRpm) || Bad(log.Value(kLogMap, i), 0, kMostLoad)
           || Bad(log.Value(kLogTps, i), 0, 100) || Bad(log.Value(kLogWater, i), -60, 200)
           || Bad(log.Value(kLogTrim, i), -kMostTrim, kMostTrim)
           || Bad(log.Value(kLogInj, i), 0, kMostInjectionMs);
}

// The throttle held within maxTpsChange over the whole steady time before
// row i: the log must cover that time, with no silence in it, so a row just
// after the log's start or after a gap (an enrichment, a tip-in) is never
// taken for steady on the strength of one earlier row.
bool Steady(const LogData& log, int i, const CorrectionSettings& s)
{
    // Row 0 has no earlier row to compare with, and this test also keeps time[i - 1] below within
    // the log.
    if (i == 0 || log.GapBefore(i))
        return false;
    const double t = log.time[i];
    double lo = log.Value(kLogTps, i), hi = lo;
    double mapLo = log.Value(kLogMap, i), mapHi = mapLo;
    if (LogData::Missing(lo) || t - log.time[i - 1] > s.steadySeconds)
        return false;
    // Walks back through the steady time and leaves j on the first row older than it. With rows
    // every 0.2 s and 0.5 s to cover, row time 10.0 takes in 9.8 and 9.6 and stops at 9.4, which
    // proves the log reaches back far enough.
    int j = i - 1;
    for (; j >= 0 && t - log.time[j] <= s.steadySeconds; --j) {
        const double v = log.Value(kLogTps, j);
        if (LogData::Missing(v) || log.GapBefore(j + 1))
            return false;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        const double m = log.Value(kLogMap, j);
        // A missing pressure is skipped, while a missing throttle refuses the row: the throttle is
        // the main evidence of steadiness and the pressure only adds to it.
        if (!LogData::Missing(m)) {
            mapLo = std::min(mapLo, m);
            mapHi = std::max(mapHi, m);
        }
    }
    // The log began inside the steady time, or rows are missing between the
    // window's oldest row and the one before it.
    if (j < 0 || log.GapBefore(j + 1) || log.time[j + 1] - log.time[j] > s.steadySeconds)
        return false;
    // A steady throttle with the pressure still moving (the turbo spooling,
    // a gear change) is no steady engine either: the fuel on the port walls
    // lags what the injectors give.
    return hi - lo <= s.maxTpsChange && !(mapHi - mapLo > s.maxMapChange);
}

// The row whose time lies nearest t among rows 0..i, or -1 when none lies
// within tolerance or the ECU was silent between it and row i.
int RowNear(const LogData& log, int i, double t, double tolerance)
{
    int j = i;
    // Stops at the first row at or before t, or early at row 0 or the row cap; in those last two
    // cases the tolerance test below refuses a row that lies too far off.
    for (int n = 0; j > 0 && log.time[j] > t && n < kMostDelayRows; ++n) --j;
    // The row just after t may be the closer one. With rows every 0.1 s and t = 9.78 the walk ends
    // at 9.70, and 9.80 is taken because it is 0.02 away instead of 0.08. A tie keeps the earlier
    // row.
    if (j < i && std::abs(log.time[j + 1] - t) < std::abs(log.time[j] - t))
        ++j;
    // Written as a negation so that a time that is not a number is refused too.
    if (!(std::abs(log.time[j] - t) <= tolerance))
        return -1;
    for (int k = j + 1; k <= i; ++k)
        if (log.GapBefore(k))
            return -1;
    return j;
}

}  // namespace

double DelayAt(const DelayCurve& curve, double rpm)
{
    // An empty curve must be caught before front() is touched. A speed that is not finite gets the
    // first point's delay.
    if (curve.empty() || !std::isfinite(rpm))
        return curve.empty() ? 0.0 : curve.front().seconds;
    if (rpm <= curve.front().rpm)
        return curve.front().seconds;
    for (std::size_t k = 1; k < curve.size(); ++k) {
        const DelayPoint& a = curve[k - 1];
        const DelayPoint& b = curve[k];
        // The first point at or above rpm closes the segment. On the default curve 3500 RPM gives
        // 0.22 - 0.14 x 2500 / 5000 = 0.15 s. The division relies on the RPM strictly rising,
        // which ParseDelayCurve enforces.
        if (rpm <= b.rpm)
            return a.seconds + (b.seconds - a.seconds) * (rpm - a.rpm) / (b.rpm - a.rpm);
    }
    return curve.back().seconds;
}

bool ParseDelayCurve(const QString& text, DelayCurve* curve, QString* error)
{
    // Points gather in a local curve that is copied out only on success, so a failed parse leaves
    // the caller's curve as it was.
    DelayCurve out;
    const QString trimmed = text.trimmed();
    // No delay has to be asked for by one of these words; blank text ends in the error at the
    // bottom instead.
    if (trimmed == QLatin1String("0") || trimmed == QLatin1String("none")) {
        *curve = out;
        return true;
    }
    // Empty parts are dropped, so a trailing comma does no harm.
    for (const QString& part : trimmed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList pair = part.split(QLatin1Char(':'));
        bool okRpm = false, okSeconds = false;
        // A part without exactly one colon leaves both ok flags false and so falls into the error
        // below.
        const double rpm = pair.size() == 2 ? pair[0].trimmed().toDouble(&okRpm) : 0.0;
        const double seconds = pair.size() == 2 ? pair[1].trimmed().toDouble(&okSeconds) : 0.0;
        if (!okRpm || !okSeconds || !std::isfinite(rpm) || !std::isfinite(seconds) || rpm < 0
            || rpm > kMostRpm || seconds < 0 || seconds > 2.0) {
            *error =
                QStringLiteral("\"%1\" is not RPM:seconds (RPM 0 to 25000, a delay from 0 to 2 s)")
                    .arg(part.trimmed());
            return false;
        }
        // Equal speeds are refused as well, since they would make DelayAt divide by zero.
        if (!out.empty() && rpm <= out.back().rpm) {
            *error = QStringLiteral("the RPM of \"%1\" does not rise").arg(part.trimmed());
            return false;
        }
        out.push_back({rpm, seconds});
    }
    if (out.empty()) {
        *error = QStringLiteral("no RPM:seconds given");
        return false;
    }
    *curve = out;
    return true;
}

// Writes what ParseDelayCurve reads: the default curve becomes 1000:0.220,6000:0.080, and an empty
// one the word that parses back to no delay. Speeds are rounded to whole RPM and delays to
// milliseconds.
QString DelayCurveText(const DelayCurve& curve)
{
    if (curve.empty())
        return QStringLiteral("none");
    QStringList parts;
    for (const DelayPoint& p : curve)
        parts << QStringLiteral("%1:%2").arg(p.rpm, 0, 'f', 0).arg(p.seconds, 0, 'f', 3);
    return parts.join(QLatin1Char(','));
}

DelayCurve DefaultDelayCurve() { return {{1000.0, 0.22}, {6000.0, 0.08}}; }

// Raises one reason's count and leaves rows alone, which FilterSamples sets itself. There is no
// default case, so a new verdict needs a case here, a field, a line in operator+= and an entry in
// Text. Verdict does not return AfterSend; that count is for callers that add it themselves.
void SampleCounts::Add(SampleVerdict v)
{
    switch (v) {
    case SampleVerdict::Used:
        ++used;
        break;
    case SampleVerdict::BadValue:
        ++badValue;
        break;
    case SampleVerdict::Stopped:
        ++stopped;
        break;
    case SampleVerdict::Cold:
        ++cold;
        break;
    case SampleVerdict::Overrun:
        ++overrun;
        break;
    case SampleVerdict::Enrichment:
        ++enrichment;
        break;
    case SampleVerdict::Unsteady:
        ++unsteady;
        break;
    case SampleVerdict::NoAfr:
        ++noAfr;
        break;
    case SampleVerdict::AfrLimit:
        ++afrLimit;
        break;
    case SampleVerdict::NoDelayRow:
        ++noDelayRow;
        break;
    case SampleVerdict::ClosedLoop:
        ++closedLoop;
        break;
    case SampleVerdict::AfterSend:
        ++afterSend;
        break;
    case SampleVerdict::LeftOut:
        ++leftOut;
        break;
    }
}

// Sums field by field, rows included, so the totals of several logs still read as one "used of
// rows".
SampleCounts& SampleCounts::operator+=(const SampleCounts& o)
{
    rows += o.rows;
    used += o.used;
    cold += o.cold;
    unsteady += o.unsteady;
    noAfr += o.noAfr;
    stopped += o.stopped;
    overrun += o.overrun;
    enrichment += o.enrichment;
    afrLimit += o.afrLimit;
    noDelayRow += o.noDelayRow;
    closedLoop += o.closedLoop;
    afterSend += o.afterSend;
    badValue += o.badValue;
    leftOut += o.leftOut;
    return *this;
}

QString SampleCounts::Text() const
{
    const std::pair<int, const char*> reasons[] = {
        {cold, "cold"},
        {unsteady, "throttle moving"},
        {overrun, "on overrun or fuel cut"},
        {enrichment, "in acceleration enrichment"},
        {noAfr, "without an AFR"},
        {afrLimit, "AFR at the sensor's limit"},
        {stopped, "engine stopped"},
        {noDelayRow, "without a row at the sensor's delay"},
        {closedLoop, "with the closed-loop trim at work"},
        {afterSend, "while a send took effect"},
        {badValue, "with a value out of range"},
        {leftOut, "left out by the filter"},
    };
    QStringList left;
    // Reasons with a zero count are dropped, and the brackets with them when none is left: 10 rows
    // with 7 used and 3 cold read "7 of 10 samples used (3 cold)".
    for (const auto& [n, why] : reasons)
        if (n > 0)
            left << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(why));
    QString text = QStringLiteral("%1 of %2 samples used").arg(used).arg(rows);
    if (!left.isEmpty())
        text += QStringLiteral(" (%1)").arg(left.join(QStringLiteral(", ")));
    return text;
}

double TargetAfrAtSample(std::span<const std::uint8_t, kImageSize> image, double rpm, double mapKpa,
                         double tps)
{
    static constexpr double kBreakpoints[kAfrColumns] = {1000, 3000, 5000, 7000};
    const int maxMap = Word(image, kMaxMapOffset);
    // Without a maximum MAP the load is the throttle, whose full scale is 100 %. This also keeps
    // the division below away from zero.
    const double full = maxMap != 0 ? maxMap : 100.0;
    const double load = maxMap != 0 ? mapKpa : tps;
    // Turns speed and load into fractional table positions, held at the edges outside the table.
    // 4000 RPM is column 1.5; 130 kPa with a maximum of 200 is row 2.6.
    const double col = std::clamp((rpm - kBreakpoints[0]) / 2000.0, 0.0, 3.0);
    const double row = std::clamp(load * 4.0 / full, 0.0, 4.0);
    // The lower corner stops one short of the last column and row so that c + 1 and g + 1 stay in
    // the table. At 7000 RPM c is 2 and d is 1, which puts the full weight on the last column.
    const int c = std::min(2, static_cast<int>(col));
    const int g = std::min(3, static_cast<int>(row));
    const double d = col - c, e = row - g;
    // The table is stored speed by speed within each load row, in tenths of an AFR: a byte of 147
    // reads as 14.7.
    auto t = [&](int r, int k) { return image[kAfrTableOffset + r * kAfrColumns + k] / 10.0; };
    const double lower = t(g, c) * (1 - d) + t(g, c + 1) * d;
    const double upper = t(g + 1, c) * (1 - d) + t(g + 1, c + 1) * d;
    return lower * (1 - e) + upper * e;
}

namespace {

// The tuner's filter keeps row i.
bool Kept(const LogData& log, int column, int i)
{
    // Zero means false, and a value that is missing or not finite does not keep the row either.
    const double v = log.Value(column, i);
    return std::isfinite(v) && v != 0.0;
}

// A throttle opening fast enough for an acceleration enrichment between
// row i - 1 and row i.
bool Opening(const LogData& log, int i, const CorrectionSettings& s)
{
    // The row before must exist, so callers start at 1. A rise from 2 to 5 % in 0.2 s is 15 % a
    // second, above the default 10. Rows with equal times are ruled out before the division's
    // result is used.
    const double dt = log.time[i] - log.time[i - 1];
    const double rise = log.Value(kLogTps, i) - log.Value(kLogTps, i - 1);
    return !log.GapBefore(i) && dt > 0 && rise / dt > s.enrichTpsRate;
}

// The verdict of row i; lastEnrichment(j): the time of the latest fast
// opening at or before row j.
template <typename LastEnrichment>
SampleVerdict Verdict(const LogData& log, int i, std::span<const std::uint8_t, kImageSize> image,
                      int loadColumn, const CorrectionSettings& s, LastEnrichment lastEnrichment,
                      FilteredSample* f)
{
    // Both rows are set first so that each early return leaves valid indices in f.
    f->row = i;
    f->siteRow = i;
    const double afr = log.Value(s.afrColumn, i);
    // A missing AFR is not bad, so it goes on; the row is counted as NoAfr only if no earlier test
    // claims it. A cold row without an AFR therefore counts as cold.
    if (Bad(afr, 0, kMostAfr) || !std::isfinite(log.time[i]) || BadRow(log, i))
        return SampleVerdict::BadValue;
    const double rpmNow = log.Value(kLogRpm, i);
    // The delay is looked up at the speed of the reading's own row, as the site row is not known
    // yet. If that speed is missing the row serves as its own site and the Stopped test catches
    // it, unless the tuner's filter drops it first.
    if (!s.delay.empty() && !LogData::Missing(rpmNow)) {
        f->siteRow = RowNear(log, i, log.time[i] - DelayAt(s.delay, rpmNow), s.delayMatchSeconds);
        if (f->siteRow < 0) {
            // Replaces the -1 from RowNear, so a caller can index the log with siteRow whatever
            // the verdict.
            f->siteRow = i;
            return SampleVerdict::NoDelayRow;
        }
        // The site row supplies all values but the AFR, so it must pass the same range check as
        // row i.
        if (BadRow(log, f->siteRow))
            return SampleVerdict::BadValue;
    }
    const int j = f->siteRow;
    if (s.keepColumn >= 0 && !(Kept(log, s.keepColumn, i) && Kept(log, s.keepColumn, j)))
        return SampleVerdict::LeftOut;
    const double rpm = log.Value(kLogRpm, j);
    const double load = log.Value(loadColumn, j);
    if (LogData::Missing(rpm) || LogData::Missing(load) || rpm < s.minRpm)
        return SampleVerdict::Stopped;
    const double water = log.Value(kLogWater, j);
    if (LogData::Missing(water) || water < s.minWaterC)
        return SampleVerdict::Cold;
    // Overrun: a closed throttle, or the fuel cut off (the AFR then reads
    // the air, not the map).
    const double tps = log.Value(kLogTps, j);
    const double injection = log.Value(kLogInj, j);
    if ((!LogData::Missing(tps) && tps <= s.closedTps)
        || (!LogData::Missing(injection) && injection <= 0.0))
        return SampleVerdict::Overrun;
    // With no opening found the time is minus infinity, the difference is infinite and the test
    // passes over the row.
    if (log.time[j] - lastEnrichment(j) <= s.enrichHoldSeconds)
        return SampleVerdict::Enrichment;
    if (!Steady(log, j, s))
        return SampleVerdict::Unsteady;
    const double trim = log.Value(kLogTrim, j);
    if (s.excludeClosedLoop && !LogData::Missing(trim) && trim != 0.0)
        return SampleVerdict::ClosedLoop;
    if (LogData::Missing(afr))
        return SampleVerdict::NoAfr;
    // The limits themselves are refused: a reading of exactly 9.0 or 22.0 may be the sensor pinned
    // at its end, with the true mixture beyond it.
    if (afr <= s.afrRichLimit || afr >= s.afrLeanLimit)
        return SampleVerdict::AfrLimit;
    // Needs f's rows already filled in. A target of 0 in the table gives no finite ratio and ends
    // here, so a Used sample is sure to have a positive one.
    if (!(SampleFuelRatio(log, image, *f, s.afrColumn) > 0.0))
        return SampleVerdict::BadValue;
    return SampleVerdict::Used;
}

}  // namespace

std::vector<FilteredSample> FilterSamples(const LogData& log,
                                          std::span<const std::uint8_t, kImageSize> image,
                                          int loadColumn, const CorrectionSettings& s,
                                          SampleCounts* counts)
{
    const int rows = log.RowCount();
    std::vector<FilteredSample> out(static_cast<std::size_t>(rows));
    SampleCounts n;
    n.rows = rows;
    // The time of the latest throttle opening fast enough for an
    // acceleration enrichment, at or before each row.
    std::vector<double> lastEnrichment(static_cast<std::size_t>(rows), -INFINITY);
    // One forward pass carries the last opening along, so each row's lookup is a plain index
    // rather than a search.
    for (int i = 1; i < rows; ++i)
        lastEnrichment[i] = Opening(log, i, s) ? log.time[i] : lastEnrichment[i - 1];
    for (int i = 0; i < rows; ++i) {
        out[i].verdict = Verdict(
            log, i, image, loadColumn, s, [&](int j) { return lastEnrichment[j]; }, &out[i]);
        n.Add(out[i].verdict);
    }
    // The counts are replaced, not added to; a caller with several logs sums them with operator+=.
    if (counts)
        *counts = n;
    return out;
}

FilteredSample FilterRow(const LogData& log, int i, std::span<const std::uint8_t, kImageSize> image,
                         int loadColumn, const CorrectionSettings& s)
{
    FilteredSample f;
    // Searches back only as far as the enrichment hold, so a live row does not cost a pass over
    // the whole log. An older opening could not change the verdict, which is why this agrees with
    // the table in FilterSamples.
    const auto lastEnrichment = [&](int j) -> double {
        for (int k = j; k > 0 && log.time[j] - log.time[k] <= s.enrichHoldSeconds; --k)
            if (Opening(log, k, s))
                return log.time[k];
        return -INFINITY;
    };
    f.verdict = Verdict(log, i, image, loadColumn, s, lastEnrichment, &f);
    return f;
}

double SampleFuelRatio(const LogData& log, std::span<const std::uint8_t, kImageSize> image,
                       const FilteredSample& s, int afrColumn)
{
    const int j = s.siteRow;
    const double target = TargetAfrAtSample(image, log.Value(kLogRpm, j), log.Value(kLogMap, j),
                                            log.Value(kLogTps, j));
    double trim = log.Value(kLogTrim, j);
    if (LogData::Missing(trim))
        trim = 0.0;
    // The trim is multiplied in because the mixture was read with it at work. AFR 14.7 against a
    // target of 14.0 with a trim of +5 % gives 1.05 x 1.05 = 1.1025, so the map itself is about 10
    // % short.
    const double ratio = log.Value(afrColumn, s.row) / target * (1.0 + trim / 100.0);
    return std::isfinite(ratio) && ratio > 0.0 ? ratio : std::numeric_limits<double>::quiet_NaN();
}

CellSamples UsedSamplesPerCell(const std::vector<const LogData*>& logs,
                               std::span<const std::uint8_t, kImageSize> image, const MapAxes& axes,
                               int column, const CorrectionSettings& settings)
{
    CellSamples out;
    const int loadColumn = axes.LoadColumn();
    for (const LogData* log : logs) {
        // Each log is filtered on its own, so a steady time or a sensor delay does not reach
        // across from one log into another.
        for (const FilteredSample& f : FilterSamples(*log, image, loadColumn, settings)) {
            if (f.verdict != SampleVerdict::Used)
                continue;
            const int j = f.siteRow;
            double v = std::numeric_limits<double>::quiet_NaN();
            if (column == kAfrErrorColumn) {
                const double target = TargetAfrAtSample(
                    image, log->Value(kLogRpm, j), log->Value(kLogMap, j), log->Value(kLogTps, j));
                // Scales the ratio back to AFR: a ratio of 1.1025 at a target of 14.0 shows as
                // 1.435 lean.
                v = target * (SampleFuelRatio(*log, image, f, settings.afrColumn) - 1.0);
            } else if (column == kLogAfr || column == settings.afrColumn) {
                // The sensor's reading belongs to the later row, though it is credited to the
                // cells of the earlier site row.
                v = log->Value(column, f.row);
            } else if (column >= 0 && column < log->ColumnCount()) {
                v = log->Value(column, j);
            }
            SiteWeight w[4];
            const int n = SiteWeights(axes, log->Value(kLogRpm, j), log->Value(loadColumn, j), w);
            for (int k = 0; k < n; ++k) {
                // The sample's weight counts even when the column has no value there. valueWeight
                // takes only the weights behind valueSum, so dividing the two gives a mean that
                // missing values do not pull towards zero.
                out.weight[w[k].cell] += w[k].weight;
                if (std::isfinite(v)) {
                    out.valueWeight[w[k].cell] += w[k].weight;
                    out.valueSum[w[k].cell] += w[k].weight * v;
                }
            }
        }
    }
    return out;
}
