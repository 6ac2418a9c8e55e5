// Direct access to the mirror's image and states, for tests that set up
// what the ECU, a file or an earlier edit left there. The program itself
// changes them only through the mirror's named operations.
#pragma once

#include "mirror/EcuMirror.h"

#include <algorithm>
#include <cstdint>

class EcuMirror::Raw {
public:
    explicit Raw(EcuMirror& m) : m_(m) { }

    void SetByte(int k, std::uint8_t v) { m_.image_[k] = v; }
    void SetWord(int k, std::uint16_t v)
    {
        m_.image_[k] = static_cast<std::uint8_t>(v & 0xFF);
        m_.image_[k + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void SetState(int k, SyncState s) { m_.states_[k] = s; }
    void MarkAll(SyncState s) { m_.states_.fill(s); }
    // Marks bytes [first, first + count) clipped to the image.
    void MarkRange(int first, int count, SyncState s)
    {
        const int begin = std::clamp(first, 0, kImageSize);
        const int end = std::clamp(first + count, 0, kImageSize);
        std::fill(m_.states_.begin() + begin, m_.states_.begin() + end, s);
    }
    EcuMirror::Image& SettingsImage() { return m_.image_; }
    EcuMirror::States& SyncStates() { return m_.states_; }

private:
    EcuMirror& m_;
};

inline EcuMirror::Raw Raw(EcuMirror& m) { return EcuMirror::Raw(m); }
