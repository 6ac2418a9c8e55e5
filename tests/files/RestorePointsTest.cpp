// Restore points: one file per whole read, none for a read identical to the
// newest, the newest 200 kept in the order they were written (a clock set
// back included), two writers in one second each keeping theirs, a folder
// that cannot be written reported and survived; and the watch that gives a
// completed read of the whole memory as the ECU held it, edits made during
// the read or not, against the simulated ECU.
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

#include <atomic>
#include <set>
#include <thread>
#include <tuple>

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

    // "Read All": every byte to be read, and the watch told.
    void ReadAll()
    {
        ecu.Mirror().ReadAll();
        watch.Start();
    }

    // One tick as the main window runs it (the refresh leaves Fresh bytes
    // Clean); what the watch said of it.
    std::optional<FullReadWatch::End> Tick()
    {
        EcuMirror& m = ecu.Mirror();
        ecu.PollCycle();
        auto end = watch.AfterPollCycle(m);
        m.CleanAllFresh();
        return end;
    }

    // Ticks until the read ended and nothing is pending; how it ended.
    std::optional<FullReadWatch::End> TickUntilRead(int maxTicks = 3000)
    {
        std::optional<FullReadWatch::End> end;
        for (int i = 0; i < maxTicks; ++i) {
            if (auto e = Tick()) {
                EXPECT_FALSE(end) << "a read ended twice";
                end = e;
            }
            const StateCounts c = ecu.Mirror().CountStates();
            if (end && c.readPending == 0 && c.writePending == 0)
                break;
        }
        return end;
    }

    // The tuner sets byte k to v, whatever its state (as a tick box or an
    // Undo does).
    void Edit(int k, std::uint8_t v) { ecu.Mirror().StoreByte(k, v); }

    std::unique_ptr<EcuSimulator> sim;
    TBigECU ecu;
    FullReadWatch watch;
};

TEST_F(FullReadWatchTest,
       AWholeReadGivesTheImageAsReadOnceAndASecondIdenticalReadAddsNoRestorePoint)
{
    QTemporaryDir dir;
    const RestorePoints points(dir.path());
    ReadAll();
    const auto first = TickUntilRead();
    ASSERT_TRUE(first && first->image);
    EXPECT_EQ(*first->image, sim->Memory());
    EXPECT_TRUE(points.Save(*first->image).saved);

    // A change the ECU reports reads one block again: no whole read.
    sim->SetRegister(kImageSize / 4, 0x1234);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(Tick());
    EXPECT_EQ(ecu.Mirror().Word(kImageSize / 2), 0x1234);

    ReadAll();
    const auto second = TickUntilRead();
    ASSERT_TRUE(second && second->image);
    EXPECT_TRUE(points.Save(*second->image).saved);
    ReadAll();
    const auto third = TickUntilRead();
    ASSERT_TRUE(third && third->image);
    EXPECT_FALSE(points.Save(*third->image).saved);
    EXPECT_EQ(points.List().size(), 2u);
}

// Edits before the read brought the byte in (the whole memory, a register's
// one byte, a run of both bytes of registers across a read's length, the
// last byte) and after it: the image holds the ECU's values, the ECU the
// edits.
TEST_F(FullReadWatchTest, EditsDuringTheReadAreNotInTheImageAndTheEcusValuesAre)
{
    EcuMirror& m = ecu.Mirror();
    ReadAll();
    const SettingsBytes held = sim->Memory();
    std::vector<int> edited = {4410, kImageSize - 1};
    for (int k = 2000; k < 2000 + 3 * 52; k += 3) edited.push_back(k);
    const auto other = [&](int k) { return static_cast<std::uint8_t>(held[k] ^ 0x01); };
    for (int k : edited) Edit(k, other(k));
    bool editedAfter = false;
    std::optional<FullReadWatch::End> end;
    for (int i = 0; i < 3000 && !end; ++i) {
        end = Tick();
        if (!editedAfter && m.State(0) == Clean) {
            Edit(0, other(0));  // brought in already
            edited.push_back(0);
            editedAfter = true;
        }
    }
    ASSERT_TRUE(end);
    ASSERT_TRUE(end->image) << end->failure.toStdString();
    EXPECT_EQ(*end->image, held);
    while (m.CountStates().writePending > 0) Tick();
    for (int k : edited) EXPECT_EQ(sim->Memory()[k], other(k)) << k;
}

// Nothing is written while the whole read runs: the edit waits for the ECU's
// value of its byte, and of every other.
TEST_F(FullReadWatchTest, EditsWaitForTheWholeRead)
{
    ReadAll();
    Edit(4410, 1);
    Edit(kImageSize - 1, 2);
    const int writesBefore = sim->Stats().writes;
    std::optional<FullReadWatch::End> end;
    for (int i = 0; i < 3000 && !end; ++i) {
        end = Tick();
        if (!end)
            EXPECT_EQ(sim->Stats().writes, writesBefore) << "a write during the read";
    }
    ASSERT_TRUE(end && end->image);
    for (int i = 0; i < 20 && ecu.Mirror().CountStates().writePending > 0; ++i) Tick();
    EXPECT_EQ(sim->Memory()[4410], 1);
    EXPECT_EQ(sim->Memory()[kImageSize - 1], 2);
}

// A read that a file or Write All replaced keeps none and says why; one
// whose reads an Open dropped and its cancelled dialogue took up again
// completes.
TEST_F(FullReadWatchTest, AReadReplacedKeepsNoneAndSaysWhyOneResumedCompletes)
{
    const EcuMirror::Image file{};
    const std::tuple<const char*, std::function<void(EcuMirror&)>, bool> cases[] = {
        {"Write All", [](EcuMirror& m) { m.WriteAll(); }, false},
        {"a file loaded", [&](EcuMirror& m) { m.StoreImage(file, QStringLiteral("Open"), {}); },
         false},
        {"an Open",
         [&](EcuMirror& m) {
             m.DropPendingReads();
             m.StoreImage(file, QStringLiteral("Open"), {});
         },
         false},
        {"an Open cancelled", [](EcuMirror& m) { m.ResumeReads(m.DropPendingReads()); }, true},
        // The main window's Open drops the read whether or not a file comes.
        {"an Open that loaded nothing", [](EcuMirror& m) { m.DropPendingReads(); }, false},
    };
    for (const auto& [name, abandon, completes] : cases) {
        SCOPED_TRACE(name);
        EcuMirror& m = ecu.Mirror();
        ReadAll();
        for (int i = 0; i < 10; ++i) EXPECT_FALSE(Tick());
        EXPECT_TRUE(watch.Watching());
        abandon(m);
        const std::optional<FullReadWatch::End> end = TickUntilRead();
        EXPECT_FALSE(watch.Watching());
        ASSERT_TRUE(end);
        EXPECT_EQ(end->image.has_value(), completes);
        EXPECT_EQ(end->failure.isEmpty(), completes);
        while (m.CountStates().writePending > 0) Tick();
        // Whatever ended the read, edits go out again.
        Edit(4410, static_cast<std::uint8_t>(sim->Memory()[4410] ^ 0x11));
        const std::uint8_t edited = m.Byte(4410);
        for (int i = 0; i < 50 && m.CountStates().writePending > 0; ++i) Tick();
        EXPECT_EQ(sim->Memory()[4410], edited);
    }
}

}  // namespace
