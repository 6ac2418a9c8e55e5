// EcuSimulator: the counterpart of the ECU for tests, benchmarks and demo
// runs. A libmodbus RTU slave 1 behind the master side of a pseudo-terminal;
// the program opens the slave side (PtyPath) like any serial port. It serves
// on a thread of its own; every accessor is safe to call from any thread.
//
// Register map: 0..4095 the settings memory, 4096..4116 the live values,
// 4117..4132 the change bitmap, 4136..4206 the ECU data and command registers,
// 4250..4299 the samples of the last injector test. Anything else answers
// "illegal data address". A bit of the change bitmap clears once a bitmap
// reply reporting it has gone out whole (a dropped, cut or corrupted reply
// told the master nothing, so the bit stays), or once the master has read or
// overwritten the registers the ECU changed.
#pragma once

#include "mirror/EcuMirror.h"
#include "sim/DriveCycle.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

struct EcuSimulatorOptions {
    std::uint32_t seed = 1;
    bool pace = false;  // answer at the 57600-baud wire time plus a small turnaround
    QString faults;     // the faults as given to --faults; empty = none
    // The pattern by which the engine's fuel need differs from the default
    // tune's Fuel 1 (up to +-15 %); 0 = the default tune fits the engine.
    std::uint32_t fuelError = 0;
    // Engine time per wall-clock time: 1 = real time; tests drive a long
    // drive through in a few seconds with more.
    double timeScale = 1.0;
    std::optional<std::array<std::uint8_t, kImageSize>>
        memory;  // start image; the default tune otherwise
    // Who drives the engine: a cycle, or the seeded mix when none.
    std::shared_ptr<const DriveCycle> drive;
};

// The simulated engine as the demo's engine window shows it.
struct SimEngineState {
    double rpm = 0.0;
    double throttle = 0.0;
    double mapKpa = 0.0;
    double waterC = 0.0;
    double speedKmh = 0.0;
    double trueAfr = 0.0;    // in the cylinders
    double sensorAfr = 0.0;  // as the wideband reports it
    bool fuelCut = false;
};

// What the simulator saw and did since it was made.
struct EcuSimulatorStats {
    int requests = 0;  // complete request frames for slave 1
    int ignored = 0;   // of those, lost while silent or busy
    int reads = 0;     // function 3 requests answered normally
    int writes = 0;    // function 6 and 16 requests applied
    int illegal = 0;   // requests answered with an exception of the register map
    int dropped = 0;   // injected faults, by kind
    int badCrc = 0;
    int truncated = 0;
    int delayed = 0;
    int exceptions = 0;
    int silences = 0;
    int learningChanges = 0;  // Fuel 1 cells changed by adaptive learning
    long long bytesIn = 0;    // bytes received from the line
    long long bytesOut = 0;   // bytes sent on the line
};

class EcuSimulator {
public:
    static constexpr int kSlave = 1;
    static constexpr int kBaud = 57600;
    // Time from the end of a request to the start of its reply with --pace.
    static constexpr int kTurnaroundMicroseconds = 300;

    explicit EcuSimulator(EcuSimulatorOptions options = {});
    ~EcuSimulator();  // stops serving and closes the pty
    EcuSimulator(const EcuSimulator&) = delete;
    EcuSimulator& operator=(const EcuSimulator&) = delete;

    bool Start(QString* error);  // opens the pty, serves on its own thread
    void Stop();
    QString PtyPath() const;  // slave side: what TBigECU::Connect opens

    std::array<std::uint8_t, kImageSize> Memory() const;  // settings memory snapshot
    std::uint16_t Register(int r) const;
    // As the ECU itself would: for 0..4095 the change bitmap reports it. A
    // live or ECU-data register (4096..4116, 4136..4201, 4205, 4206) keeps the
    // value instead of the engine model's until ReleaseRegister.
    void SetRegister(int r, std::uint16_t v);
    void ReleaseRegister(int r);
    void SetSilent(bool silent);  // stop answering until cleared
    // The 16 change-bitmap registers as the master would read them now.
    std::array<std::uint16_t, 16> ChangeBitmap() const;
    // One step of the adaptive fuel learning at the present site, as the ECU
    // makes now and then in "Slow Converge" and "Rapid Learning". Returns the
    // ImageOffset of the changed Fuel 1 cell, or -1 when the mode is another.
    int LearnNow();
    EcuSimulatorStats Stats() const;

    // The hand on the engine: a throttle and a dyno speed that override the
    // drive (empty: the drive's), and a warm engine at once.
    void SetManual(std::optional<double> throttle, std::optional<double> dynoRpm);
    void WarmNow();
    SimEngineState EngineState() const;

    static std::array<std::uint8_t, kImageSize> DefaultTune();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
