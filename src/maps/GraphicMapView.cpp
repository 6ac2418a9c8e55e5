/*
 * Renders one map as a shaded surface into image_; painting the widget only copies that image to
 * the screen. Both DrawGraphicMap overloads end in Draw, which computes the projection, lays down
 * the floor and wall grids with their labels, and then paints the surface over them. Resizes and
 * mouse presses only become signals here, so a receiver has to call DrawGraphicMap again to get a
 * picture at the new size.
 */
#include "maps/GraphicMapView.h"

#include "maps/MapColours.h"
#include "maps/MapText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace {

// Shading is worked out from sites and raw map values, and only the drawn corners go through the
// projection, so resizing the view moves a triangle without changing its brightness. The outline
// uses the pen the caller has set.
void DrawShadedTriangle(QPainter& p, const GraphicGeometry& g, const EcuMirror& mirror, int kind,
                        MapSite a, MapSite b, MapSite c, int mask)
{
    const int va = MapValue(mirror, kind, a.rpm, a.load);
    const int vb = MapValue(mirror, kind, b.rpm, b.load);
    const int vc = MapValue(mirror, kind, c.rpm, c.load);
    const double level = ShadeLevel({double(a.rpm), double(a.load), double(va)},
                                    {double(b.rpm), double(b.load), double(vb)},
                                    {double(c.rpm), double(c.load), double(vc)});
    const int i = ShadeIntensity(level);
    p.setBrush(MapColours::SurfaceColour(mask, i));
    const QPoint pts[3] = {{g.ProjectX(a.rpm, a.load), g.ProjectY(a.load, va)},
                           {g.ProjectX(b.rpm, b.load), g.ProjectY(b.load, vb)},
                           {g.ProjectX(c.rpm, c.load), g.ProjectY(c.load, vc)}};
    p.drawPolygon(pts, 3);
}

}  // namespace

GraphicMapView::GraphicMapView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // With this attribute Qt doesn't clear the background, so paintEvent has to cover the whole
    // widget, including any part the image doesn't reach.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GraphicMapView::DrawGraphicMap(const EcuMirror& mirror, const MapEditorState& state, int kind)
{
    Draw(mirror, state, kind, size(), panel_ ? panel_->size() : size());
}

void GraphicMapView::DrawGraphicMap(const EcuMirror& mirror, const MapEditorState& state, int kind,
                                    QSize size)
{
    Draw(mirror, state, kind, size, size);
}

void GraphicMapView::Draw(const EcuMirror& mirror, const MapEditorState& state, int kind,
                          QSize imageSize, QSize geometrySize)
{
    // An empty size leaves the previous image, geometry and texts as they were.
    if (imageSize.isEmpty() || geometrySize.isEmpty())
        return;
    if (image_.size() != imageSize)
        image_ = QImage(imageSize, QImage::Format_RGB32);
    const int w = geometrySize.width();
    const int h = geometrySize.height();
    const GraphicGeometry g = ComputeGraphicGeometry(mirror, kind, state.LastRpmSite, w, h);
    geometry_ = g;
    const int last = g.lastRpmSite;

    QPainter p(&image_);
    p.fillRect(image_.rect(), MapColours::ButtonFace());
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    const QPen white(Qt::white);
    const QPen labelPen(MapColours::kText);
    texts_.clear();
    // Changes the painter's pen, which is why the grid loops choose white again on each pass. An
    // empty text is neither drawn nor recorded in texts_.
    auto label = [&](int x, int y, const QString& text) {
        if (text.isEmpty())
            return;
        p.setPen(labelPen);
        p.drawText(QRect(x, y, 80, 14), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
        texts_.push_back({QPoint(x, y), text});
    };

    // RPM lines across the floor and up the back wall.
    for (int f = 0; f <= last; ++f) {
        p.setPen(white);
        // Load positions -1 and 16 clamp to the front and back edges, so the line crosses the full
        // depth of the floor for both map families.
        const QPoint floorFront(g.ProjectX(f, -1), g.ProjectY(-1, 0));
        const QPoint floorBack(g.ProjectX(f, 16), g.ProjectY(16, 0));
        p.drawLine(floorFront, floorBack);
        p.drawLine(floorBack, QPoint(g.ProjectX(f, 16), g.ProjectY(16, g.top)));
        label(g.ProjectX(f, -1), h - 20, GraphicRpmLabel(state.RpmStep, f));
    }
    // The RPM labels count thousands; their unit follows the last of them.
    label(g.ProjectX(last, -1) + 28, h - 20, QStringLiteral("x 1000 RPM"));
    // Load lines up the side wall and across the floor.
    for (int i = 0; i < kLoadSites; ++i) {
        p.setPen(white);
        const QPoint wallTop(g.ProjectX(0, i), g.ProjectY(i, g.top));
        const QPoint wallFoot(g.ProjectX(0, i), g.ProjectY(i, 0));
        p.drawLine(wallTop, wallFoot);
        p.drawLine(wallFoot, QPoint(g.ProjectX(last, i) + 10, g.ProjectY(i, 0)));
        label(g.ProjectX(last, i) + 15, g.ProjectY(i, 0) - 4, GraphicLoadLabel(mirror, kind, i));
    }
    // Value grid on the side and back walls.
    const int unit = g.ValueUnit();
    // The floor is value 0, so the lines start at one unit. g.top is a whole multiple of the unit,
    // which puts the last line exactly at the top: 5250 with a unit of 750 gives seven lines.
    for (int k = 1; k <= g.top / unit; ++k) {
        const int v = k * unit;
        p.setPen(white);
        const QPoint back0(g.ProjectX(0, 16), g.ProjectY(16, v));
        p.drawLine(QPoint(g.ProjectX(0, -1), g.ProjectY(-1, v)), back0);
        p.drawLine(back0, QPoint(g.ProjectX(last, 16), g.ProjectY(16, v)));
        label(g.ProjectX(last, 16) + 10, g.ProjectY(16, v) - 6, GraphicValueLabel(kind, k));
    }

    // The surface, back to front. An ignition map has its high load in
    // front, so its rows are painted from load site 0 forwards.
    p.setPen(QPen(Qt::black));
    const MapSelection sel = state.GetSelection();
    const bool responding = mirror.Has(EcuResponding);
    const bool flipped = IsIgnitionMap(kind);
    // Quad (r, l) also reads sites r + 1 and l + 1, so both loops stop one short of the last site.
    for (int r = 0; r < last; ++r)
        for (int n = 0; n < 15; ++n) {
            const int l = flipped ? n : 14 - n;
            const int mask = QuadMask(mirror, kind, r, l, state.LiveSite, responding, sel);
            // The quad is split along the diagonal from (r, l + 1) to (r + 1, l). Both triangles
            // list their corners in the same turning sense, so their normals point the same way
            // along v; swapping two corners would invert the shading of that half.
            DrawShadedTriangle(p, g, mirror, kind, {r, l}, {r, l + 1}, {r + 1, l}, mask);
            DrawShadedTriangle(p, g, mirror, kind, {r + 1, l + 1}, {r + 1, l}, {r, l + 1}, mask);
        }
    p.end();
    update();
}

void GraphicMapView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(rect(), MapColours::ButtonFace());
    p.drawImage(0, 0, image_);
}

void GraphicMapView::resizeEvent(QResizeEvent* event) { emit Resized(); }

void GraphicMapView::mousePressEvent(QMouseEvent* event) { emit Pressed(); }
