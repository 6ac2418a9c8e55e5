// TFastTuneForm: the fast tuner - a non-modal window that guides the tuner
// site by site through "Fuel 1" while the engine runs. For a target site it
// shows engine speed, load and measured AFR against their targets (with strip
// charts of the errors), waits until speed and load stay within tolerance and
// the AFR has settled around the Target AFR table's set point, and lets the
// tuner accept the site: the site is marked done, its fuel value optionally
// copied to the higher RPM sites of its load row, and the target moves on.
// Its own 100 ms timer runs while the window is hidden. UI thread only.
#pragma once

#include "maps/MapModel.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class ImageView;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

class TFastTuneForm : public QWidget {
    Q_OBJECT

public:
    // The window reads the live values and writes only "Fuel 1", both in
    // mirror, which must outlive it. redrawMaps runs after each accept.
    explicit TFastTuneForm(EcuMirror& mirror, QWidget* parent = nullptr,
                           std::function<void()> redrawMaps = {});

    // The tick, every 100 ms whether the window is shown or not.
    void FastTuneTimerTimer();
    void AcceptClick();
    void Button3Click();  // "Start"
    void Button4Click();  // "STOP"
    void Button2Click();  // "Reset"
    void RPMTargetEditChange();
    void LoadTargetEditChange();

    // The set point at an engine speed and load (in the load scale's units),
    // AFR x 10, bilinear in the Target AFR table.
    int AfrTargetAt(int rpm, int load) const;
    // Confines the target boxes to real sites and takes the load scale from
    // the maximum MAP.
    void SnapTunerTargets();
    void DrawAcceptedMap();
    // The instruction line for the state and the targets now.
    QString InstructionText() const;
    // Scrolls a chart one pixel to the left and draws the new column: the grid
    // every gridStep, the value as a black dot, zero in the middle.
    static void StripChart(ImageView* image, double value, double gridStep, double unitsPerPixel);

    // 0 idle, 1 waiting for RPM, 2 for load, 3 for the AFR to settle, 4 tuned.
    int TunerState = 0;
    std::array<std::uint8_t, kMapCells> AcceptedMarks{};  // index RPM site x 16 + load site

    int RpmSite() const { return rpmSite_; }
    int LoadSite() const { return loadSite_; }
    int LoadScale() const { return loadScale_; }
    bool MapMode() const { return mapMode_; }
    int CrossingCount() const { return crossingCount_; }

    // What to do now, in RPM and the load's unit ("Hold 1500 RPM at 26 kPa").
    QLabel* Instruction = nullptr;
    QLabel* LoadCaption = nullptr;  // "Load (kPa)" or "Load (% TPS)"
    QLabel* RPMText = nullptr;
    QLabel* LoadText = nullptr;
    QLabel* AFRText = nullptr;
    QLabel* AFRTargetText = nullptr;
    QSpinBox* RPMTargetEdit = nullptr;
    QSpinBox* LoadTargetEdit = nullptr;
    ImageView* RPMLog = nullptr;
    ImageView* LoadLog = nullptr;
    ImageView* AFRLog = nullptr;
    QSpinBox* RPMTolerance = nullptr;
    QSpinBox* LoadTolerance = nullptr;
    QSpinBox* FirstLoadPoint = nullptr;
    QSpinBox* AFRTolerance = nullptr;
    QCheckBox* Oscillations = nullptr;
    QSpinBox* CountRequired = nullptr;
    QLabel* OscCounts = nullptr;
    QCheckBox* OutputOnParallelPort = nullptr;
    QLabel* ArrowIdle = nullptr;
    QLabel* ArrowRPM = nullptr;
    QLabel* ArrowLoad = nullptr;
    QLabel* ArrowAFR = nullptr;
    QLabel* ArrowDone = nullptr;
    ImageView* TunedMap = nullptr;
    QCheckBox* AutoAccept = nullptr;
    QPushButton* Accept = nullptr;
    QCheckBox* CopyHigher = nullptr;
    QCheckBox* OnlyUntuned = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button2 = nullptr;
    QTimer* FastTuneTimer = nullptr;

private:
    void FormCreate();
    void BuildControls();
    void BuildLayout();
    void ShowArrow();
    // Blue within tolerance, red outside, the window's own colour without a reading.
    void SetLamp(QLabel* label, const QColor* colour);
    // The settling rule for one tick at error dAfr; true once settled.
    bool Settle(int dAfr);
    void RestartSettling();

    EcuMirror& mirror_;
    std::function<void()> redrawMaps_;
    int previousState_ = 0;
    int crossingCount_ = 0;
    bool settled_ = false;
    int afrTarget_ = 0;
    int rpmSite_ = 0;
    int loadSite_ = 0;
    int loadScale_ = 100;
    bool mapMode_ = false;
    int snappedMaxMap_ = -1;  // the maximum MAP the targets were last snapped with
    bool snapping_ = false;
};
