// TargetAfrPage: the "Target AFR" tab page - the 20 set points of the target
// air/fuel table (ImageOffsets 3456-3475) as masked edits stepped by the
// arrow keys, the load of each row, the graph of the four RPM curves over
// load with the open-loop region shaded, and per RPM column a warning when a
// set point the engine runs in closed loop lies outside what the chosen
// oxygen sensor can measure. UI thread only.
#pragma once

#include "maps/TargetAfr.h"

#include <QColor>
#include <QWidget>

#include <array>

class BoundControls;
class ImageView;
class QLabel;
class QLineEdit;
class TBigECU;

class TargetAfrPage : public QWidget {
    Q_OBJECT

public:
    // The page reaches the ECU only through the mirror. It must be destroyed
    // before bound (its key handlers write through it).
    TargetAfrPage(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    // Load labels and note, the graph when what it shows changed, then the
    // set points that arrived; RefreshAll calls it after every poll.
    void RefreshTargetAfrPage();

    // Shared bodies of the key handlers of AFR0Edit .. AFR19Edit: a key
    // pressed (before the edit handles it) steps with Up and Down; a key
    // released stores what the edit shows.
    void StepAfrTarget(QLineEdit* edit, int key, int offset);
    void StoreAfrTarget(QLineEdit* edit, int offset);
    void ShowAfrTarget(QLineEdit* edit, int offset);

    void DrawAfrGraph();
    void UpdateAfrWarning(QColor colour, QLabel* warning, int column);

    // AFR0Edit .. AFR19Edit: cell k = load row x 4 + RPM column, ImageOffset 3456 + k.
    std::array<QLineEdit*, kAfrCells> AFREdit{};
    std::array<QLabel*, kAfrRows> LoadRowLabel{};  // Load0Text .. Load4Text
    QLabel* OpenLoopNote = nullptr;
    ImageView* AFRImage = nullptr;
    QLabel* LoadText = nullptr;
    QLabel* Warning1000RPM = nullptr;
    QLabel* Warning3000RPM = nullptr;
    QLabel* Warning5000RPM = nullptr;
    QLabel* Warning7000RPM = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the graph and the warnings were last drawn from.
    struct GraphInputs {
        int maxMap = -1;
        int openLoopLoad = 0;
        int sensorType = 0;
        std::array<int, kAfrCells> setPoints{};
        QSize size;
        bool operator==(const GraphInputs&) const = default;
    };
    GraphInputs CurrentInputs() const;
    void BuildLayout();
    void AFRSetpointSheetResize();
    bool GraphBytesFresh() const;
    static void SetTextIfChanged(QLabel* label, const QString& text);

    BoundControls& bound_;
    GraphInputs drawn_;
    // The graph's scale, kept between DrawAfrGraph and its UpdateAfrWarning calls.
    int pixelsPerAfr_ = 0;
    int pixelsPerStep_ = 0;
    int loadStep_ = 10;
};
