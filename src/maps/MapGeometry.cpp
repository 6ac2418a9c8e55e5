/*
 * Turns map sites and raw values into pixels, and decides the colour and brightness of the
 * surface. ComputeGraphicGeometry fixes the scales once for a view size and map, and the Project
 * functions then apply them to each point. QuadMask and ShadeLevel work without pixels.
 */
#include "maps/MapGeometry.h"

#include <algorithm>
#include <cmath>

int GraphicGeometry::DrawnLoad(int l) const
{
    // Just the real sites are reversed: on an ignition map site 15 is drawn at 0, while -1 and 16
    // clamp to 0 and 15 as on a fuel map.
    const int d = IsIgnitionMap(kind) && l >= 0 && l <= 15 ? 15 - l : l;
    return std::clamp(d, 0, 15);
}

int GraphicGeometry::ProjectX(int r, int l) const
{
    return r * xStep + DrawnLoad(l) * loadShift + 30;
}

int GraphicGeometry::ProjectY(int l, int v) const
{
    return height - DrawnLoad(l) * loadShift - RoundHalfEven(v * valueScale) - 30;
}

GraphicGeometry ComputeGraphicGeometry(const EcuMirror& mirror, int kind, int lastRpmSite,
                                       int width, int height)
{
    GraphicGeometry g;
    g.width = width;
    g.height = height;
    g.kind = kind;
    g.lastRpmSite = std::clamp(lastRpmSite, 1, kRpmSites - 1);
    const int e = std::min(width, height + height / 2);

    int top = 1;
    for (int r = 0; r <= g.lastRpmSite; ++r)
        for (int l = 0; l < kLoadSites; ++l) top = std::max(top, MapValue(mirror, kind, r, l));
    const int unit = g.ValueUnit();
    // Rounds up to a whole grid unit: a fuel maximum of 5200 becomes 7 x 750 = 5250. As top starts
    // at 1, the result is at least one unit and can divide the height below.
    g.top = (top + unit - 1) / unit * unit;

    int xStep = std::max((e - 104) * 2 / 3, 3);
    g.loadShift = std::max((xStep / 2) / 16, 3);
    g.xStep = xStep / (g.lastRpmSite + 1);
    g.valueScale = static_cast<double>(height - g.loadShift * 16 - 30) / g.top;
    return g;
}

int QuadMask(const EcuMirror& mirror, int kind, int r, int l, MapSite liveSite, bool ecuResponding,
             const MapSelection& sel)
{
    int mask = MaskYellow;
    if (!IsIgnitionMap(kind)) {
        // A quad counts as tuned only when all four of its corner cells are.
        const bool tuned = IsTunedFuel(MapValue(mirror, kind, r, l))
                           && IsTunedFuel(MapValue(mirror, kind, r + 1, l))
                           && IsTunedFuel(MapValue(mirror, kind, r, l + 1))
                           && IsTunedFuel(MapValue(mirror, kind, r + 1, l + 1));
        if (!tuned)
            mask = MaskGrey;
    }
    if (ecuResponding) {
        if (r == liveSite.rpm && l == liveSite.load)
            mask = MaskMagenta;
        else if (r == liveSite.rpm)
            mask = MaskRed;
        else if (l == liveSite.load)
            mask = MaskGreen;
    }
    // Tested last, so the selection overrides the live colours. A quad spans two sites each way,
    // hence the - 1: a single selected cell (5, 3) colours quads 4 to 5 by 2 to 3.
    if (r >= sel.minRpm - 1 && r <= sel.maxRpm && l >= sel.minLoad - 1 && l <= sel.maxLoad)
        mask = MaskBlue;
    return mask;
}

double ShadeLevel(const SurfacePoint& p1, const SurfacePoint& p2, const SurfacePoint& p3)
{
    const double ur = p1.r - p2.r, ul = p1.l - p2.l, uv = p1.v - p2.v;
    const double wr = p3.r - p2.r, wl = p3.l - p2.l, wv = p3.v - p2.v;
    const double nr = ul * wv - uv * wl;
    const double nl = uv * wr - ur * wv;
    const double nv = ur * wl - ul * wr;
    const double norm = std::sqrt(nr * nr + nl * nl + nv * nv);
    // Corners on one line have no normal and get middle brightness.
    if (norm == 0.0)
        return 0.5;
    // A flat triangle in the drawing's corner order gives b = 0.577, level 0.789 and intensity
    // 201.
    const double b = -(nr * 1 + nl * 1 + nv * -1) / (norm * std::sqrt(3.0));
    return std::clamp(b / 2 + 0.5, 0.0, 1.0);
}
