// RoadSpeedPage: the "Road Speed" tab page - the four road-speed sensor
// inputs (masters MVSS1, MVSS2, slaves SVSS1, SVSS2) with a calibration each
// that can be learned while driving at 50 km/h, gear detection by speed
// ratio, and the settings of launch control, traction control and the
// per-gear options, which the page shows but does not let the user change.
// All settings lie in ImageOffsets 4396-4483 (4418-4419 is the wastegate's).
#pragma once

#include "pages/PageBinding.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <span>

class TBigECU;
class QCheckBox;
class QPushButton;
class QSpinBox;

class RoadSpeedPage : public QWidget {
    Q_OBJECT

public:
    // The Learn buttons talk to the ECU through ecu; every other control
    // reaches it through the mirror. The page must be destroyed before bound
    // and ecu.
    RoadSpeedPage(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    // Copies the Fresh bytes of the page into its controls; RefreshAll calls
    // it after every poll.
    void RefreshRoadSpeedPage();

    // Each reads the sensor's raw live reading while the car runs at
    // 50 km/h and stores it as the sensor's calibration, in the ECU at once
    // and in the image through the calibration's spin edit.
    void MVSS1LearnClick();
    void SVSS1LearnClick();
    void MVSS2LearnClick();
    void SVSS2LearnClick();

    static std::span<const Binding<RoadSpeedPage>> Bindings();
    static std::span<const BitBinding<RoadSpeedPage>> BitBindings();

    // "Speed Sensing "
    QSpinBox* MVSS1Cal = nullptr;
    QSpinBox* MVSS2Cal = nullptr;
    QSpinBox* SVSS1Cal = nullptr;
    QSpinBox* SVSS2Cal = nullptr;
    QCheckBox* UseM1 = nullptr;
    QCheckBox* UseM2 = nullptr;
    QCheckBox* UseS1 = nullptr;
    QCheckBox* UseS2 = nullptr;
    QPushButton* MVSS1Learn = nullptr;
    QPushButton* MVSS2Learn = nullptr;
    QPushButton* SVSS1Learn = nullptr;
    QPushButton* SVSS2Learn = nullptr;

    // "Launch Control "
    QCheckBox* LaunchEnabled = nullptr;
    QCheckBox* LaunchUseMaster = nullptr;
    QCheckBox* LaunchCutFuel = nullptr;
    QCheckBox* LaunchCutIgnition = nullptr;
    QSpinBox* LaunchRPM = nullptr;
    QSpinBox* LaunchMinSpeed = nullptr;

    // "Traction Control "
    QCheckBox* TCEnabled = nullptr;
    QCheckBox* TCUseMVSS = nullptr;
    QCheckBox* TCKillFuel = nullptr;
    QSpinBox* SlipOK = nullptr;
    QSpinBox* SlipTarget = nullptr;
    QSpinBox* TCPropGain = nullptr;
    QSpinBox* TCIntGain = nullptr;
    QSpinBox* TCDiffGain = nullptr;
    QSpinBox* TCPersistence = nullptr;
    QSpinBox* WGGain = nullptr;
    QSpinBox* IgnGain = nullptr;
    QSpinBox* CylGain = nullptr;
    QSpinBox* TCMinRPM = nullptr;
    QSpinBox* TCMinVSS = nullptr;

    // "Gear Options (alpha) ", one per gear 1-6
    QSpinBox* RoadSpd1 = nullptr;
    QSpinBox* RoadSpd2 = nullptr;
    QSpinBox* RoadSpd3 = nullptr;
    QSpinBox* RoadSpd4 = nullptr;
    QSpinBox* RoadSpd5 = nullptr;
    QSpinBox* RoadSpd6 = nullptr;
    QSpinBox* MaxMAPset1 = nullptr;
    QSpinBox* MaxMAPset2 = nullptr;
    QSpinBox* MaxMAPset3 = nullptr;
    QSpinBox* MaxMAPset4 = nullptr;
    QSpinBox* MaxMAPset5 = nullptr;
    QSpinBox* MaxMAPset6 = nullptr;
    QSpinBox* MaxDuty1 = nullptr;
    QSpinBox* MaxDuty2 = nullptr;
    QSpinBox* MaxDuty3 = nullptr;
    QSpinBox* MaxDuty4 = nullptr;
    QSpinBox* MaxDuty5 = nullptr;
    QSpinBox* MaxDuty6 = nullptr;
    QSpinBox* MaxSpd1 = nullptr;
    QSpinBox* MaxSpd2 = nullptr;
    QSpinBox* MaxSpd3 = nullptr;
    QSpinBox* MaxSpd4 = nullptr;
    QSpinBox* MaxSpd5 = nullptr;
    QSpinBox* MaxSpd6 = nullptr;
    QSpinBox* MinSpd1 = nullptr;
    QSpinBox* MinSpd2 = nullptr;
    QSpinBox* MinSpd3 = nullptr;
    QSpinBox* MinSpd4 = nullptr;
    QSpinBox* MinSpd5 = nullptr;
    QSpinBox* MinSpd6 = nullptr;
    QSpinBox* Blip1 = nullptr;
    QSpinBox* Blip2 = nullptr;
    QSpinBox* Blip3 = nullptr;
    QSpinBox* Blip4 = nullptr;
    QSpinBox* Blip5 = nullptr;
    QSpinBox* Blip6 = nullptr;
    QSpinBox* GearTol = nullptr;
    QCheckBox* CutFuelUpshift = nullptr;
    QCheckBox* CutIgnUpshift = nullptr;

private:
    void BuildLayout();
    void DisableReadOnlyControls();
    // Returns at once; the button stays disabled until the transfer ended.
    void Learn(int sourceRegister, int targetImageOffset, QSpinBox* calibration,
               QPushButton* button);
    QCoro::Task<> LearnAsync(int sourceRegister, int targetImageOffset, QSpinBox* calibration,
                             QPushButton* button);

    BoundControls& bound_;
    TBigECU& ecu_;
};
