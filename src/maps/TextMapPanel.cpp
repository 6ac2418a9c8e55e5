#include "maps/TextMapPanel.h"

#include "maps/MapKeys.h"
#include "maps/TextMapView.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

namespace {

// The header column and 32 RPM columns, the header row and 16 load rows.
constexpr int kGridWidth = (kRpmSites + 1) * kTextCellWidth;
constexpr int kGridHeight = (kLoadSites + 1) * kTextCellHeight;

}  // namespace

TextMapPanel::TextMapPanel(MapEditorState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    TextMap = new TextMapView(this);
    TextMap->setObjectName(QStringLiteral("TextMap"));
    HorizontalBar = new QScrollBar(Qt::Horizontal, this);
    HorizontalBar->setObjectName(QStringLiteral("TextMapHorizontalBar"));
    VerticalBar = new QScrollBar(Qt::Vertical, this);
    VerticalBar->setObjectName(QStringLiteral("TextMapVerticalBar"));
    for (QScrollBar* bar : {HorizontalBar, VerticalBar}) {
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setSingleStep(1);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, &TextMapPanel::BarMoved);
    }
}

int TextMapPanel::BarExtent() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

QSize TextMapPanel::sizeHint() const { return {kGridWidth, kGridHeight + BarExtent()}; }

QSize TextMapPanel::minimumSizeHint() const
{
    // A few cells and both bars.
    return {4 * kTextCellWidth + BarExtent(), 4 * kTextCellHeight + BarExtent()};
}

void TextMapPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceChildren();
}

void TextMapPanel::PlaceChildren()
{
    // A bar along one side takes room from the other, which may then need
    // its own bar too.
    const int extent = BarExtent();
    bool across = false;
    bool down = false;
    for (int i = 0; i < 3; ++i) {
        const MapSite most =
            MaxScroll(width() - (down ? extent : 0), height() - (across ? extent : 0));
        across = most.rpm > 0;
        down = most.load > 0;
    }
    const int viewWidth = width() - (down ? extent : 0);
    const int viewHeight = height() - (across ? extent : 0);
    HorizontalBar->setVisible(across);
    VerticalBar->setVisible(down);
    if (across)
        HorizontalBar->setGeometry(0, viewHeight, viewWidth, extent);
    if (down)
        VerticalBar->setGeometry(viewWidth, 0, extent, viewHeight);
    // The scroll is settled before the grid redraws at its new size.
    const QSize view = QSize(viewWidth, viewHeight)
                           .expandedTo(TextMap->minimumSize())
                           .boundedTo(TextMap->maximumSize());
    const bool scrolled = ClampScroll(state_, view.width(), view.height());
    TextMap->setGeometry(0, 0, viewWidth, viewHeight);
    SyncBars();
    if (scrolled)
        emit Scrolled();
}

void TextMapPanel::SyncBars()
{
    const MapSite most = MaxScroll(TextMap->width(), TextMap->height());
    syncing_ = true;
    // The keys may scroll a very small view further than a bar would.
    HorizontalBar->setRange(0, std::max(most.rpm, state_.FirstRpmSite));
    HorizontalBar->setPageStep(std::max(TextMap->width() / kTextCellWidth - 1, 1));
    HorizontalBar->setValue(state_.FirstRpmSite);
    VerticalBar->setRange(0, std::max(most.load, state_.FirstLoadSite));
    VerticalBar->setPageStep(std::max(TextMap->height() / kTextCellHeight - 1, 1));
    VerticalBar->setValue(state_.FirstLoadSite);
    syncing_ = false;
}

void TextMapPanel::BarMoved()
{
    if (syncing_)
        return;
    state_.FirstRpmSite = HorizontalBar->value();
    state_.FirstLoadSite = VerticalBar->value();
    emit Scrolled();
}

void TextMapPanel::wheelEvent(QWheelEvent* event)
{
    // The wheel scrolls the rows, with Shift (or a sideways wheel) the columns.
    const bool sideways = event->modifiers().testFlag(Qt::ShiftModifier)
                          || std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y());
    QScrollBar* bar = sideways ? HorizontalBar : VerticalBar;
    if (!bar->isVisible()) {
        event->ignore();
        return;
    }
    QApplication::sendEvent(bar, event);
}
