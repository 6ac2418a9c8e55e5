/*
 * Turns map cells into image offsets and back, and engine readings into sites on the two axes.
 * MapCellOffset holds the layout that MapValue reads through, and DescribeMapCell works out its
 * inverse with the same constants, so a change to one needs the other. The site functions differ
 * in their limits: LiveQuad truncates and clamps, while CurrentLoadSite and TraceRpmSite round and
 * leave the range to the caller.
 */
#include "maps/MapModel.h"

#include <algorithm>
#include <cmath>

QString MapName(int kind)
{
    switch (kind) {
    case Fuel1:
        return QStringLiteral("Fuel 1");
    case Ignition1:
        return QStringLiteral("Ignition 1");
    case Fuel2:
        return QStringLiteral("Fuel 2");
    case Ignition2:
        return QStringLiteral("Ignition 2");
    default:
        return {};
    }
}

// Each RPM site is a row of 16 load cells, so a fuel row takes 32 bytes and an ignition row 16.
// Ignition 1 at r = 3, l = 5 is 2048 + 48 + 5 = 2101. The indices are not checked: l = 16 lands in
// the next row.
int MapCellOffset(int kind, int r, int l)
{
    switch (kind) {
    case Fuel1:
        return r * 32 + l * 2;
    case Ignition1:
        return 2048 + r * 16 + l;
    case Fuel2:
        return 1024 + r * 32 + l * 2;
    case Ignition2:
        return 2560 + r * 16 + l;
    default:
        return -1;
    }
}

int MapValue(const EcuMirror& mirror, int kind, int r, int l)
{
    const int k = MapCellOffset(kind, r, l);
    if (k < 0)
        return 0;
    return IsIgnitionMap(kind) ? mirror.Byte(k) : mirror.Word(k);
}

int RoundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }

int ValidRpmStep(int step) { return (step == 200 || step == 250 || step == 300) ? step : 500; }

int LoadFullScale(const EcuMirror& mirror)
{
    const int maxMap = mirror.Word(kMaxMapOffset);
    return maxMap != 0 ? maxMap : 100;
}

bool LoadOnMapScale(int fuelTuneMode, int kind)
{
    const int mode = fuelTuneMode;
    if (mode == 0 || mode == 9 || mode > 12)
        return true;
    if (mode == 7 || mode == 10)
        return false;
    return !IsMap2(kind);
}

int CurrentLoadSite(const EcuMirror& mirror, int kind)
{
    const int mode = mirror.Byte(kFuelTuneModeOffset);
    const bool mapScale = LoadOnMapScale(mode, kind);

    const int maxMap = mirror.Word(kMaxMapOffset);
    double value;
    double full;
    if (mapScale && maxMap != 0) {
        full = maxMap;
        // A reading of kNoMap counts as full scale, which gives site 15. With a maximum of 250, a
        // reading of 100 gives site 6.
        value = mirror.Live.MapKpa == LiveBlock::kNoMap ? full : mirror.Live.MapKpa;
    } else {
        full = 100;
        value = mirror.Live.TpsPercent == LiveBlock::kNoByte ? 100 : mirror.Live.TpsPercent;
    }
    return RoundHalfEven(value * 15.0 / full);
}

MapSite LiveQuad(const EcuMirror& mirror, int rpmStep)
{
    const int step = rpmStep > 0 ? rpmStep : 500;
    const int maxMap = mirror.Word(kMaxMapOffset);
    const int load =
        maxMap != 0 ? mirror.Live.MapKpa * 15 / maxMap : mirror.Live.TpsPercent * 15 / 100;
    // A quad needs a further site on both axes, so the limits are one below the last sites, 31 and
    // 15.
    return {std::clamp(mirror.Live.Rpm / step, 0, 30), std::clamp(load, 0, 14)};
}

int TraceRpmSite(int rpm, int rpmStep)
{
    return RoundHalfEven(static_cast<double>(rpm) / (rpmStep > 0 ? rpmStep : 500));
}

MapSelection MapEditorState::GetSelection() const
{
    return {std::min(Cursor.rpm, Anchor.rpm), std::min(Cursor.load, Anchor.load),
            std::max(Cursor.rpm, Anchor.rpm), std::max(Cursor.load, Anchor.load)};
}

std::optional<MapCellInfo> DescribeMapCell(std::span<const std::uint8_t, kImageSize> image, int k)
{
    if (k < 0 || k >= kMapRegionBytes)
        return std::nullopt;
    MapCellInfo info;
    if (k < 2048) {
        info.kind = k < 1024 ? Fuel1 : Fuel2;
        // Dropping bit 0 lets both bytes of a fuel word name one cell: k = 1059 gives rel 34, so
        // RPM site 1 and load site 1 of Fuel 2.
        const int rel = (k % 1024) & ~1;
        info.rpmSite = rel / 32;
        info.loadSite = (rel % 32) / 2;
        const int at = (k & ~1);
        info.raw = image[at] | (image[at + 1] << 8);
        const int t = FuelMicros(info.raw);
        info.valueText =
            QStringLiteral("%1.%2 ms").arg(t / 1000).arg(t % 1000, 3, 10, QLatin1Char('0'));
        if (IsTunedFuel(info.raw))
            info.valueText += QStringLiteral(" tuned");
    } else {
        info.kind = k < 2560 ? Ignition1 : Ignition2;
        const int rel = (k - 2048) % 512;
        info.rpmSite = rel / 16;
        info.loadSite = rel % 16;
        info.raw = image[k];
        // Five counts make a degree: raw 62 is 12 whole degrees and 2 * 2 tenths, 12.4°.
        info.valueText = QStringLiteral("%1.%2°").arg(info.raw / 5).arg((info.raw % 5) * 2);
    }
    info.mapName = MapName(info.kind);
    return info;
}
