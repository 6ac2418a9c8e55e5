// BoundControls: the primitives that bind a page's spin edits, drop-down
// lists and check boxes to bytes of the settings image. Write primitives run
// from change handlers and mark bytes WritePending; refresh primitives run from
// a page's refresh routine and copy Fresh bytes into their controls, leaving
// them Clean. The order of work inside each keeps an arriving value from being
// echoed back to the ECU. UI thread only.
#pragma once

#include "mirror/EcuMirror.h"

#include <cstdint>
#include <functional>

class QSpinBox;
class QComboBox;
class QCheckBox;

class BoundControls {
public:
    explicit BoundControls(EcuMirror& mirror);

    // The main window's RefreshAll, run by the dialog write primitives.
    void SetRefreshAll(std::function<void()> refreshAll) { refreshAll_ = std::move(refreshAll); }

    EcuMirror& Mirror() { return mirror_; }

    // Write side.
    void PutValue(int k, int value, bool wide);
    void PutSpin(int k, const QSpinBox* spin, bool wide);
    void PutSpinDiv44(int k, const QSpinBox* spin, bool wide);
    void PutBits(bool set, int k, std::uint8_t mask);
    void PutFlag(int k, bool flag);

    // Refresh side: each acts only on Fresh bytes.
    void ShowSpinSigned(int k, QSpinBox* spin, bool wide);
    void ShowSpinUnsigned(int k, QSpinBox* spin, bool wide);
    void ShowSpinTimes44(int k, QSpinBox* spin, bool wide);
    void ShowSpinTimes44Milli(int k, QSpinBox* spin, bool wide);
    void ShowCombo(int k, QComboBox* combo);
    void ShowCheck(int k, QCheckBox* check);
    void ShowSpinTwoThirds(int k, QSpinBox* spin);

    // Dialog write side: store, let every page show it (RefreshAll), then
    // mark WritePending.
    void DialogPutByte(int value, int k);
    void DialogPutWord(int value, int k);

private:
    EcuMirror& mirror_;
    std::function<void()> refreshAll_;
};
