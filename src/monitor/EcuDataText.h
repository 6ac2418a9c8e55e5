// EcuDataText: what the "ECU Data" window shows, computed from the bridge's
// ECU data blocks without widgets: the value, voltage and lamp tables, their
// texts and states, the two output-override words and the points of the
// injector-test traces. Locale-free: numbers always use "." as the decimal
// separator.
#pragma once

#include <QPoint>
#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

// EcuDataBlock holds registers 4136..4187, EcuDataBlock2 4200..4206.
constexpr int kEcuDataFirst = 4136;
constexpr int kEcuDataCount = 52;
constexpr int kEcuData2First = 4200;
constexpr int kEcuData2Count = 7;

// The blocks as the window reads them, with the firing interval in degrees
// (the unsigned settings byte at ImageOffset 5132) that scales the cam angle.
struct EcuDataSources {
    std::span<const std::uint16_t, kEcuDataCount> block;
    std::span<const std::uint16_t, kEcuData2Count> block2;
    int firingInterval = 0;

    // Register r of either block; 0 for a register neither holds.
    std::uint16_t Reg(int r) const;
};

// Delphi-style float texts. FixedText rounds v to `precision` significant
// digits but never more than `digits` decimals and shows exactly `digits`
// decimals: FixedText(12.3456, 4, 2) is "12.35", FixedText(123.456, 4, 2) is
// "123.50". A value that rounds to zero has no sign. GeneralText is the
// shortest form up to 15 significant digits: 14.7, 0, -0.5.
QString FixedText(double v, int precision, int digits);
QString GeneralText(double v);

// "V" major "." minor and a letter: 0x1083 is "V1.1C".
QString FirmwareText(std::uint16_t v);
// Twelve registers, two characters each, low byte first; 0xFF bytes are
// unused and skipped.
QString SerialNumberText(std::span<const std::uint16_t, 12> regs);

// One value of the window: its caption, the objectName of its value label
// and its text.
struct EcuValueRow {
    const char* caption;
    const char* name;
    QString (*text)(const EcuDataSources&);
};
std::span<const EcuValueRow> EcuValueRows();

// A converter reading: register 4153 + adc, shown as reading / 4095 × factor
// with two decimals; the internal temperature (ADC16) has its own formula and
// a hidden label.
struct EcuVoltageRow {
    const char* caption;
    const char* name;
    int adc;
    double factor;  // 0: the temperature formula
    bool hidden;
};
std::span<const EcuVoltageRow> EcuVoltageRows();
QString VoltageText(const EcuVoltageRow& row, const EcuDataSources& s);

// A status lamp: lit while its bit is set, or while it is clear for the
// active-low digital inputs.
struct EcuLamp {
    const char* caption;
    const char* name;
    std::uint16_t bit;
    const char* hint;  // tooltip; empty when none
};
struct EcuLampRow {
    const char* caption;
    int reg;
    bool activeLow;
    std::span<const EcuLamp> lamps;
};
std::span<const EcuLampRow> EcuLampRows();
bool LampLit(const EcuLampRow& row, const EcuLamp& lamp, const EcuDataSources& s);

// The "Realtime Inputs" row (register 4201): two bits an input, state
// 0 off, 1 red, 2 green, 3 yellow.
constexpr int kRealtimeInputsRegister = 4201;
struct EcuRealtimeInput {
    const char* caption;
    const char* name;
    int shift;  // the input's lower bit
    const char* hint;
};
std::span<const EcuRealtimeInput> EcuRealtimeInputs();
int RealtimeState(const EcuRealtimeInput& input, const EcuDataSources& s);

// The ticks and the choice of the "Aux Output Override " group.
struct OutputOverride {
    bool override = false;
    bool enable = false;
    std::array<bool, 8> aux{};
    std::array<bool, 4> inj{};
    std::array<bool, 3> ign{};
    std::array<bool, 3> led{};
    bool peak = true;
    int current = 1;  // item of "Current": "0.5", "0.9", "1.5", "1.9"
};
std::uint16_t OverrideWord(const OutputOverride& o);
std::uint16_t EnableWord(const OutputOverride& o);

// The injector test: 4 × 50 samples, for injector i the voltage and current
// of sample j at 50·i + 2·j and 50·i + 2·j + 1.
constexpr int kInjectorSamples = 25;
using InjectorResults = std::array<std::uint16_t, 200>;
// The picture's polyline points of one injector's voltage (1/248 V, 10 pixels
// a volt) or current (1/272 A, 10 pixels half an ampere), 8 pixels a sample.
std::vector<QPoint> InjectorTrace(const InjectorResults& results, int injector, bool current);
