// MapKeys: the text grid's keyboard editing — cursor and selection moves,
// PgUp/PgDn steps, digit entry and commit, and the scrolling that keeps the
// cursor in view — as a function of the editor state, free of widgets so the
// key table is exact wherever the keys come from.
#pragma once

#include "maps/MapModel.h"

#include <QString>
#include <Qt>

constexpr int kTextCellWidth = 52;
constexpr int kTextCellHeight = 18;

// What a key asks the views to do afterwards.
struct MapKeyEffect {
    bool handled = false;  // the key belongs to the map editor
    bool grid = false;     // redraw the text grid
    bool graphic = false;  // redraw the graphic view
    bool all = false;      // RedrawMaps
};

// The key code the editor acts on: a digit typed on a layout that does not
// report it as a digit key (one that needs Shift for digits, for instance)
// is taken from the text the key produced.
int MapKeyCode(int key, const QString& text);

// One key press for the map shown (kind). pageWidth and pageHeight are the
// visible size of the text grid, used to keep the cursor in view.
MapKeyEffect MapKeyDown(EcuMirror& mirror, MapEditorState& state, int kind, int key,
                        Qt::KeyboardModifiers modifiers, int pageWidth, int pageHeight);

// Scrolls so the cursor is not beyond the right or bottom edge and not in
// the first visible column or row unless it is site 0. True when it scrolled.
bool KeepCursorVisible(MapEditorState& state, int pageWidth, int pageHeight);

// The scroll that brings the last RPM column and the last load row fully into
// a view of this size: the largest first shown sites a scroll bar offers
// (0 and 0 when the whole grid fits).
MapSite MaxScroll(int viewWidth, int viewHeight);

// Scrolls back within MaxScroll after the view grew, so no room is left
// empty beside or below the grid. True when it scrolled.
bool ClampScroll(MapEditorState& state, int viewWidth, int viewHeight);

// The map site under a point of the text grid, confined to the visible cells.
MapSite TextCellAt(const MapEditorState& state, int x, int y);
