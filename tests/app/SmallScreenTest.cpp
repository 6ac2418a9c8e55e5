// The program on a workshop laptop's 1024 × 700 screen: the main window and
// every window and dialog it opens lie within the screen's available area,
// with their buttons on it (those in a scroll area are reached by scrolling);
// a place kept from a larger screen is brought back onto it; windows opened
// for the first time do not stack at one spot.
#include "app/AboutUnit.h"
#include "app/PropUnit.h"
#include "app/ScreenFit.h"
#include "app/mainUnit.h"
#include "dashboard/DashboardView.h"
#include "files/ComparisonWindow.h"
#include "files/RestorePointsWindow.h"
#include "maps/AddSubUnit.h"
#include "maps/TextMapPanel.h"
#include "maps/TuningTab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const QString kNoPort = QStringLiteral("ostrel-test-no-such-port");

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

std::string Describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width())
           + "x" + std::to_string(r.height());
}

bool InScrollArea(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QScrollArea*>(p))
            return true;
    return false;
}

// The window lies within the available area and so do its buttons.
void ExpectOnScreen(QWidget* window, const std::string& name)
{
    const QRect area = Available();
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << name << " at " << Describe(window->frameGeometry()) << " on " << Describe(area);
    for (const QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window) || InScrollArea(b) || b->window() != window)
            continue;
        const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
        EXPECT_TRUE(area.contains(r))
            << name << ": button \"" << b->text().toStdString() << "\" at " << Describe(r);
    }
}

class SmallScreen : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Available().size(), QSize(1024, 700)) << "the test's screen";
        MainFormOptions options;
        options.port = kNoPort;
        options.startupDialogue = false;
        options.rememberPlaces = false;
        options.restorePointFolder = points.path();
        form = std::make_unique<TMainForm>(options);
        form->FormsCreate();
        form->ECUPoll->stop();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void ShowAndCheck(QWidget* w, const std::string& name)
    {
        w->show();
        QApplication::processEvents();
        ExpectOnScreen(w, name);
        w->hide();
        QApplication::processEvents();
    }

    QTemporaryDir points;
    std::unique_ptr<TMainForm> form;
};

TEST_F(SmallScreen, EveryWindowAndDialogFitsTheScreen)
{
    ExpectOnScreen(form.get(), "the main window");
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == form.get() || !w->isWindow())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)
            continue;
        ++windows;
        const std::string name = w->objectName().isEmpty()
                                     ? std::string(w->metaObject()->className())
                                     : w->objectName().toStdString();
        SCOPED_TRACE(name);
        ShowAndCheck(w, name);
    }
    EXPECT_GE(windows, 8) << "the windows the main window makes";

    // The dialogs made when they are asked for.
    TAboutForm about(QUrl(QStringLiteral("https://www.vardex.example/")), form.get());
    ShowAndCheck(&about, "About");
    TRestorePointsForm restorePoints(form->Ecu().Mirror(), form->Files(), points.path(),
                                     form.get());
    ShowAndCheck(&restorePoints, "Restore Points");
}

// The gauge strip on the Tuning tab: whole, on the screen, above the grid
// and not over it.
TEST_F(SmallScreen, TheGaugeStripFitsAboveTheGrid)
{
    form->PageControl->setCurrentIndex(TMainForm::kMapSheet);
    QApplication::processEvents();
    const QWidget* strip = form->GaugeStrip;
    const QWidget* grid = form->MapSheet->Panel2;
    ASSERT_TRUE(strip->isVisible());
    const QRect s(strip->mapToGlobal(QPoint(0, 0)), strip->size());
    const QRect g(grid->mapToGlobal(QPoint(0, 0)), grid->size());
    EXPECT_TRUE(Available().contains(s)) << Describe(s);
    EXPECT_FALSE(s.intersects(g)) << Describe(s) << " over " << Describe(g);
    EXPECT_LT(s.bottom(), g.top());
    EXPECT_EQ(form->GaugeStrip->Gauges().size(), 8u);
    for (const GaugeWidget* gauge : form->GaugeStrip->Gauges())
        EXPECT_TRUE(s.contains(QRect(gauge->mapToGlobal(QPoint(0, 0)), gauge->size())));
}

// A window kept at a place of a larger screen comes back onto this one.
TEST_F(SmallScreen, APlaceOffTheScreenIsBroughtBack)
{
    QWidget window(form.get(), Qt::Window);
    window.resize(1400, 900);
    window.move(1500, 900);
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(Available().contains(window.frameGeometry())) << Describe(window.frameGeometry());
}

// Windows opened for the first time without a place go a step apart.
TEST_F(SmallScreen, WindowsOpenedForTheFirstTimeCascade)
{
    QWidget first(form.get(), Qt::Window);
    QWidget second(form.get(), Qt::Window);
    first.resize(400, 300);
    second.resize(400, 300);
    first.show();
    second.show();
    QApplication::processEvents();
    EXPECT_NE(first.frameGeometry().topLeft(), second.frameGeometry().topLeft());
}

TEST(ScreenFitGeometry, FramesAreMovedAndShrunkOntoTheArea)
{
    const QRect area(0, 0, 1024, 700);
    const QMargins border(4, 30, 4, 4);
    const struct {
        const char* name;
        QRect frame;
        QSize minimum;
        QRect fitted;
    } cases[] = {
        {"inside stays", QRect(10, 10, 500, 400), QSize(), QRect(10, 10, 500, 400)},
        {"too large shrinks", QRect(0, 0, 1108, 794), QSize(), QRect(0, 0, 1024, 700)},
        {"off to the right", QRect(900, 100, 300, 200), QSize(), QRect(724, 100, 300, 200)},
        {"above the top", QRect(100, -50, 300, 200), QSize(), QRect(100, 0, 300, 200)},
        {"larger than the area keeps its title bar on it", QRect(-30, -30, 2000, 2000),
         QSize(1500, 1200), QRect(0, 0, 1508, 1234)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitFrame(c.frame, border, c.minimum, area), c.fitted);
    }
    EXPECT_EQ(CascadePlace(1, QSize(400, 300), area), QPoint(kCascadeStep, kCascadeStep));
    EXPECT_EQ(CascadePlace(0, QSize(1024, 700), area), QPoint(0, 0));
}

}  // namespace
