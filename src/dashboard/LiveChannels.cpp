/*
 * Holds the fixed table of channels a gauge can show and picks the zone a value falls in. Each row
 * carries its default range and zones plus a small function that computes the value from the
 * EcuMirror it is given, so nothing is cached here and a reading is as fresh as the mirror. A
 * caller finds a row by name or walks them all, calls its value function, and passes the result
 * with the gauge's own or the row's zones to ZoneOf. An empty optional means no reading and is
 * distinct from 0.
 */
#include "dashboard/LiveChannels.h"

#include <array>

namespace {

using Value = std::optional<double>;

constexpr int kSoftRevLimit = 4314;  // the Power Cut page's soft rev limit, RPM

bool On(const EcuMirror& m) { return m.Has(EcuResponding); }

Value Temp(const EcuMirror& m, std::int8_t t)
{
    // The marker is tested on the raw byte, since after conversion it would look like a real
    // temperature.
    return On(m) && t != LiveBlock::kNoTemp ? Value(t) : std::nullopt;
}

Value Byte(const EcuMirror& m, std::uint8_t b, double scale = 1.0)
{
    // Scaling comes after the marker test: an AfrX10 of 147 with scale 0.1 gives 14.7.
    return On(m) && b != LiveBlock::kNoByte ? Value(b * scale) : std::nullopt;
}

// The size must match the rows: with too few, the spare entries would have a null name and a null
// value function. The lambdas capture nothing, which lets them convert to plain function pointers.
const std::array<LiveChannel, 17> kChannels{{
    {"RPM", "RPM", 0, 8000, 0, ZoneRange{6500, 7000}, ZoneRange{7000, 20000}, false,
     [](const EcuMirror& m, const BridgeWords&) { return On(m) ? Value(m.Live.Rpm) : Value(); }},
    {"MAP", "kPa", 0, 250, 0, std::nullopt, ZoneRange{230, 1000}, false,
     [](const EcuMirror& m, const BridgeWords&) {
         return On(m) && m.Live.MapKpa != LiveBlock::kNoMap ? Value(m.Live.MapKpa) : Value();
     }},
    {"TPS", "%", 0, 100, 0, std::nullopt, std::nullopt, false,
     [](const EcuMirror& m, const BridgeWords&) { return Byte(m, m.Live.TpsPercent); }},
    {"AFR", "", 10, 20, 1, ZoneRange{16.2, 17.5}, ZoneRange{17.5, 30}, false,
     [](const EcuMirror& m, const BridgeWords&) { return Byte(m, m.Live.AfrX10, 0.1); }},
    {"Coolant", "°C", -20, 130, 0, ZoneRange{95, 105}, ZoneRange{105, 200}, false,
     [](const EcuMirror& m, const BridgeWords&) { return Temp(m, m.Live.WaterTempC); }},
    {"Air temp", "°C", -20, 100, 0, ZoneRange{50, 65}, ZoneRange{65, 200}, false,
     [](const EcuMirror& m, const BridgeWords&) { return Temp(m, m.Live.MatC); }},
    {"Aux temp", "°C", -20, 150, 0, std::nullopt, std::nullopt, false,
     [](const EcuMirror& m, const BridgeWords&) { return Temp(m, m.Live.AuxTempC); }},
    {"Knock", "", 0, 255, 0, ZoneRange{100, 180}, ZoneRange{180, 255}, false,
     [](const EcuMirror& m, const BridgeWords&) { return Byte(m, m.Live.Knock); }},
    {"Battery", "V", 8, 16, 1, ZoneRange{11.5, 12.2}, ZoneRange{0, 11.5}, false,
     [](const EcuMirror& m, const BridgeWords&) {
         return On(m) ? Value(m.Live.BattX10 / 10.0) : Value();
     }},
    {"Trim", "%", -25, 25, 0, std::nullopt, std::nullopt, false,
     [](const EcuMirror& m, const BridgeWords&) {
         return On(m) ? Value(m.Live.TrimPercent) : Value();
     }},
    {"Injection", "ms", 0, 20, 2, ZoneRange{15, 18}, ZoneRange{18, 100}, false,
     [](const EcuMirror& m, const BridgeWords&) {
         // A raw count of 3000 gives 2.0 ms; the floating-point factor keeps the fraction.
         return On(m) ? Value(m.Live.InjRaw * 2.0 / 3000.0) : Value();
     }},
    {"Ignition", "°", -10, 50, 1, std::nullopt, std::nullopt, false,
     [](const EcuMirror& m, const BridgeWords&) {
         return On(m) ? Value(m.Live.IgnX5 / 5.0) : Value();
     }},
    {"Idle", "", 0, 255, 0, std::nullopt, std::nullopt, false,
     [](const EcuMirror& m, const BridgeWords&) { return On(m) ? Value(m.Live.Idle) : Value(); }},
    {"Road speed", "", 0, 65535, 0, std::nullopt, std::nullopt, false,
     [](const EcuMirror& m, const BridgeWords&) { return On(m) ? Value(m.Live.Mvss) : Value(); }},
    {"Engine running", "", 0, 1, 0, std::nullopt, std::nullopt, true,
     [](const EcuMirror& m, const BridgeWords&) {
         // A stopped engine reads 0, while an ECU that does not answer gives no value.
         return On(m) ? Value(m.Live.Rpm > 0 ? 1 : 0) : Value();
     }},
    {"Closed loop", "", 0, 1, 0, std::nullopt, std::nullopt, true,
     // The closed-loop trim is working (it moves off zero).
     [](const EcuMirror& m, const BridgeWords&) {
         return On(m) ? Value(m.Live.TrimPercent != 0 ? 1 : 0) : Value();
     }},
    {"Limiter", "", 0, 1, 0, std::nullopt, ZoneRange{1, 1}, true,
     [](const EcuMirror& m, const BridgeWords&) {
         // A limit of 0 never lights the lamp; without that test 0 RPM would already reach it.
         // With a limit of 7000, 6999 RPM gives 0 and 7000 gives 1, which the row's danger zone of
         // 1 to 1 colours.
         const int limit = m.Word(kSoftRevLimit);
         return On(m) ? Value(limit > 0 && m.Live.Rpm >= limit ? 1 : 0) : Value();
     }},
}};

}  // namespace

Zone ZoneOf(std::optional<double> value, const std::optional<ZoneRange>& warning,
            const std::optional<ZoneRange>& danger)
{
    if (!value)
        return Zone::Normal;
    // Both ends of a zone count, so neighbours share a border: 7000 RPM lies in both default RPM
    // zones and comes out as Danger.
    if (danger && danger->Contains(*value))
        return Zone::Danger;
    if (warning && warning->Contains(*value))
        return Zone::Warning;
    return Zone::Normal;
}

std::span<const LiveChannel> LiveChannels() { return kChannels; }

const LiveChannel* FindChannel(const QString& name)
{
    // The match is exact and case-sensitive. The pointer returned is into the static table, so it
    // stays valid while the program runs and must not be deleted.
    for (const LiveChannel& c : kChannels)
        if (name == QString::fromUtf8(c.name))
            return &c;
    return nullptr;
}
