// FuelCorrection: proposed Fuel 1 or Fuel 2 values from one or more logs.
// The samples are those SampleFilter lets through, each with its fuel
// ratio (measured AFR / target AFR) x (1 + trim / 100): open loop the AFR
// shows how far the map is off, in closed loop the trim does. The ECU
// interpolates the map between the four sites around the engine, so a
// sample tells about the fuel of those four cells together: the proposal
// is the set of cell values under which each sample's interpolated fuel
// meets what it needed, found by a few rounds of weighted corrections
// (the first round is each cell's weighted mean ratio). Proposals can be
// blended towards the neighbours'; a change is limited per pass and in
// total against the map the corrections started from, and a change within
// the deadband is none. Widget-free; the Tuning tab's preview and
// ostrel-cli both use it.
#pragma once

#include "logs/SampleFilter.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

struct CellCorrection {
    double weight = 0.0;
    double factor = 1.0;         // what the samples ask of the cell's fuel (before the limits)
    double spread = 0.0;         // standard error of the samples' mean ratio (taken as independent)
    int present = 0;             // raw cell value, tuned flag included
    int proposed = 0;            // raw, with the tuned flag set
    double changePercent = 0.0;  // of the injection time, after the limits
    bool enough = false;         // weight reached the minimum
    bool capped = false;         // the limit of a pass held the change back
    bool totalCapped = false;    // the limit against the starting map did
    bool locked = false;         // the tuner keeps this cell as it is

    bool Changed() const { return enough && !locked && (proposed & 0xFFFE) != (present & 0xFFFE); }
    // "38.2 samples, +-0.6 %, good": how far the proposal can be trusted.
    QString ConfidenceText(double minWeight) const;
};

struct FuelCorrection {
    int kind = 0;  // Fuel1 or Fuel2
    MapAxes axes;
    CorrectionSettings settings;
    SampleCounts counts;
    int logs = 0;
    std::array<CellCorrection, kLogMapCells> cells{};

    int ChangedCount() const;
    int CappedCount() const;
};

// The used samples as the solve takes them: each one's four cells with
// their weights and the fuel (raw counts) it needed - the map it was
// driven on, interpolated, times its ratio. The fuel needed stays true when
// the map changes after, so samples gathered before a change still count.
class CorrectionSamples {
public:
    struct Sample {
        std::uint16_t cell[4];
        float weight[4];
        float needed;
        std::uint8_t n;
    };
    // f is a used sample of log; image holds the map it was driven on;
    // the mixture is read from afrColumn.
    void Add(const LogData& log, const FilteredSample& f,
             std::span<const std::uint8_t, kImageSize> image, const MapAxes& axes, int kind,
             int afrColumn = kLogAfr);
    // Forgets every sample with a share in cell; returns how many.
    int DropCell(int cell);
    void Clear() { samples_.clear(); }
    void Reserve(std::size_t n) { samples_.reserve(n); }
    std::size_t Size() const { return samples_.size(); }
    double Weight(int cell) const;
    const std::vector<Sample>& All() const { return samples_; }

private:
    std::vector<Sample> samples_;
};

// The proposals from samples for the map of kind as image holds it now;
// locked cells propose nothing.
FuelCorrection
SolveCorrection(const CorrectionSamples& samples, std::span<const std::uint8_t, kImageSize> image,
                int kind, const CorrectionSettings& settings = {},
                const std::optional<std::array<std::uint8_t, kImageSize>>& start = {},
                const std::array<bool, kLogMapCells>* locked = nullptr);

// kind is Fuel1 or Fuel2 (MapKind). start: the map the corrections began
// from, against which the total limit counts (the present image when none
// is given). The logs' samples are pooled.
FuelCorrection CorrectFuel(const std::vector<const LogData*>& logs,
                           std::span<const std::uint8_t, kImageSize> image, int kind,
                           const CorrectionSettings& settings = {},
                           const std::optional<std::array<std::uint8_t, kImageSize>>& start = {});
FuelCorrection CorrectFuel(const LogData& log, std::span<const std::uint8_t, kImageSize> image,
                           int kind, const CorrectionSettings& settings = {},
                           const std::optional<std::array<std::uint8_t, kImageSize>>& start = {});

// Writes the proposed values of the changed cells into image (the command
// line's way; the main window stores them through its map operations).
void ApplyCorrection(const FuelCorrection& correction, std::span<std::uint8_t, kImageSize> image);

// "Fuel 1 RPM 2500, 80 kPa: 3.267 ms -> 3.412 ms (+4.4 %), 38.2 samples[, capped]"
QString CorrectionLine(const FuelCorrection& correction, int cell);
