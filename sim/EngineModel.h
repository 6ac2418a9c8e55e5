// EngineModel: the small engine and car behind the simulated ECU's live and
// diagnostic registers. It drives a seeded cycle of idling, accelerating,
// cruising and slowing down at the ECU's control-loop rate, reads the maps and
// tables from the settings registers, and runs the adaptive fuel learning.
// The engine burns what the Fuel 1 map gives it: it has a fuel need of its
// own (the default tune's Fuel 1, off by a smooth seeded pattern of up to
// +-15 %), and the mixture follows the ratio of that need to the fuel that
// reaches the cylinders. The ECU injects what the map gives at the present
// site, interpolated, with the coolant enrichment, the closed-loop trim and
// an acceleration enrichment when the throttle opens fast, and cuts the
// fuel on overrun; part of it wets the port walls and reaches the cylinder
// late. A wideband sensor reads the mixture a transport delay late (longer
// at idle than at speed), with a lag, a little noise and its reading
// limits. It is driven by a seeded mix of idling, accelerating, cruising
// and slowing down, by a DriveCycle, or by hand. Not thread-safe;
// EcuSimulator calls it under its lock.
#pragma once

#include "sim/DriveCycle.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>

class EngineModel {
public:
    // The ECU's control loop runs at 22.888 Hz.
    static constexpr double kTickSeconds = 1.0 / 22.888;

    // fuelError chooses the pattern by which the engine's fuel need differs
    // from the default tune's Fuel 1; 0 = the default tune fits exactly.
    explicit EngineModel(std::uint32_t seed, std::uint32_t fuelError = 0);

    // The largest part by which the fuel need differs from the default tune.
    static constexpr double kMaxFuelError = 0.15;
    // The fuel the engine needs at RPM site r, load site l of the default
    // tune's axes (500 RPM a site, 200 kPa full scale), warm, in raw map
    // counts (2/3 us).
    double FuelNeedAtSite(int r, int l) const { return need_[r * 16 + l]; }
    // At the present speed and manifold pressure, warm, interpolated.
    double FuelNeed() const;
    // What Fuel 1 delivers at the present site: the map interpolated
    // bilinearly on its own axes, in raw counts, before the trim and the
    // coolant enrichment.
    double FuelMapRaw(const std::uint16_t* settings) const;

    // One control-loop tick. settings are registers 0..4095 (the settings
    // memory, register r holding bytes 2r and 2r + 1).
    void Tick(const std::uint16_t* settings);

    // Writes the live block (4096..4116) and the ECU data (4136..4201, 4205,
    // 4206) into regs, indexed by register number. The command registers
    // 4202..4204 and the injector-test samples are left alone.
    void Fill(const std::uint16_t* settings, std::uint16_t* regs) const;

    // The 50 samples of an injector test of injector 0..3 (voltage and
    // current of sample j at 2j and 2j + 1, 0.1 ms apart), for 4250..4299.
    void InjectorTest(const std::uint16_t* settings, int injector, std::uint16_t* samples) const;

    // True when this tick's adaptive fuel learning wants to adjust a cell:
    // the fuel mode is "Slow Converge" or "Rapid Learning", the engine turns
    // above the minimum learning speed, and the learning period came round.
    bool LearningDue(const std::uint16_t* settings);
    // Adjusts the Fuel 1 cell of the present site by about 1 % towards the
    // mixture error, keeping its tuned flag. Returns the cell's ImageOffset,
    // or -1 when the fuel mode does not learn.
    int Learn(std::uint16_t* settings);

    // Fuel closed-loop mode, bits 0..1 of settings byte 4112.
    static int FuelMode(const std::uint16_t* settings);
    static constexpr int kSlowConverge = 2;
    static constexpr int kRapidLearning = 3;

    double Rpm() const { return rpm_; }
    double MapKpa() const { return mapKpa_; }
    double Throttle() const { return tps_; }
    double WaterC() const { return waterC_; }
    double SpeedKmh() const { return speedKmh_; }
    // The mixture in the cylinders now, and what the sensor reports.
    double TrueAfr() const { return trueAfr_; }
    double SensorAfr() const { return afr_; }
    bool FuelCut() const { return cut_; }
    // The injection time the ECU gives now, raw (2/3 us), 0 while cut.
    double Injection() const { return injRaw_; }

    // Who drives: a cycle (nullptr: the seeded mix), and the hand of the
    // demo's engine window over it - a throttle, a dyno speed (either
    // empty: the cycle's).
    void SetDrive(std::shared_ptr<const DriveCycle> cycle) { cycle_ = std::move(cycle); }
    void SetManual(std::optional<double> throttle, std::optional<double> dynoRpm)
    {
        manualThrottle_ = throttle;
        manualRpm_ = dynoRpm;
    }
    // The coolant at its running temperature at once.
    void WarmNow() { waterC_ = 88.0; }

private:
    enum class Phase { Idle, Accelerate, Cruise, Slow };

    void NextPhase();
    // The seeded mix: throttle, speed, gear and the engine speed it aims at.
    double MixedTick(const std::uint16_t* settings, double dt);
    double DrivenTick(const std::uint16_t* settings, const DriveInput& in, double dt);
    void SelectGear(const std::uint16_t* settings, bool accelerating);
    void Mixture(const std::uint16_t* settings, double fuelStep, double dt);
    int PresentRpmSite(const std::uint16_t* settings) const;
    int PresentLoadSite(const std::uint16_t* settings) const;
    double TargetAfr(const std::uint16_t* settings) const;
    double CoolantEnrichment(const std::uint16_t* settings) const;
    double ColdNeed() const;
    double TrimLimit(const std::uint16_t* settings) const;
    double IgnitionMapRaw(const std::uint16_t* settings) const;
    int WastegateDuty(const std::uint16_t* settings, int site) const;

    std::mt19937 rng_;
    double seconds_ = 0.0;
    Phase phase_ = Phase::Idle;
    double phaseLeft_ = 0.0;
    double phaseThrottle_ = 0.0;
    double targetSpeed_ = 0.0;
    int gear_ = 0;
    double speedKmh_ = 0.0;
    double lastSpeedKmh_ = 0.0;
    double rpm_ = 900.0;
    double tps_ = 0.0;
    double lastTps_ = 0.0;
    double mapKpa_ = 35.0;
    double lastMapKpa_ = 35.0;
    double waterC_ = 20.0;
    double airC_ = 22.0;
    double auxC_ = 25.0;
    double battV_ = 14.0;
    double afr_ = 14.7;
    double afrTarget_ = 14.7;
    double trim_ = 0.0;
    double trimBase_ = 0.0;  // the controller's settled correction, without its swing
    std::array<double, 512> need_{};
    double knock_ = 3.0;
    double noise_ = 0.0;

    std::shared_ptr<const DriveCycle> cycle_;
    std::optional<double> manualThrottle_;
    std::optional<double> manualRpm_;
    double trueAfr_ = 14.7;
    double sensor_ = 14.7;  // the sensor's element, before its limits and noise
    std::deque<std::pair<double, double>> exhaust_;  // (time, AFR) travelling to the sensor
    double injRaw_ = 0.0;
    double accelEnrichment_ = 0.0;  // extra fuel, a part of the injection
    double film_ = -1.0;            // fuel on the port walls (raw counts x s); < 0: not yet laid
    bool cut_ = false;
};
