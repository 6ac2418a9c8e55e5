// A value typed into the text grid travels through the poll cycle to the
// simulated ECU over a real pseudo-terminal.
#include "link/ECUBridge.h"
#include "maps/TextMapView.h"
#include "maps/TuningTab.h"
#include "mirror/BoundControls.h"
#include "sim/EcuSimulator.h"
#include "support/RawMirror.h"

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(MapEndToEnd, TypedIgnitionValueReachesTheEcu)
{
    EcuSimulator sim;
    QString error;
    ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
    TBigECU ecu;
    BoundControls bound(ecu.Mirror());
    QWidget host;
    auto* tabs = new QTabWidget(&host);
    auto* tab = new TuningTab(bound, ecu, nullptr);
    tabs->addTab(tab, "Tuning");
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(tabs);
    host.resize(1200, 800);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    tab->FocusMapEditor();
    tab->FuelIgnitionChoice->setCurrentIndex(Ignition1);
    emit tab->FuelIgnitionChoice->activated(Ignition1);

    ASSERT_TRUE(ecu.Connect(sim.PtyPath()));
    EcuMirror& m = ecu.Mirror();
    const std::array<std::uint8_t, kImageSize> before = sim.Memory();
    // Read "Ignition 1" first, as the start-up read would.
    Raw(m).MarkRange(2048, 512, ReadPending);
    auto poll = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            ecu.PollCycle();
            tab->RefreshMapArea();
            QApplication::processEvents();
        }
        return done();
    };
    ASSERT_TRUE(poll([&] { return !m.AnyReadPending(); }));
    EXPECT_EQ(m.Byte(2049), before[2049]);
    EXPECT_EQ(m.State(2049), Clean);  // the map area consumed the Fresh bytes

    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &host;
    QTest::keyClick(target, Qt::Key_1);
    QTest::keyClick(target, Qt::Key_2);
    QTest::keyClick(target, Qt::Key_5);
    ASSERT_EQ(m.Byte(2048), 62);
    ASSERT_EQ(m.State(2048), WritePending);
    ASSERT_TRUE(poll([&] { return m.State(2048) == Clean; }));
    const std::uint16_t reg = sim.Register(1024);
    EXPECT_EQ(reg & 0xFF, 62);          // 12.4°
    EXPECT_EQ(reg >> 8, before[2049]);  // the neighbour cell of the register is unchanged

    // A cell the ECU changes by itself arrives Fresh, is shown and becomes Clean.
    const QImage gridBefore = tab->TextMap->Image();
    sim.SetRegister(1025, static_cast<std::uint16_t>((reg & 0xFF00) | 77));
    ASSERT_TRUE(poll([&] { return m.Byte(2050) == 77; }));
    EXPECT_EQ(m.State(2050), Clean);
    EXPECT_NE(tab->TextMap->Image(), gridBefore);
}

}  // namespace
