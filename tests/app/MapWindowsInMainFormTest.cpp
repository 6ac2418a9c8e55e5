// The "Target AFR" page and the fast tuner inside the main window, against
// the simulated ECU: the first read fills the page and sends nothing back,
// the page sees the oxygen sensor that arrives for the Analogue page (which
// RefreshAll refreshes after it), F12 opens the tuner, whose timer runs while
// it is hidden, and an accept copied to higher RPM reaches the ECU.
#include "app/Preferences.h"
#include "app/mainUnit.h"
#include "maps/FastTuneUnit.h"
#include "maps/MapModel.h"
#include "maps/TargetAfr.h"
#include "maps/TargetAfrPage.h"
#include "sim/EcuSimulator.h"
#include "support/MainFormOnSim.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class MapWindowsInMainForm : public testing::Test {
protected:
    void SetUp() override
    {
        Preferences::OpenKey()->clear();
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        form = mainformonsim::Open(sim);
        ASSERT_TRUE(TickUntil([&] { return NothingPending(); })) << "the first read never ended";
    }

    bool TickUntil(const std::function<bool()>& done, int maxTicks = 400)
    {
        return mainformonsim::TickUntil(*form, done, maxTicks);
    }

    bool NothingPending() const { return mainformonsim::NothingPending(*form); }

    QString Warning(int column) const
    {
        const TargetAfrPage& p = *form->AFRSetpointSheet;
        const QLabel* labels[] = {p.Warning1000RPM, p.Warning3000RPM, p.Warning5000RPM,
                                  p.Warning7000RPM};
        return labels[column]->text();
    }

    EcuSimulator sim;
    std::unique_ptr<TMainForm> form;
};

TEST_F(MapWindowsInMainForm, TheFirstReadFillsTheTargetAfrPageAndSendsNothingBack)
{
    const EcuMirror& m = form->Ecu().Mirror();
    const TargetAfrPage& page = *form->AFRSetpointSheet;
    for (int k = 0; k < kAfrCells; ++k)
        EXPECT_EQ(page.AFREdit[k]->displayText(), AfrText(sim.Memory()[kAfrTableOffset + k]));
    EXPECT_EQ(page.OpenLoopNote->text(),
              OpenLoopNoteText(m.Word(4096), sim.Register(kOpenLoopLoadOffset / 2)));
    for (int c = 0; c < kAfrColumns; ++c)
        EXPECT_EQ(Warning(c), AfrWarningText(AfrColumnCheckOf(m, c))) << "column " << c;
    EXPECT_EQ(sim.Stats().writes, 0);
}

TEST_F(MapWindowsInMainForm, TheWarningsFollowTheSensorTheEcuReports)
{
    const EcuMirror& m = form->Ecu().Mirror();
    // A narrow-band sensor and a set point of 14.0 at 1000 RPM and 0 % load.
    const int sensorRegister = kOxygenSensorTypeOffset / 2;
    sim.SetRegister(sensorRegister,
                    static_cast<std::uint16_t>((sim.Register(sensorRegister) & 0xFF00) | 1));
    sim.SetRegister(kAfrTableOffset / 2,
                    static_cast<std::uint16_t>((sim.Register(kAfrTableOffset / 2) & 0xFF00) | 140));
    ASSERT_TRUE(TickUntil(
        [&] { return m.Byte(kOxygenSensorTypeOffset) == 1 && m.Byte(kAfrTableOffset) == 140; }));
    EXPECT_EQ(Warning(0).toStdString(),
              "Warning: 1000 RPM, 0% load, setpoint richer than can be sensed");
    for (int i = 0; i < 5; ++i) mainformonsim::Tick(*form);
    EXPECT_EQ(sim.Stats().writes, 0);
}

TEST_F(MapWindowsInMainForm, F12OpensTheFastTunerWhoseTimerRunsWhileHidden)
{
    const TMainMenu& menu = form->Menu();
    ASSERT_TRUE(menu.FastTunerItem->isEnabled());
    menu.FastTunerItem->trigger();
    TFastTuneForm& tuner = *form->FastTuneForm;
    EXPECT_TRUE(tuner.isVisible());
    EXPECT_EQ(tuner.windowTitle(), "Fast Tuner");
    tuner.close();
    EXPECT_FALSE(tuner.isVisible());
    EXPECT_TRUE(tuner.FastTuneTimer->isActive());
    // The maximum MAP of the first read is the tuner's load scale.
    tuner.FastTuneTimerTimer();
    EXPECT_EQ(tuner.LoadScale(), LoadFullScale(form->Ecu().Mirror()));
}

TEST_F(MapWindowsInMainForm, AnAcceptCopiedToHigherRpmReachesTheEcu)
{
    EcuMirror& m = form->Ecu().Mirror();
    TFastTuneForm& tuner = *form->FastTuneForm;
    tuner.FastTuneTimer->stop();
    tuner.RPMTargetEdit->setValue(14000);                        // site 28
    tuner.LoadTargetEdit->setValue(tuner.LoadScale() * 4 / 15);  // site 4
    tuner.CopyHigher->setChecked(true);
    const int value = m.Word(MapCellOffset(Fuel1, 28, 4));
    tuner.AcceptClick();
    EXPECT_EQ(m.CountStates().writePending, 6) << "sites 29, 30 and 31, two bytes each";
    ASSERT_TRUE(TickUntil([&] { return NothingPending(); }));
    const auto ecuMemory = sim.Memory();
    for (int r = 28; r < kRpmSites; ++r) {
        const int k = MapCellOffset(Fuel1, r, 4);
        EXPECT_EQ(ecuMemory[k] | ecuMemory[k + 1] << 8, value) << "site " << r;
    }
}

}  // namespace
