// DataLog: the CSV data log - its 25-column header, one line of live values
// per poll, and the open log file, flushed to the disk line by line so that a
// crash or a power cut keeps every line written so far. Widget-free; the
// main window's "Log ..." and "Stop Log" drive it through DataLogActions,
// ostrel-cli directly. UI thread only.
#pragma once

#include "monitor/LiveText.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>

class TBigECU;

// The header: 25 quoted column names, 8-bit text with the degree sign as the
// byte 0xB0, CR LF.
QByteArray LogHeader();
// One line of live values with CR LF; elapsedMs is the time since the log
// started. Numbers always use "." as the decimal separator.
QByteArray LogLine(const EcuMirror& mirror, const BridgeWords& words, std::uint32_t elapsedMs);
// The line written at a poll while the ECU does not answer: nineteen dashes.
QByteArray SilentLogLine();

// A millisecond counter that wraps at 2^32; the log measures time as the
// unsigned 32-bit difference from its start, so a wrap costs nothing.
using TickSource = std::function<std::uint32_t()>;
std::uint32_t SystemTickMs();

class DataLog {
public:
    explicit DataLog(TickSource ticks = SystemTickMs);

    // Closes a running log, then creates the file (overwriting it) and writes
    // the header. Returns the error text, empty on success; on failure no log
    // is running.
    QString Start(const QString& path);
    void Stop();
    bool IsLogging() const { return file_.isOpen(); }
    const QString& FileName() const { return fileName_; }
    // Lines of values written since Start (the header not counted), and the
    // time since it.
    int Lines() const { return lines_; }
    std::uint32_t ElapsedMs() const { return ticks_() - startTick_; }

    // Appends the line for this poll (the silent line while EcuResponding is
    // clear) when a log is running. A failed write stops the log and returns
    // the error text.
    QString WriteLogLine(const EcuMirror& mirror, const BridgeWords& words);
    QString WriteLogLine(const TBigECU& bridge);

private:
    QString Append(const QByteArray& bytes);

    TickSource ticks_;
    QFile file_;
    QString fileName_;
    std::uint32_t startTick_ = 0;
    int lines_ = 0;
};
