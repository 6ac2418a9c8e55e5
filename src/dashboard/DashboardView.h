// DashboardView: a layout's gauges on its grid of cells, sized with the view,
// fed the live values once a poll period. In edit mode a gauge is selected
// by a click, moved by dragging it and resized by dragging its lower right
// corner, both snapped to the cells; Delete removes the selected one; every
// change is a step that Undo (Ctrl+Z) takes back.
#pragma once

#include "dashboard/DashboardLayout.h"
#include "dashboard/GaugeWidget.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class DashboardView : public QWidget {
public:
    explicit DashboardView(QWidget* parent = nullptr);

    void SetLayout(const DashboardLayout& layout);
    const DashboardLayout& Layout() const { return layout_; }
    // The live values now: every gauge takes its channel's.
    void Update(const EcuMirror& mirror, const BridgeWords& words);
    const std::vector<GaugeWidget*>& Gauges() const { return gauges_; }

    // Designing.
    void SetEditing(bool on);
    bool Editing() const { return editing_; }
    int Selected() const { return selected_; }
    void Select(int index);
    // Each is one step of the designer's undo.
    void AddGauge(const GaugeConfig& config);
    void ReplaceGauge(int index, const GaugeConfig& config);
    void DeleteSelected();
    bool Undo();
    bool CanUndo() const { return !undo_.empty(); }
    // The cell under a point of the view.
    QPoint CellAt(QPoint pos) const;
    // Told after every change of the layout or of the selection.
    void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    // A free place for a gauge of w x h cells, the top-left-most; (0, 0)
    // when there is none.
    QPoint FreePlace(int w, int h) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Rebuild();
    void PlaceGauges();
    QRect CellRect(const GaugeConfig& g) const;
    void Step();  // keeps the layout as it is now for Undo
    void Notify();

    DashboardLayout layout_;
    std::vector<GaugeWidget*> gauges_;
    bool editing_ = false;
    int selected_ = -1;
    // Dragging: what, from where, the config when it began.
    enum class Drag { None, Move, Resize } drag_ = Drag::None;
    QPoint dragStart_;
    GaugeConfig dragFrom_;
    bool dragStepped_ = false;
    std::vector<DashboardLayout> undo_;
    std::function<void()> changed_;
};
