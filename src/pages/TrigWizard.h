// TTrigSetup: the "Trigger Quick Setup" wizard opened by "Setup Wizard" on
// the Basic Setup page. From the cylinder count, the teeth, the reset type,
// the injection type and the ignition type it computes a complete trigger,
// injection and ignition setup and stores it through the dialog write
// primitives, so every page shows each new value at once. Its choices start
// at "Select" on every opening: they are not the ECU's settings.
#pragma once

#include "pages/trigUnit.h"

#include <QDialog>

class BoundControls;
class TBigECU;
class QComboBox;
class QPushButton;
class QSpinBox;

class TTrigSetup : public QDialog {
    Q_OBJECT

public:
    // Item indices of the drop-downs.
    enum TeethType { kOnCam = 0, kOnCrank = 1, kPerPeriod = 2 };
    enum ResetTypeItem {
        kMissingToothPeriod = 0,
        kMissingToothCrank = 1,
        kMissingToothCam = 2,
        kSeparatePeriod = 3,
        kSeparateCrank = 4,
        kSeparateCam = 5,
    };
    enum InjTypeItem { kBatch = 0, kSequential = 1 };
    enum IgnTypeItem { kDistributor = 0, kCoilPacks = 1 };

    TTrigSetup(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    // Every drop-down to "Select" and "Set" disabled; the two numbers keep
    // the values of the last use.
    void ResetChoices();
    void UpdateSet();
    void Button1Click();
    // Computes and stores the setup, then closes with OK. Too many teeth
    // for the table: an error box, the wizard closes, nothing is stored. A
    // first angle that does not fit below the period: an error box, the
    // wizard stays open, nothing is stored.
    void Button2Click();

    TriggerPrompts Prompts = TriggerPrompts::Standard();

    QComboBox* NumCyls = nullptr;
    QSpinBox* FirstAngle = nullptr;
    QSpinBox* NumTeeth = nullptr;
    QComboBox* NumTeethType = nullptr;
    QComboBox* ResetType = nullptr;
    QComboBox* InjType = nullptr;
    QComboBox* IgnType = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    void BuildControls();

    BoundControls& bound_;
};
