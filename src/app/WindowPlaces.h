// WindowPlaces: the sizes and places of the main window and of the gauges,
// ECU data and fast tuner windows, kept in the preferences when a window is
// hidden or the program ends and given back when the program starts again;
// and the first place of the gauges window (above the main window), where it covers
// neither the map grid nor the fast tuner. UI thread only; the main window
// owns one.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <span>
#include <vector>

class QWidget;

class WindowPlaces : public QObject {
public:
    // enabled false: nothing is read or kept (tests and benchmarks that need
    // the built-in layout).
    WindowPlaces(QObject* parent, bool enabled);

    // Gives window the place kept under name, if any, and keeps its place
    // whenever it is hidden or closed from now on.
    void Watch(QWidget* window, const QString& name);
    // True when window has a place of its own: one kept from an earlier run,
    // or one it had when shown in this run.
    bool HasPlace(const QWidget* window) const;
    // Keeps the place of every watched window that has been on screen (the
    // program is ending).
    void KeepAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Watched {
        QWidget* window;
        QString name;
        bool placed;  // a kept place was given, or it has been shown
    };
    Watched* Find(const QObject* window);
    void Keep(const Watched& w) const;

    bool enabled_;
    std::vector<Watched> windows_;
};

// Where a window of size first goes on screen so that it covers none of
// clear (the map grid, the fast tuner): beside the main window (right, then
// left), else in a corner of the screen (top right, bottom right, top left,
// bottom left), else the place among those that covers least of clear.
// Sizes and rectangles are frames in screen coordinates.
QPoint FirstClearPlace(QSize size, QRect screen, QRect mainFrame, std::span<const QRect> clear);
