// EngineModel: the small engine and car behind the simulated ECU's live and
// diagnostic registers. It drives a seeded cycle of idling, accelerating,
// cruising and slowing down at the ECU's control-loop rate, reads the maps and
// tables from the settings registers, and runs the adaptive fuel learning.
// The engine burns what the Fuel 1 map gives it: it has a fuel need of its
// own (the default tune's Fuel 1, off by a smooth seeded pattern of up to
// +-15 %), and the mixture it reports follows the ratio of that need to the
// fuel the map delivers at the present site, interpolated. Not thread-safe;
// EcuSimulator calls it under its lock.
#pragma once

#include <array>
#include <cstdint>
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

private:
    enum class Phase { Idle, Accelerate, Cruise, Slow };

    void NextPhase();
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
};
