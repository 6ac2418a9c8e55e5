/*
 * Runs the simulator inside the program, behind the DemoEcu interface. One object is both the demo
 * and the control of its engine, so the reference from Engine lives only as long as the demo, and
 * its calls go straight on to the simulator.
 */
#include "app/DemoEcu.h"

#include "sim/EcuSimulator.h"

namespace {

class SimulatedDemoEcu final : public DemoEcu, private EngineControl {
public:
    explicit SimulatedDemoEcu(EcuSimulatorOptions options) : sim_(std::move(options)) { }
    ~SimulatedDemoEcu() override { sim_.Stop(); }

    bool Start(QString* error) { return sim_.Start(error); }
    QString PortName() const override { return sim_.PtyPath(); }
    EngineControl& Engine() override { return *this; }

private:
    void SetManual(std::optional<double> throttle, std::optional<double> dynoRpm) override
    {
        sim_.SetManual(throttle, dynoRpm);
    }
    void WarmNow() override { sim_.WarmNow(); }
    EngineReadout Readout() const override
    {
        const SimEngineState s = sim_.EngineState();
        // Filled by position: the order must match the fields of EngineReadout.
        return {s.rpm,      s.throttle, s.mapKpa,    s.waterC,
                s.speedKmh, s.trueAfr,  s.sensorAfr, s.fuelCut};
    }

    EcuSimulator sim_;
};

}  // namespace

std::unique_ptr<DemoEcu> StartDemoEcu(QString* error, std::uint32_t fuelError)
{
    EcuSimulatorOptions options;
    // Paced at the wire time of 57600 baud, so the demo behaves like a real line.
    options.pace = true;
    options.fuelError = fuelError;
    auto demo = std::make_unique<SimulatedDemoEcu>(std::move(options));
    // On failure the demo is destroyed here, so its destructor calls Stop after a Start that did
    // not succeed.
    if (!demo->Start(error))
        return nullptr;
    return demo;
}
