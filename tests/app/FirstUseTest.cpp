// The main window as a new user first meets it on a 1600 × 1000 desktop: the
// map grid fits the default window, a small window scrolls the grid, the
// title names the settings file, and the small windows fit their texts.
#include "app/KeysAndColours.h"
#include "app/MainMenu.h"
#include "app/SystemPorts.h"
#include "app/debugUnit.h"
#include "app/mainUnit.h"
#include "files/SettingsFileActions.h"
#include "link/ModbusDriver.h"
#include "maps/AddSubUnit.h"
#include "maps/MapKeys.h"
#include "maps/MapLegend.h"
#include "maps/TextMapPanel.h"
#include "maps/TextMapView.h"
#include "maps/TuningTab.h"
#include "pages/PowerCutPage.h"
#include "support/MainFormOnSim.h"
#include "support/RawMirror.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each windowed test gets a fresh TMainForm from the fixture, calls Show() before anything that
// depends on layout or a native window, then drives menu items and keys and reads the widgets
// back. No ECU answers and the poll timer is stopped, so title or edit state that needs a tick
// gets one from the test through mainformonsim::Tick. File dialogues are replaced by callbacks
// that return a path the test has set beforehand. The check of OtherPortNames needs no window and
// runs outside the fixture.
const QString kMissingPort = QStringLiteral("/dev/ostrel-test-no-such-port");

class FirstUseTest : public testing::Test {
protected:
    // Past the start-up dialogue on a port that does not exist, with the
    // timer stopped so ticks are the test's own.
    void SetUp() override
    {
        MainFormOptions options;
        options.port = kMissingPort;
        options.startupDialogue = false;
        form = std::make_unique<TMainForm>(options);
        form->FormsCreate();
        form->ECUPoll->stop();
    }

    // Waits for exposure before asking for activation, then drains the queue so that sizes and
    // scroll bars have settled before a test measures them. The return type must stay void,
    // because ASSERT_TRUE leaves the function with a plain return.
    void Show()
    {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QApplication::processEvents();
    }

    // Takes absolute site numbers and subtracts the first site shown to get the cell's place on
    // the panel: with FirstRpmSite at 5, site 31 is column 26. The whole cell must lie inside the
    // panel, so a partly clipped cell counts as out of view.
    bool SiteInView(int r, int l) const
    {
        const MapEditorState& s = form->MapSheet->State();
        const QRect cell = TextMapView::CellRect(r - s.FirstRpmSite, l - s.FirstLoadSite);
        // Sites scrolled off to the left or above give negative offsets, so they are ruled out
        // here and not left to the rectangle test.
        return r >= s.FirstRpmSite && l >= s.FirstLoadSite
               && form->MapSheet->TextMap->rect().contains(cell);
    }

    // Google Test builds a new fixture object for each test, so cursor position, file name and
    // window positions do not carry over from one test to the next.
    std::unique_ptr<TMainForm> form;
};

TEST_F(FirstUseTest, TheDefaultWindowShowsEveryLoadRowAndFitsTheScreen)
{
    // The expectations below hold for this desktop size only, so another size stops the test here.
    ASSERT_EQ(form->screen()->availableGeometry().size(), QSize(1600, 1000)) << "the test's screen";
    Show();
    ASSERT_EQ(form->PageControl->currentIndex(), TMainForm::kMapSheet);
    for (int l = 0; l < kLoadSites; ++l) EXPECT_TRUE(SiteInView(0, l)) << "load site " << l;
    EXPECT_FALSE(form->MapSheet->Panel2->VerticalBar->isVisible());
    // The grid is wider than the window: its columns scroll.
    EXPECT_TRUE(form->MapSheet->Panel2->HorizontalBar->isVisible());
    const QRect desk = form->screen()->availableGeometry();
    // height() and width() leave out the window frame, so this compares the client area with the
    // desktop.
    EXPECT_LE(form->height(), desk.height());
    EXPECT_LE(form->width(), desk.width());
}

TEST_F(FirstUseTest, ASmallWindowScrollsTheGridToTheCursor)
{
    Show();
    form->resize(1024, 700);
    QApplication::processEvents();
    TextMapPanel* panel = form->MapSheet->Panel2;
    EXPECT_TRUE(panel->HorizontalBar->isVisible());
    EXPECT_TRUE(panel->VerticalBar->isVisible());
    // The last load row must start out of view, or the cursor moves below would prove nothing
    // about scrolling.
    EXPECT_FALSE(SiteInView(0, 15));

    form->FocusMapEditor();
    // The cursor starts at site (0, 0), so 31 steps right and 15 steps down end on the last site,
    // (31, 15).
    for (int i = 0; i < 31; ++i) QTest::keyClick(form.get(), Qt::Key_Right);
    for (int i = 0; i < 15; ++i) QTest::keyClick(form.get(), Qt::Key_Down);
    ASSERT_EQ(form->MapSheet->State().Cursor, (MapSite{31, 15}));
    EXPECT_TRUE(SiteInView(31, 15));
    // Checks that the bars moved along with the grid: at the last site both stand at the end of
    // their range.
    EXPECT_EQ(panel->HorizontalBar->value(), panel->HorizontalBar->maximum());
    EXPECT_EQ(panel->VerticalBar->value(), panel->VerticalBar->maximum());

    // Back to the default size: every row shows again, from the first.
    form->resize(1100, form->sizeHint().height());
    QApplication::processEvents();
    // The cursor is still on load site 15, so the first row has to come back because of the resize
    // alone, without a key press.
    EXPECT_EQ(form->MapSheet->State().FirstLoadSite, 0);
    EXPECT_TRUE(SiteInView(31, 0));
    EXPECT_TRUE(SiteInView(31, 15));
}

TEST_F(FirstUseTest, TheTitleNamesTheFileAndMarksEditsNotSavedToIt)
{
    Show();
    QTemporaryDir dir;
    // Both file prompts return this variable by reference, so it must be set before the menu item
    // that opens the dialogue is triggered.
    QString chosen;
    QStringList errors;
    FilePrompts prompts = FilePrompts::Standard();
    prompts.chooseOpenFile = [&](QWidget*, const FileDialogSpec&) { return chosen; };
    prompts.chooseSaveFile = [&](QWidget*, const FileDialogSpec&) { return chosen; };
    prompts.showError = [&](QWidget*, const QString& text) { errors << text; };
    QStringList saveQuestions;
    prompts.askSaveChanges = [&](QWidget*, const QString& text) {
        saveQuestions << text;
        // Discard lets the later Open go ahead without writing the edited file.
        return SaveChoice::Discard;
    };
    form->Files().SetPrompts(prompts);
    // What the desktop shows: the mark appears in place of "[*]".
    const auto shown = [&] { return form->windowHandle()->title(); };
    const auto editACell = [&] {
        form->MapSheet->MapKeyDown(Qt::Key_PageUp, Qt::NoModifier);
        mainformonsim::Tick(*form);
    };

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Ostrel"));
    EXPECT_TRUE(form->windowFilePath().isEmpty());
    editACell();
    EXPECT_FALSE(form->isWindowModified()) << "no file, nothing to mark";
    EXPECT_EQ(shown(), QStringLiteral("Ostrel"));

    chosen = dir.filePath(QStringLiteral("first.ecu"));
    form->Menu().SaveAsItem->trigger();
    // The title carries the bare file name, while windowFilePath() keeps the full path.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("first.ecu[*] - Ostrel"));
    EXPECT_EQ(form->windowFilePath(), chosen);
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_EQ(shown(), QStringLiteral("first.ecu - Ostrel"));

    editACell();
    EXPECT_TRUE(form->isWindowModified());
    EXPECT_EQ(shown(), QStringLiteral("first.ecu* - Ostrel"));
    form->Menu().SaveItem->trigger();
    EXPECT_FALSE(form->isWindowModified());
    // Back to what the file holds: nothing left to save.
    form->MapSheet->MapKeyDown(Qt::Key_PageUp, Qt::NoModifier);
    mainformonsim::Tick(*form);
    // One step up and one step down restore the saved value, so the mark must depend on the
    // content and not on whether a key was pressed.
    form->MapSheet->MapKeyDown(Qt::Key_PageDown, Qt::NoModifier);
    mainformonsim::Tick(*form);
    EXPECT_FALSE(form->isWindowModified());

    // Opening another file names that one.
    const QString other = dir.filePath(QStringLiteral("other.ecu"));
    {
        // The inner block closes the file, and so flushes it, before the form opens it.
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kImageSize, '\x11'));
    }
    // Leaves first.ecu with an unsaved change, so that opening another file has something to ask
    // about.
    editACell();
    chosen = other;
    form->Menu().OpenItem->trigger();
    // Comparing the whole list also proves that none of the earlier saves asked this question.
    EXPECT_EQ(saveQuestions, QStringList{QStringLiteral("Save changes to first.ecu?")});
    EXPECT_EQ(form->windowTitle(), QStringLiteral("other.ecu[*] - Ostrel"));
    EXPECT_EQ(form->windowFilePath(), other);
    EXPECT_FALSE(form->isWindowModified());

    // A save that fails leaves the file unknown, so the mark stays.
    chosen = dir.filePath(QStringLiteral("no-such-folder/third.ecu"));
    form->Menu().SaveAsItem->trigger();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(form->isWindowModified());
}

TEST_F(FirstUseTest, ChangeMapByShowsItsWholeTitle)
{
    Show();
    TAddSubForm* dialog = form->MapSheet->AddSubForm;
    dialog->show();
    QApplication::processEvents();
    QFont bold = dialog->font();
    bold.setBold(true);
    // The window system draws the title bar, so its width is estimated from the dialogue's own
    // font in bold, plus 3 * 32 = 96 pixels.
    const int title = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Change map by..."));
    // Beside the title, a title bar holds an icon and three buttons.
    EXPECT_GE(dialog->width(), title + 3 * 32);
    dialog->hide();
}

TEST_F(FirstUseTest, TheDebugWindowFitsADumpRowAndOpensOnTheScreen)
{
    Show();
    // On the 1600-pixel desktop only 700 pixels remain to the right of the main window's left
    // edge, so a debug window placed without regard to the screen could run off it.
    form->move(900, 300);
    form->Menu().DebugWindowItem->trigger();
    TDebugForm* debug = form->DebugForm;
    ASSERT_TRUE(debug->isVisible());
    QApplication::processEvents();
    const QRect free = form->screen()->availableGeometry();
    EXPECT_TRUE(free.contains(debug->geometry()))
        << debug->geometry().x() << "," << debug->geometry().y();
    // The two buttons fill the same text box with different dumps, so the row width is checked
    // after each.
    for (QPushButton* button : {debug->UpdateButton, debug->StatusButton}) {
        button->click();
        QApplication::processEvents();
        EXPECT_EQ(debug->DebugText->horizontalScrollBar()->maximum(), 0)
            << button->text().toStdString() << ": a row is wider than the window";
    }
    // Shown again, it stays where the user put it.
    debug->hide();
    // move() and pos() both count the window frame, so the two positions can be compared directly.
    debug->move(40, 50);
    form->Menu().DebugWindowItem->trigger();
    EXPECT_EQ(debug->pos(), QPoint(40, 50));
}

// Help > Keys and Colours: one window, beside the main window, that lists
// every shortcut of the menu bar, the map keys with their steps and every
// colour the map views draw.
TEST_F(FirstUseTest, KeysAndColoursListsEveryShortcutMapKeyAndColour)
{
    Show();
    const TMainMenu& menu = form->Menu();
    EXPECT_EQ(menu.KeysAndColoursItem->text(), "Keys and Colours");
    EXPECT_EQ(menu.KeysAndColoursItem->shortcut(), QKeySequence(Qt::Key_F1));
    menu.KeysAndColoursItem->trigger();
    // The second trigger must reuse the window of the first; the count of child windows below
    // shows whether it did.
    menu.KeysAndColoursItem->trigger();
    const auto windows = form->findChildren<TKeysAndColoursForm*>();
    ASSERT_EQ(windows.size(), 1);
    TKeysAndColoursForm* help = windows.front();
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal());
    EXPECT_EQ(help->windowTitle(), "Keys and Colours");

    const QString text = help->KeysText->toPlainText();
    int shortcuts = 0;
    for (QAction* action : form->menuBar()->findChildren<QAction*>()) {
        // New, Properties and Print are never enabled.
        const bool dead =
            action == menu.NewItem || action == menu.PropertiesItem || action == menu.PrintItem;
        if (dead || action->shortcut().isEmpty())
            continue;
        ++shortcuts;
        const QString keys = action->shortcut().toString(QKeySequence::PortableText);
        EXPECT_TRUE(text.contains(keys))
            << keys.toStdString() << " of " << action->text().toStdString();
    }
    // A lower bound, so that the loop cannot pass by finding hardly any shortcuts to check.
    EXPECT_GE(shortcuts, 15);
    for (const char* words :
         {"Arrow keys", "Shift + arrow keys", "Drag on the grid", "PgUp / PgDn", "0.1 ms",
          "0.01 ms", "by 1°", "0.2°", "Enter / Esc", "Space", "DebugWindow", "Map Trace"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;

    // Colours are lost in the plain text, so they are looked up in the HTML by their #rrggbb
    // names.
    const QString html = help->KeysText->toHtml();
    for (const auto& entries : {SurfaceLegend(Fuel1), GridLegend(Fuel1)})
        for (const LegendEntry& e : entries) {
            EXPECT_TRUE(text.contains(e.text)) << e.text.toStdString();
            // Shaded entries are checked by their text alone.
            if (!e.shaded) {
                EXPECT_TRUE(html.contains(e.fill.name(), Qt::CaseInsensitive))
                    << e.text.toStdString() << " " << e.fill.name().toStdString();
            }
        }
    // The main window ends the program even while it is open.
    EXPECT_FALSE(help->testAttribute(Qt::WA_QuitOnClose));
}

TEST(FirstUsePorts, ADetectedDeviceOfAComItemIsNotListedAgain)
{
#ifdef Q_OS_WIN
    const QStringList reported = {"COM1", "COM3", "COM17"};
    const QStringList expected = {"COM17"};
#else
    // COM1..COM16 open /dev/ttyS0../dev/ttyS15.
    const QStringList reported = {"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyS15", "/dev/ttyS16",
                                  "/dev/ttyUSB0"};
    // ttyS0 and ttyS15 belong to COM1 and COM16 and drop out, the repeated ttyUSB0 appears once,
    // and ttyS16 comes first although it was reported after ttyUSB0.
    const QStringList expected = {"/dev/ttyS16", "/dev/ttyUSB0"};
#endif
    EXPECT_EQ(OtherPortNames(reported, {}), expected);
    EXPECT_EQ(OtherPortNames(reported, QStringLiteral("COM2")), expected);
#ifndef Q_OS_WIN
    // ttyS1 is the device of COM2, so naming it by its path adds nothing either.
    EXPECT_EQ(OtherPortNames(reported, QStringLiteral("/dev/ttyS1")), expected);
    // A chosen port that is neither a COM item nor reported is appended at the end, not sorted in.
    EXPECT_EQ(OtherPortNames(reported, QStringLiteral("/dev/pts/7")),
              expected + QStringList{"/dev/pts/7"});
#endif
}

TEST_F(FirstUseTest, ThePortMenuListsEachDeviceOnce)
{
    // Whatever this machine has: every item opens a different device.
    emit form->Menu().PortMenu->aboutToShow();
    QStringList devices;
    // Names are turned into device paths first, so that COM1 and /dev/ttyS0 would count as the
    // same device.
    for (const QAction* item : form->Menu().PortItems())
        devices << DevicePathForPort(TMainMenu::PortNameOf(item));
    for (const QString& device : devices)
        EXPECT_EQ(devices.count(device), 1) << device.toStdString();
    // Also keeps the loop above from passing on an empty list.
    EXPECT_TRUE(devices.contains(DevicePathForPort(QStringLiteral("COM1"))));
}

}  // namespace

// Undo and Redo show what they did: the status line names the setting with
// its values before and after, and the tab holding it comes to the front
// with its control focused; a map cell shows on its map, selected.
TEST_F(FirstUseTest, UndoOnAnotherTabShowsWhatItDid)
{
    Show();
    // No ECU here: the settings count as read.
    Raw(form->Ecu().Mirror()).MarkAll(Clean);
    QSpinBox* rev = form->PowerCutSheet->Rev1High;
    form->PageControl->setCurrentWidget(form->PageControl->widget(TMainForm::kPowerCutSheet));
    const int before = rev->value();
    rev->setValue(before == 6800 ? 7000 : 6800);
    const int after = rev->value();
    form->History().CloseStep();
    form->PageControl->setCurrentIndex(TMainForm::kMapSheet);
    form->Menu().UndoItem->trigger();
    QApplication::processEvents();
    EXPECT_EQ(form->PageControl->currentIndex(), TMainForm::kPowerCutSheet);
    EXPECT_EQ(QApplication::focusWidget(), rev);
    EXPECT_EQ(rev->value(), before);
    const QString status = form->StatusLabel->text();
    EXPECT_TRUE(status.contains(QStringLiteral("Undone: ")) && status.contains(u'→')
                && status.contains(QString::number(after))
                && status.contains(QString::number(before)))
        << status.toStdString();

    form->PageControl->setCurrentIndex(TMainForm::kBasicSetupSheet);
    form->Menu().RedoItem->trigger();
    QApplication::processEvents();
    EXPECT_EQ(form->PageControl->currentIndex(), TMainForm::kPowerCutSheet);
    EXPECT_TRUE(form->StatusLabel->text().contains(QStringLiteral("Redone: ")));

    // A map cell: the map comes up with the cell selected.
    form->PageControl->setCurrentIndex(TMainForm::kMapSheet);
    form->FocusMapEditor();
    QTest::keyClick(form->MapSheet->TextMap, Qt::Key_Right);
    QTest::keyClick(form->MapSheet->TextMap, Qt::Key_Down);
    QTest::keyClick(form->MapSheet->TextMap, Qt::Key_PageUp);
    form->History().CloseStep();
    const MapSite edited = form->MapSheet->State().Cursor;
    QTest::keyClick(form->MapSheet->TextMap, Qt::Key_Right);
    form->PageControl->setCurrentIndex(TMainForm::kIdleSheet);
    form->Menu().UndoItem->trigger();
    QApplication::processEvents();
    EXPECT_EQ(form->PageControl->currentIndex(), TMainForm::kMapSheet);
    EXPECT_EQ(form->MapSheet->State().Cursor, edited);
    EXPECT_TRUE(form->StatusLabel->text().contains(QStringLiteral("Undone: Fuel 1")))
        << form->StatusLabel->text().toStdString();
}

// Exit asks to save whenever settings were changed that no file holds: with
// no file ever used, or after the file's last save (its own question); on
// the demo it says that the built-in ECU's settings go with the program.
TEST(FirstUseExit, ExitAsksToSaveEditsNoFileHolds)
{
    QTemporaryDir dir;
    enum class Before { Nothing, Edit, EditSaved, EditSavedEditAgain };
    const struct {
        const char* name;
        Before before;
        bool demo;
        QMessageBox::StandardButton answer;  // NoButton: no question expected
        bool closes;
        const char* says;
    } cases[] = {
        {"nothing changed", Before::Nothing, false, QMessageBox::NoButton, true, ""},
        {"an edit, cancelled", Before::Edit, false, QMessageBox::Cancel, false,
         "Save the settings to a file?"},
        {"an edit, exit without saving", Before::Edit, false, QMessageBox::Discard, true,
         "no file holds them"},
        {"an edit on the demo", Before::Edit, true, QMessageBox::Discard, true,
         "simulated ECU's settings are lost"},
        {"an edit saved to a file", Before::EditSaved, false, QMessageBox::NoButton, true, ""},
        // The file's own question, "Save changes to …?", and no other.
        {"a file with edits", Before::EditSavedEditAgain, false, QMessageBox::NoButton, true,
         "Save changes to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainFormOptions options;
        options.port = kMissingPort;
        options.startupDialogue = false;
        options.rememberPlaces = false;
        options.demo = c.demo;
        TMainForm form(options);
        form.FormsCreate();
        form.ECUPoll->stop();
        Raw(form.Ecu().Mirror()).MarkAll(Clean);
        FilePrompts prompts = FilePrompts::Standard();
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'_'));
        prompts.chooseSaveFile = [&](QWidget*, const FileDialogSpec&) { return path; };
        form.Files().SetPrompts(prompts);
        if (c.before != Before::Nothing) {
            form.PowerCutSheet->Rev1High->setValue(form.PowerCutSheet->Rev1High->value() + 100);
            form.History().CloseStep();
        }
        if (c.before == Before::EditSaved || c.before == Before::EditSavedEditAgain)
            form.Files().SaveSettingsAs();
        if (c.before == Before::EditSavedEditAgain) {
            form.PowerCutSheet->Rev1High->setValue(form.PowerCutSheet->Rev1High->value() + 100);
            form.History().CloseStep();
        }
        form.show();
        // What comes up: the question asked for, then (no port) that the
        // edits never reached the ECU, which lets the window go.
        std::vector<QString> asked;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            asked.push_back(box->text());
            const bool first = asked.size() == 1 && c.answer != QMessageBox::NoButton;
            box->button(first ? c.answer : QMessageBox::Discard)->click();
        });
        answer.start(5);
        EXPECT_EQ(form.close(), c.closes);
        const bool questioned =
            !asked.empty()
            && asked.front().contains(QStringLiteral("Save the settings to a file?"));
        EXPECT_EQ(questioned, c.answer != QMessageBox::NoButton)
            << (asked.empty() ? std::string("no question") : asked.front().toStdString());
        if (*c.says) {
            EXPECT_TRUE(!asked.empty() && asked.front().contains(QLatin1String(c.says)))
                << (asked.empty() ? std::string() : asked.front().toStdString());
        }
        answer.stop();
        if (!c.closes) {
            EXPECT_TRUE(form.isVisible());
        }
    }
}
