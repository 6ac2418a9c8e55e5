// TTrigForm: the "Trigger Setup" dialog opened by "Advanced" on the Basic
// Setup page. It edits every bit of the three TriggerFlags words, the
// trigger-angle table, the period angle, the cylinder count and the special
// trigger bytes directly; Apply stores what changed straight into the image
// and marks it WritePending. Created once with the page and reused; filled
// from the image each time it is opened.
#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class BoundControls;
class TBigECU;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QWidget;

// The questions and errors the trigger and ignition dialogs put to the user,
// as replaceable function objects so that tests answer them without a modal
// window. The standard ones are message boxes.
struct TriggerPrompts {
    // A question with Yes and No; true for Yes.
    std::function<bool(QWidget* parent, const QString& text)> askYesNo;
    // An error box (error icon) with one OK button.
    std::function<void(QWidget* parent, const QString& text)> showError;
    // An error box (error icon) whose one button is Cancel.
    std::function<void(QWidget* parent, const QString& text)> showErrorCancel;

    static TriggerPrompts Standard();
};

// The controls of one trigger input in the dialog, and the TriggerFlags word
// they stand for.
struct TriggerInputChoice {
    int sense = 0;         // 1: falling edge (bit 7)
    bool reset = false;    // bit 0
    bool inj = false;      // bit 1
    bool ign = false;      // bit 2
    bool crank = false;    // bit 3
    int crankCam = 0;      // reset kind 0-5 (bits 6, 9, 11)
    bool divide = false;   // bit 8
    bool trail = false;    // bit 10
    int missingTooth = 0;  // bits 4-5
    int vvt = 0;           // 1: bit 12, 2: bit 13, 3: both (no item)

    static TriggerInputChoice FromFlags(std::uint16_t flags);
    // Bits 14-15 are 0. A vvt index the list has no item for (-1) keeps
    // keptVvtBits (bits 12-13 as they were).
    std::uint16_t Flags(std::uint16_t keptVvtBits = 0) const;
};

class TTrigForm : public QDialog {
    Q_OBJECT

public:
    TTrigForm(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    // Fills every control from the image and disables Apply.
    void LoadFromImage();
    // Stores what changed; false (nothing stored, Apply still enabled) when
    // a timing mark does not fit below the period angle.
    bool ApplyButtonClick();
    void OKClick();
    void CancelButtonClick();
    void AChange();
    void SpecialTrigChange();

    TriggerPrompts Prompts = TriggerPrompts::Standard();

    std::array<QComboBox*, 3> Sense{};
    std::array<QCheckBox*, 3> Inj{};
    std::array<QCheckBox*, 3> Ign{};
    std::array<QCheckBox*, 3> Crank{};
    std::array<QCheckBox*, 3> Reset{};
    std::array<QComboBox*, 3> CrankCam{};
    std::array<QCheckBox*, 3> Divide{};
    std::array<QCheckBox*, 3> Trail{};
    std::array<QComboBox*, 3> MissingTooth{};
    std::array<QComboBox*, 3> VVTg{};
    std::array<QSpinBox*, 30> Timing{};
    QSpinBox* NumCyl = nullptr;
    QComboBox* PeriodAngle = nullptr;
    QSpinBox* MinSync = nullptr;
    QSpinBox* DivRatioEdit = nullptr;
    QSpinBox* CtsResetEdit = nullptr;
    QSpinBox* CtsResetHalfEdit = nullptr;
    QComboBox* SpecialTrig = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* OK = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void BuildControls();
    void ApplyEnablingRule();
    TriggerInputChoice Choice(int n) const;
    void StoreByte(int k, int value);
    void StoreWord(int k, int value);

    BoundControls& bound_;
    // What LoadFromImage put in the spin edits: an edit the user has not
    // changed leaves its byte as the ECU has it, even where the edit could
    // not show that value exactly (a clamped byte, an angle rounded to whole
    // degrees).
    std::array<int, 30> loadedTiming_{};
    int loadedNumCyl_ = 0;
    int loadedMinSync_ = 0;
    int loadedDivRatio_ = 0;
    int loadedCtsReset_ = 0;
    int loadedCtsResetHalf_ = 0;
    int loadedSpecial_ = 0;
};
