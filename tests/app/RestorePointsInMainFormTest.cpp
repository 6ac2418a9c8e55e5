// Restore points in the running program against the simulated ECU: the
// start-up read keeps one and an identical read none, a folder that cannot
// be written is said in the status line's tooltip while the program goes
// on, and a restore point loaded from its window and written returns the
// ECU to that state; "Compare with File ..." names what differs.
#include "app/Preferences.h"
#include "app/mainUnit.h"
#include "files/ComparisonWindow.h"
#include "files/RestorePointsWindow.h"
#include "files/SettingsFileActions.h"
#include "pages/PowerCutPage.h"
#include "sim/EcuSimulator.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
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
    std::unique_ptr<TMainForm> Form()
    {
        MainFormOptions options;
        options.port = sim->PtyPath();
        options.startupDialogue = false;
        options.restorePointFolder = folder;
        auto form = std::make_unique<TMainForm>(options);
        form->FormsCreate();
        form->ECUPoll->stop();
        return form;
    }

    static void TickUntil(TMainForm& form, const std::function<bool()>& done, int maxTicks = 3000)
    {
        for (int i = 0; i < maxTicks && !done(); ++i) form.ECUPollTimer();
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
    EXPECT_EQ(form->Ecu().Mirror().CountStates().writePending, kImageSize);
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

}  // namespace
