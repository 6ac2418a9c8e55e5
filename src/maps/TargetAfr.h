// TargetAfr: the target air/fuel table the ECU aims at in closed-loop fuel
// control (20 set points over four engine speeds and five loads), the
// settings it is read against (load scale, open-loop load, oxygen sensor
// type) and the texts and numbers of the "Target AFR" page and the fast
// tuner's target that need no widgets. Reads the one EcuMirror; UI thread.
#pragma once

#include "maps/ClosedLoopSettings.h"  // OpenLoopLoad
#include "mirror/EcuMirror.h"

#include <QString>

constexpr int kAfrTableOffset = 3456;  // 20 u8 cells, AFR x 10, cell = load row x 4 + column
constexpr int kAfrCells = 20;
constexpr int kAfrColumns = 4;                 // 1000, 3000, 5000, 7000 RPM
constexpr int kAfrRows = 5;                    // 0, 25, 50, 75, 100 % of the load scale
constexpr int kOxygenSensorTypeOffset = 4294;  // u8, the Analogue page's "Type:" item index

// Item index of the oxygen sensor chosen on the Analogue page.
int OxygenSensorType(const EcuMirror& mirror);

// Set point k (0..19) as AFR x 10.
int AfrTarget(const EcuMirror& mirror, int cell);

// What a sensor type can measure, AFR x 10: a set point at or below lower is
// richer than can be sensed, at or above upper leaner.
struct AfrSensingRange {
    int lower = 100;
    int upper = 200;
};
AfrSensingRange SensingRangeOf(int sensorType);

// "14.7"; values below 10.0 keep the tens place blank (" 9.5"), as the
// masked edits show them.
QString AfrText(int tenths);
// The tenths of an edit's text "dd.d", or -1 when it is not two digits, a
// point and a digit. Above 25.5 does not fit the byte and is limited to 255.
int ParseAfrText(const QString& text);

// Load row n's label: "  0% (MAP =    0 kPa)" ... with a maximum MAP, the
// fixed "% TPS" texts without.
QString LoadRowText(int maxMap, int row);
QString OpenLoopNoteText(int maxMap, int openLoopLoad);

// The load axis of the graph: step s per grid line and n steps covering M.
struct AfrLoadAxis {
    int step = 10;
    int steps = 10;
};
AfrLoadAxis AfrLoadAxisFor(int loadScale);

// Inputs of one RPM column's sensing check.
struct AfrColumnCheck {
    int column = 0;       // 0..3: 1000, 3000, 5000, 7000 RPM
    int loadScale = 100;  // M
    int openLoopLoad = 0;
    AfrSensingRange range;
    int setPoints[kAfrRows] = {};  // load rows 0..4, AFR x 10
};
// "Warning: 1000 RPM, 0% load, setpoint richer than can be sensed" ..., or
// empty when every set point the engine runs in closed loop can be sensed.
QString AfrWarningText(const AfrColumnCheck& check);
AfrColumnCheck AfrColumnCheckOf(const EcuMirror& mirror, int column);

// The set point at an engine speed and load, bilinear in the table; load is
// in the units of the load scale. The result is AFR x 10, rounded.
int AfrTargetAt(const EcuMirror& mirror, int rpm, int load, int loadScale);
