/*
 * Draws one channel's value as a dial, bar, number, graph or lamp. SetConfig() finds the channel,
 * SetValue() takes a value each poll and asks for a repaint only where the picture can differ, and
 * UpdateFlash() runs the blink timer while the value is in the danger zone. paintEvent() draws
 * ground, title and selection frame and leaves dial, bar and graph to their own methods, which
 * turn values into positions with Fraction(). value_, samples_ and flashOff_ are the state that
 * painting reads.
 */
#include "dashboard/GaugeWidget.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Degrees run anticlockwise from three o'clock: the range starts at the lower left, has its middle
// at 225 - 135 = 90, the top, and ends at -45, the lower right.
constexpr double kDialStartDeg = 225.0;  // the range runs clockwise from here
constexpr double kDialSpanDeg = 270.0;

// A bold font of at most points that fits text into box.
QFont Fitted(QFont font, const QString& text, QSizeF box, double points)
{
    font.setBold(true);
    font.setPointSizeF(std::max(6.0, points));
    const QFontMetricsF metrics(font);
    // The text is measured at the wished size and scaled down, not up, by the tighter side. A text
    // 200 wide at 20 points in a box 100 wide gets 92 / 200 = 0.46, so 9.2 points. Below 6 points
    // it stops shrinking, even if the text is then wider than its box.
    const double scale =
        std::min({1.0, box.width() * 0.92 / std::max(1.0, metrics.horizontalAdvance(text)),
                  box.height() / std::max(1.0, metrics.height())});
    font.setPointSizeF(std::max(6.0, font.pointSizeF() * scale));
    return font;
}

// Places v in the range as 0 to 1. In 0 to 8000, 6000 gives 0.75 and 9000 is held at 1, so needles
// and bars stop at the end; an empty or reversed range gives 0 instead of a division by zero.
double Fraction(double v, double min, double max)
{
    return max > min ? std::clamp((v - min) / (max - min), 0.0, 1.0) : 0.0;
}

}  // namespace

GaugeWidget::GaugeWidget(const GaugeConfig& config, QWidget* parent) : QWidget(parent)
{
    // Qt then does not clear the ground before painting, so paintEvent() must fill the whole rect
    // each time.
    setAttribute(Qt::WA_OpaquePaintEvent);
    flash_.setInterval(500);
    connect(&flash_, &QTimer::timeout, this, [this] {
        flashOff_ = !flashOff_;
        update();
    });
    // Gives the graph's samples their times; it must run before the first SetValue().
    clock_.start();
    SetConfig(config);
}

// Also called for each cell a gauge is dragged, not just for a new channel. The samples are
// dropped, as they may be another channel's, so a graph starts afresh; the last value stays until
// the next SetValue().
void GaugeWidget::SetConfig(const GaugeConfig& config)
{
    config_ = config;
    channel_ = FindChannel(config.channel);
    samples_.clear();
    setToolTip(channel_ ? QStringLiteral("%1 (%2 to %3 %4)")
                              .arg(config.channel)
                              .arg(config.min)
                              .arg(config.max)
                              .arg(QString::fromUtf8(channel_->unit))
                        : config.channel);
    // New zones can put the same value into danger or take it out.
    UpdateFlash();
    update();
}

QColor GaugeWidget::ZoneColour(Zone zone)
{
    switch (zone) {
    case Zone::Warning:
        return QColor(230, 160, 0);
    case Zone::Danger:
        return QColor(210, 30, 30);
    case Zone::Normal:
        break;
    }
    return QColor(40, 140, 60);
}

void GaugeWidget::SetValue(std::optional<double> value)
{
    if (config_.type == GaugeType::Graph && value) {
        const qint64 now = clock_.elapsed();
        samples_.emplace_back(now, *value);
        // With 10 seconds, a sample taken at 2000 ms goes once the clock is past 12000. Old
        // samples are dropped when a new value comes, so a graph without values stands still.
        while (!samples_.empty() && samples_.front().first < now - config_.seconds * 1000LL)
            samples_.pop_front();
    }
    // Has to be read before value_ changes, or a change of zone would go unnoticed and the
    // blinking would not start or stop.
    const Zone before = CurrentZone();
    // An unchanged value saves the repaint, except for a graph, whose line moves on with time even
    // when the value stands still.
    if (value == value_ && config_.type != GaugeType::Graph)
        return;
    value_ = value;
    if (CurrentZone() != before)
        UpdateFlash();
    update();
}

void GaugeWidget::SetSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

// Starts the timer only if it is not running, since starting it again would put off the next
// blink. On stopping, flashOff_ is cleared, or the gauge could stay grey. Callers ask for the
// repaint themselves.
void GaugeWidget::UpdateFlash()
{
    const bool blink = config_.flash && CurrentZone() == Zone::Danger;
    if (blink && !flash_.isActive())
        flash_.start();
    if (!blink && flash_.isActive()) {
        flash_.stop();
        flashOff_ = false;
    }
}

// A dash stands for no value, so that it cannot be taken for 0. A flag channel reads on for
// anything but 0.
QString GaugeWidget::ValueText() const
{
    if (!value_)
        return QStringLiteral("-");
    if (channel_ && channel_->flag)
        return *value_ != 0 ? QStringLiteral("on") : QStringLiteral("off");
    return QString::number(*value_, 'f', channel_ ? channel_->decimals : 1);
}

void GaugeWidget::paintEvent(QPaintEvent*)
{
    ++paints_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all = rect();
    p.fillRect(all, QColor(24, 26, 30));
    const Zone zone = CurrentZone();
    const QColor colour = flashOff_ ? QColor(70, 70, 70) : ZoneColour(zone);
    const QString unit = channel_ ? QString::fromUtf8(channel_->unit) : QString();
    // "RPM", not "RPM (RPM)".
    const QString title = unit.isEmpty() || unit == config_.channel
                              ? config_.channel
                              : config_.channel + QStringLiteral(" (") + unit + u')';
    // A name wider than its place ends in "…" rather than being cut.
    const auto fitted = [&](const QRectF& r) {
        // Measures with the painter's font of the moment, so the title's font must be set before
        // this is called.
        return QFontMetricsF(p.font()).elidedText(title, Qt::ElideRight, r.width());
    };

    QFont small = font();
    // An eighth of the height, held between 7 and 11 points: a gauge 72 high gets 9.
    small.setPointSizeF(std::max(7.0, std::min(all.height() / 8.0, 11.0)));
    // A number in a low, wide place (the Tuning tab's strip): its name and
    // value on one line.
    if (config_.type == GaugeType::Digital && all.height() < 40
        && all.width() > 2.5 * all.height()) {
        p.setFont(small);
        p.setPen(QColor(200, 200, 200));
        const QRectF line = all.adjusted(6, 0, -6, 0);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(title, Qt::ElideRight, line.width() * 0.62));
        // The name may take 62 % of the line and the value is fitted to the other 38 %, so that
        // the two keep apart.
        p.setFont(Fitted(font(), ValueText(), QSizeF(line.width() * 0.38, line.height()),
                         all.height() * 0.4));
        p.setPen(colour);
        p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, ValueText());
        // Drawn here as well because this branch returns before the frame at the end.
        if (selected_) {
            p.setPen(QPen(QColor(80, 160, 255), 2, Qt::DashLine));
            p.drawRect(all.adjusted(1, 1, -1, -1));
        }
        return;
    }
    p.setFont(small);
    p.setPen(QColor(200, 200, 200));
    const QRectF titleRect(all.left() + 4, all.top() + 2, all.width() - 8,
                           small.pointSizeF() * 1.8);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, fitted(titleRect));
    const QRectF area = all.adjusted(4, titleRect.height() + 2, -4, -4);

    switch (config_.type) {
    case GaugeType::Dial:
        PaintDial(p, area);
        break;
    case GaugeType::HBar:
        PaintBar(p, area, false);
        break;
    case GaugeType::VBar:
        PaintBar(p, area, true);
        break;
    case GaugeType::Graph:
        PaintGraph(p, area);
        break;
    case GaugeType::Lamp: {
        const double d = std::min(area.width(), area.height()) * 0.8;
        const QRectF lamp(area.center().x() - d / 2, area.center().y() - d / 2, d, d);
        // A lamp without a value is dark, like one at 0. Only the danger zone changes the lit
        // colour, and it turns grey in the off half of a blink.
        const bool lit = value_ && *value_ != 0;
        p.setBrush(lit ? (zone == Zone::Danger ? colour : QColor(60, 200, 90))
                       : QColor(50, 50, 50));
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.drawEllipse(lamp);
        break;
    }
    case GaugeType::Digital: {
        p.setFont(Fitted(font(), ValueText(), area.size(), area.height() * 0.45));
        p.setPen(colour);
        p.drawText(area, Qt::AlignCenter, ValueText());
        break;
    }
    }
    if (selected_) {
        p.setPen(QPen(QColor(80, 160, 255), 2, Qt::DashLine));
        // The lamp leaves its brush set, which would fill the whole gauge here.
        p.setBrush(Qt::NoBrush);
        p.drawRect(all.adjusted(1, 1, -1, -1));
    }
}

void GaugeWidget::PaintDial(QPainter& p, QRectF area)
{
    const double d = std::min(area.width(), area.height());
    const QRectF ring(area.center().x() - d / 2 + 4, area.center().y() - d / 2 + 4, d - 8, d - 8);
    // drawArc() counts in sixteenths of a degree, with a negative span running clockwise. A zone
    // of 6000 to 8000 in a range of 0 to 8000 goes from 22.5 to -45 degrees: start 360, span
    // -1080.
    const auto arc = [&](double from, double to, const QColor& c, double width) {
        const double a = kDialStartDeg - kDialSpanDeg * Fraction(from, config_.min, config_.max);
        const double b = kDialStartDeg - kDialSpanDeg * Fraction(to, config_.min, config_.max);
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(ring, static_cast<int>(a * 16), static_cast<int>((b - a) * 16));
    };
    // The grey arc lies under the zones, and danger is drawn last so that it covers warning where
    // they overlap.
    arc(config_.min, config_.max, QColor(90, 90, 90), 4);
    if (config_.warning)
        arc(config_.warning->from, config_.warning->to, ZoneColour(Zone::Warning), 6);
    if (config_.danger)
        arc(config_.danger->from, config_.danger->to, ZoneColour(Zone::Danger), 6);
    if (value_) {
        const double angle =
            (kDialStartDeg - kDialSpanDeg * Fraction(*value_, config_.min, config_.max)) * M_PI
            / 180;
        const QPointF c = ring.center();
        const double r = ring.width() / 2 - 6;
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        // The sine is subtracted because y grows downwards on the screen.
        p.drawLine(c, QPointF(c.x() + r * std::cos(angle), c.y() - r * std::sin(angle)));
    }
    const QRectF text(ring.left() + ring.width() * 0.2, ring.center().y() + d * 0.1,
                      ring.width() * 0.6, d * 0.3);
    p.setFont(Fitted(font(), ValueText(), text.size(), d * 0.12));
    p.setPen(flashOff_ ? QColor(70, 70, 70) : ZoneColour(CurrentZone()));
    p.drawText(text, Qt::AlignCenter, ValueText());
}

// A vertical bar has its number below the track; a horizontal one has it in the right 30 %, beside
// a track of 68 %.
void GaugeWidget::PaintBar(QPainter& p, QRectF area, bool vertical)
{
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(std::max(8.0, std::min(area.height(), area.width()) * 0.2));
    const QRectF text = vertical ? QRectF(area.left(), area.bottom() - f.pointSizeF() * 1.8,
                                          area.width(), f.pointSizeF() * 1.8)
                                 : QRectF(area.right() - area.width() * 0.3, area.top(),
                                          area.width() * 0.3, area.height());
    const QRectF track = vertical ? QRectF(area.left() + area.width() * 0.3, area.top(),
                                           area.width() * 0.4, area.height() - text.height() - 2)
                                  : QRectF(area.left(), area.top() + area.height() * 0.25,
                                           area.width() * 0.68, area.height() * 0.5);
    p.fillRect(track, QColor(55, 55, 55));
    if (value_) {
        // The bar grows from the lower limit, not from zero: in a range of -40 to 120, a value of
        // 0 fills a quarter.
        const double f01 = Fraction(*value_, config_.min, config_.max);
        const QRectF filled =
            vertical ? QRectF(track.left(), track.bottom() - track.height() * f01, track.width(),
                              track.height() * f01)
                     : QRectF(track.left(), track.top(), track.width() * f01, track.height());
        p.fillRect(filled, flashOff_ ? QColor(70, 70, 70) : ZoneColour(CurrentZone()));
    }
    p.setFont(Fitted(f, ValueText(), text.size(), f.pointSizeF()));
    p.setPen(Qt::white);
    p.drawText(text, Qt::AlignCenter, ValueText());
}

void GaugeWidget::PaintGraph(QPainter& p, QRectF area)
{
    p.fillRect(area, QColor(35, 35, 40));
    const auto yOf = [&](double v) {
        return area.bottom() - area.height() * Fraction(v, config_.min, config_.max);
    };
    for (const auto& [zone, range] :
         {std::pair{Zone::Warning, config_.warning}, std::pair{Zone::Danger, config_.danger}}) {
        if (!range)
            continue;
        QColor c = ZoneColour(zone);
        c.setAlpha(60);
        // The upper limit gives the top edge, since y runs downwards. The bands are mostly
        // transparent and lie under the line.
        p.fillRect(
            QRectF(QPointF(area.left(), yOf(range->to)), QPointF(area.right(), yOf(range->from))),
            c);
    }
    if (samples_.size() >= 2) {
        const qint64 newest = samples_.back().first;
        const double span = config_.seconds * 1000.0;
        QPainterPath path;
        bool first = true;
        for (const auto& [t, v] : samples_) {
            // Times count back from the newest sample, which sits at the right edge. With a span
            // of 10 seconds, a sample 2500 ms older lies a quarter of the width to its left;
            // SetValue() has already dropped those that would fall outside.
            const QPointF pt(area.right() - area.width() * (newest - t) / span, yOf(v));
            if (first)
                path.moveTo(pt);
            else
                path.lineTo(pt);
            first = false;
        }
        // The whole line takes the colour of the present zone, its older parts too.
        p.setPen(QPen(ZoneColour(CurrentZone()), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(area.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignTop, ValueText());
}
