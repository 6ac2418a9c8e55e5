/*
 * Connects the log to the user's actions: choosing a file, starting, marking, stopping and writing
 * a line per poll. DataLog returns error texts and this class shows them through prompts_. Markers
 * are stored apart from the log's lines, under the log's file name, and markers_ numbers them
 * afresh for each log.
 */
#include "monitor/DataLogActions.h"

#include "loganalysis/Markers.h"

#include "link/ECUBridge.h"

DataLogActions::DataLogActions(QWidget* parent, const TBigECU* bridge,
                               std::function<void()> focusMapEditor, FilePrompts prompts,
                               TickSource ticks)
    : parent_(parent), bridge_(bridge), focusMapEditor_(std::move(focusMapEditor)),
      prompts_(std::move(prompts)), log_(std::move(ticks))
{
}

FileDialogSpec DataLogActions::LogDialogSpec()
{
    return {QStringLiteral("Save data log as ..."),
            QStringLiteral("csv"),
            {QStringLiteral("Comma Separated Values (*.csv)"),
             AllFilesFilter(QStringLiteral("All Files"))}};
}

FileDialogSpec DataLogActions::LogDialogSpec(const QDateTime& when)
{
    FileDialogSpec dialog = LogDialogSpec();
    dialog.suggestedName = SuggestedLogName(when);
    return dialog;
}

QString DataLogActions::SuggestedLogName(const QDateTime& when)
{
    return QStringLiteral("ostrel-log-%1.csv")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

void DataLogActions::FocusMapEditor() const
{
    if (focusMapEditor_)
        focusMapEditor_();
}

void DataLogActions::StartLog()
{
    if (!bridge_)
        return;
    // The running log ends before the dialog opens, so cancelling the dialog leaves no log
    // running.
    if (log_.IsLogging())
        StopLog();
    const QString path =
        prompts_.chooseSaveFile(parent_, LogDialogSpec(QDateTime::currentDateTime()));
    if (path.isEmpty()) {
        FocusMapEditor();
        return;
    }
    const QString error = log_.Start(path);
    if (!error.isEmpty()) {
        prompts_.showError(parent_, error);
        return;
    }
    // A log that starts again over a file starts its markers again.
    ClearMarkers(path);
    // Reached only once the new file is open, so a failed start leaves the markers stored for that
    // path alone.
    markers_ = 0;
    FocusMapEditor();
}

QString DataLogActions::Mark()
{
    if (!log_.IsLogging())
        return {};
    // Dividing by 1000.0 keeps the fraction: 12340 ms is stored as 12.34 and shown as 12.3 s.
    const Marker marker{log_.ElapsedMs() / 1000.0, markers_ + 1};
    const QString error = AppendMarker(log_.FileName(), marker);
    if (!error.isEmpty()) {
        prompts_.showError(parent_, error);
        return error;
    }
    // Counted only after the marker is stored, so a failed attempt leaves no gap and the next one
    // takes the same number.
    ++markers_;
    return QStringLiteral("Marker %1 at %2 s").arg(marker.number).arg(marker.time, 0, 'f', 1);
}

void DataLogActions::StopLog()
{
    if (!log_.IsLogging())
        return;
    log_.Stop();
    FocusMapEditor();
}

void DataLogActions::WriteLogLine()
{
    if (!bridge_ || !log_.IsLogging())
        return;
    // A failed write has already stopped the log, so later polls return at the check above and the
    // message does not repeat.
    const QString error = log_.WriteLogLine(*bridge_);
    if (!error.isEmpty())
        prompts_.showError(parent_, error);
}
