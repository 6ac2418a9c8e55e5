// SampleFilter: which rows of a log tell how far a fuel map is off, and at
// which site. A wideband sensor reports the mixture late (its gas travels
// down the exhaust, then the sensor settles), so each AFR reading is matched
// with the engine speed, load, throttle, trim and injection of the row that
// lies the sensor's delay earlier. A sample counts only when that row shows
// a warm engine, a throttle held steady and open, the fuel on and no
// enrichment at work, and the AFR lies within what the sensor can read; a
// value no column can hold makes the whole sample unusable. Both the map
// overlay ("Show Log ...") and the corrections use this one rule.
// Widget-free.
#pragma once

#include "logs/LogCells.h"

#include <QString>

#include <cstdint>
#include <vector>

// The sensor's delay at an engine speed: a curve of points, linear between
// them and flat beyond the ends. An empty curve is no delay.
struct DelayPoint {
    double rpm = 0.0;
    double seconds = 0.0;
};
using DelayCurve = std::vector<DelayPoint>;

double DelayAt(const DelayCurve& curve, double rpm);
// "1000:0.20,6000:0.08" (RPM:seconds, RPM rising) -> curve; false with
// *error naming the mistake.
bool ParseDelayCurve(const QString& text, DelayCurve* curve, QString* error);
QString DelayCurveText(const DelayCurve& curve);
// A wideband sensor's delay in a petrol engine's exhaust, by RPM: the gas
// takes longer to reach it at idle than at speed.
DelayCurve DefaultDelayCurve();

struct CorrectionSettings {
    double minWaterC = 70.0;     // a colder engine is still enriched for warm-up
    double maxTpsChange = 5.0;   // throttle change (% points) within the steady time
    double maxMapChange = 10.0;  // and the manifold pressure (kPa) within the steady time
    double steadySeconds = 0.5;  // how long the throttle must have held
    double minRpm = 400.0;       // the engine runs
    double closedTps = 1.0;      // a throttle at or below this % is closed (overrun)
    // Acceleration enrichment: the throttle opening faster than this (% a
    // second) between two rows, and for holdSeconds after.
    double enrichTpsRate = 10.0;
    double enrichHoldSeconds = 1.0;
    double afrRichLimit = 9.0;   // the sensor reads no richer: a reading at or below is not one
    double afrLeanLimit = 22.0;  // nor leaner (air on overrun, a cold sensor)
    DelayCurve delay = DefaultDelayCurve();
    double delayMatchSeconds = 0.05;  // the matched row lies this close to AFR time - delay
    double minWeight = 5.0;           // weighted samples a cell needs for a proposal
    double capPercent = 10.0;         // the largest change of a cell in one pass
    double totalPercent = 25.0;       // and against the map the corrections started from
    double deadbandPercent = 1.0;     // a smaller change is no change: the cell stays
    double smoothPercent = 0.0;       // blend of each proposal towards its neighbours'
    bool excludeClosedLoop = false;   // leave out samples with the closed-loop trim at work
    // Where the mixture is read: the AFR column or a math channel (a second
    // sensor, one with an offset); see LogData::Value.
    int afrColumn = kLogAfr;
    // A column or channel that keeps a sample where it is true (not 0, not
    // missing) both at the AFR reading's row and at its site row; -1 keeps
    // every sample.
    int keepColumn = -1;
    // Rounds of weighted corrections after the first (each cell's weighted
    // mean); each brings the cells that share samples closer to the values
    // that meet them all. Measured on the simulated engine's city cycle: for
    // a log driven on one map, two leave the least error after two passes
    // (more let cells with few samples, at the edge of what a log visited,
    // trade their error with their neighbours); a live tune, whose samples
    // span many sends, wants eight.
    int solveRounds = 2;
};

// Why a row is not a sample.
enum class SampleVerdict : std::uint8_t {
    Used,
    BadValue,  // a value not a number or outside what its column can hold
    Stopped,   // engine below minRpm, no speed or load reading
    Cold,
    Overrun,     // throttle closed or injection 0 (fuel cut)
    Enrichment,  // acceleration enrichment at work
    Unsteady,    // throttle not held over the steady time (from the log's start, after a gap)
    NoAfr,
    AfrLimit,    // at or beyond the sensor's limits
    NoDelayRow,  // no row near the time the sensor's reading belongs to
    ClosedLoop,  // the trim at work, and samples in closed loop are left out
    AfterSend,   // live: a send has not reached the engine and its exhaust yet
    LeftOut,     // the tuner's filter (keepColumn) leaves it out
};

// Why samples were left out, for the preview and the command line.
struct SampleCounts {
    int rows = 0;
    int used = 0;
    int cold = 0;
    int unsteady = 0;
    int noAfr = 0;
    int stopped = 0;
    int overrun = 0;
    int enrichment = 0;
    int afrLimit = 0;
    int noDelayRow = 0;
    int closedLoop = 0;
    int afterSend = 0;
    int badValue = 0;
    int leftOut = 0;

    void Add(SampleVerdict v);
    SampleCounts& operator+=(const SampleCounts& o);
    // "812 of 3000 samples used (420 cold, 310 throttle moving, ...)": the
    // reasons that left samples out, each named once.
    QString Text() const;
};

struct FilteredSample {
    int row = 0;      // the row with the AFR reading
    int siteRow = 0;  // the row delay earlier: speed, load, throttle, trim, injection
    SampleVerdict verdict = SampleVerdict::Used;
};

// One verdict per row of log (in row order); the target AFR of the site
// comes from image. loadColumn is the map's load (kLogMap or kLogTps).
std::vector<FilteredSample> FilterSamples(const LogData& log,
                                          std::span<const std::uint8_t, kImageSize> image,
                                          int loadColumn, const CorrectionSettings& settings,
                                          SampleCounts* counts = nullptr);

// The verdict of row i alone (a live row, as it arrives): the same as
// FilterSamples gives it.
FilteredSample FilterRow(const LogData& log, int i, std::span<const std::uint8_t, kImageSize> image,
                         int loadColumn, const CorrectionSettings& settings);

// The set point of the Target AFR table (AFR, not x 10) at an engine speed
// and load, bilinear between its four speeds and five loads; the load is
// the MAP when a maximum MAP is set, else the throttle.
double TargetAfrAtSample(std::span<const std::uint8_t, kImageSize> image, double rpm, double mapKpa,
                         double tps);

// The fuel ratio a used sample shows: (AFR / target) x (1 + trim / 100),
// the AFR (from afrColumn) of its row, the rest of its site row. NaN when
// none.
double SampleFuelRatio(const LogData& log, std::span<const std::uint8_t, kImageSize> image,
                       const FilteredSample& s, int afrColumn = kLogAfr);

// The overlay's column for the mixture's error: what the AFR would be
// without the trim, less the target (lean > 0).
constexpr int kAfrErrorColumn = 1000;

// Per cell of axes, the samples the corrections use (at their site rows)
// and the mean of column: the AFR (and the column the settings read it
// from) and its error from the reading's row, any other column or channel
// from the site row.
CellSamples UsedSamplesPerCell(const std::vector<const LogData*>& logs,
                               std::span<const std::uint8_t, kImageSize> image, const MapAxes& axes,
                               int column, const CorrectionSettings& settings);
