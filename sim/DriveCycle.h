// DriveCycle: what the driver (or the dynamometer) does to the simulated
// engine over time - the throttle, a held engine speed, a neutral gear, the
// brake, and on the dynamometer a fuel step the tuner makes to see the
// sensor answer. Named cycles for scripts and tests, a file of time,
// throttle and an optional dyno RPM, or the controls of the demo's engine
// window. Widget-free; EngineModel asks it once a tick.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct DriveInput {
    double throttle = 0.0;          // % open
    std::optional<double> dynoRpm;  // the dynamometer holds the engine at this speed
    bool neutral = false;           // the car stands, out of gear
    double brake = 0.0;             // 0..1
    double fuelStep = 1.0;          // extra fuel the tuner dials in on the dyno (1 = none)
};

enum class DriveKind { Mixed, Idle, Steady, City, Track, File };

class DriveCycle {
public:
    virtual ~DriveCycle() = default;
    // The input at engine time t (seconds since the engine started).
    virtual DriveInput At(double t) const = 0;
    virtual DriveKind Kind() const = 0;
    // The named cycles: "idle", "steady", "city", "track"; nullptr otherwise.
    static std::unique_ptr<DriveCycle> Named(const QString& name);
    // A file of lines "time,throttle[,rpm]" (seconds rising, % open, a dyno
    // speed; "#" starts a comment): linear between lines, the last line's
    // input after it. nullptr with *error naming the line that is wrong.
    static std::unique_ptr<DriveCycle> FromFile(const QString& path, QString* error);
    static std::unique_ptr<DriveCycle> FromText(const QString& text, QString* error);
};

// What --drive takes: a cycle's name or a file; nullptr with *error.
std::unique_ptr<DriveCycle> ParseDrive(const QString& value, QString* error);

// The transport delay of the simulated wideband sensor at an engine speed
// (seconds): about 0.2 s at idle down to 0.05 s at 6000 RPM.
double SimSensorDelay(double rpm);
// The sensor's first-order lag (seconds) and its reading limits (AFR).
constexpr double kSimSensorLag = 0.06;
constexpr double kSimSensorRich = 9.0;
constexpr double kSimSensorLean = 22.0;
