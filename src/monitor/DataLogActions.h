// DataLogActions: the File menu's "Log ..." and "Stop Log" and the log line
// that RefreshAll writes last, with the save dialogue and the error box
// around the widget-free DataLog. UI thread only; the main window owns one.
#pragma once

#include "files/FilePrompts.h"
#include "monitor/DataLog.h"

#include <QDateTime>
#include <functional>

class QWidget;
class TBigECU;

class DataLogActions {
public:
    // bridge may be null while none exists; the actions then do nothing.
    DataLogActions(QWidget* parent, const TBigECU* bridge, std::function<void()> focusMapEditor,
                   FilePrompts prompts = FilePrompts::Standard(), TickSource ticks = SystemTickMs);

    // Closes a running log first, then asks for the file. A file that cannot
    // be created is reported and leaves no log running.
    void StartLog();
    void StopLog();
    // F8 while logging: the next numbered marker at the log's time now,
    // beside the log (LOG.csv.markers). Returns "Marker 3 at 12.4 s", or
    // the error text (also shown in the error box); empty when no log runs.
    QString Mark();
    // The last step of RefreshAll. A failed write is reported once and ends
    // the log, so the status line drops " (logging)".
    void WriteLogLine();
    bool IsLogging() const { return log_.IsLogging(); }

    const DataLog& Log() const { return log_; }
    void SetPrompts(FilePrompts prompts) { prompts_ = std::move(prompts); }

    // The save dialogue; it proposes a name with the date and time of when
    // (SuggestedLogName), so one log does not overwrite the last.
    static FileDialogSpec LogDialogSpec(const QDateTime& when);
    static FileDialogSpec LogDialogSpec();
    // "ostrel-log-2025-03-14-091502.csv": sorts by time, and holds no
    // character a file name may not have on any system.
    static QString SuggestedLogName(const QDateTime& when);

private:
    void FocusMapEditor() const;

    QWidget* parent_;
    const TBigECU* bridge_;
    std::function<void()> focusMapEditor_;
    FilePrompts prompts_;
    DataLog log_;
    int markers_ = 0;
};
