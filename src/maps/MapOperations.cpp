/*
 * Turns edits of the tuning maps into byte and word stores on the EcuMirror, each carrying an edit
 * name. Typed, stepped, scaled and interpolated values pass through StoreMapValue, which rounds,
 * limits and clears a fuel cell's tuned flag. Tuned marks, corrected and live-tuned cells and map
 * copies go to the mirror directly, because there bit 0 is part of what is stored. The mirror is
 * the only shared state, so a loop that reads cells sees what its earlier stores left.
 */
#include "maps/MapOperations.h"

#include "mirror/EditHistory.h"

#include <algorithm>
#include <cmath>

void StoreMapValue(EcuMirror& mirror, int kind, int r, int l, double x)
{
    const int k = MapCellOffset(kind, r, l);
    if (k < 0)
        return;
    // The limit comes before the narrowing casts below, so a value past the range sticks at its
    // end instead of wrapping: 260 on an ignition map stores 255.
    const int v = std::clamp(RoundHalfEven(x), 0, MapMaxValue(kind));
    const EditName cell{EditKind::MapCell, MapName(kind)};
    if (IsIgnitionMap(kind))
        mirror.StoreByte(k, static_cast<std::uint8_t>(v), cell);
    else
        mirror.StoreWord(k, static_cast<std::uint16_t>(v & 0xFFFE), cell);
}

void WriteSelection(EcuMirror& mirror, int kind, const MapSelection& sel, int raw)
{
    for (int r = sel.minRpm; r <= sel.maxRpm; ++r)
        for (int l = sel.minLoad; l <= sel.maxLoad; ++l) StoreMapValue(mirror, kind, r, l, raw);
}

void StepSelection(EcuMirror& mirror, int kind, const MapSelection& sel, bool up, bool fine)
{
    // Raw counts: 150 on a fuel map is 0.1 ms and 15 is 0.01 ms; 5 on an ignition map is 1° and 1
    // is 0.2°.
    int step = IsIgnitionMap(kind) ? (fine ? 1 : 5) : (fine ? 15 : 150);
    if (!up)
        step = -step;
    for (int r = sel.minRpm; r <= sel.maxRpm; ++r)
        for (int l = sel.minLoad; l <= sel.maxLoad; ++l)
            StoreMapValue(mirror, kind, r, l, MapValue(mirror, kind, r, l) + step);
}

int EntryValue(int kind, const std::array<char, 5>& digits, int n)
{
    auto d = [&](int i) { return digits[i] & 0x0F; };  // a space counts 0
    if (IsIgnitionMap(kind)) {
        // A lone digit is whole degrees; a second one moves the first to the tens. Slots "124"
        // give 50 + 10 + 2 = 62 counts, which is 12.4°.
        int v = n == 1 ? d(0) * 5 : d(0) * 50 + d(1) * 5;
        if (n >= 3)
            v += d(2) / 2;  // tenths on the 0.2° grid, truncated
        return std::min(v, kIgnitionMax);
    }
    // t gathers microseconds, the slots running from tens of milliseconds down to hundredths.
    int t;
    if (n == 1) {
        t = d(0) * 1000;
    } else {
        t = d(0) * 10000 + d(1) * 1000;
        if (n >= 3)
            t += d(2) * 100;
        if (n >= 4)
            t += d(3) * 10;
        if (n == 5)
            t += d(4);
    }
    // Inverse of FuelMicros at 2/3 µs a count: slots " 85" make 8500 µs and so 12750. The mask
    // leaves the entry untuned and the largest result 65534.
    return std::min(t * 3 / 2, kFuelMax) & 0xFFFE;
}

void ScaleSelection(EcuMirror& mirror, int kind, const MapSelection& sel, double factor)
{
    for (int r = sel.minRpm; r <= sel.maxRpm; ++r)
        for (int l = sel.minLoad; l <= sel.maxLoad; ++l) {
            // Limited while still a double, since rounding to int comes first in StoreMapValue and
            // a large factor could exceed what an int holds.
            const double x = std::clamp(MapValue(mirror, kind, r, l) * factor, 0.0,
                                        static_cast<double>(MapMaxValue(kind)));
            StoreMapValue(mirror, kind, r, l, x);
        }
}

void InterpolateSelection(EcuMirror& mirror, int kind, const MapSelection& sel)
{
    const int r0 = sel.minRpm, r1 = sel.maxRpm, l0 = sel.minLoad, l1 = sel.maxLoad;
    auto value = [&](int r, int l) { return static_cast<double>(MapValue(mirror, kind, r, l)); };
    for (int a = r0; a <= r1; ++a) {
        // A selection one site wide has nothing to blend along this axis, and the weight would
        // divide by zero.
        if (r1 != r0) {
            // t is the weight of the r0 end. Between 1000 at site 4 and 1300 at site 7, site 5 has
            // t = 2/3 and gets 1100. At the ends t is 1 or 0, so corners keep their value apart
            // from the tuned flag.
            const double t = static_cast<double>(r1 - a) / (r1 - r0);
            StoreMapValue(mirror, kind, a, l0, value(r0, l0) * t + (1 - t) * value(r1, l0));
            StoreMapValue(mirror, kind, a, l1, value(r0, l1) * t + (1 - t) * value(r1, l1));
        }
        if (l1 != l0) {
            for (int i = l0; i <= l1; ++i) {
                const double t = static_cast<double>(l1 - i) / (l1 - l0);
                StoreMapValue(mirror, kind, a, i, value(a, l0) * t + (1 - t) * value(a, l1));
            }
        }
    }
}

void MarkSelectionTuned(EcuMirror& mirror, int kind, const MapSelection& sel, bool tuned)
{
    // Also keeps the -1 offset of a kind that is no map from reaching the mirror.
    if (IsIgnitionMap(kind) || !IsMapKind(kind))
        return;
    for (int r = sel.minRpm; r <= sel.maxRpm; ++r)
        for (int l = sel.minLoad; l <= sel.maxLoad; ++l) {
            const int k = MapCellOffset(kind, r, l);
            const std::uint8_t low = mirror.Byte(k);
            mirror.StoreByte(k, static_cast<std::uint8_t>(tuned ? (low | 1) : (low & 0xFE)),
                             {EditKind::MapCell, MapName(kind)});
        }
}

void StoreCorrectedFuelCells(EcuMirror& mirror, int kind, const std::vector<FuelCellValue>& cells,
                             const QString& source)
{
    // Leaving on an empty list before the source is recorded means no source is noted without
    // cells to go with it.
    if (IsIgnitionMap(kind) || !IsMapKind(kind) || cells.empty())
        return;
    RecordEditSource(mirror, source);
    for (const FuelCellValue& c : cells) {
        const int k = MapCellOffset(kind, c.r, c.l);
        if (k < 0)
            continue;
        // Unlike StoreMapValue, bit 0 is not masked: a raw 1501 stays 1501, tuned.
        mirror.StoreWord(k, static_cast<std::uint16_t>(std::clamp(c.raw, 0, kFuelMax)),
                         {EditKind::MapCell, MapName(kind)});
    }
}

int StoreLiveTuneCells(EcuMirror& mirror, int kind, const std::vector<FuelCellValue>& cells)
{
    if (IsIgnitionMap(kind) || !IsMapKind(kind) || cells.empty())
        return 0;
    int stored = 0;
    for (const FuelCellValue& c : cells) {
        const int k = MapCellOffset(kind, c.r, c.l);
        if (k < 0)
            continue;
        mirror.StoreWord(k, static_cast<std::uint16_t>(std::clamp(c.raw, 0, kFuelMax)),
                         {EditKind::MapCell, QStringLiteral("Live tune")});
        // Counts stores, so a cell listed twice counts twice and holds the later value.
        ++stored;
    }
    // One step of its own, whatever else this event stores.
    if (mirror.History)
        mirror.History->CloseStep();
    return stored;
}

namespace {

// Byte ranges as ImageOffsets: a fuel map takes 512 cells of two bytes, an ignition map 512 of
// one. toKind names the edit and sets the cell width.
struct CopyRanges {
    int from;
    int to;
    int count;
    int toKind;
};

CopyRanges RangesOf(MapCopy copy)
{
    switch (copy) {
    case MapCopy::Fuel1ToFuel2:
        return {0, 1024, 1024, Fuel2};
    case MapCopy::Ignition1ToIgnition2:
        return {2048, 2560, 512, Ignition2};
    case MapCopy::Fuel2ToFuel1:
        return {1024, 0, 1024, Fuel1};
    case MapCopy::Ignition2ToIgnition1:
        return {2560, 2048, 512, Ignition1};
    }
    // A zero count makes CopyMap store nothing.
    return {0, 0, 0, Fuel1};
}

}  // namespace

QString MapCopyQuestion(MapCopy copy)
{
    switch (copy) {
    case MapCopy::Fuel1ToFuel2:
        return QStringLiteral("Are you sure you want to copy fuel map 1 into fuel map 2?");
    case MapCopy::Ignition1ToIgnition2:
        return QStringLiteral("Are you sure you want to copy ignition map 1 into ignition map 2?");
    case MapCopy::Fuel2ToFuel1:
        return QStringLiteral("Are you sure you want to copy fuel map 2 into fuel map 1?");
    case MapCopy::Ignition2ToIgnition1:
        return QStringLiteral("Are you sure you want to copy ignition map 2 into ignition map 1?");
    }
    return {};
}

void CopyMap(EcuMirror& mirror, MapCopy copy)
{
    const CopyRanges c = RangesOf(copy);
    const int cellWidth = IsIgnitionMap(c.toKind) ? 1 : 2;
    const EditName cell{EditKind::MapCell, MapName(c.toKind)};
    // One store per cell keeps both bytes of a fuel word together. Source and destination never
    // overlap, so reading from the image being written is sound.
    for (int i = 0; i < c.count; i += cellWidth)
        mirror.Store(c.to + i, std::span(mirror.SettingsImage().data() + c.from + i, cellWidth),
                     cell);
}
