// ScreenFit: every window and dialog of the program opens within the
// available area of its screen (a workshop laptop has 1024 × 700): a window
// larger than the area is made smaller (down to its minimum, where its own
// scroll areas take over), one partly off the area (a place kept from a
// larger screen) is moved back onto it, and a window shown for the first time
// without a place of its own opens a step further down and right than the
// one before, instead of on top of it. It watches every window of the
// application from the moment it is made. UI thread only.
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

#include <set>

class QWidget;

// The frame (the window's place and size with its title bar and border,
// border the difference) moved and made smaller as far as needed to lie
// within available; never smaller than minimum (the window without its
// border).
QRect FitFrame(QRect frame, QMargins border, QSize minimum, QRect available);

// Where the n-th window that opens without a place of its own goes: a step
// of kCascadeStep down and right per window from the area's top-left corner,
// starting over when the next would not fit.
QPoint CascadePlace(int n, QSize frame, QRect available);
inline constexpr int kCascadeStep = 32;

class ScreenFit : public QObject {
public:
    // Installs itself on the application.
    explicit ScreenFit(QObject* parent = nullptr);
    ~ScreenFit() override;

    // Fits window now (it is shown).
    static void Fit(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::set<const QObject*> shown_;
    int cascaded_ = 0;
};
