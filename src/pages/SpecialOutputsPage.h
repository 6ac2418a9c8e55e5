// SpecialOutputsPage: the "Special Outputs" tab page - fuel pump priming,
// air-conditioner enable, purge valve, pressure regulator control valve,
// blow-off valve, digital-input enrichment and retard, the second serial port
// (a wide-band oxygen sensor controller), the turbo timer and the variable
// valve timing controller with its target-angle tables. Which output or input
// carries a function is chosen on the Aux Out and Aux In pages.
#pragma once

#include "pages/PageBinding.h"

#include <QWidget>

#include <functional>
#include <span>

class TBigECU;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class SpecialOutputsPage : public QWidget {
    Q_OBJECT

public:
    // Opens the correction tables dialog modally on a table kind.
    using OpenCorrectionTables = std::function<void(int kind)>;

    // The page must be destroyed before bound and ecu: its controls' handlers
    // write through bound, and the VVT references feed ecu's cam angles.
    SpecialOutputsPage(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    // The dialog the two VVT angle buttons open; without it they do nothing.
    void SetOpenCorrectionTables(OpenCorrectionTables open) { openTables_ = std::move(open); }

    // Copies the Fresh bytes of the page into its controls; RefreshAll calls
    // it after every poll.
    void RefreshSpecialOutputsPage();
    // Captions and enabling of the two serial-port parameters, from the
    // serial-port type in the image.
    void UpdateSerialParamLabels();

    // Handlers with logic of their own; the plain controls are binding rows.
    void SerialPortTypeChange();
    // The target VVT angle tables (also reached from the Aux Out page).
    void VVT1AnglesClick();
    void VVT2AnglesClick();
    // Either VVT reference changed: the bridge's cam angles follow it.
    void VvtHomeChange();

    static std::span<const Binding<SpecialOutputsPage>> Bindings();
    static std::span<const BitBinding<SpecialOutputsPage>> BitBindings();

    // "Fuel Pump "
    QSpinBox* FuelPumpInitial = nullptr;
    QSpinBox* FuelPumpSubsequent = nullptr;

    // "Air Conditioner "
    QSpinBox* ACMinRPM = nullptr;

    // "Purge Valve "
    QSpinBox* PurgeMinTPS = nullptr;
    QSpinBox* PurgeMinWT = nullptr;
    QSpinBox* PurgeMinRPM = nullptr;

    // "Pressure Regulator Control Valve "
    QSpinBox* PRCVDurEdit = nullptr;

    // "Blow-off Valve "
    QComboBox* BlowoffType = nullptr;
    QSpinBox* BlowoffMAP = nullptr;
    QSpinBox* BlowoffTPS = nullptr;
    QSpinBox* BlowoffDuration = nullptr;

    // "Digital Input Enrich/Retard "
    QSpinBox* DigInputEnrich = nullptr;
    QSpinBox* DigInpRetardEdit = nullptr;

    // "Second Serial Port "
    QComboBox* SerialPortType = nullptr;
    QLabel* SerialParm1Text = nullptr;
    QSpinBox* SerialParm1Edit = nullptr;
    QLabel* SerialParm2Text = nullptr;
    QSpinBox* SerialParm2Edit = nullptr;

    // "Turbo Timer "
    QSpinBox* TurboTimerWT = nullptr;
    QSpinBox* TurboTimerTT = nullptr;
    QSpinBox* TurboTimerTime = nullptr;

    // "Variable Valve Timing "
    QSpinBox* VVT_P1 = nullptr;
    QSpinBox* VVT_I1 = nullptr;
    QSpinBox* VVT_D1 = nullptr;
    QSpinBox* VVT_P3 = nullptr;
    QSpinBox* VVT_I3 = nullptr;
    QSpinBox* VVT_D3 = nullptr;
    QSpinBox* VVT_P5 = nullptr;
    QSpinBox* VVT_I5 = nullptr;
    QSpinBox* VVT_D5 = nullptr;
    QSpinBox* VVT_P7 = nullptr;
    QSpinBox* VVT_I7 = nullptr;
    QSpinBox* VVT_D7 = nullptr;
    QSpinBox* MinVVT = nullptr;
    QSpinBox* MaxVVT = nullptr;
    QSpinBox* OffsetVVT = nullptr;
    QCheckBox* VVT1Rev = nullptr;
    QCheckBox* VVT2Rev = nullptr;
    QSpinBox* VvtHome1 = nullptr;
    QSpinBox* VVTHome2 = nullptr;
    QPushButton* VVT1Angles = nullptr;
    QPushButton* VVT2Angles = nullptr;

private:
    void BuildLayout();
    void OpenTables(int kind);

    BoundControls& bound_;
    TBigECU& ecu_;
    OpenCorrectionTables openTables_;
};
