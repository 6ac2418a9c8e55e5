// TClosedLoopIgnForm: the "Closed Loop Ignition" dialog - how strongly and
// for how long the ECU retards the ignition on knock, and up to which engine
// speed.
#pragma once

#include "maps/ParameterDialog.h"

class TClosedLoopIgnForm : public ParameterDialog {
    Q_OBJECT

public:
    TClosedLoopIgnForm(BoundControls& bound, QWidget* parent = nullptr);

    QSpinBox* PropKnock = nullptr;
    QSpinBox* KnockPersistence = nullptr;
    QSpinBox* MaxRPMKnock = nullptr;

protected:
    void Store() override;
};
