/*
 * Shows the fuel grid of a live tuning run and lets the user steer it. The controls are the source
 * of the settings: a change runs SettingsChanged, which copies them into tune_, and Refresh writes
 * the state of tune_ back into the table, buttons and labels. Samples come in through
 * AfterPollCycle, which feeds tune_ from the ECU's mirror and sends when a send is due; the
 * buttons act on the same tune_ and mirror. Throughout, table column r and row l stand for cell r
 * * kLoadSites + l.
 */
#include "autotune/LiveTuneWindow.h"

#include "link/ECUBridge.h"
#include "maps/MapModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Makes a whole-number spin box owned by parent. The range is set before the value because a new
// QDoubleSpinBox spans 0 to 99.99 and clamps: a value of 120 set first would end as 99.99. With no
// decimals a fractional default is rounded, and SettingsChanged hands the rounded value to tune_.
QDoubleSpinBox* Spin(QWidget* parent, double min, double max, double value, const QString& suffix)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setRange(min, max);
    s->setDecimals(0);
    s->setValue(value);
    s->setSuffix(suffix);
    return s;
}

// Refresh picks one of these for each cell. The tooltip of Cells names them as white, yellow,
// green and grey, so a colour changed here needs its word changed there.
const QColor kNoData(255, 255, 255);
const QColor kCollecting(255, 240, 190);
const QColor kEnough(200, 240, 200);
const QColor kLocked(200, 200, 200);

// Words for the "Now:" part of the filter line. The switch has no default, so a compiler that
// checks enum switches can point out a new verdict; a value that matches no case gives an empty
// text.
QString VerdictText(SampleVerdict v)
{
    switch (v) {
    case SampleVerdict::Used:
        return QStringLiteral("used");
    case SampleVerdict::BadValue:
        return QStringLiteral("a value out of range");
    case SampleVerdict::Stopped:
        return QStringLiteral("engine stopped");
    case SampleVerdict::Cold:
        return QStringLiteral("cold");
    case SampleVerdict::Overrun:
        return QStringLiteral("overrun or fuel cut");
    case SampleVerdict::Enrichment:
        return QStringLiteral("acceleration enrichment");
    case SampleVerdict::Unsteady:
        return QStringLiteral("not steady");
    case SampleVerdict::NoAfr:
        return QStringLiteral("no AFR");
    case SampleVerdict::AfrLimit:
        return QStringLiteral("AFR out of range");
    case SampleVerdict::NoDelayRow:
        return QStringLiteral("no row at the sensor's delay");
    case SampleVerdict::ClosedLoop:
        return QStringLiteral("closed-loop trim active");
    case SampleVerdict::AfterSend:
        return QStringLiteral("a send taking effect");
    case SampleVerdict::LeftOut:
        return QStringLiteral("left out by the filter");
    }
    return {};
}

}  // namespace

// Builds the widgets, lays them out, connects them and then loads tune_ from them. The widgets are
// children of this window and the table owns its items, so Qt deletes them all. ecu is kept as a
// reference and must outlive the window.
LiveTuneWindow::LiveTuneWindow(
    TBigECU& ecu, std::function<bool(std::span<const std::uint8_t, kImageSize>)> keepRestorePoint,
    QWidget* parent)
    : QWidget(parent, Qt::Tool), ecu_(ecu)
{
    setObjectName(QStringLiteral("LiveTuneWindow"));
    setWindowTitle(QStringLiteral("Live Auto-Tune"));
    // Handed over before any button is connected, so no send can come ahead of it.
    tune_.SetBeforeFirstSend(std::move(keepRestorePoint));
    // A default-constructed set of settings, used for the start values of the spin boxes. The
    // check boxes do not take theirs from it: they start unchecked.
    const LiveTuneSettings d;

    MapChoice = new QComboBox(this);
    MapChoice->setObjectName(QStringLiteral("LiveTuneMap"));
    // The order matters: SettingsChanged takes index 1 as Fuel2 and any other index as Fuel1.
    MapChoice->addItems({MapName(Fuel1), MapName(Fuel2)});
    StartButton = new QPushButton(QStringLiteral("S&tart"), this);
    StartButton->setObjectName(QStringLiteral("LiveTuneStart"));
    StopButton = new QPushButton(QStringLiteral("St&op"), this);
    StopButton->setObjectName(QStringLiteral("LiveTuneStop"));
    SendButton = new QPushButton(QStringLiteral("&Send"), this);
    SendButton->setObjectName(QStringLiteral("LiveTuneSend"));
    SendButton->setToolTip(QStringLiteral(
        "Store the proposals of the cells with enough samples as one step (Undo takes it back); "
        "the poll cycles send them to the ECU"));
    ResetButton = new QPushButton(QStringLiteral("&Reset"), this);
    ResetButton->setObjectName(QStringLiteral("LiveTuneReset"));
    ResetButton->setToolTip(QStringLiteral(
        "Forget what was collected; the total limit counts from the map at the next start"));
    AutoSend = new QCheckBox(QStringLiteral("&Auto send every"), this);
    AutoSend->setObjectName(QStringLiteral("LiveTuneAutoSend"));
    SendEvery = Spin(this, LiveTuneSettings::kLeastSendEvery, 3600, d.sendEverySeconds,
                     QStringLiteral(" s"));
    SendEvery->setObjectName(QStringLiteral("LiveTuneSendEvery"));
    PerSend = Spin(this, 0, 100, d.correction.capPercent, QStringLiteral(" %"));
    PerSend->setObjectName(QStringLiteral("LiveTunePerSend"));
    Total = Spin(this, 0, 100, d.correction.totalPercent, QStringLiteral(" %"));
    Total->setObjectName(QStringLiteral("LiveTuneTotal"));
    ExcludeClosedLoop = new QCheckBox(QStringLiteral("E&xclude closed loop"), this);
    ExcludeClosedLoop->setObjectName(QStringLiteral("LiveTuneExcludeClosedLoop"));
    ExcludeClosedLoop->setToolTip(
        QStringLiteral("Leave out the samples taken while the closed-loop trim is at work"));
    State = new QLabel(this);
    State->setObjectName(QStringLiteral("LiveTuneState"));
    State->setWordWrap(true);
    Filters = new QLabel(this);
    Filters->setObjectName(QStringLiteral("LiveTuneFilters"));
    Filters->setWordWrap(true);

    Cells = new QTableWidget(kLoadSites, kRpmSites, this);
    Cells->setObjectName(QStringLiteral("LiveTuneCells"));
    Cells->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Cells->horizontalHeader()->setDefaultSectionSize(52);
    Cells->verticalHeader()->setDefaultSectionSize(34);
    QFont small = Cells->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    Cells->setFont(small);
    Cells->setToolTip(QStringLiteral(
        "Each cell: weighted samples, proposed change. White no samples, yellow collecting, "
        "green enough, grey locked (double click or L to lock or unlock)"));
    // QTableWidget::item returns null for a cell that was never given an item, and Refresh uses
    // the items without a test, so each cell gets one here.
    for (int l = 0; l < kLoadSites; ++l)
        for (int r = 0; r < kRpmSites; ++r) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            Cells->setItem(l, r, item);
        }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MapChoice);
    buttons->addWidget(StartButton);
    buttons->addWidget(StopButton);
    buttons->addWidget(SendButton);
    buttons->addWidget(ResetButton);
    buttons->addStretch(1);
    auto* limits = new QHBoxLayout;
    limits->addWidget(AutoSend);
    limits->addWidget(SendEvery);
    limits->addSpacing(12);
    limits->addWidget(new QLabel(QStringLiteral("Largest change a send:"), this));
    limits->addWidget(PerSend);
    limits->addWidget(new QLabel(QStringLiteral("in total:"), this));
    limits->addWidget(Total);
    limits->addSpacing(12);
    limits->addWidget(ExcludeClosedLoop);
    limits->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(limits);
    layout->addWidget(State);
    layout->addWidget(Filters);
    layout->addWidget(Cells, 1);
    resize(1000, 640);

    // Connected after the controls have their start values, so filling them in above does not run
    // SettingsChanged on a half-built window.
    connect(StartButton, &QPushButton::clicked, this, &LiveTuneWindow::StartClick);
    connect(StopButton, &QPushButton::clicked, this, &LiveTuneWindow::StopClick);
    connect(SendButton, &QPushButton::clicked, this, &LiveTuneWindow::SendClick);
    connect(ResetButton, &QPushButton::clicked, this, &LiveTuneWindow::ResetClick);
    // activated comes from a choice by the user, not from setCurrentIndex; code that changes the
    // map choice itself does not reach SettingsChanged this way.
    connect(MapChoice, &QComboBox::activated, this, &LiveTuneWindow::SettingsChanged);
    connect(AutoSend, &QCheckBox::toggled, this, &LiveTuneWindow::SettingsChanged);
    connect(ExcludeClosedLoop, &QCheckBox::toggled, this, &LiveTuneWindow::SettingsChanged);
    for (QDoubleSpinBox* s : {SendEvery, PerSend, Total})
        connect(s, &QDoubleSpinBox::valueChanged, this, &LiveTuneWindow::SettingsChanged);
    // The signal gives row, then column, that is load before RPM. Row 3 in column 2 is cell 2 *
    // kLoadSites + 3.
    connect(Cells, &QTableWidget::cellDoubleClicked, this, [this](int l, int r) {
        const int c = r * kLoadSites + l;
        tune_.SetLocked(c, !tune_.Locked(c));
        Refresh();
    });
    // The first run brings tune_ in line with the controls and fills the grid, so the window is
    // complete before it is shown.
    SettingsChanged();
}

// Starts from the present settings of tune_ and replaces the fields that have a control, so the
// others, such as minWeight, keep their values.
void LiveTuneWindow::SettingsChanged()
{
    LiveTuneSettings s = tune_.Settings();
    s.kind = MapChoice->currentIndex() == 1 ? Fuel2 : Fuel1;
    s.autoSend = AutoSend->isChecked();
    s.sendEverySeconds = SendEvery->value();
    s.correction.capPercent = PerSend->value();
    s.correction.totalPercent = Total->value();
    s.correction.excludeClosedLoop = ExcludeClosedLoop->isChecked();
    tune_.SetSettings(s);
    Refresh();
}

// Runs once for each poll cycle, whether the window is visible or not. Only a fresh cycle during
// collection gets as far as Poll and Send.
void LiveTuneWindow::AfterPollCycle(double seconds)
{
    // Kept before the early return, so that SendClick has the time of the latest cycle even when
    // nothing is being collected.
    seconds_ = seconds;
    // A fast cycle of settings alone brought no new live values.
    const long long reads = ecu_.LiveReads();
    // A cycle without an answer counts as fresh although the read count stands still, so tune_
    // also gets to see the silence. The start value -1 makes the first cycle fresh.
    const bool fresh = reads != liveReads_ || !ecu_.Mirror().Has(EcuResponding);
    liveReads_ = reads;
    if (!tune_.Collecting() || !fresh)
        return;
    LiveInput in;
    in.seconds = seconds;
    in.mirror = &ecu_.Mirror();
    in.words = BridgeWordsOf(ecu_);
    in.port = ecu_.PortName();
    in.writesHeld = ecu_.WritesHeld();
    // Poll goes before SendDue, so the decision to send already takes in the row of this cycle.
    tune_.Poll(in);
    if (tune_.SendDue(seconds))
        tune_.Send(ecu_.Mirror(), seconds);
    // Collecting and sending go on behind a hidden window; just the repaint is saved.
    if (isVisible())
        Refresh();
}

void LiveTuneWindow::StartClick()
{
    tune_.Start(ecu_.Mirror());
    Refresh();
}

void LiveTuneWindow::StopClick()
{
    tune_.Stop();
    Refresh();
}

// Sends by hand with the time of the last poll cycle, the same clock that AfterPollCycle passes,
// so manual and automatic sends share one time base.
void LiveTuneWindow::SendClick()
{
    tune_.Send(ecu_.Mirror(), seconds_);
    Refresh();
}

// When tune_ still collects after the reset, it is started again at once from the present mirror,
// so the run goes on with the map as it is now for its start.
void LiveTuneWindow::ResetClick()
{
    tune_.Reset();
    if (tune_.Collecting())
        tune_.Start(ecu_.Mirror());
    Refresh();
}

// Makes a mixed selection uniform: of three cells with two locked, the first call locks the third
// and the next one unlocks all three. An empty selection changes nothing; without the early return
// it would count as all locked.
void LiveTuneWindow::ToggleLocks()
{
    const QList<QTableWidgetItem*> selected = Cells->selectedItems();
    if (selected.isEmpty())
        return;
    // All locked: unlock them; otherwise lock them all.
    bool allLocked = true;
    for (const QTableWidgetItem* item : selected)
        allLocked = allLocked && tune_.Locked(item->column() * kLoadSites + item->row());
    // A second pass, because the new state depends on the whole selection and must be settled
    // before the first lock changes.
    for (const QTableWidgetItem* item : selected)
        tune_.SetLocked(item->column() * kLoadSites + item->row(), !allLocked);
    Refresh();
}

void LiveTuneWindow::keyPressEvent(QKeyEvent* event)
{
    // L with Shift, Ctrl or another modifier fails this test and goes to QWidget like any other
    // key.
    if (event->key() == Qt::Key_L && event->modifiers() == Qt::NoModifier) {
        ToggleLocks();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Redraws everything from tune_ and the mirror and changes neither, so it may be called after any
// action.
void LiveTuneWindow::Refresh()
{
    const FuelCorrection& p = tune_.Proposals();
    // The axes come from the settings image in the mirror, so the heads follow when the ECU's
    // settings or the chosen map change.
    const MapAxes axes = MapAxesOf(ecu_.Mirror().SettingsImage(), tune_.Settings().kind);
    // Refresh runs every poll period: the heads change only with the axes.
    if (headed_ != axes) {
        headed_ = axes;
        Cells->setHorizontalHeaderLabels(axes.RpmHeads());
        Cells->setVerticalHeaderLabels(axes.LoadHeads(false));
    }
    const double minWeight = tune_.Settings().correction.minWeight;
    for (int c = 0; c < kLogMapCells; ++c) {
        // The inverse of r * kLoadSites + l: the remainder is the load row, the quotient the RPM
        // column.
        QTableWidgetItem* item = Cells->item(c % kLoadSites, c / kLoadSites);
        const CellCorrection& cell = p.cells[c];
        QString text;
        QColor back = kNoData;
        // The lock is tested first, so a locked cell stays grey however many samples it has; its
        // weight is still shown.
        if (tune_.Locked(c)) {
            back = kLocked;
            text = cell.weight > 0 ? QStringLiteral("%1\nlocked").arg(cell.weight, 0, 'f', 0)
                                   : QStringLiteral("locked");
        } else if (cell.weight > 0) {
            // The colour tells whether the weight has reached minWeight: were that 20, a weight of
            // 12 would be yellow and 20 green.
            back = cell.weight >= minWeight ? kEnough : kCollecting;
            // One decimal below 10, none from there on: 7.34 shows as 7.3 and 12.4 as 12. A rise
            // gets its plus sign below; a negative number brings its own minus.
            text = QString::number(cell.weight, 'f', cell.weight < 10 ? 1 : 0);
            if (cell.Changed())
                text += QStringLiteral("\n%1%2 %")
                            .arg(cell.changePercent >= 0 ? QStringLiteral("+") : QString())
                            .arg(cell.changePercent, 0, 'f', 1);
        }
        // Setting a text or background makes the table update the item, so unchanged cells are
        // left alone. A new item's brush has the colour black, so the first pass sets even the
        // white cells.
        if (item->text() != text)
            item->setText(text);
        if (item->background().color() != back)
            item->setBackground(back);
    }
    const bool collecting = tune_.Collecting();
    StartButton->setEnabled(!collecting);
    StopButton->setEnabled(collecting);
    const int ready = static_cast<int>(tune_.CellsToSend().size());
    // The button follows the number of cells ready to send and not whether collection is running,
    // so what was collected can still go out after Stop.
    SendButton->setEnabled(ready > 0);
    SendButton->setText(ready > 1    ? QStringLiteral("&Send %1 cells").arg(ready)
                        : ready == 1 ? QStringLiteral("&Send 1 cell")
                                     : QStringLiteral("&Send"));
    State->setText(QStringLiteral("%1. %2. Headroom of the total limit: %3 % at the least "
                                  "(each send at most %4 %, in all at most %5 % from the map as "
                                  "it was at the start).")
                       .arg(tune_.PauseText())
                       .arg(tune_.Sends() == 1 ? QStringLiteral("1 send")
                                               : QStringLiteral("%1 sends").arg(tune_.Sends()))
                       .arg(tune_.LeastHeadroomPercent(), 0, 'f', 1)
                       .arg(tune_.Settings().correction.capPercent)
                       .arg(tune_.Settings().correction.totalPercent));
    // Empty while there is no verdict to show; the line then has a dash.
    const auto last = tune_.LastVerdict();
    Filters->setText(QStringLiteral("Now: %1. Since the start: %2.")
                         .arg(last ? VerdictText(*last) : QStringLiteral("-"))
                         .arg(tune_.Counts().Text()));
}
