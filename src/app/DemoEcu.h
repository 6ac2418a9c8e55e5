// DemoEcu: the simulated ECU that --demo starts inside the program, serving
// on a pseudo-terminal at the pace of the real line. Only built where the
// simulator exists; elsewhere StartDemoEcu reports that it is not available.
#pragma once

#include "simengine/EngineControl.h"

#include <QString>
#include <cstdint>
#include <memory>

class DemoEcu {
public:
    virtual ~DemoEcu() = default;
    // The port name the program connects to.
    virtual QString PortName() const = 0;
    // The hand on its engine (the "Simulated Engine" window).
    virtual EngineControl& Engine() = 0;
};

// Starts the simulated ECU, its engine's fuel need off the default tune by
// the pattern fuelError (0 = none); nullptr with error set when it cannot run.
std::unique_ptr<DemoEcu> StartDemoEcu(QString* error, std::uint32_t fuelError);
