#include "sim/EngineModel.h"

#include "sim/DefaultTune.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Settings are packed two bytes to a register, low byte first, so an even k is the low half and an
// odd k the high half: byte 3 is the upper half of settings[1]. Because k is a byte offset, offset
// 4096 here is settings[2048] and has nothing to do with live register 4096.
int Byte(const std::uint16_t* settings, int k)
{
    const std::uint16_t reg = settings[k / 2];
    return (k % 2 == 0) ? (reg & 0xFF) : (reg >> 8);
}
// The cast to int8_t restores the sign: a stored 0xFB reads as -5.
int SignedByte(const std::uint16_t* settings, int k)
{
    return static_cast<std::int8_t>(Byte(settings, k));
}
// k must be even; an odd offset would silently read the register containing it, not a word
// straddling two registers.
int Word(const std::uint16_t* settings, int k) { return settings[k / 2]; }

// Rounds to the nearest count and saturates, so a negative value becomes 0 instead of wrapping to
// a large register value.
std::uint16_t Clamp16(double v)
{
    return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
}
std::uint16_t Clamp8(double v)
{
    return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 255L));
}
// The result is two's complement in the low byte with the high byte zero: -5 becomes 0x00FB. Going
// through uint8_t keeps the sign from spreading into the upper half.
std::uint16_t Signed8(double v)
{
    return static_cast<std::uint16_t>(
        static_cast<std::uint8_t>(std::clamp(std::lround(v), -127L, 127L)));
}
// Negative values fill the whole register here, unlike Signed8: -5 becomes 0xFFFB.
std::uint16_t Signed16(double v)
{
    return static_cast<std::uint16_t>(
        static_cast<std::int16_t>(std::clamp(std::lround(v), -32767L, 32767L)));
}

// Moves value towards target with time constant tau (seconds) over one tick.
double Lag(double value, double target, double tau)
{
    // The step is capped at the full distance, so a time constant shorter than one tick lands on
    // the target instead of overshooting it.
    return value + (target - value) * std::min(1.0, EngineModel::kTickSeconds / tau);
}

// Interpolates a 32-point temperature table (sites 5k - 30 degC) of u16 ADC
// counts; the converter reading a sensor at this temperature.
double TemperatureAdc(const std::uint16_t* settings, int table, double celsius)
{
    // Temperatures outside -30..125 degC use the end entries. At 22 degC pos is 10.4, giving entry
    // 10 a weight of 0.6 and entry 11 a weight of 0.4. Limiting k to 30 keeps entry k + 1 inside
    // the table; at 125 degC it yields k = 30 with f = 1.
    const double pos = std::clamp((celsius + 30.0) / 5.0, 0.0, 31.0);
    const int k = std::min(30, static_cast<int>(pos));
    const double f = pos - k;
    return Word(settings, table + 2 * k) * (1.0 - f) + Word(settings, table + 2 * k + 2) * f;
}

// Byte offsets of three adjacent tables, each 32 words or 64 bytes long.
constexpr int kWaterCal = 3476;
constexpr int kAirCal = 3540;
constexpr int kAuxCal = 3604;
// RPM that a gear must reach at the present speed to be chosen in Tick; accelerating raises the
// demand by 1500.
constexpr double kCruiseRpm = 2500.0;
constexpr int kCoolantEnrichment = 3072;  // s8 % over the 32 temperature sites

// The default tune's axes, on which the engine's fuel need is laid out.
constexpr double kNeedRpmStep = 500.0;
// Load site 15 of the need grid lies at this pressure, so one site is about 13.3 kPa.
constexpr double kNeedFullKpa = 200.0;

// Bilinear value of a 32 x 16 grid at fractional site (x, y), clamped.
template <typename Cell> double Bilinear(double x, double y, Cell cell)
{
    // Sites off the grid take the value at its edge. The lower corner stops at 30 and 14 so that r
    // + 1 and l + 1 remain valid; the last site is then reached with a fraction of 1.
    x = std::clamp(x, 0.0, 31.0);
    y = std::clamp(y, 0.0, 15.0);
    const int r = std::min(30, static_cast<int>(x));
    const int l = std::min(14, static_cast<int>(y));
    const double fx = x - r, fy = y - l;
    return cell(r, l) * (1 - fx) * (1 - fy) + cell(r + 1, l) * fx * (1 - fy)
           + cell(r, l + 1) * (1 - fx) * fy + cell(r + 1, l + 1) * fx * fy;
}

// A smooth pattern over the sites, a few long waves with seeded directions
// and phases, scaled so that its largest part where the engine runs (up to
// 8000 RPM) is kMaxFuelError. Seed 0: none.
std::array<double, 512> FuelErrorPattern(std::uint32_t seed)
{
    std::array<double, 512> e{};
    if (seed == 0)
        return e;
    // A generator of its own keeps the pattern dependent on this seed alone and leaves the drive's
    // random sequence untouched.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Wave {
        double a, fx, fy, phase;
    };
    Wave waves[4];
    // Braced initialisation evaluates the four draws from left to right, so each seed gives a
    // defined assignment of numbers to amplitude, directions and phase.
    for (Wave& w : waves)
        w = {0.5 + 0.5 * unit(rng), 0.1 + 0.3 * unit(rng), -0.35 + 0.7 * unit(rng),
             2.0 * std::numbers::pi * unit(rng)};
    double largest = 0.0;
    for (int r = 0; r < 32; ++r)
        for (int l = 0; l < 16; ++l) {
            double v = 0.0;
            for (const Wave& w : waves)
                v += w.a
                     * std::sin(2.0 * std::numbers::pi * (w.fx * r / 16.0 + w.fy * l / 15.0)
                                + w.phase);
            // Same layout as need_: 16 load sites for each RPM site.
            e[r * 16 + l] = v;
            // Site 16 is 8000 RPM at 500 RPM a site. Only sites up to there set the scale.
            if (r <= 16)
                largest = std::max(largest, std::abs(v));
        }
    // Sites above 8000 RPM may hold larger peaks than the one used for scaling, hence the clamp.
    // The 1e-9 floor prevents a division by zero.
    for (double& v : e)
        v = std::clamp(v * EngineModel::kMaxFuelError / std::max(largest, 1e-9),
                       -EngineModel::kMaxFuelError, EngineModel::kMaxFuelError);
    return e;
}

}  // namespace

// Lays out what the engine needs as the default tune's fuel map times one plus the error pattern.
// The need is fixed from here on, so later edits of the settings change only what is delivered,
// not what is wanted.
EngineModel::EngineModel(std::uint32_t seed, std::uint32_t fuelError) : rng_(seed)
{
    const auto tune = MakeDefaultTune();
    const auto error = FuelErrorPattern(fuelError);
    for (int r = 0; r < 32; ++r)
        for (int l = 0; l < 16; ++l) {
            const int k = r * 32 + l * 2;
            // Joins the two bytes low first and masks bit 0, which is not part of the fuel value;
            // FuelMapRaw and Learn mask it too.
            const int raw = (tune[k] | (tune[k + 1] << 8)) & 0xFFFE;
            need_[r * 16 + l] = raw * (1.0 + error[r * 16 + l]);
        }

    std::uniform_real_distribution<double> start(-4.0, 4.0);
    // A cold start between 14 and 22 degC, with the other two temperatures slightly above the
    // water.
    waterC_ = 18.0 + start(rng_);
    airC_ = waterC_ + 2.0;
    auxC_ = waterC_ + 4.0;
    phaseLeft_ = 4.0;
}

// The low two bits select the mode. Tick treats 0 as open loop and any other value as closed loop
// below the pressure limit.
int EngineModel::FuelMode(const std::uint16_t* settings) { return Byte(settings, 4112) & 3; }

// Works in two steps: the first switch picks the following phase from the old one, the second
// draws duration, throttle and target speed for the phase just entered. Every path draws from
// rng_, so adding or reordering a draw changes the whole drive for a given seed.
void EngineModel::NextPhase()
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    switch (phase_) {
    case Phase::Idle:
        phase_ = Phase::Accelerate;
        break;
    case Phase::Accelerate:
        phase_ = Phase::Cruise;
        break;
    case Phase::Cruise:
        // After cruising the car speeds up again in 55 % of cases and slows down otherwise.
        phase_ = unit(rng_) < 0.55 ? Phase::Accelerate : Phase::Slow;
        break;
    case Phase::Slow:
        phase_ = unit(rng_) < 0.4 ? Phase::Idle : Phase::Accelerate;
        break;
    }
    switch (phase_) {
    case Phase::Idle:
        phaseLeft_ = 4.0 + 6.0 * unit(rng_);
        phaseThrottle_ = 0.0;
        targetSpeed_ = 0.0;
        break;
    case Phase::Accelerate:
        phaseLeft_ = 3.0 + 5.0 * unit(rng_);
        phaseThrottle_ = 35.0 + 65.0 * unit(rng_);
        // From 60 km/h the target falls between 90 and 160 km/h. The phase can run out of time
        // before the target is reached.
        targetSpeed_ = std::min(180.0, speedKmh_ + 30.0 + 70.0 * unit(rng_));
        break;
    case Phase::Cruise:
        phaseLeft_ = 5.0 + 10.0 * unit(rng_);
        phaseThrottle_ = 12.0 + 14.0 * unit(rng_);
        targetSpeed_ = speedKmh_;
        break;
    case Phase::Slow:
        phaseLeft_ = 3.0 + 5.0 * unit(rng_);
        phaseThrottle_ = 0.0;
        targetSpeed_ = std::max(0.0, speedKmh_ - 30.0 - 60.0 * unit(rng_));
        break;
    }
}

void EngineModel::Tick(const std::uint16_t* settings)
{
    const double dt = kTickSeconds;
    seconds_ += dt;
    std::normal_distribution<double> gauss(0.0, 1.0);
    noise_ = Lag(noise_, gauss(rng_), 0.3);

    lastTps_ = tps_;
    lastMapKpa_ = mapKpa_;
    lastSpeedKmh_ = speedKmh_;

    double fuelStep = 1.0;
    double rpmTarget = 0.0;
    if (!cycle_ && !manualThrottle_ && !manualRpm_) {
        rpmTarget = MixedTick(settings, dt);
    } else {
        DriveInput in = cycle_ ? cycle_->At(seconds_) : DriveInput{};
        if (manualThrottle_)
            in.throttle = *manualThrottle_;
        if (manualRpm_)
            in.dynoRpm = manualRpm_;
        fuelStep = std::clamp(in.fuelStep, 0.5, 2.0);
        rpmTarget = DrivenTick(settings, in, dt);
    }
    const int softLimit = Word(settings, 4314);
    if (softLimit > 1000)
        rpmTarget = std::min(rpmTarget, static_cast<double>(softLimit));
    rpm_ = std::max(0.0, Lag(rpm_, rpmTarget, 0.35));

    // Manifold pressure: vacuum at a closed throttle, boost once the turbo spools.
    const double boost =
        std::max(0.0, tps_ - 50.0) / 50.0 * std::clamp((rpm_ - 2500.0) / 2500.0, 0.0, 1.0);
    const double mapTarget =
        32.0 + 68.0 * std::pow(tps_ / 100.0, 0.6) + 80.0 * boost + 1.5 * noise_;
    mapKpa_ = std::max(15.0, Lag(mapKpa_, mapTarget, 0.2));

    // Temperatures warm up; the battery charges while the engine runs.
    waterC_ = Lag(waterC_, 88.0 + 2.0 * noise_, 120.0);
    airC_ = Lag(airC_, 28.0 + 10.0 * boost + 0.04 * (waterC_ - 20.0), 30.0);
    auxC_ = Lag(auxC_, 60.0 + 40.0 * boost + 0.3 * (waterC_ - 20.0), 60.0);
    battV_ = Lag(battV_, (rpm_ > 500.0 ? 14.1 : 12.5) + 0.05 * noise_, 2.0);

    Mixture(settings, fuelStep, dt);
    knock_ = std::clamp(Lag(knock_, 3.0 + 6.0 * boost + 2.0 * noise_, 0.2), 0.0, 60.0);
}

double EngineModel::MixedTick(const std::uint16_t* settings, double dt)
{
    phaseLeft_ -= dt;
    if (phaseLeft_ <= 0.0)
        NextPhase();
    // Throttle, then road speed: pressing on gains speed, lifting off loses it.
    tps_ = Lag(tps_, phaseThrottle_ + (phaseThrottle_ > 0.0 ? 2.0 * noise_ : 0.0), 0.25);
    tps_ = std::clamp(tps_, 0.0, 100.0);
    double accel = 0.0;  // km/h per second
    switch (phase_) {
    case Phase::Idle:
        accel = -8.0;
        break;
    case Phase::Accelerate:
        accel = speedKmh_ < targetSpeed_ ? tps_ * 0.12 : -1.0;
        break;
    case Phase::Cruise:
        accel = 0.3 * noise_;
        break;
    case Phase::Slow:
        accel = speedKmh_ > targetSpeed_ ? -6.0 : 0.0;
        break;
    }
    speedKmh_ = std::clamp(speedKmh_ + accel * dt, 0.0, 200.0);
    SelectGear(settings, phase_ == Phase::Accelerate);
    double rpmTarget = 900.0 + 40.0 * noise_;
    if (gear_ > 0) {
        const int ratio = std::max(1, Word(settings, 4440 + 2 * (gear_ - 1)));
        rpmTarget = std::max(rpmTarget, speedKmh_ * ratio);
    } else if (phase_ == Phase::Accelerate) {
        rpmTarget = 900.0 + tps_ * 30.0;
    }
    return rpmTarget;
}

// Gear: the highest that keeps the engine above its cruising speed (higher
// while accelerating), or neutral at a standstill.
void EngineModel::SelectGear(const std::uint16_t* settings, bool accelerating)
{
    gear_ = 0;
    if (speedKmh_ < 3.0)
        return;
    gear_ = 1;
    for (int g = 1; g <= 6; ++g) {
        const int ratio = Word(settings, 4440 + 2 * (g - 1));
        if (ratio > 0 && speedKmh_ * ratio >= kCruiseRpm + (accelerating ? 1500.0 : 0.0))
            gear_ = g;
    }
}

// A car on the road, or the engine on a dynamometer that holds its speed.
double EngineModel::DrivenTick(const std::uint16_t* settings, const DriveInput& in, double dt)
{
    tps_ = std::clamp(Lag(tps_, in.throttle, 0.12), 0.0, 100.0);
    if (in.dynoRpm) {
        gear_ = 4;
        const int ratio = std::max(1, Word(settings, 4440 + 2 * (gear_ - 1)));
        speedKmh_ = rpm_ / ratio;
        return std::max(600.0, *in.dynoRpm);
    }
    // Drive force against rolling, air and the brake (km/h a second).
    const double drag = 0.5 + 0.0003 * speedKmh_ * speedKmh_;
    double accel = in.neutral ? -8.0 : 0.10 * tps_ - drag;
    accel -= 25.0 * std::clamp(in.brake, 0.0, 1.0);
    speedKmh_ = std::clamp(speedKmh_ + accel * dt, 0.0, 220.0);
    if (in.neutral) {
        gear_ = 0;
    } else {
        SelectGear(settings, tps_ > 50.0);
    }
    double rpmTarget = 900.0 + 40.0 * noise_;
    if (gear_ > 0) {
        const int ratio = std::max(1, Word(settings, 4440 + 2 * (gear_ - 1)));
        rpmTarget = std::max(rpmTarget, speedKmh_ * ratio);
    } else if (!in.neutral && tps_ > 2.0) {
        rpmTarget = 900.0 + tps_ * 30.0;  // pulling away on the clutch
    }
    return rpmTarget;
}

// Mixture: the air the engine takes over the fuel that reaches the
// cylinders. Open loop, the ratio of what it needs to what the map delivers
// shows in the AFR; in closed loop the trim moves to bring the AFR back to
// the target and swings about the correction that does it, as the
// controller does. Then the exhaust carries it to the sensor.
void EngineModel::Mixture(const std::uint16_t* settings, double fuelStep, double dt)
{
    std::normal_distribution<double> gauss(0.0, 1.0);
    afrTarget_ = TargetAfr(settings);
    const int mode = FuelMode(settings);
    const bool closed = mode != 0 && mapKpa_ <= Word(settings, 4118);
    const double mapped = FuelMapRaw(settings) * (1.0 + CoolantEnrichment(settings) / 100.0);
    const double need = FuelNeed() * ColdNeed();
    if (closed) {
        const double limit = TrimLimit(settings);
        trimBase_ =
            Lag(trimBase_, std::clamp(100.0 * (need / std::max(1.0, mapped) - 1.0), -limit, limit),
                0.5);
        trim_ = trimBase_ + 2.5 * std::sin(2.0 * std::numbers::pi * seconds_ / 1.7);
    } else {
        trimBase_ = Lag(trimBase_, 0.0, 0.5);
        trim_ = trimBase_;
    }

    // Overrun: a closed throttle above the cut-in speed cuts the fuel until
    // the throttle opens or the engine falls to the resume speed.
    const bool closedThrottle = tps_ < Byte(settings, 4308);
    if (closedThrottle && rpm_ > 1800.0 && gear_ > 0)
        cut_ = true;
    if (!closedThrottle || rpm_ < 1400.0)
        cut_ = false;
    // Acceleration enrichment: the throttle opening fast adds fuel that dies away.
    const double opening = (tps_ - lastTps_) / dt;
    accelEnrichment_ *= std::exp(-dt / 0.3);
    if (opening > 25.0)
        accelEnrichment_ = std::max(accelEnrichment_, std::min(0.5, 0.003 * opening));
    const bool running = rpm_ > 300.0;
    injRaw_ = running && !cut_
                  ? mapped * (1.0 + trim_ / 100.0) * (1.0 + accelEnrichment_) * fuelStep
                  : 0.0;

    // The wall film: a part of each injection wets the port and reaches the
    // cylinder later (more slowly when cold), so the cylinder runs lean
    // while the film builds after a tip-in or through a full-throttle pull,
    // and rich while it dries.
    constexpr double kWetting = 0.3;
    const double tauFilm = 0.35 * (1.0 + std::max(0.0, 70.0 - waterC_) / 35.0);
    if (film_ < 0.0)
        film_ = kWetting * injRaw_ * tauFilm;
    film_ = std::max(0.0, film_ + (kWetting * injRaw_ - film_ / tauFilm) * dt);
    const double cylinder = (1.0 - kWetting) * injRaw_ + film_ / tauFilm;
    trueAfr_ = cylinder > 1.0 ? afrTarget_ * need / cylinder : 40.0;
    trueAfr_ = std::min(40.0, trueAfr_ + (closed ? 0.0 : 0.15 * noise_));

    // The sensor: the exhaust's travel time to it, then its element's lag.
    exhaust_.emplace_back(seconds_, trueAfr_);
    while (exhaust_.size() > 2 && exhaust_[1].first < seconds_ - 0.5) exhaust_.pop_front();
    const double at = seconds_ - SimSensorDelay(rpm_);
    double arrived = exhaust_.front().second;
    for (std::size_t k = 1; k < exhaust_.size(); ++k) {
        const auto& [t1, v1] = exhaust_[k];
        const auto& [t0, v0] = exhaust_[k - 1];
        if (t1 >= at) {
            arrived = at <= t0 ? v0 : v0 + (v1 - v0) * (at - t0) / (t1 - t0);
            break;
        }
        arrived = v1;
    }
    sensor_ += (arrived - sensor_) * (1.0 - std::exp(-dt / kSimSensorLag));
    afr_ = std::clamp(sensor_ + 0.05 * gauss(rng_), kSimSensorRich, kSimSensorLean);
}

// Nearest RPM row of the maps. Spacings other than 200, 250 and 300 count as 500, which also
// covers a stored zero. At 3100 RPM a step of 500 gives row 6, a step of 250 row 12. FuelMapRaw
// repeats this rule, and both must agree or Learn would correct a cell other than the one in use.
int EngineModel::PresentRpmSite(const std::uint16_t* settings) const
{
    int step = Word(settings, 5222);
    if (step != 200 && step != 250 && step != 300)
        step = 500;
    return std::clamp(static_cast<int>(std::lround(rpm_ / step)), 0, 31);
}

int EngineModel::PresentLoadSite(const std::uint16_t* settings) const
{
    const int full = Word(settings, 4096);
    // A full-load pressure of 0 switches the load axis to throttle position. With 200 set, 110 kPa
    // is 8.25 and rounds to site 8.
    const double load = full != 0 ? mapKpa_ * 15.0 / full : tps_ * 15.0 / 100.0;
    return std::clamp(static_cast<int>(std::lround(load)), 0, 15);
}

double EngineModel::TargetAfr(const std::uint16_t* settings) const
{
    // Four speed columns at 1000, 3000, 5000, 7000 RPM; five load rows at
    // 0, 1/4 .. 4/4 of the full load.
    const int full = Word(settings, 4096);
    const double load = full != 0 ? mapKpa_ / full : tps_ / 100.0;
    const double row = std::clamp(load * 4.0, 0.0, 4.0);
    const double col = std::clamp((rpm_ - 1000.0) / 2000.0, 0.0, 3.0);
    // Stopping at row 3 and column 2 keeps the +1 neighbours within the 5 x 4 table. At 4000 RPM
    // and half load, row is 2.0 and col 1.5, so the result is the mean of cells (2,1) and (2,2).
    const int r0 = std::min(3, static_cast<int>(row));
    const int c0 = std::min(2, static_cast<int>(col));
    const double fr = row - r0;
    const double fc = col - c0;
    auto cell = [&](int r, int c) { return Byte(settings, 3456 + r * 4 + c) / 10.0; };
    const double lo = cell(r0, c0) * (1 - fc) + cell(r0, c0 + 1) * fc;
    const double hi = cell(r0 + 1, c0) * (1 - fc) + cell(r0 + 1, c0 + 1) * fc;
    const double v = lo * (1 - fr) + hi * fr;
    // Entries are tenths, so 147 is 14.7. A result of 5.0 or less counts as no usable target;
    // replacing it also keeps Learn from dividing by zero.
    return v > 5.0 ? v : 14.7;
}

// Interpolates between the four surrounding cells, whereas Learn changes just the nearest one, so
// a learned step shows only in part when the engine runs between sites.
double EngineModel::FuelMapRaw(const std::uint16_t* settings) const
{
    int step = Word(settings, 5222);
    if (step != 200 && step != 250 && step != 300)
        step = 500;
    const int full = Word(settings, 4096);
    const double load = full != 0 ? mapKpa_ * 15.0 / full : tps_ * 15.0 / 100.0;
    return Bilinear(rpm_ / step, load, [&](int r, int l) {
        return static_cast<double>(Word(settings, r * 32 + l * 2) & 0xFFFE);
    });
}

// Uses the fixed axes of the default tune, not those in the settings, and always takes pressure as
// load. Rescaling the map axes in the settings therefore alters the delivered fuel but not the
// need.
double EngineModel::FuelNeed() const
{
    return Bilinear(rpm_ / kNeedRpmStep, mapKpa_ * 15.0 / kNeedFullKpa,
                    [&](int r, int l) { return need_[r * 16 + l]; });
}

double EngineModel::CoolantEnrichment(const std::uint16_t* settings) const
{
    const double pos = std::clamp((waterC_ + 30.0) / 5.0, 0.0, 31.0);
    const int k = std::min(30, static_cast<int>(pos));
    const double f = pos - k;
    return SignedByte(settings, kCoolantEnrichment + k) * (1.0 - f)
           + SignedByte(settings, kCoolantEnrichment + k + 1) * f;
}

// A cold engine wants more fuel than the coolant enrichment of the default
// tune gives it, so it runs lean until warm.
double EngineModel::ColdNeed() const { return 1.0 + 0.006 * std::max(0.0, 70.0 - waterC_); }

// The controller's largest correction in percent (the maximum integral
// correction: stored x the integral gain shr 8), 20 % when none is set.
double EngineModel::TrimLimit(const std::uint16_t* settings) const
{
    // For example, 80 x 64 >> 8 gives 20 %. A product under 256 shifts down to 0 and so also falls
    // back to 20 %.
    const int limit = (Word(settings, 4116) * Byte(settings, 4115)) >> 8;
    return limit > 0 ? limit : 20.0;
}

double EngineModel::IgnitionMapRaw(const std::uint16_t* settings) const
{
    // One byte per cell and 16 cells per RPM row; the nearest site is taken without interpolation.
    return Byte(settings, 2048 + PresentRpmSite(settings) * 16 + PresentLoadSite(settings));
}

void EngineModel::Fill(const std::uint16_t* settings, std::uint16_t* regs) const
{
    const double fuel = FuelMapRaw(settings);
    const double ignition = IgnitionMapRaw(settings);
    const bool running = rpm_ > 300.0;

    // Live block.
    for (int r = 4096; r <= 4116; ++r) regs[r] = 0;
    regs[4096] = Clamp16(rpm_);
    regs[4097] = Clamp16(mapKpa_);
    regs[4098] = Signed8(airC_);
    regs[4099] = Signed8(waterC_);
    regs[4100] = Signed8(auxC_);
    regs[4101] = static_cast<std::uint16_t>(0xFF00 | Clamp8(afr_ * 10.0));  // no second sensor
    regs[4102] = static_cast<std::uint16_t>(Clamp8(knock_) << 8);
    regs[4103] = Clamp8(tps_);
    const int idleEffort =
        Byte(settings, 3264 + std::clamp(static_cast<int>((waterC_ + 30.0) / 5.0), 0, 31));
    regs[4104] = static_cast<std::uint16_t>(tps_ < 2.0 ? idleEffort : 0);
    regs[4105] = Clamp8(battV_ * 10.0);
    regs[4106] = Clamp16(speedKmh_ * 10.0);
    regs[4107] = Clamp16(speedKmh_ * 10.0 * (1.0 + 0.002 * noise_));
    regs[4108] = Clamp16(running ? injRaw_ : 0.0);
    regs[4112] = Clamp8(ignition);
    regs[4116] = Signed16(trim_);

    // ECU data.
    for (int r = 4136; r <= 4201; ++r) regs[r] = 0;
    regs[4136] = Signed16((tps_ - lastTps_) / kTickSeconds);
    regs[4137] = Signed16((mapKpa_ - lastMapKpa_) / kTickSeconds);
    const int wt = std::clamp(static_cast<int>((waterC_ + 30.0) / 5.0), 0, 31);
    regs[4138] = static_cast<std::uint16_t>(Word(settings, 3328 + 2 * wt));
    const int wgSite = std::clamp(static_cast<int>(rpm_ / 1000.0), 0, 15);
    regs[4139] = static_cast<std::uint16_t>(Byte(settings, 3408 + wgSite) * 2);
    regs[4140] = Signed16(afrTarget_ * 10.0);
    const bool blowOff = tps_ < 5.0 && lastMapKpa_ > 100.0;
    regs[4141] = static_cast<std::uint16_t>((gear_ << 8) | (blowOff ? 1 : 0));
    std::uint16_t flags = 0;
    if (gear_ == 0 && tps_ < 2.0)
        flags |= 128;  // idling
    if (tps_ < Byte(settings, 4308))
        flags |= 32;  // closed throttle
    if (tps_ > Byte(settings, 4322))
        flags |= 16;  // wide open throttle
    regs[4143] = flags;
    regs[4144] = static_cast<std::uint16_t>(
        1 | 128 | (gear_ == 0 ? 2 : 0));                       // ignition on, clutch in neutral
    regs[4145] = static_cast<std::uint16_t>(running ? 1 : 0);  // fuel pump
    const int mode = FuelMode(settings);
    std::uint16_t learning = 0;
    if (mode == kSlowConverge || mode == kRapidLearning) {
        learning |= 1;
        if (rpm_ >= Word(settings, 4130))
            learning |= 2;
        learning |= 4;
    }
    regs[4146] = learning;
    regs[4147] = Clamp16(fuel);
    regs[4148] = Clamp16(ignition);
    regs[4149] = Clamp16(2174.0 + 3.0 * noise_);
    const int wgDuty = WastegateDuty(settings, wgSite);
    regs[4151] = static_cast<std::uint16_t>(wgDuty);
    regs[4152] = static_cast<std::uint16_t>(std::min(wgDuty, Byte(settings, 4418)));
    // Converter readings 0..18 at 4153 + n.
    const double battAdc = battV_ / 16.5 * 4095.0;
    for (int n = 0; n < 8; n += 2) regs[4153 + n] = Clamp16(battAdc);
    const double mapLr = Word(settings, 4286), mapHr = Word(settings, 4288);
    const double mapLv = Word(settings, 4290), mapHv = Word(settings, 4292);
    const double mapAdc =
        mapHv != mapLv ? mapLr + (mapKpa_ - mapLv) * (mapHr - mapLr) / (mapHv - mapLv) : 2048.0;
    regs[4161] = Clamp16(std::clamp(mapAdc, 0.0, 4095.0));
    regs[4162] = Clamp16(TemperatureAdc(settings, kAirCal, airC_));
    regs[4163] = Clamp16(TemperatureAdc(settings, kAuxCal, auxC_));
    regs[4164] = Clamp16(TemperatureAdc(settings, kWaterCal, waterC_));
    const double tps0 = Word(settings, 4282), tps100 = Word(settings, 4284);
    regs[4165] = Clamp16(std::clamp(tps0 + tps_ * (tps100 - tps0) / 100.0, 0.0, 4095.0));
    regs[4166] =
        Clamp16(std::clamp((afr_ - 10.0) / 10.0, 0.0, 1.0) * 4095.0 / 3.0);  // 0..1 V wideband
    regs[4167] = Clamp16(400.0 + 40.0 * knock_);
    regs[4169] = Clamp16((40.0 * 3.55 + 986.0) / 1500.0 * 4095.0);  // 40 degC inside the case
    regs[4170] = Clamp16(2.98 / 3.0 * 4095.0);
    regs[4171] = Clamp16(battAdc);
    // Serial number, two characters a register, low byte first; 0xFF unused.
    const char serial[] = "VX10-04173";
    for (int i = 0; i < 12; ++i) {
        const int a = 2 * i, b = 2 * i + 1;
        const int lo = a < 10 ? serial[a] : 0xFF;
        const int hi = b < 10 ? serial[b] : 0xFF;
        regs[4172 + i] = static_cast<std::uint16_t>(lo | (hi << 8));
    }
    const int period = std::max(1, Byte(settings, 5132));
    const int camSite = std::clamp(static_cast<int>(rpm_ / 500.0), 0, 31);
    const double camTarget = SignedByte(settings, 3668 + camSite);
    const double camAngle = camTarget + 0.8 * noise_;
    regs[4184] = Signed16(camAngle * 65536.0 / period);
    regs[4185] = Signed16(120.0 + 15.0 * noise_);
    regs[4186] = Signed8((speedKmh_ - lastSpeedKmh_) / kTickSeconds);
    regs[4187] = Signed8((speedKmh_ - lastSpeedKmh_) / kTickSeconds);
    // Raw road-speed readings: 3400 counts at 50 km/h.
    for (int r = 4188; r <= 4191; ++r) regs[r] = Clamp16(68.0 * speedKmh_);
    regs[4192] = 0;  // no second cam
    const double home1 = Byte(settings, 4491);
    regs[4193] = Clamp16(std::fmod((camAngle + home1) * 65536.0 / period + 65536.0, 65536.0));
    regs[4194] = 0;
    regs[4195] =
        static_cast<std::uint16_t>((Clamp8(45.0 + 5.0 * noise_) << 8) | Signed8(camTarget));
    regs[4200] = 0x00FF;  // no digital input active (active low)
    regs[4201] =
        static_cast<std::uint16_t>((running ? 0x0002 : 0) | (speedKmh_ > 1.0 ? 0x0080 : 0));
    regs[4205] = 0;
    regs[4206] = 0x1007;  // V1.0G
}

// Returns 0 until the throttle exceeds the stored threshold. The caller passes the site, which
// must be 0..15.
int EngineModel::WastegateDuty(const std::uint16_t* settings, int site) const
{
    return tps_ > Byte(settings, 4392) ? Byte(settings, 3392 + site) : 0;
}

// Writes 25 pairs of voltage and current, so samples must have room for 50 values. The pairs are
// 0.1 ms apart and start 0.5 ms before switch-on, which shows the resting battery voltage first.
void EngineModel::InjectorTest(const std::uint16_t* settings, int injector,
                               std::uint16_t* samples) const
{
    // A saturated injector on a low-side driver, switched on at 0 ms for
    // 1.5 ms: the terminal voltage drops to the driver's drop while the
    // current rises with the coil's time constant, then the flyback spike.
    const double ohms[4] = {11.8, 12.0, 12.3, 12.1};
    const double r = ohms[std::clamp(injector, 0, 3)];
    // 4 mH over 12 ohms is a time constant of about 0.33 ms, so the current is nearly saturated by
    // the end of the pulse.
    const double tau = 0.004 / r * 1000.0;  // ms, 4 mH
    const double vb = std::max(battV_, 12.0);
    const bool peakHold = Byte(settings, 4102) != 0;
    const double holdLimits[4] = {0.5, 0.9, 1.5, 1.9};
    const double hold = holdLimits[std::clamp(Byte(settings, 4103), 0, 3)];
    double offCurrent = 0.0;
    for (int j = 0; j < 25; ++j) {
        const double t = (j - 5) * 0.1;
        double volts = vb;
        double amps = 0.0;
        if (t >= 0.0 && t < 1.5) {
            amps = vb / r * (1.0 - std::exp(-t / tau));
            // With peak and hold selected, the current rises freely at first and is then capped at
            // the hold level.
            if (peakHold && t > 0.6)
                amps = std::min(amps, hold);
            volts = 0.3 * amps + 0.05;
            // Remembers the last current while switched on, from which the decay after switch-off
            // starts.
            offCurrent = amps;
        } else if (t >= 1.5) {
            const double after = t - 1.5;
            // The spike is cut at 16 V, which is 3968 counts after scaling.
            volts = std::min(16.0, vb + 40.0 * std::exp(-after / 0.08));
            amps = offCurrent * std::exp(-after / 0.06);
        }
        samples[2 * j] = Clamp16(volts * 248.0);
        samples[2 * j + 1] = Clamp16(amps * 272.0);
    }
}

// Meant to be asked once a tick. It draws from rng_ only when mode and RPM allow learning, so a
// change of settings also shifts the random course of the drive.
bool EngineModel::LearningDue(const std::uint16_t* settings)
{
    const int mode = FuelMode(settings);
    if (mode != kSlowConverge && mode != kRapidLearning)
        return false;
    if (rpm_ < std::max(600, Word(settings, 4130)))
        return false;
    // Roughly every 2.6 s when converging slowly, every 0.65 s when learning rapidly.
    const int period = mode == kRapidLearning ? 15 : 60;
    // One chance in 15 or 60 on each tick, so the intervals vary around the average.
    return std::uniform_int_distribution<int>(0, period - 1)(rng_) == 0;
}

// Moves the fuel cell nearest the present operating point by one step and returns its byte offset,
// not its register index. Without a learning mode it returns -1 and changes nothing. It does not
// check the RPM; LearningDue does that. The mixture judged is that of the last Tick.
int EngineModel::Learn(std::uint16_t* settings)
{
    const int mode = FuelMode(settings);
    if (mode != kSlowConverge && mode != kRapidLearning)
        return -1;
    const int offset = PresentRpmSite(settings) * 32 + PresentLoadSite(settings) * 2;
    const int old = settings[offset / 2];
    const int time = old & 0xFFFE;
    // Lean mixture wants more fuel; in closed loop the trim tells how much.
    const double error = afr_ / afrTarget_ * (1.0 + trim_ / 100.0) - 1.0;
    // About 1 % of the present value, rounded down to an even number and at least 2: 5190 gives 51
    // and then 50, while 150 gives 1, then 0, and so 2.
    int step = std::max(2, (time / 100) & 0xFFFE);
    // An error of exactly zero goes up or down at random.
    if (error < 0.0 || (error == 0.0 && std::uniform_int_distribution<int>(0, 1)(rng_) == 0))
        step = -step;
    // Value, step and both bounds are even, so bit 0 of next is clear and the cell's old bit 0 can
    // be put back unchanged.
    const int next = std::clamp(time + step, 2, 0xFFFE);
    settings[offset / 2] = static_cast<std::uint16_t>(next | (old & 1));
    return offset;
}
