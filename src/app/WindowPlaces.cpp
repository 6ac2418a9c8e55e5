/*
 * Restores a window's stored geometry when it comes under watch, then follows its show, hide and
 * close events through an event filter to store it again. The placed flag links the two halves: a
 * successful restore or a show sets it, and nothing is written while it is false. The placement
 * function at the end uses none of this state and works on rectangles alone.
 */
#include "app/WindowPlaces.h"

#include "app/Preferences.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <limits>

WindowPlaces::WindowPlaces(QObject* parent, bool enabled) : QObject(parent), enabled_(enabled) { }

void WindowPlaces::Watch(QWidget* window, const QString& name)
{
    if (!window)
        return;
    bool placed = false;
    if (enabled_) {
        const QByteArray kept = Preferences::ReadWindowPlace(name);
        placed = !kept.isEmpty() && window->restoreGeometry(kept);
    }
    // The pointer is not owned and the entry stays in the list, so KeepAll may run only while the
    // watched windows exist.
    windows_.push_back({window, name, placed});
    window->installEventFilter(this);
}

WindowPlaces::Watched* WindowPlaces::Find(const QObject* window)
{
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [window](const Watched& w) { return w.window == window; });
    return it == windows_.end() ? nullptr : &*it;
}

bool WindowPlaces::HasPlace(const QWidget* window) const
{
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [window](const Watched& w) { return w.window == window; });
    return it != windows_.end() && it->placed;
}

void WindowPlaces::Keep(const Watched& w) const
{
    // A window neither restored nor shown has just its default geometry; storing that would count
    // as a place of its own in the next run.
    if (enabled_ && w.placed)
        Preferences::WriteWindowPlace(w.name, w.window->saveGeometry());
}

void WindowPlaces::KeepAll()
{
    for (Watched& w : windows_) {
        // A window already visible when Watch was called sent its Show event before the filter was
        // installed.
        w.placed = w.placed || w.window->isVisible();
        Keep(w);
    }
}

bool WindowPlaces::eventFilter(QObject* watched, QEvent* event)
{
    if (Watched* w = Find(watched)) {
        if (event->type() == QEvent::Show)
            w->placed = true;
        else if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
            Keep(*w);
    }
    return QObject::eventFilter(watched, event);
}

namespace {

long long Covered(const QRect& r, std::span<const QRect> clear)
{
    long long area = 0;
    for (const QRect& c : clear) {
        const QRect overlap = r.intersected(c);
        if (!overlap.isEmpty())
            area += static_cast<long long>(overlap.width()) * overlap.height();
    }
    return area;
}

}  // namespace

QPoint FirstClearPlace(QSize size, QRect screen, QRect mainFrame, std::span<const QRect> clear)
{
    // QRect's bottom() is the last row inside, hence the + 1: on rows 0 to 1079 a window 400 high
    // can start no lower than 680.
    const int top = std::clamp(mainFrame.top(), screen.top(), screen.bottom() - size.height() + 1);
    const QPoint candidates[] = {
        {mainFrame.right() + 1, top},
        {mainFrame.left() - size.width(), top},
        {screen.right() - size.width() + 1, screen.top()},
        {screen.right() - size.width() + 1, screen.bottom() - size.height() + 1},
        {screen.left(), screen.top()},
        {screen.left(), screen.bottom() - size.height() + 1},
    };
    // Stays the answer when no candidate fits wholly on the screen.
    QPoint best = candidates[2];
    long long bestCovered = std::numeric_limits<long long>::max();
    for (const QPoint& p : candidates) {
        const QRect r(p, size);
        if (!screen.contains(r))
            continue;
        const long long covered = Covered(r, clear);
        if (covered == 0)
            return p;
        // Strictly less, so on a tie the earlier candidate wins.
        if (covered < bestCovered) {
            bestCovered = covered;
            best = p;
        }
    }
    return best;
}
