/*
 * Applies key presses to the map editor's state and reports which views need redrawing, without
 * touching a widget. MapKeyDown moves the cursor, steps the selected cells or collects digits in
 * the state until Commit writes them to the mirror, and it finishes each key by scrolling the
 * cursor into view. The remaining functions convert between pixel sizes and cells, counting one
 * header column and one header row that take up space but are not sites.
 */
#include "maps/MapKeys.h"

#include "maps/MapOperations.h"

#include <algorithm>

namespace {

// With Shift the anchor stays behind while the cursor moves, which stretches the selection;
// without it the anchor follows and the selection collapses to one cell. Moves beyond the map stop
// at its edge.
void MoveCursor(MapEditorState& s, int dr, int dl, bool shift)
{
    s.Cursor.rpm = std::clamp(s.Cursor.rpm + dr, 0, kRpmSites - 1);
    s.Cursor.load = std::clamp(s.Cursor.load + dl, 0, kLoadSites - 1);
    if (shift) {
        s.SingleCell = false;
    } else {
        s.Anchor = s.Cursor;
        s.SingleCell = true;
    }
}

// Resetting DigitCount to -1 ends the entry, so the next digit starts a new one.
void Commit(EcuMirror& mirror, MapEditorState& s, int kind, MapKeyEffect& e)
{
    WriteSelection(mirror, kind, s.GetSelection(), EntryValue(kind, s.Digits, s.DigitCount));
    s.DigitCount = -1;
    e.grid = e.graphic = true;
}

// Digits fill fixed places and commit by themselves when the last is filled: three for an ignition
// map, five for a fuel map. On a fuel map 8, period, 5, 0, 0 builds " 8500" and commits at the
// final 0, because the period has moved the 8 to the second place.
void Digit(EcuMirror& mirror, MapEditorState& s, int kind, int key, MapKeyEffect& e)
{
    // Qt's digit key codes equal the ASCII codes, so this yields the character itself.
    const char digit = static_cast<char>((key & 0x0F) | 0x30);
    if (s.DigitCount <= 0) {
        s.Digits = {digit, ' ', ' ', ' ', ' '};
        s.DigitCount = 1;
    } else if (s.DigitCount <= 3) {
        s.Digits[s.DigitCount] = digit;
        ++s.DigitCount;
        if (IsIgnitionMap(kind) && s.DigitCount == 3)
            Commit(mirror, s, kind, e);
    } else if (s.DigitCount == 4) {
        s.Digits[4] = digit;
        s.DigitCount = 5;
        Commit(mirror, s, kind, e);
    }
    e.grid = true;
}

bool InGrid(MapSite c)
{
    return c.rpm >= 0 && c.rpm < kRpmSites && c.load >= 0 && c.load < kLoadSites;
}

}  // namespace

int MapKeyCode(int key, const QString& text)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key;
    if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'))
        return Qt::Key_0 + (text[0].unicode() - '0');
    return key;
}

MapKeyEffect MapKeyDown(EcuMirror& mirror, MapEditorState& s, int kind, int key,
                        Qt::KeyboardModifiers mods, int pageWidth, int pageHeight)
{
    MapKeyEffect e;
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    e.handled = true;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // During an entry the arrows still count as handled but do nothing, so the typed digits
        // can't end up in another cell.
        if (!s.EntryPending()) {
            const int dr = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
            const int dl = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
            MoveCursor(s, dr, dl, shift);
            e.grid = true;
        }
        break;
    case Qt::Key_End:
        e.all = true;
        break;
    case Qt::Key_Space:
        if (mirror.Has(EcuResponding)) {
            s.Cursor = {std::clamp(TraceRpmSite(mirror.Live.Rpm, s.RpmStep), 0, kRpmSites - 1),
                        std::clamp(CurrentLoadSite(mirror, kind), 0, kLoadSites - 1)};
            s.Anchor = s.Cursor;
            s.SingleCell = true;
            e.grid = true;
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (InGrid(s.Cursor)) {
            // Stepping discards a half-typed entry before it changes the cells.
            s.DigitCount = -1;
            StepSelection(mirror, kind, s.GetSelection(), key == Qt::Key_PageUp, ctrl);
            e.grid = e.graphic = true;
        }
        break;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        // The keypad's decimal key gives a comma on many layouts.
        if (key == Qt::Key_Comma && !mods.testFlag(Qt::KeypadModifier)) {
            e.handled = false;
            break;
        }
        // A period after one digit makes it the units digit by putting a blank before it. At other
        // counts the key changes nothing.
        if (s.DigitCount == 1) {
            s.Digits[1] = s.Digits[0];
            s.Digits[0] = ' ';
            s.DigitCount = 2;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (s.EntryPending())
            Commit(mirror, s, kind, e);
        break;
    case Qt::Key_Escape:
        s.DigitCount = -1;
        e.grid = true;
        break;
    default:
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            Digit(mirror, s, kind, key, e);
        else
            e.handled = false;
        break;
    }
    // Runs for unhandled keys too, so grid can be set while handled is false.
    if (KeepCursorVisible(s, pageWidth, pageHeight))
        e.grid = true;
    return e;
}

bool KeepCursorVisible(MapEditorState& s, int pageWidth, int pageHeight)
{
    const int firstRpm = s.FirstRpmSite;
    const int firstLoad = s.FirstLoadSite;
    // The 104 pixels are two cell widths, the header column and the cursor's own cell: a page of
    // 520 allows the cursor at most 8 columns past the first one. The pass counts end loops whose
    // condition can't clear, as with the cursor at site 0.
    for (int i = 0; i < 30 && (s.Cursor.rpm - s.FirstRpmSite) * kTextCellWidth > pageWidth - 104;
         ++i)
        if (s.FirstRpmSite < 31)
            ++s.FirstRpmSite;
    // Comes after the loop above so that in a very narrow page keeping a column before the cursor
    // wins over the right edge.
    for (int i = 0; i < 30 && s.Cursor.rpm - s.FirstRpmSite < 1; ++i)
        if (s.FirstRpmSite > 0)
            --s.FirstRpmSite;
    for (int i = 0; i < 16 && (s.Cursor.load - s.FirstLoadSite) * kTextCellHeight > pageHeight - 36;
         ++i)
        if (s.FirstLoadSite < 15)
            ++s.FirstLoadSite;
    for (int i = 0; i < 16 && s.Cursor.load - s.FirstLoadSite < 1; ++i)
        if (s.FirstLoadSite > 0)
            --s.FirstLoadSite;
    return s.FirstRpmSite != firstRpm || s.FirstLoadSite != firstLoad;
}

MapSite MaxScroll(int viewWidth, int viewHeight)
{
    // Whole cells beside the header column and below the header row.
    const int columns = std::max(viewWidth / kTextCellWidth - 1, 0);
    // A height of 200 holds 11 rows, 10 without the header, so the last 10 load sites fill the
    // view at full scroll.
    const int rows = std::max(viewHeight / kTextCellHeight - 1, 0);
    return {std::clamp(kRpmSites - columns, 0, kRpmSites - 1),
            std::clamp(kLoadSites - rows, 0, kLoadSites - 1)};
}

bool ClampScroll(MapEditorState& s, int viewWidth, int viewHeight)
{
    const MapSite most = MaxScroll(viewWidth, viewHeight);
    const MapSite before{s.FirstRpmSite, s.FirstLoadSite};
    s.FirstRpmSite = std::min(s.FirstRpmSite, most.rpm);
    s.FirstLoadSite = std::min(s.FirstLoadSite, most.load);
    return before != MapSite{s.FirstRpmSite, s.FirstLoadSite};
}

MapSite TextCellAt(const MapEditorState& s, int x, int y)
{
    // The - 1 accounts for the header column: x = 120 with first site 4 gives 2 + 4 - 1 = 5. A
    // point on the header falls one short and is clamped to the first visible site.
    const int r = (x < 0 ? -1 : x / kTextCellWidth) + s.FirstRpmSite - 1;
    const int l = (y < 0 ? -1 : y / kTextCellHeight) + s.FirstLoadSite - 1;
    return {std::clamp(r, s.FirstRpmSite, kRpmSites - 1),
            std::clamp(l, s.FirstLoadSite, kLoadSites - 1)};
}
