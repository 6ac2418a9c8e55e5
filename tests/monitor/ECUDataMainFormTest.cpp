// The "ECU Data" window inside the program: the Windows menu opens it, the
// poll timer's tick refreshes it, and the bridge reads the ECU data registers
// only while it is shown. Against the simulated ECU over a real
// pseudo-terminal.
#include "app/mainUnit.h"
#include "monitor/ECUDataUnit.h"
#include "sim/EcuSimulator.h"
#include "support/MainFormOnSim.h"
#include "support/WaitForTransfers.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class ECUDataMainForm : public testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        form = mainformonsim::Open(sim);  // the ticks are the test's own
        ASSERT_NE(form->EcuData, nullptr);
    }

    bool TickUntil(const std::function<bool()>& done, int maxTicks = 400)
    {
        return mainformonsim::TickUntil(*form, done, maxTicks);
    }

    QString Firmware() const
    {
        return form->EcuData->findChild<QLabel*>(QStringLiteral("FirmwareValue"))->text();
    }

    EcuSimulator sim;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ECUDataMainForm, WindowsMenuOpensTheWindowAndTheTickRefreshesIt)
{
    QAction* item = form->Menu().EcuDataItem;
    ASSERT_TRUE(item->isEnabled());
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_FALSE(form->Ecu().EcuDataVisible());

    item->trigger();
    EXPECT_TRUE(form->EcuData->isVisible());
    EXPECT_TRUE(form->Ecu().EcuDataVisible());
    ASSERT_TRUE(TickUntil([&] { return Firmware() == QStringLiteral("V1.0G"); }));

    form->EcuData->close();
    EXPECT_FALSE(form->Ecu().EcuDataVisible());
    // The main window's Windows menu brings it back, values and all.
    item->trigger();
    EXPECT_TRUE(form->Ecu().EcuDataVisible());
    EXPECT_EQ(Firmware(), QStringLiteral("V1.0G"));
}

TEST_F(ECUDataMainForm, ReadingTheWholeImageWithTheWindowOpenSendsNothingBack)
{
    form->Menu().EcuDataItem->trigger();
    EcuMirror& m = form->Ecu().Mirror();
    ASSERT_TRUE(TickUntil([&] {
        const StateCounts c = m.CountStates();
        return m.Has(EcuResponding) && c.readPending == 0 && c.writePending == 0;
    }));
    EXPECT_EQ(sim.Stats().writes, 0);
    EXPECT_EQ(Firmware(), QStringLiteral("V1.0G"));
}

TEST_F(ECUDataMainForm, OverrideStaysWhileTheEcuAnswersAndEndsWithTheProgram)
{
    form->Menu().EcuDataItem->trigger();
    ASSERT_TRUE(TickUntil([&] { return form->Ecu().Mirror().Has(EcuResponding); }));
    form->EcuData->Override->click();
    WaitForTransfers(form->Ecu());
    form->EcuData->Aux[0]->click();
    WaitForTransfers(form->Ecu());
    EXPECT_EQ(sim.Register(4202), 0x8001);
    // Ticks while the ECU answers leave the override as the user set it.
    for (int i = 0; i < 5; ++i) mainformonsim::Tick(*form);
    EXPECT_TRUE(form->EcuData->Override->isChecked());
    EXPECT_EQ(sim.Register(4202), 0x8001);

    // Ending the program releases the outputs before the port closes.
    form->close();
    EXPECT_FALSE(form->Ecu().Mirror().Has(PortOpen));
    EXPECT_EQ(sim.Register(4202), 0x0001);
}

}  // namespace
