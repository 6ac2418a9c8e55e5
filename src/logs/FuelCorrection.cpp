#include "logs/FuelCorrection.h"

#include "maps/MapModel.h"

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

// One used sample as the solver sees it: its four cells with their weights
// and the fuel (raw counts) it needed, the interpolated map times its ratio.
struct Sample {
    std::uint16_t cell[4];
    float weight[4];
    float needed;
    std::uint8_t n;
};

// Rounds of weighted corrections after the first; each brings the cells
// that share samples closer to the values that meet them all. More rounds
// than this let cells with few samples, at the edge of what a log visited,
// trade their error with their neighbours (measured on the simulated
// engine's city cycle: two rounds leave the least error after two passes).
constexpr int kRounds = 2;
// No round moves a cell beyond this factor of its present value: a cell
// whose samples hardly tell (all near its neighbours) cannot run off.
constexpr double kSolveLimit = 2.0;

}  // namespace

QString CellCorrection::ConfidenceText(double minWeight) const
{
    if (weight <= 0.0)
        return QStringLiteral("no samples");
    const QString rating = !enough              ? QStringLiteral("too few samples")
                           : spread * 100 < 0.5 ? QStringLiteral("good")
                           : spread * 100 < 1.5 ? QStringLiteral("fair")
                                                : QStringLiteral("scattered");
    return QStringLiteral("%1 samples (%2 needed), \u00B1%3 %, %4")
        .arg(weight, 0, 'f', 1)
        .arg(minWeight, 0, 'f', 1)
        .arg(spread * 100.0, 0, 'f', 2)
        .arg(rating);
}

int FuelCorrection::ChangedCount() const
{
    return static_cast<int>(std::count_if(cells.begin(), cells.end(),
                                          [](const CellCorrection& c) { return c.Changed(); }));
}

int FuelCorrection::CappedCount() const
{
    return static_cast<int>(std::count_if(cells.begin(), cells.end(), [](const CellCorrection& c) {
        return c.Changed() && (c.capped || c.totalCapped);
    }));
}

FuelCorrection CorrectFuel(const LogData& log, std::span<const std::uint8_t, kImageSize> image,
                           int kind, const CorrectionSettings& settings,
                           const std::optional<std::array<std::uint8_t, kImageSize>>& start)
{
    return CorrectFuel(std::vector<const LogData*>{&log}, image, kind, settings, start);
}

FuelCorrection CorrectFuel(const std::vector<const LogData*>& logs,
                           std::span<const std::uint8_t, kImageSize> image, int kind,
                           const CorrectionSettings& settings,
                           const std::optional<std::array<std::uint8_t, kImageSize>>& start)
{
    FuelCorrection out;
    out.kind = kind;
    out.settings = settings;
    out.axes = MapAxesOf(image, kind);
    out.logs = static_cast<int>(logs.size());
    std::array<double, kLogMapCells> time{}, sum{}, sumSq{}, sumW2{};
    for (int c = 0; c < kLogMapCells; ++c) {
        out.cells[c].present = Word(image, MapCellOffset(kind, c / kLoadSites, c % kLoadSites));
        out.cells[c].proposed = out.cells[c].present;
        time[c] = out.cells[c].present & 0xFFFE;
    }

    std::vector<Sample> samples;
    const int loadColumn = out.axes.LoadColumn();
    for (const LogData* log : logs) {
        SampleCounts counts;
        const std::vector<FilteredSample> filtered =
            FilterSamples(*log, image, loadColumn, settings, &counts);
        out.counts += counts;
        samples.reserve(samples.size() + static_cast<std::size_t>(counts.used));
        for (const FilteredSample& f : filtered) {
            if (f.verdict != SampleVerdict::Used)
                continue;
            const double ratio = SampleFuelRatio(*log, image, f);
            SiteWeight w[4];
            const int k = SiteWeights(out.axes, log->Value(kLogRpm, f.siteRow),
                                      log->Value(loadColumn, f.siteRow), w);
            Sample s{};
            s.n = static_cast<std::uint8_t>(k);
            double delivered = 0.0;
            for (int j = 0; j < k; ++j) {
                const int c = w[j].cell;
                s.cell[j] = static_cast<std::uint16_t>(c);
                s.weight[j] = static_cast<float>(w[j].weight);
                delivered += w[j].weight * time[c];
                out.cells[c].weight += w[j].weight;
                sum[c] += w[j].weight * ratio;
                sumSq[c] += w[j].weight * ratio * ratio;
                sumW2[c] += w[j].weight * w[j].weight;
            }
            s.needed = static_cast<float>(delivered * ratio);
            if (delivered > 0.0)
                samples.push_back(s);
        }
    }

    // The first round: each cell's weighted mean ratio; then rounds that
    // take the neighbours' share of each sample into account.
    std::array<double, kLogMapCells> factor;
    factor.fill(1.0);
    for (int c = 0; c < kLogMapCells; ++c) {
        CellCorrection& cell = out.cells[c];
        if (cell.weight <= 0.0)
            continue;
        const double mean = sum[c] / cell.weight;
        cell.factor = mean;
        const double variance = std::max(0.0, sumSq[c] / cell.weight - mean * mean);
        cell.spread = std::sqrt(variance / (cell.weight * cell.weight / sumW2[c]));
        if (std::isfinite(mean) && mean > 0.0 && time[c] > 0.0)
            factor[c] = std::clamp(mean, 1.0 / kSolveLimit, kSolveLimit);
    }
    std::array<double, kLogMapCells> num{}, den{};
    for (int round = 0; round < kRounds; ++round) {
        num.fill(0.0);
        den.fill(0.0);
        for (const Sample& s : samples) {
            double predicted = 0.0;
            for (int j = 0; j < s.n; ++j)
                predicted += s.weight[j] * time[s.cell[j]] * factor[s.cell[j]];
            if (!(predicted > 0.0))
                continue;
            const double q = s.needed / predicted;
            for (int j = 0; j < s.n; ++j) {
                num[s.cell[j]] += s.weight[j] * q;
                den[s.cell[j]] += s.weight[j];
            }
        }
        // A cell with few samples moves less in each round: what the samples
        // do not pin down stays near its own mean.
        for (int c = 0; c < kLogMapCells; ++c)
            if (den[c] > 0.0 && time[c] > 0.0 && std::isfinite(num[c] / den[c])) {
                const double trust = den[c] / (den[c] + std::max(1.0, settings.minWeight));
                factor[c] = std::clamp(factor[c] * std::pow(num[c] / den[c], trust),
                                       1.0 / kSolveLimit, kSolveLimit);
            }
    }

    // Cells with enough samples take part; a blend towards the neighbours'
    // proposals (weighted by their samples) smooths what noise left.
    for (int c = 0; c < kLogMapCells; ++c) {
        CellCorrection& cell = out.cells[c];
        cell.enough = cell.weight >= settings.minWeight && time[c] > 0.0 && std::isfinite(factor[c])
                      && factor[c] > 0.0;
    }
    std::array<double, kLogMapCells> blended = factor;
    const double smooth = std::clamp(settings.smoothPercent, 0.0, 100.0) / 100.0;
    if (smooth > 0.0) {
        for (int c = 0; c < kLogMapCells; ++c) {
            if (!out.cells[c].enough)
                continue;
            const int r = c / kLoadSites, l = c % kLoadSites;
            double w = 0.0, wf = 0.0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dl = -1; dl <= 1; ++dl) {
                    const int rr = r + dr, ll = l + dl;
                    if ((dr == 0 && dl == 0) || rr < 0 || rr >= kRpmSites || ll < 0
                        || ll >= kLoadSites)
                        continue;
                    const CellCorrection& n = out.cells[rr * kLoadSites + ll];
                    if (!n.enough)
                        continue;
                    w += n.weight;
                    wf += n.weight * factor[rr * kLoadSites + ll];
                }
            if (w > 0.0)
                blended[c] = (1.0 - smooth) * factor[c] + smooth * wf / w;
        }
    }

    const double pass = std::max(0.0, settings.capPercent) / 100.0;
    const double total = std::max(0.0, settings.totalPercent) / 100.0;
    for (int c = 0; c < kLogMapCells; ++c) {
        CellCorrection& cell = out.cells[c];
        if (!cell.enough)
            continue;
        const double f = blended[c];
        cell.factor = f;
        // Within the deadband the map is as right as the log can tell.
        if (!std::isfinite(f) || std::abs(f - 1.0) * 100.0 < settings.deadbandPercent)
            continue;
        const double t = time[c];
        const double origin =
            start ? (Word(*start, MapCellOffset(kind, c / kLoadSites, c % kLoadSites)) & 0xFFFE)
                  : t;
        double wanted = t * f;
        if (wanted > t * (1.0 + pass) || wanted < t * (1.0 - pass)) {
            wanted = std::clamp(wanted, t * (1.0 - pass), t * (1.0 + pass));
            cell.capped = true;
        }
        // Against the starting map: no further out than the total allows,
        // and a cell already beyond it (edited by hand) only comes back.
        const double hi = std::max(t, origin * (1.0 + total)),
                     lo = std::min(t, origin * (1.0 - total));
        const double limited = std::clamp(wanted, std::min(lo, hi), hi);
        if (limited != wanted) {
            cell.totalCapped = true;
            wanted = limited;
        }
        if (std::abs(wanted / t - 1.0) * 100.0 < settings.deadbandPercent)
            continue;
        const int value = std::clamp(RoundHalfEven(wanted), 0, kFuelMax) & 0xFFFE;
        cell.proposed = value | 1;  // corrected from measurements: tuned
        cell.changePercent = (static_cast<double>(value) / t - 1.0) * 100.0;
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
    const QString limit = cell.totalCapped ? QStringLiteral(", at the total limit")
                          : cell.capped    ? QStringLiteral(", capped")
                                           : QString();
    return QStringLiteral("%1 RPM %2, %3 %4: %5 -> %6 (%7%8 %), %9 samples%10")
        .arg(MapName(correction.kind))
        .arg(r * correction.axes.rpmStep)
        .arg(load, correction.axes.LoadUnit(), Ms(cell.present), Ms(cell.proposed))
        .arg(cell.changePercent >= 0 ? QStringLiteral("+") : QString())
        .arg(cell.changePercent, 0, 'f', 1)
        .arg(cell.weight, 0, 'f', 1)
        .arg(limit);
}
