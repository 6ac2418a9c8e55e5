// TAdaptiveIgnForm: the "Adaptive Ignition Parameters" dialog - when the ECU
// learns into the ignition map slowly and quickly, the knock threshold, the
// largest advance it may learn, the engine speeds it learns between, and bits
// 6 and 7 of the shared mode byte.
#pragma once

#include "maps/ParameterDialog.h"

class TAdaptiveIgnForm : public ParameterDialog {
    Q_OBJECT

public:
    TAdaptiveIgnForm(BoundControls& bound, QWidget* parent = nullptr);

    // "Slow Converge Parameters "
    QSpinBox* RPMTolSlowIgn = nullptr;
    QSpinBox* LoadTolSlowIgn = nullptr;
    QSpinBox* MinSlowConvIgnTemp = nullptr;
    QSpinBox* MaxSlowConvIgnTemp = nullptr;
    // "Rapid Learn Parameters "
    QSpinBox* RPMTolRapidIgn = nullptr;
    QSpinBox* LoadTolRapidIgn = nullptr;
    QSpinBox* MinRapidIgnTemp = nullptr;
    QSpinBox* MaxRapidIgnTemp = nullptr;

    QSpinBox* ThresholdIgn = nullptr;
    QSpinBox* MaxAdvance = nullptr;
    QSpinBox* MinRPMLearnIgn = nullptr;
    QSpinBox* MaxRPMLearnIgn = nullptr;
    QCheckBox* AlwaysOn = nullptr;
    QCheckBox* IgnMonotonic = nullptr;

protected:
    void Store() override;
};
