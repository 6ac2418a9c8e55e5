/*
 * Reads logs, sums their samples into the map's cells and turns the sums into colours, cell texts
 * and tips for the Tuning page's grid. The constructor registers OverlayFor with the tab as its
 * overlay source; after that a changed option or a new log just asks the tab to draw. OverlayFor
 * builds a key from all it depends on and does the costly work when that key differs from the last
 * one. version_ stands in the key for the logs and their channels, so code that changes either
 * must raise it.
 */
#include "logs/LogOverMap.h"

#include "files/FilePrompts.h"
#include "loganalysis/Channels.h"
#include "logs/LogCorrectionForm.h"
#include "maps/MapModel.h"
#include "maps/TargetAfr.h"
#include "maps/TuningTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The overlay's scale of the AFR error, either way.
constexpr double kAfrErrorScale = 1.5;

// Columns from kLogColumns up are math channels, numbered after the log's own columns. The Log
// Viewer has a separate function of this name with other digits (three for kLogInj), so a change
// here does not reach it.
int Decimals(int column)
{
    if (column >= kLogColumns)
        return 2;  // a math channel
    switch (column) {
    case kLogAfr:
    case kLogBatt:
    case kLogIgn:
        return 1;
    case kLogInj:
    case kLogVvt1:
    case kLogVvt2:
        return 2;
    default:
        return 0;
    }
}

}  // namespace

QColor TLogOverMap::LegendColour(double fraction)
{
    // Light colours from blue (lowest) through green to red (highest), so
    // the grid's black and green values stay readable on them.
    const double f = std::clamp(fraction, 0.0, 1.0);
    // The hue runs backwards from 240 degrees to 0: fraction 0 gives 240 (blue), 0.5 gives 120
    // (green) and 1 gives 0 (red). The low saturation of 0.38 is what keeps the colours light.
    return QColor::fromHsvF(static_cast<float>((1.0 - f) * 240.0 / 360.0), 0.38f, 1.0f);
}

// The tab and the mirror are borrowed and must outlive this widget, whose destructor still calls
// the tab. An empty chooseLogs or showError is replaced below, since calling an empty
// std::function throws.
TLogOverMap::TLogOverMap(TuningTab* tab, EcuMirror& mirror, QWidget* parent,
                         std::function<QStringList(QWidget*)> chooseLogs,
                         std::function<void(QWidget*, const QString&)> showError)
    : QWidget(parent), tab_(tab), mirror_(mirror), chooseLogs_(std::move(chooseLogs)),
      showError_(std::move(showError))
{
    setObjectName(QStringLiteral("LogOverMap"));
    if (!chooseLogs_)
        chooseLogs_ = [](QWidget* w) {
            return QFileDialog::getOpenFileNames(w, QStringLiteral("Show Log"), QString(),
                                                 QStringLiteral("Comma Separated Values (*.csv);;")
                                                     + AllFilesFilter(QStringLiteral("All Files")));
        };
    if (!showError_)
        showError_ = FilePrompts::Standard().showError;

    ShowLogButton = new QPushButton(QStringLiteral("Show Log ..."), this);
    ShowLogButton->setObjectName(QStringLiteral("ShowLogButton"));
    ShowLogButton->setToolTip(
        QStringLiteral("Lay data logs over the map: samples per cell and a column's mean (choose "
                       "several to pool them)"));
    ShowOverMap = new QCheckBox(QStringLiteral("Log over map"), this);
    ShowOverMap->setObjectName(QStringLiteral("ShowOverMap"));
    ShowOverMap->setEnabled(false);
    MeanColumn = new QComboBox(this);
    MeanColumn->setObjectName(QStringLiteral("MeanColumn"));
    FillMeanChoices();
    // The list starts at column 1, so a log column c stands at index c - 1.
    MeanColumn->setCurrentIndex(kLogAfr - 1);
    UsedOnly = new QCheckBox(QStringLiteral("Filtered"), this);
    UsedOnly->setObjectName(QStringLiteral("UsedSamplesOnly"));
    UsedOnly->setChecked(true);
    UsedOnly->setToolTip(QStringLiteral(
        "Count only the samples the corrections use (warm, steady, no overrun or enrichment, "
        "matched with the sensor's delay); clear to count every row"));
    CellTextChoice = new QComboBox(this);
    CellTextChoice->setObjectName(QStringLiteral("CellTextChoice"));
    CellTextChoice->addItems(
        {QStringLiteral("Map values"), QStringLiteral("Samples"), QStringLiteral("Mean")});
    LegendBar = new QLabel(this);
    LegendBar->setObjectName(QStringLiteral("LegendBar"));
    LegendLow = new QLabel(this);
    LegendHigh = new QLabel(this);
    LegendHigh->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CorrectButton = new QPushButton(QStringLiteral("Correct ..."), this);
    CorrectButton->setObjectName(QStringLiteral("CorrectButton"));
    CorrectButton->setToolTip(QStringLiteral("Fuel corrections from the log, with a preview"));
    CorrectButton->setEnabled(false);

    QImage bar(44, 10, QImage::Format_RGB32);
    // Dividing by 43, the last of the 44 pixel columns, makes the bar end exactly at fraction 1.
    for (int x = 0; x < bar.width(); ++x)
        for (int y = 0; y < bar.height(); ++y) bar.setPixelColor(x, y, LegendColour(x / 43.0));
    LegendBar->setPixmap(QPixmap::fromImage(bar));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    LegendLow->setFont(small);
    LegendHigh->setFont(small);
    MeanColumn->setToolTip(QStringLiteral(
        "The column or math channel whose mean per cell colours the grid; AFR error: the AFR "
        "without the trim less the target, on a fixed scale of -1.5 (rich, blue) to +1.5 (lean, "
        "red)"));
    CellTextChoice->setToolTip(QStringLiteral("What the cells show as text"));

    // Compact: the strip shares its height with the map selectors.
    auto* legend = new QHBoxLayout;
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(2);
    legend->addWidget(LegendLow, 1);
    legend->addWidget(LegendBar);
    legend->addWidget(LegendHigh, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(ShowLogButton);
    layout->addWidget(ShowOverMap);
    layout->addWidget(UsedOnly);
    layout->addWidget(MeanColumn);
    layout->addWidget(CellTextChoice);
    layout->addLayout(legend);
    layout->addWidget(CorrectButton);

    CorrectionForm = new TLogCorrectionForm(
        mirror_, [this] { tab_->RedrawMaps(); }, this);

    connect(ShowLogButton, &QPushButton::clicked, this, &TLogOverMap::ShowLogClick);
    connect(CorrectButton, &QPushButton::clicked, this, &TLogOverMap::CorrectClick);
    // The boxes use toggled, which setChecked in code emits too, and LoadLogs relies on that. The
    // two choices use activated, which comes from the user alone, so FillMeanChoices can set an
    // index without a redraw.
    connect(ShowOverMap, &QCheckBox::toggled, this, &TLogOverMap::Changed);
    connect(UsedOnly, &QCheckBox::toggled, this, &TLogOverMap::Changed);
    connect(MeanColumn, &QComboBox::activated, this, &TLogOverMap::Changed);
    connect(CellTextChoice, &QComboBox::activated, this, &TLogOverMap::Changed);

    tab_->SetMapOverlaySource([this](int kind) { return OverlayFor(kind); });
    tab_->AddStripWidget(this);
}

// The source given to the tab captures this, so it is taken back before the widget goes; otherwise
// the tab's next draw would call into a destroyed object.
TLogOverMap::~TLogOverMap() { tab_->SetMapOverlaySource({}); }

void TLogOverMap::ShowLogClick()
{
    const QStringList paths = chooseLogs_(this);
    if (!paths.isEmpty())
        LoadLogs(paths);
    // The keyboard goes back to the map after a cancelled dialogue or a failed read as well.
    tab_->FocusMapEditor();
}

// The static empty log lets the method return a reference before any log is loaded. A reference to
// a loaded log lasts until the next successful LoadLogs.
const LogData& TLogOverMap::Log() const
{
    static const LogData none;
    return logs_.empty() ? none : *logs_.front();
}

// The pointers are borrowed from logs_ and end with the next successful LoadLogs, so they are made
// afresh for each use.
std::vector<const LogData*> TLogOverMap::LogPointers() const
{
    std::vector<const LogData*> out;
    for (const auto& log : logs_) out.push_back(log.get());
    return out;
}

// All or nothing: the files are read into a separate list that replaces logs_ once every one has
// been read. Returns the first file's error that occurs, or an empty string on success and for an
// empty list of paths.
QString TLogOverMap::LoadLogs(const QStringList& paths)
{
    std::vector<std::unique_ptr<LogData>> read;
    for (const QString& path : paths) {
        auto data = std::make_unique<LogData>();
        const QString error = ReadLogFile(path, data.get());
        if (!error.isEmpty()) {
            // A file that is no log changes nothing: the logs shown stay.
            showError_(this, error);
            return error;
        }
        read.push_back(std::move(data));
    }
    if (read.empty())
        return {};
    logs_ = std::move(read);
    // CorrectClick hands the form raw pointers to the logs, and the assignment above has just
    // freed the old ones.
    CorrectionForm->ForgetLogs();
    // An unset library_ equals no text, not even an empty one, so RefreshChannels computes the
    // channels for the new logs though the library itself is unchanged.
    library_.reset();
    RefreshChannels();
    ++version_;
    QStringList names;
    int rows = 0;
    for (const auto& log : logs_) {
        names << log->name;
        rows += log->RowCount();
    }
    const QString shown =
        logs_.size() == 1 ? names.front() : QStringLiteral("%1 logs").arg(logs_.size());
    // The name is shortened in the middle to 96 pixels to fit the narrow strip; the tooltip
    // carries the full names.
    ShowOverMap->setText(ShowOverMap->fontMetrics().elidedText(shown, Qt::ElideMiddle, 96));
    ShowOverMap->setToolTip(QStringLiteral("%1 (%2 lines) over the map")
                                .arg(names.join(QStringLiteral(", ")))
                                .arg(rows));
    ShowOverMap->setEnabled(true);
    CorrectButton->setEnabled(true);
    // setChecked(true) on a box already ticked emits nothing, so the redraw is asked for directly.
    // Otherwise the toggled signal brings it.
    if (ShowOverMap->isChecked())
        Changed();
    else
        ShowOverMap->setChecked(true);
    return {};
}

void TLogOverMap::CorrectClick()
{
    if (logs_.empty())
        return;
    const int kind = tab_->MapKind() == Fuel2 ? Fuel2 : Fuel1;
    RefreshChannels();
    std::vector<LogData*> logs;
    for (const auto& log : logs_) logs.push_back(log.get());
    CorrectionForm->ShowCorrections(logs, kind);
    CorrectionForm->show();
    CorrectionForm->raise();
}

void TLogOverMap::Changed() { tab_->DrawTextMap(); }

// Loads the library on each call but computes only when its text differs from the one the channels
// were made from. Raising version_ then makes OverlayFor drop means taken from the old channel
// values.
void TLogOverMap::RefreshChannels()
{
    const QString text = ChannelLibrary::Load().channels;
    if (library_ == text)
        return;
    library_ = text;
    const std::vector<ChannelDef> channels = ChannelLibrary{text, {}}.Channels();
    for (const auto& log : logs_) ComputeChannels(log.get(), channels);
    ++version_;
    FillMeanChoices();
}

// Without logs there is nothing to compute, and a later LoadLogs resets library_ and so picks up
// the change.
void TLogOverMap::ChannelsChanged()
{
    if (logs_.empty())
        return;
    RefreshChannels();
    CorrectionForm->ChannelsChanged();
    Changed();
}

void TLogOverMap::FillMeanChoices()
{
    const QString was = MeanColumn->currentText();
    const QSignalBlocker block(MeanColumn);
    MeanColumn->clear();
    for (int c = 1; c < kLogColumns; ++c) MeanColumn->addItem(LogColumnNames()[c], c);
    if (!logs_.empty()) {
        const LogData& log = *logs_.front();
        // The first log can speak for all of them, because RefreshChannels gives every log the
        // same channels. The column number travels as item data, since leaving out kFilterChannel
        // breaks the tie between index and column.
        for (int c = kLogColumns; c < log.ColumnCount(); ++c)
            if (log.ColumnName(c) != kFilterChannel)
                MeanColumn->addItem(log.ColumnName(c), c);
    }
    MeanColumn->addItem(QStringLiteral("AFR error"), kAfrErrorColumn);
    // By name: another channel may take a channel's place. A channel that
    // went leaves the AFR in its place.
    const int at = was.isEmpty() ? -1 : MeanColumn->findText(was);
    MeanColumn->setCurrentIndex(at >= 0 ? at : kLogAfr - 1);
}

// The pointer returned leads to overlay_, which the next call with another key overwrites, so its
// content holds until then.
const MapOverlay* TLogOverMap::OverlayFor(int kind)
{
    if (!ShowOverMap->isChecked() || logs_.empty())
        return nullptr;
    Key key;
    key.kind = kind;
    key.axes = MapAxesOf(mirror_.SettingsImage(), kind);
    key.column = MeanColumn->currentData().toInt();
    key.text = CellTextChoice->currentIndex();
    key.version = version_;
    const CorrectionSettings settings = CorrectionForm->Settings();
    // The filter text is also the switch between the two ways of sampling below: empty means every
    // row. The AFR error takes the filtered way even with the box cleared. The hash covers the
    // table bytes at kAfrTableOffset, so that an edit there makes the overlay again.
    if (UsedOnly->isChecked() || key.column == kAfrErrorColumn)
        key.filter =
            QStringLiteral("%1 %2 %3 %4 %5 %6")
                .arg(settings.minWaterC)
                .arg(settings.maxTpsChange)
                .arg(DelayCurveText(settings.delay))
                .arg(settings.minRpm)
                .arg(settings.closedTps)
                .arg(QString::number(qHashBits(mirror_.SettingsImage().data() + kAfrTableOffset,
                                               kAfrRows * kAfrColumns)))
            + QStringLiteral(" %1 %2 %3 %4")
                  .arg(settings.afrColumn)
                  .arg(settings.keepColumn)
                  .arg(CorrectionForm->Inputs().afr, CorrectionForm->Inputs().filter);
    // made_ starts with version -1, which version_ does not take, so the first call builds.
    if (key == made_)
        return &overlay_;
    made_ = key;
    const bool error = key.column == kAfrErrorColumn;
    if (key.filter.isEmpty()) {
        samples_ = CellSamples();
        for (const auto& log : logs_) {
            // Weights and sums are pooled, not the logs' means, so a log with more samples in a
            // cell counts for more: sums of 420 at weight 30 and 120 at weight 10 pool to 540 at
            // weight 40.
            const CellSamples one = SamplesPerCell(*log, key.axes, key.column);
            for (int c = 0; c < kLogMapCells; ++c) {
                samples_.weight[c] += one.weight[c];
                samples_.valueWeight[c] += one.valueWeight[c];
                samples_.valueSum[c] += one.valueSum[c];
            }
        }
    } else {
        samples_ = UsedSamplesPerCell(LogPointers(), mirror_.SettingsImage(), key.axes, key.column,
                                      settings);
    }
    // With no value in any cell lo stays above hi, which the legend texts below test for and stay
    // empty. The AFR error replaces both ends and so shows its scale even then.
    double lo = INFINITY, hi = -INFINITY;
    for (int c = 0; c < kLogMapCells; ++c)
        if (samples_.valueWeight[c] > 0) {
            lo = std::min(lo, samples_.Mean(c));
            hi = std::max(hi, samples_.Mean(c));
        }
    if (error) {
        // A fixed scale, so that passes can be compared: blue rich, red lean.
        lo = -kAfrErrorScale;
        hi = kAfrErrorScale;
    }
    const int decimals = error ? 2 : Decimals(key.column);
    const QString name =
        error ? QStringLiteral("AFR error") : logs_.front()->ColumnName(key.column);
    LegendLow->setText(lo <= hi ? QString::number(lo, 'f', decimals) : QString());
    LegendHigh->setText(lo <= hi ? QString::number(hi, 'f', decimals) : QString());
    LegendBar->setToolTip(QStringLiteral("Mean %1 per cell").arg(name));
    overlay_ = MapOverlay();
    for (int c = 0; c < kLogMapCells; ++c) {
        const double w = samples_.weight[c];
        if (w <= 0)
            continue;
        const double mean = samples_.Mean(c);
        const bool hasMean = samples_.valueWeight[c] > 0;
        // Only the colour is clamped. An AFR error of 2.1 is coloured like 1.5 but written as
        // 2.10.
        const double shown = error ? std::clamp(mean, lo, hi) : mean;
        // When all means are equal the scale has no width; the middle colour avoids dividing by
        // zero. Grey marks a cell that has samples but no value of the chosen column.
        overlay_.back[c] = hasMean ? LegendColour(hi > lo ? (shown - lo) / (hi - lo) : 0.5)
                                   : QColor(225, 225, 225);
        // Weights are fractions, as a sample may be shared out: 0.4 shows as <1 and 2.6 as 3. For
        // kMapValues no text is set.
        if (key.text == kSamples)
            overlay_.text[c] = w < 1 ? QStringLiteral("<1") : QString::number(qRound(w));
        else if (key.text == kMeans)
            overlay_.text[c] = hasMean ? QString::number(mean, 'f', decimals) : QStringLiteral("-");
        // Cells are numbered row by row, kLoadSites to a row, with the engine speed rising by
        // rpmStep from row to row.
        const int r = c / kLoadSites, l = c % kLoadSites;
        overlay_.tip[c] =
            QStringLiteral("%1 RPM, %2 %3: %4 samples, mean %5 %6")
                .arg(r * key.axes.rpmStep)
                .arg(key.axes.LoadNameOfSite(l))
                .arg(key.axes.LoadUnit())
                .arg(w, 0, 'f', 1)
                .arg(name)
                .arg(hasMean ? QString::number(mean, 'f', decimals) : QStringLiteral("-"));
    }
    return &overlay_;
}
