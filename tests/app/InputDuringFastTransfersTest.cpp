// Keys and clicks during Fast Transfers, in the main window against the
// simulated ECU paced at the wire speed, with the window's own poll timer
// running: a click on a tab and a key press posted while a fast Read All or
// Write All is under way are handled while the transfer is still far from
// its end, not once it is over.
#include "app/Preferences.h"
#include "app/mainUnit.h"
#include "sim/EcuSimulator.h"
#include "support/MainFormOnSim.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Runs the event loop until done() holds or timeoutMs passed; false when it
// did not hold. (QTest::qWaitFor sleeps between its looks, which would hold
// up the line's waits.)
bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start(1);
    limit.start(timeoutMs);
    loop.exec();
    return done();
}

// Counts the key presses a widget receives.
class KeyCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

class InputDuringFastTransfers : public testing::Test {
protected:
    void SetUp() override
    {
        Preferences::OpenKey()->clear();  // Fast Transfers on: the default
        EcuSimulatorOptions options;
        options.pace = true;
        sim = std::make_unique<EcuSimulator>(options);
        QString error;
        ASSERT_TRUE(sim->Start(&error)) << error.toStdString();
        form = mainformonsim::Open(*sim);
        ASSERT_TRUE(form->Ecu().FastTransfers());
        form->show();
        form->ECUPoll->start();  // the window paces itself from here on
        ASSERT_TRUE(RunUntil([&] { return mainformonsim::NothingPending(*form); }, 30000));
    }

    int Pending() const
    {
        const StateCounts n = form->Ecu().Mirror().CountStates();
        return n.readPending + n.writePending;
    }

    // Posts a click on the tab of page index to the tab bar, as the window
    // system delivers one, and returns how many bytes were still pending when
    // the tab changed (-1: it never did).
    int PendingWhenTabClicked(int index)
    {
        QTabBar* bar = form->PageControl->tabBar();
        const QPoint at = bar->tabRect(index).center();
        const QPointF global = bar->mapToGlobal(QPointF(at));
        QCoreApplication::postEvent(bar, new QMouseEvent(QEvent::MouseButtonPress, QPointF(at),
                                                         global, Qt::LeftButton, Qt::LeftButton,
                                                         Qt::NoModifier));
        QCoreApplication::postEvent(bar,
                                    new QMouseEvent(QEvent::MouseButtonRelease, QPointF(at), global,
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        int pendingThen = -1;
        RunUntil(
            [&] {
                if (form->PageControl->currentIndex() == index && pendingThen < 0)
                    pendingThen = Pending();
                return pendingThen >= 0 || Pending() == 0;
            },
            30000);
        return pendingThen;
    }

    // The same for a key press posted to the widget that has the keyboard.
    int PendingWhenKeyHandled(QWidget* target)
    {
        KeyCounter counter;
        target->installEventFilter(&counter);
        QCoreApplication::postEvent(target,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
        QCoreApplication::postEvent(
            target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier));
        int pendingThen = -1;
        RunUntil(
            [&] {
                if (counter.presses > 0 && pendingThen < 0)
                    pendingThen = Pending();
                return pendingThen >= 0 || Pending() == 0;
            },
            30000);
        target->removeEventFilter(&counter);
        return pendingThen;
    }

    std::unique_ptr<EcuSimulator> sim;
    std::unique_ptr<TMainForm> form;
};

TEST_F(InputDuringFastTransfers, ClicksAndKeysAreHandledWhileAFastReadOrWriteIsUnderWay)
{
    const struct {
        const char* name;
        std::function<void()> start;
    } transfers[] = {
        {"Read All", [&] { form->ReadButton->click(); }},
        {"Write All", [&] { form->WriteButton->click(); }},
    };
    for (const auto& t : transfers) {
        SCOPED_TRACE(t.name);
        form->PageControl->setCurrentIndex(TMainForm::kMapSheet);
        t.start();
        ASSERT_EQ(Pending(), kImageSize);
        // A quarter through, a click: it is handled while little more has
        // moved, not once the transfer is over; then a key the same way.
        ASSERT_TRUE(RunUntil([&] { return Pending() <= kImageSize * 3 / 4; }, 60000));
        const int beforeClick = Pending();
        const int atClick = PendingWhenTabClicked(TMainForm::kPowerCutSheet);
        EXPECT_GT(atClick, beforeClick - 1024) << "bytes moved before the tab changed";
        const int beforeKey = Pending();
        const int atKey = PendingWhenKeyHandled(form->PageControl->tabBar());
        EXPECT_GT(atKey, beforeKey - 1024) << "bytes moved before the key arrived";
        ASSERT_TRUE(RunUntil([&] { return mainformonsim::NothingPending(*form); }, 120000));
    }
}

}  // namespace
