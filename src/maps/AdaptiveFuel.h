// TFuelAdaptiveForm: the "Adaptive Fuel Parameters" dialog - when the ECU
// learns into the fuel map slowly (slow convergence) and quickly (rapid
// learning), and how the learnt change spreads over the map (bits 4 and 5 of
// the shared mode byte).
#pragma once

#include "maps/ParameterDialog.h"

class TFuelAdaptiveForm : public ParameterDialog {
    Q_OBJECT

public:
    TFuelAdaptiveForm(BoundControls& bound, QWidget* parent = nullptr);

    // "Slow Converge Parameters "
    QSpinBox* MinTempConverge = nullptr;
    QSpinBox* MaxTempConverge = nullptr;
    QSpinBox* RPMTolSlowFuel = nullptr;
    QSpinBox* LoadTolSlowFuel = nullptr;
    QSpinBox* SlowDelayFuel = nullptr;
    QSpinBox* SlowIntFuel = nullptr;
    // "Rapid Learn Parameters "
    QSpinBox* MinTempRapid = nullptr;
    QSpinBox* MaxTempRapid = nullptr;
    QSpinBox* RPMTolRapidFuel = nullptr;
    QSpinBox* LoadTolRapidFuel = nullptr;
    QSpinBox* RapidDelayFuel = nullptr;
    QSpinBox* RapidIntFuel = nullptr;

    QSpinBox* MinLearnRPM = nullptr;
    QCheckBox* UpdateOtherParts = nullptr;
    QCheckBox* Monotonic = nullptr;

protected:
    void Store() override;
};
