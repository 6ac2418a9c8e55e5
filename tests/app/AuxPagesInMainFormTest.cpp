// The "Aux Out" and "Aux In" pages inside the main window: they sit on their
// tabs, the first read of the simulated ECU shows its values on them and
// sends nothing back, and their Configure buttons switch the page control
// and open the dialogs of the functions they configure.
#include "app/Preferences.h"
#include "app/mainUnit.h"
#include "maps/AdaptiveFuel.h"
#include "maps/AdaptiveIgn.h"
#include "pages/AuxInPage.h"
#include "pages/AuxOutPage.h"
#include "pages/CorrectionsPage.h"
#include "pages/General32.h"
#include "sim/EcuSimulator.h"
#include "support/MainFormOnSim.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Seeds one output and one input in the simulated ECU, opens the main window on it and ticks until
// no read is pending, so each test starts with the mirror and both pages filled. The registers
// must be set before the window opens, or the first read would not carry them. The tests then work
// the pages through their buttons and handlers and look at the current tab and the dialogs. As sim
// is declared before form, the window is destroyed first, while its ECU still exists.
class AuxPagesInMainForm : public testing::Test {
protected:
    void SetUp() override
    {
        Preferences::OpenKey()->clear();
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        // Output 1 "VVT1"; input 3 "Air conditioner switch", active high.
        sim.SetRegister(kAuxOutFirst / 2, 32);
        // The even offset is the word's low byte: 4258 gets 0x83 (0x80 + 3), and its neighbour
        // 4259 gets 0.
        sim.SetRegister(4258 / 2, 0x0083);
        form = mainformonsim::Open(sim);
        EcuMirror& m = form->Ecu().Mirror();
        ASSERT_TRUE(mainformonsim::TickUntil(
            *form, [&] { return !m.AnyReadPending(); }, 2000))
            << "the first read never finished";
    }

    EcuSimulator sim;
    std::unique_ptr<TMainForm> form;
};

TEST_F(AuxPagesInMainForm, TheFirstReadFillsBothPagesAndSendsNothingBack)
{
    // A tab holds a scroll area around the page, so the inner widget is compared; a tab of another
    // kind gives null and fails the check.
    auto pageOn = [&](int tab) {
        auto* area = qobject_cast<QScrollArea*>(form->PageControl->widget(tab));
        return area ? area->widget() : nullptr;
    };
    EXPECT_EQ(pageOn(TMainForm::kAuxOutSheet), form->AuxOutSheet);
    EXPECT_EQ(pageOn(TMainForm::kAuxInSheet), form->AuxInSheet);
    EXPECT_EQ(form->PageControl->tabText(TMainForm::kAuxOutSheet), "Aux Out");
    EXPECT_EQ(form->PageControl->tabText(TMainForm::kAuxInSheet), "Aux In");

    const EcuMirror& m = form->Ecu().Mirror();
    for (int n = 0; n < kAuxOutputs; ++n)
        EXPECT_EQ(form->AuxOutSheet->AuxOutSummary[n]->text(), AuxOutSummaryLine(m, n)) << n;
    // The loop above takes its expected text from the same mirror; these literals also pin the
    // wording and the seeded values.
    EXPECT_EQ(form->AuxOutSheet->AuxOutSummary[0]->text().toStdString(), "Aux 1: VVT1");
    EXPECT_EQ(form->AuxInSheet->AuxInSummary[2]->text().toStdString(),
              "Aux input 3: Air conditioner switch (act hi)");
    for (int k = kAuxOutFirst; k < kAuxInFirst + kAuxInputs; ++k) EXPECT_EQ(m.State(k), Clean) << k;
    // Further ticks give a wrongly queued write time to go out before the count is checked.
    for (int i = 0; i < 5; ++i) mainformonsim::Tick(*form);
    EXPECT_EQ(sim.Stats().writes, 0) << "nothing of the first read was sent back";
}

TEST_F(AuxPagesInMainForm, Vvt1ConfigureShowsTheSpecialOutputsPageAndTheVvt1Angles)
{
    ASSERT_TRUE(form->AuxOutSheet->AuxOutConfigure->isEnabled());
    // -1 left after the click means the callback never ran; -2 means it ran with the dialog
    // hidden.
    int shownKind = -1;
    int shownTab = -1;
    // Queued before the click because the callback has to run while click() is still busy with the
    // open dialog; cancelling lets click() return.
    QTimer::singleShot(0, [&] {
        shownTab = form->PageControl->currentIndex();
        shownKind = form->General32Form->isVisible() ? form->General32Form->Kind() : -2;
        form->General32Form->CancelButtonClick();
    });
    form->AuxOutSheet->AuxOutConfigure->click();
    EXPECT_EQ(shownTab, TMainForm::kSpecialOutputsSheet);
    EXPECT_EQ(shownKind, kVvt1Angles);
    EXPECT_EQ(form->PageControl->currentIndex(), TMainForm::kSpecialOutputsSheet);
}

TEST_F(AuxPagesInMainForm, TheAdaptiveKindsOpenTheirDialogsOnTheCorrectionsPage)
{
    const std::pair<int, QDialog*> cases[] = {
        {5, static_cast<QDialog*>(form->CorrectionsSheet->FuelAdaptiveForm)},
        {13, static_cast<QDialog*>(form->CorrectionsSheet->AdaptiveIgnForm)},
    };
    for (auto [kind, dialog] : cases) {
        // Starting from another tab proves that the call itself switched the page.
        form->PageControl->setCurrentIndex(TMainForm::kAuxOutSheet);
        bool shown = false;
        // The init capture copies the structured binding, which C++17 lambdas cannot capture
        // directly.
        QTimer::singleShot(0, [&, dialog = dialog] {
            shown = dialog->isVisible()
                    && form->PageControl->currentIndex() == TMainForm::kCorrectionsSheet;
            dialog->reject();
        });
        form->AuxOutSheet->OpenAuxConfiguration(kind);
        EXPECT_TRUE(shown) << "kind " << kind;
    }
    // No timer is queued for these kinds, so they must switch the tab without a dialog that waits
    // for an answer.
    for (auto [kind, tab] :
         {std::pair{6, TMainForm::kIdleSheet}, std::pair{8, TMainForm::kWastegateSheet},
          std::pair{10, TMainForm::kCorrectionsSheet}, std::pair{11, TMainForm::kPowerCutSheet},
          std::pair{12, TMainForm::kSpecialOutputsSheet}}) {
        form->PageControl->setCurrentIndex(TMainForm::kAuxOutSheet);
        form->AuxOutSheet->OpenAuxConfiguration(kind);
        EXPECT_EQ(form->PageControl->currentIndex(), tab) << "kind " << kind;
    }
}

TEST_F(AuxPagesInMainForm, AnAirConditionerSwitchConfiguresTheSpecialOutputs)
{
    form->PageControl->setCurrentIndex(TMainForm::kAuxInSheet);
    // Index 2 is input 3, seeded in SetUp; Configure acts on the selected input.
    form->AuxInSheet->AuxInSummaryClick(2);
    ASSERT_TRUE(form->AuxInSheet->AuxInConfigure->isEnabled());
    form->AuxInSheet->AuxInConfigure->click();
    EXPECT_EQ(form->PageControl->currentIndex(), TMainForm::kSpecialOutputsSheet);
}

}  // namespace
