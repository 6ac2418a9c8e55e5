/*
 * Holds the tables that describe the ECU data window and the functions that turn raw registers
 * into text, lamp states, output words and curve points. A value row carries its own formatting
 * function, while voltage, lamp and input rows hold numbers that shared functions interpret.
 * Register access goes through EcuDataSources::Reg, which picks the block by register number.
 * Nothing here keeps state, so results depend on the arguments and the constant tables alone.
 */
#include "monitor/EcuDataText.h"

#include "mirror/Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

// Reads the register as two's complement: 0xFFFF gives "-1", where Unsigned gives "65535".
QString Signed(std::uint16_t v) { return QString::number(static_cast<std::int16_t>(v)); }
QString Unsigned(std::uint16_t v) { return QString::number(v); }
// Uses the low byte only, as two's complement: 0x01FF gives -1. For the high byte the caller
// shifts first.
int SignedByte(int v) { return static_cast<std::int8_t>(v & 0xFF); }

// clang-format off
constexpr EcuValueRow kValues[] = {
    {"dTPS/dt:", "DTpsDtValue", [](const EcuDataSources& s) { return Signed(s.Reg(4136)); }},
    {"dMAP/dt:", "DMapDtValue", [](const EcuDataSources& s) { return Signed(s.Reg(4137)); }},
    {"Target idle (RPM)", "TargetIdleValue", [](const EcuDataSources& s) { return Signed(s.Reg(4138)); }},
    {"Target MAP (kPa)", "TargetMapValue", [](const EcuDataSources& s) { return Signed(s.Reg(4139)); }},
    {"Target AFR", "TargetAfrValue", [](const EcuDataSources& s) {
         // The register counts tenths and is signed: 147 gives "14.7", and 150 gives "15" without
         // a decimal.
         return GeneralText(static_cast<std::int16_t>(s.Reg(4140)) / 10.0); }},
    {"Gear / BOV state", "GearBovValue", [](const EcuDataSources& s) {
         // Two signed bytes share the register, high byte first: 0x02FF gives "2 / -1".
         const int v = s.Reg(4141);
         return QString::number(SignedByte(v >> 8)) + QStringLiteral(" / ")
                + QString::number(SignedByte(v)); }},
    {"Raw fuel map val (ms)", "RawFuelValue", [](const EcuDataSources& s) {
         // 1500 counts are one millisecond, so 3000 gives "2.000".
         return FixedText(s.Reg(4147) / 1500.0, 5, 3); }},
    {"Raw ign map val (\u00B0)", "RawIgnValue", [](const EcuDataSources& s) {
         return GeneralText(s.Reg(4148) / 5.0); }},
    {"Main loop speed (Hz)", "LoopSpeedValue", [](const EcuDataSources& s) {
         // Multiplies before dividing, so the fraction is cut off only at the end: 101 gives 2323
         // / 5 = 464. The product is an int and fits for any 16-bit register.
         return QString::number(s.Reg(4149) * 23 / 5); }},
    {"Second serial port", "SecondSerialValue", [](const EcuDataSources& s) { return Unsigned(s.Reg(4150)); }},
    {"Raw WG duty (%)", "RawWgDutyValue", [](const EcuDataSources& s) { return Unsigned(s.Reg(4151)); }},
    {"Final WG duty (%)", "FinalWgDutyValue", [](const EcuDataSources& s) { return Unsigned(s.Reg(4152)); }},
    {"VVT angle BTDC", "VvtAngleValue", [](const EcuDataSources& s) {
         // A signed fraction of the firing interval, in 65536ths: 16384 with an interval of 90
         // gives 22.5, shown as "22.50".
         return FixedText(static_cast<std::int16_t>(s.Reg(4184)) * static_cast<double>(s.firingInterval)
                              / 65536.0, 4, 2); }},
    {"Filtered adv metric", "AdvMetricValue", [](const EcuDataSources& s) { return Signed(s.Reg(4185)); }},
    {"DMVSS/DSVSS", "DvssValue", [](const EcuDataSources& s) {
         // Each half is the signed low byte of its own register in tenths; the high bytes are
         // ignored.
         return FixedText(SignedByte(s.Reg(4186)) / 10.0, 15, 1) + QStringLiteral(" / ")
                + FixedText(SignedByte(s.Reg(4187)) / 10.0, 15, 1); }},
    {"Serial Number:", "SerialNumberValue", [](const EcuDataSources& s) {
         // Takes the twelve registers from 4172 on. The offset is a template argument, counted
         // from the start of the first block.
         return SerialNumberText(s.block.subspan<4172 - kEcuDataFirst, 12>()); }},
    {"Firmware Version:", "FirmwareValue", [](const EcuDataSources& s) { return FirmwareText(s.Reg(4206)); }},
};

// Full-scale values: a reading of 4095 shows as the factor itself, for example "16.50" for kInjV.
constexpr double kInjV = 16.5, kInjI = 15, kSensor5 = 5.918, kSensor3 = 3;
// The row order is the order on screen; the number in each row selects the register, so rows can
// move without changing what they read. A factor of 0 picks the temperature formula in
// VoltageText.
constexpr EcuVoltageRow kVoltages[] = {
    {"Injector 4V (ADC0)", "Adc0Value", 0, kInjV, false},
    {"Injector 3V (ADC2)", "Adc2Value", 2, kInjV, false},
    {"Injector 2V (ADC4)", "Adc4Value", 4, kInjV, false},
    {"Injector 1V (ADC6)", "Adc6Value", 6, kInjV, false},
    {"Injector 4I (ADC1)", "Adc1Value", 1, kInjI, false},
    {"Injector 3I (ADC3)", "Adc3Value", 3, kInjI, false},
    {"Injector 2I (ADC5)", "Adc5Value", 5, kInjI, false},
    {"Injector 1I (ADC7)", "Adc7Value", 7, kInjI, false},
    {"MAP V (ADC8)", "Adc8Value", 8, kSensor5, false},
    {"TPS V (ADC12)", "Adc12Value", 12, kSensor5, false},
    {"Spare V (ADC15)", "Adc15Value", 15, kSensor5, false},
    {"MAT V (ADC9)", "Adc9Value", 9, kSensor3, false},
    {"Aux T V (ADC10)", "Adc10Value", 10, kSensor3, false},
    {"WT V (ADC11)", "Adc11Value", 11, kSensor3, false},
    {"EGO V (ADC13)", "Adc13Value", 13, kSensor3, false},
    {"Knock V (ADC14)", "Adc14Value", 14, kSensor3, false},
    {"Temperature (ADC16)", "Adc16Value", 16, 0, true},
    {"3V Rail (ADC17)", "Adc17Value", 17, kSensor3, false},
    {"Supply V (ADC18)", "Adc18Value", 18, kInjV, false},
};

constexpr EcuLamp kCutting[] = {
    {"F2", "CutF2Lamp", 8, "2nd fuel cut"},
    {"F1", "CutF1Lamp", 4, "1st fuel cut"},
    {"I2", "CutI2Lamp", 2, "2nd ignition cut"},
    {"I1", "CutI1Lamp", 1, "1st ignition cut"},
};
// The numbers are bit masks in the row's register, not positions; their order sets only the order
// on screen.
constexpr EcuLamp kFlags[] = {
    {"IDLE", "FlagIdleLamp", 128, "Idling"},
    {"SEND", "FlagSendLamp", 64, "Reached stepper end"},
    {"CLTH", "FlagClthLamp", 32, "Closed Throttle"},
    {"WOT", "FlagWotLamp", 16, "Wide open throttle"},
    {"CRNK", "FlagCrnkLamp", 2, "Currently cranking"},
    {"CLLPF", "FlagCllpfLamp", 256, "Ignition crank special"},
};
constexpr EcuLamp kDigInputs[] = {
    {"AMAP", "DinAmapLamp", 256, "Alternate map"},
    {"IGON", "DinIgonLamp", 128, "Ignition on (digital in)"},
    {"ENRET", "DinEnretLamp", 64, "Enrich and retard"},
    {"CLTH", "DinClthLamp", 32, "Closed Throttle (digital in)"},
    {"WOT", "DinWotLamp", 16, "Wide open throttle (digital in)"},
    {"A/CON", "DinAconLamp", 8, "Air conditioner request"},
    {"ELEC", "DinElecLamp", 4, "Electrical load"},
    {"CLUT", "DinClutLamp", 2, "Clutch / neutral switch"},
    {"IGNSW", "DinIgnswLamp", 1, "Ignition switch (derived from supply voltage)"},
};
constexpr EcuLamp kDigOutputs[] = {
    {"TUR", "DoutTurLamp", 4, "Turbo timeout"},
    {"A/CON", "DoutAconLamp", 2, "Air conditioner output"},
    {"FPUMP", "DoutFpumpLamp", 1, "Fuel pump (derived from trigger)"},
};
constexpr EcuLamp kLearning[] = {
    {"IWAIT", "LearnIwaitLamp", 8, "Ignition learn - wait"},
    {"ILOAD", "LearnIloadLamp", 32, "Ignition learn load OK"},
    {"IRPM", "LearnIrpmLamp", 16, "Ignition learn - RPM OK"},
    {"FWAIT", "LearnFwaitLamp", 1, "Fuel Learn - wait"},
    {"FLOAD", "LearnFloadLamp", 4, "Fuel learn - load OK"},
    {"FRPM", "LearnFrpmLamp", 2, "Fuel learn - RPM OK"},
};
// An empty hint means the lamp gets no tool tip.
constexpr EcuLamp kDigitalInputs[] = {
    {"1", "Input1Lamp", 1, ""},   {"2", "Input2Lamp", 2, ""},
    {"3", "Input3Lamp", 4, ""},   {"4", "Input4Lamp", 8, ""},
    {"5", "Input5Lamp", 16, ""},  {"6", "Input6Lamp", 32, ""},
    {"7", "Input7Lamp", 64, ""},  {"8", "Input8Lamp", 128, ""},
};
// The flag after the register number marks an active-low row: the lamps of "Digital inputs" light
// while their bit is 0.
constexpr EcuLampRow kLampRows[] = {
    {"Cutting", 4142, false, kCutting},
    {"Flags", 4143, false, kFlags},
    {"Dig Inputs", 4144, false, kDigInputs},
    {"Dig Outputs", 4145, false, kDigOutputs},
    {"Learning State", 4146, false, kLearning},
    {"Digital inputs", 4200, true, kDigitalInputs},
};

// The numbers are shifts, two apart, because each input takes two bits of the shared register.
constexpr EcuRealtimeInput kRealtime[] = {
    {"TRIG1", "Trig1Lamp", 0, ""},
    {"TRIG2", "Trig2Lamp", 2, ""},
    {"TRIG3", "Trig3Lamp", 4, ""},
    {"MV1", "Mv1Lamp", 6, "Master VSS channel 1"},
    {"SV1", "Sv1Lamp", 8, "Slave VSS channel 1"},
    {"MV2", "Mv2Lamp", 10, "Master VSS channel 2"},
    {"SV2", "Sv2Lamp", 12, "Slave VSS channel 2"},
};
// clang-format on

}  // namespace

// Looks a register up by its ECU number in whichever block covers it. A number outside both blocks
// gives 0, which looks like a real zero and lights the lamps of an active-low row.
std::uint16_t EcuDataSources::Reg(int r) const
{
    if (r >= kEcuDataFirst && r < kEcuDataFirst + kEcuDataCount)
        return block[r - kEcuDataFirst];
    if (r >= kEcuData2First && r < kEcuData2First + kEcuData2Count)
        return block2[r - kEcuData2First];
    return 0;
}

// Formats with a fixed count of decimals but limited precision. For 123.456 with precision 4 and 2
// digits, the integer part takes 3 places, so one decimal is computed ("123.5") and a zero is
// added: "123.50".
QString FixedText(double v, int precision, int digits)
{
    const double magnitude = std::fabs(v);
    const int integerDigits =
        magnitude >= 1.0 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 0;
    // Fewer decimals than shown when the integer part takes up the precision;
    // the rest is padded with zeros.
    const int decimals = std::clamp(precision - integerDigits, 0, digits);
    QString text = QString::number(v, 'f', decimals);
    if (decimals < digits) {
        // Without computed decimals the number has no point yet: 12345 with precision 4 and 2
        // digits becomes "12345", then "12345.00".
        if (decimals == 0)
            text += QStringLiteral(".");
        text += QString(digits - decimals, QLatin1Char('0'));
    }
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0)
        text.remove(0, 1);  // a value that rounds to zero has no sign
    return text;
}

QString GeneralText(double v)
{
    // Fifteen significant digits hide binary rounding noise, and the 'g' format drops trailing
    // zeros.
    QString text = QString::number(v, 'g', 15);
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text;
}

QString FirmwareText(std::uint16_t v)
{
    // Packs three fields: 4 bits major, 5 bits minor and 7 bits for a letter, where 1 is "A".
    // 0x1281 gives 1, 5 and 1, so "V1.5A".
    return QStringLiteral("V") + QString::number(v >> 12) + QStringLiteral(".")
           + QString::number((v >> 7) & 31) + QChar((v & 127) + 64);
}

QString SerialNumberText(std::span<const std::uint16_t, 12> regs)
{
    QString text;
    for (const std::uint16_t r : regs) {
        // The low byte comes first: 0x4241 gives "AB". Bytes of 0xFF are skipped wherever they
        // stand, so the text can be shorter than 24 characters.
        for (const int byte : {r & 0xFF, r >> 8})
            if (byte != 0xFF)
                text += QChar(byte);
    }
    return text;
}

// These spans point at constant arrays with static storage, so callers may keep them; the window
// relies on the order being the same at each call.
std::span<const EcuValueRow> EcuValueRows() { return kValues; }
std::span<const EcuVoltageRow> EcuVoltageRows() { return kVoltages; }
std::span<const EcuLampRow> EcuLampRows() { return kLampRows; }
std::span<const EcuRealtimeInput> EcuRealtimeInputs() { return kRealtime; }

QString VoltageText(const EcuVoltageRow& row, const EcuDataSources& s)
{
    // The readings lie in channel order from register 4153, so channel 18 is register 4171, the
    // last before the serial number.
    const double reading = s.Reg(4153 + row.adc) / 4095.0;
    // The scaled reading is in 1500ths here, less an offset of 986 and divided by 3.55 per degree:
    // full scale gives about 144.8.
    if (row.factor == 0)
        return GeneralText((reading * 1500.0 - 986.0) / 3.55);
    return FixedText(reading * row.factor, 4, 2);
}

bool LampLit(const EcuLampRow& row, const EcuLamp& lamp, const EcuDataSources& s)
{
    const bool set = (s.Reg(row.reg) & lamp.bit) != 0;
    return row.activeLow ? !set : set;
}

int RealtimeState(const EcuRealtimeInput& input, const EcuDataSources& s)
{
    // Shifts the input's pair of bits down and masks it, so the result is 0 to 3: with shift 4,
    // 0x0030 gives 3.
    return (s.Reg(kRealtimeInputsRegister) >> input.shift) & 3;
}

// Bit 15 is the override itself, bits 12 to 14 the ignition outputs, 8 to 11 the injectors and 0
// to 7 the aux outputs. Override with Inj 1 and Aux 3 gives 0x8000 + 0x0100 + 0x0004 = 0x8104.
// Ticked outputs stay in the word even when the override bit is clear.
std::uint16_t OverrideWord(const OutputOverride& o)
{
    unsigned w = o.override ? 0x8000u : 0u;
    for (int n = 0; n < 3; ++n)
        if (o.ign[n])
            w |= 0x1000u << n;
    for (int n = 0; n < 4; ++n)
        if (o.inj[n])
            w |= 0x100u << n;
    for (int n = 0; n < 8; ++n)
        if (o.aux[n])
            w |= 1u << n;
    return static_cast<std::uint16_t>(w);
}

std::uint16_t EnableWord(const OutputOverride& o)
{
    unsigned w = o.enable ? 0x8000u : 0u;
    // The current choice fills bits 4 and 5. The clamp keeps it there: a combo box without a
    // choice reports -1, which would otherwise set the bits above. Index 1 with Peak ticked gives
    // 16 + 8 = 0x0018.
    w += 16u * static_cast<unsigned>(std::clamp(o.current, 0, 3));
    if (o.peak)
        w |= 8u;
    for (int n = 0; n < 3; ++n)
        if (o.led[n])
            w |= 1u << n;
    return static_cast<std::uint16_t>(w);
}

// Turns one injector's samples into points on the grid of DrawInjectorResults, where y = 166 is
// zero and larger values go up. Nothing is clipped, so a reading beyond the scale gives a point
// outside the grid.
std::vector<QPoint> InjectorTrace(const InjectorResults& results, int injector, bool current)
{
    // 10 pixels are 1 V (248 counts) or 0.5 A (136 counts).
    const long long counts = current ? 136 : 248;
    std::vector<QPoint> points;
    points.reserve(kInjectorSamples);
    for (int j = 0; j < kInjectorSamples; ++j) {
        // Each injector has a run of 50 values with voltage and current alternating: the current
        // of injector 2 at j = 3 is at 50 + 6 + 1 = 57.
        const long long sample = results[50 * injector + 2 * j + (current ? 1 : 0)];
        // A voltage sample of 2480 gives 2480 * 10 / 248 = 100 pixels, so y = 66, the line
        // labelled "10V".
        points.emplace_back(24 + 8 * j, static_cast<int>(166 - RoundHalfEven(sample * 10, counts)));
    }
    return points;
}
