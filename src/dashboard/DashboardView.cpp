/*
 * Holds one layout and a child widget for each of its gauges, in the same order, so that one index
 * names the same gauge in layout_.gauges, gauges_ and selected_. An edit keeps the old layout with
 * Step(), changes layout_, brings the widgets into line and then calls Notify(), which lets the
 * owner refill its panel. The gauges cover the grid, so their mouse events are caught by an event
 * filter here and turned into selecting, moving and resizing by whole cells.
 */
#include "dashboard/DashboardView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kCornerGrip = 14;  // pixels of a gauge's lower right corner that resize it
constexpr std::size_t kMostUndo = 200;

}  // namespace

DashboardView::DashboardView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(15, 16, 18));
    setPalette(pal);
}

void DashboardView::SetLayout(const DashboardLayout& layout)
{
    layout_ = layout;
    // The steps belong to the layout being replaced; kept, an undo would bring that one back under
    // the new one.
    undo_.clear();
    selected_ = -1;
    Rebuild();
    Notify();
}

// Makes the widgets anew from layout_. They start without a value or graph samples until the next
// Update(), which is why ReplaceGauge() and dragging change a single widget in place instead.
void DashboardView::Rebuild()
{
    for (GaugeWidget* g : gauges_) delete g;
    gauges_.clear();
    for (const GaugeConfig& config : layout_.gauges) {
        auto* g = new GaugeWidget(config, this);
        g->installEventFilter(this);
        g->SetSelected(false);
        // A child created after its parent is on screen stays hidden until it is shown.
        g->show();
        gauges_.push_back(g);
    }
    // An undone add can leave the index past the end: 3 with three gauges left becomes -1.
    if (selected_ >= static_cast<int>(gauges_.size()))
        selected_ = -1;
    if (selected_ >= 0)
        gauges_[selected_]->SetSelected(true);
    PlaceGauges();
}

// Both edges are cell numbers times the cell size, cut to whole pixels, so neighbours share an
// edge whatever the rounding. In a view 960 wide with 24 columns a cell is 40: x 3, w 3 gives
// edges 120 and 240, and the rect starts at 121 and is 118 wide, one pixel free on each side.
QRect DashboardView::CellRect(const GaugeConfig& g) const
{
    const double cw = width() / static_cast<double>(std::max(1, layout_.columns));
    const double ch = height() / static_cast<double>(std::max(1, layout_.rows));
    const int left = static_cast<int>(g.x * cw);
    const int top = static_cast<int>(g.y * ch);
    const int right = static_cast<int>((g.x + g.w) * cw);
    const int bottom = static_cast<int>((g.y + g.h) * ch);
    return QRect(left + 1, top + 1, right - left - 2, bottom - top - 2);
}

void DashboardView::PlaceGauges()
{
    for (std::size_t i = 0; i < gauges_.size(); ++i)
        gauges_[i]->setGeometry(CellRect(gauges_[i]->Config()));
}

void DashboardView::resizeEvent(QResizeEvent*) { PlaceGauges(); }

void DashboardView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!editing_)
        return;
    // The cells, so that moving and resizing shows where a gauge snaps.
    QPainter p(this);
    p.setPen(QColor(45, 48, 55));
    for (int c = 1; c < layout_.columns; ++c) {
        const int x = width() * c / layout_.columns;
        p.drawLine(x, 0, x, height());
    }
    for (int r = 1; r < layout_.rows; ++r) {
        const int y = height() * r / layout_.rows;
        p.drawLine(0, y, width(), y);
    }
}

void DashboardView::Update(const EcuMirror& mirror, const BridgeWords& words)
{
    // Every poll period: the channel each gauge found when it was set up.
    for (GaugeWidget* g : gauges_) {
        // A gauge whose channel was not found is given no value and shows a dash.
        const LiveChannel* channel = g->Channel();
        g->SetValue(channel ? channel->value(mirror, words) : std::nullopt);
    }
}

void DashboardView::SetEditing(bool on)
{
    editing_ = on;
    if (!on)
        Select(-1);
    update();
    Notify();
}

void DashboardView::Select(int index)
{
    if (selected_ >= 0 && selected_ < static_cast<int>(gauges_.size()))
        gauges_[selected_]->SetSelected(false);
    // An index out of range clears the selection, so callers may pass back an old one.
    selected_ = index >= 0 && index < static_cast<int>(gauges_.size()) ? index : -1;
    if (selected_ >= 0)
        gauges_[selected_]->SetSelected(true);
    Notify();
}

// Call it before layout_ changes, and after the checks that may refuse the change, or Undo gets a
// step that does nothing. Beyond kMostUndo the oldest step goes.
void DashboardView::Step()
{
    undo_.push_back(layout_);
    if (undo_.size() > kMostUndo)
        undo_.erase(undo_.begin());
}

void DashboardView::Notify()
{
    if (changed_)
        changed_();
}

void DashboardView::AddGauge(const GaugeConfig& config)
{
    if (!layout_.Fits(config)
        || static_cast<int>(layout_.gauges.size()) >= DashboardLayout::kMostGauges)
        return;
    Step();
    layout_.gauges.push_back(config);
    // Set before Rebuild(), which marks the selected widget; the new gauge is thus ready to be
    // edited.
    selected_ = static_cast<int>(layout_.gauges.size()) - 1;
    Rebuild();
    Notify();
}

// An equal config is no change and makes no step: the panel also reports fields that were merely
// left.
void DashboardView::ReplaceGauge(int index, const GaugeConfig& config)
{
    if (index < 0 || index >= static_cast<int>(layout_.gauges.size()) || !layout_.Fits(config)
        || layout_.gauges[index] == config)
        return;
    Step();
    layout_.gauges[index] = config;
    gauges_[index]->SetConfig(config);
    gauges_[index]->setGeometry(CellRect(config));
    Notify();
}

void DashboardView::DeleteSelected()
{
    if (selected_ < 0)
        return;
    Step();
    layout_.gauges.erase(layout_.gauges.begin() + selected_);
    selected_ = -1;
    Rebuild();
    Notify();
}

bool DashboardView::Undo()
{
    if (undo_.empty())
        return false;
    // The selection is no part of a step; it stays at its index if a gauge is still there.
    layout_ = undo_.back();
    undo_.pop_back();
    Rebuild();
    Notify();
    return true;
}

// A point outside the view gives the nearest edge cell. At 960 pixels and 24 columns, x 130 is
// 3.25 and gives column 3.
QPoint DashboardView::CellAt(QPoint pos) const
{
    const int c = pos.x() * layout_.columns / std::max(1, width());
    const int r = pos.y() * layout_.rows / std::max(1, height());
    return {std::clamp(c, 0, layout_.columns - 1), std::clamp(r, 0, layout_.rows - 1)};
}

QPoint DashboardView::FreePlace(int w, int h) const
{
    for (int y = 0; y + h <= layout_.rows; ++y)
        for (int x = 0; x + w <= layout_.columns; ++x) {
            const QRect want(x, y, w, h);
            // Gauges that only touch do not intersect: cells 0 to 2 and 3 to 5 are apart.
            const bool free = std::none_of(
                layout_.gauges.begin(), layout_.gauges.end(),
                [&](const GaugeConfig& g) { return want.intersects(QRect(g.x, g.y, g.w, g.h)); });
            if (free)
                return {x, y};
        }
    return {0, 0};
}

bool DashboardView::eventFilter(QObject* watched, QEvent* event)
{
    if (!editing_)
        return false;
    const auto it = std::find(gauges_.begin(), gauges_.end(), watched);
    if (it == gauges_.end())
        return false;
    const int index = static_cast<int>(it - gauges_.begin());
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        Select(index);
        // Brings Delete and Ctrl+Z to keyPressEvent() here.
        setFocus(Qt::MouseFocusReason);
        const QPoint local = e->position().toPoint();
        const QRect r = gauges_[index]->rect();
        drag_ = local.x() > r.width() - kCornerGrip && local.y() > r.height() - kCornerGrip
                    ? Drag::Resize
                    : Drag::Move;
        // Taken in the view's coordinates, since the gauge itself moves under the pointer during
        // the drag.
        dragStart_ = mapFromGlobal(e->globalPosition().toPoint());
        dragFrom_ = layout_.gauges[index];
        dragStepped_ = false;
        return true;
    }
    case QEvent::MouseMove: {
        if (drag_ == Drag::None)
            return false;
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint now = mapFromGlobal(e->globalPosition().toPoint());
        const double cw = width() / static_cast<double>(layout_.columns);
        const double ch = height() / static_cast<double>(layout_.rows);
        // Rounded to the nearest cell: with cells of 40 pixels, 19 pixels move nothing and 21 move
        // one cell.
        const int dx = static_cast<int>(std::lround((now.x() - dragStart_.x()) / cw));
        const int dy = static_cast<int>(std::lround((now.y() - dragStart_.y()) / ch));
        // Reckoned from the config at the press and the whole distance, so rounding does not add
        // up over many moves and dragging back restores the start.
        GaugeConfig g = dragFrom_;
        if (drag_ == Drag::Move) {
            g.x = std::clamp(dragFrom_.x + dx, 0, layout_.columns - g.w);
            g.y = std::clamp(dragFrom_.y + dy, 0, layout_.rows - g.h);
        } else {
            g.w = std::clamp(dragFrom_.w + dx, 1, layout_.columns - g.x);
            g.h = std::clamp(dragFrom_.h + dy, 1, layout_.rows - g.y);
        }
        if (g == layout_.gauges[index])
            return true;
        // One drag is one step, however far it goes.
        if (!dragStepped_) {
            Step();
            dragStepped_ = true;
        }
        layout_.gauges[index] = g;
        gauges_[index]->SetConfig(g);
        gauges_[index]->setGeometry(CellRect(g));
        Notify();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (drag_ == Drag::None)
            return false;
        drag_ = Drag::None;
        return true;
    default:
        return false;
    }
}

void DashboardView::keyPressEvent(QKeyEvent* event)
{
    if (editing_ && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        DeleteSelected();
        return;
    }
    if (editing_ && event->matches(QKeySequence::Undo)) {
        Undo();
        return;
    }
    // Other keys go on to the parent, so the window gets F9 and Esc.
    QWidget::keyPressEvent(event);
}
