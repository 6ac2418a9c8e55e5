// What the write primitives record for undo, on a real page: one step per
// edit, one step for everything a dialog stores in one click, no step for an
// edit that is refused or for what a refresh echoes, and steps named after
// the page's captions.
#include "dictionary/SettingsDictionary.h"
#include "link/ECUBridge.h"
#include "mirror/EditHistory.h"
#include "pages/AuxOutPage.h"
#include "pages/PowerCutPage.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kRev1High = 4314;
constexpr int kCutFlags = 4311;

class UndoRecording : public testing::Test {
protected:
    UndoRecording()
    {
        history.SetSettingName(ShortNameOfBits);
        history.SetShowRestored([this] { Refresh(); });
        bound.SetRefreshAll([this] { Refresh(); });
    }

    // RefreshAll as the main window runs it: recording paused, then what
    // no view took is Clean.
    void Refresh()
    {
        const EditHistory::Pause pause(&history);
        page.RefreshPowerCutPage();
        mirror.CleanAllFresh();
    }

    void EndOfAction() { QCoreApplication::processEvents(); }

    std::unique_ptr<TBigECU> ecu = std::make_unique<TBigECU>();
    EcuMirror& mirror = ecu->Mirror();
    EditHistory history{mirror};
    BoundControls bound{mirror};
    PowerCutPage page{bound, *ecu, nullptr};
};

TEST_F(UndoRecording, EachWritePrimitiveMakesOneNamedStep)
{
    const struct {
        const char* what;
        std::function<void(PowerCutPage&, BoundControls&)> edit;
        int k;
        int width;
        const char* name;
    } cases[] = {
        {"spin edit", [](PowerCutPage& p, BoundControls&) { p.Rev1High->setValue(6200); },
         kRev1High, 2, "Soft Rev Limit (RPM)"},
        {"check box of a flag byte",
         [](PowerCutPage& p, BoundControls&) { p.CutIgnRev->setChecked(true); }, kCutFlags, 1,
         "Cut Ignition"},
        {"PutFlag", [](PowerCutPage&, BoundControls& b) { b.PutFlag(4700, true); }, 4700, 1,
         "setting at 4700"},
        {"DialogPutWord", [](PowerCutPage&, BoundControls& b) { b.DialogPutWord(7100, kRev1High); },
         kRev1High, 2, "Soft Rev Limit (RPM)"},
    };
    for (const auto& c : cases) {
        history.Clear();
        Raw(mirror).MarkAll(Clean);
        const auto before = mirror.SettingsImage();
        c.edit(page, bound);
        EndOfAction();
        ASSERT_EQ(history.UndoCount(), 1) << c.what;
        EXPECT_EQ(history.UndoName().toStdString(), c.name) << c.what;
        const auto after = mirror.SettingsImage();
        Raw(mirror).MarkAll(Clean);

        ASSERT_TRUE(history.Undo()) << c.what;
        EXPECT_EQ(mirror.SettingsImage(), before) << c.what;
        for (int k = c.k; k < c.k + c.width; ++k) {
            if (before[k] != after[k]) {
                EXPECT_EQ(mirror.State(k), WritePending) << c.what << " at " << k;
            }
        }
        int changed = 0;
        for (int k = 0; k < kImageSize; ++k) changed += before[k] != after[k];
        EXPECT_EQ(mirror.CountStates().writePending, changed) << c.what;
        ASSERT_TRUE(history.Redo()) << c.what;
        EXPECT_EQ(mirror.SettingsImage(), after) << c.what;
        EXPECT_EQ(history.UndoCount(), 1) << c.what << ": the refreshes recorded nothing";
    }
    // Undo shows the value on the page, as a read would.
    history.Undo();
    EXPECT_EQ(page.Rev1High->value(), 6200);
}

TEST_F(UndoRecording, ADialogsStoresInOneClickAreOneStep)
{
    bound.DialogPutWord(7000, kRev1High);
    bound.DialogPutWord(7500, 4318);
    bound.DialogPutByte(0x03, kCutFlags);
    EndOfAction();
    ASSERT_EQ(history.UndoCount(), 1);
    EXPECT_EQ(history.UndoName(), "Soft Rev Limit (RPM) and 2 more");
    EXPECT_EQ(page.Rev2High->value(), 7500);

    history.Undo();
    EXPECT_EQ(mirror.Word(kRev1High), 0);
    EXPECT_EQ(mirror.Word(4318), 0);
    EXPECT_EQ(mirror.Byte(kCutFlags), 0);
    EXPECT_EQ(page.Rev2High->value(), 0);
    EXPECT_FALSE(page.CutIgnRev->isChecked());
}

TEST_F(UndoRecording, RefusedEditsAndRefreshEchoesAreNoSteps)
{
    // Refused while the bytes are being read: the control is put back
    // through a refresh, and nothing is recorded.
    Raw(mirror).MarkRange(kRev1High, 2, ReadPending);
    page.Rev1High->setValue(5000);
    EndOfAction();
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(page.Rev1High->value(), 0);

    // Values arriving from the ECU, also into a flag byte whose check boxes
    // write back through PutBits while they are shown.
    Raw(mirror).SetWord(kRev1High, 6400);
    Raw(mirror).SetByte(kCutFlags, 0x05);
    Raw(mirror).MarkAll(Fresh);
    Refresh();
    EndOfAction();
    EXPECT_EQ(page.Rev1High->value(), 6400);
    EXPECT_TRUE(page.CutFuelRev->isChecked());
    EXPECT_FALSE(history.CanUndo());
}

TEST_F(UndoRecording, SettingNamesComeFromCaptionsAndTables)
{
    EXPECT_EQ(ShortNameOfOffset(kRev1High), "Soft Rev Limit (RPM)");
    EXPECT_EQ(ShortNameOfOffset(4310), "Minimum water temperature (°C)");
    EXPECT_EQ(ShortNameOfOffset(3072 + 5), "Coolant enrichment");
    EXPECT_EQ(ShortNameOfOffset(3476 + 2), "Water temp ADC calibration");
    EXPECT_EQ(ShortNameOfOffset(4342), "Proportional gain");  // a page joined later
    EXPECT_EQ(ShortNameOfOffset(5999), "");
}

// An aux output's editors show one output at a time: their steps name it.
TEST(UndoRecordingAuxOut, StepsNameTheOutputTheEditorShowed)
{
    auto ecu = std::make_unique<TBigECU>();
    EcuMirror& mirror = ecu->Mirror();
    EditHistory history{mirror};
    history.SetSettingName(ShortNameOfBits);
    BoundControls bound{mirror};
    AuxOutPage page{bound, *ecu};
    bound.SetRefreshAll([&] {
        const EditHistory::Pause pause(&history);
        page.RefreshAuxOutPage();
        mirror.CleanAllFresh();
    });
    page.AuxOutSummaryClick(1);
    page.AuxOutType->setCurrentIndex(16);  // "RPM"
    page.AuxOutTypeChange(16);
    QCoreApplication::processEvents();
    page.AuxOutLower->setValue(3000);
    QCoreApplication::processEvents();
    EXPECT_EQ(history.UndoName().toStdString(), "Aux 2 / Low threshold");
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(mirror.Word(AuxOutConfig::Offset(1) + 2), 0);
    EXPECT_EQ(history.UndoName().toStdString(), "Aux 2 / Type");
}

}  // namespace
