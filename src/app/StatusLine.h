// StatusLine: the texts of the main window's status line and ECU information
// label, computed from the mirror's link flags and pending count.
#pragma once

#include <QString>
#include <cstdint>

// "No port open", "No ECU connected", "ECU connected", "Reading settings (p%)"
// and so on; p = 100 - PendingCount * 100 div 8192.
QString StatusText(std::uint32_t linkFlags, int pendingCount);

// While a log runs: "Logging to drive.csv: 12 min 30 s, 7,500 lines" (the
// file's name without its folder).
QString LoggingText(const QString& path, std::uint32_t elapsedMs, int lines);

// "Vardex v" + the ECU version while the ECU answers, empty otherwise.
QString EcuInfoText(std::uint32_t linkFlags, int ecuVersion);

// Added to the status line after an edit was dropped because its setting is
// still being read from the ECU, until no read is pending.
QString EditWhileReadingText();
// Appended after an Undo that met settings whose value before the step was
// still to be read from the ECU: they are read again instead of put back.
QString UndoNotTakenBackText(int settings);
