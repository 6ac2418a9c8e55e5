// The "Analogue" page inside the main window, against the simulated ECU: the
// stored RPM step reaches the maps from the first read, a chosen step is
// stored and sent, a whole read sends nothing back, and the table buttons
// open the correction tables dialog with their kinds.
#include "app/Preferences.h"
#include "app/mainUnit.h"
#include "maps/TuningTab.h"
#include "pages/AnaloguePage.h"
#include "pages/General32.h"
#include "sim/EcuSimulator.h"
#include "support/MainFormOnSim.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kStepRegister = 5222 / 2;

class AnalogueWiring : public testing::Test {
protected:
    void SetUp() override
    {
        Preferences::OpenKey()->clear();
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
    }

    // Past the start-up read, with the timer stopped so ticks are the test's own.
    void StartForm()
    {
        form = mainformonsim::Open(sim);
        ASSERT_TRUE(TickUntil([&] { return NothingPending(); })) << "the first read never ended";
    }

    bool TickUntil(const std::function<bool()>& done, int maxTicks = 400)
    {
        return mainformonsim::TickUntil(*form, done, maxTicks);
    }

    bool NothingPending() const { return mainformonsim::NothingPending(*form); }

    EcuSimulator sim;
    std::unique_ptr<TMainForm> form;
};

TEST_F(AnalogueWiring, TheStoredRpmStepReachesTheMapsFromTheFirstRead)
{
    sim.SetRegister(kStepRegister, 200);
    StartForm();
    const EcuMirror& m = form->Ecu().Mirror();
    AnaloguePage& page = *form->AnalogueSheet;
    EXPECT_EQ(page.MAPRPMStep->currentText(), "200");
    EXPECT_EQ(form->MapSheet->RpmStep(), 200);
    EXPECT_EQ(form->MapSheet->State().LastRpmSite, 31);  // "8000" div 200, at most 31
    EXPECT_EQ(m.State(5222), Clean);
    EXPECT_EQ(m.State(5223), Clean);
    EXPECT_EQ(sim.Stats().writes, 0) << "a whole read sends nothing back";

    // A step the maps do not know, set on the ECU's side: shown and used as
    // 500, and the ECU keeps its value.
    sim.SetRegister(kStepRegister, 400);
    ASSERT_TRUE(TickUntil([&] { return page.MAPRPMStep->currentText() == "500"; }));
    ASSERT_TRUE(TickUntil([&] { return NothingPending(); }));
    EXPECT_EQ(form->MapSheet->RpmStep(), 500);
    EXPECT_EQ(form->MapSheet->State().LastRpmSite, 16);
    EXPECT_EQ(m.Word(5222), 400);
    EXPECT_EQ(sim.Register(kStepRegister), 400);
    EXPECT_EQ(sim.Stats().writes, 0);
}

TEST_F(AnalogueWiring, AChosenRpmStepIsStoredSentAndUsedByTheMaps)
{
    StartForm();
    AnaloguePage& page = *form->AnalogueSheet;
    ASSERT_EQ(page.MAPRPMStep->currentText(), "500");
    QTest::keyClick(page.MAPRPMStep, Qt::Key_Down);
    QTest::keyClick(page.MAPRPMStep, Qt::Key_Down);
    EXPECT_EQ(page.MAPRPMStep->currentText(), "250");
    EXPECT_EQ(form->MapSheet->RpmStep(), 250);
    EXPECT_EQ(form->Ecu().Mirror().Word(5222), 250);
    ASSERT_TRUE(TickUntil([&] { return NothingPending(); }));
    EXPECT_EQ(sim.Register(kStepRegister), 250);
    EXPECT_EQ(form->MapSheet->RpmStep(), 250) << "the grid's re-read of the selector agrees";
}

TEST_F(AnalogueWiring, TableButtonsOpenTheCorrectionTablesDialogWithTheirKinds)
{
    StartForm();
    AnaloguePage& page = *form->AnalogueSheet;
    std::vector<int> kinds;
    std::vector<QString> captions;
    for (QPushButton* b :
         {page.WaterTempCal, page.AirTempCal, page.AuxTempCal, page.BackgroundKnock}) {
        QTimer::singleShot(0, form.get(), [&] {
            TGeneral32Form* d = form->General32Form;
            EXPECT_TRUE(d->isVisible());
            kinds.push_back(d->Kind());
            captions.push_back(d->windowTitle());
            d->CancelButtonClick();
        });
        b->click();
    }
    EXPECT_EQ(kinds, (std::vector<int>{9, 10, 11, 12}));
    ASSERT_EQ(captions.size(), 4u);
    EXPECT_EQ(captions[0], "Set water temp ADC calibration (click the temperature to learn)");
    EXPECT_EQ(captions[3], "Set knock offset");
    EXPECT_EQ(form->Ecu().Mirror().CountStates().writePending, 0);
}

}  // namespace
