// MapLegend: what the "Tuning" page shows, beside the surface — the shown
// map's value and axes with their units, and what each colour of the surface
// and of the text grid means. The entries are data, so the Help window's
// "Keys and Colours" lists the very colours the views draw. UI thread only.
#pragma once

#include "maps/MapModel.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QVBoxLayout;

// One colour of a view: a swatch filled with fill; a grid entry also shows
// sample text in ink, as a cell would show it.
struct LegendEntry {
    QColor fill;
    QColor ink;
    QString sample;  // empty for a plain swatch
    QString text;
    // A surface entry whose swatch shows the shading from dark to bright.
    bool shaded = false;
};

// The surface's colours; the tuned/untuned pair only for a fuel map.
std::vector<LegendEntry> SurfaceLegend(int kind);
// The text grid's colours; the tuned text only for a fuel map.
std::vector<LegendEntry> GridLegend(int kind);

// "Fuel 1: injection time in ms", "Ignition 2: spark advance in °".
QString MapValueCaption(int kind);
// The load axis of the shown map as both views label it: "Load: kPa (manifold
// pressure)" or "Load: % throttle".
QString MapLoadCaption(const EcuMirror& mirror, int kind);

// A swatch as the legend draws it (also for the Help window).
QPixmap LegendSwatch(const LegendEntry& entry);

class MapLegend : public QWidget {
    Q_OBJECT
public:
    explicit MapLegend(QWidget* parent = nullptr);

    // Shows the entries and captions of map kind; cheap when nothing changed.
    void SetMap(const EcuMirror& mirror, int kind);

    QLabel* ValueCaption = nullptr;
    QLabel* SpeedCaption = nullptr;
    QLabel* LoadCaption = nullptr;

    // The texts of the colour entries now shown, surface first.
    QStringList EntryTexts() const;

private:
    void Fill(QVBoxLayout* box, const std::vector<LegendEntry>& entries);

    int shownKind_ = -1;
    QVBoxLayout* surfaceBox_ = nullptr;
    QVBoxLayout* gridBox_ = nullptr;
};
