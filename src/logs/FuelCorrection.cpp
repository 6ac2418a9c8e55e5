/*
 * Works out new fuel map cells from logged samples. CorrectFuel filters each log and has
 * CorrectionSamples::Add turn the used samples into the fuel they needed; SolveCorrection finds a
 * factor for each cell, smooths it, applies the limits and rounds. The image is only read up to
 * there: ApplyCorrection writes the changed cells, and CorrectionLine puts one into words. Samples
 * hold an amount of fuel, not a ratio, so the same set can be solved again against a map that has
 * changed since.
 */
#include "logs/FuelCorrection.h"

#include "maps/MapModel.h"

#include <algorithm>
#include <cmath>

namespace {

int Word(std::span<const std::uint8_t, kImageSize> image, int k)
{
    // The low byte comes first: 0x34 followed by 0x12 gives 0x1234. k + 1 must lie inside the
    // image as well.
    return image[k] | (image[k + 1] << 8);
}

QString Ms(int raw)
{
    const int us = FuelMicros(raw);
    // The remainder is padded to three digits: 2056 microseconds read "2.056 ms", where without
    // the zeros they would read "2.56 ms".
    return QStringLiteral("%1.%2 ms").arg(us / 1000).arg(us % 1000, 3, 10, QLatin1Char('0'));
}

// No round moves a cell beyond this factor of its present value: a cell
// whose samples hardly tell (all near its neighbours) cannot run off.
constexpr double kSolveLimit = 2.0;

}  // namespace

QString CellCorrection::ConfidenceText(double minWeight) const
{
    if (weight <= 0.0)
        return QStringLiteral("no samples");
    // spread is a fraction, so 0.012 is 1.2 % and rates "fair". Too few samples comes first, since
    // a small spread among a handful of samples proves little.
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
    // SolveCorrection can mark a cell as limited and still leave it as it was, so only changed
    // cells are counted here.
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

void CorrectionSamples::Add(const LogData& log, const FilteredSample& f,
                            std::span<const std::uint8_t, kImageSize> image, const MapAxes& axes,
                            int kind, int afrColumn)
{
    const double ratio = SampleFuelRatio(log, image, f, afrColumn);
    // The negated test drops a NaN ratio along with zero and negative ones.
    if (!(ratio > 0.0))
        return;
    SiteWeight w[4];
    const int k = SiteWeights(axes, log.Value(kLogRpm, f.siteRow),
                              log.Value(axes.LoadColumn(), f.siteRow), w);
    Sample s{};
    s.n = static_cast<std::uint8_t>(k);
    // The map's fuel at the sample's point, as the weighted sum of the cells around it. The lowest
    // bit of a word marks a tuned cell and is masked off. Two cells of 1000 and 1200 at weight 0.5
    // each deliver 1100; a ratio of 1.1 then stores 1210 as needed.
    double delivered = 0.0;
    for (int j = 0; j < k; ++j) {
        s.cell[j] = static_cast<std::uint16_t>(w[j].cell);
        s.weight[j] = static_cast<float>(w[j].weight);
        delivered +=
            w[j].weight
            * (Word(image, MapCellOffset(kind, w[j].cell / kLoadSites, w[j].cell % kLoadSites))
               & 0xFFFE);
    }
    s.needed = static_cast<float>(delivered * ratio);
    // SolveCorrection divides by delivered fuel and sums the needed amounts, so a sample without
    // fuel, or one that overflows a float, is not stored.
    if (delivered > 0.0 && std::isfinite(s.needed))
        samples_.push_back(s);
}

int CorrectionSamples::DropCell(int cell)
{
    // A sample goes entirely when the cell had a share in it, so the neighbours lose it too. A
    // cell listed with weight zero does not count as a share. The result is the number of samples
    // removed.
    const auto before = samples_.size();
    std::erase_if(samples_, [cell](const Sample& s) {
        for (int j = 0; j < s.n; ++j)
            if (s.cell[j] == cell && s.weight[j] > 0.0f)
                return true;
        return false;
    });
    return static_cast<int>(before - samples_.size());
}

double CorrectionSamples::Weight(int cell) const
{
    // Adds up the cell's shares, not whole samples: shares of 0.25 and 0.5 make 0.75.
    double w = 0.0;
    for (const Sample& s : samples_)
        for (int j = 0; j < s.n; ++j)
            if (s.cell[j] == cell)
                w += s.weight[j];
    return w;
}

FuelCorrection CorrectFuel(const std::vector<const LogData*>& logs,
                           std::span<const std::uint8_t, kImageSize> image, int kind,
                           const CorrectionSettings& settings,
                           const std::optional<std::array<std::uint8_t, kImageSize>>& start)
{
    // Add reads the delivered fuel from this one image for each log, so the logs are expected to
    // have been recorded on it.
    const MapAxes axes = MapAxesOf(image, kind);
    CorrectionSamples samples;
    SampleCounts total;
    for (const LogData* log : logs) {
        SampleCounts counts;
        const std::vector<FilteredSample> filtered =
            FilterSamples(*log, image, axes.LoadColumn(), settings, &counts);
        total += counts;
        samples.Reserve(samples.Size() + static_cast<std::size_t>(counts.used));
        for (const FilteredSample& f : filtered)
            if (f.verdict == SampleVerdict::Used)
                samples.Add(*log, f, image, axes, kind, settings.afrColumn);
    }
    FuelCorrection out = SolveCorrection(samples, image, kind, settings, start);
    // SolveCorrection sees samples only, so the filter's counts and the number of logs are filled
    // in after it returns.
    out.counts = total;
    out.logs = static_cast<int>(logs.size());
    return out;
}

FuelCorrection SolveCorrection(const CorrectionSamples& samples,
                               std::span<const std::uint8_t, kImageSize> image, int kind,
                               const CorrectionSettings& settings,
                               const std::optional<std::array<std::uint8_t, kImageSize>>& start,
                               const std::array<bool, kLogMapCells>* locked)
{
    FuelCorrection out;
    out.kind = kind;
    out.settings = settings;
    out.axes = MapAxesOf(image, kind);
    // For each cell: the present fuel without its flag bit, then the weighted sums of the ratios,
    // of their squares and of the squared weights, from which the mean and the spread follow.
    std::array<double, kLogMapCells> time{}, sum{}, sumSq{}, sumW2{};
    for (int c = 0; c < kLogMapCells; ++c) {
        out.cells[c].present = Word(image, MapCellOffset(kind, c / kLoadSites, c % kLoadSites));
        out.cells[c].proposed = out.cells[c].present;
        time[c] = out.cells[c].present & 0xFFFE;
    }
    // Each sample's ratio against the map as it is now (a sample taken on
    // an earlier map keeps the fuel it needed).
    for (const CorrectionSamples::Sample& s : samples.All()) {
        double delivered = 0.0;
        for (int j = 0; j < s.n; ++j) delivered += s.weight[j] * time[s.cell[j]];
        if (!(delivered > 0.0))
            continue;
        // A sample that needed 1210 gives 1.1 on a map delivering 1100, but 1.0 once the map
        // delivers 1210, so a correction already applied is not asked for twice.
        const double ratio = s.needed / delivered;
        for (int j = 0; j < s.n; ++j) {
            const int c = s.cell[j];
            const double w = s.weight[j];
            out.cells[c].weight += w;
            sum[c] += w * ratio;
            sumSq[c] += w * ratio * ratio;
            sumW2[c] += w * w;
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
        // Rounding can push this difference slightly below zero, where the square root would give
        // NaN.
        const double variance = std::max(0.0, sumSq[c] / cell.weight - mean * mean);
        // The squared weight over sumW2 is the effective number of samples: four shares of 0.5
        // give 4 / 1 = 4. The spread is thus the standard error of the mean and shrinks as samples
        // come in.
        cell.spread = std::sqrt(variance / (cell.weight * cell.weight / sumW2[c]));
        // A locked cell keeps its value: the samples around it are met
        // by the cells that may change.
        if (std::isfinite(mean) && mean > 0.0 && time[c] > 0.0 && !(locked && (*locked)[c]))
            factor[c] = std::clamp(mean, 1.0 / kSolveLimit, kSolveLimit);
    }
    std::array<double, kLogMapCells> num{}, den{};
    // Factors change only after all samples of a round are read, so the order of the samples and
    // cells does not steer the result. With zero rounds the clamped mean ratios stand.
    for (int round = 0; round < std::clamp(settings.solveRounds, 0, 50); ++round) {
        num.fill(0.0);
        den.fill(0.0);
        for (const CorrectionSamples::Sample& s : samples.All()) {
            double predicted = 0.0;
            for (int j = 0; j < s.n; ++j)
                predicted += s.weight[j] * time[s.cell[j]] * factor[s.cell[j]];
            if (!(predicted > 0.0))
                continue;
            // How far the present factors miss this sample: 1 meets it, 1.05 means it needs 5 %
            // more. Each cell takes part in that by its share.
            const double q = s.needed / predicted;
            for (int j = 0; j < s.n; ++j) {
                num[s.cell[j]] += s.weight[j] * q;
                den[s.cell[j]] += s.weight[j];
            }
        }
        // A cell with few samples moves less in each round: what the samples
        // do not pin down stays near its own mean.
        for (int c = 0; c < kLogMapCells; ++c)
            if (den[c] > 0.0 && time[c] > 0.0 && std::isfinite(num[c] / den[c])
                && !(locked && (*locked)[c])) {
                // With minWeight 5, a cell of weight 5 has a trust of 0.5, so a miss of 1.21 moves
                // its factor by 1.1; at weight 45 the trust is 0.9.
                const double trust = den[c] / (den[c] + std::max(1.0, settings.minWeight));
                factor[c] = std::clamp(factor[c] * std::pow(num[c] / den[c], trust),
                                       1.0 / kSolveLimit, kSolveLimit);
            }
    }

    // Cells with enough samples take part; a blend towards the neighbours'
    // proposals (weighted by their samples) smooths what noise left.
    for (int c = 0; c < kLogMapCells; ++c) {
        CellCorrection& cell = out.cells[c];
        // Settled for all cells before smoothing, which reads the neighbours' flags too. A cell
        // with no present fuel stays out, as the percentages below divide by it.
        cell.enough = cell.weight >= settings.minWeight && time[c] > 0.0 && std::isfinite(factor[c])
                      && factor[c] > 0.0;
    }
    // The blend goes into a copy so that each cell reads its neighbours' unsmoothed factors; in
    // place, the result would depend on the order of the cells.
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
                    // Neighbours beyond the map's edge are skipped, so a corner cell has three at
                    // most and nothing wraps to the next row.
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
            // At 25 % smoothing, a factor of 1.08 among neighbours averaging 1.04 becomes 1.07.
            // With no neighbour that has enough samples the cell keeps its own factor.
            if (w > 0.0)
                blended[c] = (1.0 - smooth) * factor[c] + smooth * wf / w;
        }
    }

    const double pass = std::max(0.0, settings.capPercent) / 100.0;
    const double total = std::max(0.0, settings.totalPercent) / 100.0;
    for (int c = 0; c < kLogMapCells; ++c) {
        CellCorrection& cell = out.cells[c];
        if (!cell.enough || cell.locked)
            continue;
        const double f = blended[c];
        // Stored before the deadband test, so the smoothed factor can be read even for a cell that
        // stays as it is.
        cell.factor = f;
        // Within the deadband the map is as right as the log can tell.
        if (!std::isfinite(f) || std::abs(f - 1.0) * 100.0 < settings.deadbandPercent)
            continue;
        const double t = time[c];
        // Without a starting map the total limit counts from the present value, like the cap of a
        // single pass.
        const double origin =
            start ? (Word(*start, MapCellOffset(kind, c / kLoadSites, c % kLoadSites)) & 0xFFFE)
                  : t;
        double wanted = t * f;
        if (wanted > t * (1.0 + pass) || wanted < t * (1.0 - pass)) {
            // A present value of 1000 with a factor of 1.2 and a cap of 10 % ends at 1100 instead
            // of 1200.
            wanted = std::clamp(wanted, t * (1.0 - pass), t * (1.0 + pass));
            cell.capped = true;
        }
        // Against the starting map: no further out than the total allows,
        // and a cell already beyond it (edited by hand) only comes back.
        const double hi = std::max(t, origin * (1.0 + total)),
                     lo = std::min(t, origin * (1.0 - total));
        // With an origin of 1000 and a total of 15 %, a cell at 1100 that wants 1210 stops at
        // 1150. One already at 1300 cannot rise further, but may come down.
        const double limited = std::clamp(wanted, std::min(lo, hi), hi);
        if (limited != wanted) {
            cell.totalCapped = true;
            wanted = limited;
        }
        // Tested again because the limits may have left next to nothing of the change, as for a
        // cell already at its total limit.
        if (std::abs(wanted / t - 1.0) * 100.0 < settings.deadbandPercent)
            continue;
        // Clearing the lowest bit makes room for the flag: 1211.2 rounds to 1211, becomes 1210 and
        // is stored as 1211.
        const int value = std::clamp(RoundHalfEven(wanted), 0, kFuelMax) & 0xFFFE;
        cell.proposed = value | 1;  // corrected from measurements: tuned
        // Taken from the rounded value, so it tells the change really proposed, not the one
        // wanted.
        cell.changePercent = (static_cast<double>(value) / t - 1.0) * 100.0;
    }
    return out;
}

void ApplyCorrection(const FuelCorrection& correction, std::span<std::uint8_t, kImageSize> image)
{
    for (int c = 0; c < kLogMapCells; ++c) {
        const CellCorrection& cell = correction.cells[c];
        // Unchanged cells keep what the image holds, so it should match the map the correction was
        // solved against.
        if (!cell.Changed())
            continue;
        const int k = MapCellOffset(correction.kind, c / kLoadSites, c % kLoadSites);
        // Low byte first, as Word reads it; proposed already carries the tuned flag.
        image[k] = static_cast<std::uint8_t>(cell.proposed & 0xFF);
        image[k + 1] = static_cast<std::uint8_t>(cell.proposed >> 8);
    }
}

QString CorrectionLine(const FuelCorrection& correction, int c)
{
    const CellCorrection& cell = correction.cells[c];
    const int r = c / kLoadSites, l = c % kLoadSites;
    const QString load = QString::number(correction.axes.LoadNameOfSite(l));
    // A cell can be held by both limits; the total one is named then.
    const QString limit = cell.totalCapped ? QStringLiteral(", at the total limit")
                          : cell.capped    ? QStringLiteral(", capped")
                                           : QString();
    // Each arg call fills the lowest numbers still open, and the one with four strings fills %3 to
    // %6, so the order of the calls is part of the format. Only the plus sign is added by hand, as
    // a negative number brings its own.
    return QStringLiteral("%1 RPM %2, %3 %4: %5 -> %6 (%7%8 %), %9 samples%10")
        .arg(MapName(correction.kind))
        .arg(r * correction.axes.rpmStep)
        .arg(load, correction.axes.LoadUnit(), Ms(cell.present), Ms(cell.proposed))
        .arg(cell.changePercent >= 0 ? QStringLiteral("+") : QString())
        .arg(cell.changePercent, 0, 'f', 1)
        .arg(cell.weight, 0, 'f', 1)
        .arg(limit);
}
