/*
 * Draws a scatter of paired values into an image, with axes, grid lines, a colour legend and a
 * ring on one row, and lets mouse and keyboard move the view. The setters store their data and ask
 * for a repaint; paintEvent then calls Render, which maps the data window x0_ to x1_ and y0_ to
 * y1_ onto PlotArea. Fitting, zooming and panning change only that window, not the points. Render
 * also stores the colour range and the drawn count, so ColourRange and DrawnPoints tell of the
 * last render.
 */
#include "loganalysis/ScatterView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Pixels kept free around the plot: left for the y labels, bottom for the x labels, right for the
// colour legend.
constexpr int kLeft = 56, kBottom = 36, kTop = 8, kRight = 70;

// An empty list keeps each row; any other must be as long as the data, since the index is not
// checked.
bool Shown(const std::vector<char>& keep, std::size_t i) { return keep.empty() || keep[i]; }

// Round values between lo and hi for an axis's labels, about `wanted` of
// them: 1, 2 or 5 times a power of ten apart; *decimals as they need.
std::vector<double> NiceTicks(double lo, double hi, int wanted, int* decimals)
{
    std::vector<double> ticks;
    *decimals = 0;
    // The negated test also turns away NaN, which would fail a plain hi <= lo.
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi))
        return ticks;
    // For 0 to 100 with 8 wanted, rough is 12.5 and power 10; 10 is too small and 20 is enough, so
    // the ticks are 0, 20, 40 up to 100.
    const double rough = (hi - lo) / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (power * m >= rough) {
            step = power * m;
            break;
        }
    *decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    // Starts at the first multiple of step not below lo. The small slack lets a tick at hi survive
    // rounding errors, and values next to zero become 0.0 so that no label reads "-0".
    for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9; t += step)
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
    return ticks;
}

}  // namespace

ScatterView::ScatterView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ScatterView"));
    // The widget needs the keyboard focus for F to reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(240, 180);
    setToolTip(QStringLiteral("Wheel: zoom. Drag: pan. F: fit all."));
}

QColor ScatterView::ScaleColour(double fraction)
{
    const double f = std::clamp(fraction, 0.0, 1.0);
    // The hue runs from 240 degrees (blue) at 0 down to 0 (red) at 1; 0.5 gives 120, green.
    return QColor::fromHsvF(static_cast<float>((1.0 - f) * 240.0 / 360.0), 0.9f, 0.9f);
}

void ScatterView::SetData(std::vector<double> x, std::vector<double> y, std::vector<double> colour,
                          std::vector<char> keep, QString xName, QString yName, QString colourName)
{
    x_ = std::move(x);
    y_ = std::move(y);
    colour_ = std::move(colour);
    keep_ = std::move(keep);
    xName_ = std::move(xName);
    yName_ = std::move(yName);
    colourName_ = std::move(colourName);
    // Highlights are row numbers of the former data, so they go; the marked row and the fixed
    // colour range stay.
    highlighted_.clear();
    FitAll();
}

void ScatterView::SetColourRange(std::optional<std::pair<double, double>> range)
{
    fixedColour_ = range;
    update();
}

void ScatterView::SetGrid(std::vector<double> xs, std::vector<double> ys)
{
    gridX_ = std::move(xs);
    gridY_ = std::move(ys);
    update();
}

void ScatterView::SetMarkedRow(int row)
{
    marked_ = row;
    update();
}

void ScatterView::SetHighlighted(std::vector<char> rows)
{
    highlighted_ = std::move(rows);
    update();
}

void ScatterView::FitAll()
{
    // Infinite starting bounds let the first usable point set all four. With no such point xl
    // stays above xh, and the window becomes 0 to 1 below.
    double xl = INFINITY, xh = -INFINITY, yl = INFINITY, yh = -INFINITY;
    for (std::size_t i = 0; i < x_.size() && i < y_.size(); ++i) {
        if (!Shown(keep_, i) || !std::isfinite(x_[i]) || !std::isfinite(y_[i]))
            continue;
        xl = std::min(xl, x_[i]);
        xh = std::max(xh, x_[i]);
        yl = std::min(yl, y_[i]);
        yh = std::max(yh, y_[i]);
    }
    if (!(xl <= xh)) {
        xl = 0;
        xh = 1;
        yl = 0;
        yh = 1;
    }
    // A margin of 3 % of the span on each side keeps the outermost points off the frame: 0 to 100
    // becomes -3 to 103.
    const double px = std::max(1e-9, (xh - xl) * 0.03), py = std::max(1e-9, (yh - yl) * 0.03);
    x0_ = xl - px;
    x1_ = xh + px;
    y0_ = yl - py;
    y1_ = yh + py;
    update();
}

QRect ScatterView::PlotArea(QSize size) const
{
    // At least 10 pixels each way, since the mouse handlers divide by the width and height.
    return QRect(kLeft, kTop, std::max(10, size.width() - kLeft - kRight),
                 std::max(10, size.height() - kTop - kBottom));
}

QImage ScatterView::Render(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRect area = PlotArea(size);
    // The colour scale: fixed or the shown points' range.
    c0_ = 0;
    c1_ = 1;
    if (fixedColour_) {
        c0_ = fixedColour_->first;
        c1_ = fixedColour_->second;
    } else if (!colour_.empty()) {
        // Points outside the window count too, so zooming does not change the colours; rows the
        // filter drops do not.
        double lo = INFINITY, hi = -INFINITY;
        for (std::size_t i = 0; i < colour_.size(); ++i)
            if (Shown(keep_, i) && std::isfinite(colour_[i])) {
                lo = std::min(lo, colour_[i]);
                hi = std::max(hi, colour_[i]);
            }
        if (lo <= hi) {
            c0_ = lo;
            // With all values equal the range is widened by one, as the colouring divides by c1_ -
            // c0_.
            c1_ = hi > lo ? hi : lo + 1;
        }
    }
    const double sx = area.width() / (x1_ - x0_), sy = area.height() / (y1_ - y0_);
    QPainter p(&image);
    p.setPen(QColor(225, 225, 225));
    for (double gx : gridX_)
        if (gx >= x0_ && gx <= x1_) {
            const int px = area.left() + static_cast<int>((gx - x0_) * sx);
            p.drawLine(px, area.top(), px, area.bottom());
        }
    for (double gy : gridY_)
        if (gy >= y0_ && gy <= y1_) {
            const int py = area.bottom() - static_cast<int>((gy - y0_) * sy);
            p.drawLine(area.left(), py, area.right(), py);
        }
    // The grid is finished before the points are written through scanLine, so they land on top of
    // it.
    p.end();
    // A pixel a point, straight into the image.
    drawn_ = 0;
    const QRgb plain = QColor(40, 90, 200).rgb();
    const QRgb highlight = QColor(0, 0, 0).rgb();
    // Working out 256 colours once makes each point a table lookup instead of an HSV conversion.
    std::array<QRgb, 256> palette;
    for (int k = 0; k < 256; ++k) palette[k] = ScaleColour(k / 255.0).rgb();
    const bool anyHighlight = !highlighted_.empty();
    for (std::size_t i = 0; i < x_.size() && i < y_.size(); ++i) {
        if (!Shown(keep_, i))
            continue;
        const double xv = x_[i], yv = y_[i];
        // Written as a negated test so that NaN in either value skips the point.
        if (!(xv >= x0_ && xv <= x1_ && yv >= y0_ && yv <= y1_))
            continue;
        const int px = area.left() + static_cast<int>((xv - x0_) * sx);
        // Image rows count downwards, so y is measured up from the bottom edge.
        const int py = area.bottom() - static_cast<int>((yv - y0_) * sy);
        // A value right at x1_ can land one pixel outside: with left 56 and width 100 it gives
        // 156, while right() is 155. The write below does not check, so this test must come first.
        if (px < area.left() || px > area.right() || py < area.top() || py > area.bottom())
            continue;
        QRgb c = plain;
        // A colour value that is absent or not finite leaves the point plain blue instead of
        // hiding it.
        if (!colour_.empty() && i < colour_.size() && std::isfinite(colour_[i]))
            c = palette[static_cast<int>(std::clamp((colour_[i] - c0_) / (c1_ - c0_), 0.0, 1.0)
                                         * 255)];
        if (anyHighlight && i < highlighted_.size() && highlighted_[i])
            c = highlight;
        // Later rows overwrite earlier ones on the same pixel, yet each is counted as drawn.
        reinterpret_cast<QRgb*>(image.scanLine(py))[px] = c;
        ++drawn_;
    }
    QPainter q(&image);
    q.setPen(Qt::black);
    // drawRect's outline reaches one pixel past the rectangle's size, hence the -1.
    q.drawRect(area.adjusted(0, 0, -1, -1));
    const QFontMetrics fm(font());
    q.drawText(QRect(area.left(), area.bottom() + 18, area.width(), 16), Qt::AlignCenter, xName_);
    q.save();
    // Moving the origin and turning by -90 degrees makes the y name read upwards; restore undoes
    // both for the labels that follow.
    q.translate(12, area.center().y());
    q.rotate(-90);
    q.drawText(QRect(-area.height() / 2, -8, area.height(), 16), Qt::AlignCenter, yName_);
    q.restore();
    // Round values on the axes, with a tick mark each.
    int decimals = 0;
    // About one label per 90 pixels: a plot 450 wide asks for 5.
    for (double xv : NiceTicks(x0_, x1_, std::max(2, area.width() / 90), &decimals)) {
        const int px = area.left() + static_cast<int>((xv - x0_) * sx);
        q.drawLine(px, area.bottom(), px, area.bottom() + 3);
        q.drawText(QRect(px - 40, area.bottom() + 2, 80, 16), Qt::AlignCenter,
                   QString::number(xv, 'f', decimals));
    }
    for (double yv : NiceTicks(y0_, y1_, std::max(2, area.height() / 50), &decimals)) {
        const int py = area.bottom() - static_cast<int>((yv - y0_) * sy);
        q.drawLine(area.left() - 3, py, area.left(), py);
        q.drawText(QRect(0, py - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(yv, 'f', decimals));
    }
    // The legend of the colour scale.
    if (!colour_.empty()) {
        const QRect bar(area.right() + 12, area.top() + 16, 12, area.height() - 32);
        for (int yy = 0; yy < bar.height(); ++yy) {
            // The top row gets the high end of the scale, to match c1_ written at the top and c0_
            // at the bottom.
            q.setPen(ScaleColour(1.0 - static_cast<double>(yy) / bar.height()));
            q.drawLine(bar.left(), bar.top() + yy, bar.right(), bar.top() + yy);
        }
        q.setPen(Qt::black);
        q.drawText(QRect(bar.left() - 10, area.top(), 70, 14), Qt::AlignLeft, colourName_);
        q.drawText(QRect(bar.right() + 2, bar.top() - 6, 60, 14), Qt::AlignLeft,
                   QString::number(c1_, 'g', 4));
        q.drawText(QRect(bar.right() + 2, bar.bottom() - 8, 60, 14), Qt::AlignLeft,
                   QString::number(c0_, 'g', 4));
    }
    // The cursor's sample: a ring.
    if (marked_ >= 0 && static_cast<std::size_t>(marked_) < x_.size() && std::isfinite(x_[marked_])
        && std::isfinite(y_[marked_])) {
        const int px = area.left() + static_cast<int>((x_[marked_] - x0_) * sx);
        const int py = area.bottom() - static_cast<int>((y_[marked_] - y0_) * sy);
        q.setPen(QPen(Qt::black, 2));
        q.setBrush(Qt::NoBrush);
        q.drawEllipse(QPoint(px, py), 6, 6);
    }
    return image;
}

void ScatterView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, Render(size()));
}

void ScatterView::wheelEvent(QWheelEvent* event)
{
    const QRect area = PlotArea(size());
    const double fx = std::clamp((event->position().x() - area.left()) / area.width(), 0.0, 1.0);
    const double fy = std::clamp((area.bottom() - event->position().y()) / area.height(), 0.0, 1.0);
    // 1.25 is the inverse of 0.8, so a step in and a step out bring back the same window.
    const double k = event->angleDelta().y() > 0 ? 0.8 : 1.25;
    const double cx = x0_ + (x1_ - x0_) * fx, cy = y0_ + (y1_ - y0_) * fy;
    // Scaling around cx and cy keeps the data under the cursor in place: a window of 0 to 100 with
    // the cursor at 25 zooms in to 5 to 85.
    x0_ = cx - (cx - x0_) * k;
    x1_ = cx + (x1_ - cx) * k;
    y0_ = cy - (cy - y0_) * k;
    y1_ = cy + (y1_ - cy) * k;
    update();
}

void ScatterView::mousePressEvent(QMouseEvent* event) { dragFrom_ = event->pos(); }

void ScatterView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QRect area = PlotArea(size());
    const QPoint d = event->pos() - dragFrom_;
    // The start moves along with each event, so the next one pans only by its own step.
    dragFrom_ = event->pos();
    const double dx = d.x() * (x1_ - x0_) / area.width(), dy = d.y() * (y1_ - y0_) / area.height();
    // The window moves against the mouse so that the points follow it; y has the other sign
    // because screen y grows downwards.
    x0_ -= dx;
    x1_ -= dx;
    y0_ += dy;
    y1_ += dy;
    update();
}

void ScatterView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F) {
        FitAll();
        return;
    }
    // Other keys go to the base class, so a parent widget can still act on them.
    QWidget::keyPressEvent(event);
}
