#include "cli/ImageDiff.h"

#include "maps/MapModel.h"

#include <algorithm>
#include <vector>

namespace {

using Storage = ImageTable::Storage;
using Axis = ImageTable::Axis;

// The 32-point correction tables, the wastegate tables, the accelerator pump
// table and the target air/fuel table, where the pages and dialogs keep them.
constexpr ImageTable kTables[] = {
    {"Coolant enrichment", 3072, 32, Storage::SignedByte, Axis::Temperature},
    {"Crank fuel", 3104, 32, Storage::Word, Axis::Temperature},
    {"Air temp enrichment", 3168, 32, Storage::SignedByte, Axis::Temperature},
    {"Coolant ignition trim", 3200, 32, Storage::SignedByte, Axis::Temperature},
    {"Air temp ignition trim", 3232, 32, Storage::SignedByte, Axis::Temperature},
    {"Idle position water temp", 3264, 32, Storage::UnsignedByte, Axis::Temperature},
    {"Idle position air temp", 3296, 32, Storage::SignedByte, Axis::Temperature},
    {"Idle speed water temp", 3328, 32, Storage::Word, Axis::Temperature},
    {"Wastegate base duty", 3392, 16, Storage::UnsignedByte, Axis::Site},
    {"Wastegate MAP set", 3408, 16, Storage::UnsignedByte, Axis::Site},
    {"Asynchronous accelerator pump", 3424, 32, Storage::UnsignedByte, Axis::EngineSpeed},
    {"Target AFR", 3456, 20, Storage::UnsignedByte, Axis::AfrGrid},
    {"Water temp ADC calibration", 3476, 32, Storage::Word, Axis::Temperature},
    {"Air temp ADC calibration", 3540, 32, Storage::Word, Axis::Temperature},
    {"Aux temp ADC calibration", 3604, 32, Storage::Word, Axis::Temperature},
    {"Target VVT angle 1", 3668, 32, Storage::SignedByte, Axis::EngineSpeed},
    {"Target VVT angle 2", 3700, 32, Storage::SignedByte, Axis::EngineSpeed},
    {"Primary injector dead-time", 3780, 16, Storage::UnsignedByte, Axis::Battery},
    {"Secondary injector dead-time", 3796, 16, Storage::UnsignedByte, Axis::Battery},
    {"Knock offset", 3820, 32, Storage::UnsignedByte, Axis::EngineSpeed},
};

constexpr int kAfrRpmColumns[] = {1000, 3000, 5000, 7000};

using Image = std::span<const std::uint8_t, kImageSize>;

struct Group {
    int first = 0;  // orders the groups by where they sit in the image
    QString heading;
    const char* unit = "";  // "cell", "point", "byte"
    QStringList items;
};

QString HexByte(std::uint8_t v) { return QString::number(v, 16).toUpper().rightJustified(2, u'0'); }

QString Counted(int n, const char* unit)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit),
                                                QLatin1String(n == 1 ? "" : "s"));
}

int Point(const ImageTable& t, Image image, int p)
{
    const int k = t.imageOffset + p * t.Width();
    switch (t.storage) {
    case Storage::SignedByte:
        return static_cast<std::int8_t>(image[k]);
    case Storage::Word:
        return image[k] | (image[k + 1] << 8);
    case Storage::UnsignedByte:
        break;
    }
    return image[k];
}

QString PointLabel(const ImageTable& t, int p)
{
    switch (t.axis) {
    case Axis::Temperature:
        return QStringLiteral("point %1 (%2 °C)").arg(p).arg(5 * p - 30);
    case Axis::EngineSpeed:
        return QStringLiteral("point %1 (%2 RPM)").arg(p).arg(500 * p);
    case Axis::Battery:
        return QStringLiteral("point %1 (%2.%3 V)").arg(p).arg(7 + p / 2).arg(p % 2 == 0 ? 0 : 5);
    case Axis::AfrGrid:
        return QStringLiteral("load row %1 (%2 %), %3 RPM")
            .arg(p / 4)
            .arg(p / 4 * 25)
            .arg(kAfrRpmColumns[p % 4]);
    case Axis::Site:
        break;
    }
    return QStringLiteral("point %1").arg(p);
}

QString PointValue(const ImageTable& t, int v)
{
    if (t.axis == Axis::AfrGrid)
        return QStringLiteral("%1.%2").arg(v / 10).arg(v % 10);
    return QString::number(v);
}

const ImageTable* TableAt(int k)
{
    for (const ImageTable& t : kTables) {
        if (k >= t.imageOffset && k < t.End())
            return &t;
    }
    return nullptr;
}

}  // namespace

std::span<const ImageTable> ImageTables() { return kTables; }

ImageDiffReport DiffImages(Image a, Image b)
{
    ImageDiffReport report;
    std::vector<Group> groups;
    auto groupFor = [&groups](int first, const QString& heading, const char* unit) -> Group& {
        for (Group& g : groups) {
            if (g.first == first)
                return g;
        }
        groups.push_back({first, heading, unit, {}});
        return groups.back();
    };
    Group other{kImageSize, QStringLiteral("Other offsets"), "byte", {}};

    int k = 0;
    while (k < kImageSize) {
        if (a[k] == b[k]) {
            ++k;
            continue;
        }
        if (const auto cell = DescribeMapCell(a, k)) {
            const auto after = DescribeMapCell(b, k);
            const int width = MapCellWidth(cell->kind);
            const int cellFirst = MapCellOffset(cell->kind, cell->rpmSite, cell->loadSite);
            for (int i = cellFirst; i < cellFirst + width; ++i)
                report.differingBytes += a[i] != b[i] ? 1 : 0;
            Group& g = groupFor(MapCellOffset(cell->kind, 0, 0), cell->mapName, "cell");
            g.items << QStringLiteral("RPM site %1, load site %2: %3 -> %4 (raw %5 -> %6)")
                           .arg(cell->rpmSite)
                           .arg(cell->loadSite)
                           .arg(cell->valueText, after->valueText)
                           .arg(cell->raw)
                           .arg(after->raw);
            k = cellFirst + width;
            continue;
        }
        if (const ImageTable* t = TableAt(k)) {
            const int p = (k - t->imageOffset) / t->Width();
            const int pointFirst = t->imageOffset + p * t->Width();
            for (int i = pointFirst; i < pointFirst + t->Width(); ++i)
                report.differingBytes += a[i] != b[i] ? 1 : 0;
            Group& g = groupFor(t->imageOffset, QLatin1String(t->name), "point");
            g.items << QStringLiteral("%1: %2 -> %3")
                           .arg(PointLabel(*t, p), PointValue(*t, Point(*t, a, p)),
                                PointValue(*t, Point(*t, b, p)));
            k = pointFirst + t->Width();
            continue;
        }
        ++report.differingBytes;
        other.items << QStringLiteral("offset %1: %2 -> %3 (0x%4 -> 0x%5)")
                           .arg(k)
                           .arg(a[k])
                           .arg(b[k])
                           .arg(HexByte(a[k]), HexByte(b[k]));
        ++k;
    }

    std::sort(groups.begin(), groups.end(),
              [](const Group& x, const Group& y) { return x.first < y.first; });
    if (!other.items.isEmpty())
        groups.push_back(other);
    for (const Group& g : groups) {
        report.lines << QStringLiteral("%1: %2").arg(g.heading, Counted(g.items.size(), g.unit));
        for (const QString& item : g.items) report.lines << QStringLiteral("  ") + item;
    }
    return report;
}
