// Nothing lost by a slip, and the link says what it is doing, on the main
// window on a 1600 × 1000 desktop: Exit and Open offer to save the file's
// changes, another port is chosen only when the tuner agrees while an ECU
// answers, the serial dialogue is in the Port menu, windows open where they
// were left (the gauges first where they hide neither the grid nor the fast
// tuner), file dialogues start in the folder last used, the port is shown by
// name and a progress bar with the time left runs during large transfers.
#include "app/MainMenu.h"
#include "app/Preferences.h"
#include "app/SerialSelect.h"
#include "app/WindowPlaces.h"
#include "app/mainUnit.h"
#include "files/SettingsFile.h"
#include "files/SettingsFileActions.h"
#include "maps/FastTuneUnit.h"
#include "maps/TextMapPanel.h"
#include "maps/TuningTab.h"
#include "monitor/DataLogActions.h"
#include "monitor/gaugeForm.h"
#include "pages/PowerCutPage.h"
#include "sim/EcuSimulator.h"
#include "support/MainFormOnSim.h"
#include "support/NextBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

const QString kMissingPort = QStringLiteral("/dev/ostrel-test-no-such-port");

std::string S(const QString& s) { return s.toStdString(); }

class SlipsTest : public testing::Test {
protected:
    // At the normal pace (fast transfers off), a transfer spans many ticks.
    void SetUp() override
    {
        Preferences::OpenKey()->clear();
        Preferences::OpenKey()->setValue(QStringLiteral("FastTransfers"), QStringLiteral("0"));
    }

    std::unique_ptr<TMainForm> Form(const QString& port, const QString& caption = {})
    {
        MainFormOptions options;
        options.port = port;
        options.portCaption = caption;
        options.startupDialogue = false;
        auto form = std::make_unique<TMainForm>(options);
        form->FormsCreate();
        form->ECUPoll->stop();
        return form;
    }

    // A settings file opened in form, then one change not saved.
    void OpenAndChange(TMainForm& form, const QString& path)
    {
        SettingsBytes image{};
        image.fill(0);
        ASSERT_TRUE(SaveSettingsFile(path, image).isEmpty());
        FilePrompts prompts = FilePrompts::Standard();
        prompts.chooseOpenFile = [path](QWidget*, const FileDialogSpec&) { return path; };
        prompts.askSaveChanges = [this](QWidget*, const QString& text) {
            asked.push_back(text);
            return saveChoice;
        };
        form.Files().SetPrompts(prompts);
        ASSERT_TRUE(form.Files().OpenSettings());
        form.PowerCutSheet->Rev1High->setValue(7100);
        ASSERT_TRUE(form.Files().Modified());
    }

    std::vector<QString> asked;
    SaveChoice saveChoice = SaveChoice::Cancel;
    QTemporaryDir dir;
};

TEST_F(SlipsTest, ExitOffersToSaveTheFilesChangesAndCancelKeepsTheWindow)
{
    struct Case {
        SaveChoice choice;
        bool closes;
        bool saved;
    };
    const Case cases[] = {
        {SaveChoice::Cancel, false, false},
        {SaveChoice::Discard, true, false},
        {SaveChoice::Save, true, true},
    };
    const QString path = dir.filePath(QStringLiteral("tune.ecu"));
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        auto form = Form(kMissingPort);
        OpenAndChange(*form, path);
        form->show();
        form->RefreshAll();  // as the next poll does
        EXPECT_TRUE(form->isWindowModified()) << "the title marks the change";
        asked.clear();
        saveChoice = c.choice;

        // With no port the edits are not written either: that question
        // follows, and is answered "Exit Without Saving".
        NextBox exitUnwritten(QMessageBox::Discard);
        EXPECT_EQ(form->close(), c.closes);
        EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("Save changes to tune.ecu?")}));
        EXPECT_EQ(form->isVisible(), !c.closes);
        const SettingsFileLoad load = LoadSettingsFile(path);
        ASSERT_EQ(load.kind, SettingsFileLoad::Kind::CurrentFormat);
        EXPECT_EQ(load.Image()[4314] | (load.Image()[4315] << 8), c.saved ? 7100 : 0);
    }
}

TEST_F(SlipsTest, AnotherPortIsChosenOnlyWhenTheTunerAgreesWhileAnEcuAnswers)
{
    EcuSimulator sim;
    QString error;
    ASSERT_TRUE(sim.Start(&error)) << S(error);
    auto form = Form(sim.PtyPath(), QStringLiteral("Simulated ECU"));
    EcuMirror& m = form->Ecu().Mirror();
    ASSERT_TRUE(mainformonsim::TickUntil(*form, [&] { return m.Has(EcuResponding); }));
    EXPECT_EQ(S(form->PortLabel->text()), "Port: Simulated ECU");

    {
        NextBox no(QMessageBox::No);
        form->Menu().ComItems[4]->trigger();
        EXPECT_TRUE(no.text.contains(QStringLiteral("An ECU is answering on Simulated ECU")))
            << S(no.text);
        EXPECT_TRUE(no.text.contains(QStringLiteral("Switch to COM5?"))) << S(no.text);
    }
    EXPECT_TRUE(m.Has(PortOpen));
    EXPECT_EQ(form->Ecu().PortName(), sim.PtyPath());
    EXPECT_FALSE(form->Menu().ComItems[4]->isChecked());

    {
        NextBox yes(QMessageBox::Yes);
        form->Menu().ClosePortItem->trigger();
        EXPECT_TRUE(yes.text.contains(QStringLiteral("Close the port?"))) << S(yes.text);
    }
    EXPECT_FALSE(m.Has(PortOpen));
    EXPECT_TRUE(form->PortLabel->text().isEmpty());

    // No ECU answers now: the port is chosen without a question. The Port
    // menu names the simulated ECU's port as the tuner knows it.
    emit form->Menu().PortMenu->aboutToShow();
    QAction* simItem = nullptr;
    for (QAction* item : form->Menu().PortItems())
        if (TMainMenu::PortNameOf(item) == sim.PtyPath())
            simItem = item;
    ASSERT_NE(simItem, nullptr);
    EXPECT_EQ(S(simItem->text()), "Simulated ECU");
    NextBox none(QMessageBox::Yes);
    simItem->trigger();
    EXPECT_TRUE(none.text.isEmpty()) << S(none.text);
    EXPECT_TRUE(m.Has(PortOpen));
}

TEST_F(SlipsTest, TheSerialDialogueOpensFromThePortMenuAtAnyTime)
{
    auto form = Form(kMissingPort);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = QApplication::activeModalWidget() == form->SelectSerialForm;
        form->SelectSerialForm->reject();
    });
    form->Menu().SelectSerialItem->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(S(form->Menu().SelectSerialItem->text()), "Select Serial Port ...");
}

TEST_F(SlipsTest, AProgressBarWithTheTimeLeftRunsDuringReadAllWriteAllAndOpen)
{
    EcuSimulator sim;
    QString error;
    ASSERT_TRUE(sim.Start(&error)) << S(error);
    auto form = Form(sim.PtyPath());
    form->show();
    EcuMirror& m = form->Ecu().Mirror();
    ASSERT_TRUE(
        mainformonsim::TickUntil(*form, [&] { return mainformonsim::NothingPending(*form); }));
    mainformonsim::Tick(*form);
    EXPECT_FALSE(form->TransferBar->isVisible());

    // A file that differs from the ECU in a whole map: an Open after a whole
    // read sends only what differs.
    const QString file = dir.filePath(QStringLiteral("tune.ecu"));
    auto other = m.SettingsImage();
    for (int k = 0; k < 1024; k += 2) other[k] ^= 0x04;
    ASSERT_TRUE(SaveSettingsFile(file, other).isEmpty());
    FilePrompts prompts = FilePrompts::Standard();
    prompts.chooseOpenFile = [file](QWidget*, const FileDialogSpec&) { return file; };
    form->Files().SetPrompts(prompts);

    const std::pair<const char*, std::function<void()>> transfers[] = {
        {"Read All", [&] { form->ReadButton->click(); }},
        {"Write All", [&] { form->WriteButton->click(); }},
        {"Open", [&] { ASSERT_TRUE(form->Files().OpenSettings()); }},
    };
    for (const auto& [name, start] : transfers) {
        SCOPED_TRACE(name);
        const QString statusBefore = form->StatusLabel->text();
        start();
        mainformonsim::Tick(*form);
        mainformonsim::Tick(*form);
        ASSERT_TRUE(form->TransferBar->isVisible());
        // The status text goes on as before; the bar stands beside it.
        EXPECT_TRUE(form->StatusLabel->text().contains(QStringLiteral("settings (")))
            << S(form->StatusLabel->text());
        int seen = form->TransferBar->value();
        bool estimated = false;
        while (form->TransferBar->isVisible() && !mainformonsim::NothingPending(*form)) {
            mainformonsim::Tick(*form);
            EXPECT_GE(form->TransferBar->value(), seen);
            seen = form->TransferBar->value();
            estimated =
                estimated || form->TransferBar->format().contains(QStringLiteral(" s left"));
        }
        EXPECT_TRUE(estimated) << S(form->TransferBar->format());
        mainformonsim::Tick(*form);
        EXPECT_FALSE(form->TransferBar->isVisible());
        EXPECT_EQ(S(statusBefore), "ECU connected");
    }
}

TEST_F(SlipsTest, WindowsOpenWhereTheyWereLeft)
{
    QRect mainPlace;
    QPoint gaugePlace;
    {
        auto form = Form(kMissingPort);
        form->show();
        form->setGeometry(60, 50, 1000, 720);
        QApplication::processEvents();
        mainPlace = form->geometry();
        form->Menu().GaugesItem->trigger();
        form->Gauge->move(1100, 500);
        gaugePlace = form->Gauge->pos();
        ASSERT_TRUE(form->close());
    }
    EXPECT_FALSE(Preferences::ReadWindowPlace(QStringLiteral("MainForm")).isEmpty());
    auto again = Form(kMissingPort);
    EXPECT_EQ(again->geometry().size(), mainPlace.size());
    again->show();
    EXPECT_EQ(again->geometry(), mainPlace);
    again->Menu().GaugesItem->trigger();
    EXPECT_EQ(again->Gauge->pos(), gaugePlace);
}

TEST_F(SlipsTest, TheGaugesFirstOpenWhereTheyHideNeitherTheGridNorTheFastTuner)
{
    auto form = Form(kMissingPort);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->Menu().FastTunerItem->trigger();
    form->FastTuneForm->move(form->frameGeometry().right() + 1, 0);
    QApplication::processEvents();
    form->Menu().GaugesItem->trigger();
    QApplication::processEvents();
    const QWidget* grid = form->MapSheet->Panel2;
    const QRect gridRect(grid->mapToGlobal(QPoint(0, 0)), grid->size());
    const QRect gauges = form->Gauge->frameGeometry();
    EXPECT_FALSE(gauges.intersects(gridRect));
    EXPECT_FALSE(gauges.intersects(form->FastTuneForm->frameGeometry()));
    EXPECT_TRUE(form->screen()->availableGeometry().contains(gauges));
}

TEST(FirstClearPlace, BesideTheMainWindowElseACornerElseWhereItHidesLeast)
{
    const QRect screen(0, 0, 1600, 1000);
    const QSize gauge(300, 400);
    struct Case {
        QRect main;
        std::vector<QRect> clear;
        QPoint expected;
    };
    const Case cases[] = {
        // Room to the right of the main window.
        {{0, 0, 1100, 900}, {{10, 400, 1080, 480}}, {1100, 0}},
        // The main window on the right: its left side.
        {{500, 100, 1100, 900}, {{510, 500, 1080, 480}}, {200, 100}},
        // Full screen: the top right corner, above the grid.
        {{0, 0, 1600, 1000}, {{10, 420, 1580, 570}}, {1300, 0}},
        // The grid takes the top, a fast tuner the bottom right: bottom left.
        {{0, 0, 1600, 1000}, {{10, 0, 1580, 560}, {1200, 560, 400, 440}}, {0, 600}},
        // Nowhere clear: the candidate that hides least.
        {{0, 0, 1600, 1000}, {{0, 0, 1600, 990}}, {1300, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstClearPlace(gauge, screen, c.main, c.clear), c.expected)
            << c.main.x() << "," << c.main.y();
}

TEST_F(SlipsTest, FileDialoguesStartInTheFolderLastUsedAndTheLogDialogueSuggestsANameWithTheTime)
{
    QString kept = dir.path();
    std::vector<std::pair<QString, QString>> remembered;
    FolderMemory memory{
        [&](const QString& kind) { return kind == "csv" ? kept : QString(); },
        [&](const QString& kind, const QString& folder) { remembered.emplace_back(kind, folder); }};
    const FilePrompts prompts = FilePrompts::Standard(memory);
    const QDateTime when(QDate(2025, 3, 14), QTime(9, 15, 2));
    EXPECT_EQ(S(DataLogActions::SuggestedLogName(when)), "ostrel-log-2025-03-14-091502.csv");

    QString startedIn;
    QStringList proposed;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        startedIn = dialog->directory().absolutePath();
        proposed = dialog->selectedFiles();
        static_cast<QDialog*>(dialog)->accept();
    });
    const QString chosen = prompts.chooseSaveFile(nullptr, DataLogActions::LogDialogSpec(when));
    EXPECT_EQ(startedIn, QDir(kept).absolutePath());
    ASSERT_EQ(proposed.size(), 1);
    EXPECT_EQ(S(QFileInfo(proposed[0]).fileName()), "ostrel-log-2025-03-14-091502.csv");
    EXPECT_EQ(QFileInfo(chosen).fileName(), QStringLiteral("ostrel-log-2025-03-14-091502.csv"));
    ASSERT_EQ(remembered.size(), 1u);
    EXPECT_EQ(remembered[0].first, QStringLiteral("csv"));
    EXPECT_EQ(QDir(remembered[0].second).absolutePath(), QDir(kept).absolutePath());

    // The program keeps them in the preferences, kind by kind.
    Preferences::LastFolders().remember(QStringLiteral("ecu"), QStringLiteral("/tunes"));
    EXPECT_EQ(S(Preferences::ReadLastFolder(QStringLiteral("ecu"))), "/tunes");
    EXPECT_TRUE(Preferences::ReadLastFolder(QStringLiteral("csv")).isEmpty());
}

}  // namespace
