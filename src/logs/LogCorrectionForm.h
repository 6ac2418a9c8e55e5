// LogCorrectionForm (TLogCorrectionForm): the fuel corrections from one or
// more logs before they are stored - per cell present value, proposed value
// and change in %, coloured (more fuel warm, less fuel cool), limited cells
// marked, each cell's samples and spread in its tooltip; the filters'
// thresholds, the sensor's delay, the minimum weight, the limits per pass
// and in total and the smoothing settable with their defaults shown. The
// total limit counts from the map as it was when the first correction of
// the session was shown ("Count From Here" starts it again). "Apply" stores
// the proposed cells as one undo step that names the log, marks them tuned,
// and the poll cycles send them to the ECU. The mixture can be read from a
// math channel and the samples narrowed by a filter expression; a wrong
// one says where it is wrong and the last good one stays in use. UI
// thread only.
#pragma once

#include "loganalysis/CorrectionInputs.h"
#include "logs/FuelCorrection.h"

#include <QDialog>

#include <functional>

class EcuMirror;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TLogCorrectionForm : public QDialog {
    Q_OBJECT
public:
    // stored: run after Apply stored the cells (the maps are redrawn).
    TLogCorrectionForm(EcuMirror& mirror, std::function<void()> stored, QWidget* parent = nullptr);

    // Shows the corrections of map kind (Fuel1 or Fuel2) from the logs,
    // pooled; they carry their channels (the filter is made into them).
    void ShowCorrections(std::vector<LogData*> logs, int kind);
    // The logs are gone (others were read): nothing is shown until the
    // next ShowCorrections.
    void ForgetLogs();
    // The logs' math channels were made again: the mixture's choices list
    // them and the proposals are made again.
    void ChannelsChanged();
    // The total limit counts from the map as it is now.
    void CountFromHere();
    // Computes the proposals again from the present map and settings.
    void Recompute();
    void ApplyClick();

    const FuelCorrection& Correction() const { return correction_; }
    CorrectionSettings Settings() const;
    // The mixture's column and the filter in use (the last good ones).
    const CorrectionInputs& Inputs() const { return inputs_; }
    // Takes the choice and the filter's text; false with the error shown.
    bool ApplyInputs();

    QComboBox* MapChoice = nullptr;
    QDoubleSpinBox* MinWater = nullptr;
    QDoubleSpinBox* MaxTpsChange = nullptr;
    QDoubleSpinBox* MinWeight = nullptr;
    QDoubleSpinBox* Cap = nullptr;       // per pass
    QDoubleSpinBox* TotalCap = nullptr;  // against the map the corrections began from
    QDoubleSpinBox* Smoothing = nullptr;
    QLineEdit* Delay = nullptr;       // the sensor's delay: "RPM:s, ..."
    QComboBox* AfrChoice = nullptr;   // "Mixture from": AFR or a channel
    QLineEdit* FilterText = nullptr;  // "Only samples where"
    QLabel* InputError = nullptr;
    QLabel* StartNote = nullptr;
    QPushButton* CountFromHereButton = nullptr;
    QTableWidget* Cells = nullptr;
    QLabel* Summary = nullptr;
    QPushButton* ApplyButton = nullptr;

private:
    EcuMirror& mirror_;
    std::function<void()> stored_;
    QString LogNames() const;
    void FillAfrChoices();
    void UseInputs();

    std::vector<LogData*> logs_;
    CorrectionInputs inputs_;
    CorrectionSettings inputSettings_;  // afrColumn and keepColumn of inputs_
    // The logs' channels were made again since inputs_ went into them: the
    // next Recompute makes the filter again and finds the mixture anew.
    bool inputsStale_ = true;
    FuelCorrection correction_;
    // The image the total limit counts from; empty until the first show.
    std::optional<std::array<std::uint8_t, kImageSize>> start_;
    QString startWhen_;
};
