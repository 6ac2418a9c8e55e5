// EngineControl: the hand on the simulated engine behind --demo - a throttle
// and a dynamometer speed that override the engine's own drive, a warm
// engine at once, and what the engine does now. Widget-free; the demo's
// engine window drives it, the simulated ECU implements it. Thread-safe as
// its implementation is (the simulator takes its lock).
#pragma once

#include <optional>

struct EngineReadout {
    double rpm = 0.0;
    double throttle = 0.0;  // %
    double mapKpa = 0.0;
    double waterC = 0.0;
    double speedKmh = 0.0;
    double trueAfr = 0.0;    // in the cylinders
    double sensorAfr = 0.0;  // as the wideband reports it, late
    bool fuelCut = false;
};

class EngineControl {
public:
    virtual ~EngineControl() = default;
    // throttle: % open, empty = the engine's own drive; dynoRpm: the speed
    // the dynamometer holds, empty = on the road.
    virtual void SetManual(std::optional<double> throttle, std::optional<double> dynoRpm) = 0;
    virtual void WarmNow() = 0;
    virtual EngineReadout Readout() const = 0;
};
