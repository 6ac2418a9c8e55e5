// "Simulated Engine" on the demo's own simulated ECU: the dyno holds the
// speed it is set to, the throttle by hand moves the engine, "Warm Now"
// warms it, and cleared, the engine drives itself again.
#include "simengine/SimulatedEngineWindow.h"
#include "app/DemoEcu.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Waits (real time: the demo's engine runs at the wall clock) until done.
template <typename Done> bool WaitFor(Done done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QTest::qWait(50);
    return done();
}

TEST(simengine_Window, TheDynoHoldsTheSpeedAndTheThrottleSetsTheLoad)
{
    QString error;
    std::unique_ptr<DemoEcu> demo = StartDemoEcu(&error, 0);
    ASSERT_TRUE(demo) << error.toStdString();
    EngineControl& engine = demo->Engine();
    SimulatedEngineWindow w(engine);
    w.show();

    w.DynoRpm->setValue(2500);
    w.Dyno->setChecked(true);
    EXPECT_TRUE(w.ByHand->isChecked()) << "the dyno takes the throttle by hand";
    w.Throttle->setValue(60);
    EXPECT_EQ(w.ThrottleValue->text(), QStringLiteral("60 %"));
    EXPECT_TRUE(WaitFor([&] {
        const EngineReadout r = engine.Readout();
        return std::abs(r.rpm - 2500) < 50 && r.throttle > 55;
    })) << engine.Readout().rpm;
    const double loaded = engine.Readout().mapKpa;
    w.Throttle->setValue(10);
    EXPECT_TRUE(WaitFor([&] { return engine.Readout().mapKpa < loaded - 20; }));
    EXPECT_NEAR(engine.Readout().rpm, 2500, 50) << "held";

    w.WarmButton->click();
    EXPECT_GE(engine.Readout().waterC, 85.0);
    EXPECT_TRUE(w.Readout->text().contains(QStringLiteral("the sensor reads")));

    // Released: the engine drives its own mix again, off the held speed.
    w.Dyno->setChecked(false);
    w.ByHand->setChecked(false);
    EXPECT_FALSE(w.Throttle->isEnabled());
    EXPECT_FALSE(w.DynoRpm->isEnabled());
}

}  // namespace
