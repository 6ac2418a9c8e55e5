// AuxOutPage: the "Aux Out" tab page - the function of each of the ECU's 16
// auxiliary outputs (type, sense, on/off or PWM drive, the PWM frequency of
// outputs 1-3, and a low and a high threshold for the threshold types), one
// summary line per output, and a graph of the selected output's duty cycle
// against its engine variable. Its "Configure" button jumps to the page or
// dialog that sets the chosen function up (OpenAuxConfiguration, which the
// "Aux In" page uses too). The records lie at ImageOffsets 4160-4255, the PWM
// period words of outputs 1-3 at 5208-5213. UI thread only.
#pragma once

#include "pages/PageBinding.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class TBigECU;
class ImageView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

constexpr int kAuxOutputs = 16;
constexpr int kAuxOutFirst = 4160;
constexpr int kAuxOutRecordSize = 6;
constexpr int kAuxOutPeriodFirst = 5208;  // outputs 1-3 only
constexpr int kAuxOutPwmOutputs = 3;
// The MAP sensor's upper calibration pressure (kPa): the MAP graph's axis.
constexpr int kMapSensorUpper = 4292;

// One output's 6-byte record, decoded. Byte 1 is not used by the page.
struct AuxOutConfig {
    int type = 0;  // bits 0-5 of byte 0: index into the output type list
    bool pwm = false;
    bool invert = false;
    int low = 0;  // signed 16-bit thresholds, in the unit of the type's variable
    int high = 0;

    static int Offset(int output) { return kAuxOutFirst + kAuxOutRecordSize * output; }
    static AuxOutConfig Of(const EcuMirror& m, int output);
};

// One row of the output type list: the item, whether (and how) the type
// switches on an engine variable, the graph's horizontal axis, and what the
// "Configure" button opens.
struct AuxOutTypeRow {
    const char* item;
    bool thresholds;
    SpinRange range;  // the threshold editors' min, max, increment
    const char* axisCaption;
    int axisMin;
    int axisMax;  // the MAP row's axis follows the MAP sensor instead
    int axisStep;
    int configureKind;
};

// The 34 output types in list order. A type value of 34 or more is no type.
std::span<const AuxOutTypeRow> AuxOutTypeTable();
// The row for a type value, or none for a value the list does not have.
const AuxOutTypeRow* AuxOutTypeOf(int type);

// The PWM frequency list: index to stored period (counts of the 1.5 MHz
// timer; an index outside the list gives 750), and a stored period back to
// the item with the shortest period at or above it (65217 is "23 Hz").
int PwmIndexToPeriod(int index);
int PwmPeriodToIndexOf(int period);
std::span<const char* const> AuxOutFreqItems();

// The summary line of an output (0-15), from the image.
QString AuxOutSummaryLine(const EcuMirror& m, int output);

// The horizontal axis of the duty-cycle graph for a type: min, max, grid step.
struct AuxOutAxis {
    int min;
    int max;
    int step;
};
// For "MAP" the axis runs from 0 to the MAP sensor's upper pressure, rounded
// up to a step that keeps the grid readable.
AuxOutAxis AuxOutAxisOf(const AuxOutTypeRow& row, int mapSensorUpperKpa);

// Where OpenAuxConfiguration goes: a page, and for some kinds one of that
// page's buttons pressed after it is shown.
enum class AuxConfigurePage { None, SpecialOutputs, Corrections, Idle, Wastegate, PowerCut };
enum class AuxConfigureButton {
    None,
    AdaptiveFuelParams,
    AdaptiveIgnParams,
    VVT1Angles,
    VVT2Angles
};
struct AuxConfigureTarget {
    AuxConfigurePage page;
    AuxConfigureButton button;
};
// The target of a ConfigureKind 0-15; anything else goes nowhere.
AuxConfigureTarget AuxConfigureTargetOf(int kind);

// What OpenAuxConfiguration needs of the main window: show a page of its page
// control, and press a button of a page (which may open a modal dialog).
struct AuxConfigureHooks {
    std::function<void(AuxConfigurePage)> showPage;
    std::function<void(AuxConfigureButton)> pressButton;
};

class AuxOutPage : public QWidget {
    Q_OBJECT

public:
    // The page writes through bound only; ecu is taken for the shape every
    // page shares. The page must be destroyed before bound.
    AuxOutPage(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    void SetConfigureHooks(AuxConfigureHooks hooks) { hooks_ = std::move(hooks); }

    // Rebuilds the summary line of every output whose bytes arrived, reloads
    // the editors when the selected one did, and sets the editors'
    // availability; RefreshAll calls it after every poll.
    void RefreshAuxOutPage();

    // The selected output (0-15) into the editors, and the graph redrawn.
    void AuxOutWhichChange();
    // The editor handlers: each stores its bytes of the selected output
    // through the dialog write primitives, so every page shows the change
    // before it is sent.
    void AuxOutTypeChange(int index);
    void AuxOutPWMClick(bool checked);
    void AuxOutInvertClick(bool checked);
    void AuxOutFreqChange(int index);
    void AuxOutLowerChange(int value);
    void AuxOutUpperChange(int value);
    // A click on the summary line of output 0-15 (AuxOutSummary1Click ...
    // AuxOutSummary16Click): selects it and loads it.
    void AuxOutSummaryClick(int output);
    void AuxOutConfigureClick();
    // Jumps to where a function of ConfigureKind 0-15 is set up.
    void OpenAuxConfiguration(int kind);
    void DrawAuxOutGraph();
    void AuxOutSheetResize();

    // The selected output's period word to its frequency list index.
    int PwmPeriodToIndex(int k) const;

    static std::span<const Binding<AuxOutPage>> Bindings() { return {}; }
    static std::span<const BitBinding<AuxOutPage>> BitBindings() { return {}; }

    QComboBox* AuxOutWhich = nullptr;
    QComboBox* AuxOutType = nullptr;
    QCheckBox* AuxOutPWM = nullptr;
    QCheckBox* AuxOutInvert = nullptr;
    QComboBox* AuxOutFreq = nullptr;
    QSpinBox* AuxOutLower = nullptr;
    QSpinBox* AuxOutUpper = nullptr;
    QPushButton* AuxOutConfigure = nullptr;
    // AuxOutSummary1 ... AuxOutSummary16 (objectNames), index = output - 1.
    std::array<QLabel*, kAuxOutputs> AuxOutSummary{};
    ImageView* AuxOutImage = nullptr;
    QLabel* AuxOutIndependentVariable = nullptr;
    QLabel* AuxOutYAxis = nullptr;
    QLabel* AuxOutYAxis2 = nullptr;
    QLabel* AuxOutWarnText = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    int Selected() const;
    const AuxOutTypeRow* ShownType() const;
    void SetEditorAvailability();
    // The editors' tooltips for the selected output: its settings as the
    // dictionary names them ("Aux 2 / Low threshold: RPM, 0–16000, step
    // 100"), and what enables an editor that is greyed out.
    void DescribeEditors();
    // The bits of mask of the selected output's byte 0 from value, through
    // DialogPutBits (refused while the byte is being read).
    void PutTypeBits(int value, std::uint8_t mask);

    BoundControls& bound_;
    AuxConfigureHooks hooks_;
    // While the editors are loaded from the image, the handlers that the
    // loading fires are not edits: a threshold the editor clamps to its range
    // must not replace the ECU's value.
    bool loading_ = false;
    bool applyingRule_ = false;
    int drawnMapUpper_ = -1;
    // What the editors' tooltips were last made for: output, type, PWM.
    std::array<int, 3> describedFor_{-1, -1, -1};
};
