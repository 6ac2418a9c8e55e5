// The "Special Outputs" and "Road Speed" pages inside the main window: they
// sit on their tabs, RefreshAll refreshes them, the first read of the
// simulated ECU shows its values on them and sends nothing back, and the VVT
// angle buttons open the correction tables dialog on the VVT tables.
#include "app/Preferences.h"
#include "app/mainUnit.h"
#include "pages/General32.h"
#include "pages/RoadSpeedPage.h"
#include "pages/SpecialOutputsPage.h"
#include "sim/EcuSimulator.h"
#include "support/MainFormOnSim.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the real main window against a simulated ECU and compares the controls of two pages with
// the simulator's memory. SetUp starts the simulator, opens the form on it and ticks the poll by
// hand until the first read is complete, so each test begins with filled pages. One test then
// checks values, byte states and the simulator's write count, the other the dialog behind the two
// angle buttons.
class SpecialOutputsRoadSpeedInMainForm : public testing::Test {
protected:
    void SetUp() override
    {
        // Stored preferences outlast a test, so they are cleared before the form is built and can
        // read them.
        Preferences::OpenKey()->clear();
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        form = mainformonsim::Open(sim);
        EcuMirror& m = form->Ecu().Mirror();
        // The limit of 2000 ticks turns a stalled read into a failure instead of an endless loop.
        ASSERT_TRUE(mainformonsim::TickUntil(
            *form, [&] { return !m.AnyReadPending(); }, 2000))
            << "the first read never finished";
    }

    // Declared before form, and so destroyed after it: the window goes away while its ECU still
    // exists.
    EcuSimulator sim;
    std::unique_ptr<TMainForm> form;
};

TEST_F(SpecialOutputsRoadSpeedInMainForm, TheFirstReadFillsBothPagesAndSendsNothingBack)
{
    // Each page sits inside a scroll area, so the tab's own widget is not the page. A tab without
    // a scroll area gives null and fails the comparison.
    auto pageOn = [&](int tab) {
        auto* area = qobject_cast<QScrollArea*>(form->PageControl->widget(tab));
        return area ? area->widget() : nullptr;
    };
    EXPECT_EQ(pageOn(TMainForm::kSpecialOutputsSheet), form->MiscSheet);
    EXPECT_EQ(pageOn(TMainForm::kRoadSpeedSheet), form->VSSSheet);
    EXPECT_EQ(form->PageControl->tabText(TMainForm::kSpecialOutputsSheet), "Special Outputs");
    EXPECT_EQ(form->PageControl->tabText(TMainForm::kRoadSpeedSheet), "Road Speed");

    const auto ecuMemory = sim.Memory();
    EXPECT_EQ(form->MiscSheet->TurboTimerTime->value(), 60);
    EXPECT_EQ(form->MiscSheet->FuelPumpInitial->value(), 2000);
    EXPECT_EQ(form->MiscSheet->BlowoffType->currentIndex(), ecuMemory[4370]);
    EXPECT_EQ(form->MiscSheet->VvtHome1->value(), ecuMemory[4491]);
    // Words are stored low byte first; the shift binds tighter than the |, so only the second byte
    // is moved up.
    EXPECT_EQ(form->VSSSheet->MVSS1Cal->value(), ecuMemory[4396] | ecuMemory[4397] << 8);
    EXPECT_EQ(form->VSSSheet->GearTol->value(), ecuMemory[4452]);
    EXPECT_EQ(form->VSSSheet->UseM1->isChecked(), (ecuMemory[4410] & 0x01) != 0);

    const EcuMirror& m = form->Ecu().Mirror();
    // Filling a control from the image must not count as an edit. Every byte bound to a control
    // therefore has to be Clean, not waiting to be written.
    for (const BoundBytes& b : BoundBytesOf<SpecialOutputsPage>())
        for (int k = b.offset; k < b.offset + b.width; ++k)
            EXPECT_EQ(m.State(k), Clean) << b.control << " at " << k;
    for (const BoundBytes& b : BoundBytesOf<RoadSpeedPage>())
        for (int k = b.offset; k < b.offset + b.width; ++k)
            EXPECT_EQ(m.State(k), Clean) << b.control << " at " << k;
    // A write queued by mistake would need a tick to go out, so a few more run before the count is
    // read.
    for (int i = 0; i < 5; ++i) mainformonsim::Tick(*form);
    EXPECT_EQ(sim.Stats().writes, 0) << "nothing of the first read was sent back";
}

TEST_F(SpecialOutputsRoadSpeedInMainForm, TheVvtAngleButtonsOpenTheVvtTables)
{
    for (auto [button, kind] : {std::pair{form->MiscSheet->VVT1Angles, kVvt1Angles},
                                std::pair{form->MiscSheet->VVT2Angles, kVvt2Angles}}) {
        // -1 remains if the timer never fired and -2 means the dialog was not visible, so neither
        // can pass for a table kind.
        int shownKind = -1;
        // Queued before the click because the click returns only once the dialog closes; the
        // dialog's own event loop runs this, and the cancel lets the click return.
        QTimer::singleShot(0, [&] {
            shownKind = form->General32Form->isVisible() ? form->General32Form->Kind() : -2;
            form->General32Form->CancelButtonClick();
        });
        button->click();
        EXPECT_EQ(shownKind, kind);
        EXPECT_FALSE(form->General32Form->isVisible());
    }
}

}  // namespace
