// The "Analogue" page against the simulated ECU over a real pseudo-terminal:
// a read of the whole settings memory that sends nothing back, the Learn
// buttons taking a sensor's raw reading into the ECU and the edit, and edits
// of each kind of control reaching the ECU.
#include "PageTestSupport.h"
#include "pages/AnaloguePage.h"
#include "support/WaitForTransfers.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

const int kPageBytes[] = {4096, 4097, 4100, 4101, 4282, 4283, 4284, 4285, 4286, 4287, 4288,
                          4289, 4290, 4291, 4292, 4293, 4294, 4308, 4322, 5222, 5223};

class AnalogueEndToEnd : public EcuEndToEnd {
protected:
    AnalogueEndToEnd() : EcuEndToEnd(400) { }
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Connect()); }
    // Without the end of RefreshAll: a byte of the page the page did not take
    // stays Fresh, and the whole read's test sees it.
    void Refresh() override { page.RefreshAnaloguePage(); }

    AnaloguePage page{bound, *ecu, nullptr};
};

// Values in range and out of it (a step the maps do not know, list indices
// the lists do not have, readings beyond 4095): the page shows what it can,
// takes every one of its bytes, and nothing goes back to the ECU.
TEST_F(AnalogueEndToEnd, AWholeReadShowsTheSettingsAndSendsNothingBack)
{
    sim.SetRegister(4282 / 2, 5000);    // TPS0R beyond the converter
    sim.SetRegister(4290 / 2, 700);     // MAPLV above 500 kPa
    sim.SetRegister(4096 / 2, 255);     // MaxMAPEdit off its increment
    sim.SetRegister(4100 / 2, 0x0E0D);  // fuel mode 13, ignition mode 14: no such items
    sim.SetRegister(4294 / 2, 0x0009);  // EgoType 9
    sim.SetRegister(4308 / 2, static_cast<std::uint16_t>((sim.Register(4308 / 2) & 0xFF00) | 150));
    sim.SetRegister(5222 / 2, 400);
    const auto ecuBefore = sim.Memory();

    ReadEverything();
    for (int i = 0; i < 5; ++i) Tick();

    EXPECT_EQ(sim.Stats().writes, 0) << "nothing of what arrived was sent back";
    EXPECT_EQ(sim.Memory(), ecuBefore);
    for (int k : kPageBytes) EXPECT_EQ(mirror.State(k), Clean) << "ImageOffset " << k;
    for (int k : kPageBytes) EXPECT_EQ(mirror.Byte(k), ecuBefore[k]) << "ImageOffset " << k;
    EXPECT_EQ(page.TPS0R->value(), 4095);
    EXPECT_EQ(page.MAPLV->value(), 500);
    EXPECT_EQ(page.MaxMAPEdit->value(), 255);
    EXPECT_EQ(page.FuelTuneMode->currentIndex(), -1);
    EXPECT_EQ(page.IgnTuneMode->currentIndex(), -1);
    EXPECT_EQ(page.EgoType->currentIndex(), -1);
    EXPECT_EQ(page.AFRRangeText->text(), "");
    EXPECT_EQ(page.DecelTPS->value(), 0);
    EXPECT_EQ(page.MAPRPMStep->currentText(), "500");
    EXPECT_EQ(page.TPS100R->value(), sim.Register(4284 / 2));
    EXPECT_FALSE(page.CurrentMAPText->text().isEmpty()) << "the ECU answers: present values show";
}

struct LearnCase {
    QPushButton* AnaloguePage::*button;
    QSpinBox* AnaloguePage::*edit;
    int liveRegister;
    int offset;
    int settingRegister;
};

// The reading goes into the ECU register of the calibration point at once,
// then into the edit, whose change stores it in the image; the poll cycle
// writes the same value once more.
TEST_F(AnalogueEndToEnd, LearnWritesTheRawReadingToTheEcuAndThenTheEdit)
{
    ReadEverything();
    const LearnCase cases[] = {
        {&AnaloguePage::MAPLL, &AnaloguePage::MAPLR, 4161, 4286, 2143},
        {&AnaloguePage::MAPHL, &AnaloguePage::MAPHR, 4161, 4288, 2144},
        {&AnaloguePage::LearnTPS0, &AnaloguePage::TPS0R, 4165, 4282, 2141},
        {&AnaloguePage::LearnTPS100, &AnaloguePage::TPS100R, 4165, 4284, 2142},
    };
    std::uint16_t reading = 1234;
    for (const LearnCase& c : cases) {
        QSpinBox* edit = page.*c.edit;
        const std::string name = edit->objectName().toStdString();
        ++reading;
        sim.SetRegister(c.liveRegister, reading);
        const int writesBefore = sim.Stats().writes;

        QTest::mouseClick(page.*c.button, Qt::LeftButton);

        WaitForTransfers(*ecu);
        EXPECT_EQ(sim.Register(c.settingRegister), reading) << name;
        EXPECT_GT(sim.Stats().writes, writesBefore) << name;
        EXPECT_EQ(edit->value(), reading) << name;
        EXPECT_EQ(mirror.Word(c.offset), reading) << name;
        EXPECT_EQ(mirror.State(c.offset), WritePending) << name;

        ASSERT_TRUE(RunUntil([&] { return Settled(); })) << name;
        EXPECT_EQ(sim.Register(c.settingRegister), reading) << name;
        EXPECT_EQ(edit->value(), reading) << name;
        sim.ReleaseRegister(c.liveRegister);
    }
}

// A reading the edit cannot hold is clamped on the page, but the image keeps
// what the ECU got, so a saved file and the ECU agree.
TEST_F(AnalogueEndToEnd, LearnOfAReadingBeyondTheEditsRangeKeepsTheImageEqualToTheEcu)
{
    ReadEverything();
    sim.SetRegister(4161, 5000);
    QTest::mouseClick(page.MAPHL, Qt::LeftButton);
    WaitForTransfers(*ecu);
    EXPECT_EQ(sim.Register(2144), 5000);
    EXPECT_EQ(page.MAPHR->value(), 4095);
    EXPECT_EQ(mirror.Word(4288), 5000);
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));
    EXPECT_EQ(sim.Register(2144), 5000);
}

TEST_F(AnalogueEndToEnd, LearnWhileTheEcuIsSilentChangesNothing)
{
    ReadEverything();
    const std::uint16_t before = sim.Register(2141);
    const int shown = page.TPS0R->value();
    sim.SetRegister(4165, 77);
    sim.SetSilent(true);
    QTest::mouseClick(page.LearnTPS0, Qt::LeftButton);
    WaitForTransfers(*ecu);
    sim.SetSilent(false);
    EXPECT_EQ(page.TPS0R->value(), shown);
    EXPECT_EQ(mirror.Word(4282), before);
    EXPECT_EQ(mirror.CountStates().writePending, 0);
    EXPECT_EQ(sim.Register(2141), before);
}

// One control of each kind: a word and a byte spin edit, a list.
TEST_F(AnalogueEndToEnd, EditsOnThePageReachTheEcu)
{
    ReadEverything();
    page.MAPLV->setValue(15);
    page.FlatShiftMinTPS->setValue(85);
    page.EgoType->setCurrentIndex(0);
    QTest::keyClick(page.EgoType, Qt::Key_Down);
    QTest::keyClick(page.EgoType, Qt::Key_Down);
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));

    const auto ecuMemory = sim.Memory();
    EXPECT_EQ(sim.Register(4290 / 2), 15);
    EXPECT_EQ(ecuMemory[4322], 85);
    EXPECT_EQ(ecuMemory[4294], 2);
    for (int k : kPageBytes) EXPECT_EQ(ecuMemory[k], mirror.Byte(k)) << "ImageOffset " << k;
    EXPECT_EQ(page.AFRRangeText->text(), "10.0 - 20.0");
}

}  // namespace
