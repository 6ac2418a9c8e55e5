// The main window on real widgets: start-up from the stored preferences, the
// modal start-up dialogue that follows the first read of the simulated ECU
// (over a real pseudo-terminal), ports that fail or go away, the poll timer's
// interval and guard, the status line and the small windows.
#include "app/AboutUnit.h"
#include "app/Logo.h"
#include "app/Preferences.h"
#include "app/SerialSelect.h"
#include "app/Startup.h"
#include "app/StatusLine.h"
#include "app/debugUnit.h"
#include "app/mainUnit.h"
#include "files/SettingsFileActions.h"
#include "maps/ImageView.h"
#include "maps/MapModel.h"
#include "maps/TuningTab.h"
#include "monitor/DataLogActions.h"
#include "pages/CorrectionsPage.h"
#include "pages/IdlePage.h"
#include "pages/PowerCutPage.h"
#include "sim/EcuSimulator.h"
#include "support/MainFormOnSim.h"
#include "support/RawMirror.h"

#include "support/NextBox.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <source_location>

namespace {

const QString kMissingPort = QStringLiteral("/dev/ostrel-test-no-such-port");

class MainFormTest : public testing::Test {
protected:
    // The tests of the normal pace run with fast transfers off; the one of
    // fast transfers starts from no choice stored.
    void SetUp() override
    {
        Preferences::OpenKey()->clear();
        Preferences::OpenKey()->setValue(QStringLiteral("FastTransfers"), QStringLiteral("0"));
    }

    static void Store(const QString& name, const QString& value)
    {
        Preferences::OpenKey()->setValue(name, value);
    }
    static QString Stored(const QString& name)
    {
        return Preferences::OpenKey()->value(name).toString();
    }

    // A simulated ECU answering at full speed, so a full read takes about a
    // second with a short poll period.
    EcuSimulator& StartSim()
    {
        sim = std::make_unique<EcuSimulator>();
        QString error;
        EXPECT_TRUE(sim->Start(&error)) << error.toStdString();
        return *sim;
    }

    // Runs FormsCreate. While the start-up dialogue is up, whileUp runs once
    // (after the dialogue is shown) and watch runs every 5 ms; the dialogue is
    // left with "Exit" at the deadline so a failing case cannot hang.
    void RunStartup(TMainForm& form, const std::function<void(TStartupDialogue&)>& whileUp = {},
                    const std::function<void(TStartupDialogue&)>& watch = {},
                    int deadlineMs = 20000)
    {
        bool started = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TStartupDialogue* d = form.StartupDialogue;
            if (!d->isVisible())
                return;
            if (watch)
                watch(*d);
            if (!started) {
                started = true;
                if (whileUp)
                    whileUp(*d);
            }
        });
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&] {
            timedOut = true;
            form.StartupDialogue->reject();
        });
        poll.start();
        deadline.start(deadlineMs);
        form.FormsCreate();
    }

    // Past the start-up dialogue, with the timer stopped so ticks are the
    // test's own.
    std::unique_ptr<TMainForm> ManualForm(const QString& port)
    {
        MainFormOptions options;
        options.port = port;
        options.startupDialogue = false;
        auto form = std::make_unique<TMainForm>(options);
        form->FormsCreate();
        form->ECUPoll->stop();
        return form;
    }

    // Ticks until done holds; not holding after maxTicks fails the test at
    // the caller's line.
    static void TickUntil(TMainForm& form, const std::function<bool()>& done, int maxTicks = 2000,
                          std::source_location where = std::source_location::current())
    {
        for (int i = 0; i < maxTicks && !done(); ++i) mainformonsim::Tick(form);
        if (!done())
            ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                << "condition not reached in " << maxTicks << " ticks";
    }

    std::unique_ptr<EcuSimulator> sim;
    bool timedOut = false;
};

TEST_F(MainFormTest, FirstRunUsesTheDefaultsAndExitEndsWithoutTheMainWindow)
{
    TMainForm form;
    QString shown;
    RunStartup(form, [&](TStartupDialogue& d) {
        shown = d.StatusText->text();
        EXPECT_EQ(form.PollPeriod(), 100);
        EXPECT_EQ(form.Ecu().PortName(), QStringLiteral("COM1"));
        d.ExitButton->click();
    });
    EXPECT_FALSE(timedOut);
    // COM1 may or may not exist on the machine; no ECU answers on it.
    EXPECT_TRUE(shown == QStringLiteral("No port open")
                || shown == QStringLiteral("No ECU connected"))
        << shown.toStdString();
    EXPECT_TRUE(form.ExitRequested());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.ECUPoll->isActive());
    EXPECT_FALSE(form.Ecu().Mirror().Has(PortOpen));
    EXPECT_TRUE(form.Menu().Modbus100Item->isChecked());
    EXPECT_FALSE(form.Menu().Modbus500Item->isChecked());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ostrel"));
    EXPECT_EQ(form.PageControl->currentIndex(), TMainForm::kMapSheet);
}

TEST_F(MainFormTest, StoredPollPeriodIsUsedAndTicksNeitherMode)
{
    Store(QStringLiteral("PollPeriod"), QStringLiteral("250"));
    Store(QStringLiteral("ComPort"), kMissingPort);
    auto form = ManualForm({});
    EXPECT_EQ(form->PollPeriod(), 250);
    EXPECT_EQ(form->ECUPoll->interval(), 250);
    EXPECT_FALSE(form->Menu().Modbus100Item->isChecked());
    EXPECT_FALSE(form->Menu().Modbus500Item->isChecked());

    form->Menu().Modbus500Item->trigger();
    EXPECT_EQ(form->PollPeriod(), 500);
    EXPECT_EQ(Stored(QStringLiteral("PollPeriod")), QStringLiteral("500"));
    EXPECT_EQ(Stored(QStringLiteral("Protocol")), QStringLiteral("MODBUS"));
    EXPECT_TRUE(form->Menu().Modbus500Item->isChecked());
    EXPECT_FALSE(form->Menu().Modbus100Item->isChecked());
}

TEST_F(MainFormTest, GarbledPreferencesStillStart)
{
    Store(QStringLiteral("PollPeriod"), QStringLiteral("fast please"));
    Store(QStringLiteral("ComPort"), QString());
    auto form = ManualForm({});
    EXPECT_EQ(form->PollPeriod(), 100);
    EXPECT_TRUE(form->Menu().Modbus100Item->isChecked());
    EXPECT_EQ(form->Ecu().PortName(), QStringLiteral("COM1"));
}

TEST_F(MainFormTest, UnreadablePreferenceFileStillStarts)
{
    const QString path = Preferences::OpenKey()->fileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly)) << path.toStdString();
    QByteArray bytes;
    for (int i = 0; i < 512; ++i) bytes.append(static_cast<char>((i * 37) % 256));
    junk.write(bytes);
    junk.close();
    auto form = ManualForm({});
    EXPECT_EQ(form->PollPeriod(), 100);
    EXPECT_TRUE(form->Menu().Modbus100Item->isChecked());
}

TEST_F(MainFormTest, PortThatCannotBeOpenedLeavesNoPortOpenAndTellsWhy)
{
    Store(QStringLiteral("ComPort"), kMissingPort);
    TMainForm form;
    QString label;
    QString problem;
    RunStartup(form, [&](TStartupDialogue& d) {
        label = d.StatusText->text();
        problem = d.PortProblem->isVisible() ? d.PortProblem->text() : QString();
        QTest::keyClick(&d, Qt::Key_Escape);  // Escape is "Exit"
    });
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(form.ExitRequested());
    EXPECT_EQ(label, QStringLiteral("No port open"));
    EXPECT_TRUE(problem.contains(kMissingPort)) << problem.toStdString();
    EXPECT_FALSE(form.Ecu().LastOpenError().isEmpty());
    EXPECT_TRUE(problem.contains(form.Ecu().LastOpenError()));
    EXPECT_EQ(Stored(QStringLiteral("ComPort")), kMissingPort);
}

TEST_F(MainFormTest, StartupDialogueFollowsTheFirstReadAndClosesWhenItIsComplete)
{
    EcuSimulator& ecu = StartSim();
    Store(QStringLiteral("PollPeriod"), QStringLiteral("2"));
    Store(QStringLiteral("ComPort"), QStringLiteral("COM7"));
    MainFormOptions options;
    options.port = ecu.PtyPath();
    TMainForm form(options);
    QStringList seen;
    RunStartup(form, {}, [&](TStartupDialogue& d) {
        if (seen.isEmpty() || seen.back() != d.StatusText->text())
            seen << d.StatusText->text();
    });
    ASSERT_FALSE(timedOut) << seen.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(form.ExitRequested());
    EXPECT_FALSE(form.Ecu().Mirror().AnyReadPending());
    EXPECT_TRUE(seen.filter(QStringLiteral("Reading settings (")).size() >= 2)
        << seen.join(QStringLiteral(" | ")).toStdString();

    const auto memory = ecu.Memory();
    const EcuMirror& m = form.Ecu().Mirror();
    // The fuel maps may learn meanwhile; the rest of the memory must match.
    for (int k = 2048; k < kImageSize; ++k) ASSERT_EQ(m.Byte(k), memory[k]) << "ImageOffset " << k;

    // The pages took what arrived: the Power Cut page shows the ECU's rev
    // limit and left its bytes Clean.
    EXPECT_EQ(form.PowerCutSheet->Rev1High->value(), memory[4314] | (memory[4315] << 8));
    EXPECT_EQ(m.State(4314), Clean);
    EXPECT_EQ(m.State(4315), Clean);
    EXPECT_EQ(form.CorrectionsSheet->MapCutoff->value(), memory[4329] * 2);
    EXPECT_EQ(m.State(4329), Clean);

    form.show();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form.StatusLabel->text() == QStringLiteral("ECU connected"); }, 5000))
        << form.StatusLabel->text().toStdString();
    EXPECT_EQ(form.EcuInfoLabel->text(), QStringLiteral("Vardex v1"));
    // The port of the command line is not stored, but it is ticked.
    EXPECT_EQ(Stored(QStringLiteral("ComPort")), QStringLiteral("COM7"));
    bool ticked = false;
    for (QAction* item : form.Menu().PortItems())
        ticked = ticked || (item->isChecked() && TMainMenu::PortNameOf(item) == ecu.PtyPath());
    EXPECT_TRUE(ticked);
}

TEST_F(MainFormTest, StartupDialogueClosesAtTheNextPollAfterAFileWasLoaded)
{
    Store(QStringLiteral("ComPort"), kMissingPort);
    const auto tune = EcuSimulator::DefaultTune();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tune.ecu"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(tune.data()), kImageSize);
    file.close();

    TMainForm form;
    FilePrompts prompts = FilePrompts::Standard();
    QWidget* dialogueParent = nullptr;
    prompts.chooseOpenFile = [&](QWidget* parent, const FileDialogSpec&) {
        dialogueParent = parent;
        return path;
    };
    form.Files().SetPrompts(prompts);
    bool stillUpAfterLoad = false;
    RunStartup(
        form,
        [&](TStartupDialogue& d) {
            d.LoadButton->click();
            stillUpAfterLoad = d.isVisible();
        },
        {}, 5000);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(stillUpAfterLoad);
    EXPECT_EQ(dialogueParent, form.StartupDialogue);
    EXPECT_FALSE(form.ExitRequested());
    EXPECT_EQ(form.Ecu().Mirror().SettingsImage(), tune);
    EXPECT_EQ(form.Ecu().Mirror().CountStates().writePending, kImageSize);
}

TEST_F(MainFormTest, StartupReadGoesOnWhenNoFileWasLoaded)
{
    Store(QStringLiteral("ComPort"), kMissingPort);
    QTemporaryDir dir;
    const QString shortFile = dir.filePath(QStringLiteral("short.ecu"));
    QFile file(shortFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, '\1'));
    file.close();

    for (const QString& chosen : {QString(), shortFile}) {
        TMainForm form;
        FilePrompts prompts = FilePrompts::Standard();
        prompts.chooseOpenFile = [&](QWidget*, const FileDialogSpec&) { return chosen; };
        prompts.notifyCancelOnly = [](QWidget*, const QString&) {};
        form.Files().SetPrompts(prompts);
        int readPendingAfter = -1;
        int ticks = 0;
        int intervalAtSecondTick = -1;
        bool upAtSecondTick = false;
        QMetaObject::Connection watch;
        RunStartup(form, [&](TStartupDialogue& d) {
            d.LoadButton->click();
            readPendingAfter = form.Ecu().Mirror().CountStates().readPending;
            // Two ticks at the silent interval: the dialogue must stay up.
            // Connected after the form's own handler, this runs after each tick.
            watch = QObject::connect(form.ECUPoll, &QTimer::timeout, &d, [&] {
                if (++ticks != 2)
                    return;
                intervalAtSecondTick = form.ChosenPollInterval();
                upAtSecondTick = d.isVisible();
                d.ExitButton->click();
            });
        });
        QObject::disconnect(watch);
        EXPECT_FALSE(timedOut);
        EXPECT_EQ(readPendingAfter, kImageSize) << chosen.toStdString();
        EXPECT_EQ(ticks, 2) << chosen.toStdString();
        EXPECT_EQ(intervalAtSecondTick, TMainForm::kSilentPollPeriod) << chosen.toStdString();
        EXPECT_TRUE(upAtSecondTick) << chosen.toStdString();
        EXPECT_TRUE(form.ExitRequested()) << chosen.toStdString();
    }
}

TEST_F(MainFormTest, SerialDialogueFromTheStartupDialogueChoosesThePortAndProtocol)
{
    EcuSimulator& ecu = StartSim();
    Store(QStringLiteral("ComPort"), kMissingPort);
    Store(QStringLiteral("PollPeriod"), QStringLiteral("500"));
    TMainForm form;
    int presetItem = -1;
    bool serialClosed = false;
    bool portOpen = false;
    RunStartup(form, [&](TStartupDialogue& d) {
        QTimer::singleShot(0, [&] {
            TSelectSerialForm* s = form.SelectSerialForm;
            presetItem = s->ProtocolChoice->currentIndex();
            // Choosing item 0 acts as "MODBus Mode (100ms)" at once.
            s->ProtocolChoice->setCurrentIndex(0);
            s->ProtocolChoiceChange(0);
            s->PortButtonClick(ecu.PtyPath());
        });
        d.SerialButton->click();
        serialClosed = !form.SelectSerialForm->isVisible();
        portOpen = form.Ecu().Mirror().Has(PortOpen);
        d.ExitButton->click();
    });
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(serialClosed);
    EXPECT_TRUE(portOpen);
    EXPECT_EQ(presetItem, 1);
    EXPECT_EQ(form.PollPeriod(), 100);
    EXPECT_TRUE(form.Menu().Modbus100Item->isChecked());
    EXPECT_FALSE(form.Menu().Modbus500Item->isChecked());
    // A port chosen by the user that opened is remembered.
    EXPECT_EQ(Stored(QStringLiteral("ComPort")), ecu.PtyPath());
}

TEST_F(MainFormTest, ChoosingAPortThatDoesNotOpenKeepsTheStoredPortAndReselectingWorks)
{
    EcuSimulator& ecu = StartSim();
    Store(QStringLiteral("ComPort"), QStringLiteral("COM3"));
    auto form = ManualForm(ecu.PtyPath());
    ASSERT_TRUE(form->Ecu().Mirror().Has(PortOpen));

    form->SelectPort(kMissingPort);
    EXPECT_FALSE(form->Ecu().Mirror().Has(PortOpen));
    EXPECT_EQ(Stored(QStringLiteral("ComPort")), QStringLiteral("COM3"));
    for (QAction* item : form->Menu().PortItems())
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("No port open"));
    EXPECT_TRUE(form->StatusLabel->toolTip().contains(kMissingPort));

    form->SelectPort(ecu.PtyPath());
    EXPECT_TRUE(form->Ecu().Mirror().Has(PortOpen));
    EXPECT_TRUE(form->StatusLabel->toolTip().isEmpty());
    TickUntil(*form, [&] { return form->StatusLabel->text() == QStringLiteral("ECU connected"); });
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("ECU connected"));

    // Closing the port an ECU answers on asks first.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Yes)->click();
    });
    form->Menu().ClosePortItem->trigger();
    EXPECT_FALSE(form->Ecu().Mirror().Has(PortOpen));
    EXPECT_FALSE(form->Menu().ClosePortItem->isChecked());
    EXPECT_TRUE(form->StatusLabel->toolTip().isEmpty());
}

// Choosing a poll period starts an open line again at the new timing, but
// never reopens a port the tuner closed.
TEST_F(MainFormTest, PollPeriodChoiceKeepsAClosedPortClosed)
{
    EcuSimulator& ecu = StartSim();
    auto form = ManualForm(ecu.PtyPath());
    ASSERT_TRUE(form->Ecu().Mirror().Has(PortOpen));
    form->Menu().Modbus500Item->trigger();
    EXPECT_TRUE(form->Ecu().Mirror().Has(PortOpen));

    form->Menu().ClosePortItem->trigger();
    ASSERT_FALSE(form->Ecu().Mirror().Has(PortOpen));
    form->Menu().Modbus100Item->trigger();
    EXPECT_FALSE(form->Ecu().Mirror().Has(PortOpen));
    EXPECT_EQ(form->PollPeriod(), 100);
}

TEST_F(MainFormTest, PortMenuListsTheCommandLinePortAndSelectsIt)
{
    EcuSimulator& ecu = StartSim();
    auto form = ManualForm(ecu.PtyPath());
    form->Menu().ClosePortItem->trigger();
    ASSERT_FALSE(form->Ecu().Mirror().Has(PortOpen));

    emit form->Menu().PortMenu->aboutToShow();
    QAction* item = nullptr;
    for (QAction* a : form->Menu().PortItems())
        if (TMainMenu::PortNameOf(a) == ecu.PtyPath())
            item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(form->Ecu().Mirror().Has(PortOpen));
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(Stored(QStringLiteral("ComPort")).isEmpty());  // this run only

    // Rebuilding the menu keeps the tick on the open port.
    emit form->Menu().PortMenu->aboutToShow();
    int ticked = 0;
    for (QAction* a : form->Menu().PortItems()) ticked += a->isChecked() ? 1 : 0;
    EXPECT_EQ(ticked, 1);
}

TEST_F(MainFormTest, PortHeldByAnotherProgramIsRefusedUntilItIsFree)
{
    EcuSimulator& ecu = StartSim();
    auto holder = std::make_unique<QSerialPort>(ecu.PtyPath());
    ASSERT_TRUE(holder->open(QIODevice::ReadWrite));
    auto form = ManualForm(ecu.PtyPath());
    EXPECT_FALSE(form->Ecu().Mirror().Has(PortOpen));
    mainformonsim::Tick(*form);
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("No port open"));
    EXPECT_TRUE(form->StatusLabel->toolTip().contains(ecu.PtyPath()));

    holder.reset();
    form->SelectPort(ecu.PtyPath());
    EXPECT_TRUE(form->Ecu().Mirror().Has(PortOpen));
    TickUntil(*form, [&] { return form->StatusLabel->text() == QStringLiteral("ECU connected"); });
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("ECU connected"));
}

TEST_F(MainFormTest, TimerPollsOnceASecondWhileTheEcuIsSilent)
{
    EcuSimulator& ecu = StartSim();
    Store(QStringLiteral("PollPeriod"), QStringLiteral("100"));
    ecu.SetSilent(true);
    auto form = ManualForm(ecu.PtyPath());
    mainformonsim::Tick(*form);
    EXPECT_EQ(form->ECUPoll->interval(), TMainForm::kSilentPollPeriod);
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("No ECU connected"));
    EXPECT_TRUE(form->EcuInfoLabel->text().isEmpty());

    ecu.SetSilent(false);
    mainformonsim::Tick(*form);  // the interval is chosen before this tick's poll
    EXPECT_EQ(form->ECUPoll->interval(), TMainForm::kSilentPollPeriod);
    mainformonsim::Tick(*form);
    EXPECT_EQ(form->ECUPoll->interval(), 100);
}

// "Fast Transfers" is on for a user who never chose, and a choice is
// remembered; while it is on and bytes are pending the next tick follows at
// once, and the poll period comes back when all is done.
TEST_F(MainFormTest, FastTransfersAreRememberedAndTickAtOnceWhileBytesArePending)
{
    EcuSimulator& ecu = StartSim();
    Preferences::OpenKey()->remove(QStringLiteral("FastTransfers"));
    {
        auto fresh = ManualForm(ecu.PtyPath());
        EXPECT_TRUE(fresh->Menu().FastTransfersItem->isChecked());
        EXPECT_TRUE(fresh->Ecu().FastTransfers());
    }
    Preferences::OpenKey()->setValue(QStringLiteral("FastTransfers"), QStringLiteral("0"));
    auto form = ManualForm(ecu.PtyPath());
    EXPECT_FALSE(form->Menu().FastTransfersItem->isChecked());
    EXPECT_FALSE(form->Ecu().FastTransfers());
    form->Menu().FastTransfersItem->trigger();
    EXPECT_TRUE(form->Ecu().FastTransfers());
    EXPECT_EQ(Stored(QStringLiteral("FastTransfers")), QStringLiteral("1"));

    EcuMirror& m = form->Ecu().Mirror();
    mainformonsim::Tick(*form);
    ASSERT_TRUE(m.Has(EcuResponding));
    EXPECT_EQ(form->ECUPoll->interval(), 0);
    TickUntil(
        *form, [&] { return !m.AnyReadPending(); }, 158);
    EXPECT_FALSE(m.AnyReadPending());
    EXPECT_TRUE(m.SettingsImage() == ecu.Memory());
    mainformonsim::Tick(*form);
    EXPECT_EQ(form->ECUPoll->interval(), 100);

    auto again = ManualForm(ecu.PtyPath());
    EXPECT_TRUE(again->Menu().FastTransfersItem->isChecked());
    EXPECT_TRUE(again->Ecu().FastTransfers());
    again->Menu().FastTransfersItem->trigger();
    EXPECT_EQ(Stored(QStringLiteral("FastTransfers")), QStringLiteral("0"));
}

TEST_F(MainFormTest, TickNestedInARunningTickSkipsItsPoll)
{
    EcuSimulator& ecu = StartSim();
    MainFormOptions options;
    options.port = ecu.PtyPath();
    TMainForm form(options);
    int requestsBefore = -1;
    int requestsAfter = -1;
    int statusUpdatesInNested = 0;
    bool inNested = false;
    RunStartup(form, [&](TStartupDialogue& d) {
        // While the dialogue is up only ticks ask it for the port problem, so
        // the hook runs inside a tick's RefreshAll: a tick from there is nested.
        StartupHooks hooks;
        hooks.portProblem = [&]() -> QString {
            if (requestsBefore < 0) {
                requestsBefore = ecu.Stats().requests;
                inNested = true;
                form.ECUPollTimer();
                inNested = false;
                requestsAfter = ecu.Stats().requests;
                QTimer::singleShot(0, &d, &QDialog::reject);
            } else if (inNested) {
                ++statusUpdatesInNested;
            }
            return {};
        };
        d.SetHooks(std::move(hooks));
    });
    ASSERT_GE(requestsBefore, 0);
    EXPECT_EQ(requestsAfter, requestsBefore);
    EXPECT_EQ(statusUpdatesInNested, 0);
}

TEST_F(MainFormTest, StatusLineShowsProgressAndLogging)
{
    EcuSimulator& ecu = StartSim();
    auto form = ManualForm(ecu.PtyPath());
    TickUntil(*form, [&] { return form->StatusLabel->text() == QStringLiteral("ECU connected"); });
    ASSERT_EQ(form->StatusLabel->text(), QStringLiteral("ECU connected"));

    QTemporaryDir dir;
    FilePrompts prompts = FilePrompts::Standard();
    prompts.chooseSaveFile = [&](QWidget*, const FileDialogSpec&) {
        return dir.filePath(QStringLiteral("drive.csv"));
    };
    form->DataLog().SetPrompts(prompts);
    form->Menu().LogItem->trigger();
    ASSERT_TRUE(form->Logging());
    mainformonsim::Tick(*form);
    EXPECT_TRUE(form->StatusLabel->text().startsWith(
        QStringLiteral("ECU connected - Logging to drive.csv: 0 s, ")))
        << form->StatusLabel->text().toStdString();
    EXPECT_FALSE(form->Menu().LogItem->isEnabled()) << "one log at a time";
    form->Menu().StopLogItem->trigger();
    mainformonsim::Tick(*form);
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("ECU connected"));
    EXPECT_TRUE(form->Menu().LogItem->isEnabled());
    QFile log(dir.filePath(QStringLiteral("drive.csv")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count('\n'), 2);  // the header and one line

    form->WriteButton->click();
    mainformonsim::Tick(*form);
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Updating settings (0%)"));

    form->ReadButton->click();
    EXPECT_EQ(form->Ecu().Mirror().CountStates().readPending, kImageSize);
    mainformonsim::Tick(*form);  // the live read clears the write flags
    mainformonsim::Tick(*form);
    EXPECT_TRUE(form->StatusLabel->text().startsWith(QStringLiteral("Reading settings (")))
        << form->StatusLabel->text().toStdString();
}

TEST_F(MainFormTest, ReadAllReplacesAStaleImageWithTheEcusValues)
{
    EcuSimulator& ecu = StartSim();
    auto form = ManualForm(ecu.PtyPath());
    EcuMirror& m = form->Ecu().Mirror();
    TickUntil(*form, [&] { return !m.AnyReadPending(); });
    const int k = 4400;
    const std::uint8_t ecuValue = ecu.Memory()[k];
    Raw(m).SetByte(k, static_cast<std::uint8_t>(ecuValue ^ 0x5A));
    Raw(m).SetState(k, Clean);
    form->ReadButtonClick();
    TickUntil(*form, [&] { return !m.AnyReadPending(); });
    EXPECT_EQ(m.Byte(k), ecuValue);
}

// While the port is away the ECU is replaced by one holding other settings.
// Once it answers everything is read again: the window shows and saves what
// it holds, and the edit made meanwhile goes out with its register's other
// byte as that ECU has it.
TEST_F(MainFormTest, PortThatGoesAwayIsReportedAndTheNextEcuIsReadAgain)
{
    EcuSimulator& ecu = StartSim();
    auto form = ManualForm(ecu.PtyPath());
    EcuMirror& m = form->Ecu().Mirror();
    TickUntil(*form, [&] { return !m.AnyReadPending(); });
    const int k = 4400;
    const std::uint8_t edited = static_cast<std::uint8_t>(ecu.Memory()[k] ^ 0x5A);

    ecu.Stop();
    Raw(m).SetByte(k, edited);
    Raw(m).SetState(k, WritePending);
    TickUntil(
        *form, [&] { return !m.Has(PortOpen); }, 10);
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("No port open"));
    EXPECT_TRUE(form->StatusLabel->toolTip().contains(QStringLiteral("went away")))
        << form->StatusLabel->toolTip().toStdString();
    EXPECT_EQ(m.State(k), WritePending);

    EcuSimulatorOptions other;
    other.memory = EcuSimulator::DefaultTune();
    auto& image = *other.memory;
    constexpr int kRevLimit = 4314;  // the soft rev limit, a word on the Power Cut page
    const int revLimit = (image[kRevLimit] | image[kRevLimit + 1] << 8) == 6800 ? 6100 : 6800;
    image[kRevLimit] = static_cast<std::uint8_t>(revLimit & 0xFF);
    image[kRevLimit + 1] = static_cast<std::uint8_t>(revLimit >> 8);
    image[k + 1] ^= 0x33;  // the other byte of the edited register
    for (int i = 0; i < 512; ++i) image[1024 + i] ^= static_cast<std::uint8_t>(i + 1);  // Fuel 2
    EcuSimulator second(other);
    QString error;
    ASSERT_TRUE(second.Start(&error)) << error.toStdString();
    form->SelectPort(second.PtyPath());
    ASSERT_TRUE(m.Has(PortOpen));
    mainformonsim::Tick(*form);
    EXPECT_TRUE(form->StatusLabel->text().startsWith(QStringLiteral("Reading")))
        << form->StatusLabel->text().toStdString();
    EXPECT_EQ(second.Stats().writes, 0) << "nothing written before the read";
    // This ECU holds other settings: the tuner is asked, and sends the edit.
    const NextBox send(QMessageBox::Yes, 30000);
    TickUntil(*form, [&] { return !m.WholeReadUnderWay(); });
    EXPECT_EQ(second.Stats().writes, 0) << "nothing written before the whole read";
    TickUntil(*form,
              [&] { return m.CountStates().readPending + m.CountStates().writePending == 0; });
    EXPECT_TRUE(send.text.contains(QStringLiteral("settings differ"))) << send.text.toStdString();
    EXPECT_TRUE(send.text.contains(QStringLiteral("Soft Rev Limit"))
                || send.text.contains(QStringLiteral("Fuel 2")))
        << send.text.toStdString();
    mainformonsim::Tick(*form);  // the pages show the last run read

    const auto memory = second.Memory();
    EXPECT_EQ(memory[k], edited);
    EXPECT_EQ(memory[k + 1], image[k + 1]);
    EXPECT_TRUE(m.SettingsImage() == memory) << "the window holds what the ECU holds";
    EXPECT_EQ(form->PowerCutSheet->Rev1High->value(), revLimit);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("second.ecu"));
    FilePrompts prompts = FilePrompts::Standard();
    prompts.chooseSaveFile = [&](QWidget*, const FileDialogSpec&) { return path; };
    form->Files().SetPrompts(prompts);
    form->Files().SaveSettingsAs();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    ASSERT_EQ(bytes.size(), kImageSize);
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(),
                           reinterpret_cast<const std::uint8_t*>(bytes.constData())))
        << "the file holds what the ECU holds";
}

// Closing with edits not yet written asks, whatever the link's state, and
// offers to save the settings first: "Cancel" and a save that does not
// happen keep the window; a save or "Exit Without Saving" lets it close.
TEST_F(MainFormTest, ClosingWithEditsNotYetWrittenAsksAndOffersToSave)
{
    enum class Link { Answering, Silent, NoPort };
    const struct {
        const char* name;
        Link link;
        QMessageBox::StandardButton button;
        bool chooseFile;  // for "Save to File...": a file is chosen (or the dialogue cancelled)
        bool closes;
    } cases[] = {
        {"answering, cancel", Link::Answering, QMessageBox::Cancel, false, false},
        {"answering, exit", Link::Answering, QMessageBox::Discard, false, true},
        {"silent, cancel", Link::Silent, QMessageBox::Cancel, false, false},
        {"silent, save", Link::Silent, QMessageBox::Save, true, true},
        {"silent, save dialogue cancelled", Link::Silent, QMessageBox::Save, false, false},
        {"no port, exit", Link::NoPort, QMessageBox::Discard, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EcuSimulator& ecu = StartSim();
        auto form = ManualForm(ecu.PtyPath());
        EcuMirror& m = form->Ecu().Mirror();
        Raw(m).MarkAll(Clean);  // no whole read needed here
        TickUntil(
            *form, [&] { return m.Has(EcuResponding); }, 10);
        form->show();
        if (c.link == Link::Silent) {
            ecu.SetSilent(true);
            TickUntil(
                *form, [&] { return !m.Has(EcuResponding); }, 10);
        } else if (c.link == Link::NoPort) {
            form->SelectPort(QStringLiteral("Close"));
        }
        const std::uint8_t edited = static_cast<std::uint8_t>(m.Byte(4400) ^ 1);
        Raw(m).SetByte(4400, edited);
        Raw(m).SetState(4400, WritePending);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("unwritten.ecu"));
        FilePrompts prompts = FilePrompts::Standard();
        prompts.chooseSaveFile = [&](QWidget*, const FileDialogSpec&) {
            return c.chooseFile ? path : QString();
        };
        form->Files().SetPrompts(prompts);

        QString question;
        QTimer::singleShot(0, [&question, button = c.button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            question = box->text();
            box->button(button)->click();
        });
        EXPECT_EQ(form->close(), c.closes);
        EXPECT_TRUE(question.contains(QStringLiteral("1 bytes of settings have not been written")))
            << question.toStdString();
        EXPECT_EQ(form->isVisible(), !c.closes);
        EXPECT_EQ(m.Has(PortOpen), !c.closes && c.link != Link::NoPort);
        if (c.chooseFile) {
            QFile saved(path);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            const QByteArray bytes = saved.readAll();
            ASSERT_EQ(bytes.size(), kImageSize);
            EXPECT_EQ(static_cast<std::uint8_t>(bytes[4400]), edited);
        }
        form.reset();
        sim.reset();
    }
}

// Digits typed into a bound spin box without Enter reach the image before a
// menu item, "Write All" or closing takes the image; a file opened over them
// is not overwritten by them afterwards.
TEST_F(MainFormTest, TypedValueIsCommittedBeforeAnActionTakesTheImage)
{
    EcuSimulator& ecu = StartSim();
    auto form = ManualForm(ecu.PtyPath());
    EcuMirror& m = form->Ecu().Mirror();
    TickUntil(*form, [&] { return !m.AnyReadPending(); });
    mainformonsim::Tick(*form);  // the pages show what was read
    form->show();
    form->PageControl->setCurrentIndex(TMainForm::kPowerCutSheet);
    QSpinBox* spin = form->PowerCutSheet->Rev1High;
    constexpr int k = 4314;  // the soft rev limit, a word
    ASSERT_EQ(spin->value(), m.Word(k));

    QTemporaryDir dir;
    const QString tunePath = dir.filePath(QStringLiteral("tune.ecu"));
    const QString openPath = dir.filePath(QStringLiteral("open.ecu"));
    FilePrompts prompts = FilePrompts::Standard();
    prompts.chooseSaveFile = [&](QWidget*, const FileDialogSpec&) { return tunePath; };
    prompts.chooseOpenFile = [&](QWidget*, const FileDialogSpec&) { return openPath; };
    // Closing and opening offer to save the file first: the typed value is
    // among what is not saved to it.
    int saveQuestions = 0;
    prompts.askSaveChanges = [&](QWidget*, const QString&) {
        ++saveQuestions;
        return SaveChoice::Discard;
    };
    form->Files().SetPrompts(prompts);
    prompts.chooseSaveFile = [&](QWidget*, const FileDialogSpec&) {
        return dir.filePath(QStringLiteral("drive.csv"));
    };
    form->DataLog().SetPrompts(prompts);
    auto savedRpm = [&] {
        QFile file(tunePath);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray bytes = file.readAll();
        return bytes.size() == kImageSize
                   ? (std::uint8_t(bytes[k]) | std::uint8_t(bytes[k + 1]) << 8)
                   : -1;
    };
    // Types the digits as a user does, without Enter and without leaving.
    auto type = [&](int rpm) {
        QApplication::setActiveWindow(form.get());  // a message box may have taken it
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        spin->setFocus();
        ASSERT_TRUE(spin->hasFocus());
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(rpm));
        ASSERT_NE(m.Word(k), rpm) << "committed while typing";
    };
    QString question;

    struct Case {
        const char* action;
        int typed;
        std::function<void()> run;
        std::function<void(int typed)> check;
    };
    const Case cases[] = {
        {"Save As", 8000, [&] { form->Menu().SaveAsItem->trigger(); },
         [&](int typed) { EXPECT_EQ(savedRpm(), typed); }},
        {"Save", 8100, [&] { form->Menu().SaveItem->trigger(); },
         [&](int typed) { EXPECT_EQ(savedRpm(), typed); }},
        {"Log", 8200,
         [&] {
             form->Menu().LogItem->trigger();
             form->Menu().StopLogItem->trigger();
         },
         [&](int) {}},
        {"Write All", 8300, [&] { form->WriteButton->click(); },
         [&](int typed) {
             TickUntil(*form, [&] { return m.CountStates().writePending == 0; });
             EXPECT_EQ(ecu.Memory()[k] | ecu.Memory()[k + 1] << 8, typed);
         }},
        {"closing", 8400,
         [&] {
             QTimer::singleShot(0, [&question] {
                 auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                 ASSERT_NE(box, nullptr);
                 question = box->text();
                 box->button(QMessageBox::Cancel)->click();
             });
             EXPECT_FALSE(form->close());
         },
         // Everything else was written: the question counts the typed word.
         [&](int) {
             EXPECT_EQ(saveQuestions, 1);
             EXPECT_TRUE(question.startsWith(QStringLiteral("2 bytes"))) << question.toStdString();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_NO_FATAL_FAILURE(type(c.typed));
        c.run();
        EXPECT_EQ(m.Word(k), c.typed);
        EXPECT_EQ(m.State(k), WritePending);
        EXPECT_EQ(m.State(k + 1), WritePending);
        c.check(c.typed);
    }

    // Open a file holding the value the spin box showed before the digits
    // were typed: leaving the box afterwards must not put them over the file.
    const int shownRpm = spin->value();
    {
        QFile file(openPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(m.SettingsImage().data()), kImageSize);
    }
    ASSERT_NO_FATAL_FAILURE(type(8500));
    form->Menu().OpenItem->trigger();
    form->WriteButton->setFocus();
    EXPECT_EQ(m.Word(k), shownRpm);
    EXPECT_EQ(spin->value(), shownRpm);
}

// A file opened after a whole read sends only what differs from what the ECU
// holds: one changed cell is one register on the wire. Before any whole read
// is through (here: after the port was chosen again) every byte goes.
TEST_F(MainFormTest, OpenAfterAWholeReadSendsOnlyWhatDiffers)
{
    EcuSimulator& ecu = StartSim();
    auto form = ManualForm(ecu.PtyPath());
    EcuMirror& m = form->Ecu().Mirror();
    TickUntil(*form, [&] { return !m.AnyReadPending(); });
    mainformonsim::Tick(*form);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one-cell.ecu"));
    auto image = m.SettingsImage();
    image[2 * (5 * 32 + 7)] ^= 0x08;  // one Fuel 1 cell
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(image.data()), kImageSize);
    }
    FilePrompts prompts = FilePrompts::Standard();
    prompts.chooseOpenFile = [&](QWidget*, const FileDialogSpec&) { return path; };
    form->Files().SetPrompts(prompts);

    const int writesBefore = ecu.Stats().writes;
    form->Menu().OpenItem->trigger();
    EXPECT_EQ(m.CountStates().writePending, 1);
    TickUntil(*form, [&] { return m.CountStates().writePending == 0; });
    // One register, which a single-register write sends twice.
    EXPECT_EQ(ecu.Stats().writes - writesBefore, 2);
    EXPECT_EQ(ecu.Memory(), image);

    form->SelectPort(ecu.PtyPath());
    form->Menu().OpenItem->trigger();
    EXPECT_EQ(m.CountStates().writePending, kImageSize);
}

// "Read All", then the tuner steps the soft rev limit: the edit cannot be
// stored while the setting is on its way, so the control shows the value it
// had at once, the status line says why, and once read it can be changed.
TEST_F(MainFormTest, EditDuringAReadReturnsAndTheStatusLineSaysWhy)
{
    EcuSimulator& ecu = StartSim();
    auto form = ManualForm(ecu.PtyPath());
    EcuMirror& m = form->Ecu().Mirror();
    TickUntil(*form, [&] { return !m.AnyReadPending(); });
    mainformonsim::Tick(*form);
    QSpinBox* spin = form->PowerCutSheet->Rev1High;
    constexpr int k = 4314;
    const int shown = spin->value();
    ASSERT_EQ(shown, m.Word(k));

    form->ReadButton->click();
    spin->stepBy(1);
    EXPECT_EQ(spin->value(), shown);
    EXPECT_EQ(m.State(k), ReadPending);
    const QString notice = EditWhileReadingText();
    EXPECT_TRUE(form->StatusLabel->text().endsWith(notice))
        << form->StatusLabel->text().toStdString();
    mainformonsim::Tick(*form);
    EXPECT_TRUE(form->StatusLabel->text().endsWith(notice));

    TickUntil(*form, [&] { return !m.AnyReadPending(); });
    mainformonsim::Tick(*form);
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("ECU connected"));
    spin->stepBy(1);
    EXPECT_EQ(m.State(k), WritePending);
    EXPECT_EQ(m.Word(k), spin->value());
    EXPECT_NE(spin->value(), shown);
}

// A change the ECU reports is read again wherever it is, also where no
// control shows it (a correction-table point, a closed-loop parameter, a byte
// nothing names), and "Save" writes what the ECU holds.
TEST_F(MainFormTest, EveryChangeTheEcuReportsIsReadAgainAndSaved)
{
    EcuSimulator& ecu = StartSim();
    auto form = ManualForm(ecu.PtyPath());
    EcuMirror& m = form->Ecu().Mirror();
    TickUntil(*form, [&] { return !m.AnyReadPending(); });
    mainformonsim::Tick(*form);
    ASSERT_EQ(m.FirstInState(Fresh), -1) << "everything read is taken as the ECU's";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tune.ecu"));
    FilePrompts prompts = FilePrompts::Standard();
    prompts.chooseSaveFile = [&](QWidget*, const FileDialogSpec&) { return path; };
    form->Files().SetPrompts(prompts);

    const int offsets[] = {3072 + 5, 4120, 6001};
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        for (const int k : offsets) {
            const std::uint16_t r = ecu.Register(k / 2);
            ecu.SetRegister(k / 2, static_cast<std::uint16_t>(r ^ (k % 2 ? 0x1100 : 0x0011)));
        }
        const auto expected = ecu.Memory();
        TickUntil(
            *form, [&] { return m.SettingsImage() == expected && !m.AnyReadPending(); }, 50);
        mainformonsim::Tick(*form);
        for (const int k : offsets) EXPECT_EQ(m.Byte(k), expected[k]) << "offset " << k;
        EXPECT_EQ(m.CountStates().writePending, 0);
        form->Menu().SaveAsItem->trigger();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        ASSERT_EQ(saved.size(), kImageSize);
        for (const int k : offsets)
            EXPECT_EQ(std::uint8_t(saved[k]), expected[k]) << "offset " << k;
    }
}

// The idle graph is drawn when one of its bytes arrives, once, and not again
// on every poll while nothing changes.
TEST_F(MainFormTest, IdleGraphIsDrawnOncePerChangeNotOnEveryPoll)
{
    EcuSimulator& ecu = StartSim();
    auto form = ManualForm(ecu.PtyPath());
    EcuMirror& m = form->Ecu().Mirror();
    TickUntil(*form, [&] { return !m.AnyReadPending(); });
    mainformonsim::Tick(*form);
    const QImage& graph = form->IdleSheet->IdleImage->Image();
    const qint64 drawn = graph.cacheKey();
    for (int i = 0; i < 5; ++i) mainformonsim::Tick(*form);
    EXPECT_EQ(graph.cacheKey(), drawn) << "redrawn with nothing new";

    constexpr int k = 3264;  // the first point of the idle position table it draws
    const std::uint16_t r = ecu.Register(k / 2);
    ecu.SetRegister(k / 2, static_cast<std::uint16_t>(r ^ 0x0003));
    TickUntil(
        *form, [&] { return m.Byte(k) == ecu.Memory()[k]; }, 50);
    ASSERT_EQ(m.Byte(k), ecu.Memory()[k]);
    const qint64 redrawn = graph.cacheKey();
    EXPECT_NE(redrawn, drawn);
    for (int i = 0; i < 5; ++i) mainformonsim::Tick(*form);
    EXPECT_EQ(graph.cacheKey(), redrawn);
}

// After the ECU reports every block changed, the whole memory is read again
// in the runs of a full read, and nothing is written back.
TEST_F(MainFormTest, EcuReportingEveryBlockChangedIsReadWholeAndNothingIsWritten)
{
    EcuSimulator& ecu = StartSim();
    auto form = ManualForm(ecu.PtyPath());
    EcuMirror& m = form->Ecu().Mirror();
    TickUntil(*form, [&] { return !m.AnyReadPending(); });
    mainformonsim::Tick(*form);
    const int writesBefore = ecu.Stats().writes;
    for (int block = 0; block < 256; ++block) {
        const int r = block * 16;
        ecu.SetRegister(r, static_cast<std::uint16_t>(ecu.Register(r) + 1));
    }
    mainformonsim::Tick(*form);  // the change bitmap marks every block
    const StateCounts marked = m.CountStates();
    EXPECT_EQ(marked.readPending, kImageSize - 52);  // the first run is read in the same tick
    TickUntil(
        *form, [&] { return !m.AnyReadPending(); }, 200);
    EXPECT_FALSE(m.AnyReadPending());
    EXPECT_TRUE(m.SettingsImage() == ecu.Memory());
    EXPECT_EQ(ecu.Stats().writes, writesBefore);
}

TEST_F(MainFormTest, SwitchingToTheTuningTabGivesTheMapTheKeyboardOnce)
{
    auto form = ManualForm(kMissingPort);
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->PageControl->setCurrentIndex(TMainForm::kPowerCutSheet);
    mainformonsim::Tick(*form);
    EXPECT_FALSE(form->MapSheet->MapFocus());

    form->PageControl->setCurrentIndex(TMainForm::kMapSheet);
    mainformonsim::Tick(*form);
    EXPECT_TRUE(form->MapSheet->MapFocus());

    // The user moves to a control of its own; staying on the tab does not
    // pull the keyboard back.
    form->MapSheet->MaxRPMChoice->setFocus();
    form->MapSheet->ReleaseMapFocus();
    mainformonsim::Tick(*form);
    EXPECT_FALSE(form->MapSheet->MapFocus());
    EXPECT_TRUE(form->MapSheet->MaxRPMChoice->hasFocus());

    // "Read All" with the keyboard hands it to the map at the next tick.
    form->ReadButton->setFocus();
    mainformonsim::Tick(*form);
    EXPECT_TRUE(form->MapSheet->MapFocus());
    EXPECT_FALSE(form->ReadButton->hasFocus());
}

// After working in the map, a click on another tab takes the keyboard: the
// keys typed next do not edit the hidden map, and the arrows move the tabs.
TEST_F(MainFormTest, ClickOnATabTakesTheKeysFromTheMap)
{
    auto form = ManualForm(kMissingPort);
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EcuMirror& m = form->Ecu().Mirror();
    Raw(m).MarkAll(Clean);
    form->PageControl->setCurrentIndex(TMainForm::kMapSheet);
    mainformonsim::Tick(*form);
    ASSERT_TRUE(form->MapSheet->MapFocus());
    const int cell = MapCellOffset(Fuel1, 0, 0);
    const std::uint16_t before = m.Word(cell);

    QTabBar* bar = form->PageControl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(TMainForm::kPowerCutSheet).center());
    ASSERT_EQ(form->PageControl->currentIndex(), TMainForm::kPowerCutSheet);
    EXPECT_TRUE(bar->hasFocus());
    mainformonsim::Tick(*form);
    EXPECT_FALSE(form->MapSheet->MapFocus());
    for (const Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_9, Qt::Key_Return})
        QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(m.Word(cell), before);
    EXPECT_EQ(m.State(cell), Clean);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(form->PageControl->currentIndex(), TMainForm::kPowerCutSheet - 1);
}

TEST_F(MainFormTest, FuelIgnBringsTheTuningTabToTheFront)
{
    auto form = ManualForm(kMissingPort);
    form->PageControl->setCurrentIndex(TMainForm::kPowerCutSheet);
    form->Menu().FuelIgnItem->trigger();
    EXPECT_EQ(form->PageControl->currentIndex(), TMainForm::kMapSheet);
}

TEST_F(MainFormTest, MenuCarriesItsShortcutsTicksAndDisabledItems)
{
    auto form = ManualForm(kMissingPort);
    const TMainMenu& menu = form->Menu();
    struct Item {
        QAction* action;
        const char* text;
        const char* keys;
        bool enabled;
    };
    const Item items[] = {
        {menu.NewItem, "New ...", "Ctrl+N", false},
        {menu.OpenItem, "Open ...", "Ctrl+O", true},
        {menu.SaveItem, "Save", "Ctrl+S", true},
        {menu.SaveAsItem, "Save As ...", "Ctrl+A", true},
        {menu.LogItem, "Log ...", "Ctrl+L", true},
        {menu.StopLogItem, "Stop Log", "Ctrl+K", true},
        {menu.PropertiesItem, "Properties ...", "Ctrl+W", false},
        {menu.PrintItem, "Print ...", "Ctrl+P", false},
        {menu.ExitItem, "Exit", "Ctrl+Q", true},
        {menu.ComItems[0], "COM1", "Ctrl+F1", true},
        {menu.ComItems[1], "COM2", "Ctrl+F2", true},
        {menu.ComItems[15], "COM16", "", true},
        {menu.ClosePortItem, "Close", "", true},
        {menu.Modbus100Item, "MODBus Mode (100ms)", "", true},
        {menu.Modbus500Item, "MODBus Mode (500ms)", "", true},
        {menu.FastTransfersItem, "Fast Transfers", "", true},
        {menu.GaugesItem, "Gauges", "F2", true},
        {menu.FuelIgnItem, "Fuel / Ign", "F5", true},
        {menu.EcuDataItem, "ECU Data", "F11", true},
        {menu.FastTunerItem, "Fast Tuner", "F12", true},
        {menu.KeysAndColoursItem, "Keys and Colours", "F1", true},
        {menu.AboutItem, "About ...", "", true},
        {menu.DebugWindowItem, "DebugWindow", "", true},
    };
    for (const Item& i : items) {
        ASSERT_NE(i.action, nullptr) << i.text;
        EXPECT_EQ(i.action->text().toStdString(), i.text);
        EXPECT_EQ(i.action->shortcut().toString().toStdString(), i.keys) << i.text;
        EXPECT_EQ(i.action->isEnabled(), i.enabled) << i.text;
    }
    const QStringList tabs = {
        "Basic Setup", "Analogue",  "Corrections", "Aux Out",   "Special Outputs", "Road Speed",
        "Aux In",      "Power Cut", "Idle",        "Wastegate", "Target AFR",      "Tuning"};
    ASSERT_EQ(form->PageControl->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i) EXPECT_EQ(form->PageControl->tabText(i), tabs[i]) << i;
}

TEST_F(MainFormTest, LogoOpensTheStoredMakerAddressOnlyWhenItIsAWebAddress)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://dealer.example/ostrel", "https://dealer.example/ostrel"},
        {"file:///etc/passwd", Preferences::kDefaultMakerWebAddress},
    };
    for (const auto& [stored, opened] : cases) {
        Store(QStringLiteral("WebAddress"), QString::fromLatin1(stored));
        auto form = ManualForm(kMissingPort);
        QUrl seen;
        form->Logo->SetOpener([&](const QUrl& url) {
            seen = url;
            return true;
        });
        form->Logo->LogoImage->click();
        EXPECT_EQ(seen.toString(), QString::fromLatin1(opened)) << stored;
        EXPECT_EQ(form->Logo->LogoImage->cursor().shape(), Qt::PointingHandCursor);
    }
}

TEST_F(MainFormTest, AboutBoxShowsTheVersions)
{
    auto form = ManualForm(kMissingPort);
    EXPECT_EQ(form->AboutForm->windowTitle(), QStringLiteral("About"));
    QStringList texts;
    for (const QLabel* label : form->AboutForm->findChildren<QLabel*>()) texts << label->text();
    for (const char* text :
         {"Ostrel", "Software version:", "V1.05", "To suit firmware version:", "V1.0G"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(text))) << text;
}

TEST_F(MainFormTest, DebugWindowDumpsTheMirror)
{
    auto form = ManualForm(kMissingPort);
    form->Menu().DebugWindowItem->trigger();
    ASSERT_TRUE(form->DebugForm->isVisible());
    form->DebugForm->StatusButton->click();
    const QString status = form->DebugForm->DebugText->toPlainText();
    EXPECT_TRUE(status.startsWith(QStringLiteral("000: 01 01 01")));
    EXPECT_EQ(status.count(u'\n'), 63);
    form->DebugForm->UpdateButton->click();
    EXPECT_TRUE(
        form->DebugForm->DebugText->toPlainText().startsWith(QStringLiteral("000: 0000 0000")));
}

}  // namespace
