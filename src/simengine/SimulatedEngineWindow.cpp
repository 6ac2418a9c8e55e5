/*
 * Builds a small tool window that turns two tick boxes, a slider and a speed box into one manual
 * override of the engine, and shows the engine's state as text. A change to any of these four
 * controls runs Apply, which sends the complete state again, so no control has a partial update of
 * its own. Readings come back through ShowReadout, called after each such change, after a warm-up
 * request and by a repeating timer. The engine is held by reference and must outlive the window.
 */
#include "simengine/SimulatedEngineWindow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

SimulatedEngineWindow::SimulatedEngineWindow(EngineControl& engine, QWidget* parent)
    : QWidget(parent, Qt::Tool), engine_(engine)
{
    setObjectName(QStringLiteral("SimulatedEngineWindow"));
    setWindowTitle(QStringLiteral("Simulated Engine"));

    ByHand = new QCheckBox(QStringLiteral("&Throttle by hand"), this);
    ByHand->setObjectName(QStringLiteral("ThrottleByHand"));
    ByHand->setToolTip(
        QStringLiteral("Hold the throttle below; cleared, the engine drives its own mix of idling, "
                       "accelerating, cruising and slowing down"));
    Throttle = new QSlider(Qt::Horizontal, this);
    Throttle->setObjectName(QStringLiteral("ThrottleSlider"));
    Throttle->setRange(0, 100);
    Throttle->setPageStep(10);
    Throttle->setValue(20);
    Throttle->setToolTip(QStringLiteral("Throttle, % open (arrow keys 1 %, Page Up/Down 10 %)"));
    ThrottleValue = new QLabel(this);
    // Room for the widest text, so the slider beside it keeps its length as the value goes from
    // one digit to three.
    ThrottleValue->setMinimumWidth(
        ThrottleValue->fontMetrics().horizontalAdvance(QStringLiteral("100 %")));
    Dyno = new QCheckBox(QStringLiteral("&Dyno holds"), this);
    Dyno->setObjectName(QStringLiteral("DynoHolds"));
    Dyno->setToolTip(QStringLiteral("A dynamometer holds the engine at this speed whatever the "
                                    "throttle: the throttle then sets the load"));
    DynoRpm = new QSpinBox(this);
    DynoRpm->setObjectName(QStringLiteral("DynoRpm"));
    DynoRpm->setRange(600, 8000);
    DynoRpm->setSingleStep(250);
    DynoRpm->setValue(3000);
    DynoRpm->setSuffix(QStringLiteral(" RPM"));
    WarmButton = new QPushButton(QStringLiteral("&Warm Now"), this);
    WarmButton->setObjectName(QStringLiteral("WarmNow"));
    WarmButton->setToolTip(QStringLiteral("The coolant at its running temperature at once"));
    Readout = new QLabel(this);
    Readout->setObjectName(QStringLiteral("EngineReadout"));
    Readout->setTextFormat(Qt::PlainText);
    Readout->setMinimumWidth(Readout->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 44);

    auto* throttleRow = new QHBoxLayout;
    throttleRow->addWidget(Throttle, 1);
    throttleRow->addWidget(ThrottleValue);
    auto* dynoRow = new QHBoxLayout;
    dynoRow->addWidget(DynoRpm, 1);
    auto* form = new QFormLayout;
    form->addRow(ByHand, throttleRow);
    form->addRow(Dyno, dynoRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(WarmButton, 0, Qt::AlignLeft);
    layout->addWidget(Readout);

    // Connected only after the starting values are set, so that setting them does not run Apply
    // before the controls it reads exist.
    connect(ByHand, &QCheckBox::toggled, this, &SimulatedEngineWindow::Apply);
    connect(Throttle, &QSlider::valueChanged, this, &SimulatedEngineWindow::Apply);
    connect(Dyno, &QCheckBox::toggled, this, &SimulatedEngineWindow::Apply);
    connect(DynoRpm, &QSpinBox::valueChanged, this, &SimulatedEngineWindow::Apply);
    connect(WarmButton, &QPushButton::clicked, this, [this] {
        engine_.WarmNow();
        ShowReadout();
    });
    // Refreshes five times a second, because the engine's figures move on without a control being
    // touched.
    timer_ = new QTimer(this);
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, &SimulatedEngineWindow::ShowReadout);
    timer_->start();
    // Brings the engine and the enabled states into line with the controls: with both boxes clear
    // it sends two empty values, leaving the engine to its own drive.
    Apply();
}

void SimulatedEngineWindow::Apply()
{
    Throttle->setEnabled(ByHand->isChecked());
    DynoRpm->setEnabled(Dyno->isChecked());
    ThrottleValue->setText(QStringLiteral("%1 %").arg(Throttle->value()));
    // The dyno needs a throttle to hold a site: it takes the slider's.
    const bool hand = ByHand->isChecked() || Dyno->isChecked();
    engine_.SetManual(hand ? std::optional<double>(Throttle->value()) : std::nullopt,
                      Dyno->isChecked() ? std::optional<double>(DynoRpm->value()) : std::nullopt);
    // Ticking only the dyno with the slider at 20 and the speed at 3000 sends (20, 3000), then
    // this tick sends the same pair from a nested call, which enables the slider. The nesting ends
    // there, as the box is now ticked. While the dyno holds, clearing the throttle box ticks it
    // again; clearing the dyno leaves the throttle held by hand.
    if (Dyno->isChecked() && !ByHand->isChecked())
        ByHand->setChecked(true);  // Apply runs again
    ShowReadout();
}

void SimulatedEngineWindow::ShowReadout()
{
    // One snapshot supplies all the figures, so the text never mixes two calls.
    const EngineReadout r = engine_.Readout();
    Readout->setText(QStringLiteral("%1 RPM   %2 kPa   throttle %3 %\n"
                                    "coolant %4 \u00B0C   %5 km/h\n"
                                    "AFR in the cylinders %6, the sensor reads %7%8")
                         .arg(r.rpm, 0, 'f', 0)
                         .arg(r.mapKpa, 0, 'f', 0)
                         .arg(r.throttle, 0, 'f', 0)
                         .arg(r.waterC, 0, 'f', 0)
                         .arg(r.speedKmh, 0, 'f', 0)
                         .arg(r.trueAfr, 0, 'f', 1)
                         .arg(r.sensorAfr, 0, 'f', 1)
                         .arg(r.fuelCut ? QStringLiteral("   (fuel cut on overrun)") : QString()));
}
