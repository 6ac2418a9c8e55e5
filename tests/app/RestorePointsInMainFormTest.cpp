// Restore points in the running program against the simulated ECU: the
// start-up read keeps one and an identical read none; whatever else the
// folder holds (restore points dated in the future, corrupt and foreign
// files named like them, another copy's of the same second) the program
// keeps what it should, removes only its own and shows the one it kept last
// first; edits made during a Read All are not in its restore point; a
// folder that cannot be written is said in the status line's tooltip while
// the program goes on; a restore point loaded from its window and written
// returns the ECU to that state; "Compare with File ..." names what differs.
#include "app/EditActions.h"
#include "app/Preferences.h"
#include "app/mainUnit.h"
#include "files/ComparisonWindow.h"
#include "files/RestorePointsWindow.h"
#include "files/SettingsFileActions.h"
#include "maps/MapModel.h"
#include "maps/TuningTab.h"
#include "pages/PowerCutPage.h"
#include "pages/RoadSpeedPage.h"
#include "sim/EcuSimulator.h"
#include "support/MainFormOnSim.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

constexpr int kRev1HighRegister = 4314 / 2;

class RestorePointsInMainFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        Preferences::OpenKey()->clear();
        EcuSimulatorOptions options;
        auto tune = EcuSimulator::DefaultTune();
        tune[4112] &= ~3;  // open loop: the ECU learns nothing between reads
        options.memory = tune;
        sim = std::make_unique<EcuSimulator>(options);
        QString error;
        ASSERT_TRUE(sim->Start(&error)) << error.toStdString();
        folder = dir.filePath(QStringLiteral("restore-points"));
    }

    // Past the start-up dialogue, with the timer stopped so ticks are the
    // test's own; the first read is under way.
    std::unique_ptr<TMainForm> Form() { return mainformonsim::Open(*sim, folder); }

    static void TickUntil(TMainForm& form, const std::function<bool()>& done)
    {
        mainformonsim::TickUntil(form, done, 3000);
    }
    static void TickUntilRead(TMainForm& form)
    {
        TickUntil(form, [&] { return !form.Ecu().Mirror().AnyReadPending(); });
    }

    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<EcuSimulator> sim;
};

TEST_F(RestorePointsInMainFormTest, TheStartupReadKeepsOneAndAnIdenticalReadNone)
{
    auto form = Form();
    const RestorePoints points(folder);
    EXPECT_TRUE(points.List().empty());
    TickUntilRead(*form);
    ASSERT_EQ(points.List().size(), 1u);
    EXPECT_EQ(LoadSettingsFile(points.List()[0].path).Image(), sim->Memory());
    EXPECT_EQ(form->RestorePointProblem(), QString());

    form->ReadButtonClick();
    TickUntilRead(*form);
    EXPECT_EQ(points.List().size(), 1u);

    // The ECU now holds another rev limit: the next whole read is kept.
    sim->SetRegister(kRev1HighRegister, 7250);
    form->ReadButtonClick();
    TickUntilRead(*form);
    ASSERT_EQ(points.List().size(), 2u);
    EXPECT_EQ(LoadSettingsFile(points.List()[0].path).Image(), sim->Memory());
}

TEST_F(RestorePointsInMainFormTest, AFolderThatCannotBeWrittenIsToldInTheTooltipAndTheProgramGoesOn)
{
    QFile blocker(folder);  // a plain file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    folder += QStringLiteral("/inside");
    auto form = Form();
    form->show();
    TickUntilRead(*form);
    EXPECT_TRUE(form->RestorePointProblem().startsWith(QStringLiteral("No restore point kept: ")))
        << form->RestorePointProblem().toStdString();
    TickUntil(*form, [&] { return form->StatusLabel->text() == QStringLiteral("ECU connected"); });
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("ECU connected"));
    EXPECT_TRUE(form->StatusLabel->toolTip().contains(form->RestorePointProblem()));

    // Reads and edits go on as before.
    sim->SetRegister(kRev1HighRegister, 7250);
    form->ReadButtonClick();
    TickUntilRead(*form);
    EXPECT_EQ(form->Ecu().Mirror().Word(4314), 7250);
    EXPECT_FALSE(form->ExitRequested());
}

TEST_F(RestorePointsInMainFormTest, ARestorePointLoadedAndWrittenReturnsTheEcuToThatState)
{
    auto form = Form();
    TickUntilRead(*form);
    const auto before = sim->Memory();

    // A bad day: the ECU's rev limit and a fuel cell are replaced, and the
    // next read keeps that too.
    sim->SetRegister(kRev1HighRegister, 9900);
    sim->SetRegister(10, 0x1234);
    form->ReadButtonClick();
    TickUntilRead(*form);

    TRestorePointsForm window(form->Ecu().Mirror(), form->Files(), folder, form.get());
    ASSERT_EQ(window.Points().size(), 2u);
    EXPECT_EQ(window.PointList->topLevelItem(0)->text(1), QStringLiteral("none"));
    EXPECT_EQ(window.PointList->topLevelItem(1)->text(1), QStringLiteral("2"));

    window.PointList->setCurrentItem(window.PointList->topLevelItem(1));
    window.CompareButtonClick();
    ASSERT_NE(window.Comparison(), nullptr);
    const QTreeWidget* diffs = window.Comparison()->Differences;
    ASSERT_EQ(diffs->topLevelItemCount(), 2);
    EXPECT_EQ(diffs->topLevelItem(0)->text(0), QStringLiteral("Fuel 1"));
    const QTreeWidgetItem* rev = diffs->topLevelItem(1);
    EXPECT_EQ(rev->text(0), QStringLiteral("Power Cut"));
    ASSERT_EQ(rev->childCount(), 1);
    EXPECT_EQ(rev->child(0)->text(0), QStringLiteral("Safety / Soft Rev Limit (RPM)"));
    EXPECT_EQ(rev->child(0)->text(1),
              QStringLiteral("%1 RPM").arg(before[4314] | (before[4315] << 8)));
    EXPECT_EQ(rev->child(0)->text(2), QStringLiteral("9900 RPM"));

    window.LoadButtonClick();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // The ECU was just read whole: only the two settings that differ go.
    EXPECT_EQ(form->Ecu().Mirror().CountStates().writePending, 4);
    EXPECT_EQ(form->PowerCutSheet->Rev1High->value(), before[4314] | (before[4315] << 8));
    TickUntil(*form, [&] { return form->Ecu().Mirror().CountStates().writePending == 0; });
    EXPECT_EQ(sim->Memory(), before);
    // "Save" does not overwrite the restore point: it asks for a name.
    EXPECT_TRUE(form->Files().FileName().isEmpty());
}

TEST_F(RestorePointsInMainFormTest, CompareWithFileNamesWhatDiffersAndTouchesNothing)
{
    auto form = Form();
    TickUntilRead(*form);
    auto file = sim->Memory();
    file[4314] = static_cast<std::uint8_t>(file[4314] + 100);
    const QString path = dir.filePath(QStringLiteral("other.ecu"));
    ASSERT_EQ(SaveSettingsFile(path, file), QString());

    FilePrompts prompts = FilePrompts::Standard();
    prompts.chooseOpenFile = [&](QWidget*, const FileDialogSpec&) { return path; };
    form->Files().SetPrompts(prompts);
    const auto image = form->Ecu().Mirror().SettingsImage();
    TComparisonForm* shown = form->Files().CompareWithFile();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("other.ecu compared with now"));
    EXPECT_EQ(shown->Summary->text(), QStringLiteral("1 setting differs (1 byte)."));
    ASSERT_EQ(shown->Differences->topLevelItemCount(), 1);
    EXPECT_EQ(shown->Differences->topLevelItem(0)->child(0)->text(0),
              QStringLiteral("Safety / Soft Rev Limit (RPM)"));
    EXPECT_EQ(form->Ecu().Mirror().SettingsImage(), image);
    EXPECT_EQ(form->Ecu().Mirror().CountStates().writePending, 0);
    shown->close();
}

// A file of the given bytes, modified at kept.
void Put(const QString& path, const QByteArray& bytes, const QDateTime& kept)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    ASSERT_TRUE(file.flush());  // the last write would date it now
    ASSERT_TRUE(file.setFileTime(kept, QFileDevice::FileModificationTime));
}

QByteArray Bytes(const SettingsBytes& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.data()), kImageSize);
}

SettingsBytes Pattern(int seed)
{
    SettingsBytes image{};
    for (int k = 0; k < kImageSize; ++k) image[k] = static_cast<std::uint8_t>(k * 7 + seed);
    return image;
}

QString Name(const QDateTime& when, int n = 1)
{
    const QString stamp = when.toUTC().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return n == 1 ? stamp + QStringLiteral(".ecu") : QStringLiteral("%1_%2.ecu").arg(stamp).arg(n);
}

// Every file in the folder by name, with its bytes.
std::map<QString, QByteArray> Contents(const QString& folder)
{
    std::map<QString, QByteArray> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            out[name] = file.readAll();
    }
    return out;
}

// Folders as the start-up read finds them. Each keeps exactly the restore
// points it should, removes nothing that is not the program's own, and the
// Restore Points window shows the one the program kept last first, selected.
TEST_F(RestorePointsInMainFormTest, EachFolderKeepsWhatItShouldAndShowsTheNewestFirst)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime ahead = now.addYears(4);
    const QDateTime later = QDateTime(QDate(2099, 12, 31), QTime(23, 0), QTimeZone::utc());
    struct Case {
        const char* folder;
        // Fills the folder; the ECU holds ecu. Returns the file expected
        // first in the list when the read keeps none.
        std::function<QString(const QDir& at, const QByteArray& ecu)> fill;
        bool keepsOne;  // the read is kept as a new restore point
        int points;     // restore points afterwards
        QStringList gone = {};
    };
    const Case cases[] = {
        {"200 restore points dated years ahead, a foreign file named like one dated before them",
         [&](const QDir& at, const QByteArray&) {
             for (int i = 0; i < RestorePoints::kKept; ++i)
                 Put(at.filePath(Name(ahead.addSecs(60 * i))), Bytes(Pattern(i)),
                     ahead.addSecs(60 * i));
             Put(at.filePath(Name(ahead.addSecs(-60))), QByteArray(2048, '\x5a'),
                 ahead.addSecs(-60));
             return QString();
         },
         true,
         RestorePoints::kKept,
         {Name(ahead)}},
        {"a corrupt restore point named later, kept before the newest",
         [&](const QDir& at, const QByteArray& ecu) {
             Put(at.filePath(Name(later)), Bytes(Pattern(3)), now.addDays(-1));
             Put(at.filePath(Name(now.addSecs(-3600))), ecu, now.addSecs(-3600));
             return Name(now.addSecs(-3600));
         },
         false, 2},
        {"a corrupt restore point named and kept later",
         [&](const QDir& at, const QByteArray& ecu) {
             Put(at.filePath(Name(now.addSecs(-3600))), ecu, now.addSecs(-3600));
             Put(at.filePath(Name(later)), Bytes(Pattern(3)), later);
             return QString();
         },
         true, 3},
        {"foreign files named like restore points, dated later",
         [&](const QDir& at, const QByteArray& ecu) {
             Put(at.filePath(Name(now.addSecs(-3600))), ecu, now.addSecs(-3600));
             Put(at.filePath(Name(later)), QByteArray(), later);
             Put(at.filePath(Name(later, 2)), QByteArray(2048, '\x01'), later);
             Put(at.filePath(Name(later, 3)), ecu + QByteArray(1, '\0'), later);
             Put(at.filePath(Name(later, 4)), ecu.left(kImageSize - 1), later);
             at.mkdir(Name(later, 5));
             return Name(now.addSecs(-3600));
         },
         false, 1},
        {"another copy of the program keeping its own in these seconds",
         [&](const QDir& at, const QByteArray&) {
             for (int t = 0; t < 6; ++t)
                 for (int n = 1; n <= 2; ++n)
                     Put(at.filePath(Name(now.addSecs(t), n)), Bytes(Pattern(10 * t + n)), now);
             return QString();
         },
         true, 13},
    };
    // A case that fails stops there and lets the next one run.
    const auto check = [&](const Case& c) {
        QTemporaryDir caseDir;
        folder = caseDir.path();
        const QByteArray ecu = Bytes(sim->Memory());
        const QString first = c.fill(QDir(folder), ecu);
        const auto before = Contents(folder);

        auto form = Form();
        TickUntilRead(*form);
        EXPECT_EQ(form->RestorePointProblem(), QString());
        const auto after = Contents(folder);
        for (const auto& [name, bytes] : before) {
            if (c.gone.contains(name)) {
                EXPECT_EQ(after.count(name), 0u) << name.toStdString();
                continue;
            }
            ASSERT_EQ(after.count(name), 1u) << name.toStdString() << " was removed";
            EXPECT_EQ(after.at(name), bytes) << name.toStdString() << " was changed";
        }
        QStringList added;
        for (const auto& [name, bytes] : after)
            if (!before.count(name))
                added << name;
        ASSERT_EQ(added.size(), c.keepsOne ? 1 : 0) << added.join(' ').toStdString();

        const std::vector<RestorePoint> list = RestorePoints(folder).List();
        ASSERT_EQ(static_cast<int>(list.size()), c.points);
        const QString newest = c.keepsOne ? added.front() : first;
        EXPECT_EQ(QFileInfo(list.front().path).fileName(), newest);
        EXPECT_EQ(after.at(newest), ecu);

        TRestorePointsForm window(form->Ecu().Mirror(), form->Files(), folder, form.get());
        ASSERT_EQ(window.PointList->topLevelItemCount(), c.points);
        EXPECT_EQ(window.PointList->currentItem(), window.PointList->topLevelItem(0));
        EXPECT_EQ(window.Points().front().path, list.front().path);
        EXPECT_EQ(window.PointList->topLevelItem(0)->text(1), QStringLiteral("none"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        check(c);
    }
}

// Edits of every kind made while a Read All is under way, before and after
// the read brought their bytes in: the restore point holds what the ECU held
// when the read began, and the edits reach the ECU all the same; with fast
// transfers too.
TEST_F(RestorePointsInMainFormTest, EditsDuringAReadAllAreNotInItsRestorePoint)
{
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast transfers" : "one run a tick");
        QTemporaryDir caseDir;
        folder = caseDir.path();
        auto form = Form();
        form->Ecu().SetFastTransfers(fast);
        TickUntilRead(*form);
        ASSERT_EQ(RestorePoints(folder).List().size(), 1u);
        EcuMirror& m = form->Ecu().Mirror();
        auto settle = [&] {
            TickUntil(*form, [&] { return mainformonsim::NothingPending(*form); });
        };
        auto endOfAction = [] { QCoreApplication::processEvents(); };
        auto pageUp = [&](int kind) {
            form->MapSheet->FuelIgnitionChoice->setCurrentIndex(kind);
            emit form->MapSheet->FuelIgnitionChoice->activated(kind);
            form->MapSheet->MapKeyDown(Qt::Key_Escape, Qt::NoModifier);
            form->MapSheet->MapKeyDown(Qt::Key_Right, Qt::ShiftModifier);
            form->MapSheet->MapKeyDown(Qt::Key_Down, Qt::ShiftModifier);
            endOfAction();
            form->MapSheet->MapKeyDown(Qt::Key_PageUp, Qt::NoModifier);
            endOfAction();
        };
        // A step for Undo to take back: the ECU holds the new rev limit.
        const int rev = form->PowerCutSheet->Rev1High->value();
        form->PowerCutSheet->Rev1High->setValue(rev + 250);
        endOfAction();
        settle();
        ASSERT_EQ(sim->Memory()[4314] | sim->Memory()[4315] << 8, rev + 250);

        form->ReadButtonClick();
        const SettingsBytes held = sim->Memory();
        // Before the read brings the bytes in.
        const bool used = form->VSSSheet->UseM1->isChecked();
        form->VSSSheet->UseM1->click();
        endOfAction();
        pageUp(Ignition1);
        form->Menu().UndoItem->trigger();  // the PgUp
        // After it did, and on either side of it.
        TickUntil(*form, [&] { return m.State(MapCellOffset(Fuel1, 0, 0)) == Clean; });
        pageUp(Fuel1);
        for (int i = 0; i < 3; ++i) form->Menu().UndoItem->trigger();  // back to the start
        pageUp(Ignition2);
        TickUntilRead(*form);
        settle();

        EXPECT_EQ(form->RestorePointProblem(), QString());
        const std::vector<RestorePoint> list = RestorePoints(folder).List();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(LoadSettingsFile(list.front().path).Image(), held);
        // The ECU took every edit: the rev limit, the tick box and Fuel 1
        // back as they were, Ignition 2 raised.
        const SettingsBytes ecu = sim->Memory();
        EXPECT_EQ(ecu, m.SettingsImage());
        EXPECT_EQ(ecu[4314] | ecu[4315] << 8, rev);
        EXPECT_EQ((ecu[4410] & 0x01) != 0, used);
        const int cell = MapCellOffset(Ignition2, 0, 0);
        EXPECT_GT(ecu[cell], held[cell]);

        TRestorePointsForm window(m, form->Files(), folder, form.get());
        ASSERT_EQ(window.Points().size(), 2u);
        EXPECT_EQ(window.Points().front().path, list.front().path);
        EXPECT_EQ(window.PointList->currentItem(), window.PointList->topLevelItem(0));
        EXPECT_NE(window.PointList->topLevelItem(0)->text(1), QStringLiteral("none"));
    }
}

}  // namespace
