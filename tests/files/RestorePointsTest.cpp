// Restore points: one file per whole read, none for a read identical to the
// newest, the newest 200 kept, a folder that cannot be written reported and
// survived; and the watch that tells a completed read of the whole memory
// from one a loaded file abandoned, against the simulated ECU.
#include "files/RestorePoints.h"
#include "link/ECUBridge.h"
#include "sim/EcuSimulator.h"
#include "support/RawMirror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

SettingsBytes Pattern(std::uint8_t seed)
{
    SettingsBytes image{};
    for (int k = 0; k < kImageSize; ++k) image[k] = static_cast<std::uint8_t>(k * 7 + seed);
    return image;
}

QDateTime At(int minutes)
{
    return QDateTime(QDate(2026, 12, 24), QTime(10, 0), QTimeZone::utc()).addSecs(60LL * minutes);
}

TEST(RestorePoints, ANewReadIsKeptAndAReadLikeTheNewestIsNot)
{
    QTemporaryDir dir;
    const RestorePoints points(dir.filePath(QStringLiteral("restore-points")));
    EXPECT_TRUE(points.List().empty());

    const auto first = points.Save(Pattern(1), At(0));
    EXPECT_TRUE(first.saved) << first.error.toStdString();
    EXPECT_TRUE(points.Save(Pattern(1), At(1)).error.isEmpty());
    EXPECT_FALSE(points.Save(Pattern(1), At(1)).saved);
    const auto second = points.Save(Pattern(2), At(2));
    EXPECT_TRUE(second.saved);
    // Back to the first tune: it differs from the newest, so it is kept again.
    EXPECT_TRUE(points.Save(Pattern(1), At(3)).saved);
    // Two in one second get two names.
    EXPECT_TRUE(points.Save(Pattern(4), At(3)).saved);

    const std::vector<RestorePoint> list = points.List();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(QFileInfo(list[0].path).fileName(), QStringLiteral("2026-12-24_10-03-00_2.ecu"));
    EXPECT_EQ(QFileInfo(list[1].path).fileName(), QStringLiteral("2026-12-24_10-03-00.ecu"));
    EXPECT_EQ(list[2].path, second.path);
    EXPECT_EQ(list[3].path, first.path);
    EXPECT_EQ(list[3].when, At(0));
    EXPECT_EQ(LoadSettingsFile(list[2].path).Image(), Pattern(2));
}

TEST(RestorePoints, TheNewestTwoHundredAreKeptAndOtherFilesAreLeftAlone)
{
    QTemporaryDir dir;
    const RestorePoints points(dir.path());
    QFile foreign(dir.filePath(QStringLiteral("my-tune.ecu")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.close();
    for (int i = 0; i < RestorePoints::kKept + 5; ++i)
        ASSERT_TRUE(points.Save(Pattern(static_cast<std::uint8_t>(i)), At(i)).saved) << i;

    const std::vector<RestorePoint> list = points.List();
    ASSERT_EQ(static_cast<int>(list.size()), RestorePoints::kKept);
    EXPECT_EQ(list.front().when, At(RestorePoints::kKept + 4));
    EXPECT_EQ(list.back().when, At(5));
    EXPECT_TRUE(foreign.exists());
}

TEST(RestorePoints, TheFolderIsTheUsersDataLocationOrTheOneTheEnvironmentNames)
{
    const QByteArray before = qgetenv("OSTREL_RESTORE_POINTS");
    qunsetenv("OSTREL_RESTORE_POINTS");
    EXPECT_TRUE(RestorePoints::DefaultFolder().endsWith(QStringLiteral("/restore-points")));
    qputenv("OSTREL_RESTORE_POINTS", "/media/stick/tunes");
    EXPECT_EQ(RestorePoints::DefaultFolder(), QStringLiteral("/media/stick/tunes"));
    if (before.isEmpty())
        qunsetenv("OSTREL_RESTORE_POINTS");
    else
        qputenv("OSTREL_RESTORE_POINTS", before);
}

TEST(RestorePoints, AFolderThatCannotBeWrittenIsReportedAndNothingIsSaved)
{
    QTemporaryDir dir;
    // A plain file where the folder should be: no folder can be made there.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const RestorePoints points(blocker + QStringLiteral("/restore-points"));
    const auto result = points.Save(Pattern(1), At(0));
    EXPECT_FALSE(result.saved);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(points.List().empty());
}

class FullReadWatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        EcuSimulatorOptions options;
        SettingsBytes tune = EcuSimulator::DefaultTune();
        tune[4112] &= ~3;  // open loop: the ECU learns nothing meanwhile
        options.memory = tune;
        sim = std::make_unique<EcuSimulator>(options);
        QString error;
        ASSERT_TRUE(sim->Start(&error)) << error.toStdString();
        ASSERT_TRUE(ecu.Connect(sim->PtyPath()));
    }

    // Polls as the main window does (the refresh leaves Fresh bytes Clean)
    // and returns what the watch gave, if anything.
    std::optional<SettingsBytes> PollUntilRead(int maxCycles = 3000)
    {
        EcuMirror& m = ecu.Mirror();
        std::optional<SettingsBytes> got;
        for (int i = 0; i < maxCycles && (i == 0 || m.AnyReadPending()); ++i) {
            ecu.PollCycle();
            if (auto image = watch.AfterPollCycle(m)) {
                EXPECT_FALSE(got) << "a second completed read in one";
                got = image;
            }
            m.CleanAllFresh();
        }
        return got;
    }

    std::unique_ptr<EcuSimulator> sim;
    TBigECU ecu;
    FullReadWatch watch;
};

TEST_F(FullReadWatchTest,
       AWholeReadGivesTheImageAsReadOnceAndASecondIdenticalReadAddsNoRestorePoint)
{
    QTemporaryDir dir;
    const RestorePoints points(dir.path());
    EcuMirror& m = ecu.Mirror();
    Raw(m).MarkAll(ReadPending);
    const auto first = PollUntilRead();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, sim->Memory());
    EXPECT_TRUE(points.Save(*first).saved);

    // A change the ECU reports reads one block again: no whole read.
    for (int i = 0; i < 20; ++i) {
        ecu.PollCycle();
        EXPECT_FALSE(watch.AfterPollCycle(m));
        m.CleanAllFresh();
    }

    Raw(m).MarkAll(ReadPending);  // "Read All"
    const auto second = PollUntilRead();
    ASSERT_TRUE(second);
    EXPECT_FALSE(points.Save(*second).saved);
    EXPECT_EQ(points.List().size(), 1u);
}

TEST_F(FullReadWatchTest, AnEditDuringTheReadIsNotInTheImageAsRead)
{
    EcuMirror& m = ecu.Mirror();
    Raw(m).MarkAll(ReadPending);
    std::optional<SettingsBytes> got;
    std::optional<std::uint8_t> readValue;
    for (int i = 0; i < 3000 && !got; ++i) {
        ecu.PollCycle();
        got = watch.AfterPollCycle(m);
        m.CleanAllFresh();
        // The first block has arrived: the tuner edits a byte of it.
        if (!readValue && m.State(0) == Clean) {
            readValue = m.Byte(0);
            Raw(m).SetByte(0, static_cast<std::uint8_t>(*readValue ^ 0xFF));
            Raw(m).SetState(0, WritePending);
        }
    }
    ASSERT_TRUE(got);
    ASSERT_TRUE(readValue);
    EXPECT_EQ((*got)[0], *readValue);
    EXPECT_EQ(m.Byte(0), *readValue ^ 0xFF);
}

TEST_F(FullReadWatchTest, AReadAbandonedForAFileGivesNothing)
{
    EcuMirror& m = ecu.Mirror();
    Raw(m).MarkAll(ReadPending);
    for (int i = 0; i < 10; ++i) {
        ecu.PollCycle();
        EXPECT_FALSE(watch.AfterPollCycle(m));
        m.CleanAllFresh();
    }
    EXPECT_TRUE(watch.Watching());
    Raw(m).MarkAll(WritePending);  // a file was loaded
    ecu.PollCycle();
    EXPECT_FALSE(watch.AfterPollCycle(m));
    EXPECT_FALSE(watch.Watching());
}

}  // namespace
