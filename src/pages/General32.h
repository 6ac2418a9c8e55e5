// TGeneral32Form: the one modal dialog that edits every small correction table
// of the ECU (32 points over temperature or engine speed, 16 over battery
// voltage) in spin edits beside a graph of the curve, opened by kind
// (CorrectionKind) from the pages; created once at start-up and reused.
#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QString>

#include <array>
#include <span>
#include <vector>

class BoundControls;
class TBigECU;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

// The kind numbers by which the pages open the dialog.
enum CorrectionKind : int {
    kAsynchronousPump = 0,
    kCoolantEnrichment = 1,
    kAirTempEnrichment = 2,
    kCoolantIgnitionTrim = 3,
    kAirTempIgnitionTrim = 4,
    kCrankFuel = 5,
    kIdlePositionWaterTemp = 6,
    kIdlePositionAirTemp = 7,
    kIdleSpeedWaterTemp = 8,
    kWaterTempCalibration = 9,
    kAirTempCalibration = 10,
    kAuxTempCalibration = 11,
    kKnockOffset = 12,
    kPrimaryDeadTime = 13,
    kSecondaryDeadTime = 14,
    kVvt1Angles = 15,
    kVvt2Angles = 16,
};

constexpr int kCorrectionKindCount = 17;
constexpr int kMaxTablePoints = 32;

// The independent axis of a table.
enum class TableAxis {
    Temperature,  // -30 … 125 °C in steps of 5
    EngineSpeed,  // 0 … 15500 RPM in steps of 500
    Battery,      // 7.0 … 14.5 V in steps of 0.5, 16 points
};

// How the points sit in the image; follows from the limits: a negative
// minimum means signed bytes, a maximum above 255 little-endian words,
// anything else unsigned bytes.
enum class TableStorage { SignedByte, Word, UnsignedByte };

// One row per kind: where the table lives, how it is scaled and limited, and
// how the dialog labels and draws it.
struct CorrectionTableKind {
    const char* caption;
    int imageOffset;
    int points;
    int factor;  // stored value = shown value × factor
    int min;     // edit range, in shown units
    int max;
    TableAxis axis;
    const char* indep1;  // heading of the point labels
    const char* indep3;  // caption under the graph
    const char* dep1;    // heading of the values
    const char* dep3;    // graph's vertical caption
    const char* dep4;    // graph's unit
    int top;             // value at the top grid line
    int scale;           // value units per 7 pixels
    int divisor;         // value units per label unit
    int learnRegister;   // live register with the sensor's raw reading; 0: none

    // Tenths of a label unit per grid line: the 10 intervals of the grid span
    // 50 × scale value units.
    int StepTenths() const { return 50 * scale / divisor; }

    TableStorage Storage() const;
    // Bytes per point in the image.
    int Width() const { return Storage() == TableStorage::Word ? 2 : 1; }
    int ImageOffsetOf(int point) const { return imageOffset + point * Width(); }
};

// The table of kinds, indexed by kind number.
std::span<const CorrectionTableKind, kCorrectionKindCount> CorrectionTableKinds();

// The label beside the edit of point k, and the graph's label at an even
// point b.
QString PointLabelText(TableAxis axis, int k);
QString GraphAxisLabel(TableAxis axis, int b);
// The value label of horizontal grid line i (0 at the top … 10).
QString GraphValueLabel(const CorrectionTableKind& kind, int i);

class TGeneral32Form : public QDialog {
    Q_OBJECT

public:
    TGeneral32Form(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    // Loads the table of one kind from the mirror and shows the dialog
    // modally; returns the dialog's result.
    int OpenKind(int kind);
    // The preparation step of OpenKind without the modal loop: caption,
    // labels, ranges and values of the kind, graph, Apply disabled. False
    // (and nothing changed) for a kind outside 0 … 16.
    bool Load(int kind);

    int Kind() const { return kind_; }

    void ApplyButtonClick();
    void OKButtonClick();
    void CancelButtonClick();
    void AChange();
    void FormResize();
    // The learn click on the label of point k. Returns at once; the dialog
    // is disabled until the transfer ended.
    void PointLabelClick(int k);
    QCoro::Task<> LearnPointAsync(int k);
    void DrawTableGraph();

    // A text as DrawTableGraph placed it: top-left corner and text.
    struct GraphText {
        QPoint at;
        QString text;
    };
    const QImage& GraphImage() const { return graph_; }
    const std::vector<GraphText>& GraphTexts() const { return graphTexts_; }

    QSpinBox* Edit(int k) const { return edits_[k]; }
    QLabel* PointLabel(int k) const { return pointLabels_[k]; }

    QLabel* Indep1 = nullptr;
    QLabel* Dep1 = nullptr;
    QLabel* Indep2 = nullptr;
    QLabel* Dep2 = nullptr;
    QLabel* Indep3 = nullptr;
    QLabel* Dep3 = nullptr;
    QLabel* Dep4 = nullptr;
    QWidget* AsynchPumpImage = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    static constexpr int kGraphHeight = 409;

public slots:
    // Esc, the close box and Cancel: nothing is stored, and points learnt
    // since the last Apply are read back so the mirror matches the ECU again.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    const CorrectionTableKind& Row() const;
    int StoredValue(int k) const;
    void ResyncLearnedPoints();

    BoundControls& bound_;
    TBigECU& ecu_;
    int kind_ = 0;
    std::array<QSpinBox*, kMaxTablePoints> edits_{};
    // What each edit showed when the table was loaded or last applied: a
    // point whose edit still shows it is left as stored, so a value the
    // edits cannot hold exactly is not rounded by an Apply that did not
    // touch it.
    std::array<int, kMaxTablePoints> unchanged_{};
    std::array<QLabel*, kMaxTablePoints> pointLabels_{};
    std::array<bool, kMaxTablePoints> learned_{};
    QImage graph_;
    std::vector<GraphText> graphTexts_;
};
