// LiveText: the text forms of the ECU's live values that the data log and the
// live gauges window share, and the gauges' texts themselves. Widget-free and
// locale-free: numbers always use "." as the decimal separator.
#pragma once

#include "mirror/EcuMirror.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class TBigECU;

// The ECU data words the bridge keeps beside the mirror, as the monitor
// needs them.
struct BridgeWords {
    std::uint8_t wastegateDuty = 128;  // 128: no value
    std::int16_t advMetric = -32768;   // -32768: no value
    // The gear, known only while the ECU data window has the bridge read the
    // ECU data block (high byte of register 4141).
    std::optional<std::int8_t> gear;
};

BridgeWords BridgeWordsOf(const TBigECU& bridge);

// False while both cam readings and all four cam bytes hold their
// no-reading markers.
bool HasCamReading(const EcuMirror& mirror);

// v div 10 "." v mod 10: 147 gives "14.7" (air/fuel ratio, battery voltage).
QString TenthsText(int v);
// Ignition advance from fifths of a degree: 37 gives "7.4", 0 gives "0.0".
QString IgnitionText(std::uint8_t ignX5);
// Injection time in ms, at most 5 significant digits: 3000 gives "2",
// 2000 gives "1.3333".
QString InjectionText(std::uint16_t injRaw);
// A cam angle rounded to four significant digits but never more than two
// decimals, shown with two decimals: -12.3456 gives "-12.35".
QString CamAngleText(double degrees);
// Seconds from milliseconds, shortest form up to 15 significant digits.
QString SecondsText(std::uint32_t ms);

// The value labels of the gauges window: left column top to bottom, then
// the right column.
enum class Gauge {
    Rpm,
    Map,
    Tps,
    Mat,
    Water,
    AuxTemp,
    Afr,
    Knock,
    Vvt1,
    Vvt2,
    Mvss,
    Svss,
    Wastegate,
    Batt,
    Trim,
    Inj,
    Ign,
    Idle,
    Adv,
};
constexpr int kGaugeCount = 19;
using GaugeTextSet = std::array<QString, kGaugeCount>;

// Every text empty while the ECU is not responding.
GaugeTextSet GaugeTexts(const EcuMirror& mirror, const BridgeWords& words);
inline const QString& GaugeText(const GaugeTextSet& set, Gauge g)
{
    return set[static_cast<int>(g)];
}
