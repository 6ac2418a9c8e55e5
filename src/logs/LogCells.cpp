/*
 * Turns logged engine speed and load into shares of the map's cells. MapAxesOf reads the scale of
 * both axes from a settings image, SiteWeights splits one operating point among the sites around
 * it, and SamplesPerCell adds these shares up over a log. The grid's heads come from the same
 * axes, so labels and sample positions agree.
 */
#include "logs/LogCells.h"

#include "maps/MapModel.h"

#include <algorithm>

namespace {

int Byte(std::span<const std::uint8_t, kImageSize> image, int k) { return image[k]; }
// Low byte first: the bytes 0x2C, 0x01 give 300. It reads k and k + 1, so k may be at most
// kImageSize - 2.
int Word(std::span<const std::uint8_t, kImageSize> image, int k)
{
    return image[k] | (image[k + 1] << 8);
}

}  // namespace

MapAxes MapAxesOf(std::span<const std::uint8_t, kImageSize> image, int kind)
{
    MapAxes axes;
    axes.rpmStep = ValidRpmStep(Word(image, kRpmStepOffset));
    const int mode = Byte(image, kFuelTuneModeOffset);
    const bool mapScale = LoadOnMapScale(mode, kind);
    const int maxMap = Word(image, kMaxMapOffset);
    // A maximum MAP of 0 would make loadFull 0, by which SiteWeights divides; the throttle with
    // its full 100 % is taken instead.
    axes.mapLoad = mapScale && maxMap != 0;
    axes.loadFull = axes.mapLoad ? maxMap : 100;
    return axes;
}

QStringList MapAxes::RpmHeads() const
{
    QStringList heads;
    for (int r = 0; r < kRpmSites; ++r) heads << QString::number(r * rpmStep);
    return heads;
}

QStringList MapAxes::LoadHeads(bool highestFirst) const
{
    QStringList heads;
    for (int k = 0; k < kLoadSites; ++k) {
        const int l = highestFirst ? kLoadSites - 1 - k : k;
        heads << QStringLiteral("%1 %2").arg(LoadNameOfSite(l)).arg(LoadUnit());
    }
    return heads;
}

// With rpmStep 500 and loadFull 200, 2750 RPM at 90 kPa gives x = 5.5 and y = 6.75: cells 86 and
// 102 get 0.125 each, 87 and 103 get 0.375 each.
int SiteWeights(const MapAxes& axes, double rpm, double load, SiteWeight out[4])
{
    const double x = std::clamp(rpm / axes.rpmStep, 0.0, static_cast<double>(kRpmSites - 1));
    const double y =
        std::clamp(load * 15.0 / axes.loadFull, 0.0, static_cast<double>(kLoadSites - 1));
    // Held one below the last site so that r + 1 exists: at x = 31, r is 30 and fx is 1, which
    // gives site 31 the full weight.
    const int r = std::min(kRpmSites - 2, static_cast<int>(x));
    const int l = std::min(kLoadSites - 2, static_cast<int>(y));
    const double fx = x - r, fy = y - l;
    const SiteWeight all[4] = {
        {r * kLoadSites + l, (1 - fx) * (1 - fy)},
        {(r + 1) * kLoadSites + l, fx * (1 - fy)},
        {r * kLoadSites + l + 1, (1 - fx) * fy},
        {(r + 1) * kLoadSites + l + 1, fx * fy},
    };
    int n = 0;
    for (const SiteWeight& w : all)
        if (w.weight > 0.0)
            out[n++] = w;
    return n;
}

double CellSamples::TotalWeight() const
{
    double sum = 0.0;
    for (double w : weight) sum += w;
    return sum;
}

CellSamples SamplesPerCell(const LogData& log, const MapAxes& axes, int column)
{
    CellSamples s;
    const int loadColumn = axes.LoadColumn();
    for (int i = 0; i < log.RowCount(); ++i) {
        const double rpm = log.Value(kLogRpm, i);
        const double load = log.Value(loadColumn, i);
        if (LogData::Missing(rpm) || LogData::Missing(load))
            continue;
        // A column number outside the log becomes NaN instead of being read; the row's position
        // still counts in weight.
        const double v = column >= 0 && column < log.ColumnCount()
                             ? log.Value(column, i)
                             : std::numeric_limits<double>::quiet_NaN();
        SiteWeight w[4];
        const int n = SiteWeights(axes, rpm, load, w);
        for (int k = 0; k < n; ++k) {
            s.weight[w[k].cell] += w[k].weight;
            if (!LogData::Missing(v)) {
                s.valueWeight[w[k].cell] += w[k].weight;
                s.valueSum[w[k].cell] += w[k].weight * v;
            }
        }
    }
    return s;
}
