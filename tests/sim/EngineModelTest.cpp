// The engine model burns what the Fuel 1 map gives it: the mixture it reports
// follows the ratio of its own fuel need to what the map delivers, in open
// loop as the AFR, in closed loop as the trim.
#include "sim/EngineModel.h"
#include "sim/DefaultTune.h"
#include "sim/DriveCycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The first 4096 words hold the settings image and the live values follow it. The highest word
// read by index here is 4140. The model works through the bare pointer from data(), so this size
// has to cover what it touches.
constexpr int kRegisters = 4300;

// Pairs a model with the registers it runs on. mapScale changes only the map in the registers, not
// the engine's own need, so 0.9 makes a map that gives 10 % too little. A negative fuelMode keeps
// the mode of the default tune.
struct Engine {
    explicit Engine(std::uint32_t fuelError, double mapScale = 1.0, int fuelMode = -1)
        : model(7, fuelError), regs(kRegisters, 0)
    {
        const auto tune = MakeDefaultTune();
        // The tune is a byte image with the low byte first: bytes 0x34, 0x12 become the word
        // 0x1234.
        for (int r = 0; r < 4096; ++r)
            regs[r] = static_cast<std::uint16_t>(tune[2 * r] | (tune[2 * r + 1] << 8));
        for (int r = 0; r < 512; ++r) {  // Fuel 1
            // Bit 0 is masked off before scaling and again after it, and the cap keeps a large
            // product from wrapping in 16 bits. At 0.9, a word of 1006 gives 905.4, rounds to 905
            // and is stored as 904.
            const int raw = static_cast<int>(std::lround((regs[r] & 0xFFFE) * mapScale));
            regs[r] = static_cast<std::uint16_t>(std::min(raw, 0xFFFE) & 0xFFFE);
        }
        // 4112 is a byte offset, hence word 2056; regs[4112] would be another register. Only the
        // two low bits are replaced, and fuelMode is not masked, so it must be 0 to 3.
        if (fuelMode >= 0)
            regs[4112 / 2] = static_cast<std::uint16_t>((regs[4112 / 2] & ~3) | fuelMode);
    }
    void Tick()
    {
        // Tick comes first, so the live words that Fill then writes belong to the tick just run.
        // The settings below them stay in place for the next one.
        model.Tick(regs.data());
        model.Fill(regs.data(), regs.data());
    }
    // The AFR is the low byte in tenths: 147 reads as 14.7.
    double Afr() const { return (regs[4101] & 0xFF) / 10.0; }
    double Target() const { return static_cast<std::int16_t>(regs[4140]) / 10.0; }
    double Trim() const { return static_cast<std::int16_t>(regs[4116]); }
    // The low byte is signed, so a cold start below zero reads correctly: 0xF6 is -10, not 246.
    int Water() const { return static_cast<std::int8_t>(regs[4099] & 0xFF); }

    EngineModel model;
    std::vector<std::uint16_t> regs;
};

TEST(sim_EngineModel, TheFuelNeedDiffersFromTheDefaultTuneByUpTo15PercentSmoothly)
{
    const auto tune = MakeDefaultTune();
    // A row is 16 words, or 32 bytes, so row 2, column 3 starts at byte 70. The mask matches the
    // one in Engine.
    auto fuel1 = [&](int r, int l) {
        return (tune[r * 32 + l * 2] | (tune[r * 32 + l * 2 + 1] << 8)) & 0xFFFE;
    };
    const EngineModel perfect(1, 0);
    for (int r = 0; r < 32; ++r)
        for (int l = 0; l < 16; ++l) ASSERT_DOUBLE_EQ(perfect.FuelNeedAtSite(r, l), fuel1(r, l));

    for (std::uint32_t seed : {1u, 2u, 3u, 77u}) {
        const EngineModel engine(1, seed);
        double largest = 0.0, steepest = 0.0;
        // Starting at 1 gives every site a neighbour in both directions; row 0 and column 0 serve
        // only as neighbours.
        for (int r = 1; r < 32; ++r)
            for (int l = 1; l < 16; ++l) {
                const double e = engine.FuelNeedAtSite(r, l) / fuel1(r, l) - 1.0;
                EXPECT_LE(std::abs(e), EngineModel::kMaxFuelError + 1e-3) << seed;
                if (r <= 16)
                    largest = std::max(largest, std::abs(e));
                // The relative errors are compared, not the needs themselves, so the slope of the
                // map does not count as a jump.
                const double left = engine.FuelNeedAtSite(r - 1, l) / fuel1(r - 1, l) - 1.0;
                const double below = engine.FuelNeedAtSite(r, l - 1) / fuel1(r, l - 1) - 1.0;
                steepest = std::max({steepest, std::abs(e - left), std::abs(e - below)});
            }
        EXPECT_GT(largest, 0.14) << "seed " << seed
                                 << " uses the whole range where the engine runs";
        EXPECT_LT(steepest, 0.05) << "seed " << seed << ": neighbouring sites differ little";
    }
    EXPECT_NE(EngineModel(1, 1).FuelNeedAtSite(8, 6), EngineModel(1, 2).FuelNeedAtSite(8, 6));
}

// Means over the warm part of a long drive.
struct DriveMeans {
    double afrOverTarget = 0.0;    // open-loop ticks
    double trim = 0.0;             // closed-loop ticks
    double mixtureOverNeed = 0.0;  // (afr / target) x (1 + trim) over need / delivered
    int openTicks = 0;
    int closedTicks = 0;
};

// Counts 23 ticks to a second, sums over the ticks that pass the filter and divides at the end.
// The engine keeps its state, so a second call would carry on from there.
DriveMeans Drive(Engine& e, int seconds)
{
    DriveMeans m;
    int n = 0;
    // Starts far above the limit of 30 so that a drive's first ticks are not dropped as if a cut
    // had just ended.
    int sinceCut = 1000;  // ticks since the fuel was last cut on overrun
    for (int t = 0; t < seconds * 23; ++t) {
        e.Tick();
        sinceCut = e.model.FuelCut() ? 0 : sinceCut + 1;
        // The sensor reads air through a fuel cut and a little after it.
        if (e.Water() < 75 || e.model.Rpm() < 600 || sinceCut < 30)
            continue;
        // Closed loop needs both a nonzero mode and a manifold pressure at or below the limit in
        // word 2059, so one drive can give both kinds of tick.
        const bool closed = (e.regs[4112 / 2] & 3) != 0 && e.model.MapKpa() <= e.regs[4118 / 2];
        if (closed) {
            m.trim += e.Trim();
            ++m.closedTicks;
        } else {
            m.afrOverTarget += e.Afr() / e.Target();
            ++m.openTicks;
        }
        // With a need of 1100 and a map of 1000 the ratio is 1.1. Open loop shows it as an AFR 1.1
        // times the target, closed loop as a trim of +10 at target; either way the quotient is 1.
        const double ratio = e.model.FuelNeed() / e.model.FuelMapRaw(e.regs.data());
        m.mixtureOverNeed += e.Afr() / e.Target() * (1.0 + e.Trim() / 100.0) / ratio;
        ++n;
    }
    // A mode that never occurred keeps its mean at 0 instead of dividing by zero, so callers check
    // the tick counts.
    if (m.openTicks)
        m.afrOverTarget /= m.openTicks;
    if (m.closedTicks)
        m.trim /= m.closedTicks;
    if (n)
        m.mixtureOverNeed /= n;
    return m;
}

TEST(sim_EngineModel, OpenLoopTheAfrFollowsWhatTheMapDelivers)
{
    struct Case {
        double mapScale;
        double afrOverTarget;
    } const cases[] = {{1.0, 1.0}, {1.1, 1.0 / 1.1}, {0.9, 1.0 / 0.9}};
    for (const Case& c : cases) {
        // Mode 0 rules out closed loop, whose trim would otherwise hide the map's error.
        Engine e(0, c.mapScale, 0);
        const DriveMeans m = Drive(e, 900);
        ASSERT_GT(m.openTicks, 5000);
        EXPECT_NEAR(m.afrOverTarget, c.afrOverTarget, 0.01) << "map x " << c.mapScale;
    }
}

TEST(sim_EngineModel, ClosedLoopTheTrimBringsTheMixtureBackToTarget)
{
    Engine lean(0, 0.9);
    const DriveMeans m = Drive(lean, 900);
    ASSERT_GT(m.closedTicks, 3000);
    // The trim acts on the reduced amount, so making up for 0.9 takes 11.1 %, not 10 %.
    EXPECT_NEAR(m.trim, 100.0 / 0.9 - 100.0, 1.0) << "the map gives 10 % too little";

    // With a fuel error, AFR and trim together tell the need at every tick.
    Engine off(3);
    const DriveMeans n = Drive(off, 900);
    EXPECT_NEAR(n.mixtureOverNeed, 1.0, 0.01);
}

// A car's transients, each seen where a tuner would see it: the sensor's
// delay after a fuel step on the dyno, the fuel cut on overrun, the
// acceleration enrichment on a tip-in.
TEST(sim_EngineModel, TheSensorReadsLateTheFuelIsCutOnOverrunAndATipInIsEnriched)
{
    // The dyno holds 1000 and 6000 RPM; the tuner adds 10 % fuel at 3 s.
    for (double rpm : {1000.0, 6000.0}) {
        Engine e(0);
        auto cycle = DriveCycle::FromText(QStringLiteral("0,30,%1\n100,30,%1\n").arg(rpm), nullptr);
        ASSERT_TRUE(cycle);
        e.model.SetDrive(std::move(cycle));
        e.model.WarmNow();
        // Ten seconds at constant speed and throttle let the reading settle before it is taken as
        // the baseline.
        for (int t = 0; t < 23 * 10; ++t) e.Tick();
        const double before = e.model.SensorAfr();
        // Step: the cylinder's mixture moves at once, the sensor later.
        struct Step : DriveCycle {
            double rpm;
            // Ignores the time, so the extra fuel applies from the next tick on. Throttle and
            // speed repeat those of the first cycle, which leaves the fuel as the only change.
            DriveInput At(double) const override
            {
                DriveInput in;
                in.throttle = 30;
                in.dynoRpm = rpm;
                in.fuelStep = 1.1;
                return in;
            }
            DriveKind Kind() const override { return DriveKind::File; }
        };
        auto step = std::make_shared<Step>();
        step->rpm = rpm;
        e.model.SetDrive(step);
        // Stays -1 if the reading does not get halfway within 22 ticks, and the comparison below
        // then fails.
        double halfway = -1;
        for (int t = 1; t < 23 && halfway < 0; ++t) {
            e.Tick();
            // 10 % more fuel takes 14.7 to about 13.36, so halfway is about 14.03.
            if (e.model.SensorAfr() < before - 0.5 * (before - before / 1.1))
                halfway = t * EngineModel::kTickSeconds;
        }
        // A first-order lag covers half a step after ln 2 time constants, added to the pure delay.
        // The tolerance is a little over one tick.
        const double expected = SimSensorDelay(rpm) + kSimSensorLag * std::log(2.0);
        EXPECT_NEAR(halfway, expected, 0.05) << rpm << " RPM";
    }

    Engine car(0);
    car.model.SetDrive(DriveCycle::Named(QStringLiteral("city")));
    car.model.WarmNow();
    bool cut = false, tipIn = false;
    for (int t = 0; t < 23 * 120; ++t) {
        // Read before the tick moves the engine, while the injection is read after it; the 5 %
        // margin below sets an enrichment apart from an ordinary change.
        const double map = car.model.FuelMapRaw(car.regs.data());
        car.Tick();
        if (car.model.FuelCut()) {
            cut = true;
            EXPECT_EQ(car.regs[4108], 0) << "no injection while cut";
        }
        if (car.model.Injection() > 1.05 * map && car.model.Throttle() > 5)
            tipIn = true;
        EXPECT_LE(car.Afr(), kSimSensorLean);
        EXPECT_GE(car.Afr(), kSimSensorRich);
    }
    EXPECT_TRUE(cut) << "the city cycle lifts off in gear";
    EXPECT_TRUE(tipIn) << "and pulls away with an enrichment";
}

TEST(sim_EngineModel, ADriveFileGivesTheThrottleAndTheDynoSpeedAndNamesTheLineThatIsWrong)
{
    QString error;
    auto cycle =
        DriveCycle::FromText(QStringLiteral("# t, throttle, rpm\n0,0\n10,50,3000\n"), &error);
    ASSERT_TRUE(cycle) << error.toStdString();
    // Halfway between the rows at 0 and 10 s the throttle is halfway from 0 to 50. The first row
    // has no speed, so the dyno does not hold yet.
    EXPECT_DOUBLE_EQ(cycle->At(5).throttle, 25.0);
    EXPECT_FALSE(cycle->At(5).dynoRpm.has_value());
    EXPECT_DOUBLE_EQ(*cycle->At(20).dynoRpm, 3000.0);
    // In turn: a throttle above 100, a time that runs backwards, a fourth column, no rows, and
    // text for a number.
    for (const char* bad : {"0,120\n", "5,10\n2,10\n", "0,10,20,30\n", "", "x,1\n"}) {
        EXPECT_FALSE(DriveCycle::FromText(QString::fromLatin1(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(ParseDrive(QStringLiteral("city"), &error));
    EXPECT_FALSE(ParseDrive(QStringLiteral("/no/such/cycle"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot open")));
}

}  // namespace
