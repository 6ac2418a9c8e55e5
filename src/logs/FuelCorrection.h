// FuelCorrection: proposed Fuel 1 or Fuel 2 values from a log. Each cell
// with enough weighted samples gets present value x the weighted mean, over
// its samples, of (measured AFR / target AFR at the sample's site) x (1 +
// trim / 100): open loop the AFR shows how far the map is off, in closed
// loop the trim does. Only samples of a warm engine at a steady throttle
// with an AFR reading count; a value no column can hold makes its sample
// unusable, and a ratio that is not a finite positive number is never used.
// A change beyond the limit is capped and marked.
// Widget-free; the Tuning tab's preview and ostrel-cli both use it.
#pragma once

#include "logs/LogCells.h"

#include <QString>

struct CorrectionSettings {
    double minWaterC = 70.0;       // a colder engine is still enriched for warm-up
    double maxTpsChange = 5.0;     // throttle change (% points) within the steady time
    double steadySeconds = 0.5;    // how long the throttle must have held
    double minRpm = 400.0;         // the engine runs
    double closedTps = 1.0;        // a throttle at or below this % is closed (overrun)
    double minWeight = 5.0;        // weighted samples a cell needs for a proposal
    double capPercent = 15.0;      // the largest change proposed for one cell
    double deadbandPercent = 1.0;  // a smaller change is no change: the cell stays
};

// Why samples were left out, for the preview and the command line.
struct SampleCounts {
    int rows = 0;
    int used = 0;
    int cold = 0;
    int unsteady = 0;
    int noAfr = 0;
    int stopped = 0;  // engine below minRpm or no speed/load reading
    int overrun = 0;  // throttle closed or injection 0 (fuel cut)
    // A value that is not a number or lies outside what its column can hold
    // (an AFR of 1e30, a trim of -200 %): the whole sample is unusable.
    int badValue = 0;
};

struct CellCorrection {
    double weight = 0.0;
    double factor = 1.0;         // the weighted mean of the samples' fuel ratio
    double spread = 0.0;         // standard error of that mean (samples taken as independent)
    int present = 0;             // raw cell value, tuned flag included
    int proposed = 0;            // raw, with the tuned flag set
    double changePercent = 0.0;  // of the injection time, after the cap
    bool enough = false;         // weight reached the minimum
    bool capped = false;

    bool Changed() const { return enough && (proposed & 0xFFFE) != (present & 0xFFFE); }
};

struct FuelCorrection {
    int kind = 0;  // Fuel1 or Fuel2
    MapAxes axes;
    CorrectionSettings settings;
    SampleCounts counts;
    std::array<CellCorrection, kLogMapCells> cells{};

    int ChangedCount() const;
};

// The set point of the Target AFR table (AFR, not x 10) at an engine speed
// and load, bilinear between its four speeds and five loads; the load is
// the MAP when a maximum MAP is set, else the throttle.
double TargetAfrAtSample(std::span<const std::uint8_t, kImageSize> image, double rpm, double mapKpa,
                         double tps);

// kind is Fuel1 or Fuel2 (MapKind).
FuelCorrection CorrectFuel(const LogData& log, std::span<const std::uint8_t, kImageSize> image,
                           int kind, const CorrectionSettings& settings = {});

// Writes the proposed values of the changed cells into image (the command
// line's way; the main window stores them through its map operations).
void ApplyCorrection(const FuelCorrection& correction, std::span<std::uint8_t, kImageSize> image);

// "RPM 2500, 80 kPa: 3.267 ms -> 3.412 ms (+4.4 %), 38.2 samples[, capped]"
QString CorrectionLine(const FuelCorrection& correction, int cell);
