// TuningTab: the "Tuning" page — the map selector strip, the shaded surface
// above, the editable text grid below, the grid's popup operations and the
// "Maps" copy commands. It owns the map editor state and hands the keyboard
// to the map editor: while the editor holds it, keys edit the shown map even
// when another page is in front. UI thread only.
#pragma once

#include "maps/MapKeys.h"
#include "maps/MapModel.h"
#include "maps/MapOperations.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class BoundControls;
class TBigECU;
class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QSplitter;
class QVBoxLayout;
struct MapOverlay;
class GraphicMapView;
class MapLegend;
class QScrollArea;
class TextMapPanel;
class TextMapView;
class TAddSubForm;

class TuningTab : public QWidget {
    Q_OBJECT
public:
    TuningTab(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);
    ~TuningTab() override;

    // The graphic panel above the whole height of the text grid.
    QSize sizeHint() const override;
    // The tallest graphic panel whose surface, with its labels, still fits
    // a panel of this width (the selector strip included).
    static int MaxGraphicPanelHeight(int panelWidth);

    // Poll-tick duties: the map area refresh inside RefreshAll, the trace after it.
    void RefreshMapArea();
    void MarkTrace();
    // A log played back: the engine's position and the trace come from
    // this mirror (its live values, and a copy of the settings) instead of
    // the ECU's; nullptr: from the ECU again.
    void SetLiveSource(const EcuMirror* source);

    void DrawGraphicMap();
    void DrawTextMap();
    void RedrawMaps();

    // Takes the keyboard for the map editor; only while this page is shown.
    void FocusMapEditor();
    bool MapFocus() const { return state_.MapFocus; }
    // The focus rule of RefreshAll: "Read All", "Write All" or the page
    // control has the keyboard, so the editor lets go of it.
    void ReleaseMapFocus();

    // Windows menu "Fuel / Ign" (F5).
    void FuelIgn1Click();
    // Main menu "Maps".
    void CopyFuel1Fuel21Click();
    void CopyIgnition1Ignition21Click();
    void CopyFuel2Fuel11Click();
    void CopyIgnition2Ignition11Click();

    // The Analogue page's RPM step: a user choice stores it; a stored step
    // that arrives only sets it and redraws. The selector callback returns the
    // number the step selector shows, re-read before each RPM header.
    void MAPRPMStepChange(int step);
    void SetRpmStep(int step);
    int RpmStep() const { return state_.RpmStep; }
    void SetRpmStepSelector(std::function<int()> selector)
    {
        rpmStepSelector_ = std::move(selector);
    }

    // A panel of its own under the strip's controls (the log over the map).
    void AddStripWidget(QWidget* widget);
    // A row of gauges above the map's views, always in sight, never over the
    // grid.
    void SetGaugeStrip(QWidget* strip);
    // Asked before each drawing of the text grid for what to lay over the
    // shown map's cells (nullptr: nothing).
    void SetMapOverlaySource(std::function<const MapOverlay*(int kind)> source)
    {
        overlaySource_ = std::move(source);
    }

    // Controls of the main window whose keys belong to the map editor
    // ("Read All", "Write All"); they never act on keys themselves.
    void AddMapKeyControl(QWidget* control);

    // FormKeyDown: one key for the map editor.
    MapKeyEffect MapKeyDown(int key, Qt::KeyboardModifiers modifiers);

    int MapKind() const;
    // Shows map kind with the cell at site selected and in view (Undo
    // showing what it took back).
    void ShowCell(int kind, MapSite site);
    MapSelection GetSelection() const { return state_.GetSelection(); }
    const MapEditorState& State() const { return state_; }
    void ScaleSelection(double factor);

    // Popup menu entries.
    void SelectAll1Click();
    void Interpolate1Click();
    void Markastuned1Click();
    void Markasuntuned2Click();
    void Add101Click();

    QSplitter* Splitter1 = nullptr;
    // Above the splitter: the graphic panel and the legend beside it.
    QWidget* GraphicMapArea = nullptr;
    QWidget* GraphicMapPanel = nullptr;
    GraphicMapView* GraphicMap = nullptr;
    QComboBox* FuelIgnitionChoice = nullptr;
    QComboBox* MaxRPMChoice = nullptr;
    QPushButton* NullButton = nullptr;
    QCheckBox* MapTrace = nullptr;
    // Beside the graphic panel: units and colours of both views.
    QScrollArea* LegendArea = nullptr;
    MapLegend* Legend = nullptr;
    TextMapPanel* Panel2 = nullptr;
    TextMapView* TextMap = nullptr;
    QMenu* MapManipulation = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* Interpolate1 = nullptr;
    QAction* Markastuned1 = nullptr;
    QAction* Markasuntuned2 = nullptr;
    QAction* Add101 = nullptr;
    TAddSubForm* AddSubForm = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FuelIgnitionChoiceChange();
    void MaxRPMChoiceChange();
    void MapTraceClick();
    void TextMapMouseDown(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void TextMapMouseMove(QPoint pos);
    void TextMapMouseUp(QPoint pos, Qt::MouseButton button);
    void TextMapContextMenu(QPoint globalPos);
    void ConfirmAndCopy(MapCopy copy);
    // Grid, graphic and map area after a change of cursor, selection or cells.
    void ShowTextMapState();
    void UpdateLastRpmSite();
    // Shares the page's height between the surface and the grid.
    void FitViews();
    void Splitter1Moved();
    bool IsMapKeyTarget(const QWidget* w) const;
    bool IsNamedControl(const QWidget* w) const;
    void FocusChanged(QWidget* old, QWidget* now);

    EcuMirror& mirror_;
    const EcuMirror* liveSource_ = nullptr;
    const EcuMirror& Live() const { return liveSource_ ? *liveSource_ : mirror_; }
    BoundControls& bound_;
    MapEditorState state_;
    bool drawnResponding_ = false;
    MapSelection drawnSelection_{};
    int gridHeight_ = 0;  // the grid's height the tuner chose with the splitter
    std::function<int()> rpmStepSelector_;
    std::function<const MapOverlay*(int kind)> overlaySource_;
    QVBoxLayout* stripLayout_ = nullptr;
    // The widgets AddStripWidget placed, deleted before the page.
    std::vector<QPointer<QWidget>> strip_;
    std::vector<QPointer<QWidget>> mapKeyControls_;
};
