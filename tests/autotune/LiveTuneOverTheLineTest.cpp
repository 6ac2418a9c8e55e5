// The live tune over a real pseudo-terminal: a send reaches the simulated
// ECU as one step, and Undo takes it back there byte for byte; an ECU that
// appears again is read whole before anything more is sent.
#include "autotune/LiveTune.h"
#include "link/ECUBridge.h"
#include "maps/MapModel.h"
#include "mirror/EditHistory.h"
#include "monitor/LiveText.h"
#include "sim/EcuSimulator.h"
#include "support/RawMirror.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Engine seconds per wall-clock second. The simulator runs at this rate, and Poll() and Seconds()
// multiply the wall clock by the same factor, so 50 ms of waiting is 1 s to both. Changing only
// one side would make the tune's times disagree with the engine's.
constexpr double kTimeScale = 20.0;

class LiveTuneOverTheLine : public testing::Test {
protected:
    void SetUp() override
    {
        EcuSimulatorOptions options;
        options.fuelError = 1;
        options.timeScale = kTimeScale;
        sim_ = std::make_unique<EcuSimulator>(options);
        QString error;
        ASSERT_TRUE(sim_->Start(&error)) << error.toStdString();
        sim_->WarmNow();
        sim_->SetManual(30.0, 3000.0);  // the dyno holds one site
        ASSERT_TRUE(ecu_.Connect(sim_->PtyPath()));
        ecu_.SetFastTransfers(true);
        // Started before the first Settle(), because every Poll() reads it for the tune's time.
        clock_.start();
        ecu_.Mirror().ReadAll();
        ASSERT_TRUE(Settle());
    }
    // Polls until the mirror has no read or write pending and no writes are held, so that
    // comparing the ECU's memory afterwards means something. Returns false after limit polls; at 5
    // ms of sleep each the default takes at least 20 s.
    bool Settle(int limit = 4000)
    {
        for (int n = 0; n < limit; ++n) {
            Poll();
            const StateCounts c = ecu_.Mirror().CountStates();
            if (c.readPending == 0 && c.writePending == 0 && !ecu_.WritesHeld())
                return true;
        }
        return false;
    }
    void Poll()
    {
        // The line's cycle comes first, so the tune judges the mirror and the held writes as this
        // cycle left them.
        ecu_.PollCycle();
        ecu_.Mirror().CleanAllFresh();
        LiveInput in;
        in.seconds = clock_.nsecsElapsed() / 1e9 * kTimeScale;
        in.mirror = &ecu_.Mirror();
        in.words = BridgeWordsOf(ecu_);
        in.port = sim_->PtyPath();
        in.writesHeld = ecu_.WritesHeld();
        tune_.Poll(in);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double Seconds() const { return clock_.nsecsElapsed() / 1e9 * kTimeScale; }

    std::unique_ptr<EcuSimulator> sim_;
    TBigECU ecu_;
    // Bound to the mirror inside ecu_, so it must stay declared after ecu_.
    EditHistory history_{ecu_.Mirror()};
    LiveTune tune_;
    QElapsedTimer clock_;
};

TEST_F(LiveTuneOverTheLine, UndoOfASendRestoresTheEcuByteForByte)
{
    const auto before = sim_->Memory();
    tune_.Start(ecu_.Mirror());
    QElapsedTimer limit;
    limit.start();
    while (tune_.CellsToSend().empty() && limit.elapsed() < 20000) Poll();
    ASSERT_FALSE(tune_.CellsToSend().empty()) << tune_.Counts().Text().toStdString();
    const int cells = tune_.Send(ecu_.Mirror(), Seconds());
    ASSERT_GT(cells, 0);
    // Makes the expected name singular for one cell. The colon and space belong to the pattern, so
    // "11 cells" is left alone.
    EXPECT_EQ(history_.UndoName(), QStringLiteral("Live tune: %1 cells").arg(cells).replace(
                                       QStringLiteral(": 1 cells"), QStringLiteral(": 1 cell")));
    ASSERT_TRUE(Settle());
    const auto sent = sim_->Memory();
    const auto image = ecu_.Mirror().SettingsImage();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), sent.begin())) << "the ECU holds the send";
    // Without a real change the comparison after Undo would pass for nothing.
    EXPECT_NE(sent, before);

    ASSERT_TRUE(history_.Undo());
    Poll();
    // Read after a single poll, since Settle() polls the tune again and may move it on to another
    // state.
    EXPECT_EQ(tune_.Pause(), LivePause::MapChanged) << "the undone cells' samples are dropped";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(sim_->Memory(), before) << "Undo takes the send back whole";
}

TEST_F(LiveTuneOverTheLine, AnEcuThatAppearsAgainIsReadWholeBeforeTheNextSend)
{
    tune_.Start(ecu_.Mirror());
    QElapsedTimer limit;
    limit.start();
    while (tune_.CellsToSend().empty() && limit.elapsed() < 20000) Poll();
    ASSERT_FALSE(tune_.CellsToSend().empty());
    // The ECU falls silent long enough to count as gone, then answers again.
    sim_->SetSilent(true);
    // Wall-clock milliseconds, not scaled engine time; the extra 500 ms put the silence clearly
    // past the bridge's limit.
    QElapsedTimer silent;
    silent.start();
    while (silent.elapsed() < TBigECU::kReturnSilenceMs + 500) Poll();
    EXPECT_EQ(tune_.Pause(), LivePause::EcuSilent);
    sim_->SetSilent(false);
    bool sawWholeRead = false;
    // The pause may be short, so it is looked for after each poll, and no send may be due in the
    // polls leading up to it either.
    for (int n = 0; n < 200 && !sawWholeRead; ++n) {
        Poll();
        sawWholeRead = tune_.Pause() == LivePause::WholeTransfer;
        EXPECT_FALSE(tune_.SendDue(Seconds()));
    }
    EXPECT_TRUE(sawWholeRead) << "the returned ECU's whole read pauses the tune";
    ASSERT_TRUE(Settle());
    Poll();
    EXPECT_EQ(tune_.Pause(), LivePause::None) << tune_.PauseText().toStdString();
}

}  // namespace
