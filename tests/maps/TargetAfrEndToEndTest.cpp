// The "Target AFR" page against the simulated ECU over a real
// pseudo-terminal: a whole read of the table shows every set point and sends
// nothing back; a set point stepped or typed on the page reaches the ECU.
#include "link/ECUBridge.h"
#include "maps/MapModel.h"
#include "maps/TargetAfr.h"
#include "maps/TargetAfrPage.h"
#include "mirror/BoundControls.h"
#include "sim/EcuSimulator.h"
#include "support/RawMirror.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kMaxCycles = 60;

class TargetAfrEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        ASSERT_TRUE(ecu->Connect(sim.PtyPath())) << ecu->LastOpenError().toStdString();
        Raw(mirror).MarkRange(kAfrTableOffset, kAfrCells, ReadPending);
        Raw(mirror).MarkRange(kMaxMapOffset, 2, ReadPending);
        Raw(mirror).MarkRange(kOpenLoopLoadOffset, 2, ReadPending);
        Raw(mirror).MarkRange(kOxygenSensorTypeOffset, 1, ReadPending);
        ASSERT_TRUE(RunUntil([&] { return !mirror.AnyReadPending(); }));
    }

    // One tick of the main window as far as this page is concerned: what no
    // view took is Clean at its end.
    void Tick()
    {
        ecu->PollCycle();
        page.RefreshTargetAfrPage();
        mirror.CleanAllFresh();
    }

    bool RunUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < kMaxCycles; ++i) {
            Tick();
            if (done())
                return true;
        }
        return false;
    }

    EcuSimulator sim;
    std::unique_ptr<TBigECU> ecu = std::make_unique<TBigECU>();
    EcuMirror& mirror = ecu->Mirror();
    BoundControls bound{mirror};
    TargetAfrPage page{bound, *ecu, nullptr};
};

TEST_F(TargetAfrEndToEnd, AWholeReadShowsTheTableAndSendsNothingBack)
{
    const auto ecuMemory = sim.Memory();
    for (int k = 0; k < kAfrCells; ++k)
        EXPECT_EQ(page.AFREdit[k]->displayText(), AfrText(ecuMemory[kAfrTableOffset + k]))
            << "cell " << k;
    for (int c = 0; c < kAfrColumns; ++c)
        EXPECT_EQ(AfrWarningText(AfrColumnCheckOf(mirror, c)).isEmpty(),
                  (c == 0   ? page.Warning1000RPM
                   : c == 1 ? page.Warning3000RPM
                   : c == 2 ? page.Warning5000RPM
                            : page.Warning7000RPM)
                      ->text()
                      .isEmpty());
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(sim.Stats().writes, 0);
    EXPECT_EQ(mirror.CountStates().writePending, 0);
}

TEST_F(TargetAfrEndToEnd, SteppedAndTypedSetPointsReachTheEcu)
{
    // Cell 6 (5000 RPM, 25 %) one tenth up; cell 17 (3000 RPM, 100 %) typed as 12.5.
    const int before = mirror.Byte(kAfrTableOffset + 6);
    page.show();
    page.AFREdit[6]->setFocus();
    QTest::keyClick(page.AFREdit[6], Qt::Key_Up);
    page.AFREdit[17]->setFocus();
    page.AFREdit[17]->home(false);
    QTest::keyClicks(page.AFREdit[17], "125");
    ASSERT_TRUE(RunUntil([&] { return mirror.CountStates().writePending == 0; }));

    const auto ecuMemory = sim.Memory();
    EXPECT_EQ(ecuMemory[kAfrTableOffset + 6], std::clamp(before + 1, 100, 200));
    EXPECT_EQ(ecuMemory[kAfrTableOffset + 17], 125);
    for (int k = 0; k < kAfrCells; ++k)
        EXPECT_EQ(ecuMemory[kAfrTableOffset + k], mirror.Byte(kAfrTableOffset + k)) << "cell " << k;
}

TEST_F(TargetAfrEndToEnd, ASetPointTheEcuChangesAppearsAndIsNotWrittenBack)
{
    const int reg = (kAfrTableOffset + 8) / 2;  // cells 8 and 9
    sim.SetRegister(reg, static_cast<std::uint16_t>(133 << 8 | 118));
    ASSERT_TRUE(RunUntil([&] { return page.AFREdit[9]->displayText() == "13.3"; }));
    EXPECT_EQ(page.AFREdit[8]->displayText(), "11.8");
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(sim.Stats().writes, 0);
}

}  // namespace
