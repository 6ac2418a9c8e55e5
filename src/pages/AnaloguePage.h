// AnaloguePage: the "Analogue" tab page - the throttle-position and manifold-
// pressure sensor calibrations with their Learn buttons, the tuning modes, the
// maximum MAP and the RPM step of the maps, the oxygen sensor type, the
// buttons that open the temperature-sensor and knock tables, and the present
// TPS, MAP, load and air/fuel ratio while the ECU answers.
//
// The maps are drawn by the "Tuning" page; the main window lends the page
// the map and table-dialog operations it needs through AnalogueHooks, so this
// module needs neither the map views nor the dialog.
#pragma once

#include "pages/PageBinding.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <span>

class TBigECU;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

struct AnalogueHooks {
    // RedrawMaps of the maps: the load axis follows the maximum MAP and the
    // tuning modes.
    std::function<void()> redrawMaps;
    // The user chose a step on MAPRPMStep (stores it at 5222, sets the maps'
    // step, redraws).
    std::function<void(int step)> rpmStepChange;
    // A stored step arrived: the maps take it without storing anything.
    std::function<void(int step)> setRpmStep;
    // Opens the correction tables dialog with one kind, modally.
    std::function<void(int kind)> openCorrectionTable;
};

class AnaloguePage : public QWidget {
    Q_OBJECT

public:
    // The page must be destroyed before bound and ecu (its controls' handlers
    // write through them).
    AnaloguePage(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    void SetHooks(AnalogueHooks hooks) { hooks_ = std::move(hooks); }

    // Present values, then the Fresh bytes of the page into its controls;
    // RefreshAll calls it after every poll.
    void RefreshAnaloguePage();

    static std::span<const Binding<AnaloguePage>> Bindings();
    static std::span<const BitBinding<AnaloguePage>> BitBindings();

    // The measurement range shown for an oxygen-sensor item; empty for an
    // index the list does not have.
    static QString AfrRangeTextOf(int egoType);
    // The step a MAPRPMStep item stands for, and the item that shows a
    // stored step (500 for anything but 200, 250 and 300).
    static int StepOfItem(int index);
    static int ItemOfStep(int step);

    // Named handlers.
    void LearnTPS0Click();
    void LearnTPS100Click();
    void MAPLLClick();
    void MAPHLClick();
    void MAPRPMStepChange();
    void WaterTempCalClick();
    void AirTempCalClick();
    void AuxTempCalClick();
    void BackgroundKnockClick();

    // "TPS calibration"
    QSpinBox* TPS0R = nullptr;
    QSpinBox* TPS100R = nullptr;
    QPushButton* LearnTPS0 = nullptr;
    QPushButton* LearnTPS100 = nullptr;
    QSpinBox* DecelTPS = nullptr;
    QSpinBox* FlatShiftMinTPS = nullptr;
    QLabel* CurrentTPSText = nullptr;

    // "MAP sensor calibration"
    QSpinBox* MAPLV = nullptr;
    QSpinBox* MAPLR = nullptr;
    QPushButton* MAPLL = nullptr;
    QSpinBox* MAPHv = nullptr;
    QSpinBox* MAPHR = nullptr;
    QPushButton* MAPHL = nullptr;
    QLabel* CurrentMAPText = nullptr;
    QPushButton* CopyStdMAP = nullptr;

    // "Tuning mode "
    QSpinBox* MaxMAPEdit = nullptr;
    QComboBox* FuelTuneMode = nullptr;
    QComboBox* MAPRPMStep = nullptr;
    QLabel* CurrentLoadText = nullptr;
    QSpinBox* MinMAPEdit = nullptr;    // hidden, disabled
    QComboBox* IgnTuneMode = nullptr;  // hidden

    // "Oxygen sensor"
    QComboBox* EgoType = nullptr;
    QLabel* AFRRangeText = nullptr;
    QLabel* CurrentAFRText = nullptr;

    // "Temp sensor calibration"
    QPushButton* WaterTempCal = nullptr;
    QPushButton* AirTempCal = nullptr;
    QPushButton* AuxTempCal = nullptr;
    QPushButton* CopyStdWater = nullptr;
    QPushButton* CopyStdAir = nullptr;
    QPushButton* CopyStdAux = nullptr;

    // "Knock Sensor "
    QPushButton* BackgroundKnock = nullptr;

private:
    void BuildControls();
    void BuildLayout();
    void ShowPresentValues();
    void ShowStoredRpmStep();
    void ShowAfrRange();
    // Returns at once; the button stays disabled until the transfer ended.
    void Learn(int liveRegister, int offset, QSpinBox* edit, QPushButton* button);
    QCoro::Task<> LearnAsync(int liveRegister, int offset, QSpinBox* edit, QPushButton* button);
    void OpenTable(int kind);
    void RedrawMaps();

    BoundControls& bound_;
    TBigECU& ecu_;
    AnalogueHooks hooks_;
};
