// LiveEngine: the simulated engine behind a mirror without a line, poll
// period by poll period - the engine ticks, its live registers land in the
// mirror's live block, and what the mirror holds for the settings is what
// the engine runs on (edits count as written at once). A live tune can run
// for many simulated minutes in a fraction of a second, and its sends meet
// the engine at once.
#pragma once

#include "mirror/EcuMirror.h"
#include "sim/DriveCycle.h"
#include "sim/EcuSimulator.h"
#include "sim/EngineModel.h"
#include "support/RawMirror.h"

#include <array>
#include <memory>

class LiveEngine {
public:
    LiveEngine(std::uint32_t seed, std::uint32_t fuelError, std::shared_ptr<const DriveCycle> cycle)
        : engine_(seed, fuelError)
    {
        engine_.SetDrive(std::move(cycle));
        engine_.WarmNow();
        const auto tune = EcuSimulator::DefaultTune();
        for (int k = 0; k < kImageSize; ++k) Raw(mirror_).SetByte(k, tune[k]);
        Raw(mirror_).MarkAll(Clean);
        mirror_.Set(PortOpen, true);
        mirror_.Set(EcuResponding, true);
    }

    EcuMirror& Mirror() { return mirror_; }
    EngineModel& Engine() { return engine_; }
    double Seconds() const { return seconds_; }

    // One poll period of pollMs engine time: what the mirror holds is
    // written, then the engine runs and its live values arrive.
    void Period(int pollMs = 100)
    {
        Raw(mirror_).MarkAll(Clean);
        const auto image = mirror_.SettingsImage();
        for (int r = 0; r < kImageSize / 2; ++r)
            regs_[r] = static_cast<std::uint16_t>(image[2 * r] | (image[2 * r + 1] << 8));
        const double until = seconds_ + pollMs / 1000.0;
        while (engineSeconds_ < until) {
            engine_.Tick(regs_.data());
            engineSeconds_ += EngineModel::kTickSeconds;
        }
        seconds_ = until;
        engine_.Fill(regs_.data(), regs_.data());
        mirror_.Live.Decode(std::span<const std::uint16_t, kLiveRegisterCount>(regs_.data() + 4096,
                                                                              kLiveRegisterCount));
    }

private:
    EngineModel engine_;
    EcuMirror mirror_;
    std::array<std::uint16_t, 4400> regs_{};
    double seconds_ = 0.0;
    double engineSeconds_ = 0.0;
};
