// IdlePage: the "Idle" tab page - the idle actuator's open-loop effort after
// start and under extra loads, the overall limits of that effort, the
// closed-loop (PID) idle speed controller and two recovery steps, with the
// controller's description, two warnings and a graph of the open-loop effort
// after start. Settings lie in ImageOffsets 4338-4365; the three idle tables
// (3264 on) are edited in the correction tables dialog.
#pragma once

#include "pages/PageBinding.h"

#include <QWidget>

#include <functional>
#include <span>

class ImageView;
class TBigECU;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class IdlePage : public QWidget {
    Q_OBJECT

public:
    // The page reaches the ECU only through the mirror. It must be destroyed
    // before bound (its controls' handlers write through it).
    IdlePage(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    // Copies the Fresh bytes of the page into its controls, updates the PID
    // description and the warnings, and redraws the graph when its bytes
    // arrived; RefreshAll calls it after every poll.
    void RefreshIdlePage();

    // Opens the correction tables dialog for a kind (modal); the main window
    // supplies it. Without it the table buttons do nothing.
    void SetTableOpener(std::function<void(int kind)> open) { openTable_ = std::move(open); }

    // Redraws IdleImage from the image.
    void DrawIdleGraph();

    void ThrottleCrackerCheckClick(bool checked);
    void ThrottleCrackEditChange();
    void BaseIdleClick();
    void IdleAirTempClick();
    void TargetIdleClick();
    void IdleGraphicWhichChange();

    static std::span<const Binding<IdlePage>> Bindings();
    static std::span<const BitBinding<IdlePage>> BitBindings();

    static constexpr int kGraphWidth = 281;
    static constexpr int kGraphHeight = 200;

    // "Open loop idle control "
    QPushButton* BaseIdle = nullptr;
    QPushButton* IdleAirTemp = nullptr;
    QPushButton* CopyStdIdle = nullptr;
    QSpinBox* IDLEDC_AFTER_STARTING = nullptr;
    QSpinBox* IDLE_TIME_AFTER_STARTING = nullptr;
    QSpinBox* idleDCAirCon = nullptr;
    QSpinBox* IdleDCElecLoad = nullptr;
    QSpinBox* IdleDCLowBatt = nullptr;
    QCheckBox* ThrottleCrackerCheck = nullptr;
    QSpinBox* ThrottleCrackEdit = nullptr;
    QSpinBox* RPM_RPM1 = nullptr;
    QSpinBox* RPM_DC1 = nullptr;
    QSpinBox* RPM_RPM2 = nullptr;
    QSpinBox* RPM_DC2 = nullptr;

    // "Overall control "
    QSpinBox* CrankDutyEdit = nullptr;
    QSpinBox* MinDCEdit = nullptr;
    QLabel* MinLessMaxIdle = nullptr;

    // "Closed loop idle control "
    QPushButton* TargetIdle = nullptr;
    QSpinBox* IdleP = nullptr;
    QSpinBox* IdleI = nullptr;
    QSpinBox* IdleD = nullptr;
    QLabel* IdlePID1 = nullptr;
    QLabel* IdlePID2 = nullptr;
    QLabel* IdlePID3 = nullptr;
    QLabel* NegativeIdleCoefficientText = nullptr;
    QSpinBox* IdleBandEdit = nullptr;
    QSpinBox* IdleBandACEdit = nullptr;
    QSpinBox* ElecLoadIncrease = nullptr;
    QSpinBox* LowBattIncrease = nullptr;
    QSpinBox* NeutralTimeoutEdit = nullptr;
    QComboBox* StepPeriod = nullptr;

    // "Graphical Representation "
    QComboBox* IdleGraphicWhich = nullptr;
    ImageView* IdleImage = nullptr;
    QLabel* IdleYaxis1 = nullptr;
    QLabel* IdleYAxis2 = nullptr;
    QLabel* IdleYAxis3 = nullptr;
    QLabel* IdleXAxis = nullptr;

private:
    void CreateOwnControls();
    void BuildLayout();
    bool GraphBytesFresh() const;
    void ShowThrottleCracker();
    void ShowPidDescription();
    void ShowNegativeWarning();
    void ShowMinMaxWarning();
    void DrawIdleGraphAfterEdit();

    BoundControls& bound_;
    std::function<void(int)> openTable_;
    // True while RefreshIdlePage runs: the refresh draws the graph once at its
    // own step, not once for every bound edit that takes a value.
    bool refreshing_ = false;
};
