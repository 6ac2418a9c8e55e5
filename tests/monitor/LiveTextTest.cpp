// The texts of the live values, and the gauges' texts over a table of cases.
#include "monitor/LiveText.h"

#include "IdleEngine.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Fills both cams with angles whose second decimal needs rounding, so a text cut off instead of
// rounded would show: -12.3456 must become -12.35 and 123.456 must become 123.50.
void SetCams(EcuMirror& m)
{
    m.VvtRaw1 = 100;
    m.VvtRaw2 = 200;
    m.VvtAngle1 = -12.3456;
    m.VvtSet1 = -10;
    m.VvtDuty1 = 45;
    m.VvtAngle2 = 123.456;
    m.VvtSet2 = 20;
    m.VvtDuty2 = 100;
}

struct GaugeCase {
    const char* name;
    // May be left empty, which tests the idle engine as it stands. Calling an empty std::function
    // throws, so the test checks it first.
    std::function<void(EcuMirror&, BridgeWords&)> change;
    Gauge gauge;
    const char* expected;  // UTF-8
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GaugeCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const GaugeCase& c, std::ostream* os) { *os << c.name; }

// Scaled values in the rows: IgnX5 37 / 5 gives 7.4, BattX10 138 / 10 gives 13.8, and InjRaw /
// 1500 gives milliseconds, so 3000 shows as 2 and 2000 as 1.3333, at five significant digits
// without trailing zeros. A missing value has its own text per gauge: "---", "-" or nothing.
const GaugeCase kGaugeCases[] = {
    // clang-format off
    {"rpm", {}, Gauge::Rpm, "850 rpm"},
    {"map", {}, Gauge::Map, "35 kPa"},
    {"map none", [](EcuMirror& m, BridgeWords&) { m.Live.MapKpa = 0xFFFF; }, Gauge::Map, "---"},
    {"tps", {}, Gauge::Tps, "3%"},
    {"tps none", [](EcuMirror& m, BridgeWords&) { m.Live.TpsPercent = 255; }, Gauge::Tps, "---"},
    {"water", {}, Gauge::Water, "80 \u00B0C"},
    {"air below zero", [](EcuMirror& m, BridgeWords&) { m.Live.MatC = -5; }, Gauge::Mat, "-5 \u00B0C"},
    {"aux temperature none", {}, Gauge::AuxTemp, "---"},
    {"afr without second value", {}, Gauge::Afr, "14.7:1(---)"},
    // clang-format on
    {"afr only the second value",
     [](EcuMirror& m, BridgeWords&) {
         // 255 means no value here. The ":1" disappears together with the first ratio, while the
         // second is still shown in its brackets.
         m.Live.AfrX10 = 255;
         m.Live.AfrSecondX10 = 140;
     },
     Gauge::Afr, "---(14.0)"},
    // clang-format off
    {"afr both", [](EcuMirror& m, BridgeWords&) { m.Live.AfrSecondX10 = 152; }, Gauge::Afr, "14.7:1(15.2)"},
    {"knock", [](EcuMirror& m, BridgeWords&) { m.Live.Knock = 12; }, Gauge::Knock, "12"},
    {"knock none", [](EcuMirror& m, BridgeWords&) { m.Live.Knock = 255; }, Gauge::Knock, "---"},
    {"idle", {}, Gauge::Idle, "40"},
    {"battery", {}, Gauge::Batt, "13.8 V"},
    {"trim", {}, Gauge::Trim, "-2%"},
    {"injection two ms", [](EcuMirror& m, BridgeWords&) { m.Live.InjRaw = 3000; }, Gauge::Inj, "2 ms"},
    {"injection five digits", {}, Gauge::Inj, "1.3333 ms"},
    {"injection zero", [](EcuMirror& m, BridgeWords&) { m.Live.InjRaw = 0; }, Gauge::Inj, "0 ms"},
    {"ignition 7.4", [](EcuMirror& m, BridgeWords&) { m.Live.IgnX5 = 37; }, Gauge::Ign, "7.4"},
    {"ignition 0.0", [](EcuMirror& m, BridgeWords&) { m.Live.IgnX5 = 0; }, Gauge::Ign, "0.0"},
    {"ignition 12.0", {}, Gauge::Ign, "12.0"},
    {"wastegate none is empty", {}, Gauge::Wastegate, ""},
    {"wastegate", [](EcuMirror&, BridgeWords& w) { w.wastegateDuty = 37; }, Gauge::Wastegate, "37"},
    {"advance none", {}, Gauge::Adv, "-"},
    {"advance", [](EcuMirror&, BridgeWords& w) { w.advMetric = -120; }, Gauge::Adv, "-120"},
    {"no cam reading", {}, Gauge::Vvt1, "-"},
    {"no cam reading, cam 2", {}, Gauge::Vvt2, "-"},
    {"cam 1", [](EcuMirror& m, BridgeWords&) { SetCams(m); }, Gauge::Vvt1, "-12.35 (-10\u00B0 45%)"},
    // clang-format on
    {"cam 2 four significant digits", [](EcuMirror& m, BridgeWords&) { SetCams(m); }, Gauge::Vvt2,
     "123.50 (20\u00B0 100%)"},
    {"one cam byte is a reading",
     [](EcuMirror& m, BridgeWords&) {
         // The raw words stay at their defaults, yet cam 1 gets a full text. Its duty of 255 is
         // printed as a number, unlike the 255 of the throttle or knock bytes, which means none.
         m.VvtDuty2 = 0;
         m.VvtAngle1 = 0;
         m.VvtSet1 = -1;
         m.VvtDuty1 = 255;
     },
     Gauge::Vvt1, "0.00 (-1\u00B0 255%)"},
};

class monitor_GaugeTexts : public testing::TestWithParam<GaugeCase> { };

TEST_P(monitor_GaugeTexts, Text)
{
    const GaugeCase& c = GetParam();
    // Built afresh for each row, so one row's change cannot leak into the next.
    EcuMirror m = IdleEngine();
    BridgeWords w;
    if (c.change)
        c.change(m, w);
    // GaugeTexts makes the texts of all gauges from the mirror and the bridge's words, and
    // GaugeText picks the one under test. Both sides are std::string, so contents are compared and
    // a failure prints readably.
    EXPECT_EQ(GaugeText(GaugeTexts(m, w), c.gauge).toStdString(), std::string(c.expected))
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(monitor_GaugeTextRows, monitor_GaugeTexts, testing::ValuesIn(kGaugeCases),
                         [](const testing::TestParamInfo<GaugeCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique: "ignition 7.4" becomes ignition_7_4. Two rows differing
                             // only in punctuation would collide.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(monitor_GaugeTextsSilent, EveryTextIsEmptyWhileTheEcuIsSilent)
{
    // Live values, cams and bridge words are all filled in, so an empty text can only come from
    // the missing EcuResponding flag.
    EcuMirror m = IdleEngine();
    SetCams(m);
    m.LinkFlags = PortOpen;
    BridgeWords w;
    w.advMetric = 5;
    w.wastegateDuty = 10;
    for (const QString& text : GaugeTexts(m, w)) EXPECT_TRUE(text.isEmpty()) << text.toStdString();
}

TEST(monitor_LiveText, CamAnglesRoundToFourDigitsAndShowTwoDecimals)
{
    struct Case {
        double angle;
        const char* text;
    };
    // The angle is first rounded to four significant digits, then printed with two decimals:
    // 123.456 becomes 123.5 and shows as 123.50, and -179.96 becomes -180.0. Below 100 the second
    // decimal is real, as in 0.1251 to 0.13. A tiny negative angle must not show as -0.00.
    for (const Case& c : {Case{-12.3456, "-12.35"}, Case{123.456, "123.50"},
                          Case{-179.96, "-180.00"}, Case{0.1234, "0.12"}, Case{0.1251, "0.13"},
                          Case{5.0, "5.00"}, Case{-0.001, "0.00"}, Case{99.996, "100.00"}})
        EXPECT_EQ(CamAngleText(c.angle).toStdString(), c.text) << c.angle;
}

TEST(monitor_LiveText, SecondsUseTheShortestForm)
{
    EXPECT_EQ(SecondsText(12500), QStringLiteral("12.5"));
    EXPECT_EQ(SecondsText(0), QStringLiteral("0"));
    EXPECT_EQ(SecondsText(1), QStringLiteral("0.001"));
    // The largest 32-bit count of milliseconds: a signed conversion would turn it negative, and a
    // default six-digit format would lose the last digits.
    EXPECT_EQ(SecondsText(4294967295u), QStringLiteral("4294967.295"));
}

}  // namespace
