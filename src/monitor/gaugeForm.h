// TGauge: the "Live Gauges" window, a tool window above the main window (not
// above its dialogs nor other programs) of two columns of
// live values as text, refreshed after every poll whether shown or not and
// emptied while the ECU does not answer. Owned by the main window; UI thread.
#pragma once

#include "monitor/LiveText.h"

#include <QWidget>
#include <array>

class QLabel;
class TBigECU;

class TGauge : public QWidget {
    Q_OBJECT
public:
    // bridge may be null while none exists; RefreshGauges then does nothing.
    explicit TGauge(const TBigECU* bridge, QWidget* parent = nullptr);

    // The second step of RefreshAll.
    void RefreshGauges();
    // A log played back: the values come from this mirror; nullptr: the ECU.
    void SetLiveSource(const EcuMirror* source) { liveSource_ = source; }
    // Windows menu "Gauges" (F2): shows the window in front without taking
    // the keyboard from the main window.
    void ShowGauges();

    const QLabel* ValueLabel(Gauge g) const { return values_[static_cast<int>(g)]; }

private:
    const TBigECU* bridge_;
    const EcuMirror* liveSource_ = nullptr;
    std::array<QLabel*, kGaugeCount> values_{};
};
