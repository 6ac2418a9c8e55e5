// PowerCutPage: the "Power Cut" tab page - rev limits and their hysteresis,
// cold and turbo-timer rev limits, flat shift, overboost limits, the cut
// method for each, the throttle-off (overrun) fuel cut and flood clearing,
// with two warnings computed from the image. All settings lie in
// ImageOffsets 4304-4337.
#pragma once

#include "pages/PageBinding.h"

#include <QWidget>

#include <span>

class TBigECU;
class QCheckBox;
class QLabel;
class QSpinBox;

class PowerCutPage : public QWidget {
    Q_OBJECT

public:
    // The page reaches the ECU only through the mirror; ecu is taken for the
    // shape every page shares. The page must be destroyed before bound (its
    // controls' handlers write through it).
    PowerCutPage(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    // Copies the Fresh bytes of the page into its controls and updates the
    // warnings; RefreshAll calls it after every poll.
    void RefreshPowerCutPage();

    static std::span<const Binding<PowerCutPage>> Bindings();
    static std::span<const BitBinding<PowerCutPage>> BitBindings();

    // "Safety "
    QSpinBox* Rev1High = nullptr;
    QSpinBox* Rev1Hysteresis = nullptr;
    QSpinBox* Rev2High = nullptr;
    QSpinBox* Rev2Hysteresis = nullptr;
    QSpinBox* ColdTempRevLimit = nullptr;
    QSpinBox* ColdRevLimit = nullptr;
    QSpinBox* TurboRevLimit = nullptr;
    QSpinBox* FlatShiftMinRPM = nullptr;
    QSpinBox* FuelCutMapEdit = nullptr;
    QSpinBox* SlowFuelCutMAPEdit = nullptr;
    QLabel* RevLimitWarningText = nullptr;
    QLabel* RevLimitWarningText2 = nullptr;

    // "Method "
    QCheckBox* CutFuelRev = nullptr;
    QCheckBox* CutIgnRev = nullptr;
    QCheckBox* CutFuelOverBoost = nullptr;
    QCheckBox* CutIgnOverBoost = nullptr;
    QCheckBox* CutFuelFlatShift = nullptr;
    QCheckBox* CutIgnFlatShift = nullptr;

    // "Throttle-off (overrun) "
    QSpinBox* DecelHigh = nullptr;
    QSpinBox* DecelLow = nullptr;
    QSpinBox* DecelDelay = nullptr;
    QSpinBox* DecelWT = nullptr;
    QCheckBox* OnlyInGear = nullptr;
    QCheckBox* NotWithAC = nullptr;
    QLabel* DecelRPMWarningText = nullptr;

    // "Flood clear "
    QCheckBox* CutFuelWOTCrank = nullptr;
    QCheckBox* CutFuelCrankAfter = nullptr;
    QSpinBox* NumberCranksEdit = nullptr;
    QCheckBox* DontCutReduce = nullptr;
    QSpinBox* FloodClearPulseWidthEdit = nullptr;

private:
    void BuildLayout();
    void ShowRevLimitWarning();
    void ShowDecelWarning();

    BoundControls& bound_;
};
