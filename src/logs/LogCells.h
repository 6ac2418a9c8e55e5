// LogCells: where a log's samples fall on a tuning map. Each sample is
// shared between the four sites around it (bilinear on the map's own RPM and
// load axes, as the ECU interpolates the map), so a cell's "samples" are
// weights: a sample right on a site counts 1 there, one halfway between two
// sites counts 0.5 to each. Widget-free; reads a settings image.
#pragma once

#include "logs/LogFile.h"
#include "mirror/EcuMirror.h"

#include <array>
#include <span>

constexpr int kLogMapCells = 512;  // 32 RPM sites x 16 load sites, index r x 16 + l

// The axes of one map: RPM site r is r x rpmStep; load site l is
// l x loadFull / 15 of the MAP (kPa) or of the throttle (%).
struct MapAxes {
    int rpmStep = 500;
    bool mapLoad = true;  // false: the throttle is the load
    int loadFull = 200;

    int LoadColumn() const { return mapLoad ? kLogMap : kLogTps; }
    double RpmOfSite(int r) const { return static_cast<double>(r) * rpmStep; }
    double LoadOfSite(int l) const { return static_cast<double>(l) * loadFull / 15.0; }
    // The number a load row is named by, as the map grid heads it (whole
    // units, rounded down): one rule wherever a row is named.
    int LoadNameOfSite(int l) const { return l * loadFull / 15; }
    QString LoadUnit() const { return mapLoad ? QStringLiteral("kPa") : QStringLiteral("%"); }
    // A grid's heads: the RPM of each site; each load row as "80 kPa", the
    // lowest first or the highest first.
    QStringList RpmHeads() const;
    QStringList LoadHeads(bool highestFirst) const;

    bool operator==(const MapAxes&) const = default;
};

// The axes of map kind in this image: the RPM step (ImageOffset 5222), and
// the load by the fuel tuning mode and the maximum MAP, by the same rules
// that place the engine on the shown map.
MapAxes MapAxesOf(std::span<const std::uint8_t, kImageSize> image, int kind);

struct SiteWeight {
    int cell = 0;
    double weight = 0.0;
};
// The four sites around (rpm, load) with their bilinear weights (summing to
// 1); a sample beyond the last site counts to the edge. Returns how many
// weights are not 0 (they come first).
int SiteWeights(const MapAxes& axes, double rpm, double load, SiteWeight out[4]);

// Per cell: the weight of the samples and the weighted mean of one column.
struct CellSamples {
    std::array<double, kLogMapCells> weight{};
    std::array<double, kLogMapCells> valueWeight{};  // samples where the column has a value
    std::array<double, kLogMapCells> valueSum{};

    double Mean(int cell) const
    {
        return valueWeight[cell] > 0 ? valueSum[cell] / valueWeight[cell]
                                     : std::numeric_limits<double>::quiet_NaN();
    }
    double TotalWeight() const;
};

// Every row with an engine speed and a load (dash lines are gaps and count
// nowhere); column is the one whose mean is taken (kLogAfr, ...).
CellSamples SamplesPerCell(const LogData& log, const MapAxes& axes, int column);
