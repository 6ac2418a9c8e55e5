// LogCorrectionForm (TLogCorrectionForm): the fuel corrections from a log
// before they are stored - per cell present value, proposed value and change
// in %, coloured (more fuel warm, less fuel cool), capped cells marked; the
// filters' thresholds, the minimum weight and the cap settable with their
// defaults shown; "Apply" stores the proposed cells as one undo step that
// names the log, marks them tuned, and the poll cycles send them to the ECU.
// UI thread only.
#pragma once

#include "logs/FuelCorrection.h"

#include <QDialog>

#include <functional>

class EcuMirror;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;

class TLogCorrectionForm : public QDialog {
    Q_OBJECT
public:
    // stored: run after Apply stored the cells (the maps are redrawn).
    TLogCorrectionForm(EcuMirror& mirror, std::function<void()> stored, QWidget* parent = nullptr);

    // Shows the corrections of map kind (Fuel1 or Fuel2) from log.
    void ShowCorrections(const LogData* log, int kind);
    // Computes the proposals again from the present map and settings.
    void Recompute();
    void ApplyClick();

    const FuelCorrection& Correction() const { return correction_; }
    CorrectionSettings Settings() const;

    QComboBox* MapChoice = nullptr;
    QDoubleSpinBox* MinWater = nullptr;
    QDoubleSpinBox* MaxTpsChange = nullptr;
    QDoubleSpinBox* MinWeight = nullptr;
    QDoubleSpinBox* Cap = nullptr;
    QTableWidget* Cells = nullptr;
    QLabel* Summary = nullptr;
    QPushButton* ApplyButton = nullptr;

private:
    EcuMirror& mirror_;
    std::function<void()> stored_;
    const LogData* log_ = nullptr;
    FuelCorrection correction_;
};
