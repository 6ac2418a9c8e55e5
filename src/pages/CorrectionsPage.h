// CorrectionsPage: the "Corrections" tab page - master fuel and ignition
// trims, transient-throttle enrichment and enleanment, cranking, post-crank
// and wide-open-throttle enrichment, the closed-loop modes of fuel and
// ignition, the cranking ignition timing and the adaptive-ignition ("dither")
// settings. Its buttons open the correction tables dialog by kind and the
// four closed-loop and adaptive parameter dialogs, which the page owns.
#pragma once

#include "pages/PageBinding.h"

#include <QWidget>

#include <functional>
#include <span>

class TBigECU;
class TGeneral32Form;
class TClosedLoopFuelForm;
class TFuelAdaptiveForm;
class TClosedLoopIgnForm;
class TAdaptiveIgnForm;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

class CorrectionsPage : public QWidget {
    Q_OBJECT

public:
    // The page reaches the ECU only through the mirror. It must be destroyed
    // before bound (its controls' handlers and its dialogs write through it).
    CorrectionsPage(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    // Copies the Fresh bytes of the page into its controls, and runs the
    // timing-lock refresh at its place; RefreshAll calls it after every poll.
    void RefreshCorrectionsPage();
    // The timing-lock refresh of the page that shows the timing lock.
    void SetTimingLockRefresh(std::function<void()> refresh);
    // The correction tables dialog the table buttons open.
    void SetTablesDialog(TGeneral32Form* tables) { tables_ = tables; }

    // Rebuilds the DitherAngle items for the period byte (5132).
    void FillDitherAngleItems();

    static std::span<const Binding<CorrectionsPage>> Bindings();
    static std::span<const BitBinding<CorrectionsPage>> BitBindings();

    // Each fills its dialog from the image and shows it modally.
    void ClosedLoopFuelParamsClick();
    void AdaptiveFuelParamsClick();
    void ClosedLoopIgnParamsClick();
    void AdaptiveIgnParamsClick();

    // Controls with logic of their own.
    void FuelTypeChange(int index);
    void IgnTypeChange(int index);
    // Greys the WOT enrichment out or not, its tooltip saying why.
    void EnableWotEnrich(bool on);
    void WOTEnrichCheckClick(bool checked);
    void DitherAngleChange(int index);

    // "Fuel Control"
    QComboBox* FuelType = nullptr;
    QPushButton* ClosedLoopFuelParams = nullptr;
    QPushButton* AdaptiveFuelParams = nullptr;
    QSpinBox* dTPSdt = nullptr;
    QSpinBox* dMAPdt = nullptr;
    QSpinBox* AccelPumpTime = nullptr;
    QSpinBox* dTPSdtLean = nullptr;
    QSpinBox* dMAPdtLean = nullptr;
    QSpinBox* DecelPumpTime = nullptr;
    QSpinBox* TpsEnrichCutoff = nullptr;
    QSpinBox* MapCutoff = nullptr;
    QPushButton* SetAsynchPump = nullptr;
    QSpinBox* CrankingEnrichValue = nullptr;
    QSpinBox* CrankingEnrichDuration = nullptr;
    QSpinBox* AfterCrankingValue = nullptr;
    QSpinBox* AfterCrankingDuration = nullptr;
    QCheckBox* WOTEnrichCheck = nullptr;
    QSpinBox* WOTEnrich = nullptr;
    QPushButton* WaterTrimSetup = nullptr;
    QPushButton* AirTempCorrection = nullptr;
    QPushButton* CrankSetup = nullptr;
    QPushButton* SetPriInjDead = nullptr;
    QPushButton* SetSecInjDead = nullptr;
    QSpinBox* MasterTrimEdit = nullptr;

    // "Ignition Control"
    QComboBox* IgnType = nullptr;
    QPushButton* ClosedLoopIgnParams = nullptr;
    QPushButton* AdaptiveIgnParams = nullptr;
    QSpinBox* CrankTiming = nullptr;
    QSpinBox* IgnLower = nullptr;
    QSpinBox* IgnHigher = nullptr;
    QComboBox* IgnDitherStabilise = nullptr;
    QComboBox* DitherAngle = nullptr;
    QComboBox* IgnDitherPeriod = nullptr;
    QComboBox* IgnDitherFilter = nullptr;
    QPushButton* CoolantIgnTrim = nullptr;
    QPushButton* IgnTrim = nullptr;
    QSpinBox* MasterIgnTrim = nullptr;

    // The parameter dialogs, created with the page and reused.
    TClosedLoopFuelForm* ClosedLoopFuelForm = nullptr;
    TFuelAdaptiveForm* FuelAdaptiveForm = nullptr;
    TClosedLoopIgnForm* ClosedLoopIgnForm = nullptr;
    TAdaptiveIgnForm* AdaptiveIgnForm = nullptr;

private:
    void CreateOwnControls();
    void BuildLayout();
    void RefreshModes();
    void RefreshWotEnrichment();
    void RefreshDitherAngle();
    void OpenTable(int kind);

    BoundControls& bound_;
    TGeneral32Form* tables_ = nullptr;
    std::function<void()> refreshTimingLock_;
};
