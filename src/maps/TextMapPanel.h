// TextMapPanel: the panel below the graphic view (Panel2) that holds the text
// grid and, while the panel is too small for the whole grid, a scroll bar
// along each side that does not fit. The bars show the grid's scroll (the
// first RPM and load sites shown, which the keys move to keep the cursor in
// view); dragging one scrolls the grid, and a panel that grows scrolls back
// so no room is left empty. The bars never take the keyboard, which stays
// with the map editor. UI thread only.
#pragma once

#include "maps/MapModel.h"

#include <QWidget>

class QScrollBar;
class TextMapView;

class TextMapPanel : public QWidget {
    Q_OBJECT
public:
    TextMapPanel(MapEditorState& state, QWidget* parent = nullptr);

    TextMapView* TextMap = nullptr;
    QScrollBar* HorizontalBar = nullptr;
    QScrollBar* VerticalBar = nullptr;

    // The bars follow a scroll changed elsewhere (the keys).
    void SyncBars();

    // The whole grid's height, with the horizontal bar that a panel narrower
    // than the grid shows.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The scroll changed here (a bar moved, or the panel grew): the grid
    // must be drawn again.
    void Scrolled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void PlaceChildren();
    void BarMoved();
    int BarExtent() const;

    MapEditorState& state_;
    bool syncing_ = false;
};
