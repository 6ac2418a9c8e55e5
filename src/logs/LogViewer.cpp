/*
 * Opens logs, draws the ticked columns as stacked plots over one time range, and follows, compares
 * and plays them back. A log is read on a worker thread or, for the running log, at once; both
 * ways end in AddLog and ShowLog, which has RebuildPlots make the plots anew. From there
 * UpdatePoints refills the curves for the visible range, and UpdateCursor the values. shown_ and
 * compare_ are indexes into logs_ and must be corrected whenever a log is removed. Apart from the
 * read itself, all of this runs on the window's thread.
 */
#include "logs/LogViewer.h"

#include "files/FilePrompts.h"
#include "loganalysis/CellTable.h"
#include "loganalysis/LogAnalysisPanel.h"
#include "loganalysis/Markers.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kFollowPeriodMs = 500;
// The columns shown when a log opens: speed, load, mixture and its trim.
const std::vector<int> kFirstColumns = {kLogRpm, kLogMap, kLogAfr, kLogTrim};
const QColor kPlotColours[] = {QColor(0, 0, 170),   QColor(170, 0, 0),   QColor(0, 120, 0),
                               QColor(140, 0, 140), QColor(0, 120, 140), QColor(150, 90, 0)};

// Serves FormatValue, and so the column list and the plot labels. The Compare table writes two
// decimals for every column.
int Decimals(int column)
{
    if (column >= kLogColumns)
        return 2;  // a math channel
    switch (column) {
    case kLogTime:
    case kLogVvt1:
    case kLogVvt2:
        return 2;
    case kLogAfr:
    case kLogBatt:
    case kLogIgn:
        return 1;
    case kLogInj:
        return 3;
    default:
        return 0;
    }
}

}  // namespace

// The follower and the envelopes keep a pointer to data, so a state must stay at one address;
// logs_ therefore holds it by unique_ptr. They are declared after data and so are destroyed before
// it.
struct TLogViewer::OpenLogState {
    QString path;
    LogData data;
    std::vector<Marker> markers;  // from the file beside the log
    std::unique_ptr<LogFollower> follower;
    // Per column and channel, made when first drawn.
    std::vector<std::unique_ptr<LogEnvelope>> envelopes;
    std::vector<ChannelDef> channelDefs;  // what data.channels were made from
    bool follow = false;
    double viewStart = 0.0;
    double viewEnd = 1.0;
    double cursor = 0.0;

    // Fills the list up to the column asked for: column 9 on an empty list makes ten slots, nine
    // of them null. The envelope itself stays put when the list grows, but a channel's envelope
    // ends with the next MakeChannels.
    LogEnvelope& Envelope(int column)
    {
        if (static_cast<int>(envelopes.size()) <= column)
            envelopes.resize(static_cast<std::size_t>(column) + 1);
        if (!envelopes[column])
            envelopes[column] = std::make_unique<LogEnvelope>(&data, column);
        return *envelopes[column];
    }
    // Makes the math channels again (a channel's values may change where
    // rows arrive, a shift looks ahead) and forgets their envelopes.
    void MakeChannels(const std::vector<ChannelDef>& channels)
    {
        channelDefs = channels;
        // Returns early only when there are neither old nor new channels. A library that has
        // become empty must still go through ComputeChannels, so that the old channels leave the
        // log.
        if (channels.empty() && data.channels.empty())
            return;
        ComputeChannels(&data, channels);
        // The log's own columns come first and do not depend on the channels, so their envelopes
        // are kept.
        if (envelopes.size() > kLogColumns)
            envelopes.resize(kLogColumns);
    }
    double First() const { return data.RowCount() ? data.time.front() : 0.0; }
    double Last() const { return data.RowCount() ? data.time.back() : 0.0; }
};

// A log being read on a worker thread: the state it fills, the bytes read
// so far and the file's size for the progress bar.
struct TLogViewer::PendingOpen {
    std::unique_ptr<OpenLogState> state;
    // Written by the worker while the progress timer reads it, hence atomic.
    std::atomic<qint64> bytes{0};
    qint64 size = 1;
    QFutureWatcher<QString> watcher;
};

LogViewerPrompts LogViewerPrompts::Standard()
{
    LogViewerPrompts p;
    p.chooseLogs = [](QWidget* parent) {
        return QFileDialog::getOpenFileNames(parent, QStringLiteral("Open Log"), QString(),
                                             QStringLiteral("Comma Separated Values (*.csv);;")
                                                 + AllFilesFilter(QStringLiteral("All Files")));
    };
    p.showError = FilePrompts::Standard().showError;
    return p;
}

// runningLog gives the path of the log being written, or an empty string when there is none; the
// function itself may be empty too.
TLogViewer::TLogViewer(std::function<QString()> runningLog, QWidget* parent,
                       LogViewerPrompts prompts)
    : QWidget(parent, Qt::Window), runningLog_(std::move(runningLog)), prompts_(std::move(prompts))
{
    setObjectName(QStringLiteral("LogViewer"));
    setWindowTitle(QStringLiteral("Log Viewer"));
    resize(1100, 700);

    openButton_ = new QPushButton(QStringLiteral("Open ..."), this);
    openButton_->setObjectName(QStringLiteral("OpenLogButton"));
    runningButton_ = new QPushButton(QStringLiteral("Running Log"), this);
    runningButton_->setObjectName(QStringLiteral("RunningLogButton"));
    runningButton_->setToolTip(QStringLiteral("Show the log being written now and follow it"));
    logChoice_ = new QComboBox(this);
    logChoice_->setObjectName(QStringLiteral("LogChoice"));
    logChoice_->setMinimumContentsLength(24);
    follow_ = new QCheckBox(QStringLiteral("Follow"), this);
    follow_->setObjectName(QStringLiteral("FollowLog"));
    follow_->setToolTip(QStringLiteral("Take the log's new lines as they are written"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("LogStatus"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("LogOpenProgress"));
    progress_->setRange(0, 1000);
    progress_->setMaximumWidth(160);
    progress_->setTextVisible(false);
    progress_->hide();
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(50);
    // The bar counts in thousandths: 3 MB read of 12 MB gives 250. The timer may fire with no job
    // left, so opening_ is tested.
    connect(progressTimer_, &QTimer::timeout, this, [this] {
        if (opening_)
            progress_->setValue(static_cast<int>(opening_->bytes.load() * 1000 / opening_->size));
    });

    auto* top = new QHBoxLayout;
    top->addWidget(openButton_);
    top->addWidget(runningButton_);
    top->addWidget(new QLabel(QStringLiteral("Log:"), this));
    top->addWidget(logChoice_);
    top->addWidget(follow_);
    compareChoice_ = new QComboBox(this);
    compareChoice_->setObjectName(QStringLiteral("CompareChoice"));
    compareChoice_->setMinimumContentsLength(12);
    compareChoice_->setToolTip(QStringLiteral(
        "Another open log drawn over this one; [ and ] shift it by 0.1 s (Shift: 1 s)"));
    alignButton_ = new QPushButton(QStringLiteral("Align at Cursor"), this);
    alignButton_->setObjectName(QStringLiteral("AlignAtCursor"));
    alignButton_->setToolTip(
        QStringLiteral("Shift the compared log so that its own cursor lies at this one's"));
    playButton_ = new QPushButton(QStringLiteral("Play"), this);
    playButton_->setObjectName(QStringLiteral("PlayLog"));
    playButton_->setCheckable(true);
    playButton_->setToolTip(QStringLiteral(
        "Play the log from the cursor (P): the map's trace and the gauges move as if the engine "
        "ran"));
    speedChoice_ = new QComboBox(this);
    speedChoice_->setObjectName(QStringLiteral("PlaySpeed"));
    for (double v : {0.25, 0.5, 1.0, 2.0, 4.0, 8.0})
        speedChoice_->addItem(QStringLiteral("%1\u00D7").arg(v), v);
    // Setting the index in code does not emit activated, so this selects 1.0 in the list without a
    // call to SetPlaybackSpeed.
    speedChoice_->setCurrentIndex(2);
    playTimer_ = new QTimer(this);
    playTimer_->setInterval(40);
    playClock_ = new QElapsedTimer;
    connect(playButton_, &QPushButton::toggled, this, &TLogViewer::Play);
    connect(speedChoice_, &QComboBox::activated, this,
            [this](int i) { SetPlaybackSpeed(speedChoice_->itemData(i).toDouble()); });
    // Each step gets the time really elapsed, not the timer's 40 ms, so a late tick makes a longer
    // step and playback keeps its speed.
    connect(playTimer_, &QTimer::timeout, this, [this] {
        const double wall = playClock_->nsecsElapsed() / 1e9;
        playClock_->restart();
        PlaybackStep(wall);
    });
    top->addWidget(progress_);
    top->addStretch(1);
    // Playback and the comparison, with the status, on a second row: the
    // window fits a 1024-pixel screen.
    auto* second = new QHBoxLayout;
    second->addWidget(playButton_);
    second->addWidget(speedChoice_);
    second->addWidget(new QLabel(QStringLiteral("Compare:"), this));
    second->addWidget(compareChoice_);
    second->addWidget(alignButton_);
    second->addWidget(status_, 1);

    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("LogPlot"));
    plot_->setFocusPolicy(Qt::StrongFocus);
    plot_->setNoAntialiasingOnDrag(true);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->plotLayout()->clear();
    plot_->setToolTip(QStringLiteral(
        "Click: cursor. Wheel or Up/Down: zoom. Drag or Left/Right: pan. Ctrl+Left/Right: "
        "cursor one line. Home/End: start/end. F: whole log. M / Shift+M: next / previous "
        "marker."));

    columns_ = new QTreeWidget(this);
    columns_->setObjectName(QStringLiteral("LogColumns"));
    columns_->setColumnCount(2);
    columns_->setHeaderLabels({QStringLiteral("Column"), QStringLiteral("At cursor")});
    columns_->setRootIsDecorated(false);
    columns_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // An item's position in the tree is its column number, and the channels follow from
    // kLogColumns on. Code that walks the tree relies on this, so items must not be sorted or left
    // out. kLogTime gets no tick box, as it is the plots' x axis.
    for (int c = 0; c < kLogColumns; ++c) {
        auto* item = new QTreeWidgetItem(columns_, {LogColumnNames()[c], QStringLiteral("-")});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (c != kLogTime)
            item->setCheckState(0, Qt::Unchecked);
    }
    // itemChanged is not connected yet, so these ticks cause no rebuild; the one at the
    // constructor's end draws them all.
    for (int c : kFirstColumns) columns_->topLevelItem(c)->setCheckState(0, Qt::Checked);
    channels_ = ChannelLibrary::Load().Channels();
    FillChannelItems();

    auto* split = new QSplitter(this);
    split->addWidget(plot_);
    split->addWidget(columns_);
    split->setStretchFactor(0, 1);
    split->setSizes({820, 260});

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("LogViewerPages"));
    pages_->addTab(split, QStringLiteral("Time Plots"));
    analysis_ = new LogAnalysisPanel(this);
    pages_->addTab(analysis_, QStringLiteral("Scatter and Cells"));
    compareTable_ = new QTableWidget(this);
    compareTable_->setObjectName(QStringLiteral("CompareTable"));
    compareTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pages_->addTab(compareTable_, QStringLiteral("Compare"));
    connect(compareChoice_, &QComboBox::activated, this,
            [this](int i) { SetCompareLog(compareChoice_->itemData(i).toInt()); });
    connect(alignButton_, &QPushButton::clicked, this, &TLogViewer::AlignAtCursor);
    analysis_->SetCellRowsChosen([this](const std::vector<char>& rows) { MarkRows(rows); });
    analysis_->SetLibraryChanged([this] { LibraryChanged(); });
    // The analysis and the Compare table are costly on a long log and are brought up to date when
    // their page is turned to. analysisStale_ remembers that the analysis has missed a log or new
    // lines.
    connect(pages_, &QTabWidget::currentChanged, this, [this] {
        if (pages_->currentWidget() == compareTable_)
            UpdateCompareTable();
        if (analysisStale_ && pages_->currentWidget() == analysis_) {
            analysisStale_ = false;
            analysis_->SetLog(ShownLog());
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(second);
    layout->addWidget(pages_, 1);

    followTimer_ = new QTimer(this);
    followTimer_->setInterval(kFollowPeriodMs);
    connect(followTimer_, &QTimer::timeout, this, &TLogViewer::FollowTick);
    // The timer runs for the window's whole life, followed log or not, because FollowTick also
    // keeps the Running Log button's state current.
    followTimer_->start();

    connect(openButton_, &QPushButton::clicked, this, &TLogViewer::OpenClick);
    connect(runningButton_, &QPushButton::clicked, this, &TLogViewer::RunningLogClick);
    connect(logChoice_, &QComboBox::activated, this, &TLogViewer::ShowLog);
    connect(follow_, &QCheckBox::toggled, this, [this](bool on) {
        if (OpenLogState* s = Shown()) {
            s->follow = on;
            if (on)
                FollowTick();
        }
        UpdateStatus();
    });
    connect(columns_, &QTreeWidget::itemChanged, this, &TLogViewer::ColumnItemChanged);
    connect(plot_, &QCustomPlot::mousePress, this, &TLogViewer::PlotMousePress);
    connect(plot_, &QCustomPlot::mouseRelease, this, &TLogViewer::PlotMouseRelease);
    FillCompareChoice();
    UpdateStatus();
    RebuildPlots();
}

// Files still queued in waiting_ are dropped, but the one being read is read to its end, so
// closing during a long read waits for it.
TLogViewer::~TLogViewer()
{
    delete playClock_;
    // The worker fills a state this window owns: let it end first.
    if (opening_)
        opening_->watcher.waitForFinished();
}

// Files are read one at a time, in the order asked for. A set opening_ means that a read is under
// way, and FinishOpen starts the next.
void TLogViewer::OpenLogInBackground(const QString& path)
{
    waiting_ << path;
    if (!opening_)
        StartNextOpen();
}

void TLogViewer::StartNextOpen()
{
    if (waiting_.isEmpty())
        return;
    // Open logs are told apart by absolute path. Symbolic links are not resolved, so a log reached
    // through a link counts as another one.
    const QString canonical = QFileInfo(waiting_.takeFirst()).absoluteFilePath();
    opening_ = std::make_unique<PendingOpen>();
    PendingOpen* job = opening_.get();
    job->state = std::make_unique<OpenLogState>();
    job->state->path = canonical;
    job->state->follower = std::make_unique<LogFollower>(canonical, &job->state->data);
    // At least 1, since the progress bar divides by it and the file may be empty.
    job->size = std::max<qint64>(1, QFileInfo(canonical).size());
    // The worker gets copies of both lists, because the window's thread may change rows_ and
    // channels_ during the read.
    const std::vector<int> plotted = PlottedColumns();
    const std::vector<ChannelDef> channels = channels_;
    progress_->setValue(0);
    progress_->setToolTip(QStringLiteral("Reading %1").arg(QFileInfo(canonical).fileName()));
    progress_->show();
    progressTimer_->start();
    // Connected before the future is set, so that a read that ends at once is still reported.
    connect(&job->watcher, &QFutureWatcher<QString>::finished, this, &TLogViewer::FinishOpen);
    // The worker touches only the job's state until it is done.
    job->watcher.setFuture(QtConcurrent::run([job, plotted, channels] {
        LogFollower& f = *job->state->follower;
        f.SetProgress(&job->bytes);
        QString error;
        // A failed poll, or a file without a header, is read once more by ReadLogFile to get an
        // error text. If that finds nothing wrong, NotALogMessage supplies one, because FinishOpen
        // takes an empty text for success.
        if (f.Poll(&error) < 0 || !f.HeaderSeen()) {
            if (error.isEmpty())
                error = ReadLogFile(job->state->path, &job->state->data);
            if (error.isEmpty())
                error = NotALogMessage(job->state->path);
        } else {
            f.Finish();
            // The channels and the plotted columns' envelopes too: made
            // here, the first picture costs the window's thread a replot
            // only.
            job->state->MakeChannels(channels);
            // This must come after MakeChannels, as a plotted column may be a channel and
            // MakeChannels throws away the channels' envelopes.
            for (int c : plotted) job->state->Envelope(c);
        }
        // The follower lives on in logs_ while the job and its byte counter go, so the pointer to
        // the counter is taken back.
        f.SetProgress(nullptr);
        return error;
    }));
}

void TLogViewer::FinishOpen()
{
    std::unique_ptr<PendingOpen> job = std::move(opening_);
    progressTimer_->stop();
    progress_->hide();
    const QString error = job->watcher.result();
    if (!error.isEmpty()) {
        if (prompts_.showError)
            prompts_.showError(this, error);
    } else {
        // A log open already is read again from the start.
        for (int i = 0; i < LogCount(); ++i)
            if (logs_[i]->path == job->state->path) {
                // Indexes above the removed log move down by one: with i = 1, shown_ 2 becomes 1
                // and compare_ 3 becomes 2. If the removed log was the compared one, the
                // comparison ends. logChoice_ lists the logs in the order of logs_ and loses the
                // same entry.
                logs_.erase(logs_.begin() + i);
                if (shown_ >= i)
                    --shown_;
                compare_ = compare_ == i ? -1 : compare_ > i ? compare_ - 1 : compare_;
                logChoice_->removeItem(i);
                break;
            }
        AddLog(std::move(job->state));
    }
    // Runs after a failed read too, so one bad file does not hold up the queue.
    StartNextOpen();
}

void TLogViewer::ShowLogViewer()
{
    UpdateStatus();
    show();
    raise();
    activateWindow();
}

// Null when no log is open, which the callers have to allow for.
TLogViewer::OpenLogState* TLogViewer::Shown() const
{
    return shown_ >= 0 && shown_ < LogCount() ? logs_[shown_].get() : nullptr;
}

const LogData* TLogViewer::ShownLog() const
{
    const OpenLogState* s = Shown();
    return s ? &s->data : nullptr;
}

// Reads on the window's thread, unlike OpenLogInBackground, and returns the error text, empty on
// success. A log open under the same path is removed first and read anew.
QString TLogViewer::OpenLog(const QString& path, bool follow)
{
    const QString canonical = QFileInfo(path).absoluteFilePath();
    for (int i = 0; i < LogCount(); ++i) {
        if (logs_[i]->path == canonical) {
            // Open already: read it again from the start.
            logs_.erase(logs_.begin() + i);
            if (shown_ >= i)
                --shown_;
            compare_ = compare_ == i ? -1 : compare_ > i ? compare_ - 1 : compare_;
            logChoice_->removeItem(i);
            break;
        }
    }
    auto state = std::make_unique<OpenLogState>();
    state->path = canonical;
    state->follower = std::make_unique<LogFollower>(canonical, &state->data);
    QString error;
    // A log to be followed may have no header yet, as its writer may just have begun; for any
    // other log a missing header is an error.
    if (state->follower->Poll(&error) < 0 || (!follow && !state->follower->HeaderSeen())) {
        if (error.isEmpty())
            error = ReadLogFile(canonical, &state->data);
        if (prompts_.showError)
            prompts_.showError(this, error);
        return error;
    }
    // A followed log is left unfinished, since FollowTick goes on polling it.
    if (!follow)
        state->follower->Finish();
    state->follow = follow;
    state->MakeChannels(channels_);
    AddLog(std::move(state));
    return {};
}

void TLogViewer::AddLog(std::unique_ptr<OpenLogState> state)
{
    // The library changed while the log was read on the worker.
    if (state->channelDefs != channels_)
        state->MakeChannels(channels_);
    state->markers = ReadMarkers(state->path);
    state->viewStart = state->First();
    // At least one second wide, because a log with one line or none would give an empty range,
    // which SetTimeRange refuses.
    state->viewEnd = std::max(state->Last(), state->viewStart + 1.0);
    state->cursor = state->viewStart;
    // Copied before the state is moved into the list.
    const QString path = state->path;
    logs_.push_back(std::move(state));
    logChoice_->addItem(logs_.back()->data.name, path);
    ShowLog(LogCount() - 1);
}

void TLogViewer::OpenClick()
{
    if (!prompts_.chooseLogs)
        return;
    for (const QString& path : prompts_.chooseLogs(this)) OpenLogInBackground(path);
}

void TLogViewer::RunningLogClick()
{
    const QString path = runningLog_ ? runningLog_() : QString();
    if (path.isEmpty()) {
        if (prompts_.showError)
            prompts_.showError(
                this, QStringLiteral("No log is being written now (File menu \"Log ...\")."));
        return;
    }
    OpenLog(path, true);
}

void TLogViewer::ShowLog(int index)
{
    // The view and the cursor are saved per log so that coming back restores them. This must
    // happen while shown_ still names the old log and the axes still hold its range.
    if (OpenLogState* old = Shown()) {
        old->viewStart = ViewStart();
        old->viewEnd = ViewEnd();
        old->cursor = cursor_;
    }
    shown_ = index;
    logChoice_->setCurrentIndex(index);
    if (OpenLogState* s = Shown()) {
        // Without the block, setChecked would run the Follow handler, which polls the file at once
        // and is meant for the user's click.
        const QSignalBlocker block(follow_);
        follow_->setChecked(s->follow);
        cursor_ = s->cursor;
    }
    // shown_ has changed already, so when this stops a playback, the sink's closing call carries
    // the new log and row -1.
    Play(false);
    // The marks are row numbers of the previous log and mean nothing in this one.
    marked_.clear();
    // The analysis page takes the log when it is looked at: its channels,
    // scatter and cell table cost a long log tens of milliseconds.
    if (pages_->currentWidget() == analysis_) {
        analysis_->SetLog(ShownLog());
        analysisStale_ = false;
    } else {
        analysis_->SetLog(nullptr);
        analysisStale_ = true;
    }
    // A log is not compared with itself. This has to be settled before FillCompareChoice and
    // RebuildPlots, which both go by compare_.
    if (compare_ == shown_)
        compare_ = -1;
    FillCompareChoice();
    RebuildPlots();
    UpdateStatus();
}

// The shown log is left out, so a position in the list is not a log's index; the index is kept as
// item data. With three logs and log 1 shown, position 1 stands for log 0 and position 2 for log
// 2. Entry none holds -1, the value of compare_ without a comparison.
void TLogViewer::FillCompareChoice()
{
    const QSignalBlocker block(compareChoice_);
    compareChoice_->clear();
    compareChoice_->addItem(QStringLiteral("none"), -1);
    for (int i = 0; i < LogCount(); ++i)
        if (i != shown_)
            compareChoice_->addItem(logs_[i]->data.name, i);
    compareChoice_->setCurrentIndex(std::max(0, compareChoice_->findData(compare_)));
    alignButton_->setEnabled(compare_ >= 0);
}

// An index out of range or that of the shown log ends the comparison. The plots are rebuilt
// because the second curve of each is made there.
void TLogViewer::SetCompareLog(int index)
{
    compare_ = index >= 0 && index < LogCount() && index != shown_ ? index : -1;
    FillCompareChoice();
    RebuildPlots();
}

// A positive shift draws the compared log later. A value that is not finite counts as no shift.
void TLogViewer::SetCompareShift(double seconds)
{
    shiftB_ = std::isfinite(seconds) ? seconds : 0.0;
    UpdatePoints();
    UpdateStatus();
}

void TLogViewer::AlignAtCursor()
{
    if (compare_ < 0)
        return;
    // Each log keeps its own cursor: with 50 s here and 42 s there the shift is 8, and the other
    // log's 42 s is drawn at 50 s.
    SetCompareShift(cursor_ - logs_[compare_]->cursor);
}

// One row for each plotted column and five statistics for each log, the shown one first.
void TLogViewer::UpdateCompareTable()
{
    // Medians sort every row of a column: only for the page looked at.
    if (pages_->currentWidget() != compareTable_)
        return;
    const OpenLogState* a = Shown();
    const OpenLogState* b = compare_ >= 0 ? logs_[compare_].get() : nullptr;
    const QStringList stats = {QStringLiteral("mean"), QStringLiteral("median"),
                               QStringLiteral("sd"), QStringLiteral("25 %"),
                               QStringLiteral("75 %")};
    QStringList heads;
    for (const OpenLogState* s : {a, b})
        if (s)
            for (const QString& st : stats) heads << QStringLiteral("%1 %2").arg(s->data.name, st);
    compareTable_->clear();
    compareTable_->setColumnCount(static_cast<int>(heads.size()));
    compareTable_->setHorizontalHeaderLabels(heads);
    compareTable_->setRowCount(static_cast<int>(rows_.size()));
    QStringList names;
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const int column = rows_[r].column;
        names << ColumnLabel(column);
        // Runs on from the first log to the second, so the second log's values start at table
        // column 5, under its own heads.
        int k = 0;
        for (const OpenLogState* s : {a, b}) {
            if (!s)
                continue;
            std::vector<double> v(static_cast<std::size_t>(s->data.RowCount()));
            for (int i = 0; i < s->data.RowCount(); ++i) v[i] = s->data.Value(column, i);
            const ChannelStats st = StatsOf(v);
            for (double x : {st.mean, st.median, st.sd, st.p25, st.p75})
                compareTable_->setItem(r, k++,
                                       new QTableWidgetItem(std::isfinite(x)
                                                                ? QString::number(x, 'f', 2)
                                                                : QStringLiteral("-")));
        }
    }
    compareTable_->setVerticalHeaderLabels(names);
    // Every head readable ("drive.csv median"); a wide table scrolls.
    compareTable_->resizeColumnsToContents();
}

void TLogViewer::Play(bool on)
{
    const OpenLogState* s = Shown();
    on = on && s && s->data.RowCount() > 0;
    // Nothing changes, but a click has already flipped the button. Without a log to play it has to
    // be put back.
    if (on == playing_) {
        const QSignalBlocker block(playButton_);
        playButton_->setChecked(on);
        return;
    }
    playing_ = on;
    {
        const QSignalBlocker block(playButton_);
        playButton_->setChecked(on);
        playButton_->setText(on ? QStringLiteral("Stop") : QStringLiteral("Play"));
    }
    if (on) {
        // From the start again when the cursor stands at the end.
        if (cursor_ >= s->Last())
            SetCursorTime(s->First());
        // No row has this number, so the first step hands its row to the sink whatever it is.
        playedRow_ = -1;
        playClock_->start();
        playTimer_->start();
    } else {
        // Row -1 tells the sink that playback has ended.
        playTimer_->stop();
        playedRow_ = -1;
        if (playbackSink_)
            playbackSink_(s ? s->data : LogData(), -1);
    }
}

// Limits the speed to 0.25 to 8. A speed between the listed ones is used too, but leaves the
// list's choice as it was.
void TLogViewer::SetPlaybackSpeed(double speed)
{
    speed_ = std::clamp(speed, 0.25, 8.0);
    const int i = speedChoice_->findData(speed_);
    if (i >= 0)
        speedChoice_->setCurrentIndex(i);
}

// Moves the cursor by the elapsed time multiplied by the speed, at most to the last line: 0.04 s
// at speed 2 is 0.08 s of log.
void TLogViewer::PlaybackStep(double wallSeconds)
{
    const OpenLogState* s = Shown();
    if (!playing_ || !s)
        return;
    const double t = std::min(s->Last(), cursor_ + std::max(0.0, wallSeconds) * speed_);
    // The cursor stays in view: the view moves on by a page at its end.
    if (t > ViewEnd()) {
        // The cursor lands a tenth of the way into the new view: a view of 0 to 10 s with t =
        // 10.05 becomes 9.05 to 19.05.
        const double width = ViewEnd() - ViewStart();
        SetTimeRange(t - width * 0.1, t + width * 0.9);
    }
    SetCursorTime(t);
    const int row = s->data.RowAt(t);
    // Several steps may fall on one line of the log; the sink hears of a line once.
    if (row != playedRow_ && playbackSink_) {
        playedRow_ = row;
        playbackSink_(s->data, row);
    }
    // Tested last, so that the final line reaches the sink before playback stops.
    if (t >= s->Last())
        Play(false);
}

void TLogViewer::SetAxesSource(std::function<MapAxes()> axes)
{
    analysis_->SetAxesSource(std::move(axes));
    analysis_->Redraw();
}

// One flag per row of the shown log, nonzero for a marked row.
void TLogViewer::MarkRows(const std::vector<char>& rows)
{
    marked_ = rows;
    UpdateMarks();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

// Adds up the flags, so the count holds as long as each is 0 or 1.
int TLogViewer::MarkedRowCount() const
{
    int n = 0;
    for (char m : marked_) n += m;
    return n;
}

// The flags were made for the log as it was then. A followed log may have grown or started again
// since, so the loop keeps within both lengths.
void TLogViewer::UpdateMarks()
{
    const OpenLogState* s = Shown();
    for (PlotRow& row : rows_) {
        QVector<QCPGraphData> data;
        if (s)
            for (int i = 0; i < static_cast<int>(marked_.size()) && i < s->data.RowCount(); ++i)
                if (marked_[i])
                    data.push_back(QCPGraphData(s->data.time[i], s->data.Value(row.column, i)));
        row.marks->data()->set(data, true);
    }
}

std::vector<int> TLogViewer::PlottedColumns() const
{
    std::vector<int> out;
    for (const PlotRow& r : rows_) out.push_back(r.column);
    return out;
}

// The block keeps each changed tick from rebuilding all plots; one rebuild follows at the end.
// Column 0 is passed over, as it is never plotted.
void TLogViewer::SetPlottedColumns(const std::vector<int>& columns)
{
    const QSignalBlocker block(columns_);
    for (int c = 1; c < columns_->topLevelItemCount(); ++c)
        columns_->topLevelItem(c)->setCheckState(
            0, std::find(columns.begin(), columns.end(), c) != columns.end() ? Qt::Checked
                                                                             : Qt::Unchecked);
    RebuildPlots();
}

// Tree column 0 holds the tick, column 1 the value at the cursor, whose changes need no new plots.
void TLogViewer::ColumnItemChanged(QTreeWidgetItem*, int column)
{
    if (column == 0)
        RebuildPlots();
}

void TLogViewer::RebuildPlots()
{
    const OpenLogState* s = Shown();
    // The view of the shown log (kept up to date as it is zoomed and panned).
    const double t0 = s ? s->viewStart : 0.0;
    const double t1 = s ? s->viewEnd : 1.0;
    // Items and graphs are attached to axes that go with the layout's axis rects, so they are
    // cleared before it. rows_ holds raw pointers to all of these and has to be emptied before
    // anything uses it again.
    plot_->clearItems();
    plot_->clearGraphs();
    plot_->plotLayout()->clear();
    rows_.clear();

    std::vector<int> chosen;
    for (int c = 1; c < columns_->topLevelItemCount(); ++c)
        if (columns_->topLevelItem(c)->checkState(0) == Qt::Checked)
            chosen.push_back(c);
    // The shared margins give all plots the same left and right edges, so one time lies at the
    // same pixel in each. PixelTime depends on this.
    auto* margins = new QCPMarginGroup(plot_);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        PlotRow row;
        row.column = chosen[i];
        row.rect = new QCPAxisRect(plot_);
        plot_->plotLayout()->addElement(static_cast<int>(i), 0, row.rect);
        row.rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        row.rect->setRangeDrag(Qt::Horizontal);
        row.rect->setRangeZoom(Qt::Horizontal);
        row.rect->setRangeZoomFactor(0.85, 1.0);
        QCPAxis* x = row.rect->axis(QCPAxis::atBottom);
        QCPAxis* y = row.rect->axis(QCPAxis::atLeft);
        y->setLabel(ColumnLabel(row.column));
        x->setTickLabels(i + 1 == chosen.size());
        if (i + 1 == chosen.size())
            x->setLabel(LogColumnNames()[kLogTime]);
        // Set before rangeChanged is connected below, so building a plot does not call
        // TimeRangeChanged while rows_ is incomplete.
        x->setRange(t0, t1);
        row.graph = plot_->addGraph(x, y);
        // The envelope already fits the points to the plot's width, so QCustomPlot need not thin
        // them again.
        row.graph->setAdaptiveSampling(false);
        row.graph->setPen(QPen(kPlotColours[i % std::size(kPlotColours)], 1));
        if (compare_ >= 0) {
            row.other = plot_->addGraph(x, y);
            row.other->setAdaptiveSampling(false);
            QColor c = kPlotColours[i % std::size(kPlotColours)];
            c.setAlpha(120);
            row.other->setPen(QPen(c, 1, Qt::DashLine));
        }
        row.marks = plot_->addGraph(x, y);
        row.marks->setLineStyle(QCPGraph::lsNone);
        row.marks->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, Qt::black, 4));
        row.marks->setAdaptiveSampling(false);
        // A straight line through two points; UpdateCursor gives both the same time, which makes
        // it vertical.
        row.cursor = new QCPItemStraightLine(plot_);
        row.cursor->setClipAxisRect(row.rect);
        row.cursor->point1->setAxes(x, y);
        row.cursor->point2->setAxes(x, y);
        row.cursor->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        row.label = new QCPItemText(plot_);
        row.label->setClipAxisRect(row.rect);
        // Placed as a share of the plot's area, so the label stays in the corner while the axes
        // move.
        row.label->position->setType(QCPItemPosition::ptAxisRectRatio);
        row.label->position->setAxisRect(row.rect);
        row.label->position->setCoords(0.005, 0.02);
        row.label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        row.label->setBrush(QBrush(QColor(255, 255, 255, 210)));
        row.label->setColor(kPlotColours[i % std::size(kPlotColours)]);
        connect(x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                &TLogViewer::TimeRangeChanged);
        // The markers: a line each, numbered in the top plot.
        if (s)
            for (const Marker& m : s->markers) {
                auto* line = new QCPItemStraightLine(plot_);
                line->setClipAxisRect(row.rect);
                line->point1->setAxes(x, y);
                line->point2->setAxes(x, y);
                line->point1->setCoords(m.time, 0);
                line->point2->setCoords(m.time, 1);
                line->setPen(QPen(QColor(230, 120, 0), 1));
                if (i == 0) {
                    auto* number = new QCPItemText(plot_);
                    number->setClipAxisRect(row.rect);
                    // The number follows the time axis across but keeps its height near the top
                    // edge, whatever the y range.
                    number->position->setTypeX(QCPItemPosition::ptPlotCoords);
                    number->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
                    number->position->setAxes(x, y);
                    number->position->setAxisRect(row.rect);
                    number->position->setCoords(m.time, 0.02);
                    number->setPositionAlignment(Qt::AlignHCenter | Qt::AlignTop);
                    number->setText(QString::number(m.number));
                    number->setColor(QColor(230, 120, 0));
                    number->setBrush(QBrush(QColor(255, 255, 255, 210)));
                }
            }
        rows_.push_back(row);
    }
    if (rows_.empty()) {
        auto* empty =
            new QCPTextElement(plot_, QStringLiteral("Tick a column on the right to plot it"));
        plot_->plotLayout()->addElement(0, 0, empty);
    }
    // Lay out first, so that every plot knows its width in pixels.
    plot_->plotLayout()->setOuterRect(plot_->viewport());
    plot_->plotLayout()->update(QCPLayoutElement::upPreparation);
    plot_->plotLayout()->update(QCPLayoutElement::upMargins);
    plot_->plotLayout()->update(QCPLayoutElement::upLayout);
    // The curves come first: UpdatePoints asks each envelope for points to suit the plot's width,
    // known since the layout above. The marks, the cursor and the table then work on the finished
    // rows_.
    UpdatePoints();
    UpdateMarks();
    UpdateCursor();
    UpdateCompareTable();
}

// Refills each curve for the visible time range and fits the y axis to what is seen, so every
// change of range, data or shift has to come through here.
void TLogViewer::UpdatePoints()
{
    OpenLogState* s = Shown();
    std::vector<double> keys, values;
    QVector<QCPGraphData> data;
    for (PlotRow& row : rows_) {
        if (!s) {
            row.graph->data()->clear();
            continue;
        }
        const QCPRange range = row.rect->axis(QCPAxis::atBottom)->range();
        s->Envelope(row.column)
            .Points(range.lower, range.upper, std::max(1, row.rect->width()), &keys, &values);
        data.resize(static_cast<int>(keys.size()));
        double lo = INFINITY, hi = -INFINITY;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            data[static_cast<int>(i)] = QCPGraphData(keys[i], values[i]);
            // NaN stays in the curve, where it leaves a gap, but does not count for the y range.
            if (!std::isnan(values[i])) {
                lo = std::min(lo, values[i]);
                hi = std::max(hi, values[i]);
            }
        }
        row.graph->data()->set(data, true);
        // The compared log, shifted, on the same y range.
        if (row.other) {
            // row.other exists only if RebuildPlots ran with a comparison set, so compare_ must
            // not change without a rebuild. The range is shifted back for the query and the points
            // forward again: at shift 8 a view of 100 to 110 s asks for 92 to 102 s.
            OpenLogState& b = *logs_[compare_];
            b.Envelope(row.column)
                .Points(range.lower - shiftB_, range.upper - shiftB_,
                        std::max(1, row.rect->width()), &keys, &values);
            QVector<QCPGraphData> other(static_cast<int>(keys.size()));
            for (std::size_t i = 0; i < keys.size(); ++i) {
                other[static_cast<int>(i)] = QCPGraphData(keys[i] + shiftB_, values[i]);
                if (!std::isnan(values[i])) {
                    lo = std::min(lo, values[i]);
                    hi = std::max(hi, values[i]);
                }
            }
            row.other->data()->set(other, true);
        }
        // The margin is 6 percent of the height, so 10 to 20 gives 9.4 to 20.6. A flat line gets 1
        // either way: 5 gives 4 to 6. With no value in view the old range stays.
        if (lo <= hi) {
            const double pad = std::max((hi - lo) * 0.06, hi == lo ? 1.0 : 0.0);
            row.rect->axis(QCPAxis::atLeft)->setRange(lo - pad, hi + pad);
        }
    }
    // Queued, so that several updates in one pass of the event loop end in one drawing.
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TLogViewer::TimeRangeChanged(const QCPRange& range)
{
    // Setting the other axes below emits rangeChanged again; the flag stops those calls from
    // coming back in here.
    if (syncing_)
        return;
    syncing_ = true;
    for (PlotRow& row : rows_) row.rect->axis(QCPAxis::atBottom)->setRange(range);
    // Kept with the log because RebuildPlots takes its range from there, not from the axes it is
    // about to delete.
    if (OpenLogState* s = Shown()) {
        s->viewStart = range.lower;
        s->viewEnd = range.upper;
    }
    UpdatePoints();
    syncing_ = false;
}

// Refuses an empty or reversed range, and written this way round the test refuses NaN as well.
void TLogViewer::SetTimeRange(double t0, double t1)
{
    if (!(t1 > t0))
        return;
    // Without plots there are no axes to hold the range, so it is kept with the log until a column
    // is ticked.
    if (rows_.empty()) {
        if (OpenLogState* s = Shown()) {
            s->viewStart = t0;
            s->viewEnd = t1;
        }
        return;
    }
    // Setting one axis is enough, as TimeRangeChanged passes the range on to the others.
    rows_.front().rect->axis(QCPAxis::atBottom)->setRange(t0, t1);
}

// The first plot's axis answers for all of them; without plots the range kept with the log does.
double TLogViewer::ViewStart() const
{
    if (!rows_.empty())
        return rows_.front().rect->axis(QCPAxis::atBottom)->range().lower;
    const OpenLogState* s = Shown();
    return s ? s->viewStart : 0.0;
}

double TLogViewer::ViewEnd() const
{
    if (!rows_.empty())
        return rows_.front().rect->axis(QCPAxis::atBottom)->range().upper;
    const OpenLogState* s = Shown();
    return s ? s->viewEnd : 1.0;
}

bool TLogViewer::Following() const
{
    const OpenLogState* s = Shown();
    return s && s->follow;
}

std::vector<Marker> TLogViewer::Markers() const
{
    const OpenLogState* s = Shown();
    return s ? s->markers : std::vector<Marker>{};
}

// Needs the markers in order of time: forwards it stops at the first one after the cursor,
// backwards it keeps the last one before it. From 20 with markers at 10, 20 and 30 it goes to 30
// or to 10. The tiny tolerance keeps it from finding the marker it stands on.
void TLogViewer::StepMarker(int direction)
{
    const OpenLogState* s = Shown();
    if (!s || s->markers.empty())
        return;
    const Marker* to = nullptr;
    for (const Marker& m : s->markers) {
        if (direction > 0 && m.time > cursor_ + 1e-9) {
            to = &m;
            break;
        }
        if (direction < 0 && m.time < cursor_ - 1e-9)
            to = &m;
    }
    if (!to)
        return;
    // Into view, the view's width kept.
    const double width = ViewEnd() - ViewStart();
    if (to->time < ViewStart() || to->time > ViewEnd())
        SetTimeRange(to->time - width / 2, to->time + width / 2);
    SetCursorTime(to->time);
}

// Takes any time, even outside the log, and leaves the view alone; callers that want the cursor in
// view move it themselves.
void TLogViewer::SetCursorTime(double t)
{
    cursor_ = t;
    if (OpenLogState* s = Shown())
        s->cursor = t;
    UpdateCursor();
}

// Channel k has the column number kLogColumns + k. A number past the last channel gives an empty
// name.
QString TLogViewer::ColumnLabel(int column) const
{
    if (column < kLogColumns)
        return LogColumnNames()[column];
    const std::size_t k = static_cast<std::size_t>(column - kLogColumns);
    return k < channels_.size() ? channels_[k].name : QString();
}

// Replaces the channels' items and carries the ticks over by name, since a channel's place may
// have changed. It leaves the rebuild to the caller.
void TLogViewer::FillChannelItems()
{
    const QSignalBlocker block(columns_);
    QStringList ticked;
    while (columns_->topLevelItemCount() > kLogColumns) {
        // Taking an item hands over its ownership, and the unique_ptr deletes it. The next one
        // moves up, so the index stays the same.
        std::unique_ptr<QTreeWidgetItem> item(columns_->takeTopLevelItem(kLogColumns));
        if (item->checkState(0) == Qt::Checked)
            ticked << item->text(0);
    }
    for (const ChannelDef& c : channels_) {
        auto* item = new QTreeWidgetItem(columns_, {c.name, QStringLiteral("-")});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setCheckState(0, ticked.contains(c.name) ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(0, QStringLiteral("%1 = %2").arg(c.name, c.expression));
        QFont italic = item->font(0);
        italic.setItalic(true);
        item->setFont(0, italic);
    }
}

// The logs get the new channels before the list and the plots are made from them, because a plot
// reads the values by column number. An unchanged library costs nothing more than the comparison.
void TLogViewer::LibraryChanged()
{
    const std::vector<ChannelDef> channels = ChannelLibrary::Load().Channels();
    if (channels == channels_)
        return;
    channels_ = channels;
    for (auto& s : logs_) s->MakeChannels(channels_);
    FillChannelItems();
    RebuildPlots();
    if (channelsChanged_)
        channelsChanged_();
}

QString TLogViewer::FormatValue(int column, double v) const
{
    if (LogData::Missing(v))
        return QStringLiteral("-");
    return QString::number(v, 'f', Decimals(column));
}

QString TLogViewer::ValueAtCursor(int column) const
{
    const OpenLogState* s = Shown();
    if (!s || s->data.RowCount() == 0)
        return QStringLiteral("-");
    const LogData& d = s->data;
    // The line nearest to the cursor.
    int row = d.RowAt(cursor_);
    // RowAt gives the line before the cursor, and the next is taken if it is nearer: with lines at
    // 1.0 and 1.5 and the cursor at 1.3, the distances 0.3 and 0.2 choose 1.5. A tie keeps the
    // earlier line.
    if (row + 1 < d.RowCount()
        && std::abs(d.time[row + 1] - cursor_) < std::abs(d.time[row] - cursor_))
        ++row;
    return FormatValue(column, d.Value(column, row));
}

void TLogViewer::UpdateCursor()
{
    for (int c = 0; c < columns_->topLevelItemCount(); ++c) {
        QTreeWidgetItem* item = columns_->topLevelItem(c);
        // The time entry shows the cursor's own position, while the other columns show the nearest
        // line's values.
        const QString text = c == kLogTime ? FormatValue(kLogTime, cursor_) : ValueAtCursor(c);
        if (item->text(1) != text) {
            const QSignalBlocker block(columns_);
            item->setText(1, text);
        }
    }
    for (PlotRow& row : rows_) {
        row.cursor->point1->setCoords(cursor_, 0);
        row.cursor->point2->setCoords(cursor_, 1);
        row.label->setText(
            QStringLiteral("%1  %2").arg(ColumnLabel(row.column), ValueAtCursor(row.column)));
    }
    if (const OpenLogState* s = Shown(); s && s->data.RowCount() > 0)
        analysis_->SetCursorRow(s->data.RowAt(cursor_));
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

QString TLogViewer::StatusText() const
{
    const OpenLogState* s = Shown();
    if (!s)
        return QStringLiteral("No log open");
    const LogData& d = s->data;
    QString text = QStringLiteral("%1 lines, %2 - %3 s")
                       .arg(d.RowCount())
                       .arg(s->First(), 0, 'f', 1)
                       .arg(s->Last(), 0, 'f', 1);
    if (!d.gapsBefore.empty())
        text += QStringLiteral(", ECU silent %1 times").arg(d.gapsBefore.size());
    if (compare_ >= 0)
        text += QStringLiteral(", compared with %1 shifted by %2 s")
                    .arg(logs_[compare_]->data.name)
                    .arg(shiftB_, 0, 'f', 1);
    if (d.badLines > 0)
        text += QStringLiteral(", %1 lines not read (the first is line %2)")
                    .arg(d.badLines)
                    .arg(d.firstBadLine);
    if (d.truncated)
        text += QStringLiteral(", last line unfinished");
    if (s->follow)
        text += QStringLiteral(" - following");
    return text;
}

void TLogViewer::UpdateStatus()
{
    status_->setText(StatusText());
    runningButton_->setEnabled(runningLog_ && !runningLog_().isEmpty());
}

void TLogViewer::FollowTick()
{
    runningButton_->setEnabled(runningLog_ && !runningLog_().isEmpty());
    OpenLogState* s = Shown();
    if (!s || !s->follow)
        return;
    // Both are taken before the poll, which moves the log's end; afterwards it could no longer be
    // told whether the end was in view.
    const double lastBefore = s->Last();
    const bool endInView = ViewEnd() >= lastBefore;
    QString error;
    bool restarted = false;
    const int added = s->follower->Poll(&error, &restarted);
    if (added < 0) {
        // The file went away or was replaced by something else: stop
        // following, keep what was read.
        s->follow = false;
        // The box is only brought in line with the flag, so its handler must not run.
        const QSignalBlocker block(follow_);
        follow_->setChecked(false);
        UpdateStatus();
        // Following is off by now, so a timer tick that arrives while an error box is open does
        // not poll the file again.
        if (prompts_.showError)
            prompts_.showError(this, error);
        return;
    }
    // A marker set while no line came still shows.
    std::vector<Marker> markers = ReadMarkers(s->path);
    const bool markersChanged = markers != s->markers;
    s->markers = std::move(markers);
    // The marker lines are made in RebuildPlots, so new markers need new plots even when no line
    // was added.
    if (markersChanged)
        RebuildPlots();
    if (added == 0 && !restarted)
        return;
    // The analysis page takes the grown log when it is looked at.
    if (pages_->currentWidget() == analysis_)
        analysis_->SetLog(&s->data);
    else
        analysisStale_ = true;
    // The channels are made again over the grown log (what a shift or a
    // mean looks at has changed at its end), their envelopes afresh.
    s->MakeChannels(channels_);
    // Extends what MakeChannels has left, the envelopes of the log's own columns; those of the
    // channels are made anew when drawn.
    for (auto& e : s->envelopes)
        if (e)
            e->Extend();
    // The view moves along only if the end was in it, so someone looking at an earlier part is not
    // disturbed. A view of 20 to 30 s becomes 21 to 31 s when the log reaches 31. A log shorter
    // than the view keeps its start at the left edge.
    if (restarted || endInView) {
        const double width = ViewEnd() - ViewStart();
        const double end = std::max(s->Last(), s->First() + width);
        SetTimeRange(end - width, end);
    }
    // Called even after SetTimeRange, because a range that did not change emits no signal and the
    // new lines would stay undrawn.
    UpdatePoints();
    UpdateCursor();
    UpdateStatus();
}

// A factor below 1 zooms in, and the time given keeps its place in the view: 0 to 10 s around 4
// with factor 0.5 gives 2 to 7 s. A time out of view is replaced by the middle.
void TLogViewer::Zoom(double factor, double around)
{
    const double t0 = ViewStart(), t1 = ViewEnd();
    if (around < t0 || around > t1)
        around = (t0 + t1) / 2;
    SetTimeRange(around - (around - t0) * factor, around + (t1 - around) * factor);
}

// The fraction is of the view's width, so 1.0 moves a full page on and -0.1 a tenth back.
void TLogViewer::Pan(double fraction)
{
    const double shift = (ViewEnd() - ViewStart()) * fraction;
    SetTimeRange(ViewStart() + shift, ViewEnd() + shift);
}

void TLogViewer::MoveCursorRows(int rows)
{
    const OpenLogState* s = Shown();
    if (!s || s->data.RowCount() == 0)
        return;
    const LogData& d = s->data;
    int row = d.RowAt(cursor_);
    if (rows < 0 && d.time[row] < cursor_)
        ++row;  // between two lines: one step back lands on the earlier
    // Stops at the first and last lines. With the cursor past the end, the step above makes row
    // one too large, and going back by one lands on the last line.
    row = std::clamp(row + rows, 0, d.RowCount() - 1);
    SetCursorTime(d.time[row]);
    // Keep the cursor in view.
    const double width = ViewEnd() - ViewStart();
    if (cursor_ < ViewStart() || cursor_ > ViewEnd())
        SetTimeRange(cursor_ - width / 2, cursor_ + width / 2);
}

void TLogViewer::FitAll()
{
    const OpenLogState* s = Shown();
    if (!s)
        return;
    // The same one-second minimum as in AddLog, so a log with a single line can be fitted too.
    SetTimeRange(s->First(), std::max(s->Last(), s->First() + 1.0));
}

// Keys not listed go on to QWidget and are not accepted here, so a parent can still use them.
void TLogViewer::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        ctrl ? MoveCursorRows(-1) : Pan(-0.1);
        break;
    case Qt::Key_Right:
        ctrl ? MoveCursorRows(1) : Pan(0.1);
        break;
    case Qt::Key_Comma:
        MoveCursorRows(-1);
        break;
    case Qt::Key_Period:
        MoveCursorRows(1);
        break;
    case Qt::Key_PageUp:
        Pan(-1.0);
        break;
    case Qt::Key_PageDown:
        Pan(1.0);
        break;
    case Qt::Key_Up:
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        Zoom(0.5, cursor_);
        break;
    case Qt::Key_Down:
    case Qt::Key_Minus:
        Zoom(2.0, cursor_);
        break;
    // Home and End move the view at its present width and leave the cursor where it is.
    case Qt::Key_Home:
        if (const OpenLogState* s = Shown())
            SetTimeRange(s->First(), s->First() + (ViewEnd() - ViewStart()));
        break;
    case Qt::Key_End:
        if (const OpenLogState* s = Shown())
            SetTimeRange(s->Last() - (ViewEnd() - ViewStart()), s->Last());
        break;
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
        if (compare_ >= 0) {
            const double step = event->modifiers() & Qt::ShiftModifier ? 1.0 : 0.1;
            SetCompareShift(shiftB_ + (event->key() == Qt::Key_BracketLeft ? -step : step));
        }
        break;
    // On keyboards where Shift turns a bracket into a brace, Qt reports the brace as the key, so
    // it gets the one-second step here.
    case Qt::Key_BraceLeft:
    case Qt::Key_BraceRight:
        if (compare_ >= 0)
            SetCompareShift(shiftB_ + (event->key() == Qt::Key_BraceLeft ? -1.0 : 1.0));
        break;
    case Qt::Key_P:
        Play(!playing_);
        break;
    case Qt::Key_M:
        StepMarker(event->modifiers() & Qt::ShiftModifier ? -1 : 1);
        break;
    case Qt::Key_F:
        FitAll();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The first plot's axis serves a click in any plot, as all share their edges and their range.
// Without plots the answer is 0.
double TLogViewer::PixelTime(int x) const
{
    return rows_.empty() ? 0.0 : rows_.front().rect->axis(QCPAxis::atBottom)->pixelToCoord(x);
}

void TLogViewer::PlotMousePress(QMouseEvent* event) { pressAt_ = event->pos(); }

// Compares with the place kept by PlotMousePress. A hand may slip a little: 2 pixels across and 1
// down still make a click, 2 and 2 do not.
void TLogViewer::PlotMouseRelease(QMouseEvent* event)
{
    // A click, not the end of a drag: the cursor goes there.
    if ((event->pos() - pressAt_).manhattanLength() <= 3 && event->button() == Qt::LeftButton)
        SetCursorTime(PixelTime(event->pos().x()));
}
