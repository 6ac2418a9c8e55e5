// Markers: numbered moments a tuner marks while logging. The log file
// keeps its own format; the markers go to a small file beside it - the
// log's name plus ".markers", one "time number" line each (seconds since
// the log began, as its time column) - which the Log Viewer and ostrel-cli
// read when it is there. Widget-free.
#pragma once

#include <QString>

#include <vector>

struct Marker {
    double time = 0.0;
    int number = 0;
    bool operator==(const Marker&) const = default;
};

QString MarkerFileOf(const QString& logPath);
// The markers of a log, in time order; none when the file is not there or
// holds nothing readable (a line that is not "time number" is left out).
std::vector<Marker> ReadMarkers(const QString& logPath);
// Appends a marker and flushes it to the disk; the error text, empty on
// success.
QString AppendMarker(const QString& logPath, const Marker& marker);
// A "Log ..." that starts again over a log starts its markers again too.
void ClearMarkers(const QString& logPath);
