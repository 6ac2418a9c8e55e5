/*
 * A dialog that works out fuel corrections from logs, shows them in a grid of load rows and RPM
 * columns, and stores them on request. ShowCorrections takes the logs and must come first; until
 * then Recompute only clears the table. Changed fields lead to Recompute, which gathers the
 * settings, calls CorrectFuel on the present image and redraws everything from correction_.
 * ApplyClick stores that same result, once for each ShowCorrections. The mixture channel and the
 * filter take a separate path: ApplyInputs tries new ones, and UseInputs sets up the accepted ones
 * again when the logs' channels have changed.
 */
#include "logs/LogCorrectionForm.h"

#include "maps/MapModel.h"
#include "maps/MapOperations.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The rest is padded to three digits: 3045 us reads "3.045", where without the padding it would
// read "3.45".
QString Ms(int raw)
{
    const int us = FuelMicros(raw);
    return QStringLiteral("%1.%2").arg(us / 1000).arg(us % 1000, 3, 10, QLatin1Char('0'));
}

// Range and decimals are set before the value, because the box clamps and rounds a value by what
// holds when it is set.
QDoubleSpinBox* Spin(QWidget* parent, double min, double max, double step, int decimals,
                     double value, const QString& suffix)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setRange(min, max);
    s->setSingleStep(step);
    s->setDecimals(decimals);
    s->setValue(value);
    s->setSuffix(suffix);
    return s;
}

}  // namespace

TLogCorrectionForm::TLogCorrectionForm(EcuMirror& mirror, std::function<void()> stored,
                                       QWidget* parent)
    : QDialog(parent), mirror_(mirror), stored_(std::move(stored))
{
    setObjectName(QStringLiteral("LogCorrectionForm"));
    setWindowTitle(QStringLiteral("Fuel Corrections from a Log"));
    resize(1150, 720);
    // One default object feeds both the fields and the "default" texts of their labels, so the two
    // can't drift apart.
    const CorrectionSettings d;
    MapChoice = new QComboBox(this);
    MapChoice->setObjectName(QStringLiteral("CorrectionMap"));
    MapChoice->addItems({MapName(Fuel1), MapName(Fuel2)});
    MinWater = Spin(this, -40, 150, 1, 0, d.minWaterC, QStringLiteral(" \u00B0C"));
    MinWater->setObjectName(QStringLiteral("MinWater"));
    MaxTpsChange = Spin(this, 0, 100, 1, 1, d.maxTpsChange, QStringLiteral(" %"));
    MaxTpsChange->setObjectName(QStringLiteral("MaxTpsChange"));
    MinWeight = Spin(this, 0.1, 100000, 1, 1, d.minWeight, QString());
    MinWeight->setObjectName(QStringLiteral("MinWeight"));
    Cap = Spin(this, 0, 100, 1, 1, d.capPercent, QStringLiteral(" %"));
    Cap->setObjectName(QStringLiteral("CapPercent"));
    TotalCap = Spin(this, 0, 100, 1, 1, d.totalPercent, QStringLiteral(" %"));
    TotalCap->setObjectName(QStringLiteral("TotalCapPercent"));
    Smoothing = Spin(this, 0, 100, 5, 0, d.smoothPercent, QStringLiteral(" %"));
    Smoothing->setObjectName(QStringLiteral("SmoothPercent"));
    Smoothing->setToolTip(QStringLiteral(
        "Blends each cell's proposal towards its neighbours' (weighted by their samples)"));
    Delay = new QLineEdit(DelayCurveText(d.delay), this);
    Delay->setObjectName(QStringLiteral("SensorDelay"));
    Delay->setToolTip(QStringLiteral(
        "How late the wideband sensor reports, by engine speed: RPM:seconds, ... (\"none\" for "
        "no delay). ostrel-cli log-delay measures it from a log with fuel steps."));
    AfrChoice = new QComboBox(this);
    AfrChoice->setObjectName(QStringLiteral("CorrectionAfr"));
    AfrChoice->addItem(QStringLiteral("AFR"));
    AfrChoice->setToolTip(QStringLiteral(
        "The column or math channel (Log Viewer, Scatter and Cells) the mixture is read from"));
    FilterText = new QLineEdit(this);
    FilterText->setObjectName(QStringLiteral("CorrectionFilter"));
    FilterText->setPlaceholderText(QStringLiteral("every sample"));
    FilterText->setToolTip(QStringLiteral(
        "An expression of the columns and channels (Gear >= 3, ddt(MAP) < 20): only samples "
        "where it is true, at the AFR's row and at the row the sensor's delay points at, count"));
    InputError = new QLabel(this);
    InputError->setObjectName(QStringLiteral("CorrectionInputError"));
    InputError->setStyleSheet(QStringLiteral("color: #b00000"));
    InputError->setWordWrap(true);
    InputError->hide();
    StartNote = new QLabel(this);
    StartNote->setObjectName(QStringLiteral("CorrectionStart"));
    CountFromHereButton = new QPushButton(QStringLiteral("Count From Here"), this);
    CountFromHereButton->setObjectName(QStringLiteral("CountFromHere"));
    CountFromHereButton->setToolTip(
        QStringLiteral("The total limit counts from the map as it is now"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Map:"), MapChoice);
    form->addRow(
        QStringLiteral("Warm engine: coolant at least (default %1 \u00B0C):").arg(d.minWaterC),
        MinWater);
    // steadySeconds has no field of its own: the label shows it, and Settings() leaves it at its
    // default.
    form->addRow(QStringLiteral("Steady throttle: change within %1 s at most (default %2 %):")
                     .arg(d.steadySeconds)
                     .arg(d.maxTpsChange),
                 MaxTpsChange);
    form->addRow(QStringLiteral("Weighted samples a cell needs (default %1):").arg(d.minWeight),
                 MinWeight);
    form->addRow(
        QStringLiteral("Sensor delay, RPM:seconds (default %1):").arg(DelayCurveText(d.delay)),
        Delay);
    auto* inputs = new QHBoxLayout;
    inputs->addWidget(AfrChoice);
    inputs->addWidget(new QLabel(QStringLiteral("only samples where:"), this));
    inputs->addWidget(FilterText, 1);
    form->addRow(QStringLiteral("Mixture from:"), inputs);
    form->addRow(QString(), InputError);
    form->addRow(
        QStringLiteral("Largest change of a cell in one pass (default %1 %):").arg(d.capPercent),
        Cap);
    auto* total = new QHBoxLayout;
    total->addWidget(TotalCap);
    total->addWidget(StartNote, 1);
    total->addWidget(CountFromHereButton);
    form->addRow(QStringLiteral("Largest change in total (default %1 %):").arg(d.totalPercent),
                 total);
    form->addRow(
        QStringLiteral("Smoothing towards the neighbours (default %1 %):").arg(d.smoothPercent),
        Smoothing);

    // The grid's size is fixed here by the number of sites; Recompute only replaces the heads and
    // the items.
    Cells = new QTableWidget(kLoadSites, kRpmSites, this);
    Cells->setObjectName(QStringLiteral("CorrectionCells"));
    Cells->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Cells->setSelectionMode(QAbstractItemView::NoSelection);
    Cells->horizontalHeader()->setDefaultSectionSize(58);
    Cells->verticalHeader()->setDefaultSectionSize(50);
    QFont small = Cells->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    Cells->setFont(small);
    Cells->setToolTip(
        QStringLiteral("Each cell: present ms, proposed ms, change; ! = held back by a limit"));

    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("CorrectionSummary"));
    Summary->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(this);
    ApplyButton = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::ApplyRole);
    ApplyButton->setObjectName(QStringLiteral("ApplyCorrections"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Cells, 1);
    layout->addWidget(Summary);
    layout->addWidget(buttons);

    // Connected after the fields hold their defaults, so filling them starts no Recompute. The
    // combo boxes use activated, which only a user's choice sends: clear() and setCurrentIndex()
    // in the code below don't start a calculation.
    connect(MapChoice, &QComboBox::activated, this, &TLogCorrectionForm::Recompute);
    for (QDoubleSpinBox* s : {MinWater, MaxTpsChange, MinWeight, Cap, TotalCap, Smoothing})
        connect(s, &QDoubleSpinBox::valueChanged, this, &TLogCorrectionForm::Recompute);
    connect(Delay, &QLineEdit::editingFinished, this, &TLogCorrectionForm::Recompute);
    // A choice that doesn't fit the logs leaves the table as it is, since the last good inputs are
    // still in use.
    connect(AfrChoice, &QComboBox::activated, this, [this] {
        if (ApplyInputs())
            Recompute();
    });
    // editingFinished also comes when the field merely loses the focus; the comparison avoids
    // making the filter channel again for an unchanged text.
    connect(FilterText, &QLineEdit::editingFinished, this, [this] {
        if (FilterText->text() != inputs_.filter && ApplyInputs())
            Recompute();
    });
    connect(CountFromHereButton, &QPushButton::clicked, this, &TLogCorrectionForm::CountFromHere);
    connect(ApplyButton, &QPushButton::clicked, this, &TLogCorrectionForm::ApplyClick);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

// Starts from the defaults, so whatever has no field keeps its default, and so does the delay when
// its text can't be read. The two columns come from inputSettings_, not from the fields, so
// UseInputs must have run before if the channels have changed.
CorrectionSettings TLogCorrectionForm::Settings() const
{
    CorrectionSettings s;
    s.minWaterC = MinWater->value();
    s.maxTpsChange = MaxTpsChange->value();
    s.minWeight = MinWeight->value();
    s.capPercent = Cap->value();
    s.totalPercent = TotalCap->value();
    s.smoothPercent = Smoothing->value();
    DelayCurve curve;
    QString error;
    if (ParseDelayCurve(Delay->text(), &curve, &error))
        s.delay = curve;
    s.afrColumn = inputSettings_.afrColumn;
    s.keepColumn = inputSettings_.keepColumn;
    return s;
}

// The form keeps plain pointers and doesn't own the logs: whoever passes them must call
// ForgetLogs, or pass others, before they go away. The mixture's choices are filled before
// ApplyInputs, which reads the current one.
void TLogCorrectionForm::ShowCorrections(std::vector<LogData*> logs, int kind)
{
    logs_ = std::move(logs);
    inputsStale_ = true;
    FillAfrChoices();
    // The choice and the filter as shown; when they do not fit these logs
    // the error says so and Recompute keeps the last good ones.
    ApplyInputs();
    // The starting map is taken only the first time. Later calls keep it, so the total limit goes
    // on counting over several rounds of driving and applying until the button sets a new start.
    if (!start_)
        CountFromHere();
    MapChoice->setCurrentIndex(kind == Fuel2 ? 1 : 0);
    // Cleared before Recompute, which reads it to choose the summary and to decide whether Apply
    // can be pressed.
    ApplyButton->setProperty("applied", false);
    Recompute();
}

// Marks the inputs as stale and leaves the work to UseInputs, which Recompute calls before it
// reads any column.
void TLogCorrectionForm::ChannelsChanged()
{
    if (logs_.empty())
        return;
    inputsStale_ = true;
    FillAfrChoices();
    Recompute();
}

// The present choice is kept by name, as positions shift when channels come or go. If the name is
// gone, findText gives -1 and max turns that into 0, the AFR. Only the first log is asked for its
// channels, and the filter's own channel isn't offered as a mixture.
void TLogCorrectionForm::FillAfrChoices()
{
    // The mixture's choices: the AFR and the channels the logs carry.
    const QString was = AfrChoice->currentText();
    AfrChoice->clear();
    AfrChoice->addItem(QStringLiteral("AFR"));
    if (!logs_.empty())
        for (const LogChannel& c : logs_.front()->channels)
            if (c.name != kFilterChannel)
                AfrChoice->addItem(c.name);
    AfrChoice->setCurrentIndex(std::max(0, AfrChoice->findText(was)));
}

// Does nothing unless inputsStale_ is set, so a changed limit or smoothing doesn't make the filter
// channel again. When the accepted inputs no longer fit, it goes back to the default ones and says
// so; the text in the filter field stays for the user to mend.
void TLogCorrectionForm::UseInputs()
{
    // The logs' channels may have been made again since (the library
    // changed, other logs were read): the filter is made into them anew
    // and the mixture's channel found by its name.
    if (!inputsStale_)
        return;
    inputsStale_ = false;
    QString error;
    if (logs_.empty() || ApplyCorrectionInputs(logs_, inputs_, &inputSettings_, &error))
        return;
    inputs_ = CorrectionInputs();
    QString none;
    ApplyCorrectionInputs(logs_, inputs_, &inputSettings_, &none);
    AfrChoice->setCurrentIndex(0);
    InputError->setText(
        QStringLiteral("%1. The corrections use the AFR and every sample.").arg(error));
    InputError->show();
}

// Drops the pointers and the result drawn from them, so a field changed later finds no logs and
// Recompute returns early. start_ stays, and with it the base of the total limit.
void TLogCorrectionForm::ForgetLogs()
{
    logs_.clear();
    correction_ = FuelCorrection();
    Cells->clearContents();
    Summary->setText(QStringLiteral("Other logs are shown over the map: \"Correct ...\" shows "
                                    "their corrections."));
    ApplyButton->setEnabled(false);
}

// Tries the shown choice on a copy of the settings, so inputSettings_ and inputs_ change only on
// success. Returns whether the choice was taken. Without logs it is taken untried; ShowCorrections
// tries it again once there are some.
bool TLogCorrectionForm::ApplyInputs()
{
    const CorrectionInputs wanted{AfrChoice->currentText(), FilterText->text().trimmed()};
    QString error;
    CorrectionSettings s = inputSettings_;
    if (!logs_.empty() && !ApplyCorrectionInputs(logs_, wanted, &s, &error)) {
        // The last good inputs stay in use; their filter channel is made
        // again, as a failed attempt may have taken it away.
        InputError->setText(QStringLiteral("%1. The corrections still use %2.")
                                .arg(error, inputs_.filter.isEmpty()
                                                ? QStringLiteral("every sample")
                                                : QStringLiteral("\"%1\"").arg(inputs_.filter)));
        InputError->show();
        FilterText->setStyleSheet(QStringLiteral("background: #ffd0d0"));
        QString again;
        // If even the last good inputs can't be set up again, the flag stays set and UseInputs
        // falls back to the defaults at the next Recompute.
        inputsStale_ = !ApplyCorrectionInputs(logs_, inputs_, &inputSettings_, &again);
        return false;
    }
    InputError->hide();
    FilterText->setStyleSheet(QString());
    inputs_ = wanted;
    inputSettings_ = s;
    inputsStale_ = false;
    return true;
}

// Copies the whole image into the form, so later changes of the maps don't move the base the total
// limit counts from. emplace() has to come first, as it makes the array that the copy writes into.
void TLogCorrectionForm::CountFromHere()
{
    const auto image = mirror_.SettingsImage();
    start_.emplace();
    std::copy(image.begin(), image.end(), start_->begin());
    startWhen_ = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));
    StartNote->setText(QStringLiteral("from the maps as they were at %1").arg(startWhen_));
    Recompute();
}

QString TLogCorrectionForm::LogNames() const
{
    QStringList names;
    for (const LogData* log : logs_) names << log->name;
    return names.join(QStringLiteral(", "));
}

// Rebuilds the table, the summary and the state of Apply from the fields. The table is emptied
// before the check for logs, so no old proposals stay visible when there are none.
void TLogCorrectionForm::Recompute()
{
    Cells->clearContents();
    const int kind = MapChoice->currentIndex() == 1 ? Fuel2 : Fuel1;
    DelayCurve curve;
    QString delayError;
    const bool delayOk = ParseDelayCurve(Delay->text(), &curve, &delayError);
    Delay->setStyleSheet(delayOk ? QString() : QStringLiteral("background: #ffd0d0"));
    if (logs_.empty()) {
        ApplyButton->setEnabled(false);
        return;
    }
    UseInputs();
    // Works on the maps as they are now and limits the total change against start_. The result is
    // kept whole, because ApplyClick stores from it without calculating again.
    correction_ = CorrectFuel(std::vector<const LogData*>(logs_.begin(), logs_.end()),
                              mirror_.SettingsImage(), kind, Settings(), start_);
    const MapAxes& axes = correction_.axes;
    Cells->setHorizontalHeaderLabels(axes.RpmHeads());
    Cells->setVerticalHeaderLabels(axes.LoadHeads(false));
    // Divisor for the colour's depth, at least 1 so that a limit of 0 % doesn't divide by zero.
    // With a limit of 15 %, a change of +7.5 % gives f = 0.5 and fade = 180, a half-deep red.
    const double cap = std::max(1.0, correction_.settings.capPercent);
    int capped = 0;
    for (int c = 0; c < kLogMapCells; ++c) {
        const CellCorrection& cell = correction_.cells[c];
        if (cell.weight <= 0)
            continue;
        // Undoes the index r x 16 + l: cell 87 is RPM site 5, load site 7. The table has loads as
        // rows, so the item goes to (l, r).
        const int r = c / kLoadSites, l = c % kLoadSites;
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        // Too few samples for a proposal: the weight alone is shown, in brackets, so the user sees
        // where more driving would help.
        if (!cell.enough) {
            item->setText(QStringLiteral("(%1)").arg(cell.weight, 0, 'f', 1));
            item->setForeground(Qt::gray);
            item->setToolTip(QStringLiteral("%1 weighted samples: fewer than %2")
                                 .arg(cell.weight, 0, 'f', 1)
                                 .arg(correction_.settings.minWeight));
        } else {
            const double change = cell.changePercent;
            // A cell whose proposal comes out equal to the present value gets no mark and isn't
            // counted as held back, even if a limit was met there.
            const bool limited = cell.Changed() && (cell.capped || cell.totalCapped);
            // "%%5" is a percent sign followed by place 5, so a limited cell ends in "+4.4 % !".
            // Only the plus is added by hand; a minus comes with the number.
            item->setText(QStringLiteral("%1\n%2\n%3%4 %%5")
                              .arg(Ms(cell.present), Ms(cell.proposed))
                              .arg(change >= 0 ? QStringLiteral("+") : QString())
                              .arg(change, 0, 'f', 1)
                              .arg(limited ? QStringLiteral(" !") : QString()));
            // More fuel warm, less fuel cool; the stronger the change, the deeper.
            const double f = std::min(1.0, std::abs(change) / cap);
            const int fade = static_cast<int>(255 - 150 * f);
            item->setBackground(change >= 0 ? QColor(255, fade, fade) : QColor(fade, fade, 255));
            if (limited) {
                QFont bold = Cells->font();
                bold.setBold(true);
                item->setFont(bold);
                ++capped;
            }
            item->setToolTip(CorrectionLine(correction_, c)
                             + QStringLiteral("\n%1\nthe samples ask for x %2")
                                   .arg(cell.ConfidenceText(correction_.settings.minWeight))
                                   .arg(cell.factor, 0, 'f', 4));
        }
        // The table takes ownership of the item and deletes it at the next clearContents().
        Cells->setItem(l, r, item);
    }
    // The cells the logs reached in view: the lowest speed and load with samples.
    int firstRpm = kRpmSites, firstLoad = kLoadSites;
    // The two minimums are taken separately, so the corner may itself be an empty cell: with
    // enough samples at RPM site 4, load 9 and at RPM site 10, load 3, the view starts at site 4,
    // load 3. That is why it scrolls to a model index, which needs no item. Without any such cell
    // firstRpm stays at kRpmSites and the view doesn't move.
    for (int c = 0; c < kLogMapCells; ++c)
        if (correction_.cells[c].enough) {
            firstRpm = std::min(firstRpm, c / kLoadSites);
            firstLoad = std::min(firstLoad, c % kLoadSites);
        }
    if (firstRpm < kRpmSites)
        Cells->scrollTo(Cells->model()->index(firstLoad, firstRpm),
                        QAbstractItemView::PositionAtTop);
    const int changed = correction_.ChangedCount();
    // Set by ApplyClick and cleared by ShowCorrections; a change of the fields in between doesn't
    // make Apply available again.
    const bool applied = ApplyButton->property("applied").toBool();
    // Named only when it differs from the plain AFR with every sample, to keep the usual summary
    // short.
    const QString source =
        inputs_.afr == QLatin1String("AFR") && inputs_.filter.isEmpty()
            ? QString()
            : QStringLiteral(" (mixture from %1%2)")
                  .arg(inputs_.afr, inputs_.filter.isEmpty()
                                        ? QString()
                                        : QStringLiteral(", only where %1").arg(inputs_.filter));
    // arg() fills the lowest number left, so %8 gets its text last although it stands right after
    // the log names.
    QString text =
        QStringLiteral("%1 from %2%8: %3 cells change (%4 held back by a limit of %5 % a "
                       "pass or %6 % in total). %7.")
            .arg(MapName(kind), LogNames())
            .arg(changed)
            .arg(capped)
            .arg(correction_.settings.capPercent)
            .arg(correction_.settings.totalPercent)
            .arg(correction_.counts.Text())
            .arg(source);
    if (!delayOk)
        text += QStringLiteral(" Sensor delay: %1; the default is used.").arg(delayError);
    if (applied)
        text = QStringLiteral("Applied. The log was driven on the map before these changes: drive "
                              "a new log to correct further.");
    Summary->setText(text);
    ApplyButton->setEnabled(changed > 0 && !applied);
}

// Stores the changed cells of the result on display, for the map it was calculated for. A second
// press with the same logs is refused, because their ratios belong to the map before the change: a
// ratio of 1.04 applied twice would add about 8.2 % instead of 4 %.
void TLogCorrectionForm::ApplyClick()
{
    if (logs_.empty() || ApplyButton->property("applied").toBool())
        return;
    std::vector<FuelCellValue> cells;
    for (int c = 0; c < kLogMapCells; ++c)
        if (correction_.cells[c].Changed())
            cells.push_back({c / kLoadSites, c % kLoadSites, correction_.cells[c].proposed});
    if (cells.empty())
        return;
    StoreCorrectedFuelCells(mirror_, correction_.kind, cells, LogNames());
    // Set before stored_() runs, so that a Recompute started from there already finds the
    // corrections applied.
    ApplyButton->setProperty("applied", true);
    ApplyButton->setEnabled(false);
    if (stored_)
        stored_();
    // Written after stored_(), so it replaces any summary a Recompute may have set meanwhile.
    Summary->setText(QStringLiteral("Applied %1 cells of %2 from %3. The log was driven on the map "
                                    "before these changes: drive a new log to correct further.")
                         .arg(cells.size())
                         .arg(MapName(correction_.kind), LogNames()));
}
