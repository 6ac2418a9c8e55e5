// Restore points: one file per whole read, none for a read identical to the
// newest, the newest 200 kept in the order they were written (a clock set
// back included), two writers in one second each keeping theirs, a folder
// that cannot be written reported and survived; and the watch that gives a
// completed read of the whole memory as the ECU held it, edits made during
// the read or not, against the simulated ECU.
#include "files/RestorePoints.h"
#include "link/ECUBridge.h"
#include "sim/EcuSimulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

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

// The modification time of a file, as another clock would have set it.
void Date(const QString& path, const QDateTime& kept)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(kept, QFileDevice::FileModificationTime));
}

TEST(RestorePoints, AClockSetBackStillKeepsTheNewestTwoHundredWritten)
{
    QTemporaryDir dir;
    const RestorePoints points(dir.path());
    // Kept while the clock ran years ahead.
    const QDateTime ahead = QDateTime::currentDateTimeUtc().addYears(5);
    std::vector<QString> future;
    for (int i = 0; i < RestorePoints::kKept; ++i) {
        const auto r = points.Save(Pattern(static_cast<std::uint8_t>(i)), ahead.addSecs(60 * i));
        ASSERT_TRUE(r.saved) << i;
        Date(r.path, ahead.addSecs(60 * i));
        future.push_back(r.path);
    }

    std::vector<QString> written;
    for (int i = 0; i < 3; ++i) {
        const auto r = points.Save(Pattern(static_cast<std::uint8_t>(100 + i)));
        ASSERT_TRUE(r.saved) << i;
        EXPECT_TRUE(r.error.isEmpty());
        written.push_back(r.path);
        EXPECT_EQ(points.List().front().path, r.path) << "the one written last is the newest";
    }
    const std::vector<RestorePoint> list = points.List();
    ASSERT_EQ(static_cast<int>(list.size()), RestorePoints::kKept);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list[i].path, written[2 - i]);
    EXPECT_EQ(list[3].path, future.back());
    EXPECT_EQ(list.back().path, future[3]);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(QFileInfo::exists(future[i])) << i;
    // A read like the one written last keeps none, whatever the dates say.
    EXPECT_FALSE(points.Save(Pattern(102)).saved);
}

TEST(RestorePoints, TwoWritersInTheSameSecondEachKeepTheirs)
{
    QTemporaryDir dir;
    constexpr int kEach = 30;
    const QDateTime when = At(0);
    std::atomic<bool> go = false;
    std::atomic<int> failed = 0;
    auto writer = [&](int firstSeed) {
        const RestorePoints points(dir.path());  // each program its own
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kEach; ++i)
            if (!points.Save(Pattern(static_cast<std::uint8_t>(firstSeed + i)), when).saved)
                ++failed;
    };
    std::thread a(writer, 0);
    std::thread b(writer, 100);
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(failed, 0);

    // Every image in a file of its own, and nothing else left in the folder.
    std::set<SettingsBytes> images;
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files.size(), 2 * kEach) << files.join(QLatin1Char(' ')).toStdString();
    for (const RestorePoint& p : RestorePoints(dir.path()).List())
        images.insert(LoadSettingsFile(p.path).Image());
    std::set<SettingsBytes> expected;
    for (int i = 0; i < kEach; ++i) {
        expected.insert(Pattern(static_cast<std::uint8_t>(i)));
        expected.insert(Pattern(static_cast<std::uint8_t>(100 + i)));
    }
    EXPECT_EQ(images, expected);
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
    m.MarkAll(ReadPending);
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

    m.MarkAll(ReadPending);  // "Read All"
    const auto second = PollUntilRead();
    ASSERT_TRUE(second);
    EXPECT_FALSE(points.Save(*second).saved);
    EXPECT_EQ(points.List().size(), 1u);
}

TEST_F(FullReadWatchTest, AnEditDuringTheReadIsNotInTheImageAsRead)
{
    EcuMirror& m = ecu.Mirror();
    m.MarkAll(ReadPending);
    std::optional<SettingsBytes> got;
    std::optional<std::uint8_t> readValue;
    for (int i = 0; i < 3000 && !got; ++i) {
        ecu.PollCycle();
        got = watch.AfterPollCycle(m);
        m.CleanAllFresh();
        // The first block has arrived: the tuner edits a byte of it.
        if (!readValue && m.State(0) == Clean) {
            readValue = m.Byte(0);
            m.SetByte(0, static_cast<std::uint8_t>(*readValue ^ 0xFF));
            m.SetState(0, WritePending);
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
    m.MarkAll(ReadPending);
    for (int i = 0; i < 10; ++i) {
        ecu.PollCycle();
        EXPECT_FALSE(watch.AfterPollCycle(m));
        m.CleanAllFresh();
    }
    EXPECT_TRUE(watch.Watching());
    m.MarkAll(WritePending);  // a file was loaded
    ecu.PollCycle();
    EXPECT_FALSE(watch.AfterPollCycle(m));
    EXPECT_FALSE(watch.Watching());
}

}  // namespace
