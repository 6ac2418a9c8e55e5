#include "app/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QRect FitFrame(QRect frame, QMargins border, QSize minimum, QRect available)
{
    const QSize room = available.size().shrunkBy(border);
    QSize inner = frame.size().shrunkBy(border);
    inner = inner.boundedTo(room).expandedTo(minimum);
    QRect fitted(frame.topLeft(), inner.grownBy(border));
    // Right and bottom edges first, then left and top: a frame larger than
    // the area keeps its title bar on it.
    if (fitted.right() > available.right())
        fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom())
        fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left())
        fitted.moveLeft(available.left());
    if (fitted.top() < available.top())
        fitted.moveTop(available.top());
    return fitted;
}

QPoint CascadePlace(int n, QSize frame, QRect available)
{
    const int spareX = std::max(0, available.width() - frame.width());
    const int spareY = std::max(0, available.height() - frame.height());
    const int steps = std::max(1, std::min(spareX, spareY) / kCascadeStep + 1);
    const int k = n % steps;
    return available.topLeft() + QPoint(k * kCascadeStep, k * kCascadeStep);
}

ScreenFit::ScreenFit(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

ScreenFit::~ScreenFit()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

namespace {

bool IsFittedWindow(const QWidget* w)
{
    if (!w->isWindow())
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
        return true;
    default:
        return false;  // menus, tool tips, pop-ups and the like place themselves
    }
}

QRect AvailableFor(const QWidget* w)
{
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The border the window system adds, as far as it has said (nothing before
// the window was first on screen).
QMargins BorderOf(const QWidget* w)
{
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

}  // namespace

void ScreenFit::Fit(QWidget* window)
{
    const QRect available = AvailableFor(window);
    if (available.isEmpty())
        return;
    const QMargins border = BorderOf(window);
    const QRect frame(window->geometry().topLeft() - QPoint(border.left(), border.top()),
                      window->size().grownBy(border));
    const QRect fitted = FitFrame(frame, border, window->minimumSize(), available);
    if (fitted == frame)
        return;
    const QSize inner = fitted.size().shrunkBy(border);
    if (inner != window->size())
        window->resize(inner);
    window->move(fitted.topLeft());
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!IsFittedWindow(w))
        return false;
    if (shown_.insert(w).second) {
        connect(w, &QObject::destroyed, this, [this, w] { shown_.erase(w); });
        // A window that nobody placed (dialogs are placed over their parent)
        // opens a step beside the one before.
        if (!w->testAttribute(Qt::WA_Moved) && w->windowType() != Qt::Dialog && w->parentWidget()) {
            const QMargins border = BorderOf(w);
            w->move(CascadePlace(++cascaded_, w->size().grownBy(border), AvailableFor(w)));
        }
    }
    Fit(w);
    return false;
}
