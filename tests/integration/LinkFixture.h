// LinkFixture: the program's bridge (TBigECU with the real QSerialPort line)
// connected to a simulated ECU of its own over a fresh pseudo-terminal. Tick()
// is one poll-timer tick as the main window runs it: PollCycle, then the
// refresh that shows every Fresh byte and marks it Clean.
#pragma once

#include "link/ECUBridge.h"
#include "sim/EcuSimulator.h"
#include "support/RawMirror.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

class LinkFixture : public testing::Test {
protected:
    void Connect(EcuSimulatorOptions options = {})
    {
        sim_ = std::make_unique<EcuSimulator>(std::move(options));
        QString error;
        ASSERT_TRUE(sim_->Start(&error)) << error.toStdString();
        ASSERT_TRUE(bridge_.Connect(sim_->PtyPath())) << bridge_.LastOpenError().toStdString();
    }

    EcuMirror& Mirror() { return bridge_.Mirror(); }

    void Tick()
    {
        bridge_.PollCycle();
        EcuMirror& m = Mirror();
        for (int k = 0; k < kImageSize; ++k) {
            if (m.SyncStates()[k] == Fresh) {
                Raw(m).SetState(k, Clean);
                ++shown_[k];
            }
        }
        ++ticks_;
    }

    bool Settled()
    {
        const StateCounts c = Mirror().CountStates();
        return c.readPending == 0 && c.writePending == 0;
    }

    // Ticks until no byte is pending; returns the number of ticks, or
    // limit + 1 when that did not happen within limit ticks.
    int TicksUntilSettled(int limit)
    {
        for (int n = 1; n <= limit; ++n) {
            Tick();
            if (Settled())
                return n;
        }
        return limit + 1;
    }

    // Reads the whole memory as at start-up.
    void ReadAll(int limit = 400)
    {
        Raw(Mirror()).MarkAll(ReadPending);
        ASSERT_LE(TicksUntilSettled(limit), limit);
    }

    // An edit as the write primitives make it: refused while either byte is
    // ReadPending or Fresh.
    bool Edit(int k, int width, int value)
    {
        EcuMirror& m = Mirror();
        for (int i = 0; i < width; ++i) {
            const SyncState s = m.State(k + i);
            if (s == ReadPending || s == Fresh)
                return false;
        }
        if (width == 2)
            Raw(m).SetWord(k, static_cast<std::uint16_t>(value));
        else
            Raw(m).SetByte(k, static_cast<std::uint8_t>(value));
        for (int i = 0; i < width; ++i) Raw(m).SetState(k + i, WritePending);
        return true;
    }

    static int Word(const std::array<std::uint8_t, kImageSize>& image, int k)
    {
        return image[k] | (image[k + 1] << 8);
    }

    // The default tune in "Rapid Learning", with a minimum learning speed no
    // engine reaches, so that only LearnNow changes the memory.
    static std::array<std::uint8_t, kImageSize> LearningTune(int minLearnRpm = 16000)
    {
        auto image = EcuSimulator::DefaultTune();
        image[4112] = static_cast<std::uint8_t>((image[4112] & 0xFC) | 3);
        image[4130] = static_cast<std::uint8_t>(minLearnRpm & 0xFF);
        image[4131] = static_cast<std::uint8_t>(minLearnRpm >> 8);
        return image;
    }

    std::unique_ptr<EcuSimulator> sim_;
    TBigECU bridge_;
    std::array<int, kImageSize> shown_{};  // how often each byte arrived Fresh
    int ticks_ = 0;
};
