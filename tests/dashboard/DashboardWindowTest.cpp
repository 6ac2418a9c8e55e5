// The dashboard window and its designer on real widgets: a saved layout
// comes back with the same gauges, a bad file in the folder is skipped and
// said, gauges are added, moved, resized and deleted on the grid and Undo
// takes each back, a gauge repaints only when its value changed.
#include "dashboard/DashboardWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DashboardWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The window gets the test's own empty folder, so layouts saved by a user or by another
        // test cannot change the outcome.
        window = std::make_unique<DashboardWindow>(nullptr, dir.path());
        window->resize(1000, 600);
        window->show();
        // Paint events reach a window once it is exposed; without this wait the paint counts and
        // key presses below would depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    DashboardView& View() { return *window->View(); }
    QPoint CentreOf(int i) { return View().Gauges()[i]->geometry().center(); }

    // Declared before the window and so destroyed after it: the folder exists for as long as the
    // window does.
    QTemporaryDir dir;
    std::unique_ptr<DashboardWindow> window;
};

TEST_F(DashboardWindowTest, ASavedLayoutComesBackWithTheSameGauges)
{
    ASSERT_TRUE(window->ChooseLayout(QStringLiteral("Road dashboard")));
    window->EditButton->setChecked(true);
    window->LayoutName->setText(QStringLiteral("My road"));
    // QLineEdit sends editingFinished when a user presses Return or leaves the field, not on
    // setText, so the test sends it to have the new name taken.
    emit window->LayoutName->editingFinished();
    // The side panel acts on the selected gauge, so gauge 0 is selected before its danger zone is
    // switched off.
    View().Select(0);
    window->DangerOn->setChecked(false);
    EXPECT_FALSE(View().Layout().gauges[0].danger);
    // SaveLayout returns the error text; an empty string means the file was written.
    ASSERT_EQ(window->SaveLayout(), QString());
    const DashboardLayout saved = View().Layout();
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("My road.json"))));

    // A second window on the same folder has to find the layout from the file alone. It reads the
    // folder when it is built, so no ReloadLayouts is needed.
    DashboardWindow again(nullptr, dir.path());
    EXPECT_NE(again.LayoutChoice->findText(QStringLiteral("My road")), -1);
    ASSERT_TRUE(again.ChooseLayout(QStringLiteral("My road")));
    EXPECT_EQ(again.View()->Layout(), saved);
    EXPECT_EQ(again.View()->Gauges().size(), saved.gauges.size());
}

TEST_F(DashboardWindowTest, ABadFileInTheFolderIsSkippedAndSaid)
{
    QFile bad(QDir(dir.path()).filePath(QStringLiteral("broken.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(
        "{\"name\": \"Half\", \"gauges\": [{\"type\": \"dial\", \"channel\": \"RPM\", \"x\": 0, "
        "\"y\": 0, \"w\": 4, \"h\": 4}, {\"type\": \"laser\"}]}");
    bad.close();
    QFile worse(QDir(dir.path()).filePath(QStringLiteral("worse.json")));
    ASSERT_TRUE(worse.open(QIODevice::WriteOnly));
    worse.write("<xml/>");
    worse.close();
    // SetUp built the window while the folder was still empty, so the two files are not known
    // until the folder is read again.
    window->ReloadLayouts();
    // The choice lists a layout by the name inside its file, Half, while the problems below name
    // the file, broken.json.
    EXPECT_NE(window->LayoutChoice->findText(QStringLiteral("Half")), -1);
    ASSERT_TRUE(window->ChooseLayout(QStringLiteral("Half")));
    EXPECT_EQ(View().Layout().gauges.size(), 1u);
    const QString said = window->Problems().join(u'\n');
    EXPECT_TRUE(said.contains(QStringLiteral("broken.json: gauge 2: unknown type \"laser\"")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("worse.json: not a dashboard layout")))
        << said.toStdString();
    EXPECT_TRUE(window->Message->text().startsWith(QStringLiteral("Skipped: ")));
}

TEST_F(DashboardWindowTest, GaugesAreAddedMovedResizedAndDeletedAndUndoTakesEachBack)
{
    ASSERT_TRUE(window->ChooseLayout(QStringLiteral("Tuning strip")));
    window->EditButton->setChecked(true);
    EXPECT_TRUE(window->Designer->isVisible());
    DashboardLayout l = View().Layout();
    // More rows leave free cells under the strip for the gauge added below.
    l.rows = 8;
    View().SetLayout(l);
    View().SetEditing(true);
    const std::size_t before = View().Layout().gauges.size();

    window->NewChannel->setCurrentText(QStringLiteral("Coolant"));
    window->NewType->setCurrentIndex(window->NewType->findText(QStringLiteral("Dial")));
    window->AddButton->click();
    ASSERT_EQ(View().Layout().gauges.size(), before + 1);
    // A new gauge goes to the end of the list, so its index is the old count. Later checks rely on
    // this index staying the same through the drag, the resize and Undo.
    const int added = static_cast<int>(before);
    // A copy from before the drag; the checks after each step and after each Undo compare with it.
    GaugeConfig g = View().Layout().gauges[added];
    EXPECT_EQ(g.type, GaugeType::Dial);
    EXPECT_EQ(g.y, 2) << "the first free place, below the strip's row";

    // Drag it two cells right: it snaps to the cells.
    const double cell = View().width() / static_cast<double>(View().Layout().columns);
    QWidget* gauge = View().Gauges()[added];
    const QPoint from = gauge->rect().center();
    QTest::mousePress(gauge, Qt::LeftButton, {}, from);
    // The move event is built by hand so that it reports the left button as held down, which marks
    // it as a drag. The distance of 2.2 cells is no whole number on purpose: it has to snap to 2.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(int(2.2 * cell), 0)),
                     gauge->mapToGlobal(QPointF(from + QPoint(int(2.2 * cell), 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gauge, &move);
    QTest::mouseRelease(gauge, Qt::LeftButton, {}, from + QPoint(int(2.2 * cell), 0));
    EXPECT_EQ(View().Layout().gauges[added].x, g.x + 2);
    EXPECT_EQ(View().Layout().gauges[added].y, g.y);

    // Its lower right corner resizes it.
    gauge = View().Gauges()[added];
    // Three pixels inside the corner is near enough to take hold of the size; the drag above began
    // at the centre and moved the gauge instead.
    const QPoint corner(gauge->width() - 3, gauge->height() - 3);
    QTest::mousePress(gauge, Qt::LeftButton, {}, corner);
    QMouseEvent grow(QEvent::MouseMove, QPointF(corner + QPoint(int(cell), 0)),
                     gauge->mapToGlobal(QPointF(corner + QPoint(int(cell), 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gauge, &grow);
    QTest::mouseRelease(gauge, Qt::LeftButton, {}, corner + QPoint(int(cell), 0));
    EXPECT_EQ(View().Layout().gauges[added].w, g.w + 1);

    // The side panel changes the selected gauge.
    window->GaugeTypeChoice->setCurrentIndex(
        window->GaugeTypeChoice->findText(QStringLiteral("Number")));
    // QComboBox sends activated for a user's choice, not for setCurrentIndex, so the test sends it
    // itself.
    emit window->GaugeTypeChoice->activated(window->GaugeTypeChoice->currentIndex());
    EXPECT_EQ(View().Layout().gauges[added].type, GaugeType::Digital);

    // The Delete key goes to the view, which removes the selected gauge. The added gauge is still
    // the selected one after the steps above.
    View().setFocus();
    QTest::keyClick(&View(), Qt::Key_Delete);
    EXPECT_EQ(View().Layout().gauges.size(), before);

    // Undo: the delete, the type, the resize, the move, the add.
    ASSERT_TRUE(View().Undo());
    // The deleted gauge returns at its old index and with its last type, Digital; the next Undo
    // takes the type back to Dial.
    EXPECT_EQ(View().Layout().gauges[added].type, GaugeType::Digital);
    ASSERT_TRUE(View().Undo());
    EXPECT_EQ(View().Layout().gauges[added].type, GaugeType::Dial);
    ASSERT_TRUE(View().Undo());
    EXPECT_EQ(View().Layout().gauges[added].w, g.w);
    ASSERT_TRUE(View().Undo());
    EXPECT_EQ(View().Layout().gauges[added].x, g.x);
    ASSERT_TRUE(View().Undo());
    EXPECT_EQ(View().Layout().gauges.size(), before);
    // Five steps and no more: each drag counts as one step although it is a press, a move and a
    // release, and the SetLayout call that added rows left none.
    EXPECT_FALSE(View().Undo());
}

TEST_F(DashboardWindowTest, AGaugeRepaintsOnlyWhenItsValueChangesAndColoursItsZone)
{
    ASSERT_TRUE(window->ChooseLayout(QStringLiteral("Tuning strip")));
    EcuMirror m;
    m.Set(EcuResponding, true);
    m.Live.WaterTempC = 80;
    const BridgeWords words;
    View().Update(m, words);
    // Pending paints, the first showing among them, are handled before the count is taken, or they
    // would be mistaken for repaints caused by the updates below.
    QApplication::processEvents();
    GaugeWidget* coolant = nullptr;
    for (GaugeWidget* g : View().Gauges())
        if (g->Config().channel == QStringLiteral("Coolant"))
            coolant = g;
    ASSERT_TRUE(coolant);
    const int paints = coolant->Paints();
    for (int i = 0; i < 5; ++i) View().Update(m, words);
    QApplication::processEvents();
    EXPECT_EQ(coolant->Paints(), paints) << "the same value paints nothing";
    EXPECT_EQ(coolant->CurrentZone(), Zone::Normal);
    // 110 is above the coolant channel's danger limit of 105, so both the value and the zone
    // change.
    m.Live.WaterTempC = 110;
    View().Update(m, words);
    QApplication::processEvents();
    // The check asks for more paints, not for exactly one, as the window system may ask for some
    // of its own.
    EXPECT_GT(coolant->Paints(), paints);
    EXPECT_EQ(coolant->CurrentZone(), Zone::Danger);
    // Its colour there.
    const QImage shown = coolant->grab().toImage();
    bool red = false;
    // One pixel of exactly the danger colour is enough, and the search stops there. Blended pixels
    // at the edges of text or lines do not match.
    for (int y = 0; y < shown.height() && !red; ++y)
        for (int x = 0; x < shown.width() && !red; ++x)
            red = shown.pixelColor(x, y) == GaugeWidget::ZoneColour(Zone::Danger);
    EXPECT_TRUE(red);
}

TEST_F(DashboardWindowTest, F9ShowsTheDashboardFullScreenAndEscLeaves)
{
    window->activateWindow();
    // Both keys are sent to the window itself, so the result does not hang on which child widget
    // has the focus.
    QTest::keyClick(window.get(), Qt::Key_F9);
    EXPECT_TRUE(window->isFullScreen());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isFullScreen());
}

}  // namespace
