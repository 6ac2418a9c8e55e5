// MapGeometry: the projection of the 3-D map surface onto the graphic view,
// the colour mask of each quad and the shading of its triangles. Pure
// arithmetic, shared by the drawing code and its tests.
#pragma once

#include "maps/MapModel.h"

struct GraphicGeometry {
    int width = 0;
    int height = 0;
    int kind = Fuel1;
    int lastRpmSite = 16;
    int top = 1;              // value at the top of the value axis, raw map units
    int xStep = 3;            // pixels per RPM site
    int loadShift = 3;        // pixels per load site, both across and up
    double valueScale = 0.0;  // pixels per raw map unit

    // Ignition maps are drawn with high load in front; -1 and 16 draw at the
    // edges.
    int DrawnLoad(int l) const;
    int ProjectX(int r, int l) const;
    int ProjectY(int l, int v) const;
    // Spacing of the value grid: 5° (25 counts) or 0.5 ms (750 counts).
    int ValueUnit() const { return IsIgnitionMap(kind) ? 25 : 750; }
};

GraphicGeometry ComputeGraphicGeometry(const EcuMirror& mirror, int kind, int lastRpmSite,
                                       int width, int height);

enum ColourMask : int {
    MaskBlue = 1,
    MaskGreen = 2,
    MaskRed = 4,
    MaskYellow = MaskRed | MaskGreen,
    MaskGrey = MaskRed | MaskGreen | MaskBlue,
    MaskMagenta = MaskRed | MaskBlue,
};

// Colour of quad (r, l): yellow, grey where a fuel quad is not fully tuned,
// the engine's live row and column while the ECU answers, blue around the
// selection.
int QuadMask(const EcuMirror& mirror, int kind, int r, int l, MapSite liveSite, bool ecuResponding,
             const MapSelection& selection);

struct SurfacePoint {
    double r = 0;
    double l = 0;
    double v = 0;
};

// Brightness 0..1 of a triangle lit from (1, 1, -1) along (r, l, v).
double ShadeLevel(const SurfacePoint& p1, const SurfacePoint& p2, const SurfacePoint& p3);
inline int ShadeIntensity(double level) { return RoundHalfEven(255.0 * level); }
