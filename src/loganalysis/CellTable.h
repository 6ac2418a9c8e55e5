// CellTable: a channel's count, mean, min, max and standard deviation per
// cell of a map's own axes, each sample shared between the four sites
// around it as the corrections share it (so "count" is a weight); and a
// channel's statistics over a log. Widget-free; the Log Viewer's cell table
// and ostrel-cli log-stats --cells show the same numbers.
#pragma once

#include "loganalysis/Channels.h"
#include "logs/LogCells.h"

#include <array>

struct CellStat {
    double weight = 0.0;
    double mean = 0.0;
    double min = 0.0;
    double max = 0.0;
    double sd = 0.0;
};

struct CellTable {
    MapAxes axes;
    std::array<CellStat, kLogMapCells> cells{};
    // The rows whose samples the table holds (kept by the filter, with a
    // speed, a load and a value), per cell: which cells a row counts to is
    // SiteWeights of its speed and load.
    int rows = 0;

    // Tab-separated, a spreadsheet's way: the load rows from the top load
    // down, the RPM sites across; what each cell holds (stat: "mean",
    // "count", "min", "max", "sd"); an empty cell under minCount.
    QString Tsv(const QString& stat, double minCount) const;
};

// values: one per row of the set's log; keep: the filter's (empty: all).
CellTable MakeCellTable(const ChannelSet& set, const MapAxes& axes,
                        const std::vector<double>& values, const std::vector<char>& keep = {});

// The cells a row counts to, for marking a cell's samples: true for rows
// with a share in cell.
std::vector<char> RowsOfCell(const ChannelSet& set, const MapAxes& axes, int cell,
                             const std::vector<char>& keep = {});

struct ChannelStats {
    int count = 0;
    double mean = NAN;
    double median = NAN;
    double sd = NAN;
    double p25 = NAN;
    double p75 = NAN;
};
// Over the finite values of the kept rows; percentiles linear between ranks.
ChannelStats StatsOf(const std::vector<double>& values, const std::vector<char>& keep = {});
