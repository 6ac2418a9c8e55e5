// EngineDrive: the simulated engine driven without a line, logged as the
// data log logs it - a row of the live values every poll period of engine
// time, the CSV text read back as LogData. A drive of ten minutes takes a
// fraction of a second, so tests can drive, correct and drive again, and
// compare the map with the engine's own fuel need.
#pragma once

#include "logs/LogFile.h"
#include "monitor/DataLog.h"
#include "sim/DriveCycle.h"
#include "sim/EngineModel.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

class EngineDrive {
public:
    EngineDrive(std::uint32_t seed, std::uint32_t fuelError,
                std::shared_ptr<const DriveCycle> cycle)
        : engine_(seed, fuelError)
    {
        engine_.SetDrive(std::move(cycle));
    }

    EngineModel& Engine() { return engine_; }

    // Drives for seconds with the settings image loaded, logging a row
    // every pollMs of engine time.
    LogData Drive(const std::array<std::uint8_t, kImageSize>& image, double seconds,
                  int pollMs = 100)
    {
        const QByteArray csv = DriveCsv(image, seconds, pollMs);
        LogData log;
        LogParser parser(&log);
        QString error;
        parser.Feed(csv.constData(), static_cast<std::size_t>(csv.size()), &error);
        parser.Finish();
        return log;
    }

    // The same as the log file's bytes.
    QByteArray DriveCsv(const std::array<std::uint8_t, kImageSize>& image, double seconds,
                        int pollMs = 100)
    {
        for (int r = 0; r < kImageSize / 2; ++r)
            regs_[r] = static_cast<std::uint16_t>(image[2 * r] | (image[2 * r + 1] << 8));
        QByteArray csv = LogHeader();
        EcuMirror mirror;
        const double start = elapsed_;
        double nextRow = elapsed_;
        while (elapsed_ - start < seconds) {
            engine_.Tick(regs_.data());
            elapsed_ += EngineModel::kTickSeconds;
            while (nextRow <= elapsed_) {
                engine_.Fill(regs_.data(), regs_.data());
                mirror.Live.Decode(std::span<const std::uint16_t, kLiveRegisterCount>(
                    regs_.data() + 4096, kLiveRegisterCount));
                csv += LogLine(mirror, BridgeWords{},
                               static_cast<std::uint32_t>(std::lround((nextRow - start) * 1000)));
                nextRow += pollMs / 1000.0;
            }
        }
        return csv;
    }

private:
    EngineModel engine_;
    std::array<std::uint16_t, 4400> regs_{};
    double elapsed_ = 0.0;
};
