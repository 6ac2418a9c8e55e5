// DemoEcu: the simulated ECU that --demo starts inside the program, serving
// on a pseudo-terminal at the pace of the real line. Only built where the
// simulator exists; elsewhere StartDemoEcu reports that it is not available.
#pragma once

#include <QString>
#include <memory>

class DemoEcu {
public:
    virtual ~DemoEcu() = default;
    // The port name the program connects to.
    virtual QString PortName() const = 0;
};

// Starts the simulated ECU; nullptr with error set when it cannot run.
std::unique_ptr<DemoEcu> StartDemoEcu(QString* error);
