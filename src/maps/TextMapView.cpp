/*
 * Paints a scrollable window of a 32 by 16 map into an off-screen image, and paint events only
 * copy that image to the screen. SetSource must supply the mirror and editor state before anything
 * can be drawn. DrawTextMap then repaints the whole view and DrawTextCell a single cell, both
 * through PaintCell, which adds the scroll held in the editor state to turn view positions into
 * map sites. Mouse and context menu input is not interpreted here but passed on as signals.
 */
#include "maps/TextMapView.h"

#include "maps/MapColours.h"
#include "maps/MapKeys.h"
#include "maps/MapText.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// The whole grid: the header column and 32 RPM columns, the header row and 16 load rows.
constexpr int kGridWidth = (kRpmSites + 1) * kTextCellWidth;
constexpr int kGridHeight = (kLoadSites + 1) * kTextCellHeight;

}  // namespace

TextMapView::TextMapView(QWidget* parent)
    : QWidget(parent), image_(kGridWidth, kGridHeight, QImage::Format_RGB32)
{
    setFocusPolicy(Qt::NoFocus);
    // Qt no longer erases the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font_.setPixelSize(13);
    font_.setStyleStrategy(QFont::NoAntialias);
    image_.fill(MapColours::ButtonFace());
    ascent_ = QFontMetrics(font_).ascent();
    rawFont_ = QRawFont::fromFont(font_);
    if (rawFont_.isValid()) {
        // Glyph numbers are looked up once here. An entry left at 0 sends DrawCellText to its
        // drawText fallback.
        const QString chars = QStringLiteral(" 0123456789.%kPaRM");
        const QList<quint32> glyphs = rawFont_.glyphIndexesForString(chars);
        const QList<QPointF> advances = rawFont_.advancesForGlyphIndexes(glyphs);
        for (int i = 0; i < chars.size(); ++i) glyphOf_[chars[i].unicode()] = glyphs[i];
        // Index 1 is the digit 0; its width serves for every character, which holds only while the
        // font is fixed-pitch.
        advance_ = advances.isEmpty() ? 0.0 : advances[1].x();
    }
}

void TextMapView::DrawCellText(QPainter& p, QPoint baseline, const QString& text)
{
    // The grid shows a handful of characters in a fixed-pitch font, so the
    // glyphs are placed directly instead of shaping every cell's text.
    if (!rawFont_.isValid()) {
        p.drawText(baseline, text);
        return;
    }
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const quint32 g = c < glyphOf_.size() ? glyphOf_[c] : 0;
        // One character without a glyph sends the whole string through drawText, so a text is
        // never drawn half by each route.
        if (g == 0) {
            p.drawText(baseline, text);
            return;
        }
        glyphs.append(g);
        // Positions are relative to the baseline point: with an advance of 8, the four characters
        // of "14.7" start at 0, 8, 16 and 24.
        positions.append(QPointF(i * advance_, 0));
    }
    QGlyphRun run;
    run.setRawFont(rawFont_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    p.drawGlyphRun(baseline, run);
}

// Only stores the pointers and draws nothing. Both objects must outlive their use here, and a
// DrawTextMap call is needed to show the new source.
void TextMapView::SetSource(const EcuMirror* mirror, const MapEditorState* state, int kind)
{
    mirror_ = mirror;
    state_ = state;
    kind_ = kind;
}

// Takes view positions, not map sites; -1 gives the header column or row. The 2 pixels taken off
// each side length leave a gap between cells.
QRect TextMapView::CellRect(int c, int b)
{
    return {(c + 1) * kTextCellWidth, (b + 1) * kTextCellHeight, kTextCellWidth - 2,
            kTextCellHeight - 2};
}

void TextMapView::DrawTextMap()
{
    if (!mirror_ || !state_)
        return;
    QPainter p(&image_);
    p.fillRect(image_.rect(), MapColours::ButtonFace());
    p.setFont(font_);
    // Only the cells that fall inside the image can show.
    const int lastColumn = std::min(31, image_.width() / kTextCellWidth);
    // The last index may lie just outside: with 20 pixel rows and a height of 110, row 5 would
    // start at 120, while row 4 at 100 is still partly visible.
    const int lastRow = std::min(15, image_.height() / kTextCellHeight);
    for (int b = 0; b <= lastRow; ++b)
        for (int c = 0; c <= lastColumn; ++c) PaintCell(p, c, b);
    for (int b = 0; b <= lastRow; ++b) PaintCell(p, -1, b);
    for (int c = 0; c <= lastColumn; ++c) PaintCell(p, c, -1);
    PaintCell(p, -1, -1);
    p.end();
    update();
}

// Repaints one cell at view position c, b, for changes that leave the scroll and the other cells
// alone.
void TextMapView::DrawTextCell(int c, int b)
{
    if (!mirror_ || !state_)
        return;
    QPainter p(&image_);
    p.setFont(font_);
    PaintCell(p, c, b);
    p.end();
    update(CellRect(c, b));
}

void TextMapView::PaintCell(QPainter& p, int c, int b)
{
    const QRect rect = CellRect(c, b);
    const MapEditorState& s = *state_;
    const int r = c + s.FirstRpmSite;
    const int l = b + s.FirstLoadSite;
    // These defaults remain for positions scrolled past the last site, which therefore show as
    // blank panel.
    QColor back = MapColours::ButtonFace();
    QColor ink = MapColours::kText;
    QString text;
    if (c < 0 && b < 0) {
        // The corner names the unit of the header row beside it.
        text = QStringLiteral("RPM");
    } else if (c < 0) {
        if (l <= 15)
            text = LoadHeaderText(*mirror_, kind_, l);
    } else if (b < 0) {
        if (r <= 31)
            text = RpmHeaderText(s.RpmStep, r);
    } else if (r <= 31 && l <= 15) {
        // Selection, trace marks and overlay go by map site, so they move with the scroll.
        // Per-site arrays are indexed load first: RPM site 2, load site 3 is 2 x 16 + 3 = 35.
        const bool selected = s.GetSelection().Contains(r, l);
        const int raw = MapValue(*mirror_, kind_, r, l);
        if (selected)
            back = s.EntryPending() ? MapColours::kSelectionEntry : MapColours::kSelection;
        else
            back = s.TraceMarks[r * kLoadSites + l] ? MapColours::kTraced : MapColours::kCell;
        if (s.EntryPending() && r == s.Cursor.rpm && l == s.Cursor.load)
            ink = MapColours::kEntryText;
        else if (!IsIgnitionMap(kind_) && IsTunedFuel(raw))
            ink = MapColours::kTunedText;
        // While digits are being entered, every selected cell previews the entry, though only the
        // cursor cell gets the entry ink.
        text = selected && s.EntryPending() ? EntryText(kind_, s.Digits, s.DigitCount)
                                            : MapCellText(kind_, raw);
        // The selection hides the overlay. Elsewhere an invalid colour or an empty text keeps the
        // map's own.
        if (overlay_ && !selected) {
            const int cell = r * kLoadSites + l;
            if (overlay_->back[cell].isValid())
                back = overlay_->back[cell];
            if (!overlay_->text[cell].isEmpty())
                text = overlay_->text[cell];
        }
    }
    p.fillRect(rect, back);
    if (!text.isEmpty()) {
        p.setPen(ink);
        DrawCellText(p, QPoint(rect.left(), rect.top() + ascent_), text);
    }
}

bool TextMapView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && overlay_ && state_) {
        const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
        // Undoes CellRect and adds the scroll: in the second cell from the left, x / width is 1,
        // giving the first RPM site shown.
        const int r = pos.x() / kTextCellWidth - 1 + state_->FirstRpmSite;
        const int l = pos.y() / kTextCellHeight - 1 + state_->FirstLoadSite;
        const QString tip = r >= 0 && r < kRpmSites && l >= 0 && l < kLoadSites
                                ? overlay_->tip[r * kLoadSites + l]
                                : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

void TextMapView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(rect(), MapColours::ButtonFace());
    p.drawImage(0, 0, image_);
}

void TextMapView::resizeEvent(QResizeEvent* event)
{
    // The image covers what the panel shows of the grid, no more: a larger
    // image only costs fill time on every redraw.
    if (size() != image_.size() && !size().isEmpty()) {
        image_ = QImage(size(), QImage::Format_RGB32);
        // A new QImage holds undefined pixels, and DrawTextMap returns without painting while no
        // source is set.
        image_.fill(MapColours::ButtonFace());
        DrawTextMap();
    }
}

void TextMapView::mousePressEvent(QMouseEvent* event)
{
    // Sent in widget pixels; the receiver has to work out the cell.
    emit MouseDown(event->position().toPoint(), event->button(), event->modifiers());
}

void TextMapView::mouseMoveEvent(QMouseEvent* event)
{
    emit MouseMove(event->position().toPoint());
}

void TextMapView::mouseReleaseEvent(QMouseEvent* event)
{
    emit MouseUp(event->position().toPoint(), event->button());
}

void TextMapView::contextMenuEvent(QContextMenuEvent* event)
{
    // Screen coordinates, unlike the mouse signals, so a menu can open there directly.
    emit ContextMenu(event->globalPos());
}
