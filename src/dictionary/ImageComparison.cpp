/*
 * Walks two images side by side and turns the bytes that differ into named differences. At each
 * differing byte CompareImages tries a map cell, then a table point, then the page settings, and
 * falls back to the bare offset; whichever matches also decides how far the walk jumps.
 * CountDifferences repeats the walk without building texts, so a change to the order or the step
 * widths of one has to be made in the other. Lines groups the finished list under headings.
 */
#include "dictionary/ImageComparison.h"

#include "dictionary/SettingsDictionary.h"
#include "maps/MapModel.h"

#include <algorithm>

namespace {

using Image = std::span<const std::uint8_t, kImageSize>;
using Kind = ImageDifference::Kind;

QString HexByte(int v) { return QString::number(v, 16).toUpper().rightJustified(2, u'0'); }

// "Fuel 1 / 2000 RPM, …" into its group and the rest.
void SplitName(const QString& full, ImageDifference* d)
{
    // A name without the separator becomes the group, and the item name stays empty.
    const int at = full.indexOf(QStringLiteral(" / "));
    d->group = at < 0 ? full : full.left(at);
    d->name = at < 0 ? QString() : full.mid(at + 3);
}

// Values that read the same although the bytes differ (a rounding of the
// shown unit) also show the stored values.
void AddRawWhenAlike(ImageDifference* d, int before, int after)
{
    if (d->before == d->after) {
        d->before += QStringLiteral(" (raw %1)").arg(before);
        d->after += QStringLiteral(" (raw %1)").arg(after);
    }
}

const char* UnitOf(Kind kind)
{
    switch (kind) {
    case Kind::MapCell:
        return "cell";
    case Kind::TablePoint:
        return "point";
    case Kind::Setting:
        return "setting";
    case Kind::Offset:
        break;
    }
    return "byte";
}

}  // namespace

ImageComparison CompareImages(Image a, Image b)
{
    ImageComparison out;
    std::vector<ImageDifference> others;
    // Counts raw bytes, apart from the list below: a two-byte cell with both bytes changed adds 2
    // here but one difference there.
    for (int k = 0; k < kImageSize; ++k) out.differingBytes += a[k] != b[k] ? 1 : 0;

    int k = 0;
    while (k < kImageSize) {
        if (a[k] == b[k]) {
            ++k;
            continue;
        }
        if (const auto cell = DescribeMapCell(a, k)) {
            const auto after = DescribeMapCell(b, k);
            ImageDifference d;
            d.kind = Kind::MapCell;
            // The walk may have met the cell at its second byte, so the offset is taken back to
            // the cell's start.
            d.offset = MapCellOffset(cell->kind, cell->rpmSite, cell->loadSite);
            d.width = MapCellWidth(cell->kind);
            SplitName(NameOfOffset(d.offset, b), &d);
            d.before = cell->valueText;
            d.after = after->valueText;
            AddRawWhenAlike(&d, cell->raw, after->raw);
            out.differences.push_back(d);
            // Continues behind the whole cell, or its second byte would report it again.
            k = d.offset + d.width;
            continue;
        }
        if (const TableEntry* t = TableAt(k)) {
            // Integer division finds the point from any of its bytes: with two-byte points from
            // offset 3000, byte 3005 gives point 2, which starts at 3004, and the walk goes on at
            // 3006.
            const int p = (k - t->imageOffset) / t->Width();
            ImageDifference d;
            d.kind = Kind::TablePoint;
            d.offset = t->imageOffset + p * t->Width();
            d.width = t->Width();
            d.group = t->Title();
            d.name = t->PointName(p);
            d.before = t->ValueText(a, p);
            d.after = t->ValueText(b, p);
            AddRawWhenAlike(&d, t->Raw(a, p), t->Raw(b, p));
            out.differences.push_back(d);
            k = d.offset + d.width;
            continue;
        }
        const auto entries = EntriesAt(k);
        if (!entries.empty()) {
            // Several entries can share one flag byte, so all of them are compared before the walk
            // moves past the widest. A mask of 0 claims all eight bits.
            int end = k + 1;
            unsigned namedBits = 0;
            for (const SettingEntry* e : entries) {
                end = std::max(end, e->offset + e->width);
                namedBits |= e->mask != 0 ? e->mask : 0xFFu;
                // The byte differs, but perhaps only in another entry's bits.
                if (e->Raw(a) == e->Raw(b))
                    continue;
                ImageDifference d;
                d.kind = Kind::Setting;
                d.offset = e->offset;
                d.width = e->width;
                d.group = QString::fromUtf8(e->page);
                d.name = e->Name();
                d.before = e->ValueText(a);
                d.after = e->ValueText(b);
                AddRawWhenAlike(&d, e->Raw(a), e->Raw(b));
                out.differences.push_back(d);
            }
            // Bits of a flag byte that no check box shows.
            const unsigned rest = (a[k] ^ b[k]) & ~namedBits & 0xFFu;
            // With masks 0x01 and 0x04, a change of 0x06 leaves 0x02 here: the 0x04 entry is
            // listed by name and bit 0x02 under the other offsets.
            if (rest != 0)
                others.push_back(
                    {Kind::Offset, k, 1, QStringLiteral("Other offsets"),
                     QStringLiteral("ImageOffset %1, bits 0x%2").arg(k).arg(HexByte(rest)),
                     QStringLiteral("0x%1").arg(HexByte(a[k] & rest)),
                     QStringLiteral("0x%1").arg(HexByte(b[k] & rest))});
            k = end;
            continue;
        }
        others.push_back({Kind::Offset, k, 1, QStringLiteral("Other offsets"),
                          QStringLiteral("ImageOffset %1").arg(k),
                          QStringLiteral("%1 (0x%2)").arg(a[k]).arg(HexByte(a[k])),
                          QStringLiteral("%1 (0x%2)").arg(b[k]).arg(HexByte(b[k]))});
        ++k;
    }
    // Held back until now so that unnamed bytes follow all named differences.
    out.differences.insert(out.differences.end(), others.begin(), others.end());
    return out;
}

int CountDifferences(Image a, Image b)
{
    int n = 0;
    int k = 0;
    while (k < kImageSize) {
        if (a[k] == b[k]) {
            ++k;
            continue;
        }
        ++n;
        if (k < kMapRegionBytes) {
            // A change at byte 101 belongs to the word at 100, so the walk resumes at 102.
            k = k < 2048 ? (k & ~1) + 2 : k + 1;  // fuel cells are words
            continue;
        }
        if (const TableEntry* t = TableAt(k)) {
            k = t->imageOffset + ((k - t->imageOffset) / t->Width() + 1) * t->Width();
            continue;
        }
        const auto entries = EntriesAt(k);
        if (entries.empty()) {
            ++k;
            continue;
        }
        // Takes back the one added above, since a flag byte can hold several differences: two
        // changed check boxes and one unnamed bit count 3.
        --n;  // counted per entry below
        int end = k + 1;
        unsigned namedBits = 0;
        for (const SettingEntry* e : entries) {
            end = std::max(end, e->offset + e->width);
            namedBits |= e->mask != 0 ? e->mask : 0xFFu;
            n += e->Raw(a) != e->Raw(b) ? 1 : 0;
        }
        // However many unnamed bits changed, they count once, like the single line CompareImages
        // gives them.
        n += ((a[k] ^ b[k]) & ~namedBits & 0xFFu) != 0 ? 1 : 0;
        k = end;
    }
    return n;
}

QStringList ImageComparison::Lines() const
{
    // Groups in the order they first appear (ImageOffset order, others last).
    struct Group {
        QString heading;
        Kind kind;
        QStringList items;
    };
    std::vector<Group> groups;
    for (const ImageDifference& d : differences) {
        // Searches all groups, not just the last, so a page whose settings lie apart in the image
        // still gets one heading. The first difference sets the unit word.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const Group& g) { return g.heading == d.group; });
        if (it == groups.end()) {
            groups.push_back({d.group, d.kind, {}});
            // push_back can move the vector's storage, so the iterator is taken anew.
            it = groups.end() - 1;
        }
        // One call with three arguments fills the places in a single pass, so a percent sign
        // inside a name or value is not taken for a placeholder.
        it->items << QStringLiteral("%1: %2 -> %3").arg(d.name, d.before, d.after);
    }
    QStringList lines;
    for (const Group& g : groups) {
        const int n = static_cast<int>(g.items.size());
        lines << QStringLiteral("%1: %2 %3%4")
                     .arg(g.heading)
                     .arg(n)
                     .arg(QLatin1String(UnitOf(g.kind)), QLatin1String(n == 1 ? "" : "s"));
        for (const QString& item : g.items) lines << QStringLiteral("  ") + item;
    }
    return lines;
}
