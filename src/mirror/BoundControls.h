// BoundControls: the primitives that bind a page's spin edits, drop-down
// lists and check boxes to bytes of the settings image. Write primitives run
// from change handlers and mark bytes WritePending; refresh primitives run from
// a page's refresh routine and copy Fresh bytes into their controls, leaving
// them Clean. UI thread only.
//
// No echo: every refresh primitive sets its control while the bytes are still
// Fresh and marks them Clean afterwards. The change handler that the control
// fires meanwhile (spin edits and check boxes fire on a programmatic change)
// reaches PutValue / PutSpin / PutSpinDiv44 / PutFlag, which refuse Fresh
// bytes while a refresh shows them (EcuMirror::ShowScope, which every refresh
// primitive opens too), so a value just read is never sent back - neither when the control
// clamps it to its range nor when the control's increment cannot show it
// exactly. Drop-down lists are bound through QComboBox::activated, which a
// programmatic change does not fire.
//
// An ImageOffset outside the image, or a null control, is a programming
// error: the primitive logs it and does nothing.
#pragma once

#include "mirror/EcuMirror.h"

#include <cstdint>
#include <functional>

#include <QString>

class QSpinBox;
class QComboBox;
class QCheckBox;

class BoundControls {
public:
    explicit BoundControls(EcuMirror& mirror);

    // The main window's RefreshAll, run by the dialog write primitives.
    void SetRefreshAll(std::function<void()> refreshAll) { refreshAll_ = std::move(refreshAll); }

    // Told when an edit was dropped because its setting is still being read
    // from the ECU (the main window says so in its status line).
    void SetEditRefusedWhileReading(std::function<void()> notify)
    {
        refusedWhileReading_ = std::move(notify);
    }

    EcuMirror& Mirror() { return mirror_; }

    // Write side. PutValue, PutSpin, PutSpinDiv44, PutFlag and PutBits drop
    // the edit while a byte is ReadPending, or Fresh while a refresh shows
    // it (its echo); a Fresh byte no refresh shows yet is edited as any. An edit dropped because
    // a byte is still ReadPending puts the control back at once to what it
    // showed (through RefreshAll) and is
    // reported through SetEditRefusedWhileReading.
    // control, when given, names the undo step (a control no binding row
    // names).
    void PutValue(int k, int value, bool wide, const QString& control = {});
    void PutSpin(int k, const QSpinBox* spin, bool wide);
    // Milliseconds to 44 ms ticks: (value + 22) div 44.
    void PutSpinDiv44(int k, const QSpinBox* spin, bool wide);
    void PutBits(bool set, int k, std::uint8_t mask);
    void PutFlag(int k, bool flag);

    // Refresh side: each acts only when one of its bytes is Fresh (for a
    // word: k or k + 1), and leaves its Fresh bytes Clean.
    // Signed byte, or the word read as unsigned.
    void ShowSpinSigned(int k, QSpinBox* spin, bool wide);
    void ShowSpinUnsigned(int k, QSpinBox* spin, bool wide);
    // 44 ms ticks shown in milliseconds, rounded (halves to even) to the
    // spin edit's increment.
    void ShowSpinTimes44(int k, QSpinBox* spin, bool wide);
    // The same ticks shown in seconds, rounded to the increment.
    void ShowSpinTimes44Milli(int k, QSpinBox* spin, bool wide);
    // Item index = the byte; an index the list does not have shows no item.
    void ShowCombo(int k, QComboBox* combo);
    void ShowCheck(int k, QCheckBox* check);
    // Two thirds of the word at k (a count of the 1.5 MHz timer in µs, or
    // 2/3 µs fuel units); always both bytes.
    void ShowSpinTwoThirds(int k, QSpinBox* spin);
    // The inverse of a scaled PutValue(value × mul / div): shows the unsigned
    // byte or word × div / mul (integer division). A page that stores
    // value / 2 shows byte × 2 with mul 1, div 2.
    void ShowSpinScaled(int k, QSpinBox* spin, bool wide, int mul, int div);

    // Dialog write side: store, let every page show it (RefreshAll), then
    // mark WritePending. An unchanged value is neither stored nor marked.
    // control names the undo step after the control the tuner used (empty:
    // after the setting).
    void DialogPutByte(int value, int k, const QString& control = {});
    void DialogPutWord(int value, int k, const QString& control = {});
    // The bits of mask of byte k from value, the other bits kept. Refused,
    // like PutBits, while the byte is still being read (the control is put
    // back and the refusal reported) or Fresh; false when refused.
    bool DialogPutBits(int value, int k, std::uint8_t mask, const QString& control = {});
    // A store a page's own rule makes (not the tuner's choice): the bits of
    // mask of byte k from value, shown and sent as DialogPutBits does, but no
    // undo step. While the byte is being read (or just arrived) nothing is
    // stored: the refresh that shows the ECU's byte applies the rule again.
    void RulePutBits(int value, int k, std::uint8_t mask);

private:
    // False when the edit at k must be dropped; a drop caused by a read still
    // on its way puts the control back and reports it.
    bool AcceptEdit(int k, bool wide);
    bool AnyFresh(int k, bool wide) const;
    void CleanFresh(int k, bool wide);
    int Unsigned(int k, bool wide) const;
    void ShowTimes44(int k, QSpinBox* spin, bool wide, int divisor);

    EcuMirror& mirror_;
    std::function<void()> refreshAll_;
    std::function<void()> refusedWhileReading_;
    bool restoring_ = false;
};
