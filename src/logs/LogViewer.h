// LogViewer (TLogViewer): the Windows menu's "Log Viewer" - Ostrel's data
// logs as stacked time plots of chosen columns with one shared time cursor,
// the values of every column at the cursor, zoom and pan by mouse wheel, drag
// and keys, every pixel column's min and max from the whole log, and a log
// that is being written followed as its lines arrive, and its markers as
// numbered lines (M, Shift+M step from one to the next). Several logs may be
// open; one is shown at a time. UI thread only.
#pragma once

#include "loganalysis/Channels.h"
#include "loganalysis/Markers.h"
#include "logs/LogCells.h"
#include "logs/LogEnvelope.h"
#include "logs/LogFile.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QElapsedTimer;
class QComboBox;
class QCPAxisRect;
class QCPGraph;
class QCPItemStraightLine;
class QCPItemText;
class QCPRange;
class QCustomPlot;
class QLabel;
class LogAnalysisPanel;
class QProgressBar;
class QTabWidget;
class QTableWidget;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

struct LogViewerPrompts {
    // The logs chosen in an open dialogue; empty when cancelled.
    std::function<QStringList(QWidget* parent)> chooseLogs;
    // The application's standard error box.
    std::function<void(QWidget* parent, const QString& text)> showError;
    static LogViewerPrompts Standard();
};

class TLogViewer : public QWidget {
    Q_OBJECT
public:
    // runningLog: the file of the log being written now, empty when none.
    explicit TLogViewer(std::function<QString()> runningLog, QWidget* parent = nullptr,
                        LogViewerPrompts prompts = LogViewerPrompts::Standard());
    ~TLogViewer() override;

    // Windows menu "Log Viewer": shows the window in front.
    void ShowLogViewer();

    // Opens a log and shows it; follow: take its lines as they are written.
    // Returns the error text (also shown in the error box), empty on success.
    QString OpenLog(const QString& path, bool follow = false);
    // The same on a worker thread, with a progress bar: the window goes on
    // handling input and painting while a long log is read. Logs asked for
    // while one is read wait their turn; an error shows in the error box.
    void OpenLogInBackground(const QString& path);
    bool Opening() const { return opening_ != nullptr; }
    QProgressBar* OpenProgress() const { return progress_; }
    // "Open ..." (in the background) and "Running Log".
    void OpenClick();
    void RunningLogClick();
    // Reads what a followed log has gained; the follow timer calls it.
    void FollowTick();

    // What the window shows, for tests and benchmarks.
    int LogCount() const { return static_cast<int>(logs_.size()); }
    // The library's math channels are columns too (kLogColumns and on):
    // listed after the log's own, plotted, compared and valued at the
    // cursor like them. The library changed (the Scatter and Cells page's
    // Apply): every open log makes them again.
    void LibraryChanged();
    // Told after the library changed (the Tuning page's log over the map
    // makes its channels again).
    void SetChannelsChanged(std::function<void()> changed)
    {
        channelsChanged_ = std::move(changed);
    }
    QString ColumnLabel(int column) const;
    const LogData* ShownLog() const;
    std::vector<int> PlottedColumns() const;
    void SetPlottedColumns(const std::vector<int>& columns);
    double CursorTime() const { return cursor_; }
    // The shown log's markers (LOG.csv.markers), and M / Shift+M: the
    // cursor to the next / the previous one.
    std::vector<Marker> Markers() const;
    void StepMarker(int direction);
    void SetCursorTime(double t);
    QString ValueAtCursor(int column) const;
    void SetTimeRange(double t0, double t1);
    double ViewStart() const;
    double ViewEnd() const;
    bool Following() const;
    QCustomPlot* Plot() const { return plot_; }
    // "Scatter and Cells": the shown log's scatter, cell table and math
    // channels; a cell chosen there marks its samples in the time plots.
    LogAnalysisPanel* Analysis() const { return analysis_; }
    QTabWidget* Pages() const { return pages_; }
    // The map axes of the cell table and the scatter's grid (the tune's).
    void SetAxesSource(std::function<MapAxes()> axes);
    // Rows drawn as dots over the time plots (empty: none).
    void MarkRows(const std::vector<char>& rows);
    int MarkedRowCount() const;

    // Two logs compared: log B (another open log, -1 none) drawn over the
    // shown one, each column of both on one y range, B shifted by
    // CompareShift seconds ("[" and "]" nudge it by 0.1 s, with Shift by
    // 1 s; "Align at Cursor" lines B's own cursor up with this one's); the
    // "Compare" page's table gives both logs' statistics of the plotted
    // columns.
    void SetCompareLog(int index);
    int CompareLog() const { return compare_; }
    void SetCompareShift(double seconds);
    double CompareShift() const { return shiftB_; }
    void AlignAtCursor();
    QTableWidget* CompareTable() const { return compareTable_; }

    // Playback: the cursor runs through the shown log at 0.25x to 8x (the
    // speed choice; P or "Play" starts and stops it) and the sink is told
    // each row it passes (-1 when playback stops), so that the map's trace
    // and the gauges move as if the engine ran.
    void SetPlaybackSink(std::function<void(const LogData&, int row)> sink)
    {
        playbackSink_ = std::move(sink);
    }
    void Play(bool on);
    bool Playing() const { return playing_; }
    void SetPlaybackSpeed(double speed);
    double PlaybackSpeed() const { return speed_; }
    // One step of playback for wallSeconds of the wall clock (the timer's
    // step; tests call it directly).
    void PlaybackStep(double wallSeconds);
    QPushButton* PlayButton() const { return playButton_; }
    QTreeWidget* ColumnList() const { return columns_; }
    QString StatusText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct OpenLogState;
    struct PlotRow {
        int column = 0;
        QCPAxisRect* rect = nullptr;
        QCPGraph* graph = nullptr;
        QCPItemStraightLine* cursor = nullptr;
        QCPItemText* label = nullptr;
        QCPGraph* marks = nullptr;  // a chosen cell's samples
        QCPGraph* other = nullptr;  // the compared log's column
    };

    struct PendingOpen;
    OpenLogState* Shown() const;
    void StartNextOpen();
    void FinishOpen();
    // Takes a read log into the window.
    void AddLog(std::unique_ptr<OpenLogState> state);
    void ShowLog(int index);
    void RebuildPlots();
    void UpdatePoints();
    void UpdateCursor();
    void UpdateStatus();
    void TimeRangeChanged(const QCPRange& range);
    void ColumnItemChanged(QTreeWidgetItem* item, int column);
    void Zoom(double factor, double around);
    void Pan(double fraction);
    void MoveCursorRows(int rows);
    void FitAll();
    double PixelTime(int x) const;
    void PlotMousePress(QMouseEvent* event);
    void PlotMouseRelease(QMouseEvent* event);
    QString FormatValue(int column, double v) const;
    void FillChannelItems();

    std::function<QString()> runningLog_;
    LogViewerPrompts prompts_;
    std::vector<std::unique_ptr<OpenLogState>> logs_;
    int shown_ = -1;
    std::vector<PlotRow> rows_;
    double cursor_ = 0.0;
    bool syncing_ = false;
    QPoint pressAt_;

    QPushButton* openButton_ = nullptr;
    QPushButton* runningButton_ = nullptr;
    QComboBox* logChoice_ = nullptr;
    QCheckBox* follow_ = nullptr;
    QLabel* status_ = nullptr;
    QCustomPlot* plot_ = nullptr;
    QTreeWidget* columns_ = nullptr;
    QTimer* followTimer_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    std::unique_ptr<PendingOpen> opening_;
    QTabWidget* pages_ = nullptr;
    LogAnalysisPanel* analysis_ = nullptr;
    bool analysisStale_ = false;  // the shown log grew since the panel took it
    std::vector<char> marked_;
    void UpdateMarks();
    void UpdateCompareTable();
    void FillCompareChoice();
    int compare_ = -1;
    double shiftB_ = 0.0;
    QComboBox* compareChoice_ = nullptr;
    QPushButton* alignButton_ = nullptr;
    QTableWidget* compareTable_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QComboBox* speedChoice_ = nullptr;
    QTimer* playTimer_ = nullptr;
    QElapsedTimer* playClock_ = nullptr;
    bool playing_ = false;
    double speed_ = 1.0;
    int playedRow_ = -1;
    std::function<void(const LogData&, int)> playbackSink_;
    QStringList waiting_;               // logs to open after the one being read
    std::vector<ChannelDef> channels_;  // the library's, made into every open log
    std::function<void()> channelsChanged_;
};
