// TClosedLoopFuelForm: the "Closed Loop Fuel Control" dialog - the gains of
// the oxygen-sensor fuel control, its maximum integral correction, and the
// load, engine speed and water temperature inside which it runs.
#pragma once

#include "maps/ParameterDialog.h"

class TClosedLoopFuelForm : public ParameterDialog {
    Q_OBJECT

public:
    TClosedLoopFuelForm(BoundControls& bound, QWidget* parent = nullptr);

    // "Control Parameters "
    QSpinBox* AFRPROP = nullptr;
    QSpinBox* AFRINT = nullptr;
    QSpinBox* AFRMaxInt = nullptr;
    // "Closed Loop Conditions"
    QSpinBox* MaxLoadClosed = nullptr;
    QSpinBox* MaxRPMEdit = nullptr;
    QSpinBox* MinTempConverge = nullptr;

protected:
    void LoadCustom() override;
    void Store() override;

private:
    // Stores a changed control's byte straight into the image and marks it
    // WritePending, when the image does not already hold it.
    void StoreByte(const QSpinBox* spin);
    void StoreMaxIntegral();
};
