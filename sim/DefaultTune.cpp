#include "sim/DefaultTune.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

class ImageWriter {
public:
    explicit ImageWriter(std::array<std::uint8_t, kImageSize>& image) : image_(image) { }
    void U8(int k, int v) { image_[k] = static_cast<std::uint8_t>(v); }
    void S8(int k, int v) { image_[k] = static_cast<std::uint8_t>(static_cast<std::int8_t>(v)); }
    void U16(int k, int v)
    {
        image_[k] = static_cast<std::uint8_t>(v & 0xFF);
        image_[k + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }

private:
    std::array<std::uint8_t, kImageSize>& image_;
};

constexpr int kMaxMapKpa = 200;
constexpr int kRpmStep = 500;
constexpr int kPeriodAngle = 180;  // 720 / 4 cylinders

int Round(double v) { return static_cast<int>(std::lround(v)); }
// Site k of the 32-point temperature tables stands for 5k - 30 degC.
double TableTemp(int k) { return 5.0 * k - 30.0; }
// Site k of the 32-point engine-speed tables stands for 500k RPM.
double TableRpm(int k) { return 500.0 * k; }

// Volumetric efficiency over engine speed: rises to the torque peak at
// 5500 RPM and falls away slowly beyond it.
double Efficiency(double rpm)
{
    if (rpm <= 5500.0)
        return 0.72 + 0.28 * std::sin(std::numbers::pi / 2.0 * rpm / 5500.0);
    return 1.0 - 0.02 * (rpm - 5500.0) / 1000.0;
}

// Injection time in ms for a manifold pressure and speed: injector dead time
// plus fuel in proportion to the air, enriched under boost.
double InjectionMs(double kpa, double rpm)
{
    const double boostEnrich = 1.0 + 0.25 * std::max(0.0, (kpa - 100.0) / 100.0);
    return 0.9 + 5.5 * (kpa / 100.0) * Efficiency(rpm) * boostEnrich;
}

// Spark advance in degrees: more with speed up to 4500 RPM, less with load.
double AdvanceDeg(double kpa, double rpm)
{
    const double speed = 10.0 + 28.0 * std::min(rpm, 4500.0) / 4500.0;
    const double load = 18.0 * std::max(0.0, kpa - 30.0) / 170.0;
    return std::clamp(speed - load, 5.0, 45.0);
}

// A thermistor of 2.5 kOhm at 25 degC (B = 3500) against a 2.49 kOhm pull-up,
// read by the 12-bit converter.
int ThermistorAdc(double celsius)
{
    const double kelvin = celsius + 273.15;
    const double r = 2500.0 * std::exp(3500.0 * (1.0 / kelvin - 1.0 / 298.15));
    return Round(4095.0 * r / (r + 2490.0));
}

void FillMaps(ImageWriter& w)
{
    for (int r = 0; r < 32; ++r) {
        const double rpm = r * kRpmStep;
        for (int l = 0; l < 16; ++l) {
            const double kpa = l * kMaxMapKpa / 15.0;
            // Fuel 1 over MAP; the cells a tuner works in are marked tuned.
            int fuel = Round(InjectionMs(kpa, rpm) * 1500.0) & 0xFFFE;
            if (r >= 1 && r <= 14 && l <= 11)
                fuel |= 1;
            w.U16(r * 32 + l * 2, fuel);
            // Fuel 2 is the throttle fallback map: load site l is l/15 of full
            // throttle, which draws roughly 25..100 kPa on this engine.
            const double tpsKpa = 25.0 + 75.0 * std::sqrt(l / 15.0);
            w.U16(1024 + r * 32 + l * 2, Round(InjectionMs(tpsKpa, rpm) * 1500.0) & 0xFFFE);
            w.U8(2048 + r * 16 + l, Round(AdvanceDeg(kpa, rpm) * 5.0));
            w.U8(2560 + r * 16 + l, Round(std::max(5.0, AdvanceDeg(tpsKpa, rpm) - 2.0) * 5.0));
        }
    }
}

void FillTables(ImageWriter& w)
{
    for (int k = 0; k < 32; ++k) {
        const double t = TableTemp(k);
        const double rpm = TableRpm(k);
        w.S8(3072 + k, Round(std::max(0.0, (70.0 - t) * 0.4)));  // coolant enrichment %
        w.U16(3104 + 2 * k, Round(std::clamp(15.0 - 0.1 * (t + 30.0), 3.0, 15.0) * 1500.0));
        w.S8(3168 + k, (57 - 5 * k) / 3);  // air temp enrichment %
        w.S8(3200 + k, Round(std::clamp((60.0 - t) / 30.0, -2.0, 3.0) * 5.0));  // coolant ign trim
        w.S8(3232 + k, Round(-std::clamp((t - 40.0) / 14.0, 0.0, 6.0) * 5.0));  // air temp ign trim
        w.U8(3264 + k, Round(std::clamp(90.0 - 0.6 * (t + 30.0), 35.0, 90.0)));  // idle position
        w.S8(3296 + k, Round(std::clamp((20.0 - t) / 10.0, -5.0, 5.0)));         // idle air trim
        w.U16(3328 + 2 * k, Round(std::clamp(1400.0 - 6.0 * (t + 30.0), 850.0, 1400.0)));
        w.U8(3424 + k, Round(std::clamp(30.0 - rpm / 300.0, 5.0, 30.0)));  // async pump
        w.U16(3476 + 2 * k, ThermistorAdc(t));                             // water temp ADC
        w.U16(3540 + 2 * k, ThermistorAdc(t));                             // air temp ADC
        w.U16(3604 + 2 * k, ThermistorAdc(t));                             // aux temp ADC
        const double cam = rpm < 1500.0    ? 0.0
                           : rpm <= 3000.0 ? 25.0 * (rpm - 1500.0) / 1500.0
                                           : std::max(10.0, 25.0 - (rpm - 3000.0) / 270.0);
        w.S8(3668 + k, Round(cam));  // target cam 1
        w.S8(3700 + k, 0);
        w.U8(3820 + k, Round(std::min(60.0, 5.0 + rpm / 130.0)));  // knock offset
    }
    for (int k = 0; k < 16; ++k) {
        const double volts = 7.0 + 0.5 * k;
        const int deadTime = Round(80.0 + 170.0 * (14.5 - volts) / 7.5);  // units of 10 us
        w.U8(3780 + k, deadTime);
        w.U8(3796 + k, deadTime);
    }
    // Wastegate: base duty and target MAP (2 kPa units) over 16 speed sites.
    for (int k = 0; k < 16; ++k) {
        const double rpm = 1000.0 * k;
        w.U8(3392 + k, Round(std::clamp((rpm - 2000.0) / 40.0, 0.0, 60.0)));
        w.U8(3408 + k, Round(std::clamp(100.0 + (rpm - 2000.0) / 25.0, 100.0, 180.0) / 2.0));
    }
    // Target AFR x 10: rows 0, 50, 100, 150, 200 kPa; columns 1000..7000 RPM.
    const int afr[20] = {147, 147, 147, 147, 147, 147, 147, 147, 135, 132,
                         130, 130, 120, 118, 116, 115, 115, 113, 112, 110};
    for (int k = 0; k < 20; ++k) w.U8(3456 + k, afr[k]);
}

void FillTrigger(ImageWriter& w)
{
    w.U8(5120, 0);      // falling edge, normal igniter
    w.U8(5121, 1);      // alternate outputs, 4 cyl wasted spark
    w.U16(5122, 4500);  // dwell 3.0 ms
    w.U8(5124, 1);      // alternate injection 12-34
    w.U8(5125, 1);      // batch fire while cranking
    // Trigger 1: a 36-1 crank wheel resetting once per revolution, scheduling
    // injection and ignition (also while cranking).
    w.U16(5126, 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x0040);
    w.U16(5128, 0);
    w.U16(5130, 0);
    w.U8(5132, kPeriodAngle);
    w.U8(5133, 2);     // two periods before any output
    w.U8(5134, 50);    // crank timing 10 deg
    w.U8(5135, 0xFF);  // timing lock off
    w.U8(5136, 4);
    w.U8(5137, 1);
    w.S8(5138, 0);
    w.U8(5139, 0);
    // Teeth every 10 degrees: 170 .. 0 deg BTDC; a 0 angle is stored as 1.
    for (int i = 0; i < 18; ++i) {
        const int angle = 170 - 10 * i;
        w.U16(5140 + 2 * i, std::max(1, angle * 65536 / kPeriodAngle));
    }
    w.U8(5202, 0);  // ign 3: tachometer 50 %
}

void FillParameters(ImageWriter& w)
{
    // Analogue: tuning modes, MAP and TPS calibration, sensor type.
    w.U16(4096, kMaxMapKpa);
    w.U8(4100, 1);  // 1=MAP (default), 2=TPS (fallback)
    w.U8(4101, 1);
    w.U16(4282, 410);   // TPS 0 %
    w.U16(4284, 3690);  // TPS 100 %
    w.U16(4286, 260);   // MAP raw at 20 kPa
    w.U16(4288, 3830);  // MAP raw at 250 kPa
    w.U16(4290, 20);
    w.U16(4292, 250);
    w.U8(4294, 3);   // wideband 0-1 V
    w.U8(4308, 2);   // closed throttle below 2 %
    w.U8(4322, 90);  // full throttle above 90 %
    w.U16(5222, kRpmStep);

    // Injectors and cranking.
    w.U8(4102, 0);     // saturated injectors, no peak-and-hold
    w.U8(4103, 1);     // 0.9 A
    w.U16(4376, 450);  // max crank RPM
    w.U16(4378, 400);  // min run RPM

    // Corrections.
    w.S8(4104, 0);
    w.S8(4105, 0);
    w.S8(4106, 20);
    w.S8(4107, 10);
    w.U8(4108, 7);  // 300 ms
    w.S8(4109, -10);
    w.S8(4110, -5);
    w.U8(4111, 5);
    w.U8(4112, 0x11);  // fuel closed loop, ignition open loop, update other parts
    w.U8(4113, 80);
    w.U8(4272, 45);  // cranking enrichment 2 s
    w.S8(4273, 30);
    w.U16(4274, 114);  // post-crank 5 s
    w.S8(4276, 15);
    w.S8(4277, 8);   // WOT enrichment 8 %
    w.U8(4329, 90);  // enrichment cut-off 180 kPa

    // Closed-loop fuel and adaptive fuel.
    w.S8(4114, 10);
    w.S8(4115, 5);
    w.U16(4116, 20 * 256 / 5);  // 20 % maximum integral correction
    w.U16(4118, 110);           // open loop above 110 kPa
    w.U16(4120, 6500);
    w.U8(4122, 102);  // 200 RPM
    w.U8(4123, 102);  // 5 kPa
    w.U8(4124, 11);   // 500 ms
    w.U8(4125, 23);   // 1000 ms
    w.U8(4126, 102);
    w.U8(4127, 102);
    w.U8(4128, 11);
    w.U8(4129, 23);
    w.U16(4130, 1500);
    w.S8(4132, 110);
    w.S8(4133, 60);
    w.S8(4134, 110);
    w.S8(4135, 60);

    // Closed-loop and adaptive ignition.
    w.U8(4136, 20);
    w.U8(4137, 11);
    w.U8(4138, 102);
    w.U8(4139, 102);
    w.U8(4140, 102);
    w.U8(4141, 102);
    w.S8(4142, 110);
    w.S8(4143, 70);
    w.S8(4144, 110);
    w.S8(4145, 70);
    w.U8(4146, 200);  // 40 deg
    w.U8(4147, 30);
    w.U16(4148, 2000);
    w.U16(4150, 6000);
    w.U16(4152, 7000);
    w.U8(4154, 10);
    w.U8(4156, 40);
    w.U8(4158, 10);
    w.U8(5214, 45);
    w.U8(5216, 2);
    w.U8(5217, 1);

    // Aux outputs: 1 fuel pump, 2 shift light above 6500 RPM, 5 radiator fan.
    w.U8(4160 + 6 * 0, 4);
    w.U8(4160 + 6 * 1, 16);
    w.U16(4160 + 6 * 1 + 2, 6500);
    w.U16(4160 + 6 * 1 + 4, 16000);
    w.U8(4160 + 6 * 4, 18);
    w.U16(4160 + 6 * 4 + 2, 92);
    w.U16(4160 + 6 * 4 + 4, 127);
    w.U16(5208, 6000);  // 250 Hz
    w.U16(5210, 6000);
    w.U16(5212, 6000);

    // Power cut.
    w.U16(4304, 1800);
    w.U16(4306, 1400);
    w.U8(4309, 11);  // 500 ms
    w.S8(4310, 50);
    w.U8(4311, 0x01 | 0x02 | 0x04 | 0x20);
    w.U16(4312, 200);
    w.U16(4314, 6800);  // soft rev limit
    w.U16(4316, 100);
    w.U16(4318, 7200);  // hard rev limit
    w.U16(4320, 4000);
    w.S8(4323, 40);
    w.U16(4324, 4500);  // cold rev limit
    w.U16(4326, 3000);
    w.U8(4328, 0x01);
    w.U16(4330, 220);
    w.U16(4332, 210);
    w.U8(4334, 0x01);
    w.U8(4335, 3);
    w.U16(4336, 1500);  // flood clear 1000 us

    // Idle.
    w.U16(4338, 100);
    w.U16(4340, 100);
    w.S8(4342, 20);
    w.S8(4343, 5);
    w.S8(4344, 0);
    w.U8(4345, 20);
    w.U8(4346, 10);
    w.U8(4347, 10);
    w.U16(4348, 700);
    w.U16(4350, 600);
    w.U8(4352, 15);
    w.U8(4353, 30);
    w.U8(4354, 120);
    w.U8(4355, 20);
    w.U8(4356, 0xFF);  // throttle cracker off
    w.U8(4357, 20);
    w.U16(4358, 68);  // 3 s
    w.U16(4360, 300);
    w.U16(4362, 400);
    w.U8(4364, 23);
    w.U8(4365, 2);

    // Special outputs.
    w.U16(4366, 120);
    w.U8(4368, 20);
    w.U8(4370, 1);      // blow-off valve normal
    w.U16(4374, 1364);  // turbo timer 60 s
    w.U16(4380, 700);
    w.U8(4382, 5);
    w.S8(4383, 60);
    w.U16(4384, 1500);
    w.U8(4394, 30);
    w.U8(5206, 45);  // fuel pump prime 2 s
    w.U8(5207, 23);
    const int camGains[4][3] = {{20, 5, 0}, {18, 5, 0}, {16, 4, 0}, {14, 4, 0}};
    const int camOffsets[4] = {4484, 4493, 4496, 4499};
    for (int c = 0; c < 4; ++c)
        for (int g = 0; g < 3; ++g) w.S8(camOffsets[c] + g, camGains[c][g]);
    w.U8(4487, 10);
    w.U8(4488, 90);
    w.U8(4489, 40);
    w.U8(4490, 0);
    w.U8(4491, 20);
    w.U8(4492, 20);

    // Wastegate.
    w.S8(4388, 10);
    w.S8(4389, 5);
    w.S8(4390, 0);
    w.U8(4392, 50);
    w.U8(4393, 11);
    w.U8(4418, 85);
    w.U8(4419, 100);

    // Road speed, traction and launch control, gears.
    w.U16(4396, 345);
    w.U16(4398, 345);
    w.U16(4400, 350);
    w.U16(4402, 350);
    w.U8(4404, 10);
    w.U8(4405, 5);
    w.S8(4406, 20);
    w.U8(4407, 5);
    w.S8(4408, 5);
    w.S8(4409, 0);
    w.U8(4410, 0x01);
    w.U8(4411, 100);
    w.U8(4412, 100);
    w.U8(4413, 100);
    w.U16(4414, 4000);
    w.U8(4416, 5);
    w.U8(4417, 0);
    w.U16(4420, 2000);
    w.U8(4422, 10);
    const int ratio[6] = {120, 75, 52, 40, 32, 0};
    const int maxMap[6] = {150, 170, 190, 200, 200, 200};
    const int maxDuty[6] = {60, 70, 80, 85, 85, 85};
    const int maxSpeed[6] = {50, 90, 130, 170, 220, 250};
    const int minSpeed[6] = {0, 15, 30, 45, 60, 80};
    for (int g = 0; g < 6; ++g) {
        w.U16(4440 + 2 * g, ratio[g]);
        w.U8(4454 + g, maxMap[g] / 2);
        w.U8(4460 + g, maxDuty[g]);
        w.U8(4466 + g, maxSpeed[g]);
        w.U8(4472 + g, minSpeed[g]);
        w.U8(4478 + g, 0);
    }
    w.U8(4452, 50);
}

}  // namespace

std::array<std::uint8_t, kImageSize> MakeDefaultTune()
{
    std::array<std::uint8_t, kImageSize> image{};
    ImageWriter w(image);
    FillMaps(w);
    FillTables(w);
    FillTrigger(w);
    FillParameters(w);
    return image;
}
