/*
 * Turns byte offsets of the ECU memory image into names a tuner can read, and the bytes stored
 * there into text. Two constant tables hold the knowledge: one row per setting or flag bit, and
 * one row per correction table. An index built on first use maps an image offset back to the rows
 * that cover it, and the naming functions go through that index, except for fuel and ignition map
 * cells, whose site is computed from the offset. Value text starts with a raw read that applies
 * width, sign and mask, followed by scaling and a unit. Nothing here writes to the image, and the
 * pointers and spans handed out refer to static data, so callers may keep them.
 */
#include "dictionary/SettingsDictionary.h"

#include "dictionary/SettingItems.h"

#include "maps/MapModel.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using S = ShownAs;
using namespace settingitems;

// The Aux Out page's output types, and the unit of the thresholds of each
// type that switches on an engine variable (as its graph axis names it; knock
// and AFR x 10 have none).
constexpr const char* kAuxOutTypes[] = {
    "None",
    "Turbo timer",
    "Air conditioner",
    "Blowoff Valve",
    "Fuel pump",
    "Learning - wait",
    "Learning - RPM OK",
    "Learning - Load OK",
    "Idle stepper 1 - Hold",
    "Idle stepper 2 - Hold",
    "Idle stepper 3 - Hold",
    "Idle stepper 4 - Hold",
    "Idle stepper 1 - Pulse",
    "Idle stepper 2 - Pulse",
    "Idle stepper 3 - Pulse",
    "Idle stepper 4 - Pulse",
    "RPM",
    "Air Temp",
    "Water Temp",
    "Turbo Temp",
    "Throttle Position",
    "MAP",
    "Idle control",
    "Purge valve",
    "Wastegate",
    "PRCV",
    "Tacho (requires pull-up)",
    "Learning Ignition - wait",
    "Learning Ignition - RPM OK",
    "Learning Ignition - Load OK",
    "Knock",
    "AFR (x10)",
    "VVT1",
    "VVT2",
};
// clang-format off
constexpr const char* kAuxOutThresholdUnits[] = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 0-15
    "RPM", "°C", "°C", "°C", "%", "kPa",                              // 16-21
    "", "", "", "", "", "", "", "", "", "", "", "",                  // 22-33
};
// clang-format on
static_assert(std::size(kAuxOutThresholdUnits) == std::size(kAuxOutTypes));

// The period (1.5 MHz counts) each item of the PWM frequency list stores.
constexpr int kAuxOutPeriods[] = {60000, 30000, 15000, 7500, 6000, 3000, 1500, 750, 65217};

// The position in this list is the number stored in the low seven bits of an input's byte (mask
// 0x7F in the Aux In rows); the top bit is the separate Active High flag. Reordering the items
// would therefore rename settings already stored. A stored number from 10 to 127 has no item here
// and is shown as "item N (not in the list)".
constexpr const char* kAuxInTypes[] = {
    "None",
    "Clutch",
    "Electrical load",
    "Air conditioner switch",
    "Wide open throttle",
    "Closed throttle",
    "Enrich / retard",
    "Ignition switch",
    "Turbo timeout cancel",
    "Alternate fuel/ignition map",
};

// Page by page, each in the page's refresh order: its binding rows, then its
// check boxes on flag bytes. A new page joins with one block here, its rows
// copied from its binding tables (docs/adding-a-page.md).
constexpr SettingEntry kEntries[] = {
    // clang-format off
    // Power Cut
    {"Power Cut", "Safety", "Rev1High", "Soft Rev Limit (RPM)", "", 4314, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Power Cut", "Safety", "Rev2High", "Hard Rev Limit (RPM)", "", 4318, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Power Cut", "Safety", "Rev1Hysteresis", "Soft Hysteresis (RPM)", "", 4312, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Power Cut", "Safety", "Rev2Hysteresis", "Hard Hysteresis (RPM)", "", 4316, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Power Cut", "Throttle-off (overrun)", "DecelHigh", "RPM Higher (when power goes off):", "", 4304, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Power Cut", "Throttle-off (overrun)", "DecelLow", "RPM Lower (power comes back on):", "", 4306, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Power Cut", "Throttle-off (overrun)", "DecelWT", "Minimum water temperature (°C):", "", 4310, 1, S::Signed, {1, 1}, "°C", {}},
    {"Power Cut", "Throttle-off (overrun)", "DecelDelay", "Time delay (ms):", "", 4309, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Power Cut", "Safety", "ColdRevLimit", "Cold Rev Limit (RPM)", "", 4324, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Power Cut", "Safety", "ColdTempRevLimit", "Cold temperature (°C)", "", 4323, 1, S::Signed, {1, 1}, "°C", {}},
    {"Power Cut", "Safety", "TurboRevLimit", "Turbo Timeout Rev Limit (RPM)", "", 4326, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Power Cut", "Safety", "FlatShiftMinRPM", "Minimum Flat Shift (RPM)", "", 4320, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Power Cut", "Flood clear", "NumberCranksEdit", "", "Cut after (cranking periods)", 4335, 1, S::Signed, {1, 1}, "", {}},
    {"Power Cut", "Safety", "FuelCutMapEdit", "Inst overboost power cut (kPa)", "", 4330, 2, S::Signed, {1, 1}, "kPa", {}},
    {"Power Cut", "Safety", "SlowFuelCutMAPEdit", "1 sec overboost (kPa)", "", 4332, 2, S::Signed, {1, 1}, "kPa", {}},
    {"Power Cut", "Flood clear", "FloodClearPulseWidthEdit", "", "Don't cut, reduce to (µs)", 4336, 2, S::TwoThirds, {3, 2}, "µs", {}},
    {"Power Cut", "Rev Limit method", "CutFuelRev", "Cut Fuel", "", 4311, 1, S::Bit, {}, "", {}, 0x01},
    {"Power Cut", "Rev Limit method", "CutIgnRev", "Cut Ignition", "", 4311, 1, S::Bit, {}, "", {}, 0x02},
    {"Power Cut", "Overboost method", "CutFuelOverBoost", "Cut Fuel", "", 4311, 1, S::Bit, {}, "", {}, 0x04},
    {"Power Cut", "Overboost method", "CutIgnOverBoost", "Cut Ignition", "", 4311, 1, S::Bit, {}, "", {}, 0x08},
    {"Power Cut", "Flat Shift method", "CutFuelFlatShift", "Cut Fuel", "", 4311, 1, S::Bit, {}, "", {}, 0x10},
    {"Power Cut", "Flat Shift method", "CutIgnFlatShift", "Cut Ignition", "", 4311, 1, S::Bit, {}, "", {}, 0x20},
    {"Power Cut", "Flood clear", "CutFuelWOTCrank", "Cut fuel on WOT during cranking", "", 4334, 1, S::Bit, {}, "", {}, 0x01},
    {"Power Cut", "Flood clear", "CutFuelCrankAfter", "Cut after", "", 4334, 1, S::Bit, {}, "", {}, 0x02},
    {"Power Cut", "Flood clear", "DontCutReduce", "Don't cut, reduce to", "", 4334, 1, S::Bit, {}, "", {}, 0x04},
    {"Power Cut", "Throttle-off (overrun)", "OnlyInGear", "Only when in gear", "", 4328, 1, S::Bit, {}, "", {}, 0x01},
    {"Power Cut", "Throttle-off (overrun)", "NotWithAC", "Not when AC is on", "", 4328, 1, S::Bit, {}, "", {}, 0x02},
    // Analogue
    {"Analogue", "TPS calibration", "TPS0R", "0% ADC reading", "", 4282, 2, S::Signed, {1, 1}, "", {}},
    {"Analogue", "TPS calibration", "TPS100R", "100% ADC reading", "", 4284, 2, S::Signed, {1, 1}, "", {}},
    {"Analogue", "TPS calibration", "FlatShiftMinTPS", "Full throttle % (greater than)", "", 4322, 1, S::Signed, {1, 1}, "%", {}},
    {"Analogue", "TPS calibration", "DecelTPS", "Closed throttle % (less than)", "", 4308, 1, S::Signed, {1, 1}, "%", {}},
    {"Analogue", "MAP sensor calibration", "MAPLR", "Lower value ADC reading", "", 4286, 2, S::Signed, {1, 1}, "", {}},
    {"Analogue", "MAP sensor calibration", "MAPHR", "Upper value ADC reading", "", 4288, 2, S::Signed, {1, 1}, "", {}},
    {"Analogue", "MAP sensor calibration", "MAPLV", "Lower value Pressure", "", 4290, 2, S::Signed, {1, 1}, "kPa", {}},
    {"Analogue", "MAP sensor calibration", "MAPHv", "Upper value Pressure", "", 4292, 2, S::Signed, {1, 1}, "kPa", {}},
    {"Analogue", "Tuning mode", "MaxMAPEdit", "Maximum MAP:", "", 4096, 2, S::Signed, {1, 1}, "kPa", {}},
    {"Analogue", "Tuning mode", "FuelTuneMode", "Tuning mode:", "", 4100, 1, S::Item, {1, 1}, "", kFuelTuneModes},
    {"Analogue", "Tuning mode", "IgnTuneMode", "Ign tuning mode:", "", 4101, 1, S::Item, {1, 1}, "", kIgnTuneModes},
    {"Analogue", "Oxygen sensor", "EgoType", "Type:", "", 4294, 1, S::Item, {1, 1}, "", kEgoTypes},
    // Special Outputs
    {"Special Outputs", "Fuel Pump", "FuelPumpInitial", "Prime time (start up) (ms):", "", 5206, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Special Outputs", "Fuel Pump", "FuelPumpSubsequent", "Trigger timeout (ms):", "", 5207, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Special Outputs", "Blow-off Valve", "BlowoffType", "Type:", "", 4370, 1, S::Item, {1, 1}, "", kBlowoffItems},
    {"Special Outputs", "Blow-off Valve", "BlowoffMAP", "MAP prime (kPa):", "", 4366, 1, S::Unsigned, {1, 1}, "kPa", {}},
    {"Special Outputs", "Blow-off Valve", "BlowoffTPS", "TPS threshold (%):", "", 4368, 1, S::Signed, {1, 1}, "%", {}},
    {"Special Outputs", "Blow-off Valve", "BlowoffDuration", "Duration (ms):", "", 4369, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Special Outputs", "Turbo Timer", "TurboTimerWT", "Min Water Temp (°C):", "", 4372, 1, S::Signed, {1, 1}, "°C", {}},
    {"Special Outputs", "Turbo Timer", "TurboTimerTT", "Min Aux Temp (°C):", "", 4373, 1, S::Signed, {1, 1}, "°C", {}},
    {"Special Outputs", "Turbo Timer", "TurboTimerTime", "Max duration (sec):", "", 4374, 2, S::Times44Seconds, {1, 1}, "s", {}},
    {"Special Outputs", "Variable Valve Timing", "VVT_P1", "", "P at 1000 RPM", 4484, 1, S::Signed, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VVT_I1", "", "I at 1000 RPM", 4485, 1, S::Signed, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VVT_D1", "", "D at 1000 RPM", 4486, 1, S::Signed, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VVT_P3", "", "P at 3000 RPM", 4493, 1, S::Signed, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VVT_I3", "", "I at 3000 RPM", 4494, 1, S::Signed, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VVT_D3", "", "D at 3000 RPM", 4495, 1, S::Signed, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VVT_P5", "", "P at 5000 RPM", 4496, 1, S::Signed, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VVT_I5", "", "I at 5000 RPM", 4497, 1, S::Signed, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VVT_D5", "", "D at 5000 RPM", 4498, 1, S::Signed, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VVT_P7", "", "P at 7000 RPM", 4499, 1, S::Signed, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VVT_I7", "", "I at 7000 RPM", 4500, 1, S::Signed, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VVT_D7", "", "D at 7000 RPM", 4501, 1, S::Signed, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VvtHome1", "Ref 1:", "", 4491, 1, S::Unsigned, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VVTHome2", "Ref 2:", "", 4492, 1, S::Unsigned, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "MinVVT", "Minimum duty cycle (%):", "", 4487, 1, S::Signed, {1, 1}, "%", {}},
    {"Special Outputs", "Variable Valve Timing", "MaxVVT", "Maximum duty cycle (%):", "", 4488, 1, S::Signed, {1, 1}, "%", {}},
    {"Special Outputs", "Variable Valve Timing", "OffsetVVT", "Offset - base duty cycle (%):", "", 4489, 1, S::Signed, {1, 1}, "%", {}},
    {"Special Outputs", "Air Conditioner", "ACMinRPM", "Min RPM", "", 4380, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Special Outputs", "Purge Valve", "PurgeMinTPS", "Minimum TPS", "", 4382, 1, S::Signed, {1, 1}, "%", {}},
    {"Special Outputs", "Purge Valve", "PurgeMinRPM", "Min RPM", "", 4384, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Special Outputs", "Purge Valve", "PurgeMinWT", "Min water temp", "", 4383, 1, S::Signed, {1, 1}, "°C", {}},
    {"Special Outputs", "Digital Input Enrich/Retard", "DigInputEnrich", "Enrichment (%):", "", 4387, 1, S::Signed, {1, 1}, "%", {}},
    {"Special Outputs", "Digital Input Enrich/Retard", "DigInpRetardEdit", "Retardation (°):", "", 4386, 1, S::Signed, {1, 1}, "°", {}},
    {"Special Outputs", "Pressure Regulator Control Valve", "PRCVDurEdit", "PRCV duration (sec)", "", 4394, 1, S::Unsigned, {1, 1}, "s", {}},
    {"Special Outputs", "Second Serial Port", "SerialPortType", "Type:", "", 5218, 1, S::Item, {1, 1}, "", kSerialPortItems},
    {"Special Outputs", "Second Serial Port", "SerialParm1Edit", "Param 1", "", 5219, 1, S::Unsigned, {1, 1}, "", {}},
    {"Special Outputs", "Second Serial Port", "SerialParm2Edit", "Param 2", "", 5220, 1, S::Unsigned, {1, 1}, "", {}},
    {"Special Outputs", "Variable Valve Timing", "VVT1Rev", "Reverse 1", "", 4490, 1, S::Bit, {}, "", {}, 0x01},
    {"Special Outputs", "Variable Valve Timing", "VVT2Rev", "Reverse 2", "", 4490, 1, S::Bit, {}, "", {}, 0x02},
    // Road Speed
    {"Road Speed", "Speed Sensing", "MVSS1Cal", "MVSS1", "", 4396, 2, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Speed Sensing", "MVSS2Cal", "MVSS2", "", 4398, 2, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Speed Sensing", "SVSS1Cal", "SVSS1", "", 4400, 2, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Speed Sensing", "SVSS2Cal", "SVSS2", "", 4402, 2, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Launch Control", "LaunchMinSpeed", "Minimum road speed (km/h)", "", 4416, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Launch Control", "LaunchRPM", "Rev limit (RPM)", "", 4414, 2, S::Unsigned, {1, 1}, "RPM", {}},
    {"Road Speed", "Traction Control", "SlipOK", "Acceptable Slip (0.1%)", "", 4404, 1, S::Scaled, {1, 2}, "", {}},
    {"Road Speed", "Traction Control", "SlipTarget", "Ideal Slip (0.1%)", "", 4405, 1, S::Scaled, {1, 2}, "", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxMAPset1", "", "Gear 1 Boost limit MAP (kPa)", 4454, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxMAPset2", "", "Gear 2 Boost limit MAP (kPa)", 4455, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxMAPset3", "", "Gear 3 Boost limit MAP (kPa)", 4456, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxMAPset4", "", "Gear 4 Boost limit MAP (kPa)", 4457, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxMAPset5", "", "Gear 5 Boost limit MAP (kPa)", 4458, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxMAPset6", "", "Gear 6 Boost limit MAP (kPa)", 4459, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Road Speed", "Traction Control", "TCPropGain", "Proportional gain", "", 4406, 1, S::Signed, {1, 1}, "", {}},
    {"Road Speed", "Traction Control", "TCIntGain", "Integral gain", "", 4408, 1, S::Signed, {1, 1}, "", {}},
    {"Road Speed", "Traction Control", "TCDiffGain", "Differential gain", "", 4409, 1, S::Signed, {1, 1}, "", {}},
    {"Road Speed", "Traction Control", "TCPersistence", "Persistence (ms)", "", 4407, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Road Speed", "Traction Control", "WGGain", "Effort to cut wastegate", "", 4411, 1, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Traction Control", "IgnGain", "Effort to cut timing by 20°", "", 4412, 1, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Traction Control", "CylGain", "Effort to kill half cylinders", "", 4413, 1, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Traction Control", "TCMinRPM", "Min engine speed (RPM)", "", 4420, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Road Speed", "Traction Control", "TCMinVSS", "Min road speed (km/h)", "", 4422, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Gear Options (alpha)", "RoadSpd1", "", "Gear 1 Detect ratio", 4440, 2, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Gear Options (alpha)", "RoadSpd2", "", "Gear 2 Detect ratio", 4442, 2, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Gear Options (alpha)", "RoadSpd3", "", "Gear 3 Detect ratio", 4444, 2, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Gear Options (alpha)", "RoadSpd4", "", "Gear 4 Detect ratio", 4446, 2, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Gear Options (alpha)", "RoadSpd5", "", "Gear 5 Detect ratio", 4448, 2, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Gear Options (alpha)", "RoadSpd6", "", "Gear 6 Detect ratio", 4450, 2, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Gear Options (alpha)", "MinSpd1", "", "Gear 1 Road speed min (km/h)", 4472, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Gear Options (alpha)", "MinSpd2", "", "Gear 2 Road speed min (km/h)", 4473, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Gear Options (alpha)", "MinSpd3", "", "Gear 3 Road speed min (km/h)", 4474, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Gear Options (alpha)", "MinSpd4", "", "Gear 4 Road speed min (km/h)", 4475, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Gear Options (alpha)", "MinSpd5", "", "Gear 5 Road speed min (km/h)", 4476, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Gear Options (alpha)", "MinSpd6", "", "Gear 6 Road speed min (km/h)", 4477, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxSpd1", "", "Gear 1 Road speed max (km/h)", 4466, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxSpd2", "", "Gear 2 Road speed max (km/h)", 4467, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxSpd3", "", "Gear 3 Road speed max (km/h)", 4468, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxSpd4", "", "Gear 4 Road speed max (km/h)", 4469, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxSpd5", "", "Gear 5 Road speed max (km/h)", 4470, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxSpd6", "", "Gear 6 Road speed max (km/h)", 4471, 1, S::Unsigned, {1, 1}, "km/h", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxDuty1", "", "Gear 1 Boost limit duty (%)", 4460, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxDuty2", "", "Gear 2 Boost limit duty (%)", 4461, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxDuty3", "", "Gear 3 Boost limit duty (%)", 4462, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxDuty4", "", "Gear 4 Boost limit duty (%)", 4463, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxDuty5", "", "Gear 5 Boost limit duty (%)", 4464, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Road Speed", "Gear Options (alpha)", "MaxDuty6", "", "Gear 6 Boost limit duty (%)", 4465, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Road Speed", "Gear Options (alpha)", "Blip1", "", "Gear 1 Downshift blip (%)", 4478, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Road Speed", "Gear Options (alpha)", "Blip2", "", "Gear 2 Downshift blip (%)", 4479, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Road Speed", "Gear Options (alpha)", "Blip3", "", "Gear 3 Downshift blip (%)", 4480, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Road Speed", "Gear Options (alpha)", "Blip4", "", "Gear 4 Downshift blip (%)", 4481, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Road Speed", "Gear Options (alpha)", "Blip5", "", "Gear 5 Downshift blip (%)", 4482, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Road Speed", "Gear Options (alpha)", "Blip6", "", "Gear 6 Downshift blip (%)", 4483, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Road Speed", "Gear Options (alpha)", "GearTol", "Tolerance (/1000):", "", 4452, 1, S::Unsigned, {1, 1}, "", {}},
    {"Road Speed", "Speed Sensing", "UseM1", "Use", "Use MVSS1", 4410, 1, S::Bit, {}, "", {}, 0x01},
    {"Road Speed", "Speed Sensing", "UseM2", "Use", "Use MVSS2", 4410, 1, S::Bit, {}, "", {}, 0x02},
    {"Road Speed", "Speed Sensing", "UseS1", "Use", "Use SVSS1", 4410, 1, S::Bit, {}, "", {}, 0x04},
    {"Road Speed", "Speed Sensing", "UseS2", "Use", "Use SVSS2", 4410, 1, S::Bit, {}, "", {}, 0x08},
    {"Road Speed", "Traction Control", "TCKillFuel", "Kill Fuel (default: kill ignition)", "", 4410, 1, S::Bit, {}, "", {}, 0x10},
    {"Road Speed", "Traction Control", "TCEnabled", "Enabled", "", 4410, 1, S::Bit, {}, "", {}, 0x20},
    {"Road Speed", "Traction Control", "TCUseMVSS", "Use MVSS (Default: use SVSS)", "", 4410, 1, S::Bit, {}, "", {}, 0x40},
    {"Road Speed", "Launch Control", "LaunchEnabled", "Enabled", "", 4417, 1, S::Bit, {}, "", {}, 0x01},
    {"Road Speed", "Launch Control", "LaunchUseMaster", "Use MVSS (Default: use SVSS)", "", 4417, 1, S::Bit, {}, "", {}, 0x02},
    {"Road Speed", "Launch Control", "LaunchCutFuel", "Cut Fuel", "", 4417, 1, S::Bit, {}, "", {}, 0x04},
    {"Road Speed", "Launch Control", "LaunchCutIgnition", "Cut Ignition", "", 4417, 1, S::Bit, {}, "", {}, 0x08},
    // Aux Out: one record per output, edited one at a time; the PWM period
    // words of outputs 1-3. Byte 1 of a record is not used.
    {"Aux Out", "Aux 1", "AuxOutType[1]", "Type:", "", 4160, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Aux 1", "AuxOutPWM[1]", "PWM", "", 4160, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Aux 1", "AuxOutInvert[1]", "Invert", "", 4160, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Aux 1", "AuxOutFreq[1]", "Frequency:", "", 5208, 2, S::PwmPeriod, {1, 1}, "", kAuxOutFreqItems, 0, -1, {}, true},
    {"Aux Out", "Aux 1", "AuxOutLower[1]", "Low threshold:", "", 4162, 2, S::Signed16, {1, 1}, "", {}, 0, 4160, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 1", "AuxOutUpper[1]", "High threshold:", "", 4164, 2, S::Signed16, {1, 1}, "", {}, 0, 4160, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 2", "AuxOutType[2]", "Type:", "", 4166, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Aux 2", "AuxOutPWM[2]", "PWM", "", 4166, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Aux 2", "AuxOutInvert[2]", "Invert", "", 4166, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Aux 2", "AuxOutFreq[2]", "Frequency:", "", 5210, 2, S::PwmPeriod, {1, 1}, "", kAuxOutFreqItems, 0, -1, {}, true},
    {"Aux Out", "Aux 2", "AuxOutLower[2]", "Low threshold:", "", 4168, 2, S::Signed16, {1, 1}, "", {}, 0, 4166, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 2", "AuxOutUpper[2]", "High threshold:", "", 4170, 2, S::Signed16, {1, 1}, "", {}, 0, 4166, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 3", "AuxOutType[3]", "Type:", "", 4172, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Aux 3", "AuxOutPWM[3]", "PWM", "", 4172, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Aux 3", "AuxOutInvert[3]", "Invert", "", 4172, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Aux 3", "AuxOutFreq[3]", "Frequency:", "", 5212, 2, S::PwmPeriod, {1, 1}, "", kAuxOutFreqItems, 0, -1, {}, true},
    {"Aux Out", "Aux 3", "AuxOutLower[3]", "Low threshold:", "", 4174, 2, S::Signed16, {1, 1}, "", {}, 0, 4172, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 3", "AuxOutUpper[3]", "High threshold:", "", 4176, 2, S::Signed16, {1, 1}, "", {}, 0, 4172, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 4", "AuxOutType[4]", "Type:", "", 4178, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Aux 4", "AuxOutPWM[4]", "PWM", "", 4178, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Aux 4", "AuxOutInvert[4]", "Invert", "", 4178, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Aux 4", "AuxOutLower[4]", "Low threshold:", "", 4180, 2, S::Signed16, {1, 1}, "", {}, 0, 4178, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 4", "AuxOutUpper[4]", "High threshold:", "", 4182, 2, S::Signed16, {1, 1}, "", {}, 0, 4178, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 5", "AuxOutType[5]", "Type:", "", 4184, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Aux 5", "AuxOutPWM[5]", "PWM", "", 4184, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Aux 5", "AuxOutInvert[5]", "Invert", "", 4184, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Aux 5", "AuxOutLower[5]", "Low threshold:", "", 4186, 2, S::Signed16, {1, 1}, "", {}, 0, 4184, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 5", "AuxOutUpper[5]", "High threshold:", "", 4188, 2, S::Signed16, {1, 1}, "", {}, 0, 4184, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 6", "AuxOutType[6]", "Type:", "", 4190, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Aux 6", "AuxOutPWM[6]", "PWM", "", 4190, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Aux 6", "AuxOutInvert[6]", "Invert", "", 4190, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Aux 6", "AuxOutLower[6]", "Low threshold:", "", 4192, 2, S::Signed16, {1, 1}, "", {}, 0, 4190, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 6", "AuxOutUpper[6]", "High threshold:", "", 4194, 2, S::Signed16, {1, 1}, "", {}, 0, 4190, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 7", "AuxOutType[7]", "Type:", "", 4196, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Aux 7", "AuxOutPWM[7]", "PWM", "", 4196, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Aux 7", "AuxOutInvert[7]", "Invert", "", 4196, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Aux 7", "AuxOutLower[7]", "Low threshold:", "", 4198, 2, S::Signed16, {1, 1}, "", {}, 0, 4196, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 7", "AuxOutUpper[7]", "High threshold:", "", 4200, 2, S::Signed16, {1, 1}, "", {}, 0, 4196, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 8", "AuxOutType[8]", "Type:", "", 4202, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Aux 8", "AuxOutPWM[8]", "PWM", "", 4202, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Aux 8", "AuxOutInvert[8]", "Invert", "", 4202, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Aux 8", "AuxOutLower[8]", "Low threshold:", "", 4204, 2, S::Signed16, {1, 1}, "", {}, 0, 4202, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 8", "AuxOutUpper[8]", "High threshold:", "", 4206, 2, S::Signed16, {1, 1}, "", {}, 0, 4202, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 9", "AuxOutType[9]", "Type:", "", 4208, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Aux 9", "AuxOutPWM[9]", "PWM", "", 4208, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Aux 9", "AuxOutInvert[9]", "Invert", "", 4208, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Aux 9", "AuxOutLower[9]", "Low threshold:", "", 4210, 2, S::Signed16, {1, 1}, "", {}, 0, 4208, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 9", "AuxOutUpper[9]", "High threshold:", "", 4212, 2, S::Signed16, {1, 1}, "", {}, 0, 4208, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 10", "AuxOutType[10]", "Type:", "", 4214, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Aux 10", "AuxOutPWM[10]", "PWM", "", 4214, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Aux 10", "AuxOutInvert[10]", "Invert", "", 4214, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Aux 10", "AuxOutLower[10]", "Low threshold:", "", 4216, 2, S::Signed16, {1, 1}, "", {}, 0, 4214, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 10", "AuxOutUpper[10]", "High threshold:", "", 4218, 2, S::Signed16, {1, 1}, "", {}, 0, 4214, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 11", "AuxOutType[11]", "Type:", "", 4220, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Aux 11", "AuxOutPWM[11]", "PWM", "", 4220, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Aux 11", "AuxOutInvert[11]", "Invert", "", 4220, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Aux 11", "AuxOutLower[11]", "Low threshold:", "", 4222, 2, S::Signed16, {1, 1}, "", {}, 0, 4220, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 11", "AuxOutUpper[11]", "High threshold:", "", 4224, 2, S::Signed16, {1, 1}, "", {}, 0, 4220, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 12", "AuxOutType[12]", "Type:", "", 4226, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Aux 12", "AuxOutPWM[12]", "PWM", "", 4226, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Aux 12", "AuxOutInvert[12]", "Invert", "", 4226, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Aux 12", "AuxOutLower[12]", "Low threshold:", "", 4228, 2, S::Signed16, {1, 1}, "", {}, 0, 4226, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 12", "AuxOutUpper[12]", "High threshold:", "", 4230, 2, S::Signed16, {1, 1}, "", {}, 0, 4226, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 13", "AuxOutType[13]", "Type:", "", 4232, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Aux 13", "AuxOutPWM[13]", "PWM", "", 4232, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Aux 13", "AuxOutInvert[13]", "Invert", "", 4232, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Aux 13", "AuxOutLower[13]", "Low threshold:", "", 4234, 2, S::Signed16, {1, 1}, "", {}, 0, 4232, kAuxOutThresholdUnits, true},
    {"Aux Out", "Aux 13", "AuxOutUpper[13]", "High threshold:", "", 4236, 2, S::Signed16, {1, 1}, "", {}, 0, 4232, kAuxOutThresholdUnits, true},
    {"Aux Out", "Red LED", "AuxOutType[14]", "Type:", "", 4238, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Red LED", "AuxOutPWM[14]", "PWM", "", 4238, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Red LED", "AuxOutInvert[14]", "Invert", "", 4238, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Red LED", "AuxOutLower[14]", "Low threshold:", "", 4240, 2, S::Signed16, {1, 1}, "", {}, 0, 4238, kAuxOutThresholdUnits, true},
    {"Aux Out", "Red LED", "AuxOutUpper[14]", "High threshold:", "", 4242, 2, S::Signed16, {1, 1}, "", {}, 0, 4238, kAuxOutThresholdUnits, true},
    {"Aux Out", "Green LED", "AuxOutType[15]", "Type:", "", 4244, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Green LED", "AuxOutPWM[15]", "PWM", "", 4244, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Green LED", "AuxOutInvert[15]", "Invert", "", 4244, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Green LED", "AuxOutLower[15]", "Low threshold:", "", 4246, 2, S::Signed16, {1, 1}, "", {}, 0, 4244, kAuxOutThresholdUnits, true},
    {"Aux Out", "Green LED", "AuxOutUpper[15]", "High threshold:", "", 4248, 2, S::Signed16, {1, 1}, "", {}, 0, 4244, kAuxOutThresholdUnits, true},
    {"Aux Out", "Orange LED", "AuxOutType[16]", "Type:", "", 4250, 1, S::Item, {1, 1}, "", kAuxOutTypes, 0x3F, -1, {}, true},
    {"Aux Out", "Orange LED", "AuxOutPWM[16]", "PWM", "", 4250, 1, S::Bit, {}, "", {}, 0x40, -1, {}, true},
    {"Aux Out", "Orange LED", "AuxOutInvert[16]", "Invert", "", 4250, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux Out", "Orange LED", "AuxOutLower[16]", "Low threshold:", "", 4252, 2, S::Signed16, {1, 1}, "", {}, 0, 4250, kAuxOutThresholdUnits, true},
    {"Aux Out", "Orange LED", "AuxOutUpper[16]", "High threshold:", "", 4254, 2, S::Signed16, {1, 1}, "", {}, 0, 4250, kAuxOutThresholdUnits, true},
    // Aux In: one byte per input.
    {"Aux In", "Input 1", "AuxInType[1]", "Type:", "", 4256, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 1", "AuxInActiveHigh[1]", "Active High", "", 4256, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 2", "AuxInType[2]", "Type:", "", 4257, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 2", "AuxInActiveHigh[2]", "Active High", "", 4257, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 3", "AuxInType[3]", "Type:", "", 4258, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 3", "AuxInActiveHigh[3]", "Active High", "", 4258, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 4", "AuxInType[4]", "Type:", "", 4259, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 4", "AuxInActiveHigh[4]", "Active High", "", 4259, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 5", "AuxInType[5]", "Type:", "", 4260, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 5", "AuxInActiveHigh[5]", "Active High", "", 4260, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 6", "AuxInType[6]", "Type:", "", 4261, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 6", "AuxInActiveHigh[6]", "Active High", "", 4261, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 7", "AuxInType[7]", "Type:", "", 4262, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 7", "AuxInActiveHigh[7]", "Active High", "", 4262, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 8", "AuxInType[8]", "Type:", "", 4263, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 8", "AuxInActiveHigh[8]", "Active High", "", 4263, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 9", "AuxInType[9]", "Type:", "", 4264, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 9", "AuxInActiveHigh[9]", "Active High", "", 4264, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 10", "AuxInType[10]", "Type:", "", 4265, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 10", "AuxInActiveHigh[10]", "Active High", "", 4265, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 11", "AuxInType[11]", "Type:", "", 4266, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 11", "AuxInActiveHigh[11]", "Active High", "", 4266, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 12", "AuxInType[12]", "Type:", "", 4267, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 12", "AuxInActiveHigh[12]", "Active High", "", 4267, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 13", "AuxInType[13]", "Type:", "", 4268, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 13", "AuxInActiveHigh[13]", "Active High", "", 4268, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 14", "AuxInType[14]", "Type:", "", 4269, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 14", "AuxInActiveHigh[14]", "Active High", "", 4269, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 15", "AuxInType[15]", "Type:", "", 4270, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 15", "AuxInActiveHigh[15]", "Active High", "", 4270, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    {"Aux In", "Input 16", "AuxInType[16]", "Type:", "", 4271, 1, S::Item, {1, 1}, "", kAuxInTypes, 0x7F, -1, {}, true},
    {"Aux In", "Input 16", "AuxInActiveHigh[16]", "Active High", "", 4271, 1, S::Bit, {}, "", {}, 0x80, -1, {}, true},
    // Basic Setup
    {"Basic Setup", "Injector Control", "InjSequential", "Sequence", "", 5124, 1, S::Item, {1, 1}, "", kSequenceItems},
    {"Basic Setup", "Injector Control", "InjCurrent", "Current", "", 4103, 1, S::Item, {1, 1}, "", kCurrentItems},
    {"Basic Setup", "Injector Control", "InjPeak", "Peak-Hold", "", 4102, 1, S::Flag, {1, 1}, "", {}},
    {"Basic Setup", "Injector Control", "BatchFireCrank", "Batch fire during cranking", "", 5125, 1, S::Flag, {1, 1}, "", {}},
    {"Basic Setup", "Ignition Control", "DwellTime", "Dwell time (µs):", "", 5122, 2, S::TwoThirds, {3, 2}, "µs", {}},
    {"Basic Setup", "Cranking RPM", "CrankLower", "Min run RPM", "", 4378, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Basic Setup", "Cranking RPM", "CrankUpper", "Max crank RPM", "", 4376, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Basic Setup", "Timing Lock", "TrigCheckAngleControlEdit", "Angle (° BTDC):", "", 5135, 1, S::Signed, {1, 1}, "°", {}},
    // Corrections
    {"Corrections", "Transient Throttle", "dTPSdt", "TPS Component", "", 4106, 1, S::Signed, {1, 1}, "%", {}},
    {"Corrections", "Transient Throttle", "dMAPdt", "MAP Component", "", 4107, 1, S::Signed, {1, 1}, "%", {}},
    {"Corrections", "Transient Throttle", "AccelPumpTime", "Duration (ms)", "", 4108, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Corrections", "Transient Throttle", "dTPSdtLean", "TPS Enlean", "", 4109, 1, S::Signed, {1, 1}, "%", {}},
    {"Corrections", "Transient Throttle", "dMAPdtLean", "MAP Enlean", "", 4110, 1, S::Signed, {1, 1}, "%", {}},
    {"Corrections", "Transient Throttle", "DecelPumpTime", "Enlean dur (ms)", "", 4111, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Corrections", "Transient Throttle", "TpsEnrichCutoff", "Cutoff (%)", "", 4113, 1, S::Signed, {1, 1}, "%", {}},
    {"Corrections", "Transient Throttle", "MapCutoff", "Cutoff (kPa)", "", 4329, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Corrections", "Enrichments", "CrankingEnrichValue", "Cranking (%)", "", 4273, 1, S::Signed, {1, 1}, "%", {}},
    {"Corrections", "Enrichments", "CrankingEnrichDuration", "Duration (ms)", "Cranking duration (ms)", 4272, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Corrections", "Enrichments", "AfterCrankingValue", "Post Crank (%)", "", 4276, 1, S::Signed, {1, 1}, "%", {}},
    {"Corrections", "Enrichments", "AfterCrankingDuration", "Duration (ms)", "Post Crank duration (ms)", 4274, 2, S::Times44Ms, {1, 1}, "ms", {}},
    {"Corrections", "Enrichments", "WOTEnrich", "WOT enrichment (%)", "", 4277, 1, S::Signed, {1, 1}, "%", {}},
    {"Corrections", "Fuel Control", "MasterTrimEdit", "Master trim (%)", "", 4104, 1, S::Signed, {1, 1}, "%", {}},
    {"Corrections", "Ignition Control", "MasterIgnTrim", "Master trim (°)", "", 4105, 1, S::Signed, {1, 1}, "°", {}},
    {"Corrections", "Cranking", "CrankTiming", "Crank timing (° BTDC)", "", 5134, 1, S::Scaled, {5, 1}, "°", {}},
    {"Corrections", "Adaptive Ignition", "IgnDitherPeriod", "No of engine periods:", "", 5216, 1, S::Item, {1, 1}, "", kDitherPeriodItems},
    {"Corrections", "Adaptive Ignition", "IgnDitherFilter", "Filtering:", "", 5217, 1, S::Item, {1, 1}, "", kDitherFilterItems},
    {"Corrections", "Adaptive Ignition", "IgnDitherStabilise", "Stabilise Time (ms):", "", 4158, 1, S::Item, {1, 1}, "", kDitherStabiliseItems},
    {"Corrections", "Adaptive Ignition", "IgnLower", "Lower Threshold:", "", 4154, 1, S::Unsigned, {1, 1}, "", {}},
    {"Corrections", "Adaptive Ignition", "IgnHigher", "Higher Threshold:", "", 4156, 1, S::Unsigned, {1, 1}, "", {}},
    // Idle
    {"Idle", "Closed loop idle control", "IdleP", "Proportional gain:", "", 4342, 1, S::Signed, {1, 1}, "", {}},
    {"Idle", "Closed loop idle control", "IdleI", "Integral gain:", "", 4343, 1, S::Signed, {1, 1}, "", {}},
    {"Idle", "Closed loop idle control", "IdleD", "Differential gain:", "", 4344, 1, S::Signed, {1, 1}, "", {}},
    {"Idle", "Closed loop idle control", "IdleBandEdit", "Control band (RPM):", "", 4360, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Idle", "Closed loop idle control", "IdleBandACEdit", "A/C (RPM):", "", 4362, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Idle", "Closed loop idle control", "NeutralTimeoutEdit", "Neutral timeout (ms):", "", 4364, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Idle", "Closed loop idle control", "ElecLoadIncrease", "Extra elec load (RPM):", "", 4340, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Idle", "Closed loop idle control", "LowBattIncrease", "Low batt (RPM):", "", 4338, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Idle", "Open loop idle control", "idleDCAirCon", "Extra effort for A/C:", "", 4345, 1, S::Unsigned, {1, 1}, "", {}},
    {"Idle", "Open loop idle control", "IdleDCElecLoad", "Extra effort for elec load:", "", 4346, 1, S::Unsigned, {1, 1}, "", {}},
    {"Idle", "Open loop idle control", "IdleDCLowBatt", "Extra effort for low batt:", "", 4347, 1, S::Unsigned, {1, 1}, "", {}},
    {"Idle", "Open loop idle control", "RPM_DC1", "Extra effort:", "Extra effort (recovery 1)", 4352, 1, S::Unsigned, {1, 1}, "", {}},
    {"Idle", "Open loop idle control", "RPM_RPM1", "Recovery RPM 1:", "", 4348, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Idle", "Open loop idle control", "RPM_DC2", "Extra effort:", "Extra effort (recovery 2)", 4353, 1, S::Unsigned, {1, 1}, "", {}},
    {"Idle", "Open loop idle control", "RPM_RPM2", "Recovery RPM 2:", "", 4350, 2, S::Signed, {1, 1}, "RPM", {}},
    {"Idle", "Open loop idle control", "IDLEDC_AFTER_STARTING", "Extra effort after cranking:", "", 4357, 1, S::Unsigned, {1, 1}, "", {}},
    {"Idle", "Open loop idle control", "IDLE_TIME_AFTER_STARTING", "Dur (ms):", "Extra effort after cranking, Dur (ms)", 4358, 2, S::Times44Ms, {1, 1}, "ms", {}},
    {"Idle", "Overall control", "CrankDutyEdit", "Maximum value:", "", 4354, 1, S::Unsigned, {1, 1}, "", {}},
    {"Idle", "Overall control", "MinDCEdit", "Minimum value:", "", 4355, 1, S::Unsigned, {1, 1}, "", {}},
    {"Idle", "Closed loop idle control", "StepPeriod", "Step period (stepper motor only):", "", 4365, 1, S::Item, {1, 1}, "", kStepPeriodItems},
    // Wastegate: its columns are headed 0 … 7500 RPM in steps of 500 whatever the
    // maps' RPM step, so site n is named by its column's heading.
    {"Wastegate", "Settings", "WGDCEdit0", "", "Base DC, 0 RPM column (%)", 3392, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit1", "", "Base DC, 500 RPM column (%)", 3393, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit2", "", "Base DC, 1000 RPM column (%)", 3394, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit3", "", "Base DC, 1500 RPM column (%)", 3395, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit4", "", "Base DC, 2000 RPM column (%)", 3396, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit5", "", "Base DC, 2500 RPM column (%)", 3397, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit6", "", "Base DC, 3000 RPM column (%)", 3398, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit7", "", "Base DC, 3500 RPM column (%)", 3399, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit8", "", "Base DC, 4000 RPM column (%)", 3400, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit9", "", "Base DC, 4500 RPM column (%)", 3401, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit10", "", "Base DC, 5000 RPM column (%)", 3402, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit11", "", "Base DC, 5500 RPM column (%)", 3403, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit12", "", "Base DC, 6000 RPM column (%)", 3404, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit13", "", "Base DC, 6500 RPM column (%)", 3405, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit14", "", "Base DC, 7000 RPM column (%)", 3406, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Settings", "WGDCEdit15", "", "Base DC, 7500 RPM column (%)", 3407, 1, S::Unsigned, {1, 1}, "%", {}},
    {"Wastegate", "Boost control parameters", "WGPGainEdit", "P gain", "", 4388, 1, S::Signed, {1, 1}, "", {}},
    {"Wastegate", "Boost control parameters", "WGIGainEdit", "I gain", "", 4389, 1, S::Signed, {1, 1}, "", {}},
    {"Wastegate", "Boost control parameters", "WGDGainEdit", "D gain", "", 4390, 1, S::Signed, {1, 1}, "", {}},
    {"Wastegate", "Boost control parameters", "MaxWGEdit", "Max duty cycle:", "", 4418, 1, S::Signed, {1, 1}, "%", {}},
    {"Wastegate", "Boost control parameters", "WastegateMinTPS", "Min TPS", "", 4392, 1, S::Signed, {1, 1}, "%", {}},
    {"Wastegate", "Boost control parameters", "WastegateMinMAP", "Min MAP", "", 4419, 1, S::Unsigned, {1, 1}, "kPa", {}},
    {"Wastegate", "Boost control parameters", "WastegateDelay", "Delay (ms)", "", 4393, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Wastegate", "Settings", "MapSetEdit0", "", "MAP set, 0 RPM column (kPa)", 3408, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit1", "", "MAP set, 500 RPM column (kPa)", 3409, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit2", "", "MAP set, 1000 RPM column (kPa)", 3410, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit3", "", "MAP set, 1500 RPM column (kPa)", 3411, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit4", "", "MAP set, 2000 RPM column (kPa)", 3412, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit5", "", "MAP set, 2500 RPM column (kPa)", 3413, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit6", "", "MAP set, 3000 RPM column (kPa)", 3414, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit7", "", "MAP set, 3500 RPM column (kPa)", 3415, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit8", "", "MAP set, 4000 RPM column (kPa)", 3416, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit9", "", "MAP set, 4500 RPM column (kPa)", 3417, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit10", "", "MAP set, 5000 RPM column (kPa)", 3418, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit11", "", "MAP set, 5500 RPM column (kPa)", 3419, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit12", "", "MAP set, 6000 RPM column (kPa)", 3420, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit13", "", "MAP set, 6500 RPM column (kPa)", 3421, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit14", "", "MAP set, 7000 RPM column (kPa)", 3422, 1, S::Scaled, {1, 2}, "kPa", {}},
    {"Wastegate", "Settings", "MapSetEdit15", "", "MAP set, 7500 RPM column (kPa)", 3423, 1, S::Scaled, {1, 2}, "kPa", {}},
    // The dialogs of those pages, by their titles: each control the dialog
    // loads 1:1 from its bytes (tests/pages/SettingsDictionaryTest.cpp lists
    // the ones left out and why).
    // Closed Loop Fuel Control (Corrections)
    {"Closed Loop Fuel Control", "Control Parameters", "AFRPROP", "Proportional Gain:", "", 4114, 1, S::Signed, {1, 1}, "", {}},
    {"Closed Loop Fuel Control", "Control Parameters", "AFRINT", "Integral Gain:", "", 4115, 1, S::Signed, {1, 1}, "", {}},
    {"Closed Loop Fuel Control", "Closed Loop Conditions", "MaxRPMEdit", "Max RPM:", "", 4120, 2, S::Unsigned, {1, 1}, "RPM", {}},
    {"Closed Loop Fuel Control", "Closed Loop Conditions", "MinTempConverge", "Minimum water temp (°C):", "", 4135, 1, S::Signed, {1, 1}, "°C", {}},
    // Adaptive Fuel Parameters (Corrections); its slow-converge minimum water
    // temperature is the byte above.
    {"Adaptive Fuel Parameters", "Slow Converge Parameters", "MaxTempConverge", "Maximum water temp (°C):", "", 4134, 1, S::Signed, {1, 1}, "°C", {}},
    {"Adaptive Fuel Parameters", "Slow Converge Parameters", "SlowDelayFuel", "Stabilise time (ms):", "", 4129, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Adaptive Fuel Parameters", "Slow Converge Parameters", "SlowIntFuel", "Update period (ms):", "", 4128, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Adaptive Fuel Parameters", "Rapid Learn Parameters", "MinTempRapid", "Minimum water temp (°C):", "", 4133, 1, S::Signed, {1, 1}, "°C", {}},
    {"Adaptive Fuel Parameters", "Rapid Learn Parameters", "MaxTempRapid", "Maximum water temp (°C):", "", 4132, 1, S::Signed, {1, 1}, "°C", {}},
    {"Adaptive Fuel Parameters", "Rapid Learn Parameters", "RapidDelayFuel", "Stabilise time (ms):", "", 4125, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Adaptive Fuel Parameters", "Rapid Learn Parameters", "RapidIntFuel", "Update period (ms):", "", 4124, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Adaptive Fuel Parameters", "", "MinLearnRPM", "Minimum engine speed (RPM):", "", 4130, 2, S::Unsigned, {1, 1}, "RPM", {}},
    {"Adaptive Fuel Parameters", "", "UpdateOtherParts", "Update other parts of the map", "", 4112, 1, S::Bit, {}, "", {}, 0x10},
    {"Adaptive Fuel Parameters", "", "Monotonic", "Ensure higher loads have more fuel", "", 4112, 1, S::Bit, {}, "", {}, 0x20},
    // Closed Loop Ignition (Corrections)
    {"Closed Loop Ignition", "", "PropKnock", "Knock level to retard 1°:", "", 4136, 1, S::Unsigned, {1, 1}, "", {}},
    {"Closed Loop Ignition", "", "KnockPersistence", "Retard period (ms):", "", 4137, 1, S::Times44Ms, {1, 1}, "ms", {}},
    {"Closed Loop Ignition", "", "MaxRPMKnock", "Max RPM:", "", 4152, 2, S::Unsigned, {1, 1}, "RPM", {}},
    // Adaptive Ignition Parameters (Corrections)
    {"Adaptive Ignition Parameters", "Slow Converge Parameters", "MinSlowConvIgnTemp", "Min Temp (°C):", "", 4145, 1, S::Signed, {1, 1}, "°C", {}},
    {"Adaptive Ignition Parameters", "Slow Converge Parameters", "MaxSlowConvIgnTemp", "Max Temp (°C):", "", 4144, 1, S::Signed, {1, 1}, "°C", {}},
    {"Adaptive Ignition Parameters", "Rapid Learn Parameters", "MinRapidIgnTemp", "Min Temp (°C):", "", 4143, 1, S::Signed, {1, 1}, "°C", {}},
    {"Adaptive Ignition Parameters", "Rapid Learn Parameters", "MaxRapidIgnTemp", "Max Temp (°C):", "", 4142, 1, S::Signed, {1, 1}, "°C", {}},
    {"Adaptive Ignition Parameters", "", "ThresholdIgn", "Knock threshold:", "", 4147, 1, S::Unsigned, {1, 1}, "", {}},
    {"Adaptive Ignition Parameters", "", "MaxAdvance", "Max advance angle (°):", "", 4146, 1, S::Scaled, {5, 1}, "°", {}},
    {"Adaptive Ignition Parameters", "", "MinRPMLearnIgn", "Minimum RPM:", "", 4148, 2, S::Unsigned, {1, 1}, "RPM", {}},
    {"Adaptive Ignition Parameters", "", "MaxRPMLearnIgn", "Maximum RPM:", "", 4150, 2, S::Unsigned, {1, 1}, "RPM", {}},
    {"Adaptive Ignition Parameters", "", "AlwaysOn", "Always sense torque", "", 4112, 1, S::Bit, {}, "", {}, 0x80},
    {"Adaptive Ignition Parameters", "", "IgnMonotonic", "Update other parts of the map", "", 4112, 1, S::Bit, {}, "", {}, 0x40},
    // Trigger Setup (Basic Setup)
    {"Trigger Setup", "General Timing Settings", "NumCyl", "Number of cylinders", "", 5136, 1, S::Unsigned, {1, 1}, "", {}},
    {"Trigger Setup", "General Timing Settings", "PeriodAngle", "Period angle", "", 5132, 1, S::Unsigned, {1, 1}, "°", {}},
    {"Trigger Setup", "General Timing Settings", "MinSync", "Minimum period pulses before generating any outputs", "", 5133, 1, S::Unsigned, {1, 1}, "", {}},
    {"Trigger Setup", "General Timing Settings", "DivRatioEdit", "Input divisor", "", 5137, 1, S::Unsigned, {1, 1}, "", {}},
    {"Trigger Setup", "General Timing Settings", "CtsResetHalfEdit", "Cylinder n/2 pulses", "", 5139, 1, S::Unsigned, {1, 1}, "", {}},
    {"Trigger Setup", "Trigger Inputs", "Reset1", "Reset", "Trigger 1 Reset", 5126, 1, S::Bit, {}, "", {}, 0x01},
    {"Trigger Setup", "Trigger Inputs", "Inj1", "Inj", "Trigger 1 Inj", 5126, 1, S::Bit, {}, "", {}, 0x02},
    {"Trigger Setup", "Trigger Inputs", "Ign1", "Ign", "Trigger 1 Ign", 5126, 1, S::Bit, {}, "", {}, 0x04},
    {"Trigger Setup", "Trigger Inputs", "Crank1", "Ign crank", "Trigger 1 Ign crank", 5126, 1, S::Bit, {}, "", {}, 0x08},
    {"Trigger Setup", "Trigger Inputs", "Divide1", "Divide", "Trigger 1 Divide", 5127, 1, S::Bit, {}, "", {}, 0x01},
    {"Trigger Setup", "Trigger Inputs", "Trail1", "Trail", "Trigger 1 Trail", 5127, 1, S::Bit, {}, "", {}, 0x04},
    {"Trigger Setup", "Trigger Inputs", "Reset2", "Reset", "Trigger 2 Reset", 5128, 1, S::Bit, {}, "", {}, 0x01},
    {"Trigger Setup", "Trigger Inputs", "Inj2", "Inj", "Trigger 2 Inj", 5128, 1, S::Bit, {}, "", {}, 0x02},
    {"Trigger Setup", "Trigger Inputs", "Ign2", "Ign", "Trigger 2 Ign", 5128, 1, S::Bit, {}, "", {}, 0x04},
    {"Trigger Setup", "Trigger Inputs", "Crank2", "Ign crank", "Trigger 2 Ign crank", 5128, 1, S::Bit, {}, "", {}, 0x08},
    {"Trigger Setup", "Trigger Inputs", "Divide2", "Divide", "Trigger 2 Divide", 5129, 1, S::Bit, {}, "", {}, 0x01},
    {"Trigger Setup", "Trigger Inputs", "Trail2", "Trail", "Trigger 2 Trail", 5129, 1, S::Bit, {}, "", {}, 0x04},
    {"Trigger Setup", "Trigger Inputs", "Reset3", "Reset", "Trigger 3 Reset", 5130, 1, S::Bit, {}, "", {}, 0x01},
    {"Trigger Setup", "Trigger Inputs", "Inj3", "Inj", "Trigger 3 Inj", 5130, 1, S::Bit, {}, "", {}, 0x02},
    {"Trigger Setup", "Trigger Inputs", "Ign3", "Ign", "Trigger 3 Ign", 5130, 1, S::Bit, {}, "", {}, 0x04},
    {"Trigger Setup", "Trigger Inputs", "Crank3", "Ign crank", "Trigger 3 Ign crank", 5130, 1, S::Bit, {}, "", {}, 0x08},
    {"Trigger Setup", "Trigger Inputs", "Divide3", "Divide", "Trigger 3 Divide", 5131, 1, S::Bit, {}, "", {}, 0x01},
    {"Trigger Setup", "Trigger Inputs", "Trail3", "Trail", "Trigger 3 Trail", 5131, 1, S::Bit, {}, "", {}, 0x04},
    // Ignition Configuration (Basic Setup)
    {"Ignition Configuration", "", "IgnSense", "Ignition Output Sense:", "", 5120, 1, S::Item, {1, 1}, "", kIgnSenseItems},
    {"Ignition Configuration", "", "IgnSequential", "Ignition Output Pattern:", "", 5121, 1, S::Item, {1, 1}, "", kIgnPatternItems},
    {"Ignition Configuration", "", "Ign3edit", "Ign3 output:", "", 5202, 1, S::Item, {1, 1}, "", kIgn3Items},
    // clang-format on
};

// The strings must match the page column of the settings table letter for letter, because
// SettingEntriesOf compares them with strcmp and gives an empty span for a name it does not find.
// The order is the same as that of the page blocks in the table.
constexpr const char* kPages[] = {
    "Power Cut",
    "Analogue",
    "Special Outputs",
    "Road Speed",
    "Aux Out",
    "Aux In",
    "Basic Setup",
    "Corrections",
    "Idle",
    "Wastegate",
    // The dialogs those pages open.
    "Closed Loop Fuel Control",
    "Adaptive Fuel Parameters",
    "Closed Loop Ignition",
    "Adaptive Ignition Parameters",
    "Trigger Setup",
    "Ignition Configuration",
};

using PS = PointStorage;
using PA = PointAxis;

// The correction tables dialog's kinds. Shown values are in the units a tuner
// reads them in: crank fuel in ms (2/3 µs ticks), dead-times in µs (10 µs
// steps), ignition trims in degrees (0.2° steps).
constexpr TableEntry kTables[] = {
    // clang-format off
    {0, "Asynchronous accelerator pump", 3424, 32, PS::UnsignedByte, 1, PA::EngineSpeed, 1, 10, 1, "ms"},
    {1, "Coolant enrichment", 3072, 32, PS::SignedByte, 1, PA::Temperature, 1, 1, 0, "%"},
    {2, "Air temp enrichment", 3168, 32, PS::SignedByte, 1, PA::Temperature, 1, 1, 0, "%"},
    {3, "Coolant ignition trim", 3200, 32, PS::SignedByte, 5, PA::Temperature, 1, 5, 1, "°"},
    {4, "Air temp ignition trim", 3232, 32, PS::SignedByte, 5, PA::Temperature, 1, 5, 1, "°"},
    {5, "Crank fuel", 3104, 32, PS::Word, 150, PA::Temperature, 2, 3000, 3, "ms"},
    {6, "Idle position water temp", 3264, 32, PS::UnsignedByte, 1, PA::Temperature, 1, 1, 0, ""},
    {7, "Idle position air temp", 3296, 32, PS::SignedByte, 1, PA::Temperature, 1, 1, 0, ""},
    {8, "Idle speed water temp", 3328, 32, PS::Word, 1, PA::Temperature, 1, 1, 0, "RPM"},
    {9, "water temp ADC calibration", 3476, 32, PS::Word, 1, PA::Temperature, 1, 1, 0, "counts"},
    {10, "air temp ADC calibration", 3540, 32, PS::Word, 1, PA::Temperature, 1, 1, 0, "counts"},
    {11, "aux temp ADC calibration", 3604, 32, PS::Word, 1, PA::Temperature, 1, 1, 0, "counts"},
    {12, "knock offset", 3820, 32, PS::UnsignedByte, 1, PA::EngineSpeed, 1, 1, 0, "counts"},
    {13, "Primary injector dead-time", 3780, 16, PS::UnsignedByte, 1, PA::Battery, 10, 1, 0, "µs"},
    {14, "Secondary injector dead-time", 3796, 16, PS::UnsignedByte, 1, PA::Battery, 10, 1, 0, "µs"},
    {15, "Target VVT angle 1 (BTDC)", 3668, 32, PS::SignedByte, 1, PA::EngineSpeed, 1, 1, 0, "°"},
    {16, "Target VVT angle 2 (BTDC)", 3700, 32, PS::SignedByte, 1, PA::EngineSpeed, 1, 1, 0, "°"},
    // The "Target AFR" page's 20 set points: AFR in tenths, named by load row
    // and RPM column as the page lays them out.
    {-1, "Target AFR", 3456, 20, PS::UnsignedByte, 1, PA::AfrGrid, 1, 10, 1, ""},
    // clang-format on
};

// Reverse lookup from an image byte to the rows that describe it. A byte can carry several
// settings, for example the six cut flags at 4311, so settings need a list per byte. For tables a
// single pointer is enough, because the table ranges do not overlap; it stays null where no table
// lies. The pointers refer to the constant arrays above, so nothing here owns or frees them.
struct Index {
    std::array<std::vector<const SettingEntry*>, kImageSize> entries;
    std::array<const TableEntry*, kImageSize> tables{};
};

// Gives the one shared index, built the first time somebody asks for it. C++ guarantees that a
// function-local static is initialised once even when several threads arrive together, and the
// index is const afterwards, so readers need no lock.
const Index& TheIndex()
{
    // The lambda is called on the spot, so the index can be filled by loops and still end up
    // const.
    static const Index index = [] {
        Index ix;
        // A setting is entered under each byte it occupies, so both 4314 and 4315 lead to the
        // two-byte Rev1High. Rows are appended in table order, and later code relies on that:
        // ShortNameOfBits takes the group of the first row, and Named the page of the first row.
        // The range test keeps a row that reaches past the image from writing outside the array.
        for (const SettingEntry& e : kEntries)
            for (int k = e.offset; k < e.offset + e.width; ++k)
                if (EcuMirror::InImage(k))
                    ix.entries[k].push_back(&e);
        // Unlike the settings above, a table claims its bytes by assignment, so if two tables were
        // ever given overlapping ranges the later row would win without notice. Keep the ranges
        // apart when adding one.
        for (const TableEntry& t : kTables)
            for (int k = t.imageOffset; k < t.End(); ++k)
                if (EcuMirror::InImage(k))
                    ix.tables[k] = &t;
        // The vectors move out with the result, and the row pointers in them stay valid because
        // they point at the constant tables, not into this local object.
        return ix;
    }();
    // The reference stays good for the rest of the program, which is what lets EntriesAt hand out
    // a span into one of the vectors instead of a copy.
    return index;
}

// Appends a unit the way it is normally written: degree and percent signs touch the number, other
// units follow a space. So 12 becomes "12°" or "12%", but "12 RPM". A null or empty unit leaves
// the number bare.
QString WithUnit(const QString& value, const char* unit)
{
    if (!unit || !*unit)
        return value;
    // The whole string is compared, not its first character, so "°C" does not count as a degree
    // sign and takes the spaced form below, as in "80 °C". The unit is UTF-8, where "°" is two
    // bytes, which is why a single-character test would not do.
    if (std::strcmp(unit, "°") == 0 || std::strcmp(unit, "%") == 0)
        return value + QString::fromUtf8(unit);
    return value + u' ' + QString::fromUtf8(unit);
}

// Reads a two-byte value, low byte first. The bytes 0x88, 0x13 give 0x1388, which is 5000. The
// caller has to make sure that k + 1 is still inside the image, since nothing is checked here.
int Word(std::span<const std::uint8_t, kImageSize> image, int k)
{
    // Both bytes are promoted to int before the shift and the or, so the result lies between 0 and
    // 65535 and is never negative. A caller that needs a signed word has to cast it, as
    // SettingEntry::Raw does for Signed16.
    return image[k] | (image[k + 1] << 8);
}

// The frequency list's item for a stored period, as the Aux Out page selects
// it: 23 Hz by its own period, else the item with the shortest period at or
// above the stored one (anything longer than 50 Hz's is 25 Hz).
int PwmItemOfPeriod(int period)
{
    // The last period, 65217, is longer than the 60000 of item 0 and breaks the descending order
    // of the rest. It has to be matched exactly before the search, or it would fall through to
    // item 0 with the other long periods.
    constexpr int last = static_cast<int>(std::size(kAuxOutPeriods)) - 1;
    if (period == kAuxOutPeriods[last])
        return last;
    // The search runs from the shortest period towards longer ones, so the first hit is the
    // closest period that is not below the stored one. A stored 5000 passes 750, 1500 and 3000 and
    // stops at 6000, which is item 4. A stored 0 stops at once at item 7. Item 0 is left out of
    // the loop because it is the answer when nothing matches.
    for (int index = last - 1; index >= 1; --index)
        if (period <= kAuxOutPeriods[index])
            return index;
    // Reached by any period above 30000 other than 65217, including values beyond item 0's own
    // 60000.
    return 0;
}

}  // namespace

// Formats stored * mul / div with a fixed number of decimals, using integers throughout so that no
// binary floating-point rounding shows up in the text. The fraction is carried by multiplying by a
// power of ten before dividing. A raw 100 with mul 2, div 3000 and 3 decimals becomes 200000 /
// 3000, rounds to 67, and is written as "0.067".
QString ScaledNumber(long long stored, int mul, int div, int decimals)
{
    // A zero or negative divisor is treated as 1, which avoids a division by zero and keeps the
    // sign logic below dependent on the numerator alone.
    if (div <= 0)
        div = 1;
    long long pow10 = 1;
    // With decimals at 0 or below the loop does not run, the power stays 1, and the result is a
    // plain whole number.
    for (int i = 0; i < decimals; ++i) pow10 *= 10;
    // The multiplication comes before the division so that the digits after the point survive. It
    // is done in long long because a 16-bit value times a multiplier and a power of ten can
    // outgrow an int.
    const long long num = stored * mul * pow10;
    // The sign is set aside and the work goes on with the magnitude, because integer division and
    // remainder of negative numbers would truncate towards zero and give a negative fraction part.
    const bool negative = num < 0;
    const long long a = std::llabs(num);
    const long long q = (a + div / 2) / div;  // halves away from zero
    // q counts units of the last decimal, so dividing by the power of ten gives the digits before
    // the point and the remainder gives those after it.
    const long long whole = q / pow10;
    QString text = QString::number(whole);
    // The fraction is padded with zeros on the left to its full width. Without that, a remainder
    // of 67 with three decimals would be written ".67" instead of ".067".
    if (decimals > 0)
        text += u'.' + QString::number(q % pow10).rightJustified(decimals, u'0');
    // The sign has to come from the saved flag, since the whole part may be 0: a raw -3 with div 5
    // and one decimal gives q = 6 and the text "-0.6". A negative value that rounds to nothing has
    // q = 0 and stays unsigned, so "-0.0" never appears.
    if (negative && q != 0)
        text.prepend(u'-');
    return text;
}

// Gives the group and the setting's own text, for example "Safety / Soft Rev Limit (RPM)". The
// page is not part of it; Named adds that where it is needed. Unlike TipName, this keeps a unit in
// parentheses and puts the group in front whenever there is one.
QString SettingEntry::Name() const
{
    // A non-empty label takes precedence and the caption is the fallback, so a row needs at least
    // one of the two filled in to have a name. Both pointers are expected to be non-null; an
    // unused text is an empty string, not a null pointer.
    QString name = QString::fromUtf8(*label ? label : caption).trimmed();
    // One trailing colon is removed, since captions such as "Time delay (ms):" are written to
    // stand in front of a control and the colon would look wrong inside a longer name.
    if (name.endsWith(u':'))
        name.chop(1);
    // Some dialog settings have an empty group, such as the minimum engine speed of the adaptive
    // fuel dialog, and they get their name without a leading separator.
    if (group && *group)
        return QString::fromUtf8(group) + QStringLiteral(" / ") + name;
    return name;
}

// Extracts the setting's number from the image before any scaling or unit. The tests go from the
// special cases to the general one, and their order matters: masks first, then the signed word,
// then other words, then single bytes. ValueText and UnitIn both build on this result.
int SettingEntry::Raw(std::span<const std::uint8_t, kImageSize> image) const
{
    // The check covers the full width, so the two-byte reads below cannot run past the end. A
    // setting outside the image reads as 0, which the caller cannot tell from a stored 0.
    if (!EcuMirror::InImage(offset, width))
        return 0;
    // The bit is left in place, not shifted down, so an Invert flag that is set comes back as 128,
    // not 1. Test the result for non-zero; do not compare it with 1.
    if (shown == ShownAs::Bit)
        return image[offset] & mask;
    // A masked item shares its byte with flags, so the other bits are removed and the field is
    // moved down to start at 0. An Aux Out byte of 0xD0 masked with 0x3F gives 16, the item "RPM",
    // while the two top bits belong to the PWM and Invert rows. A mask of 0 means the item has the
    // whole byte, and it must skip this branch, because the mask would wipe out the value.
    if (shown == ShownAs::Item && mask != 0)
        return (image[offset] & mask) >> std::countr_zero(mask);
    // This has to come before the general two-byte case, which would return the word unsigned. The
    // cast turns a stored 0xFFF6 into -10 instead of 65526, so a temperature threshold below zero
    // reads correctly.
    if (shown == ShownAs::Signed16)
        return static_cast<std::int16_t>(Word(image, offset));
    // Two-byte settings end here whatever their remaining display kind, so a two-byte row marked
    // Signed is read as 0 to 65535. Sign extension of a word takes the Signed16 kind.
    if (width == 2)
        return Word(image, offset);
    // One-byte signed values are sign-extended here: 0xFB is -5.
    if (shown == ShownAs::Signed)
        return static_cast<std::int8_t>(image[offset]);
    // What is left are single bytes taken as 0 to 255, among them Unsigned, Times44Ms, Scaled,
    // Flag and items without a mask.
    return image[offset];
}

// Turns the raw number into the text a tuner would see on the page. The display kind picks the
// conversion; the unit is the row's fixed one except for Signed16, where it depends on another
// byte of the same image.
QString SettingEntry::ValueText(std::span<const std::uint8_t, kImageSize> image) const
{
    const int v = Raw(image);
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point here when a new display kind is added.
    switch (shown) {
    case ShownAs::Signed:
    case ShownAs::Unsigned:
        return WithUnit(QString::number(v), unit);
    // The stored count is in steps of 44 ms, so a raw 10 is shown as 440 ms.
    case ShownAs::Times44Ms:
        return WithUnit(QString::number(v * 44), unit);
    // Same 44 ms steps, but shown in seconds with three decimals: a raw 100 is 4400 ms and reads
    // "4.400 s". Going through ScaledNumber keeps the milliseconds that an integer division by
    // 1000 would drop.
    case ShownAs::Times44Seconds:
        return WithUnit(ScaledNumber(v, 44, 1000, 3), unit);
    // One stored tick is two thirds of a microsecond, so 4500 is shown as 3000 µs. The
    // multiplication comes first and the division truncates, which makes a raw 100 read as 66. The
    // factor is written out here; the row's own scale pair is not consulted.
    case ShownAs::TwoThirds:
        return WithUnit(QString::number(v * 2 / 3), unit);
    // The scale pair describes how a shown value becomes a stored one, so displaying it applies
    // the pair the other way round: times div, divided by mul. With {1, 2} a stored 75 is shown as
    // 150 kPa, and with {5, 1} a stored 50 is shown as 10°. Remainders are cut off. A mul of 0 or
    // less would make the division meaningless, so the stored number is shown as it is.
    case ShownAs::Scaled:
        return WithUnit(
            QString::number(scale.mul > 0 ? static_cast<long long>(v) * scale.div / scale.mul : v),
            unit);
    // Item texts are put in quotes to set them apart from numbers. The image may hold a number
    // beyond the list, for instance 40 in an Aux Out type, where the mask allows up to 63 but the
    // list ends at 33; that number is reported, not used as an index.
    case ShownAs::Item:
        if (v >= 0 && v < static_cast<int>(items.size()))
            return u'"' + QString::fromUtf8(items[v]) + u'"';
        return QStringLiteral("item %1 (not in the list)").arg(v);
    // Both kinds read as on or off; the difference lies in Raw. A Flag looks at the whole byte, so
    // any non-zero content is "on", while a Bit looks at its masked bit.
    case ShownAs::Flag:
    case ShownAs::Bit:
        return v != 0 ? QStringLiteral("on") : QStringLiteral("off");
    // Aux Out thresholds have no unit of their own. The same stored 80 can be RPM, °C or kPa
    // depending on the output's type, so the unit is looked up in the image that is being shown.
    case ShownAs::Signed16:
        return WithUnit(QString::number(v), UnitIn(image));
    // The image stores a timer period, not a list position, so the period is first matched to the
    // nearest item. If the row's item list were shorter than the period table, the plain number is
    // shown instead of reading past the list.
    case ShownAs::PwmPeriod: {
        const int index = PwmItemOfPeriod(v);
        if (index < static_cast<int>(items.size()))
            return u'"' + QString::fromUtf8(items[index]) + u'"';
        return QString::number(v);
    }
    }
    // Reached if the display kind holds a value outside the cases above; the unscaled number
    // without a unit is the fallback.
    return QString::number(v);
}

// Finds the unit that applies for this particular image. Rows with a negative unitFrom have a
// fixed unit. For the others, unitFrom is the offset of the byte that holds the deciding item, and
// the item's number picks from the row's units list. This goes through EntriesAt and so through
// the index, which means it must not be called while the index is being built.
const char* SettingEntry::UnitIn(std::span<const std::uint8_t, kImageSize> image) const
{
    if (unitFrom < 0)
        return unit;
    // The deciding byte can hold several settings; byte 4160 has a type, a PWM bit and an Invert
    // bit. The first Item row among them is the one that counts, and the flags are passed over.
    for (const SettingEntry* from : EntriesAt(unitFrom)) {
        if (from->shown != ShownAs::Item)
            continue;
        // Using the item row's own Raw applies its mask, so set PWM or Invert bits do not disturb
        // the lookup. Type 16 gives "RPM", 18 gives "°C" and 21 gives "kPa". A type past the end
        // of the list gives an empty unit, the same as a type whose thresholds have none.
        const int item = from->Raw(image);
        return item >= 0 && item < static_cast<int>(units.size()) ? units[item] : "";
    }
    // No item row covers the byte, so the value is shown without a unit. The result is an empty
    // string, not null.
    return "";
}

namespace {

// The label or caption without surrounding blanks and its colon.
QString BareCaption(const SettingEntry& e)
{
    // The same choice as in SettingEntry::Name: a non-empty label wins over the caption. The group
    // is left out here because TipName decides separately whether it is needed.
    QString name = QString::fromUtf8(*e.label ? e.label : e.caption).trimmed();
    if (name.endsWith(u':'))
        name.chop(1);
    // Trimmed a second time because removing the colon can expose a blank that stood in front of
    // it. TipName compares these texts for equality, and a leftover blank would hide a match.
    return name.trimmed();
}

// The text of a closing "(...)" that holds unit ("RPM", "° BTDC"), or empty.
QString UnitParenthesis(const QString& name, const char* unit)
{
    // Without a unit there is nothing to look for, and a parenthesis that is not at the very end
    // is part of the wording. So "Tolerance (/1000)", which has no unit, gives an empty result.
    if (!unit || !*unit || !name.endsWith(u')'))
        return {};
    // The last opening parenthesis is the one that matters, so an earlier remark in parentheses
    // stays part of the name.
    const qsizetype open = name.lastIndexOf(u'(');
    if (open < 0)
        return {};
    // The length takes off the text before the parenthesis and both brackets. The unit only has to
    // occur somewhere inside: for "Angle (° BTDC)" with unit "°" the whole "° BTDC" is returned,
    // so the extra wording is kept for the tip. "RPM Lower (power comes back on)" with unit "RPM"
    // returns nothing, because the match is made inside the brackets and not in the text before
    // them.
    const QString inside = name.mid(open + 1, name.size() - open - 2).trimmed();
    return inside.contains(QString::fromUtf8(unit)) ? inside : QString();
}

// Cuts the closing parenthesis off if it states the unit, since a tip shows the unit in its own
// place: "Soft Rev Limit (RPM)" becomes "Soft Rev Limit". A parenthesis that explains something
// else is kept, because dropping it would lose meaning.
QString WithoutUnitParenthesis(const QString& name, const char* unit)
{
    if (UnitParenthesis(name, unit).isEmpty())
        return name;
    return name.left(name.lastIndexOf(u'(')).trimmed();
}

}  // namespace

// The short name used at the start of a tool tip. It carries its group only when the bare name is
// not unique on its page: "Cut Fuel" occurs under three methods on the Power Cut page, so it
// becomes "Rev Limit method / Cut Fuel", while "Cold Rev Limit" stands alone.
QString SettingEntry::TipName() const
{
    // Names are compared after the unit has been removed, so "Cutoff (%)" and "Cutoff (kPa)" on
    // the Corrections page count as the same name. Both get their group in front, and the unit
    // that follows in the tip tells them apart.
    const QString name = WithoutUnitParenthesis(BareCaption(*this), unit);
    // Without a group there is nothing to put in front, so the search for a double is skipped.
    if (!group || !*group)
        return name;
    // Other pages are not searched, since a tip appears on a control of its own page. The scan
    // runs on each call and builds strings for each row, which suits making tips but not a tight
    // loop.
    for (const SettingEntry& other : SettingEntriesOf(page)) {
        // The row recognises itself by address. That works for rows reached through the spans and
        // pointers of this dictionary; a copied SettingEntry would meet its original, take it for
        // a second setting of the same name and add the group.
        if (&other == this)
            continue;
        if (WithoutUnitParenthesis(BareCaption(other), other.unit) == name)
            return QString::fromUtf8(group) + QStringLiteral(" / ") + name;
    }
    return name;
}

// Chooses the unit text for a tip. The parameter hides the member of the same name, hence
// this->unit for the row's own. If the asked unit is the row's own and the text has a closing
// parenthesis with it, the fuller wording from there is used, so "°" becomes "° BTDC" for the
// timing lock angle.
QString SettingEntry::TipUnit(const char* unit) const
{
    const QString inside = UnitParenthesis(BareCaption(*this), this->unit);
    // The units are compared by content, because equal literals need not share an address. When
    // the control shows a different unit from the row's, the wording in the parenthesis no longer
    // fits and the caller's unit is returned instead. A null unit gives an empty text.
    if (!inside.isEmpty() && unit && QString::fromUtf8(this->unit) == QString::fromUtf8(unit))
        return inside;
    return unit ? QString::fromUtf8(unit) : QString();
}

// Tells whether a control should show the unit behind its number. The answer is no when the
// caption already contains it, as "Min RPM" does for "RPM", and yes for a caption like "Minimum
// TPS" with "%". Without a caption, or with a null or empty unit, the answer is also no. The test
// looks at the caption alone, not at the label.
bool SettingEntry::NeedsUnitSuffix(const char* unit) const
{
    return unit && *unit && *caption
           && !QString::fromUtf8(caption).contains(QString::fromUtf8(unit));
}

// Builds the tip of a numeric control from name, unit, range and step. The limits come from the
// caller and are in shown units, not stored ones. With -40, 120, 1 and "°C" the throttle-off
// temperature reads "Minimum water temperature: °C, -40 to 120, step 1".
QString SettingEntry::SpinTip(int min, int max, int step, const char* unit) const
{
    // An en dash between two numbers; "to" where the first is negative, so
    // "-120–120" cannot read as a subtraction.
    const QString range = min < 0 ? QStringLiteral("%1 to %2").arg(min).arg(max)
                                  : QStringLiteral("%1\u2013%2").arg(min).arg(max);
    // The unit can come back empty, and then its comma is left out as well, so the range follows
    // the colon directly.
    const QString shownUnit = TipUnit(unit);
    QString tip = TipName() + QStringLiteral(": ");
    if (!shownUnit.isEmpty())
        tip += shownUnit + QStringLiteral(", ");
    return tip + range + QStringLiteral(", step %1").arg(step);
}

// The tip of a selection list, with the number of choices passed in by the caller, because a
// control may offer a different number than the row's item list holds. The unit is placed as in
// SpinTip and disappears together with its comma when it is empty.
QString SettingEntry::ChoiceTip(int choices) const
{
    const QString shownUnit = TipUnit();
    return TipName() + QStringLiteral(": ")
           + (shownUnit.isEmpty() ? QString() : shownUnit + QStringLiteral(", "))
           + QStringLiteral("one of %1 choices").arg(choices);
}

// The tip of a check box. It has no unit or range, but still goes through TipName, because flags
// are where equal names are common: the Power Cut page gives "Flat Shift method / Cut Ignition: on
// or off".
QString SettingEntry::FlagTip() const { return TipName() + QStringLiteral(": on or off"); }

// Some titles in the table begin with a small letter, such as "water temp ADC calibration"; the
// first letter is raised here so that names look alike while the table keeps its own spelling.
QString TableEntry::Title() const
{
    QString text = QString::fromUtf8(title);
    // Indexing the first character of an empty QString is not allowed, so an empty title is
    // returned as it is.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Names a table point by its number and the place on the axis that the number stands for. Points
// count from 0. The axis value is computed from the number alone and is not limited, so the caller
// should pass a point that belongs to the table.
QString TableEntry::PointName(int p) const
{
    switch (axis) {
    // The temperature axis starts at -30 °C and rises by 5 °C per point, which takes a table of 32
    // points up to 125 °C at point 31.
    case PointAxis::Temperature:
        return QStringLiteral("point %1 (%2 °C)").arg(p).arg(5 * p - 30);
    // Steps of 500 RPM from 0, so point 31 is 15500 RPM. The step is fixed here and does not
    // follow the RPM step that MapCellName reads from the image for the maps.
    case PointAxis::EngineSpeed:
        return QStringLiteral("point %1 (%2 RPM)").arg(p).arg(500 * p);
    // Half-volt steps from 7 V, put together from integers: the halved point number gives the
    // whole volts, and an odd point adds the ".5". Point 3 is 8.5 V and point 15 is 14.5 V.
    case PointAxis::Battery:
        return QStringLiteral("point %1 (%2.%3 V)").arg(p).arg(7 + p / 2).arg(p % 2 == 0 ? 0 : 5);
    case PointAxis::AfrGrid: {
        // The 20 set points are stored row by row with four RPM columns each. Point 6 is therefore
        // row 1 (25 %) in the third column, 5000 RPM, and point 19 is row 4 (100 %) at 7000 RPM.
        // The number of columns here must stay equal to the 4 used in the divisions below.
        static constexpr int kRpmColumns[] = {1000, 3000, 5000, 7000};
        return QStringLiteral("load row %1 (%2 %), %3 RPM")
            .arg(p / 4)
            .arg(p / 4 * 25)
            .arg(kRpmColumns[p % 4]);
    }
    // An axis without physical values; the point number alone is the name.
    case PointAxis::Site:
        break;
    }
    return QStringLiteral("point %1").arg(p);
}

// Reads one stored point without scaling. Neither p nor the resulting offset is checked, so p has
// to lie within the table; Named only ever derives it the other way, from an offset inside the
// table.
int TableEntry::Raw(std::span<const std::uint8_t, kImageSize> image, int p) const
{
    // Points lie one after another, so the offset grows by the point's width. Point 3 of the crank
    // fuel table starts at 3104 + 3 * 2 = 3110.
    const int k = imageOffset + p * Width();
    switch (storage) {
    case PointStorage::SignedByte:
        return static_cast<std::int8_t>(image[k]);
    case PointStorage::Word:
        return Word(image, k);
    case PointStorage::UnsignedByte:
        break;
    }
    // Unsigned bytes leave the switch and are read here, as would be any storage kind the switch
    // does not name.
    return image[k];
}

// Scales the raw point by the table's mul, div and decimals. A raw 25 in the accelerator pump
// table is 25 / 10 with one decimal, "2.5 ms"; a raw 45 in a dead-time table is 45 * 10, "450 µs";
// and a raw -3 in the coolant ignition trim is "-0.6°".
QString TableEntry::ValueText(std::span<const std::uint8_t, kImageSize> image, int p) const
{
    return WithUnit(ScaledNumber(Raw(image, p), mul, div, decimals), unit);
}

// A view of the whole settings table, in page order. No copy is made, so the address of an element
// is a stable identity for the row.
std::span<const SettingEntry> SettingEntries() { return kEntries; }

// Returns a page's rows as one contiguous view. It notes the first match and counts the matches,
// which is correct only as long as the rows of a page stand together in the table. If a page's
// rows were split into two blocks, the span would have the right length but run into the rows of
// whichever page lies between. The name must not be null, since strcmp reads it.
std::span<const SettingEntry> SettingEntriesOf(const char* page)
{
    const SettingEntry* first = nullptr;
    std::size_t n = 0;
    for (const SettingEntry& e : kEntries) {
        if (std::strcmp(e.page, page) != 0)
            continue;
        if (!first)
            first = &e;
        ++n;
    }
    // An unknown page name gives an empty span, so callers can loop over the result without a
    // test.
    return first ? std::span<const SettingEntry>(first, n) : std::span<const SettingEntry>();
}

// The names are string literals, so the pointers remain valid. Passing any of them to
// SettingEntriesOf gives that page's rows.
std::span<const char* const> DictionaryPages() { return kPages; }

// The position in this table equals the kind number for kinds 0 to 16. The Target AFR row at the
// end carries -1, so it cannot be found by using its kind as an index.
std::span<const TableEntry> TableEntries() { return kTables; }

// The settings that cover byte k, in table order. Both bytes of a word give the same row, and a
// flag byte gives one row per named bit. The result is empty for a byte no setting uses as well as
// for an offset outside the image, so check it before calling front().
std::span<const SettingEntry* const> EntriesAt(int k)
{
    if (!EcuMirror::InImage(k))
        return {};
    return TheIndex().entries[k];
}

// The correction table that covers byte k, or null if there is none or the offset is outside the
// image. Any byte of the table will do, not just its first.
const TableEntry* TableAt(int k) { return EcuMirror::InImage(k) ? TheIndex().tables[k] : nullptr; }

namespace {

// Names a fuel or ignition map cell. The offset alone gives the map and the two site numbers; with
// an image, the RPM and load those sites stand for are added from the settings in that same image.
// A null image pointer asks for the short form. The caller has to pass an offset inside the map
// region.
QString MapCellName(int k, std::span<const std::uint8_t, kImageSize>* image)
{
    int kind;
    int r;
    int l;
    // The two fuel maps come first, 1024 bytes each, with two bytes per cell and 16 load sites per
    // RPM row, hence 32 bytes a row. Clearing the lowest bit makes both bytes of a cell give the
    // same name. Offsets 1100 and 1101 both give rel 76 in the second map: RPM site 2, load site
    // 6.
    if (k < 2048) {
        kind = k < 1024 ? Fuel1 : Fuel2;
        const int rel = (k % 1024) & ~1;
        r = rel / 32;
        l = (rel % 32) / 2;
    } else {
        // The ignition maps follow at 2048, 512 bytes each with one byte per cell, so a row is 16
        // bytes and no rounding is needed. Offset 2600 gives rel 40 in the second map: RPM site 2,
        // load site 8.
        kind = k < 2560 ? Ignition1 : Ignition2;
        const int rel = (k - 2048) % 512;
        r = rel / 16;
        l = rel % 16;
    }
    const QString site = QStringLiteral("RPM site %1, load site %2").arg(r).arg(l);
    // Without an image the RPM step and the load scale are unknown, so the site numbers have to
    // do.
    if (!image)
        return MapName(kind) + QStringLiteral(" / ") + site;
    // As the text grid heads its rows and columns; with no maximum MAP set
    // the load axis is the throttle.
    const auto& im = *image;
    // The RPM of a row is its site number times this step. The stored word passes through
    // ValidRpmStep first, so the heading is worked out from that function's result and not from
    // the raw bytes.
    const int step = ValidRpmStep(Word(im, kRpmStepOffset));
    // Fuel and ignition have separate tuning mode bytes, and the kind of map decides which one
    // applies to its load axis.
    const int mode = im[IsIgnitionMap(kind) ? kIgnTuneModeOffset : kFuelTuneModeOffset];
    const int maxMap = Word(im, kMaxMapOffset);
    // Decides whether the load axis is throttle or pressure. A second map uses throttle unless its
    // mode is 9, and a first map uses it when its mode is 10. A maximum MAP of 0 forces throttle
    // in either case, because the pressure scale would otherwise give 0 kPa at every site.
    const bool throttle = (IsMap2(kind) ? mode != 9 : mode == 10) || maxMap == 0;
    // The 16 load sites span the full range, so site 15 is the maximum and the divisor is 15, not
    // 16. Site 8 is 53% of throttle, or 106 kPa with a maximum MAP of 200. Both are integer
    // divisions that drop the remainder.
    const QString load = throttle ? QStringLiteral("%1%").arg(l * 100 / 15)
                                  : QStringLiteral("%1 kPa").arg(l * maxMap / 15);
    // The last two texts are filled in by one call with two arguments. Qt then replaces both
    // markers in a single pass, so the percent sign inside the load text cannot be taken for a
    // marker. The result has the form "map / 1500 RPM, 53% (RPM site 3, load site 8)".
    return QStringLiteral("%1 / %2 RPM, %3 (%4)").arg(MapName(kind)).arg(r * step).arg(load, site);
}

// The full name of an image byte, shared by both NameOfOffset overloads. It tries map cells, then
// correction tables, then settings, and falls back to the bare offset, so the result is never
// empty. The image pointer matters for map cells alone; it may be null and is not kept.
QString Named(int k, std::span<const std::uint8_t, kImageSize>* image)
{
    if (!EcuMirror::InImage(k))
        return QStringLiteral("ImageOffset %1").arg(k);
    // The maps are handled first and by arithmetic, because their cells have no rows in the index.
    if (k < kMapRegionBytes)
        return MapCellName(k, image);
    // Dividing the distance by the point width brings both bytes of a word to the same point: 3110
    // and 3111 both give point 3 of the crank fuel table, "Crank fuel / point 3 (-15 °C)".
    if (const TableEntry* t = TableAt(k))
        return t->Title() + QStringLiteral(" / ") + t->PointName((k - t->imageOffset) / t->Width());
    const auto entries = EntriesAt(k);
    if (!entries.empty()) {
        // A flag byte whose bits two dialogs show names each bit by its own.
        const char* page = entries.front()->page;
        // Pages are compared by text because equal literals may have different addresses. The
        // usual answer is true, and the page can then be written once in front. Byte 4112 is the
        // other case: two of its bits belong to the adaptive fuel dialog and two to the adaptive
        // ignition dialog.
        const bool onePage = std::all_of(entries.begin(), entries.end(), [page](const auto* e) {
            return std::strcmp(e->page, page) == 0;
        });
        // The setting names already contain " / " between group and text, so several of them are
        // separated by commas. For a byte on one page the page stands once at the front, as in
        // "Power Cut / Rev Limit method / Cut Fuel, Rev Limit method / Cut Ignition"; otherwise
        // each name brings its own page.
        QStringList names;
        for (const SettingEntry* e : entries)
            names << (onePage ? e->Name()
                              : QString::fromUtf8(e->page) + QStringLiteral(" / ") + e->Name());
        const QString joined = names.join(QStringLiteral(", "));
        return onePage ? QString::fromUtf8(page) + QStringLiteral(" / ") + joined : joined;
    }
    // A byte inside the image that no map, table or setting covers still gets a text, so it can be
    // listed and found by its number.
    return QStringLiteral("ImageOffset %1").arg(k);
}

}  // namespace

// Asks for all eight bits, so no setting of the byte is filtered out.
QString ShortNameOfOffset(int k) { return ShortNameOfBits(k, 0xFF); }

// A brief name for the part of a byte that the given bits touch, such as the bits that differ
// between two images. For byte 4160, bits 0x80 give "Aux 1 / Invert", while 0xFF gives "Aux 1 /
// Type / PWM / Invert". Page names are left out, and so are groups except for numbered records.
QString ShortNameOfBits(int k, std::uint8_t bits)
{
    QStringList names;
    const auto entries = EntriesAt(k);
    for (const SettingEntry* entry : entries) {
        // A setting is passed over only if it has a mask and none of its bits are asked for. Rows
        // with mask 0 use the whole byte and are kept whatever the bits, and two-byte settings are
        // kept because the bits describe just one of their bytes.
        if (entry->width == 1 && entry->mask != 0 && (entry->mask & bits) == 0)
            continue;
        QString name = QString::fromUtf8(*entry->label ? entry->label : entry->caption).trimmed();
        if (name.endsWith(u':'))
            name.chop(1);
        // Equal names are listed once. The six flags of byte 4311 are three pairs of the same two
        // texts, so the result is "Cut Fuel / Cut Ignition" and not a row of repeats.
        if (!name.isEmpty() && !names.contains(name))
            names.push_back(name);
    }
    // "Low threshold" alone would not say which of the sixteen outputs.
    if (!names.isEmpty() && entries.front()->record)
        names.prepend(QString::fromUtf8(entries.front()->group));
    // Settings are tried before tables here and after them in Named. The order makes no difference
    // to the result, since no byte belongs to both a setting and a table.
    if (!names.isEmpty())
        return names.join(QStringLiteral(" / "));
    // The title alone, without the point, so all bytes of a table share one short name.
    if (const TableEntry* table = TableAt(k))
        return table->Title();
    // Unlike NameOfOffset, this can return an empty text: map cells and unused bytes have neither
    // a setting nor a table, and the caller has to supply its own wording for them.
    return {};
}

// The form for callers without an image at hand. Map cells are then named by site numbers;
// settings and tables read the same as with an image.
QString NameOfOffset(int k) { return Named(k, nullptr); }

QString NameOfOffset(int k, std::span<const std::uint8_t, kImageSize> image)
{
    // The address of the parameter is valid only during this call, which is enough because Named
    // reads through it and returns a finished string.
    return Named(k, &image);
}
