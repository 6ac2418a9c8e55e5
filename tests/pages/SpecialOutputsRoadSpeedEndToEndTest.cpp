// The "Special Outputs" and "Road Speed" pages against the simulated ECU over
// a real pseudo-terminal, refreshed one after the other as the main window
// does after each poll cycle: an edit sends exactly its bytes, the Learn
// buttons capture a live reading, values the ECU changes appear (on the
// read-only controls too) and are not written back, and the VVT references
// feed the cam angles.
#include "PageTestSupport.h"
#include "pages/RoadSpeedPage.h"
#include "pages/SpecialOutputsPage.h"
#include "support/RawMirror.h"
#include "support/WaitForTransfers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kFiringInterval = 5132;
// The bytes of both pages (with those of other pages in between) and the
// firing interval the cam angles are scaled by.
const std::vector<std::pair<int, int>> kRanges{
    {4366, 4501}, {5206, 5220}, {kFiringInterval, kFiringInterval}};

class SpecialOutputsRoadSpeedEndToEnd : public EcuEndToEnd {
protected:
    SpecialOutputsRoadSpeedEndToEnd() : EcuEndToEnd(60) { }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Connect());
        for (auto [first, last] : kRanges)
            Raw(mirror).MarkRange(first, last - first + 1, ReadPending);
        ASSERT_TRUE(RunUntil([&] { return Settled(); })) << "the pages' bytes were never read";
        // In the program other pages take the bytes in between; here nothing
        // would.
        for (auto [first, last] : kRanges)
            for (int k = first; k <= last; ++k)
                if (mirror.State(k) == Fresh)
                    Raw(mirror).SetState(k, Clean);
    }

    void Refresh() override
    {
        special.RefreshSpecialOutputsPage();
        road.RefreshRoadSpeedPage();
    }

    // Only the pages' bytes.
    bool Settled() const
    {
        for (auto [first, last] : kRanges)
            if (!SettledBetween(first, last))
                return false;
        return true;
    }

    // The ImageOffsets whose byte in the ECU differs from before, with the
    // new byte.
    std::map<int, int> ChangedSince(const Image& before) const
    {
        return ChangedBytes(before, sim.Memory());
    }

    // As the ECU itself changes one byte of its settings memory.
    void EcuSetsByte(int k, std::uint8_t v)
    {
        const std::uint16_t reg = sim.Register(k / 2);
        sim.SetRegister(k / 2, k % 2 == 0 ? static_cast<std::uint16_t>((reg & 0xFF00) | v)
                                          : static_cast<std::uint16_t>((reg & 0x00FF) | v << 8));
    }

    SpecialOutputsPage special{bound, *ecu, nullptr};
    RoadSpeedPage road{bound, *ecu, nullptr};
};

TEST_F(SpecialOutputsRoadSpeedEndToEnd, EditsSendExactlyTheirBytes)
{
    special.show();
    road.show();
    const auto before = sim.Memory();
    const int reverse = before[4490];
    const int use = before[4410];

    special.DigInpRetardEdit->setValue(-5);   // signed byte
    special.FuelPumpInitial->setValue(1000);  // milliseconds in 44 ms ticks
    special.TurboTimerTime->setValue(90);     // seconds in 44 ms ticks, a word
    special.ACMinRPM->setValue(3500);         // word
    special.BlowoffType->setCurrentIndex(2);  // list: as the user picks "Flutter"
    emit special.BlowoffType->activated(2);
    QTest::mouseClick(special.VVT2Rev, Qt::LeftButton);  // one bit of a flag byte
    road.MVSS2Cal->setValue(4000);                       // word
    road.GearTol->setValue(30);                          // byte
    road.RoadSpd2->setValue(70000);                      // a ratio above a word stops at 65535
    QTest::mouseClick(road.UseS2, Qt::LeftButton);       // one bit of a flag byte
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));

    const std::map<int, int> want{
        {4386, 0xFB},        {5206, 23},         {4374, 2045 & 0xFF}, {4375, 2045 >> 8},
        {4380, 3500 & 0xFF}, {4381, 3500 >> 8},  {4370, 2},           {4490, reverse ^ 0x02},
        {4398, 4000 & 0xFF}, {4399, 4000 >> 8},  {4452, 30},          {4442, 0xFF},
        {4443, 0xFF},        {4410, use ^ 0x08},
    };
    EXPECT_EQ(ChangedSince(before), want);
    for (auto [first, last] : kRanges)
        for (int k = first; k <= last; ++k)
            EXPECT_EQ(sim.Memory()[k], mirror.Byte(k)) << "ImageOffset " << k;
}

TEST_F(SpecialOutputsRoadSpeedEndToEnd, LearnStoresTheScaledReadingInTheEcuAndThePage)
{
    sim.SetRegister(4188, 1234);
    const int writesBefore = sim.Stats().writes;
    QTest::mouseClick(road.MVSS1Learn, Qt::LeftButton);
    WaitForTransfers(*ecu);
    EXPECT_EQ(sim.Register(4396 / 2), 128) << "1234 / 10 + 5, written at once";
    EXPECT_GT(sim.Stats().writes, writesBefore);
    EXPECT_EQ(road.MVSS1Cal->value(), 128);
    EXPECT_EQ(mirror.Word(4396), 128);
    EXPECT_EQ(mirror.State(4396), WritePending) << "stored like an edit";
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));
    EXPECT_EQ(sim.Register(4396 / 2), 128);

    // Each button reads its own sensor into its own calibration.
    const struct {
        QPushButton* button;
        int source;
        int target;
        QSpinBox* spin;
    } others[] = {
        {road.SVSS1Learn, 4189, 4400, road.SVSS1Cal},
        {road.MVSS2Learn, 4190, 4398, road.MVSS2Cal},
        {road.SVSS2Learn, 4191, 4402, road.SVSS2Cal},
    };
    for (int i = 0; i < 3; ++i) {
        for (int r = 4188; r <= 4191; ++r) sim.SetRegister(r, 0);
        sim.SetRegister(others[i].source, static_cast<std::uint16_t>(3400 + 100 * i));
        QTest::mouseClick(others[i].button, Qt::LeftButton);
        WaitForTransfers(*ecu);
        const int want = (3400 + 100 * i) / 10 + 5;
        EXPECT_EQ(sim.Register(others[i].target / 2), want) << others[i].source;
        EXPECT_EQ(others[i].spin->value(), want) << others[i].source;
    }
}

TEST_F(SpecialOutputsRoadSpeedEndToEnd, AFailedLearnChangesNothing)
{
    const int shown = road.SVSS1Cal->value();
    const auto before = sim.Memory();
    sim.SetRegister(4189, 5000);
    sim.SetSilent(true);
    QTest::mouseClick(road.SVSS1Learn, Qt::LeftButton);
    WaitForTransfers(*ecu);
    sim.SetSilent(false);
    EXPECT_EQ(road.SVSS1Cal->value(), shown);
    EXPECT_EQ(mirror.Word(4400), shown);
    EXPECT_EQ(mirror.State(4400), Clean);
    EXPECT_EQ(ChangedSince(before), (std::map<int, int>{}));
}

TEST_F(SpecialOutputsRoadSpeedEndToEnd, ReadOnlyControlsFollowTheEcuAndNothingIsSentBack)
{
    EcuSetsByte(4404, 37);            // acceptable slip, 3.7 %
    EcuSetsByte(4457, 110);           // boost limit of gear 4, 220 kPa
    EcuSetsByte(4417, 0x05);          // launch enabled, cut fuel
    EcuSetsByte(4410, 0x21);          // MVSS1 used, traction control enabled
    EcuSetsByte(4490, 0x02);          // VVT 2 reversed
    EcuSetsByte(5218, 1);             // a second serial port of type 1
    sim.SetRegister(4414 / 2, 4500);  // launch rev limit
    const int writesBefore = sim.Stats().writes;

    ASSERT_TRUE(
        RunUntil([&] { return road.SlipOK->value() == 74 && road.LaunchRPM->value() == 4500; }));
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));
    EXPECT_EQ(road.MaxMAPset4->value(), 220);
    EXPECT_TRUE(road.LaunchEnabled->isChecked());
    EXPECT_FALSE(road.LaunchUseMaster->isChecked());
    EXPECT_TRUE(road.LaunchCutFuel->isChecked());
    EXPECT_TRUE(road.TCEnabled->isChecked());
    EXPECT_TRUE(road.UseM1->isChecked());
    EXPECT_FALSE(road.UseM2->isChecked());
    EXPECT_TRUE(special.VVT2Rev->isChecked());
    EXPECT_FALSE(special.VVT1Rev->isChecked());
    EXPECT_EQ(special.SerialPortType->currentIndex(), 1);
    EXPECT_EQ(special.SerialParm1Text->text().toStdString(), "Rich AFR x 10 (eg 90):");
    for (QWidget* w : std::initializer_list<QWidget*>{road.SlipOK, road.MaxMAPset4, road.LaunchRPM,
                                                      road.LaunchEnabled, road.TCEnabled})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(sim.Stats().writes, writesBefore) << "nothing of what arrived was sent back";
    EXPECT_EQ(sim.Memory()[4404], 37);
}

TEST_F(SpecialOutputsRoadSpeedEndToEnd, TheVvtReferencesFeedTheCamAngles)
{
    // Firing interval 180 degrees; a raw cam reading of half the interval.
    ASSERT_EQ(mirror.Byte(kFiringInterval), 180);
    sim.SetRegister(4193, 32768);
    EcuSetsByte(4491, 30);
    ASSERT_TRUE(RunUntil([&] { return special.VvtHome1->value() == 30; }));
    Tick();
    EXPECT_DOUBLE_EQ(mirror.VvtAngle1, 60.0) << "90 degrees less Ref 1 as read from the ECU";

    // An edit is written first; the cam registers are read again after it.
    special.VvtHome1->setValue(100);
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));
    Tick();
    EXPECT_DOUBLE_EQ(mirror.VvtAngle1, -10.0) << "follows an edit of Ref 1";
    sim.SetRegister(4192, 49152);  // 135 degrees, past half the interval
    special.VVTHome2->setValue(0);
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));
    Tick();
    EXPECT_DOUBLE_EQ(mirror.VvtAngle2, -45.0);
    special.VVTHome2->setValue(20);
    ASSERT_TRUE(RunUntil([&] { return Settled(); }));
    Tick();
    EXPECT_DOUBLE_EQ(mirror.VvtAngle2, -65.0);
}

}  // namespace
