// ClosedLoopSettings: where the ECU keeps its closed-loop and adaptive
// learning settings, and the unit rules by which the parameter dialogs show
// and store them (RPM and load tolerances, 44 ms times, the maximum integral
// correction). Widget-free, so the Target AFR page and the tools that list
// settings read the same rules.
#pragma once

#include "mirror/EcuMirror.h"

#include <cstdint>
#include <optional>

// Fuel mode in bits 0-1, ignition mode in bits 2-3; bits 4-5 belong to the
// adaptive fuel dialog and bits 6-7 to the adaptive ignition dialog. Every
// writer changes only its own bits.
constexpr int kClosedLoopModeOffset = 4112;
constexpr std::uint8_t kFuelModeBits = 0x03;
constexpr std::uint8_t kIgnModeBits = 0x0C;
constexpr std::uint8_t kFuelUpdateOtherParts = 0x10;
constexpr std::uint8_t kFuelMonotonic = 0x20;
constexpr std::uint8_t kIgnUpdateOtherParts = 0x40;
constexpr std::uint8_t kIgnAlwaysSenseTorque = 0x80;

constexpr int kProportionalGainOffset = 4114;  // s8
constexpr int kIntegralGainOffset = 4115;      // s8
constexpr int kMaxIntegralOffset = 4116;       // u16, percent × 256 div the integral gain
constexpr int kOpenLoopLoadOffset = 4118;      // u16, kPa or % throttle
constexpr int kClosedLoopMaxRpmOffset = 4120;  // u16, RPM

// The load above which the engine runs open loop: kPa when a maximum MAP is
// set, else % throttle (the same unit as the map's load axis).
int OpenLoopLoad(const EcuMirror& mirror);

// RPM tolerance byte: one count is 250/128 RPM. Stored at most 127 counts.
int RpmToleranceShown(int counts);
int RpmToleranceStored(int rpm);

// Load tolerance byte: one count is scale / 4096, the scale being the load
// axis' full scale (LoadFullScale: the maximum MAP in kPa, or 100 % throttle).
// Stored at most 127 counts.
int LoadToleranceShown(int counts, int scale);
int LoadToleranceStored(int tolerance, int scale);

// Time byte in counts of 44 ms, shown in milliseconds to a step of 50 (halves
// to even); stored as (ms + 22) div 44, at most 255.
int Time44Shown(int counts);
int Time44Stored(int ms);

// The maximum integral correction in percent. Shown as stored × the gain byte
// (read unsigned) shr 8; stored as percent × 256 div the integral gain. A gain
// of 0 or below has no stored form (the division would fail or wrap): nothing.
int MaxIntegralShown(int stored, std::uint8_t gainByte);
std::optional<int> MaxIntegralStored(int percent, int gain);
