// MapColours: the colours of the map views, in one place so the drawing code
// and its pixel tests agree.
#pragma once

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace MapColours {

inline QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }

inline const QColor kSelection{0xA0, 0xA0, 0xA4};       // medium grey
inline const QColor kSelectionEntry{0x00, 0x80, 0x80};  // teal: digits being typed
inline const QColor kTraced{0xFF, 0x00, 0x00};
inline const QColor kCell{0xFF, 0xFF, 0xFF};
inline const QColor kText{0x00, 0x00, 0x00};
inline const QColor kTunedText{0x00, 0x80, 0x00};
inline const QColor kEntryText{0xFF, 0xFF, 0xFF};

}  // namespace MapColours
