// AuxInPage: the "Aux In" tab page - the function of each of the ECU's 16
// auxiliary (digital) inputs and whether it is active high or active low, one
// summary line per input, and a picture of the wiring for the chosen sense.
// "Configure" jumps, through the Aux Out page's OpenAuxConfiguration, to the
// page that sets the chosen function up. One byte per input at ImageOffsets
// 4256-4271. UI thread only.
#pragma once

#include "pages/PageBinding.h"

#include <QWidget>

#include <array>
#include <functional>
#include <span>

class TBigECU;
class ImageView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

constexpr int kAuxInputs = 16;
constexpr int kAuxInFirst = 4256;

// One input's byte, decoded.
struct AuxInConfig {
    int type = 0;  // bits 0-6: index into the input type list
    bool activeHigh = false;

    static int Offset(int input) { return kAuxInFirst + input; }
    static AuxInConfig Of(const EcuMirror& m, int input);
};

// One row of the input type list, with the ConfigureKind its "Configure"
// button passes to OpenAuxConfiguration (0: the button is disabled).
struct AuxInTypeRow {
    const char* item;
    int configureKind;
};

// The 10 input types in list order. A type value of 10 or more is no type.
std::span<const AuxInTypeRow> AuxInTypeTable();
const AuxInTypeRow* AuxInTypeOf(int type);

// The summary line of an input (0-15), from the image.
QString AuxInSummaryLine(const EcuMirror& m, int input);

class AuxInPage : public QWidget {
    Q_OBJECT

public:
    // The page writes through bound only; ecu is taken for the shape every
    // page shares. The page must be destroyed before bound.
    AuxInPage(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    // The Aux Out page's OpenAuxConfiguration(kind); without it "Configure"
    // does nothing.
    void SetOpenAuxConfiguration(std::function<void(int kind)> open) { open_ = std::move(open); }

    // Rebuilds the summary line of every input whose byte arrived and
    // reloads the editors when the selected one did; RefreshAll calls it
    // after every poll.
    void RefreshAuxInPage();

    // The selected input (0-15) into the editors.
    void AuxInWhichChange();
    // The editor handlers: each stores the selected input's byte through the
    // dialog write primitive, so every page shows it before it is sent.
    void AuxInTypeChange(int index);
    void AuxInActiveHighClick(bool checked);
    // A click on the summary line of input 0-15 (AuxInSummary1Click ...
    // AuxInSummary16Click): selects it and loads it.
    void AuxInSummaryClick(int input);
    void AuxInConfigureClick();

    static std::span<const Binding<AuxInPage>> Bindings() { return {}; }
    static std::span<const BitBinding<AuxInPage>> BitBindings() { return {}; }

    QComboBox* AuxInWhich = nullptr;
    QComboBox* AuxInType = nullptr;
    QCheckBox* AuxInActiveHigh = nullptr;
    QPushButton* AuxInConfigure = nullptr;
    ImageView* ActiveHighImage = nullptr;
    ImageView* ActiveLowImage = nullptr;
    // AuxInSummary1 ... AuxInSummary16 (objectNames), index = input - 1.
    std::array<QLabel*, kAuxInputs> AuxInSummary{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    int Selected() const;
    void ShowSensePicture(bool activeHigh);

    BoundControls& bound_;
    std::function<void(int kind)> open_;
    // While the editors are loaded from the image, the handlers that the
    // loading fires are not edits.
    bool loading_ = false;
};
