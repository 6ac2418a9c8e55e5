// MapOperations: every change the program makes to a tuning map — typed
// values, PgUp/PgDn steps, percentage scaling, interpolation, tuned marks and
// whole-map copies. Each writes the settings image and marks the written
// bytes WritePending, so the next poll cycles send them to the ECU.
#pragma once

#include "maps/MapModel.h"

#include <QString>
#include <vector>

// The common write rule: x rounded (halves to even) and kept within the
// cell's range; a fuel value is stored with bit 0 cleared (untuned), both
// bytes become WritePending; an ignition byte becomes WritePending.
void StoreMapValue(EcuMirror& mirror, int kind, int r, int l, double x);

// Writes raw into every cell of the selection by the common write rule.
void WriteSelection(EcuMirror& mirror, int kind, const MapSelection& sel, int raw);

// PgUp / PgDn: ignition ±5 (±1 fine), fuel ±150 (±15 fine), kept in range.
void StepSelection(EcuMirror& mirror, int kind, const MapSelection& sel, bool up, bool fine);

// Raw value of a typed entry (digit slots, a space counts 0; count slots
// filled), cut to the largest storable value.
int EntryValue(int kind, const std::array<char, 5>& digits, int count);

void ScaleSelection(EcuMirror& mirror, int kind, const MapSelection& sel, double factor);

// Bilinear interpolation from the selection's four corners. Cells are read as
// they are needed, so the inner columns use the edge rows just stored.
void InterpolateSelection(EcuMirror& mirror, int kind, const MapSelection& sel);

// Sets or clears the tuned flag (bit 0 of the low byte) of each selected
// fuel cell; only the low bytes become WritePending. Nothing on an ignition map.
void MarkSelectionTuned(EcuMirror& mirror, int kind, const MapSelection& sel, bool tuned);

// A fuel cell's new raw value, as a correction proposes it.
struct FuelCellValue {
    int r = 0;
    int l = 0;
    int raw = 0;  // tuned flag included
};
// Stores corrected fuel cells as one step named after the map and the
// source ("Fuel 1: 37 cells from drive.csv"): each raw value as given (a
// value corrected from measurements is marked tuned), both bytes
// WritePending. Nothing on an ignition map.
void StoreCorrectedFuelCells(EcuMirror& mirror, int kind, const std::vector<FuelCellValue>& cells,
                             const QString& source);
// A live tune's send: the cells as one closed step "Live tune: N cells",
// both bytes of each WritePending. Nothing on an ignition map; returns the
// cells stored.
int StoreLiveTuneCells(EcuMirror& mirror, int kind, const std::vector<FuelCellValue>& cells);

enum class MapCopy {
    Fuel1ToFuel2,
    Ignition1ToIgnition2,
    Fuel2ToFuel1,
    Ignition2ToIgnition1,
};

// The question asked before the copy.
QString MapCopyQuestion(MapCopy copy);
// Copies the map bytes unchanged (tuned flags included) and marks every
// destination byte WritePending.
void CopyMap(EcuMirror& mirror, MapCopy copy);
