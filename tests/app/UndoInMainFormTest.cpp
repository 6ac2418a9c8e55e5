// Undo and Redo in the main window against the simulated ECU: every kind of
// edit the tuner makes is one step that Undo takes back on the screen, in the
// image and in the ECU, and Redo applies again; the keys work with the map
// editor holding the keyboard, in a spin edit and in the correction tables
// dialog.
#include "app/EditActions.h"
#include "app/Preferences.h"
#include "app/mainUnit.h"
#include "files/SettingsFileActions.h"
#include "maps/ClosedLoopFuel.h"
#include "maps/FastTuneUnit.h"
#include "maps/MapModel.h"
#include "maps/TuningTab.h"
#include "pages/AnaloguePage.h"
#include "pages/BasicSetupPage.h"
#include "pages/CorrectionsPage.h"
#include "pages/General32.h"
#include "pages/IdlePage.h"
#include "pages/IgnConfigure.h"
#include "pages/PowerCutPage.h"
#include "pages/trigUnit.h"
#include "sim/EcuSimulator.h"
#include "support/MainFormOnSim.h"
#include "support/RawMirror.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Drives the main window on a simulated ECU and compares three things after each edit, undo and
// redo: the image in the mirror, the state of its bytes and the simulator's memory. An edit's step
// ends when control returns to the event loop, so the tests call EndOfAction after each action,
// and Settle to let the pending writes reach the ECU. A table runs many kinds of edit through one
// common check; the other tests cover changes made by the ECU itself, the shortcut keys and the
// modal dialog.
constexpr int kRev1High = 4314;

class UndoInMainForm : public testing::Test {
protected:
    // Leaves the form connected, settled and with an empty history, which the absolute step count
    // in the ECU change test relies on.
    void SetUp() override
    {
        Preferences::OpenKey()->clear();
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        form = mainformonsim::Open(sim);
        ASSERT_TRUE(Settle()) << "the first read never finished";
        ASSERT_FALSE(History().CanUndo()) << "the first read is no step";
    }

    EcuMirror& M() { return form->Ecu().Mirror(); }
    EditHistory& History() { return form->History(); }

    // Poll ticks until nothing is pending either way.
    bool Settle()
    {
        // The counts are looked at before each tick, so a mirror that is already idle returns at
        // once. The limit makes a stuck transfer return false.
        for (int i = 0; i < 3000; ++i) {
            const StateCounts c = M().CountStates();
            if (c.readPending == 0 && c.writePending == 0)
                return true;
            mainformonsim::Tick(*form);
        }
        return false;
    }

    // Control back in the event loop: the action's step ends.
    static void EndOfAction() { QCoreApplication::processEvents(); }

    // setCurrentIndex does not emit activated, which Qt keeps for the user's own choice, so the
    // signal is emitted by hand. The map kind serves directly as the index in the list.
    void ShowMap(int kind)
    {
        form->MapSheet->FuelIgnitionChoice->setCurrentIndex(kind);
        emit form->MapSheet->FuelIgnitionChoice->activated(kind);
    }

    // Calls the map's key handler directly, so the window needs neither focus nor activation. The
    // event loop does not run between the keys, so one call is one action.
    void Press(std::initializer_list<std::pair<int, Qt::KeyboardModifiers>> keys)
    {
        for (const auto& [key, mods] : keys) form->MapSheet->MapKeyDown(key, mods);
    }

    // Answers the next modal message box with the given button.
    static void Answer(QMessageBox::StandardButton button)
    {
        // Must be called before the action that opens the box: the action blocks in the box, whose
        // event loop then runs this click.
        QTimer::singleShot(0, [button] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(button)->click();
        });
    }

    // Shortcuts and keyboard focus work only in an active window, so the tests that send real key
    // events call this first.
    void ShowActive()
    {
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    QTemporaryDir dir;
    // Declared before form so that the form is destroyed first, while the simulator still exists.
    EcuSimulator sim;
    std::unique_ptr<TMainForm> form;
};

TEST_F(UndoInMainForm, EveryActionIsOneStepUndoneAndRedoneOnTheEcu)
{
    using KM = Qt::KeyboardModifiers;
    const KM none = Qt::NoModifier;
    // The cases share one form and one history and run in order, so each starts from the image the
    // case before it left behind.
    struct Case {
        const char* action;
        std::function<void()> setup;  // brings the image into shape; not the step
        std::function<void()> act;
        // An exact name is given where the number of cells or settings is fixed by the case. For
        // the map copy and the fast tuner it depends on how many cells differ, so only the start
        // of the name is checked.
        QString name;  // empty: any name starting with prefix
        QString prefix = {};
    };
    const QString file = dir.filePath("undo.ecu");
    // The image with the bits of each (offset, bits) flipped, as the file
    // the next Open chooses.
    auto OfferFile = [&](std::initializer_list<std::pair<int, std::uint8_t>> flips) {
        // Starting from the current image and flipping bits with XOR guarantees that exactly the
        // listed bytes differ, whatever values they hold.
        auto image = M().SettingsImage();
        for (const auto& [k, bits] : flips) image[k] ^= bits;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(image.data()), kImageSize);
        // Closed here so that the bytes are on disk before the program opens the file.
        f.close();
        FilePrompts prompts = FilePrompts::Standard();
        prompts.chooseOpenFile = [file](QWidget*, const FileDialogSpec&) { return file; };
        form->Files().SetPrompts(prompts);
    };
    const Case cases[] = {
        {"bound spin edit",
         {},
         [&] { form->PowerCutSheet->Rev1High->setValue(6150); },
         "Soft Rev Limit (RPM)"},
        {"check box of a flag byte",
         {},
         [&] { form->PowerCutSheet->CutIgnRev->click(); },
         "Cut Ignition"},
        {"drop-down", [&] { form->AnalogueSheet->FuelTuneMode->setFocus(); },
         [&] {
             QComboBox* combo = form->AnalogueSheet->FuelTuneMode;
             // At the last entry Down would change nothing and leave no step to test, so the key
             // goes Up there.
             const bool last = combo->currentIndex() == combo->count() - 1;
             QTest::keyClick(combo, last ? Qt::Key_Up : Qt::Key_Down);
         },
         "Tuning mode"},
        {"PgUp over a selection",
         [&] {
             ShowMap(Ignition1);
             Press({{Qt::Key_Escape, none}});
         },
         [&] {
             // One plain Right places the cursor, then two shifted Rights and one shifted Down
             // stretch the selection to 3 by 2, the 6 cells in the step's name.
             Press({{Qt::Key_Right, none},
                    {Qt::Key_Right, Qt::ShiftModifier},
                    {Qt::Key_Right, Qt::ShiftModifier},
                    {Qt::Key_Down, Qt::ShiftModifier}});
             // Ends the action of the cursor keys, so that PgUp stands alone as the step.
             EndOfAction();
             Press({{Qt::Key_PageUp, none}});
         },
         "Ignition 1: 6 cells"},
        {"digit entry",
         [&] {
             ShowMap(Fuel2);
             Press({{Qt::Key_Up, none}});
         },
         [&] {
             Press({{Qt::Key_9, none}, {Qt::Key_Return, none}});
         },
         "Fuel 2: 1 cell"},
        {"interpolation",
         [&] {
             ShowMap(Ignition2);
             // The ends 20 and 23 stay and a straight line puts 21 and 22 in place of 50 and 10,
             // so only the two inner cells change and the name says 2 cells.
             const int values[] = {20, 50, 10, 23};
             for (int r = 0; r < 4; ++r) {
                 Raw(M()).SetByte(MapCellOffset(Ignition2, r, 0), values[r]);
                 // WritePending makes Settle send the byte to the simulator. Without it the ECU
                 // would keep its old value and the comparison of the whole memory after Redo
                 // would fail.
                 Raw(M()).SetState(MapCellOffset(Ignition2, r, 0), WritePending);
             }
             Settle();
             Press({{Qt::Key_Up, none}, {Qt::Key_Left, none}, {Qt::Key_Left, none}});
             EndOfAction();
             // Three shifted Rights extend the single cell under the cursor to the four prepared
             // above.
             Press({{Qt::Key_Right, Qt::ShiftModifier},
                    {Qt::Key_Right, Qt::ShiftModifier},
                    {Qt::Key_Right, Qt::ShiftModifier}});
         },
         [&] { form->MapSheet->Interpolate1Click(); }, "Ignition 2: 2 cells"},
        {"map copy",
         {},
         [&] {
             Answer(QMessageBox::Yes);
             form->Menu().MapCopyItems[1]->trigger();  // Ignition 1 -> Ignition 2
         },
         {},
         "Ignition 2: "},
        {"dialog Apply", [&] { ASSERT_TRUE(form->General32Form->Load(kCoolantEnrichment)); },
         [&] {
             // Three entries change but are stored by one Apply, so they must come back with one
             // Undo.
             for (int k : {3, 4, 5})
                 form->General32Form->Edit(k)->setValue(form->General32Form->Edit(k)->value() + 7);
             form->General32Form->ApplyButtonClick();
         },
         "Coolant enrichment"},
        {"Trigger Setup's Apply",
         [&] {
             TTrigForm& trig = *form->BasicSetupSheet->TrigForm;
             // Answers yes to the dialog's questions, so that Apply does not wait in a message
             // box.
             trig.Prompts.askYesNo = [](QWidget*, const QString&) { return true; };
             trig.LoadFromImage();
         },
         [&] {
             TTrigForm& trig = *form->BasicSetupSheet->TrigForm;
             // Switching between 2 and 3 makes sure the value differs from the stored one,
             // whichever that is.
             trig.MinSync->setValue(trig.MinSync->value() == 2 ? 3 : 2);
             ASSERT_TRUE(trig.ApplyButtonClick());
         },
         "Minimum period pulses before generating any outputs"},
        {"Ignition Configuration's Apply",
         [&] {
             TIgnConf& ign = *form->BasicSetupSheet->IgnConf;
             ign.Prompts.askYesNo = [](QWidget*, const QString&) { return true; };
             ign.LoadFromImage();
         },
         [&] {
             TIgnConf& ign = *form->BasicSetupSheet->IgnConf;
             ign.Ign3edit->setCurrentIndex(ign.Ign3edit->currentIndex() == 0 ? 1 : 0);
             ASSERT_TRUE(ign.ApplyButtonClick());
         },
         "Ign3 output"},
        {"closed-loop fuel dialog's own stores",
         [&] { form->CorrectionsSheet->ClosedLoopFuelForm->LoadParameterDialog(); },
         [&] {
             TClosedLoopFuelForm& d = *form->CorrectionsSheet->ClosedLoopFuelForm;
             // Two settings change in one Apply; the step is named after one of them and counts
             // the rest.
             d.AFRPROP->setValue(d.AFRPROP->value() + 3);
             d.AFRMaxInt->setValue(d.AFRMaxInt->value() + 2);
             d.ApplyButtonClick();
         },
         "Proportional Gain and 1 more"},
        {"throttle cracker ticked again",
         [&] {
             // At 20, then unticked: the step to undo is the tick alone.
             IdlePage& idle = *form->IdleSheet;
             // Brought to the ticked state first, so that the click further down is certain to
             // untick it.
             if (!idle.ThrottleCrackerCheck->isChecked())
                 idle.ThrottleCrackerCheck->click();
             idle.ThrottleCrackEdit->setValue(20);
             EndOfAction();
             ASSERT_TRUE(Settle());
             idle.ThrottleCrackerCheck->click();
         },
         [&] { form->IdleSheet->ThrottleCrackerCheck->click(); }, "Throttle cracker"},
        {"fast tuner's Accept with copy to higher RPM",
         [&] {
             // Cells above the tuner's site that differ from it.
             for (int r = 0; r < 16; ++r) {
                 // Values from 1000 to 1600 in steps of 40 make all 16 cells different, so copying
                 // one over others is bound to change something.
                 Raw(M()).SetWord(MapCellOffset(Fuel1, r, 0), 1000 + 40 * r);
                 Raw(M()).SetState(MapCellOffset(Fuel1, r, 0), WritePending);
                 // A fuel cell is a word, so both of its bytes need the state to be sent.
                 Raw(M()).SetState(MapCellOffset(Fuel1, r, 0) + 1, WritePending);
             }
         },
         [&] {
             form->FastTuneForm->CopyHigher->setChecked(true);
             form->FastTuneForm->AcceptClick();
         },
         {},
         "Fuel 1: "},
        {"start-up Load from file",
         [&] {
             OfferFile({{kRev1High, 0x20}, {MapCellOffset(Fuel2, 3, 4), 0x10}});
         },
         [&] { form->LoadFromFileAtStartup(); }, "Open undo.ecu"},
        {"Open",
         [&] {
             // One byte is a rev limit and the other an ignition cell: a file's changes form one
             // step however far apart they lie.
             OfferFile({{kRev1High, 0x10}, {MapCellOffset(Ignition1, 9, 9), 0x03}});
         },
         [&] { form->Menu().OpenItem->trigger(); }, "Open undo.ecu"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        if (c.setup)
            c.setup();
        EndOfAction();
        // The setup's own edits must reach the ECU before the baseline is taken; otherwise they
        // would be mixed with the step under test.
        ASSERT_TRUE(Settle());
        // Counted after the setup, which may have added steps of its own.
        const int steps = History().UndoCount();
        const auto before = M().SettingsImage();
        const auto ecuBefore = sim.Memory();

        c.act();
        EndOfAction();
        ASSERT_EQ(History().UndoCount(), steps + 1);
        if (!c.name.isEmpty())
            EXPECT_EQ(History().UndoName(), c.name);
        else
            EXPECT_TRUE(History().UndoName().startsWith(c.prefix))
                << History().UndoName().toStdString();
        EXPECT_EQ(form->Menu().UndoItem->text(), "Undo " + History().UndoName());
        EXPECT_TRUE(form->Menu().UndoItem->isEnabled());
        EXPECT_FALSE(form->Menu().RedoItem->isEnabled());
        const auto after = M().SettingsImage();
        std::vector<int> changed;
        for (int k = 0; k < kImageSize; ++k)
            if (before[k] != after[k])
                changed.push_back(k);
        // An action that changed nothing would let the loops over the changed bytes pass without
        // checking anything.
        ASSERT_FALSE(changed.empty());
        // Once the edit is written its bytes are no longer pending, so the WritePending seen after
        // Undo can only come from the Undo.
        ASSERT_TRUE(Settle());

        form->Menu().UndoItem->trigger();
        EXPECT_EQ(form->Menu().RedoItem->text(), "Redo " + History().RedoName());
        // Checked before another tick runs, while the restored bytes are still waiting to be sent.
        for (int k : changed) {
            EXPECT_EQ(M().Byte(k), before[k]) << "image at " << k;
            EXPECT_EQ(M().State(k), WritePending) << "state at " << k;
        }
        ASSERT_TRUE(Settle());
        const auto undone = sim.Memory();
        // Compares the whole memory, not just the changed bytes, so a write by Undo to a wrong
        // place shows up as well.
        for (int k = 0; k < kImageSize; ++k) EXPECT_EQ(undone[k], ecuBefore[k]) << "ECU at " << k;

        form->Menu().RedoItem->trigger();
        for (int k : changed) EXPECT_EQ(M().Byte(k), after[k]) << "redone image at " << k;
        ASSERT_TRUE(Settle());
        const auto redone = sim.Memory();
        for (int k = 0; k < kImageSize; ++k)
            EXPECT_EQ(redone[k], after[k]) << "redone ECU at " << k;
        EXPECT_EQ(History().UndoCount(), steps + 1) << "undo and redo recorded nothing";
    }
}

TEST_F(UndoInMainForm, UndoShowsTheValueOnItsPageAndReachesTheEcuAfterAnEcuChange)
{
    QSpinBox* spin = form->PowerCutSheet->Rev1High;
    // Kept as the reference for the whole test: the tuner sets 100 above it, the ECU later 300
    // above it.
    const int original = M().Word(kRev1High);
    spin->setValue(original + 100);
    EndOfAction();
    ASSERT_TRUE(Settle());

    // The ECU changes the setting by itself: shown, and no step.
    sim.SetRegister(kRev1High / 2, static_cast<std::uint16_t>(original + 300));
    // The change arrives by polling, so ticks run until the page shows it, 50 at most.
    for (int i = 0; i < 50 && spin->value() != original + 300; ++i) mainformonsim::Tick(*form);
    ASSERT_EQ(spin->value(), original + 300);
    ASSERT_TRUE(Settle());
    EndOfAction();
    EXPECT_EQ(History().UndoCount(), 1);

    form->Menu().UndoItem->trigger();
    // A step holds values, not differences: from 300 above the original, Undo goes back to the
    // original and not to 200 above it.
    EXPECT_EQ(spin->value(), original);
    ASSERT_TRUE(Settle());
    // Registers are 16-bit words while kRev1High is a byte offset, hence the halving: 4314 is
    // register 2157.
    EXPECT_EQ(sim.Register(kRev1High / 2), original);
    form->Menu().RedoItem->trigger();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(sim.Register(kRev1High / 2), original + 100);
    EXPECT_EQ(spin->value(), original + 100);

    // A new edit after an undo leaves nothing to redo.
    form->Menu().UndoItem->trigger();
    spin->setValue(original + 50);
    EndOfAction();
    EXPECT_FALSE(form->Menu().RedoItem->isEnabled());
    // With nothing to redo, the item drops the step's name along with being disabled.
    EXPECT_EQ(form->Menu().RedoItem->text(), "Redo");
}

TEST_F(UndoInMainForm, KeysWorkWithTheMapEditorFocusedAndInASpinEdit)
{
    ShowActive();
    form->PageControl->setCurrentIndex(TMainForm::kMapSheet);
    mainformonsim::Tick(*form);
    // The key checks below mean nothing unless the map editor really holds the keyboard.
    ASSERT_TRUE(form->MapSheet->MapFocus());
    ShowMap(Ignition1);
    form->FocusMapEditor();
    const int cell = MapCellOffset(Ignition1, 0, 0);
    const int value = M().Byte(cell);
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Looked up for each key, so a shortcut that moved the focus would send the following keys
        // elsewhere and be noticed.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, k, mods);
        EndOfAction();
    };
    key(Qt::Key_PageUp);
    // PgUp raises an ignition cell by 5, and the cursor stands on the map's first cell.
    ASSERT_EQ(M().Byte(cell), value + 5);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(M().Byte(cell), value);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(M().Byte(cell), value + 5);
    key(Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Shift+Z is a second key for Redo, so the value returns to 5 above the start.
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(M().Byte(cell), value + 5);
    EXPECT_TRUE(form->MapSheet->MapFocus()) << "the keys left the map editor its keyboard";

    // In a spin edit, Ctrl+Z is the program's Undo, not the edit's own: a
    // value still typed is committed first and is the step undone.
    form->PageControl->setCurrentIndex(TMainForm::kPowerCutSheet);
    QSpinBox* spin = form->PowerCutSheet->Rev1High;
    const int rpm = spin->value();
    spin->setFocus();
    // Selected so that the typed digits replace the old number instead of being inserted into it.
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(rpm + 250));
    ASSERT_NE(M().Word(kRev1High), rpm + 250) << "not committed yet";
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(M().Word(kRev1High), rpm);
    EXPECT_EQ(spin->value(), rpm);
    // Redo can bring back the typed number only if Ctrl+Z first recorded it as a step, so this
    // proves the commit.
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(M().Word(kRev1High), rpm + 250);
    EXPECT_EQ(spin->value(), rpm + 250);
}

// The dialog is modal, so the main window's shortcuts would not reach it;
// Undo there also shows the table as it now is in the image.
TEST_F(UndoInMainForm, KeysWorkInTheCorrectionTablesDialog)
{
    ShowActive();
    TGeneral32Form* dialog = form->General32Form;
    const int at = CorrectionTableKinds()[kCoolantEnrichment].ImageOffsetOf(4);
    // The table's entries are signed bytes: without the cast, -5 would read as 251 and not match
    // the edit.
    const int stored = static_cast<std::int8_t>(M().Byte(at));
    bool ran = false;
    // Queued before OpenKind, which returns only when the dialog closes; the checks run inside the
    // dialog's event loop.
    QTimer::singleShot(0, [&] {
        ran = true;
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        // Undo of a step elsewhere leaves the dialog's edits as typed.
        const int rpm = M().Word(kRev1High);
        form->PowerCutSheet->Rev1High->setValue(rpm + 100);
        EndOfAction();
        // Typed but not applied, so it exists only in the dialog and not in the image.
        dialog->Edit(6)->setValue(dialog->Edit(6)->value() + 1);
        const int typed = dialog->Edit(6)->value();
        QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(M().Word(kRev1High), rpm);
        EXPECT_EQ(dialog->Edit(6)->value(), typed);
        // Put back so that the Apply below stores entry 4 alone.
        dialog->Edit(6)->setValue(typed - 1);

        dialog->Edit(4)->setValue(stored + 3);
        dialog->ApplyButtonClick();
        EndOfAction();
        EXPECT_EQ(static_cast<std::int8_t>(M().Byte(at)), stored + 3);
        // Sent to the dialog itself; both the image and the dialog's own edit must follow the
        // Undo.
        QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(static_cast<std::int8_t>(M().Byte(at)), stored);
        EXPECT_EQ(dialog->Edit(4)->value(), stored);
        QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(static_cast<std::int8_t>(M().Byte(at)), stored + 3);
        EXPECT_EQ(dialog->Edit(4)->value(), stored + 3);
        // Closes the dialog so that OpenKind returns. The applied value is already in the image
        // and survives the cancel, as the last check on the ECU confirms.
        dialog->CancelButtonClick();
    });
    dialog->OpenKind(kCoolantEnrichment);
    // Without this, a dialog that never ran its event loop would skip all the checks above
    // unnoticed.
    EXPECT_TRUE(ran);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(static_cast<std::int8_t>(sim.Memory()[at]), stored + 3);
}

}  // namespace
