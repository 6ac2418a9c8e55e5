// ParameterDialog: what the four closed-loop and adaptive parameter dialogs
// share - spin edits bound to settings by a unit rule, check boxes on bits of
// the shared mode byte, the load-dependent captions, and the Apply / OK /
// Cancel rules. A dialog loads every control from the mirror before it is
// shown (LoadParameterDialog) and keeps no state of its own beyond that
// opening. UI thread only.
//
// Apply stores a control only when its value differs from the one it was
// loaded with (or last applied): a value the control cannot show exactly (a
// time between two 50 ms steps, a tolerance between two counts, a setting
// beyond the control's range) is never rewritten behind the user's back.
// Stored values go through DialogPutByte / DialogPutWord, which leave the
// main window showing them at once.
#pragma once

#include <QDialog>

#include <cstdint>
#include <initializer_list>
#include <vector>

class BoundControls;
class EcuMirror;
class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QPushButton;
class QSpinBox;

// How a control shows its setting and stores its value.
enum class ParamUnit {
    SignedByte,     // s8 as it stands (temperatures, gains)
    UnsignedByte,   // u8 as it stands
    Word,           // u16 as it stands (RPM)
    SignedWord,     // u16 whose 0xFFFF is shown as -1
    RpmTolerance,   // u8, 250/128 RPM a count
    LoadTolerance,  // u8, load scale / 4096 a count
    Time44,         // u8, 44 ms a count, shown in ms
    DegreesX5,      // u8 in 0.2° steps, shown in whole degrees
    Custom,         // loaded and stored by the dialog itself
};

class ParameterDialog : public QDialog {
    Q_OBJECT

public:
    ParameterDialog(BoundControls& bound, const QString& caption, QWidget* parent);

    // Fills every control from the image by its unit rule, sets the
    // load-dependent captions and disables "Apply".
    void LoadParameterDialog();

    void ApplyButtonClick();
    void OKButtonClick();
    void CancelButtonClick();
    // Every control's change or click: enables "Apply".
    void AChange();

    QPushButton* ApplyButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    struct Param {
        QSpinBox* spin;
        QLabel* label;
        int offset;
        ParamUnit unit;
        int loaded;
    };
    struct Flag {
        QCheckBox* check;
        std::uint8_t mask;
        bool loaded;
    };

    // A spin edit with its caption label, loaded and stored by its unit rule.
    QSpinBox* AddParam(const char* name, const char* caption, int offset, ParamUnit unit, int min,
                       int max, int step = 1);
    // A check box on one bit of the shared mode byte.
    QCheckBox* AddFlag(const char* name, const char* caption, std::uint8_t mask);
    QLabel* CaptionOf(const QSpinBox* spin) const;
    // A form of controls: a spin edit after its caption, a check box alone.
    QFormLayout* FormOf(std::initializer_list<QWidget*> controls, QWidget* parent);
    QGroupBox* GroupOf(const char* title, std::initializer_list<QWidget*> controls);
    // The page body above the "Apply", "OK" and "Cancel" row.
    void SetBody(QLayout* body);

    // Store steps, called from Store() in the dialog's own order.
    // DialogPutByte / DialogPutWord of the value the control stores, when the
    // control was changed.
    void DialogStore(const QSpinBox* spin);
    // The mode byte kept AND keep, OR the bits of the dialog's ticked boxes,
    // through DialogPutByte, when a box was changed.
    void DialogStoreFlags(std::uint8_t keep);
    bool Changed(const QSpinBox* spin) const;
    bool FlagsChanged() const;

    // The image value a control's present value stores as.
    int StoredValue(const Param& p) const;
    const Param* ParamOf(const QSpinBox* spin) const;

    // Steps of LoadParameterDialog and ApplyButtonClick a dialog adds to.
    virtual void LoadCustom() { }
    virtual void Store() = 0;

    EcuMirror& Mirror();
    int LoadScale() const { return loadScale_; }
    bool MapLoad() const { return mapLoad_; }

    BoundControls& bound_;

private:
    int ShownValue(const Param& p) const;
    void TakeBaseline();

    std::vector<Param> params_;
    std::vector<Flag> flags_;
    int loadScale_ = 100;
    bool mapLoad_ = false;
};
