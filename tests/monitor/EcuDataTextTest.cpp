// What the ECU data window shows, from register values: the value and
// voltage formulas, serial number and firmware texts, lamps, realtime inputs,
// the output-override words and the injector-trace points.
#include "monitor/EcuDataText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// Feeds raw register values to the table rows and functions behind the ECU data window and
// compares the resulting texts, lamp states, output words and trace points, with no window or link
// involved. The blocks here start at zero; a test sets registers by absolute number and hands the
// whole to a formula through Sources. Rows are looked up by caption, so the captions are part of
// what is tested. The injector results and the override settings do not come from the blocks and
// are built in their own tests.
struct Blocks {
    std::array<std::uint16_t, kEcuDataCount> block{};
    std::array<std::uint16_t, kEcuData2Count> block2{};
    int firingInterval = 180;

    void Set(int r, std::uint16_t v)
    {
        // The register must lie in one of the two blocks: the index is not checked, and a number
        // outside them would write past an array.
        if (r >= kEcuData2First)
            block2[r - kEcuData2First] = v;
        else
            block[r - kEcuDataFirst] = v;
    }
    EcuDataSources Sources() const { return {block, block2, firingInterval}; }
};

std::string ValueText(const char* caption, const Blocks& b)
{
    for (const EcuValueRow& row : EcuValueRows())
        if (std::strcmp(row.caption, caption) == 0)
            return row.text(b.Sources()).toStdString();
    // An unknown caption gives a text that matches no expected value, so a renamed row fails with
    // its caption in the message.
    return "<no row " + std::string(caption) + ">";
}

TEST(monitor_EcuDataText, FirmwareVersionIsMajorMinorAndLetter)
{
    // The top four bits are the major number, bits 7 to 11 the minor one, and the low bits count
    // letters from '@'. 0x2A81 gives 2, 0xA80 / 128 = 21 and 1 = A; a zero word therefore ends in
    // '@'.
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0x1083, "V1.1C"}, {0x1007, "V1.0G"}, {0x2A81, "V2.21A"}, {0x0000, "V0.0@"}};
    for (const auto& [word, text] : cases) {
        Blocks b;
        b.Set(4206, word);
        EXPECT_EQ(ValueText("Firmware Version:", b), text) << std::hex << word;
    }
}

TEST(monitor_EcuDataText, SerialNumberReadsLowByteFirstAndSkipsUnusedBytes)
{
    struct Case {
        std::vector<std::uint16_t> regs;  // from 4172; the rest 0xFFFF
        const char* text;
    };
    const Case cases[] = {
        {{0x3231, 0x332D}, "12-3"},
        {{}, ""},
        {{0x5856, 0x3031, 0x302D, 0x3134, 0x3337}, "VX10-04173"},
        {{0xFF41, 0x42FF}, "AB"},  // an unused byte inside is skipped, too
    };
    for (const Case& c : cases) {
        Blocks b;
        // Unused registers must be written as 0xFFFF, because the blocks start at zero and zero is
        // not the mark for an unused byte.
        for (int i = 0; i < 12; ++i)
            b.Set(4172 + i, i < static_cast<int>(c.regs.size()) ? c.regs[i] : 0xFFFF);
        EXPECT_EQ(ValueText("Serial Number:", b), c.text);
    }
}

TEST(monitor_EcuDataText, ValuesFollowTheirFormulas)
{
    struct Case {
        const char* caption;
        std::initializer_list<std::pair<int, std::uint16_t>> regs;
        int firingInterval;
        const char* text;
    };
    // Signed and unsigned registers are told apart by large values: 0xFFFF is -1 for dTPS/dt but
    // 65535 / 5 = 13107 for the ignition map. AFR is in tenths and drops a trailing zero, so 140
    // is "14". The loop speed is the register times 4.6. A VVT angle is the signed value times the
    // firing interval / 65536: 16384 * 180 / 65536 = 45. DMVSS and DSVSS use the low byte only,
    // signed and in tenths: 0xF6 = -10 gives -1.0.
    const Case cases[] = {
        {"dTPS/dt:", {{4136, 0xFFFF}}, 180, "-1"},
        {"dMAP/dt:", {{4137, 250}}, 180, "250"},
        {"Target idle (RPM)", {{4138, 950}}, 180, "950"},
        {"Target MAP (kPa)", {{4139, 0x8000}}, 180, "-32768"},
        {"Target AFR", {{4140, 147}}, 180, "14.7"},
        {"Target AFR", {{4140, 140}}, 180, "14"},
        {"Target AFR", {{4140, 0xFFF6}}, 180, "-1"},
        {"Gear / BOV state", {{4141, 0x0401}}, 180, "4 / 1"},
        {"Gear / BOV state", {{4141, 0xFF80}}, 180, "-1 / -128"},
        {"Raw fuel map val (ms)", {{4147, 1500}}, 180, "1.000"},
        {"Raw fuel map val (ms)", {{4147, 5324}}, 180, "3.549"},
        {"Raw fuel map val (ms)", {{4147, 65535}}, 180, "43.690"},
        {"Raw ign map val (\u00B0)", {{4148, 61}}, 180, "12.2"},
        {"Raw ign map val (\u00B0)", {{4148, 65535}}, 180, "13107"},
        {"Main loop speed (Hz)", {{4149, 2174}}, 180, "10000"},
        {"Main loop speed (Hz)", {{4149, 65535}}, 180, "301461"},
        {"Second serial port", {{4150, 65535}}, 180, "65535"},
        {"Raw WG duty (%)", {{4151, 55}}, 180, "55"},
        {"Final WG duty (%)", {{4152, 40}}, 180, "40"},
        {"VVT angle BTDC", {{4184, 16384}}, 180, "45.00"},
        {"VVT angle BTDC", {{4184, 0xC000}}, 180, "-45.00"},
        {"VVT angle BTDC", {{4184, 1000}}, 180, "2.75"},
        {"VVT angle BTDC", {{4184, 32767}}, 255, "127.50"},  // four significant digits
        {"VVT angle BTDC", {{4184, 0xFFFF}}, 180, "0.00"},   // no sign on a zero
        {"VVT angle BTDC", {{4184, 16384}}, 0, "0.00"},
        {"Filtered adv metric", {{4185, 0xFF85}}, 180, "-123"},
        {"DMVSS/DSVSS", {{4186, 0x0105}, {4187, 0x00F6}}, 180, "0.5 / -1.0"},
    };
    for (const Case& c : cases) {
        Blocks b;
        b.firingInterval = c.firingInterval;
        for (const auto& [r, v] : c.regs) b.Set(r, v);
        EXPECT_EQ(ValueText(c.caption, b), c.text) << c.caption;
    }
}

TEST(monitor_EcuDataText, VoltagesScaleTheConverterReadings)
{
    struct Case {
        int adc;
        std::uint16_t reading;
        const char* text;
    };
    // A voltage is the reading times the channel's full scale / 4095. Channel 18 has 16.5 V, so
    // 3500 gives 14.10; 65535 gives 264.06, which four significant digits turn into 264.10.
    const Case cases[] = {
        {0, 4095, "16.50"},
        {7, 4095, "15.00"},
        {8, 2048, "2.96"},
        {15, 0, "0.00"},
        {11, 1365, "1.00"},
        {17, 4068, "2.98"},
        {18, 3500, "14.10"},
        // Readings above the converter's range still show what they say.
        {18, 65535, "264.10"},
    };
    for (const Case& c : cases) {
        // Kept in a variable so that begin, end and the row found all belong to the same
        // container.
        const auto rows = EcuVoltageRows();
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const EcuVoltageRow& r) { return r.adc == c.adc; });
        ASSERT_NE(row, rows.end()) << c.adc;
        Blocks b;
        b.Set(4153 + c.adc, c.reading);
        EXPECT_EQ(VoltageText(*row, b.Sources()).toStdString(), c.text) << row->caption;
    }
    // Every converter 0..18 has its row, in the window's order of captions.
    std::vector<int> adcs;
    for (const EcuVoltageRow& r : EcuVoltageRows()) adcs.push_back(r.adc);
    EXPECT_EQ(adcs,
              (std::vector<int>{0, 2, 4, 6, 1, 3, 5, 7, 8, 12, 15, 9, 10, 11, 13, 14, 16, 17, 18}));
}

TEST(monitor_EcuDataText, InternalTemperatureHasItsOwnFormulaAndIsHidden)
{
    // This is a position in the table, not a converter number; the two happen to agree for 16.
    const EcuVoltageRow& row = EcuVoltageRows()[16];
    ASSERT_STREQ(row.caption, "Temperature (ADC16)");
    EXPECT_TRUE(row.hidden);
    Blocks b;
    // 4153 + 16 is the register of converter 16.
    b.Set(4169, 4095);
    // Full scale counts as 1500, and 1500 - 986 = 514; a reading of 0 leaves -986. Going through
    // GeneralText keeps the number of digits out of this test.
    EXPECT_EQ(VoltageText(row, b.Sources()).toStdString(), GeneralText(514 / 3.55).toStdString());
    b.Set(4169, 0);
    EXPECT_EQ(VoltageText(row, b.Sources()), GeneralText(-986 / 3.55));
}

TEST(monitor_EcuDataText, FloatTextsKeepTheirDigits)
{
    struct Case {
        double v;
        int precision, digits;
        const char* text;
    };
    // The value is rounded to the significant digits first and then padded to the decimals:
    // 123.456 becomes 123.5 and then "123.50", 1234.6 becomes "1235.00". A result that rounds to
    // zero loses its minus sign.
    const Case cases[] = {
        {12.3456, 4, 2, "12.35"}, {123.456, 4, 2, "123.50"},  {0.004, 4, 2, "0.00"},
        {-0.004, 4, 2, "0.00"},   {-12.3456, 4, 2, "-12.35"}, {1234.6, 4, 2, "1235.00"},
        {3.54933, 5, 3, "3.549"}, {43.69, 5, 3, "43.690"},    {-1.0, 15, 1, "-1.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixedText(c.v, c.precision, c.digits).toStdString(), c.text) << c.v;
    EXPECT_EQ(GeneralText(-0.5), QStringLiteral("-0.5"));
    EXPECT_EQ(GeneralText(0.0), QStringLiteral("0"));
    EXPECT_EQ(GeneralText(-0.0), QStringLiteral("0"));
    EXPECT_EQ(GeneralText(1.5), QStringLiteral("1.5"));
}

// The captions of the lamps of one row that are lit.
std::vector<std::string> LitLamps(const char* rowCaption, std::uint16_t v)
{
    for (const EcuLampRow& row : EcuLampRows()) {
        if (std::strcmp(row.caption, rowCaption) != 0)
            continue;
        Blocks b;
        b.Set(row.reg, v);
        std::vector<std::string> lit;
        // Lit lamps are collected in table order, so the expected lists must follow that order.
        for (const EcuLamp& lamp : row.lamps)
            if (LampLit(row, lamp, b.Sources()))
                lit.push_back(lamp.caption);
        return lit;
    }
    // Not an empty list, which would pass for a row that is expected to be dark.
    return {"<no row>"};
}

TEST(monitor_EcuDataText, LampsLightWithTheirBits)
{
    using L = std::vector<std::string>;
    struct Case {
        const char* row;
        std::uint16_t v;
        L lit;
    };
    // Bits without a lamp must be ignored: 0xFF00 lights all eight inputs because only the low
    // byte counts, and 0xFFF0 lights nothing under "Cutting", which uses the lowest four bits.
    const Case cases[] = {
        {"Digital inputs", 0x00FE, {"1"}},  // active low
        {"Digital inputs", 0x00FF, {}},
        {"Digital inputs", 0xFF00, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"Cutting", 0x0009, {"F2", "I1"}},
        {"Cutting", 0xFFF0, {}},
        {"Flags", 0x0180, {"IDLE", "CLLPF"}},
        {"Flags", 0x0072, {"SEND", "CLTH", "WOT", "CRNK"}},
        {"Dig Inputs", 0x0183, {"AMAP", "IGON", "CLUT", "IGNSW"}},
        {"Dig Inputs", 0x007C, {"ENRET", "CLTH", "WOT", "A/CON", "ELEC"}},
        {"Dig Outputs", 0x0005, {"TUR", "FPUMP"}},
        {"Learning State", 0x0038, {"IWAIT", "ILOAD", "IRPM"}},
        {"Learning State", 0x0007, {"FWAIT", "FLOAD", "FRPM"}},
    };
    for (const Case& c : cases) EXPECT_EQ(LitLamps(c.row, c.v), c.lit) << c.row << " " << c.v;
}

TEST(monitor_EcuDataText, RealtimeInputsTakeTwoBitsEach)
{
    struct Case {
        std::uint16_t v;
        std::vector<int> states;  // TRIG1 TRIG2 TRIG3 MV1 SV1 MV2 SV2
    };
    // The pairs are read from bit 0 upwards. 0x1B30 is 00 01 10 11 00 11 00 00, which from the
    // right gives 0, 0, 3, 0, 3, 2, 1; the leftmost pair is unused.
    const Case cases[] = {
        {0x0006, {2, 1, 0, 0, 0, 0, 0}},
        {0x000E, {2, 3, 0, 0, 0, 0, 0}},
        {0x1B30, {0, 0, 3, 0, 3, 2, 1}},
        {0xC000, {0, 0, 0, 0, 0, 0, 0}},  // bits 14 and 15 belong to no input
    };
    for (const Case& c : cases) {
        Blocks b;
        b.Set(kRealtimeInputsRegister, c.v);
        std::vector<int> states;
        for (const EcuRealtimeInput& input : EcuRealtimeInputs())
            states.push_back(RealtimeState(input, b.Sources()));
        EXPECT_EQ(states, c.states) << std::hex << c.v;
    }
}

TEST(monitor_EcuDataText, OverrideWordsCarryEveryTick)
{
    OutputOverride example;  // Override, Aux 3, "1.5", Peak
    example.override = true;
    example.aux[2] = true;
    example.current = 2;

    OutputOverride all;
    all.override = all.enable = true;
    all.aux.fill(true);
    all.inj.fill(true);
    all.ign.fill(true);
    all.led.fill(true);
    all.current = 3;

    // Override stays off here, yet the bits of the ticked outputs must still be in the word.
    OutputOverride some;
    some.peak = false;
    some.current = 0;
    some.inj[0] = some.inj[3] = true;
    some.ign[1] = true;
    some.aux[7] = true;
    some.led[1] = true;

    struct Case {
        const char* name;
        OutputOverride o;
        std::uint16_t overrideWord, enableWord;
    };
    // The first word has Aux in bits 0 to 7, Inj in 8 to 11, Ign in 12 to 14 and Override in 15:
    // "some" is 0x2000 + 0x0800 + 0x0100 + 0x0080. The second has LEDs in bits 0 to 2, Peak in 3,
    // the current's index in 4 and 5 and Enable in 15: "example" is 0x20 + 0x08.
    const Case cases[] = {
        {"example", example, 0x8004, 0x0028},
        {"initial", OutputOverride{}, 0x0000, 0x0018},
        {"all", all, 0xFFFF, 0x803F},
        {"some", some, 0x2980, 0x0002},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OverrideWord(c.o), c.overrideWord) << c.name;
        EXPECT_EQ(EnableWord(c.o), c.enableWord) << c.name;
    }
}

TEST(monitor_EcuDataText, InjectorTracesScaleSamplesAndRoundHalvesToEven)
{
    InjectorResults results{};
    // Injector 3 (index 2): voltage and current of samples 0..3.
    const std::uint16_t voltage[] = {124, 62, 186, 3968};  // 5, 2.5, 7.5, 160 pixels
    const std::uint16_t current[] = {68, 34, 102, 2176};   // 5, 2.5, 7.5, 160 pixels
    for (int j = 0; j < 4; ++j) {
        // Each injector has 50 words, 25 samples of voltage and current in turn, so index 2 starts
        // at 100.
        results[100 + 2 * j] = voltage[j];
        results[100 + 2 * j + 1] = current[j];
    }
    const std::vector<QPoint> v = InjectorTrace(results, 2, false);
    const std::vector<QPoint> i = InjectorTrace(results, 2, true);
    ASSERT_EQ(v.size(), 25u);
    ASSERT_EQ(i.size(), 25u);
    // Samples are 8 pixels apart from x = 24, and y is 166 minus the height. Halves go to the even
    // number: 2.5 becomes 2 (y 164) and 7.5 becomes 8 (y 158). Rounding halves up would give 163
    // for the second point.
    const QPoint expected[] = {{24, 161}, {32, 164}, {40, 158}, {48, 6}};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(v[j], expected[j]) << "voltage sample " << j;
        EXPECT_EQ(i[j], expected[j]) << "current sample " << j;
    }
    // The last sample was left at zero and lies on the base line, at x = 24 + 24 * 8 = 216.
    EXPECT_EQ(v[24], QPoint(216, 166));
    EXPECT_EQ(InjectorTrace(results, 1, false)[0], QPoint(24, 166));  // other injectors untouched
}

}  // namespace
