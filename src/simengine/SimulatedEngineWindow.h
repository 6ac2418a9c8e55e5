// SimulatedEngineWindow: "Simulated Engine" in the Windows menu of --demo.
// A throttle the tuner holds by hand (or the engine's own mixed drive), a
// dynamometer that holds an engine speed, "Warm Now", and what the engine
// does, so that a newcomer can hold a site for the fast tuner or watch the
// sensor report a fuel change late. UI thread only.
#pragma once

#include "simengine/EngineControl.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

class SimulatedEngineWindow : public QWidget {
    Q_OBJECT
public:
    explicit SimulatedEngineWindow(EngineControl& engine, QWidget* parent = nullptr);

    // Sends the controls' state to the engine, and shows what it does.
    void Apply();
    void ShowReadout();

    QCheckBox* ByHand = nullptr;  // the throttle below, or the engine's own drive
    QSlider* Throttle = nullptr;
    QLabel* ThrottleValue = nullptr;
    QCheckBox* Dyno = nullptr;
    QSpinBox* DynoRpm = nullptr;
    QPushButton* WarmButton = nullptr;
    QLabel* Readout = nullptr;

private:
    EngineControl& engine_;
    QTimer* timer_ = nullptr;
};
