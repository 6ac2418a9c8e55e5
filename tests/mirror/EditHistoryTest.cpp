// The undo history on its own: what one step is, what Undo and Redo put back
// and how they mark it, which bytes are never steps, the names of steps and
// the cap.
#include "mirror/EditHistory.h"
#include "support/RawMirror.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

class EditHistoryTest : public testing::Test {
protected:
    EditHistoryTest()
    {
        history.SetSettingName([](int k, std::uint8_t) {
            return k == 4314   ? QStringLiteral("Rev limit 1")
                   : k == 4100 ? QStringLiteral("Fuel mode")
                               : QString();
        });
        history.SetShowRestored([this] {
            ++refreshes;
            // The views see the restored bytes Fresh, as after a read.
            for (int k : watched) statesDuringRefresh.push_back(m.State(k));
        });
    }

    // A bound control's edit, as the write primitives make it.
    void EditWord(int k, int value)
    {
        history.RecordSetting(k, 2);
        Raw(m).SetWord(k, static_cast<std::uint16_t>(value));
        Raw(m).SetState(k, WritePending);
        Raw(m).SetState(k + 1, WritePending);
    }

    EcuMirror m;
    EditHistory history{m};
    int refreshes = 0;
    std::vector<int> watched;
    std::vector<SyncState> statesDuringRefresh;
};

TEST_F(EditHistoryTest, AttachesToTheMirrorForItsLifetime)
{
    EcuMirror other;
    {
        EditHistory h(other);
        EXPECT_EQ(other.History, &h);
    }
    EXPECT_EQ(other.History, nullptr);
    EXPECT_EQ(m.History, &history);
}

TEST_F(EditHistoryTest, UndoPutsTheBytesBackFreshForTheViewsThenWritePending)
{
    Raw(m).SetWord(4314, 6000);
    EditWord(4314, 6500);
    history.CloseStep();
    ASSERT_TRUE(history.CanUndo());
    EXPECT_EQ(history.UndoName(), "Rev limit 1");

    Raw(m).SetState(4314, Clean);  // the write pass sent the edit
    Raw(m).SetState(4315, Clean);
    watched = {4314, 4315};
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(m.Word(4314), 6000);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(statesDuringRefresh, (std::vector<SyncState>{Fresh, Fresh}));
    EXPECT_EQ(m.State(4314), WritePending);
    EXPECT_EQ(m.State(4315), WritePending);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(history.RedoName(), "Rev limit 1");

    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(m.Word(4314), 6500);
    EXPECT_EQ(m.State(4314), WritePending);
    EXPECT_TRUE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_FALSE(history.Redo()) << "nothing left to redo";
}

// A setting is put back whole: a word edit that changed its low byte alone
// also restores the high byte the ECU changed since; a setting the same
// action stored unchanged is left alone.
TEST_F(EditHistoryTest, AStepPutsBackWholeSettingsThatChanged)
{
    Raw(m).SetWord(4314, 0x1700);
    Raw(m).SetWord(4100, 0x0505);
    EditWord(4314, 0x1764);
    EditWord(4100, 0x0505);
    history.CloseStep();
    Raw(m).MarkAll(Clean);       // written
    Raw(m).SetByte(4315, 0x20);  // and then learnt by the ECU
    Raw(m).SetByte(4101, 0x21);
    history.Undo();
    EXPECT_EQ(m.Word(4314), 0x1700);
    EXPECT_EQ(m.State(4315), WritePending);
    EXPECT_EQ(m.Byte(4101), 0x21);
    EXPECT_EQ(m.State(4101), Clean);
}

TEST_F(EditHistoryTest, EverythingUntilTheEventLoopRunsIsOneStep)
{
    EditWord(4314, 6500);
    EditWord(4100, 7);
    EditWord(4200, 1);
    EXPECT_FALSE(history.CanUndo()) << "the step is still open";
    QCoreApplication::processEvents();
    ASSERT_EQ(history.UndoCount(), 1);
    EXPECT_EQ(history.UndoName(), "Rev limit 1 and 2 more");
    EditWord(4314, 6600);
    QCoreApplication::processEvents();
    EXPECT_EQ(history.UndoCount(), 2);

    history.Undo();
    history.Undo();
    EXPECT_EQ(m.Word(4314), 0);
    EXPECT_EQ(m.Word(4100), 0);
    EXPECT_EQ(m.Word(4200), 0);
}

TEST_F(EditHistoryTest, NoStepForAnEditThatChangedNothing)
{
    Raw(m).SetWord(4314, 6500);
    EditWord(4314, 6500);
    history.CloseStep();
    EXPECT_FALSE(history.CanUndo());
    // Changed and changed back within one action: nothing to undo either.
    EditWord(4314, 7000);
    EditWord(4314, 6500);
    history.CloseStep();
    EXPECT_FALSE(history.CanUndo());
}

TEST_F(EditHistoryTest, WhatTheEcuSentIsNeverAStep)
{
    // A refresh's change handler touching a byte just read.
    Raw(m).SetState(4314, Fresh);
    Raw(m).SetState(4315, Fresh);
    {
        const EcuMirror::ShowScope showing(m);
        history.RecordSetting(4314, 2);
    }
    Raw(m).SetWord(4314, 1234);
    history.CloseStep();
    EXPECT_FALSE(history.CanUndo());

    // The tuner's edit of a byte that arrived and no refresh has shown yet
    // is a step, with the ECU's value to go back to.
    Raw(m).SetWord(4314, 1000);
    EditWord(4314, 1234);
    history.CloseStep();
    EXPECT_TRUE(history.CanUndo());
    history.Undo();
    EXPECT_EQ(m.Word(4314), 1000);
    history.Clear();

    // Anything while recording is paused (every RefreshAll).
    {
        const EditHistory::Pause pause(&history);
        EditWord(4100, 9);
    }
    history.CloseStep();
    EXPECT_FALSE(history.CanUndo());

    // Nor do the refreshes that Undo runs record the handlers they fire.
    EditWord(4100, 3);
    history.CloseStep();
    history.SetShowRestored([this] { EditWord(4200, 5); });
    history.Undo();
    history.CloseStep();
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(history.RedoCount(), 1);
}

TEST_F(EditHistoryTest, ANewEditClearsWhatCanBeRedone)
{
    EditWord(4314, 1);
    history.CloseStep();
    history.Undo();
    ASSERT_TRUE(history.CanRedo());
    EditWord(4100, 2);
    history.CloseStep();
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.UndoName(), "Fuel mode");
}

TEST_F(EditHistoryTest, NamesStepsByMapAndCellCountBySettingOrByOffset)
{
    const struct {
        const char* what;
        std::function<void(EditHistory&, EcuMirror&)> action;
        const char* name;
    } cases[] = {
        {"twelve fuel cells, a corner stored twice",
         [](EditHistory& h, EcuMirror& m) {
             for (int c = 0; c < 12; ++c) {
                 h.RecordMapCell(2 * c, 2, "Fuel 1");
                 Raw(m).SetWord(2 * c, 300);
             }
             h.RecordMapCell(0, 2, "Fuel 1");
             Raw(m).SetWord(0, 302);
         },
         "Fuel 1: 12 cells"},
        {"one ignition cell",
         [](EditHistory& h, EcuMirror& m) {
             h.RecordMapCell(2048, 1, "Ignition 1");
             Raw(m).SetByte(2048, 60);
         },
         "Ignition 1: 1 cell"},
        {"a cell that kept its value is not counted",
         [](EditHistory& h, EcuMirror& m) {
             h.RecordMapCell(2560, 1, "Ignition 2");
             h.RecordMapCell(2561, 1, "Ignition 2");
             Raw(m).SetByte(2561, 9);
         },
         "Ignition 2: 1 cell"},
        {"a setting no page names",
         [](EditHistory& h, EcuMirror& m) {
             h.RecordSetting(5130, 1);
             Raw(m).SetByte(5130, 4);
         },
         "setting at 5130"},
        {"one setting stored twice",
         [](EditHistory& h, EcuMirror& m) {
             h.RecordSetting(4100, 1);
             h.RecordSetting(4100, 1);
             Raw(m).SetByte(4100, 4);
         },
         "Fuel mode"},
        {"a file",
         [](EditHistory& h, EcuMirror& m) {
             h.RecordSetting(4100, 1);
             Raw(m).SetByte(4100, 5);
             h.RecordImage("Open tune.ecu");
             Raw(m).SetByte(10, 5);
         },
         "Open tune.ecu"},
    };
    for (const auto& c : cases) {
        EcuMirror mirror;
        EditHistory h(mirror);
        h.SetSettingName([](int k, std::uint8_t) {
            return k == 4100 ? QStringLiteral("Fuel mode") : QString();
        });
        c.action(h, mirror);
        h.CloseStep();
        EXPECT_EQ(h.UndoName().toStdString(), c.name) << c.what;
    }
}

TEST_F(EditHistoryTest, UndoOfAFileLoadPutsBackEveryChangedRegister)
{
    // Only the low byte of one register differs in the file; the ECU has
    // changed the high byte since. Undo sends that register and no other.
    Raw(m).SetWord(4314, 0x1700);
    history.RecordImage("Open b.ecu");
    Raw(m).SetByte(4314, 0x64);
    history.CloseStep();
    Raw(m).SetByte(4315, 0x20);
    history.Undo();
    EXPECT_EQ(m.Word(4314), 0x1700);
    EXPECT_EQ(m.CountStates().writePending, 2);
}

TEST_F(EditHistoryTest, UndoOfAFileLoadPutsBackTheWholeImage)
{
    for (int k = 0; k < kImageSize; ++k) Raw(m).SetByte(k, static_cast<std::uint8_t>(k * 7));
    const auto before = m.SettingsImage();
    history.RecordImage("Open a.ecu");
    for (int k = 0; k < kImageSize; ++k) Raw(m).SetByte(k, static_cast<std::uint8_t>(k * 3));
    Raw(m).MarkAll(WritePending);
    history.CloseStep();
    history.Undo();
    EXPECT_EQ(m.SettingsImage(), before);
    EXPECT_EQ(m.CountStates().writePending, kImageSize);
}

TEST_F(EditHistoryTest, KeepsTheNewestThousandStepsAndClearForgetsAll)
{
    for (int i = 1; i <= EditHistory::kMaxSteps + 5; ++i) {
        EditWord(4314, i);
        history.CloseStep();
    }
    EXPECT_EQ(history.UndoCount(), EditHistory::kMaxSteps);
    while (history.Undo()) { }
    // The oldest step kept went from 5 to 6: the first five are gone.
    EXPECT_EQ(m.Word(4314), 5);

    int changes = 0;
    QObject::connect(&history, &EditHistory::Changed, [&] { ++changes; });
    history.Clear();
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(changes, 1);
}

TEST_F(EditHistoryTest, ClearDropsTheOpenStepToo)
{
    EditWord(4314, 10);
    history.Clear();
    QCoreApplication::processEvents();
    EXPECT_FALSE(history.CanUndo());
    EditWord(4314, 20);
    history.CloseStep();
    history.Undo();
    EXPECT_EQ(m.Word(4314), 10) << "a dropped open step leaves no stale before-values";
}

}  // namespace
