// TriggerConfig: how the ECU reads its trigger inputs and drives its injector
// and ignition outputs, as the Basic Setup page and the trigger and ignition
// dialogs share it - the ImageOffsets, the bits of a TriggerFlags word, the
// trigger-angle conversions, the reset-kind and period-angle tables, and the
// plain-language texts made from them. No widgets; any page may use it.
#pragma once

#include <QString>

#include <cstdint>
#include <span>

class EcuMirror;

namespace trigger {

// ImageOffsets of the trigger, injector and ignition settings.
constexpr int kInjPeak = 4102;         // u8, peak-and-hold drive 0/1
constexpr int kInjCurrent = 4103;      // u8, current limit index 0-3
constexpr int kMaxCrankRpm = 4376;     // u16
constexpr int kMinRunRpm = 4378;       // u16
constexpr int kIgnSense = 5120;        // u8, 0 falling edge, else rising edge
constexpr int kIgnPattern = 5121;      // u8, 0-2
constexpr int kDwell = 5122;           // u16, 2/3 µs
constexpr int kInjSequence = 5124;     // u8, 0-7
constexpr int kBatchFireCrank = 5125;  // u8, 0/1
constexpr int kTriggerFlags = 5126;    // 3 × u16, trigger inputs 1-3
constexpr int kPeriodAngle = 5132;     // u8, degrees (720 / cylinders)
constexpr int kMinPulses = 5133;       // u8
constexpr int kTimingLock = 5135;      // u8, degrees BTDC; 0xFF = off
constexpr int kCylinders = 5136;       // u8
constexpr int kDivisor = 5137;         // u8
constexpr int kSpecialTrigger = 5138;  // s8: < 0 special system, else cylinder-1 teeth
constexpr int kAlternateTeeth = 5139;  // u8, cylinder n/2 teeth
constexpr int kAngleTable = 5140;      // 30 × u16 TriggerAngleTable
constexpr int kAngleCount = 30;
constexpr int kIgnOutput3 = 5202;  // u8, 0-2

constexpr int kTimingLockOff = 0xFF;
constexpr int kTriggerInputs = 3;

constexpr int FlagsOffset(int index) { return kTriggerFlags + 2 * index; }
constexpr int AngleOffset(int i) { return kAngleTable + 2 * i; }

// Bits of a TriggerFlags word.
constexpr std::uint16_t kReset = 0x0001;
constexpr std::uint16_t kInjection = 0x0002;
constexpr std::uint16_t kIgnition = 0x0004;
constexpr std::uint16_t kIgnitionOnCrank = 0x0008;
constexpr std::uint16_t kMissingTeeth = 0x0030;  // 0 none, 1-3 missing teeth
constexpr std::uint16_t kCrankReset = 0x0040;    // 360° cycle instead of 720°
constexpr std::uint16_t kFalling = 0x0080;
constexpr std::uint16_t kDivide = 0x0100;
constexpr std::uint16_t kPeriodReset = 0x0200;
constexpr std::uint16_t kSpecial = 0x0400;
constexpr std::uint16_t kCylinderOnly = 0x0800;
constexpr std::uint16_t kVvt1 = 0x1000;
constexpr std::uint16_t kVvt2 = 0x2000;
// A word with none of these does nothing: no reset, injection, ignition,
// cranking ignition or special system.
constexpr std::uint16_t kAnyFunction = 0x040F;

// A trigger-angle table entry (a fraction of the period in 1/65536) in whole
// degrees, rounded half up in integers.
int TriggerAngleDegrees(int entry, int period);

// As the trigger dialog shows an entry: 0 (the end of the list) is -1.
int TimingMarkDegrees(int entry, int period);
// A mark fits the table only below the period angle.
bool TimingMarkFits(int degrees, int period);
// The entry for a mark that fits: negative is 0 (ends the list), else
// degrees × 65536 / period rounded half to even, with 0 kept as 1 so that a
// mark at 0° does not end the list.
int TimingMarkEntry(int degrees, int period);

// The period angles the dialog offers, in item order, and the index of a
// period byte (-1 for a value it does not offer).
std::span<const int> PeriodAngles();
int PeriodAngleIndex(int period);
// The period an item stands for; no selection and unknown indices are 180.
int PeriodOfIndex(int index);

// The reset kinds of a trigger input: 0 cam, 1 crank, 2 period, 3 odd-fire,
// 4 cylinder only, 5 first half only; their bits 6, 9 and 11.
int ResetKindIndex(std::uint16_t flags);
std::uint16_t ResetKindBits(int index);

// Plain-language texts of the Basic Setup page.
// "Trigger n: ..." for trigger input index + 1 (index 0-2).
QString DescribeTrigger(const EcuMirror& mirror, int index);
// "Trigger Angles (BTDC): a, b, ..." up to the first 0 entry.
QString TriggerAngleLine(const EcuMirror& mirror);
QString TriggerSummaryLine(const EcuMirror& mirror);
QString IgnitionPatternText(int pattern);
QString IgnitionOutput3Text(int mode);

// Whether injector output j (0-3) fires at firing event i in injector
// sequence pattern 0-7; never for other patterns.
bool InjectorFires(int pattern, int event, int injector);

}  // namespace trigger
