/*
 * Shows one log as a scatter plot and as a table of statistics per RPM and load cell, both drawn
 * from the log's columns, the tuner's channels and a filter. Setting a log or pressing Apply
 * evaluates the text into a new ChannelSet and row mask, refills the combo boxes and redraws. Both
 * views read the same set_ and keep_, while a changed choice redraws only the view it belongs to.
 * Selecting a table cell leads back to the log's rows, which are then highlighted in the plot.
 */
#include "loganalysis/LogAnalysisPanel.h"

#include "loganalysis/ScatterView.h"
#include "maps/MapModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Makes a combo box whose width follows a fixed length of six characters instead of its longest
// entry, so that a long channel name cannot widen the panel. The name is read as Latin-1.
QComboBox* Choice(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setMinimumContentsLength(6);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

}  // namespace

// Builds the widgets, gives them their starting values and the stored library's text, and only
// then connects the signals, so that none of this sets off a redraw. No log is set yet; the combo
// boxes for channels stay empty until FillChoices runs.
LogAnalysisPanel::LogAnalysisPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LogAnalysisPanel"));
    ChannelText = new QPlainTextEdit(this);
    ChannelText->setObjectName(QStringLiteral("ChannelText"));
    ChannelText->setPlaceholderText(
        QStringLiteral("AfrError = AFR * (1 + Trim / 100) - 14.7\nLate = AFR@-0.2s\n"
                       "TpsRate = ddt(TPS)\nSmooth = smooth(AFR, 5)"));
    ChannelText->setToolTip(QStringLiteral(
        "One channel a line, NAME = EXPRESSION. Columns by short name (RPM, MAP, TPS, AFR, Trim, "
        "Inj, WT, ...); X@-0.2s (X 0.2 s earlier), X[-1] (the row before), ddt(X) (a rate a "
        "second), smooth(X, N) (the mean of the last N rows)"));
    ChannelText->setMaximumHeight(90);
    FilterText = new QLineEdit(this);
    FilterText->setObjectName(QStringLiteral("FilterText"));
    FilterText->setPlaceholderText(QStringLiteral("filter, e.g. WT > 70 && TPS > 1"));
    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    ApplyButton->setObjectName(QStringLiteral("ApplyChannels"));
    ErrorLabel = new QLabel(this);
    ErrorLabel->setObjectName(QStringLiteral("ChannelError"));
    ErrorLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    ErrorLabel->setWordWrap(true);

    XChoice = Choice(this, "ScatterX");
    YChoice = Choice(this, "ScatterY");
    ColourChoice = Choice(this, "ScatterColour");
    FixedColour = new QCheckBox(QStringLiteral("Fixed"), this);
    FixedColour->setObjectName(QStringLiteral("FixedColourRange"));
    ColourLow = new QDoubleSpinBox(this);
    ColourHigh = new QDoubleSpinBox(this);
    for (QDoubleSpinBox* s : {ColourLow, ColourHigh}) {
        // The range has to come before the values below: a spin box starts with a minimum of 0 and
        // would clamp -1.5 to it.
        s->setRange(-1e6, 1e6);
        s->setDecimals(2);
    }
    ColourLow->setValue(-1.5);
    ColourHigh->setValue(1.5);
    MapGrid = new QCheckBox(QStringLiteral("Map grid"), this);
    MapGrid->setObjectName(QStringLiteral("ScatterMapGrid"));
    MapGrid->setToolTip(QStringLiteral("The map's RPM and load sites behind the points"));
    Scatter = new ScatterView(this);

    CellChannel = Choice(this, "CellChannel");
    CellStatChoice = Choice(this, "CellStat");
    // RedrawCells compares these texts literally and CellTableText hands the chosen one to Tsv, so
    // a renamed entry must be changed there too; in RedrawCells an unknown text falls back to the
    // mean.
    CellStatChoice->addItems({QStringLiteral("mean"), QStringLiteral("count"),
                              QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("sd")});
    MinCount = new QDoubleSpinBox(this);
    MinCount->setObjectName(QStringLiteral("CellMinCount"));
    // At 0 no cell is grey, since only cells with a weight above 0 get an item. The box takes
    // fractions because it is compared with a cell's weight, which is a floating-point number.
    MinCount->setRange(0, 1e6);
    MinCount->setValue(5);
    // Load sites are the rows and RPM sites the columns; RedrawCells relies on this when it turns
    // a cell number into a position.
    Cells = new QTableWidget(kLoadSites, kRpmSites, this);
    Cells->setObjectName(QStringLiteral("CellTable"));
    Cells->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Cells->horizontalHeader()->setDefaultSectionSize(48);
    Cells->verticalHeader()->setDefaultSectionSize(22);
    Cells->setToolTip(QStringLiteral(
        "Grey: fewer samples than the minimum count. Select a cell to mark its samples; Ctrl+C "
        "copies the table as tab-separated text"));

    auto* channels = new QHBoxLayout;
    channels->addWidget(ChannelText, 3);
    ChannelText->setMinimumWidth(200);
    FilterText->setMinimumWidth(160);
    auto* filterColumn = new QVBoxLayout;
    filterColumn->addWidget(FilterText);
    auto* applyRow = new QHBoxLayout;
    applyRow->addWidget(ApplyButton);
    applyRow->addWidget(ErrorLabel, 1);
    filterColumn->addLayout(applyRow);
    channels->addLayout(filterColumn, 2);

    auto* scatterChoices = new QHBoxLayout;
    scatterChoices->addWidget(new QLabel(QStringLiteral("X"), this));
    scatterChoices->addWidget(XChoice);
    scatterChoices->addWidget(new QLabel(QStringLiteral("Y"), this));
    scatterChoices->addWidget(YChoice);
    scatterChoices->addWidget(new QLabel(QStringLiteral("Colour"), this));
    scatterChoices->addWidget(ColourChoice);
    scatterChoices->addStretch(1);
    auto* colourRange = new QHBoxLayout;
    colourRange->addWidget(FixedColour);
    colourRange->addWidget(ColourLow);
    colourRange->addWidget(ColourHigh);
    colourRange->addWidget(MapGrid);
    colourRange->addStretch(1);
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addLayout(scatterChoices);
    leftLayout->addLayout(colourRange);
    leftLayout->addWidget(Scatter, 1);

    auto* cellChoices = new QHBoxLayout;
    cellChoices->addWidget(new QLabel(QStringLiteral("Cells of"), this));
    cellChoices->addWidget(CellChannel);
    cellChoices->addWidget(CellStatChoice);
    cellChoices->addStretch(1);
    auto* cellCount = new QHBoxLayout;
    cellCount->addWidget(new QLabel(QStringLiteral("Grey under"), this));
    cellCount->addWidget(MinCount);
    cellCount->addWidget(new QLabel(QStringLiteral("samples"), this));
    cellCount->addStretch(1);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(cellChoices);
    rightLayout->addLayout(cellCount);
    rightLayout->addWidget(Cells, 1);

    auto* split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(channels);
    layout->addWidget(split, 1);

    const ChannelLibrary library = ChannelLibrary::Load();
    ChannelText->setPlainText(library.channels);
    FilterText->setText(library.filter);

    connect(ApplyButton, &QPushButton::clicked, this, &LogAnalysisPanel::ApplyChannels);
    connect(FilterText, &QLineEdit::returnPressed, this, &LogAnalysisPanel::ApplyChannels);
    // activated comes only from the user's choice, not from setCurrentIndex, so FillChoices can
    // refill the boxes without a redraw for each of them.
    for (QComboBox* c : {XChoice, YChoice, ColourChoice})
        connect(c, &QComboBox::activated, this, &LogAnalysisPanel::RedrawScatter);
    for (QComboBox* c : {CellChannel, CellStatChoice})
        connect(c, &QComboBox::activated, this, &LogAnalysisPanel::RedrawCells);
    connect(MinCount, &QDoubleSpinBox::valueChanged, this, &LogAnalysisPanel::RedrawCells);
    connect(FixedColour, &QCheckBox::toggled, this, &LogAnalysisPanel::RedrawScatter);
    connect(ColourLow, &QDoubleSpinBox::valueChanged, this, &LogAnalysisPanel::RedrawScatter);
    connect(ColourHigh, &QDoubleSpinBox::valueChanged, this, &LogAnalysisPanel::RedrawScatter);
    connect(MapGrid, &QCheckBox::toggled, this, &LogAnalysisPanel::RedrawScatter);
    connect(Cells, &QTableWidget::itemSelectionChanged, this, &LogAnalysisPanel::CellSelected);
    // Ctrl+C on the table copies all of it, before the view copies one cell.
    Cells->installEventFilter(this);
}

// Qt offers a key first as ShortcutOverride. Accepting that keeps a Copy shortcut elsewhere in the
// window from taking Ctrl+C, and the key then arrives as a KeyPress. Only the KeyPress writes to
// the clipboard, so one stroke copies once, and returning true keeps the event from the table's
// own copy.
bool LogAnalysisPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Cells
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            if (event->type() == QEvent::KeyPress)
                QApplication::clipboard()->setText(CellTableText());
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Takes the log without owning it. The ChannelSet keeps a reference to it, so the log must stay
// alive until another log or nullptr is set here. With nullptr the set goes, the choices are
// emptied and both views are cleared.
void LogAnalysisPanel::SetLog(const LogData* log)
{
    log_ = log;
    set_.reset();
    if (log_) {
        set_ = std::make_unique<ChannelSet>(*log_);
        // What the library holds applies to every log; one that does not
        // fit this log says so and leaves the columns alone.
        if (!ApplyChannels())
            set_ = std::make_unique<ChannelSet>(*log_);
    }
    // Needed for the cases in which ApplyChannels has not refilled and redrawn: no log, or text
    // that failed on this one.
    FillChoices();
    Redraw();
}

// Evaluates the channels, then the filter, in a set of its own and swaps it in only when
// everything worked. The first error skips the steps after it and is shown in the label. Returns
// false only on such an error; without a log it returns true and neither checks nor saves the
// text.
bool LogAnalysisPanel::ApplyChannels()
{
    if (!log_)
        return true;
    QString error;
    const std::vector<ChannelDef> defs = ParseChannelText(ChannelText->toPlainText(), &error);
    auto set = std::make_unique<ChannelSet>(*log_);
    if (error.isEmpty())
        set->AddAll(defs, &error);
    std::vector<char> keep;
    if (error.isEmpty()) {
        // Runs after AddAll because the filter may use the channels just defined. An empty filter
        // keeps every row.
        keep = set->Filter(FilterText->text(), &error);
        if (!error.isEmpty())
            error = QStringLiteral("Filter %1").arg(error);
    }
    if (!error.isEmpty()) {
        // Nothing changes: the channels and filter shown so far stay.
        ErrorLabel->setText(error);
        return false;
    }
    ErrorLabel->clear();
    // The set and the mask are replaced together, as the mask was computed from this very set.
    set_ = std::move(set);
    keep_ = std::move(keep);
    const ChannelLibrary library{ChannelText->toPlainText(), FilterText->text()};
    // Also reached each time a log is set, so the comparison avoids a save and a notification when
    // the text is what the preferences already hold.
    if (!(library == ChannelLibrary::Load())) {
        library.Save();
        if (libraryChanged_)
            libraryChanged_();
    }
    FillChoices();
    Redraw();
    return true;
}

// Refills the channel choices from the current set and keeps each selection by name, since a
// channel's position can change when others are added or removed. It does not redraw; callers do
// that afterwards, because the views read the selected texts.
void LogAnalysisPanel::FillChoices()
{
    // Leaves out the first name, Time, so it is offered neither as an axis nor as a colour or cell
    // value.
    const QStringList names = set_ ? set_->Names().mid(1) : QStringList();
    auto fill = [&](QComboBox* c, const QString& wanted) {
        // Read before clear() empties the box. If Smooth was chosen as Y and is no longer defined,
        // the choice falls back to MAP. With no names at all the index becomes -1 and the text
        // empty, so the next fill starts from the default.
        const QString was = c->currentText().isEmpty() ? wanted : c->currentText();
        c->clear();
        c->addItems(names);
        const int at = c->findText(was);
        c->setCurrentIndex(at >= 0 ? at : c->findText(wanted));
    };
    fill(XChoice, QStringLiteral("RPM"));
    fill(YChoice, QStringLiteral("MAP"));
    fill(ColourChoice, QStringLiteral("AFR"));
    fill(CellChannel, QStringLiteral("AFR"));
}

void LogAnalysisPanel::Redraw()
{
    RedrawScatter();
    RedrawCells();
}

void LogAnalysisPanel::RedrawScatter()
{
    if (!set_) {
        Scatter->SetData({}, {}, {}, {}, {}, {}, {});
        return;
    }
    // A choice that names nothing, such as an empty box, gives an empty vector instead of a null
    // pointer.
    auto values = [&](QComboBox* c) {
        const std::vector<double>* v = set_->Values(c->currentText());
        return v ? *v : std::vector<double>();
    };
    // The values go in unfiltered with the mask beside them, so that positions remain row numbers
    // of the log, which is also how SetCursorRow and CellSelected address points.
    Scatter->SetData(values(XChoice), values(YChoice), values(ColourChoice), keep_,
                     XChoice->currentText(), YChoice->currentText(), ColourChoice->currentText());
    Scatter->SetColourRange(FixedColour->isChecked() ? std::optional<std::pair<double, double>>(
                                {ColourLow->value(), ColourHigh->value()})
                                                     : std::nullopt);
    // Both stay empty when the grid is off or no axes are available, and SetGrid is called even
    // then, which replaces a grid set earlier.
    std::vector<double> gx, gy;
    if (MapGrid->isChecked() && axes_) {
        const MapAxes a = axes_();
        const QString loadName = a.mapLoad ? QStringLiteral("MAP") : QStringLiteral("TPS");
        // Sites are matched to an axis by its channel name, so swapping X and Y swaps the lines.
        // With a map over MAP, X = RPM and Y = TPS give RPM lines only, because TPS is not that
        // map's load.
        auto sites = [&](const QString& name) {
            std::vector<double> out;
            if (name == QLatin1String("RPM"))
                for (int r = 0; r < kRpmSites; ++r) out.push_back(a.RpmOfSite(r));
            if (name == loadName)
                for (int l = 0; l < kLoadSites; ++l) out.push_back(a.LoadOfSite(l));
            return out;
        };
        gx = sites(XChoice->currentText());
        gy = sites(YChoice->currentText());
    }
    Scatter->SetGrid(gx, gy);
}

// Rebuilds the table from scratch. Dropping table_ before the early returns means that
// CellTableText gives an empty string, not the numbers of a former channel, when there is nothing
// to show.
void LogAnalysisPanel::RedrawCells()
{
    Cells->clearContents();
    table_.reset();
    if (!set_)
        return;
    const std::vector<double>* v = set_->Values(CellChannel->currentText());
    if (!v)
        return;
    const MapAxes axes = axes_ ? axes_() : MapAxes{};
    table_ = MakeCellTable(*set_, axes, *v, keep_);
    Cells->setHorizontalHeaderLabels(axes.RpmHeads());
    Cells->setVerticalHeaderLabels(axes.LoadHeads(true));
    const QString stat = CellStatChoice->currentText();
    auto valueOf = [&](const CellStat& s) {
        return stat == QLatin1String("count") ? s.weight
               : stat == QLatin1String("min") ? s.min
               : stat == QLatin1String("max") ? s.max
               : stat == QLatin1String("sd")  ? s.sd
                                              : s.mean;
    };
    // One number of decimals for the whole table, by the size of what it
    // shows: RPM in whole numbers, an AFR to a hundredth.
    double largest = 0.0;
    // Only cells with samples and a finite value count, by magnitude, so a table whose extreme is
    // -250 is treated like one with 250 and gets one decimal. Without the finite check a single
    // infinite value would set the decimals for all cells.
    for (const CellStat& s : table_->cells)
        if (s.weight > 0 && std::isfinite(valueOf(s)))
            largest = std::max(largest, std::abs(valueOf(s)));
    const int decimals = stat == QLatin1String("count") ? 1
                         : largest >= 1000              ? 0
                         : largest >= 100               ? 1
                                                        : 2;
    for (int c = 0; c < kLogMapCells; ++c) {
        const CellStat& s = table_->cells[c];
        // An empty cell gets no item, so it stays blank and selecting it yields nothing in
        // CellSelected.
        if (s.weight <= 0)
            continue;
        const double value = valueOf(s);
        auto* item = new QTableWidgetItem(
            std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("-"));
        item->setTextAlignment(Qt::AlignCenter);
        item->setToolTip(QStringLiteral("%1 samples: mean %2, min %3, max %4, sd %5")
                             .arg(s.weight, 0, 'f', 1)
                             .arg(s.mean, 0, 'g', 5)
                             .arg(s.min, 0, 'g', 5)
                             .arg(s.max, 0, 'g', 5)
                             .arg(s.sd, 0, 'g', 4));
        // A weight equal to the minimum is not grey: with a minimum of 5, a cell of 5.0 is drawn
        // normally and one of 4.9 is grey.
        if (s.weight < MinCount->value())
            item->setForeground(Qt::gray);
        // Stored so that CellSelected can read the cell number directly, without reversing the
        // placement below.
        item->setData(Qt::UserRole, c);
        // Cells are numbered load site first within each RPM site, and rows are flipped so that
        // load grows upwards. Cell 0 lands at the bottom left, cell kLoadSites - 1 at the top of
        // the same column, and cell kLoadSites at the bottom of the next.
        Cells->setItem(kLoadSites - 1 - c % kLoadSites, c / kLoadSites, item);
    }
}

// Highlights the rows that fall in the selected cell, using the same mask as the table. If several
// cells are selected, only the first item returned is used. With none, rows stays empty and is
// still passed on, which clears the earlier highlight and tells the listener so.
void LogAnalysisPanel::CellSelected()
{
    std::vector<char> rows;
    const QList<QTableWidgetItem*> selected = Cells->selectedItems();
    if (set_ && !selected.isEmpty() && axes_) {
        const int cell = selected.front()->data(Qt::UserRole).toInt();
        rows = RowsOfCell(*set_, axes_(), cell, keep_);
    }
    Scatter->SetHighlighted(rows);
    if (cellRowsChosen_)
        cellRowsChosen_(rows);
}

void LogAnalysisPanel::SetCursorRow(int row) { Scatter->SetMarkedRow(row); }

// Uses the statistic and minimum count now chosen, so the copied text follows the boxes as the
// shown table does.
QString LogAnalysisPanel::CellTableText() const
{
    return table_ ? table_->Tsv(CellStatChoice->currentText(), MinCount->value()) : QString();
}
