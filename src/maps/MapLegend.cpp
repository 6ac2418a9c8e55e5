/*
 * Builds the colour key beside the map views and the captions for value, speed and load.
 * SurfaceLegend and GridLegend describe the entries as plain data, LegendSwatch paints a sample
 * for each, and Fill turns them into rows of labels. The constructor leaves both entry lists
 * empty, so SetMap has to run before the legend shows any, and later calls rebuild them only on a
 * change between fuel and ignition.
 */
#include "maps/MapLegend.h"

#include "maps/MapColours.h"
#include "maps/MapText.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

constexpr int kSwatchWidth = 44;
constexpr int kSwatchHeight = 15;

QLabel* Heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

// Swatches use the shade of a level triangle, so they match flat parts of the surface: yellow
// comes out as (201, 201, 0), not full brightness. Ignition maps have a single map entry because
// QuadMask checks the tuned state for fuel maps alone.
std::vector<LegendEntry> SurfaceLegend(int kind)
{
    using namespace MapColours;
    const int flat = FlatShade();
    std::vector<LegendEntry> entries;
    if (IsIgnitionMap(kind)) {
        entries.push_back({SurfaceColour(MaskYellow, flat), {}, {}, QStringLiteral("Map")});
    } else {
        entries.push_back(
            {SurfaceColour(MaskYellow, flat), {}, {}, QStringLiteral("Tuned (all four corners)")});
        entries.push_back({SurfaceColour(MaskGrey, flat), {}, {}, QStringLiteral("Not tuned yet")});
    }
    entries.push_back({SurfaceColour(MaskMagenta, flat), {}, {}, QStringLiteral("Engine is here")});
    entries.push_back({SurfaceColour(MaskRed, flat), {}, {}, QStringLiteral("Engine's speed")});
    entries.push_back({SurfaceColour(MaskGreen, flat), {}, {}, QStringLiteral("Engine's load")});
    entries.push_back({SurfaceColour(MaskBlue, flat), {}, {}, QStringLiteral("Selection")});
    // The final true marks the entry as shaded, which makes LegendSwatch paint three brightness
    // steps instead of one fill.
    entries.push_back({SurfaceColour(MaskYellow, flat),
                       {},
                       {},
                       QStringLiteral("Brighter: faces the light"),
                       true});
    return entries;
}

std::vector<LegendEntry> GridLegend(int kind)
{
    using namespace MapColours;
    const bool fuel = !IsIgnitionMap(kind);
    // The blanks are part of the sample: they pad both forms to six characters in the fixed-pitch
    // font.
    const QString sample = fuel ? QStringLiteral(" 8.500") : QStringLiteral(" 12.4 ");
    std::vector<LegendEntry> entries;
    entries.push_back({kSelection, kText, sample, QStringLiteral("Selection")});
    entries.push_back({kSelectionEntry, kEntryText,
                       fuel ? QStringLiteral(" 8.") : QStringLiteral("  8."),
                       QStringLiteral("Typing: Enter stores")});
    entries.push_back({kTraced, kText, sample, QStringLiteral("Engine has run here (Map Trace)")});
    if (fuel)
        entries.push_back({kCell, kTunedText, sample, QStringLiteral("Tuned cell")});
    return entries;
}

QString MapValueCaption(int kind)
{
    return MapName(kind)
           + (IsIgnitionMap(kind) ? QStringLiteral(": spark advance in °")
                                  : QStringLiteral(": injection time in ms"));
}

QString MapLoadCaption(const EcuMirror& mirror, int kind)
{
    return LoadAxisIsThrottle(mirror, kind) ? QStringLiteral("Load: % throttle")
                                            : QStringLiteral("Load: kPa (manifold pressure)");
}

QPixmap LegendSwatch(const LegendEntry& entry)
{
    QPixmap pixmap(kSwatchWidth, kSwatchHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // One pixel less each way, because drawRect with a one-pixel pen draws its right and bottom
    // edges just outside the rectangle's size; a full-size box would lose them.
    const QRect box(0, 0, kSwatchWidth - 1, kSwatchHeight - 1);
    if (entry.shaded) {
        // Three faces of one colour, from turned away to facing the light.
        const int third = kSwatchWidth / 3;
        const int levels[3] = {85, 170, 255};
        for (int i = 0; i < 3; ++i) {
            // The fill serves only to tell which channels are in use, so yellow (201, 201, 0)
            // becomes (85, 85, 0), (170, 170, 0) and (255, 255, 0).
            const QColor c(entry.fill.red() ? levels[i] : 0, entry.fill.green() ? levels[i] : 0,
                           entry.fill.blue() ? levels[i] : 0);
            // 44 pixels don't divide by three, so the last band takes the remainder: 14, 14 and
            // 16.
            p.fillRect(
                QRect(i * third, 0, i == 2 ? kSwatchWidth - 2 * third : third, kSwatchHeight), c);
        }
    } else {
        p.fillRect(box, entry.fill);
    }
    if (!entry.sample.isEmpty()) {
        // The grid's own fixed-pitch font, a little smaller.
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(entry.ink);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, entry.sample);
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    return pixmap;
}

MapLegend::MapLegend(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MapLegend"));
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->setSpacing(2);
    // Created empty, as is the load caption below, because both texts depend on the map that
    // SetMap receives.
    ValueCaption = Heading({}, this);
    ValueCaption->setObjectName(QStringLiteral("MapValueCaption"));
    ValueCaption->setWordWrap(true);
    SpeedCaption = new QLabel(QStringLiteral("Speed: RPM (x 1000 on the surface)"), this);
    SpeedCaption->setObjectName(QStringLiteral("MapSpeedCaption"));
    SpeedCaption->setWordWrap(true);
    LoadCaption = new QLabel(this);
    LoadCaption->setObjectName(QStringLiteral("MapLoadCaption"));
    LoadCaption->setWordWrap(true);
    layout->addWidget(ValueCaption);
    layout->addWidget(SpeedCaption);
    layout->addWidget(LoadCaption);
    layout->addSpacing(4);
    layout->addWidget(Heading(QStringLiteral("Surface"), this));
    // Rows go into boxes of their own so Fill can empty one list without disturbing the headings
    // and captions around it.
    surfaceBox_ = new QVBoxLayout;
    surfaceBox_->setSpacing(2);
    layout->addLayout(surfaceBox_);
    layout->addSpacing(4);
    layout->addWidget(Heading(QStringLiteral("Grid"), this));
    gridBox_ = new QVBoxLayout;
    gridBox_->setSpacing(2);
    layout->addLayout(gridBox_);
    layout->addStretch();
    setToolTip(QStringLiteral(
        "The live colours show while the ECU answers; Help > Keys and Colours lists the keys."));
}

void MapLegend::SetMap(const EcuMirror& mirror, int kind)
{
    // The captions are set before the early return: two maps of one family have different names,
    // and the load caption also depends on the mirror, so it can change while the map stays the
    // same.
    ValueCaption->setText(MapValueCaption(kind));
    LoadCaption->setText(MapLoadCaption(mirror, kind));
    // The entries differ only between fuel and ignition maps.
    if (shownKind_ >= 0 && IsIgnitionMap(shownKind_) == IsIgnitionMap(kind))
        return;
    // A negative value means nothing has been filled yet. After an early return this still holds
    // the earlier kind, which is enough because it is used only to compare families.
    shownKind_ = kind;
    Fill(surfaceBox_, SurfaceLegend(kind));
    Fill(gridBox_, GridLegend(kind));
}

void MapLegend::Fill(QVBoxLayout* box, const std::vector<LegendEntry>& entries)
{
    // takeAt hands over ownership, so each item has to be deleted here. The labels are children of
    // the legend, not of the row, and deleting the layout alone would leave them on screen; each
    // widget therefore goes before the item that points to it. The loop ends when takeAt returns
    // null.
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* part = row->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        }
        delete item;
    }
    for (const LegendEntry& e : entries) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* swatch = new QLabel(this);
        swatch->setPixmap(LegendSwatch(e));
        swatch->setFixedSize(kSwatchWidth, kSwatchHeight);
        auto* text = new QLabel(e.text, this);
        text->setObjectName(QStringLiteral("LegendText"));
        text->setWordWrap(true);
        // The order matters: EntryTexts expects the text at index 1 of each row.
        row->addWidget(swatch, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        box->addLayout(row);
    }
}

// Reads the texts back from the labels themselves, surface entries first and then the grid's.
// Before the first SetMap the list is empty.
QStringList MapLegend::EntryTexts() const
{
    QStringList texts;
    for (QVBoxLayout* box : {surfaceBox_, gridBox_})
        for (int i = 0; i < box->count(); ++i)
            if (QLayout* row = box->itemAt(i)->layout())
                if (auto* label = qobject_cast<QLabel*>(row->itemAt(1)->widget()))
                    texts << label->text();
    return texts;
}
