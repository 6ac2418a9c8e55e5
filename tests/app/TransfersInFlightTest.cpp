// The main window while a transfer is on the line: the poll cycle waits on
// the paced simulated ECU and the event loop runs meanwhile, so the tuner's
// edits come at any moment of a read or a write. None is lost: once the
// traffic settles the ECU holds what the mirror holds. Closing the window,
// or the window going away, during a transfer ends it: the port is closed
// and nothing that was not confirmed is taken as written.
#include "app/Preferences.h"
#include "app/mainUnit.h"
#include "pages/PowerCutPage.h"
#include "sim/EcuSimulator.h"
#include "support/MainFormOnSim.h"
#include "support/NextBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr int kRev1High = 4314;

class TransfersInFlight : public testing::Test {
protected:
    void SetUp() override
    {
        EcuSimulatorOptions options;
        options.pace = true;  // the wire time of 57600 baud
        sim = std::make_unique<EcuSimulator>(options);
        QString error;
        ASSERT_TRUE(sim->Start(&error)) << error.toStdString();
    }

    void OpenForm(bool fast)
    {
        Preferences::OpenKey()->setValue(QStringLiteral("FastTransfers"),
                                         fast ? QStringLiteral("1") : QStringLiteral("0"));
        form = mainformonsim::Open(*sim);
    }
    EcuMirror& M() { return form->Ecu().Mirror(); }
    bool Settle(int maxTicks = 3000)
    {
        return mainformonsim::TickUntil(
            *form, [&] { return mainformonsim::NothingPending(*form); }, maxTicks);
    }
    // Runs the event loop for ms with the window's own poll timer.
    static void RunFor(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    std::unique_ptr<EcuSimulator> sim;
    std::unique_ptr<TMainForm> form;
};

// Edits at random moments (seeded) of the poll timer's own ticks, during a
// whole read and the writes it leaves, at both paces.
TEST_F(TransfersInFlight, EditsAtRandomMomentsOfATransferAreNeverLost)
{
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast transfers" : "normal pace");
        OpenForm(fast);
        std::vector<QSpinBox*> spins;
        for (QSpinBox* s : form->PowerCutSheet->findChildren<QSpinBox*>())
            if (s->isEnabled() && s->maximum() > s->minimum())
                spins.push_back(s);
        ASSERT_FALSE(spins.empty());

        std::mt19937 random(fast ? 7 : 3);
        int edits = 0;
        int editsInFlight = 0;
        QTimer editor;
        editor.setSingleShot(true);
        QObject::connect(&editor, &QTimer::timeout, [&] {
            QSpinBox* s = spins[random() % spins.size()];
            std::uniform_int_distribution<int> value(s->minimum(), s->maximum());
            s->setValue(value(random));
            ++edits;
            if (form->Ecu().Busy())
                ++editsInFlight;
            editor.start(static_cast<int>(1 + random() % 40));
        });
        // The first read is under way; a Read All later starts another.
        form->ECUPoll->start();
        editor.start(5);
        RunFor(1500);
        form->ReadButton->click();
        RunFor(1500);
        editor.stop();
        form->ECUPoll->stop();
        while (form->TickRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        EXPECT_GT(edits, 50);
        EXPECT_GT(editsInFlight, 10) << "edits made while a transfer waited on the line";
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(M().SettingsImage() == sim->Memory());
        for (int k = 0; k < kImageSize; ++k)
            if (M().SettingsImage()[k] != sim->Memory()[k]) {
                ADD_FAILURE() << "ImageOffset " << k;
                break;
            }
        form.reset();
    }
}

// A tick whose write waits for an ECU that fell silent; the window closes
// (the tuner lets the edit go) or simply goes away meanwhile.
TEST_F(TransfersInFlight, ClosingDuringATransferEndsItAndReportsNothingUnconfirmedAsWritten)
{
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "destroyed");
        OpenForm(true);
        ASSERT_TRUE(Settle());
        const std::uint16_t before = sim->Register(kRev1High / 2);
        form->PowerCutSheet->Rev1High->setValue(form->PowerCutSheet->Rev1High->value() + 100);
        ASSERT_EQ(M().State(kRev1High), WritePending);
        sim->SetSilent(true);
        form->ECUPollTimer();
        ASSERT_TRUE(form->TickRunning());
        ASSERT_TRUE(form->Ecu().Busy()) << "the write waits for its reply";

        if (close) {
            NextBox discard(QMessageBox::Discard, 10000);
            EXPECT_TRUE(form->close());
            EXPECT_FALSE(form->Ecu().Busy());
            EXPECT_FALSE(M().Has(PortOpen));
            EXPECT_EQ(M().State(kRev1High), WritePending) << "not confirmed, not written";
        }
        form.reset();
        // Nothing of the ended transfer resumes on the window that went away.
        RunFor(700);
        sim->SetSilent(false);
        EXPECT_EQ(sim->Register(kRev1High / 2), before);
    }
}

}  // namespace
