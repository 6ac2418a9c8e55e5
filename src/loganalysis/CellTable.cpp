#include "loganalysis/CellTable.h"

#include "maps/MapModel.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

bool Kept(const std::vector<char>& keep, int i) { return keep.empty() || keep[i]; }

double Percentile(const std::vector<double>& sorted, double p)
{
    const double at = p * (sorted.size() - 1);
    const std::size_t lo = static_cast<std::size_t>(std::floor(at));
    const std::size_t hi = std::min(sorted.size() - 1, lo + 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - lo);
}

}  // namespace

CellTable MakeCellTable(const ChannelSet& set, const MapAxes& axes,
                        const std::vector<double>& values, const std::vector<char>& keep)
{
    CellTable t;
    t.axes = axes;
    const LogData& log = set.Log();
    const int loadColumn = axes.LoadColumn();
    std::array<double, kLogMapCells> sum{}, sumSq{};
    for (int i = 0; i < log.RowCount(); ++i) {
        const double v = i < static_cast<int>(values.size()) ? values[i] : NAN;
        const double rpm = log.Value(kLogRpm, i), load = log.Value(loadColumn, i);
        if (!Kept(keep, i) || !std::isfinite(v) || !std::isfinite(rpm) || !std::isfinite(load))
            continue;
        ++t.rows;
        SiteWeight w[4];
        const int n = SiteWeights(axes, rpm, load, w);
        for (int k = 0; k < n; ++k) {
            CellStat& c = t.cells[w[k].cell];
            if (c.weight == 0.0) {
                c.min = v;
                c.max = v;
            }
            c.weight += w[k].weight;
            c.min = std::min(c.min, v);
            c.max = std::max(c.max, v);
            sum[w[k].cell] += w[k].weight * v;
            sumSq[w[k].cell] += w[k].weight * v * v;
        }
    }
    for (int c = 0; c < kLogMapCells; ++c) {
        CellStat& s = t.cells[c];
        if (s.weight <= 0)
            continue;
        s.mean = sum[c] / s.weight;
        s.sd = std::sqrt(std::max(0.0, sumSq[c] / s.weight - s.mean * s.mean));
    }
    return t;
}

std::vector<char> RowsOfCell(const ChannelSet& set, const MapAxes& axes, int cell,
                             const std::vector<char>& keep)
{
    const LogData& log = set.Log();
    std::vector<char> rows(static_cast<std::size_t>(log.RowCount()), 0);
    for (int i = 0; i < log.RowCount(); ++i) {
        const double rpm = log.Value(kLogRpm, i), load = log.Value(axes.LoadColumn(), i);
        if (!Kept(keep, i) || !std::isfinite(rpm) || !std::isfinite(load))
            continue;
        SiteWeight w[4];
        const int n = SiteWeights(axes, rpm, load, w);
        for (int k = 0; k < n; ++k)
            if (w[k].cell == cell)
                rows[i] = 1;
    }
    return rows;
}

QString CellTable::Tsv(const QString& stat, double minCount) const
{
    QStringList lines;
    QStringList head{axes.LoadUnit() + QStringLiteral(" \\ RPM")};
    for (int r = 0; r < kRpmSites; ++r) head << QString::number(r * axes.rpmStep);
    lines << head.join(QLatin1Char('\t'));
    for (int l = kLoadSites - 1; l >= 0; --l) {
        QStringList f{QString::number(axes.LoadNameOfSite(l))};
        for (int r = 0; r < kRpmSites; ++r) {
            const CellStat& c = cells[r * kLoadSites + l];
            if (c.weight <= 0 || c.weight < minCount) {
                f << QString();
                continue;
            }
            const double v = stat == QLatin1String("count") ? c.weight
                             : stat == QLatin1String("min") ? c.min
                             : stat == QLatin1String("max") ? c.max
                             : stat == QLatin1String("sd")  ? c.sd
                                                            : c.mean;
            f << QString::number(v, 'g', 6);
        }
        lines << f.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

ChannelStats StatsOf(const std::vector<double>& values, const std::vector<char>& keep)
{
    std::vector<double> v;
    v.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        if (Kept(keep, static_cast<int>(i)) && std::isfinite(values[i]))
            v.push_back(values[i]);
    ChannelStats s;
    s.count = static_cast<int>(v.size());
    if (v.empty())
        return s;
    double sum = 0, sumSq = 0;
    for (double x : v) {
        sum += x;
        sumSq += x * x;
    }
    s.mean = sum / v.size();
    s.sd = std::sqrt(std::max(0.0, sumSq / v.size() - s.mean * s.mean));
    std::sort(v.begin(), v.end());
    s.median = Percentile(v, 0.5);
    s.p25 = Percentile(v, 0.25);
    s.p75 = Percentile(v, 0.75);
    return s;
}
