// Edits the tuner makes while a whole read is on its way, in the main window
// against the simulated ECU: an edit of some bits of a byte still being read
// is refused (the rest of the byte would go out stale), and Undo of a file
// opened during the read never writes a value nobody read.
#include "app/StatusLine.h"
#include "app/mainUnit.h"
#include "files/SettingsFileActions.h"
#include "mirror/EditHistory.h"
#include "pages/AuxOutPage.h"
#include "pages/PowerCutPage.h"
#include "pages/RoadSpeedPage.h"
#include "sim/EcuSimulator.h"
#include "support/MainFormOnSim.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kRoadSpeedFlags = 4410;  // bits 0-3 "Use", bit 5 traction control
constexpr int kTractionBit = 0x20;
constexpr int kUseSvss2Bit = 0x08;
constexpr int kRev1High = 4314;

class EditsDuringRead : public testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        form = mainformonsim::Open(sim);
        // Edits during a read need a read that takes many ticks.
        form->Menu().FastTransfersItem->setChecked(false);
        ASSERT_TRUE(Settle());
    }

    EcuMirror& M() { return form->Ecu().Mirror(); }
    bool Settle()
    {
        return mainformonsim::TickUntil(
            *form, [&] { return mainformonsim::NothingPending(*form); }, 3000);
    }
    // The ECU changes a byte of its own (the change bitmap reports it).
    void EcuSetsByte(int k, std::uint8_t v)
    {
        std::uint16_t r = sim.Register(k / 2);
        r = k % 2 == 0 ? static_cast<std::uint16_t>((r & 0xFF00) | v)
                       : static_cast<std::uint16_t>((r & 0x00FF) | (v << 8));
        sim.SetRegister(k / 2, r);
    }
    std::uint8_t EcuByte(int k) { return sim.Memory()[k]; }

    QTemporaryDir dir;
    EcuSimulator sim;
    std::unique_ptr<TMainForm> form;
};

TEST_F(EditsDuringRead, BitsClickedWhileTheirByteIsReadAreRefusedAndEveryEcuBitSurvives)
{
    const int auxType = AuxOutConfig::Offset(1);  // Aux 2: type bits 0-5, PWM 6, invert 7
    const std::uint8_t roadSpeed = EcuByte(kRoadSpeedFlags);
    const std::uint8_t aux = EcuByte(auxType);
    ASSERT_EQ(roadSpeed & (kTractionBit | kUseSvss2Bit), 0);
    ASSERT_EQ(aux & 0x80, 0);

    // The ECU turns traction control on and inverts Aux 2 behind the
    // program's back; then the tuner reads everything again and, before the
    // read is through, ticks "Use" for SVSS2 and changes Aux 2's type.
    EcuSetsByte(kRoadSpeedFlags, roadSpeed | kTractionBit);
    EcuSetsByte(auxType, aux | 0x80);
    form->ReadButtonClick();
    form->VSSSheet->UseS2->click();
    form->AuxOutSheet->AuxOutSummaryClick(1);
    const int newType = (aux & 0x3F) == 16 ? 17 : 16;
    form->AuxOutSheet->AuxOutType->setCurrentIndex(newType);
    form->AuxOutSheet->AuxOutTypeChange(newType);
    QCoreApplication::processEvents();

    EXPECT_FALSE(form->VSSSheet->UseS2->isChecked()) << "the box goes back to the image's value";
    EXPECT_EQ(form->AuxOutSheet->AuxOutType->currentIndex(), aux & 0x3F);
    EXPECT_FALSE(form->History().CanUndo()) << "a refused edit is no step";
    mainformonsim::Tick(*form);
    EXPECT_TRUE(form->StatusLabel->text().endsWith(EditWhileReadingText()))
        << form->StatusLabel->text().toStdString();

    ASSERT_TRUE(Settle());
    EXPECT_EQ(EcuByte(kRoadSpeedFlags), roadSpeed | kTractionBit);
    EXPECT_EQ(EcuByte(auxType), aux | 0x80);
    EXPECT_TRUE(form->VSSSheet->TCEnabled->isChecked());
    EXPECT_TRUE(form->AuxOutSheet->AuxOutInvert->isChecked());

    // Once the read is through, the same clicks go out with the ECU's bits;
    // each names its own control.
    form->VSSSheet->UseS2->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->History().UndoName(), QStringLiteral("Use SVSS2"));
    form->AuxOutSheet->AuxOutType->setCurrentIndex(newType);
    form->AuxOutSheet->AuxOutTypeChange(newType);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(EcuByte(kRoadSpeedFlags), roadSpeed | kTractionBit | kUseSvss2Bit);
    EXPECT_EQ(EcuByte(auxType), (aux & 0xC0) | 0x80 | newType);
    EXPECT_EQ(form->History().UndoName(), QStringLiteral("Aux 2 / Type"));
}

TEST_F(EditsDuringRead, UndoOfAFileOpenedDuringAReadWritesNothingThatWasNotRead)
{
    // What the mirror holds from before; the ECU then gets 7000 RPM.
    const std::uint16_t old = M().Word(kRev1High);
    ASSERT_NE(old, 7000);
    sim.SetRegister(kRev1High / 2, 7000);
    const auto file = dir.filePath("during-read.ecu");
    {
        auto image = M().SettingsImage();
        image[kRev1High] = 7001 & 0xFF;
        image[kRev1High + 1] = 7001 >> 8;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(image.data()), kImageSize);
    }
    FilePrompts prompts = FilePrompts::Standard();
    prompts.chooseOpenFile = [file](QWidget*, const FileDialogSpec&) { return file; };
    form->Files().SetPrompts(prompts);

    form->ReadButtonClick();
    mainformonsim::Tick(*form);  // the read has begun, far from the rev limit
    ASSERT_TRUE(M().AnyReadPending());
    ASSERT_EQ(M().State(kRev1High), ReadPending);
    form->Menu().OpenItem->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(sim.Register(kRev1High / 2), 7001);

    // The rev limit's value before the Open was never read: Undo does not
    // send the stale one, it reads the ECU's again and says so.
    form->Menu().UndoItem->trigger();
    EXPECT_EQ(M().State(kRev1High), ReadPending);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(sim.Register(kRev1High / 2), 7001) << "the stale " << old << " was sent";
    EXPECT_EQ(M().Word(kRev1High), 7001);
    EXPECT_EQ(form->PowerCutSheet->Rev1High->value(), 7001);
    EXPECT_EQ(form->History().LastUndoUnknown(), 1);
    EXPECT_TRUE(form->StatusLabel->text().contains("could not be taken back"))
        << form->StatusLabel->text().toStdString();
}

}  // namespace
