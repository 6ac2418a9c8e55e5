// The pace of the main window's poll timer with Fast Transfers on while only
// edits are left to send, against the simulated ECU at the wire speed: after
// every tick that leaves bytes to write the next tick is due at once, and
// when the last has gone the poll period comes back.
#include "app/Preferences.h"
#include "app/mainUnit.h"
#include "maps/TuningTab.h"
#include "sim/EcuSimulator.h"
#include "support/MainFormOnSim.h"

#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

class FastTickPace : public testing::Test {
protected:
    void SetUp() override
    {
        Preferences::OpenKey()->clear();
        Preferences::OpenKey()->setValue(QStringLiteral("FastTransfers"), QStringLiteral("1"));
        EcuSimulatorOptions options;
        options.pace = true;
        sim = std::make_unique<EcuSimulator>(std::move(options));
        QString error;
        ASSERT_TRUE(sim->Start(&error)) << error.toStdString();
        form = mainformonsim::Open(*sim);
        ASSERT_TRUE(form->Ecu().FastTransfers());
        ASSERT_TRUE(mainformonsim::TickUntil(*form, [&] {
            return mainformonsim::NothingPending(*form);
        })) << "the first read never finished";
        mainformonsim::Tick(*form);
        ASSERT_EQ(form->ECUPoll->interval(), form->PollPeriod());
    }

    EcuMirror& M() { return form->Ecu().Mirror(); }

    // Ticks until the edits are sent: while bytes are left to write (and
    // none to read) the next tick is due at once; then the poll period is
    // back, and the ECU holds what the mirror does.
    void ExpectTicksAtOnceUntilTheWritesAreDone()
    {
        ASSERT_GT(M().CountStates().writePending, 0);
        int ticksLeavingWrites = 0;
        for (int i = 0; i < 2000; ++i) {
            mainformonsim::Tick(*form);
            const StateCounts c = M().CountStates();
            ASSERT_EQ(c.readPending, 0) << "only writes are pending";
            if (c.writePending == 0)
                break;
            ++ticksLeavingWrites;
            ASSERT_EQ(form->ECUPoll->interval(), 0)
                << "after tick " << i + 1 << ", " << c.writePending << " bytes left to write";
        }
        ASSERT_TRUE(mainformonsim::NothingPending(*form));
        EXPECT_GE(ticksLeavingWrites, 3) << "the writes took several ticks";
        EXPECT_EQ(form->ECUPoll->interval(), form->PollPeriod());
        EXPECT_TRUE(sim->Memory() == M().SettingsImage());
    }

    std::unique_ptr<EcuSimulator> sim;
    std::unique_ptr<TMainForm> form;
};

TEST_F(FastTickPace, WriteAllTicksAtOnceUntilTheLastRunIsSent)
{
    form->WriteButtonClick();
    ExpectTicksAtOnceUntilTheWritesAreDone();
}

// One edit of the tuner that takes many runs: PgUp over the whole Fuel 1 map.
TEST_F(FastTickPace, OneEditOfManyRunsTicksAtOnceUntilItIsSent)
{
    const auto before = M().SettingsImage();
    form->MapSheet->SelectAll1Click();
    form->MapSheet->MapKeyDown(Qt::Key_PageUp, Qt::NoModifier);
    ASSERT_GT(M().CountStates().writePending, 500) << "the edit changed the whole map";
    ASSERT_FALSE(M().SettingsImage() == before);
    ExpectTicksAtOnceUntilTheWritesAreDone();
}

}  // namespace
