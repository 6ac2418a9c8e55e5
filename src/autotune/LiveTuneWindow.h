// LiveTuneWindow: "Live Auto-Tune" in the Windows menu. The grid of Fuel 1
// or Fuel 2 with, per cell, the weighted samples so far, the proposed
// change and a coverage colour (none / collecting / enough), locked cells
// grey; Start, Stop, Send (the cells with enough samples, as one undoable
// step), Reset; automatic sends every N seconds (off by default, never
// under 5 s); the limits per send and in total with the headroom left; why
// samples are not used, since the start and now. Locks: a double click on
// a cell, or L over the selected cells. The main window hands it each poll
// period (AfterPollCycle) and keeps a restore point before its first send.
// UI thread only.
#pragma once

#include "autotune/LiveTune.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TBigECU;

class LiveTuneWindow : public QWidget {
    Q_OBJECT
public:
    // keepRestorePoint: keeps the settings as a restore point before the
    // first send; false stops the send.
    LiveTuneWindow(TBigECU& ecu,
                   std::function<bool(std::span<const std::uint8_t, kImageSize>)> keepRestorePoint,
                   QWidget* parent = nullptr);

    // After each poll cycle: collects, proposes, and sends when due.
    void AfterPollCycle(double seconds);

    void StartClick();
    void StopClick();
    void SendClick();
    void ResetClick();
    void ToggleLocks();  // the selected cells
    void Refresh();

    LiveTune& Tune() { return tune_; }

    QComboBox* MapChoice = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* SendButton = nullptr;
    QPushButton* ResetButton = nullptr;
    QCheckBox* AutoSend = nullptr;
    QDoubleSpinBox* SendEvery = nullptr;
    QDoubleSpinBox* PerSend = nullptr;
    QDoubleSpinBox* Total = nullptr;
    QCheckBox* ExcludeClosedLoop = nullptr;
    QLabel* State = nullptr;
    QLabel* Filters = nullptr;
    QTableWidget* Cells = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SettingsChanged();

    TBigECU& ecu_;
    LiveTune tune_;
    double seconds_ = 0.0;
    long long liveReads_ = -1;
    std::optional<MapAxes> headed_;  // the axes the grid's heads show
};
