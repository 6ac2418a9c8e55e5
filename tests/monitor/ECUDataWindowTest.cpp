// The "ECU Data" window on real widgets against the simulated ECU over a
// real pseudo-terminal: poll cycles and the window's refresh as the poll
// timer runs them, the lamps and texts it shows, the words the override group
// sends and the injector test's picture.
#include "link/ECUBridge.h"
#include "monitor/ECUDataUnit.h"
#include "sim/EcuSimulator.h"
#include "support/WaitForTransfers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the window, the bridge and a simulated ECU together and checks both ends: registers set in
// the simulator must appear as texts and lamp colours, and clicks must arrive there as register
// words. A tick polls, refreshes the window and waits for the transfers; tests repeat it until a
// condition holds. The EcuResponding flag decides whether a refresh takes new values, or keeps the
// old ones and drops Override. After a click the transfers must be waited for before the
// simulator's register is read.
const QColor kGreen(Qt::green);
const QColor kRed(Qt::red);
const QColor kYellow(Qt::yellow);

// Members are destroyed in reverse order: the window first, then the bridge it works on, then the
// simulator at the other end of the port.
class ECUDataWindow : public testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use window
        // without checking it.
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        ASSERT_TRUE(ecu.Connect(sim.PtyPath())) << ecu.LastOpenError().toStdString();
        window = std::make_unique<TECUData>(ecu);
    }

    // One poll-timer tick, as far as this window is concerned.
    void Tick()
    {
        ecu.PollCycle();
        window->RefreshEcuData();
        // The wait comes last because the refresh can send words itself, as when it unticks
        // Override.
        WaitForTransfers(ecu);
    }

    // Ticks until done, at most 20 times.
    bool TickUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 20; ++i) {
            // The tick comes before the check, so at least one poll and refresh run even if the
            // condition already holds.
            Tick();
            if (done())
                return true;
        }
        return false;
    }

    QLabel* Label(const char* name) const
    {
        // Labels are found by their Qt object names, so a name changed in the window has to be
        // changed in these tests too.
        auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_NE(label, nullptr) << name;
        return label;
    }
    std::string Text(const char* name) const { return Label(name)->text().toStdString(); }
    QColor Lamp(const char* name) const { return Label(name)->palette().color(QPalette::Window); }
    // An unlit lamp has the button colour of the window's own palette, so the comparison does not
    // depend on the desktop theme.
    QColor Off() const { return window->palette().color(QPalette::Button); }

    EcuSimulator sim;
    TBigECU ecu;
    std::unique_ptr<TECUData> window;
};

TEST_F(ECUDataWindow, ControlsCarryTheirCaptionsHintsAndInitialStates)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ECU Data"));
    QStringList captions;
    for (const QLabel* l : window->findChildren<QLabel*>()) captions << l->text();
    for (const char* caption :
         {"dTPS/dt:", "Gear / BOV state", "Raw ign map val (\u00B0)", "DMVSS/DSVSS",
          "Serial Number:", "Firmware Version:", "Injector 4V (ADC0)", "Supply V (ADC18)",
          "Cutting", "Flags", "Dig Inputs", "Dig Outputs", "Learning State", "Digital inputs",
          "Realtime Inputs", "Show:", "Time (ms)", "Current"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;

    struct Hint {
        const char* lamp;
        const char* caption;
        const char* hint;
    };
    const Hint hints[] = {
        {"CutF2Lamp", "F2", "2nd fuel cut"},
        {"FlagCllpfLamp", "CLLPF", "Ignition crank special"},
        {"DinIgnswLamp", "IGNSW", "Ignition switch (derived from supply voltage)"},
        {"DoutFpumpLamp", "FPUMP", "Fuel pump (derived from trigger)"},
        {"LearnFwaitLamp", "FWAIT", "Fuel Learn - wait"},
        {"Input8Lamp", "8", ""},
        {"Trig1Lamp", "TRIG1", ""},
        {"Sv2Lamp", "SV2", "Slave VSS channel 2"},
    };
    for (const Hint& h : hints) {
        EXPECT_EQ(Text(h.lamp), h.caption);
        EXPECT_EQ(Label(h.lamp)->toolTip().toStdString(), h.hint) << h.lamp;
        EXPECT_EQ(Lamp(h.lamp), Off()) << h.lamp;
    }

    // The internal temperature is there but hidden.
    window->show();
    // A child of a window that is not shown is never visible, so this check means something only
    // after show(); the next one proves that the window is up.
    EXPECT_FALSE(Label("Adc16Value")->isVisible());
    EXPECT_TRUE(Label("Adc18Value")->isVisible());

    EXPECT_EQ(window->InjectorTestButton->text(), QStringLiteral("Injector Test"));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(window->InjectorShow[i]->text(), QStringLiteral("Injector %1").arg(i + 1));
        EXPECT_TRUE(window->InjectorShow[i]->isChecked());
    }
    EXPECT_EQ(window->InjectorPicture->size(), QSize(249, 193));
    EXPECT_EQ(window->InjectorImage().size(), QSize(249, 193));
    // The centre pixel of 249 x 193. The picture is plain black there until a test has been run.
    EXPECT_EQ(window->InjectorImage().pixelColor(124, 96), QColor(Qt::black));

    EXPECT_EQ(window->OverrideGroup->title(), QStringLiteral("Aux Output Override "));
    const std::vector<std::pair<QCheckBox*, const char*>> boxes = {
        {window->Override, "Override"}, {window->Enable, "Enable"}, {window->Aux[0], "Aux 1"},
        {window->Aux[7], "Aux 8"},      {window->Inj[3], "Inj 4"},  {window->Ign[2], "Ign 3"},
        {window->Led[0], "LED 1"},      {window->Peak, "Peak"},
    };
    for (const auto& [box, caption] : boxes) {
        EXPECT_EQ(box->text().toStdString(), caption);
        // Of these boxes only Peak starts ticked.
        EXPECT_EQ(box->isChecked(), box == window->Peak) << caption;
    }
    // Override, Enable and Peak, 8 Aux, 4 Inj, 3 Ign and 3 LED boxes make 21.
    EXPECT_EQ(window->OverrideGroup->findChildren<QCheckBox*>().size(), 21);
    QStringList items;
    for (int i = 0; i < window->Current->count(); ++i) items << window->Current->itemText(i);
    EXPECT_EQ(items, (QStringList{"0.5", "0.9", "1.5", "1.9"}));
    EXPECT_EQ(window->Current->currentText(), QStringLiteral("0.9"));
    // Building the window sent nothing.
    EXPECT_EQ(sim.Stats().writes, 0);
}

TEST_F(ECUDataWindow, BridgeReadsTheEcuDataRegistersOnlyWhileTheWindowIsShown)
{
    EXPECT_FALSE(ecu.EcuDataVisible());
    window->ShowEcuData();
    EXPECT_TRUE(ecu.EcuDataVisible());
    window->hide();
    EXPECT_FALSE(ecu.EcuDataVisible());
    window->show();
    window->close();
    WaitForTransfers(ecu);
    EXPECT_FALSE(ecu.EcuDataVisible());

    // Hidden, the window shows nothing even after good polls.
    ASSERT_TRUE(TickUntil([&] { return ecu.Mirror().Has(EcuResponding); }));
    // The flag may have come up after the refresh of the last tick, so one more tick gives the
    // hidden window a refresh with the ECU answering.
    Tick();
    EXPECT_EQ(Text("FirmwareValue"), "");
}

TEST_F(ECUDataWindow, ValuesAndLampsFollowTheEcu)
{
    // High digit 1 is the major number, 0x080 / 128 = 1 the minor one, and the low bits 3 give the
    // third letter, C.
    sim.SetRegister(4206, 0x1083);
    // Each register holds two characters, low byte first: 0x31 0x32 is "12", and 0x2D 0x33 in the
    // next one is "-3".
    sim.SetRegister(4172, 0x3231);
    sim.SetRegister(4173, 0x332D);
    // 0xFF bytes are skipped. Without this loop the rest of the simulator's own serial number
    // would follow the four characters.
    for (int r = 4174; r <= 4183; ++r) sim.SetRegister(r, 0xFFFF);
    // The digital inputs are active low: only bit 0 is clear, so only input 1 is lit.
    sim.SetRegister(4200, 0x00FE);
    // Two bits for each input, from the lowest up: 0110 is state 2 (green) for TRIG1 and state 1
    // (red) for TRIG2.
    sim.SetRegister(4201, 0x0006);
    sim.SetRegister(4142, 0x0009);
    // 5324 / 1500 = 3.549 ms.
    sim.SetRegister(4147, 5324);
    sim.SetRegister(4161, 2048);
    window->ShowEcuData();
    ASSERT_TRUE(TickUntil([&] { return Text("FirmwareValue") == "V1.1C"; }));
    EXPECT_EQ(Text("SerialNumberValue"), "12-3");
    EXPECT_EQ(Text("RawFuelValue"), "3.549");
    EXPECT_EQ(Text("Adc8Value"), "2.96");

    const std::vector<std::pair<const char*, QColor>> lamps = {
        {"Input1Lamp", kGreen}, {"Input2Lamp", Off()}, {"Input8Lamp", Off()},
        {"Trig1Lamp", kGreen},  {"Trig2Lamp", kRed},   {"Trig3Lamp", Off()},
        {"CutF2Lamp", kGreen},  {"CutF1Lamp", Off()},  {"CutI1Lamp", kGreen},
    };
    for (const auto& [lamp, colour] : lamps) EXPECT_EQ(Lamp(lamp), colour) << lamp;

    // 1110 leaves TRIG1 in state 2 and moves TRIG2 to state 3, which is yellow.
    sim.SetRegister(4201, 0x000E);
    sim.SetRegister(4200, 0x00FF);
    ASSERT_TRUE(TickUntil([&] { return Lamp("Trig2Lamp") == kYellow; }));
    EXPECT_EQ(Lamp("Trig1Lamp"), kGreen);
    EXPECT_EQ(Lamp("Input1Lamp"), Off());

    // Showing the ECU's values sends nothing back and leaves the settings
    // mirror alone (the firing interval it scales by belongs to its page).
    EXPECT_EQ(sim.Stats().writes, 0);
    for (int k = 0; k < kImageSize; ++k) ASSERT_EQ(ecu.Mirror().State(k), Clean) << k;
}

TEST_F(ECUDataWindow, LabelsKeepTheirLastValuesWhileTheEcuIsSilent)
{
    window->show();
    ASSERT_TRUE(TickUntil([&] { return Text("FirmwareValue") == "V1.0G"; }));
    EXPECT_EQ(Text("SerialNumberValue"), "VX10-04173");

    // As after three failed live reads: the block is not read, the labels stay.
    ecu.Mirror().Set(EcuResponding, false);
    // Index 6 is register 4206. A refresh that still read the block would turn the label into
    // V1.1C.
    ecu.EcuDataBlock2[6] = 0x1083;
    window->RefreshEcuData();
    EXPECT_EQ(Text("FirmwareValue"), "V1.0G");

    // A window opened meanwhile shows no values it never received.
    TECUData late(ecu);
    late.show();
    late.RefreshEcuData();
    EXPECT_EQ(late.findChild<QLabel*>(QStringLiteral("FirmwareValue"))->text(), QString());
}

TEST_F(ECUDataWindow, OverrideGroupSendsItsTwoWords)
{
    window->show();
    ASSERT_TRUE(TickUntil([&] { return ecu.Mirror().Has(EcuResponding); }));

    window->Override->click();
    WaitForTransfers(ecu);
    // Bit 15 is Override itself. The second word is 0x0018 from the start: 0x0008 for Peak and
    // 0x0010 for item 1 of "Current".
    EXPECT_EQ(sim.Register(4202), 0x8000);
    EXPECT_EQ(sim.Register(4204), 0x0018);
    window->Aux[2]->click();
    WaitForTransfers(ecu);
    // A choice in "Current" by keyboard, as a user makes it.
    window->Current->setFocus();
    // One step down goes from item 1 to item 2, so bits 4 and 5 of the second word change from
    // 0x10 to 0x20.
    QTest::keyClick(window->Current, Qt::Key_Down);
    WaitForTransfers(ecu);
    ASSERT_EQ(window->Current->currentText(), QStringLiteral("1.5"));
    EXPECT_EQ(sim.Register(4202), 0x8004);
    EXPECT_EQ(sim.Register(4204), 0x0028);

    window->Enable->click();
    WaitForTransfers(ecu);
    window->Led[2]->click();
    WaitForTransfers(ecu);
    window->Peak->click();
    WaitForTransfers(ecu);
    window->Ign[0]->click();
    WaitForTransfers(ecu);
    window->Inj[1]->click();
    WaitForTransfers(ecu);
    // Override 0x8000, Ign 1 0x1000, Inj 2 0x0200 and Aux 3 0x0004.
    EXPECT_EQ(sim.Register(4202), 0x9204);
    // Enable 0x8000, item 2 of "Current" 0x0020 and LED 3 0x0004; Peak's 0x0008 is gone because
    // the click unticked it.
    EXPECT_EQ(sim.Register(4204), 0x8024);
    EXPECT_FALSE(window->OutputWordsUnconfirmed());
}

TEST_F(ECUDataWindow, SilentEcuUnticksOverrideAndSendsTheWordWithoutIt)
{
    ASSERT_TRUE(TickUntil([&] { return ecu.Mirror().Has(EcuResponding); }));
    window->Override->click();
    WaitForTransfers(ecu);
    window->Aux[2]->click();
    WaitForTransfers(ecu);
    ASSERT_EQ(sim.Register(4202), 0x8004);

    // Hidden or not, the first refresh after the ECU was marked silent
    // unticks "Override", which sends the words.
    ecu.Mirror().Set(EcuResponding, false);
    window->RefreshEcuData();
    WaitForTransfers(ecu);
    EXPECT_FALSE(window->Override->isChecked());
    EXPECT_TRUE(window->Aux[2]->isChecked());
    // Only the mirror's flag was cleared and the simulator still answers, so the word arrives. It
    // loses bit 15 but keeps Aux 3, whose tick is not touched.
    EXPECT_EQ(sim.Register(4202), 0x0004);
    EXPECT_EQ(sim.Register(4204), 0x0018);
}

TEST_F(ECUDataWindow, OverrideClearedWhileTheEcuWasSilentReachesItWhenItAnswersAgain)
{
    ASSERT_TRUE(TickUntil([&] { return ecu.Mirror().Has(EcuResponding); }));
    window->Override->click();
    WaitForTransfers(ecu);
    window->Inj[0]->click();
    WaitForTransfers(ecu);
    ASSERT_EQ(sim.Register(4202), 0x8100);

    // The ECU stops answering: the refresh that sees it silent unticks
    // "Override" and waits out the write time-outs; the word is lost.
    sim.SetSilent(true);
    ASSERT_TRUE(TickUntil([&] { return !window->Override->isChecked(); }));
    // The simulator still holds the old word with Override set, which is why the window has to
    // remember that its last words were not confirmed.
    EXPECT_EQ(sim.Register(4202), 0x8100);
    EXPECT_TRUE(window->OutputWordsUnconfirmed());

    sim.SetSilent(false);
    // No box is clicked here: the ticks alone must send the pending word again. It is Inj 1
    // without Override.
    ASSERT_TRUE(TickUntil([&] { return sim.Register(4202) == 0x0100; }));
    EXPECT_FALSE(window->OutputWordsUnconfirmed());
}

TEST_F(ECUDataWindow, ClosingTheWindowReleasesOverriddenOutputs)
{
    window->show();
    ASSERT_TRUE(TickUntil([&] { return ecu.Mirror().Has(EcuResponding); }));
    window->Override->click();
    WaitForTransfers(ecu);
    window->Inj[3]->click();
    WaitForTransfers(ecu);
    ASSERT_EQ(sim.Register(4202), 0x8800);
    window->close();
    WaitForTransfers(ecu);
    EXPECT_FALSE(window->Override->isChecked());
    // Only bit 15 is cleared; Inj 4 stays ticked, and its bit 0x0800 stays in the word.
    EXPECT_EQ(sim.Register(4202), 0x0800);
}

// Every point of the injector's voltage and current traces in its colour.
void ExpectTrace(const TECUData& w, int injector, const QColor& colour)
{
    // Both traces of an injector share one colour. The sample points are checked, not the lines
    // between them. A failed ASSERT leaves only this helper, and the calling test goes on.
    for (const bool current : {false, true})
        for (const QPoint& p : InjectorTrace(w.Results(), injector, current))
            ASSERT_EQ(w.InjectorImage().pixelColor(p), colour)
                << "injector " << injector + 1 << (current ? " current" : " voltage") << " at "
                << p.x() << "," << p.y();
}

TEST_F(ECUDataWindow, InjectorTestDrawsFourTracesFromTheEcu)
{
    window->show();
    ASSERT_TRUE(TickUntil([&] { return ecu.Mirror().Has(EcuResponding); }));
    QTest::mouseClick(window->InjectorTestButton, Qt::LeftButton);
    WaitForTransfers(ecu);
    ASSERT_TRUE(window->HasInjectorResults());
    EXPECT_EQ(sim.Register(4203), 3);  // the four injectors in turn

    const QImage& image = window->InjectorImage();
    // Grid corners and a trace-free grid point, dark grey.
    const QColor grid(64, 64, 64);
    for (const QPoint p : {QPoint(24, 6), QPoint(224, 6), QPoint(224, 166), QPoint(64, 16)})
        EXPECT_EQ(image.pixelColor(p), grid) << p.x() << "," << p.y();
    EXPECT_EQ(image.pixelColor(230, 100), QColor(Qt::black));
    // The labels are white text beside and below the grid.
    auto hasWhite = [&](QRect r) {
        // The shape of the letters depends on the installed font, so one pure white pixel anywhere
        // in the rectangle is enough.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixelColor(x, y) == QColor(Qt::white))
                    return true;
        return false;
    };
    EXPECT_TRUE(hasWhite(QRect(2, 1, 20, 12)));      // "16V"
    EXPECT_TRUE(hasWhite(QRect(231, 161, 17, 12)));  // "0A"
    EXPECT_TRUE(hasWhite(QRect(19, 171, 20, 12)));   // "-0.5"

    // All four ticked: the last drawn, injector 4, lies on top.
    ExpectTrace(*window, 3, QColor(255, 170, 170));
    const QColor colours[4] = {QColor(255, 0, 255), QColor(128, 128, 128), QColor(Qt::white),
                               QColor(255, 170, 170)};
    // Traces can cover each other, so each is checked with the other three unticked. Changing the
    // ticks redraws the stored results without a new test on the ECU.
    for (int shown = 0; shown < 4; ++shown) {
        for (int i = 0; i < 4; ++i) window->InjectorShow[i]->setChecked(i == shown);
        ExpectTrace(*window, shown, colours[shown]);
    }
    // The loop left only injector 4 ticked, so now no trace is shown and its colour must be gone
    // from its points.
    window->InjectorShow[3]->setChecked(false);
    for (const QPoint& p : InjectorTrace(window->Results(), 3, true))
        EXPECT_NE(image.pixelColor(p), colours[3]);
}

TEST_F(ECUDataWindow, FailedInjectorTestLeavesThePictureBlack)
{
    ASSERT_TRUE(TickUntil([&] { return ecu.Mirror().Has(EcuResponding); }));
    // A good test comes first, so that there are curves which the failed one could wrongly leave
    // behind.
    window->InjectorTestClick();
    WaitForTransfers(ecu);
    ASSERT_TRUE(window->HasInjectorResults());

    ecu.Disconnect();
    window->InjectorTestClick();
    WaitForTransfers(ecu);
    EXPECT_FALSE(window->HasInjectorResults());
    // A box click does not bring back the curves of an earlier test.
    window->InjectorShow[0]->setChecked(false);
    window->InjectorShow[0]->setChecked(true);
    // QImage's comparison also fails on a different size or format, so the black image takes both
    // from the window's.
    QImage black(window->InjectorImage().size(), window->InjectorImage().format());
    black.fill(Qt::black);
    EXPECT_EQ(window->InjectorImage(), black);
    // A pixmap has the format of the platform, so it is converted before the comparison.
    EXPECT_EQ(window->InjectorPicture->pixmap().toImage().convertToFormat(black.format()), black);
}

}  // namespace
