// MapColours: the colours of the map views, in one place so the drawing code
// and its pixel tests agree.
#pragma once

#include "maps/MapGeometry.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace MapColours {

inline QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }

inline const QColor kSelection{0xA0, 0xA0, 0xA4};       // medium grey
inline const QColor kSelectionEntry{0x00, 0x80, 0x80};  // teal: digits being typed
// A light red and a dark green: a tuned cell the engine has run on still
// reads clearly, as does black on either background.
inline const QColor kTraced{0xFF, 0xA0, 0xA0};
inline const QColor kCell{0xFF, 0xFF, 0xFF};
inline const QColor kText{0x00, 0x00, 0x00};
inline const QColor kTunedText{0x00, 0x64, 0x00};
inline const QColor kEntryText{0xFF, 0xFF, 0xFF};

// A surface triangle: the channels of the quad's colour mask at the
// triangle's shade intensity (0..255).
inline QColor SurfaceColour(int mask, int intensity)
{
    return {mask & MaskRed ? intensity : 0, mask & MaskGreen ? intensity : 0,
            mask & MaskBlue ? intensity : 0};
}

// The intensity of a level part of the surface.
inline int FlatShade() { return ShadeIntensity(ShadeLevel({0, 0, 0}, {0, 1, 0}, {1, 0, 0})); }

}  // namespace MapColours
