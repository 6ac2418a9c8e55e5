// WastegatePage: the "Wastegate" tab page - the ECU's boost control: a base
// wastegate duty cycle and a target manifold pressure for each of 16
// engine-speed sites, drawn as two line graphs, and the gains and enabling
// conditions of the closed-loop boost controller with its description and a
// warning. Settings lie in ImageOffsets 3392-3423, 4388-4393 and 4418-4419.
#pragma once

#include "pages/PageBinding.h"

#include <QWidget>

#include <array>
#include <functional>
#include <span>

class ImageView;
class TBigECU;
class QLabel;
class QResizeEvent;
class QSpinBox;

class WastegatePage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSites = 16;

    // The page reaches the ECU only through the mirror. It must be destroyed
    // before bound (its controls' handlers write through it).
    WastegatePage(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    // Copies the Fresh bytes of the page into its controls, updates the PID
    // description and the warning, and redraws the graphs when what they show
    // changed; RefreshAll calls it after every poll.
    void RefreshWastegatePage();

    // The RPM step of the tuning maps, which the graphs' engine-speed labels
    // follow; the main window supplies it. Without it the step is 500.
    void SetRpmStepSource(std::function<int()> source) { rpmStep_ = std::move(source); }

    // Redraws both graphs from the image, spread over the page's width.
    void DrawWastegateGraphs();
    void WastegateSheetResize();

    static std::span<const Binding<WastegatePage>> Bindings();
    static std::span<const BitBinding<WastegatePage>> BitBindings();

    // The two rows of edits, site 0 first.
    std::array<QSpinBox*, kSites> WGDCEdits() const;
    std::array<QSpinBox*, kSites> MapSetEdits() const;

    static constexpr int kGraphHeight = 215;

    // "Settings "
    QSpinBox* WGDCEdit0 = nullptr;
    QSpinBox* WGDCEdit1 = nullptr;
    QSpinBox* WGDCEdit2 = nullptr;
    QSpinBox* WGDCEdit3 = nullptr;
    QSpinBox* WGDCEdit4 = nullptr;
    QSpinBox* WGDCEdit5 = nullptr;
    QSpinBox* WGDCEdit6 = nullptr;
    QSpinBox* WGDCEdit7 = nullptr;
    QSpinBox* WGDCEdit8 = nullptr;
    QSpinBox* WGDCEdit9 = nullptr;
    QSpinBox* WGDCEdit10 = nullptr;
    QSpinBox* WGDCEdit11 = nullptr;
    QSpinBox* WGDCEdit12 = nullptr;
    QSpinBox* WGDCEdit13 = nullptr;
    QSpinBox* WGDCEdit14 = nullptr;
    QSpinBox* WGDCEdit15 = nullptr;
    QSpinBox* MapSetEdit0 = nullptr;
    QSpinBox* MapSetEdit1 = nullptr;
    QSpinBox* MapSetEdit2 = nullptr;
    QSpinBox* MapSetEdit3 = nullptr;
    QSpinBox* MapSetEdit4 = nullptr;
    QSpinBox* MapSetEdit5 = nullptr;
    QSpinBox* MapSetEdit6 = nullptr;
    QSpinBox* MapSetEdit7 = nullptr;
    QSpinBox* MapSetEdit8 = nullptr;
    QSpinBox* MapSetEdit9 = nullptr;
    QSpinBox* MapSetEdit10 = nullptr;
    QSpinBox* MapSetEdit11 = nullptr;
    QSpinBox* MapSetEdit12 = nullptr;
    QSpinBox* MapSetEdit13 = nullptr;
    QSpinBox* MapSetEdit14 = nullptr;
    QSpinBox* MapSetEdit15 = nullptr;
    ImageView* WGDCImage = nullptr;
    ImageView* WGMAPImage = nullptr;

    // "Boost control parameters "
    QSpinBox* WGPGainEdit = nullptr;
    QSpinBox* WGIGainEdit = nullptr;
    QSpinBox* WGDGainEdit = nullptr;
    QLabel* WGPID1 = nullptr;
    QLabel* WGPID2 = nullptr;
    QLabel* WGPID3 = nullptr;
    QLabel* WGNegWarning = nullptr;
    QSpinBox* MaxWGEdit = nullptr;
    QSpinBox* WastegateMinTPS = nullptr;
    QSpinBox* WastegateMinMAP = nullptr;
    QSpinBox* WastegateDelay = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildLayout();
    bool GraphBytesFresh() const;
    int CurrentRpmStep() const;
    int MapSensorRange() const;
    void ShowPidDescription();
    void ShowNegativeWarning();
    void DrawDutyGraph(int c, int width, int rpmStep);
    void DrawMapGraph(int c, int width, int rpmStep);
    void DrawAfterEdit();

    BoundControls& bound_;
    std::function<int()> rpmStep_;
    // What the graphs were last drawn with besides the tables: the MAP
    // sensor's range and the RPM step, both set elsewhere.
    int drawnRange_ = -1;
    int drawnRpmStep_ = -1;
    // True while RefreshWastegatePage runs: the refresh draws the graphs once
    // at its own step, not once for every edit that takes a value.
    bool refreshing_ = false;
};
