// MapText: the texts of the map views — the grid's cell and header texts, a
// pending entry as the grid shows it, and the graphic's axis labels. Pure
// functions of raw values, so the grid, the graphic and tools agree.
#pragma once

#include "maps/MapModel.h"

#include <QString>

// Milliseconds with three decimals, a space in place of a missing tens digit:
// " 8.500", "12.345".
QString FuelCellText(int raw);
// Degrees with one decimal, padded to six characters: " 12.4 ", "  6.0 ".
QString IgnitionCellText(int raw);
QString MapCellText(int kind, int raw);

// A cell of the selection while digits are being typed (count 0..4 slots).
QString EntryText(int kind, const std::array<char, 5>& digits, int count);

// The load scale both views label a map's rows with: % throttle, or kPa up
// to the maximum MAP. It follows the map's tuning mode (the fuel mode for a
// fuel map, the ignition mode for an ignition map); with no maximum MAP set
// it is throttle.
bool LoadAxisIsThrottle(const EcuMirror& mirror, int kind);

// Load header of the text grid: number and unit without a space ("53kPa", "6%").
QString LoadHeaderText(const EcuMirror& mirror, int kind, int loadSite);
// RPM header of the text grid: " 1500".
QString RpmHeaderText(int rpmStep, int rpmSite);

// Graphic labels; an empty text means no label at that line.
QString GraphicRpmLabel(int rpmStep, int rpmSite);
// The surface's load label at an even load site: "106 kPa" or "13%", on the
// same scale as the grid's headers.
QString GraphicLoadLabel(const EcuMirror& mirror, int kind, int loadSite);
QString GraphicValueLabel(int kind, int k);
