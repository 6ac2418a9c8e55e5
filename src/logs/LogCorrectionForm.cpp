#include "logs/LogCorrectionForm.h"

#include "maps/MapModel.h"
#include "maps/MapOperations.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString Ms(int raw)
{
    const int us = FuelMicros(raw);
    return QStringLiteral("%1.%2").arg(us / 1000).arg(us % 1000, 3, 10, QLatin1Char('0'));
}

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

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Map:"), MapChoice);
    form->addRow(
        QStringLiteral("Warm engine: coolant at least (default %1 \u00B0C):").arg(d.minWaterC),
        MinWater);
    form->addRow(QStringLiteral("Steady throttle: change within %1 s at most (default %2 %):")
                     .arg(d.steadySeconds)
                     .arg(d.maxTpsChange),
                 MaxTpsChange);
    form->addRow(QStringLiteral("Weighted samples a cell needs (default %1):").arg(d.minWeight),
                 MinWeight);
    form->addRow(QStringLiteral("Largest change of a cell (default %1 %):").arg(d.capPercent), Cap);

    Cells = new QTableWidget(kLoadSites, kRpmSites, this);
    Cells->setObjectName(QStringLiteral("CorrectionCells"));
    Cells->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Cells->setSelectionMode(QAbstractItemView::NoSelection);
    Cells->horizontalHeader()->setDefaultSectionSize(58);
    Cells->verticalHeader()->setDefaultSectionSize(50);
    QFont small = Cells->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    Cells->setFont(small);
    Cells->setToolTip(QStringLiteral("Each cell: present ms, proposed ms, change; ! = capped"));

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

    connect(MapChoice, &QComboBox::activated, this, &TLogCorrectionForm::Recompute);
    for (QDoubleSpinBox* s : {MinWater, MaxTpsChange, MinWeight, Cap})
        connect(s, &QDoubleSpinBox::valueChanged, this, &TLogCorrectionForm::Recompute);
    connect(ApplyButton, &QPushButton::clicked, this, &TLogCorrectionForm::ApplyClick);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

CorrectionSettings TLogCorrectionForm::Settings() const
{
    CorrectionSettings s;
    s.minWaterC = MinWater->value();
    s.maxTpsChange = MaxTpsChange->value();
    s.minWeight = MinWeight->value();
    s.capPercent = Cap->value();
    return s;
}

void TLogCorrectionForm::ShowCorrections(const LogData* log, int kind)
{
    log_ = log;
    MapChoice->setCurrentIndex(kind == Fuel2 ? 1 : 0);
    ApplyButton->setProperty("applied", false);
    Recompute();
}

void TLogCorrectionForm::Recompute()
{
    Cells->clearContents();
    const int kind = MapChoice->currentIndex() == 1 ? Fuel2 : Fuel1;
    if (!log_) {
        ApplyButton->setEnabled(false);
        return;
    }
    correction_ = CorrectFuel(*log_, mirror_.SettingsImage(), kind, Settings());
    const MapAxes& axes = correction_.axes;
    QStringList rpm, load;
    for (int r = 0; r < kRpmSites; ++r) rpm << QString::number(r * axes.rpmStep);
    for (int l = 0; l < kLoadSites; ++l)
        load << QStringLiteral("%1 %2").arg(axes.LoadNameOfSite(l)).arg(axes.LoadUnit());
    Cells->setHorizontalHeaderLabels(rpm);
    Cells->setVerticalHeaderLabels(load);
    const double cap = std::max(1.0, correction_.settings.capPercent);
    int capped = 0;
    for (int c = 0; c < kLogMapCells; ++c) {
        const CellCorrection& cell = correction_.cells[c];
        if (cell.weight <= 0)
            continue;
        const int r = c / kLoadSites, l = c % kLoadSites;
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        if (!cell.enough) {
            item->setText(QStringLiteral("(%1)").arg(cell.weight, 0, 'f', 1));
            item->setForeground(Qt::gray);
            item->setToolTip(QStringLiteral("%1 weighted samples: fewer than %2")
                                 .arg(cell.weight, 0, 'f', 1)
                                 .arg(correction_.settings.minWeight));
        } else {
            const double change = cell.changePercent;
            item->setText(QStringLiteral("%1\n%2\n%3%4 %%5")
                              .arg(Ms(cell.present), Ms(cell.proposed))
                              .arg(change >= 0 ? QStringLiteral("+") : QString())
                              .arg(change, 0, 'f', 1)
                              .arg(cell.capped ? QStringLiteral(" !") : QString()));
            // More fuel warm, less fuel cool; the stronger the change, the deeper.
            const double f = std::min(1.0, std::abs(change) / cap);
            const int fade = static_cast<int>(255 - 150 * f);
            item->setBackground(change >= 0 ? QColor(255, fade, fade) : QColor(fade, fade, 255));
            if (cell.capped) {
                QFont bold = Cells->font();
                bold.setBold(true);
                item->setFont(bold);
                ++capped;
            }
            item->setToolTip(
                CorrectionLine(correction_, c)
                + QStringLiteral("\nmean of (AFR / target) x (1 + trim / 100): %1 +- %2")
                      .arg(cell.factor, 0, 'f', 4)
                      .arg(cell.spread, 0, 'f', 4));
        }
        Cells->setItem(l, r, item);
    }
    const SampleCounts& n = correction_.counts;
    const int changed = correction_.ChangedCount();
    const bool applied = ApplyButton->property("applied").toBool();
    QString text =
        QStringLiteral("%1: %2 cells change (%3 capped at %4 %). %5 of %6 samples used: "
                       "%7 cold, %8 throttle moving, %9 without an AFR, %10 engine stopped, "
                       "%11 with a value out of range, %12 on overrun or fuel cut.")
            .arg(MapName(kind))
            .arg(changed)
            .arg(capped)
            .arg(correction_.settings.capPercent)
            .arg(n.used)
            .arg(n.rows)
            .arg(n.cold)
            .arg(n.unsteady)
            .arg(n.noAfr)
            .arg(n.stopped)
            .arg(n.badValue)
            .arg(n.overrun);
    if (applied)
        text = QStringLiteral("Applied. The log was driven on the map before these changes: drive "
                              "a new log to correct further.");
    Summary->setText(text);
    ApplyButton->setEnabled(changed > 0 && !applied);
}

void TLogCorrectionForm::ApplyClick()
{
    if (!log_ || ApplyButton->property("applied").toBool())
        return;
    std::vector<FuelCellValue> cells;
    for (int c = 0; c < kLogMapCells; ++c)
        if (correction_.cells[c].Changed())
            cells.push_back({c / kLoadSites, c % kLoadSites, correction_.cells[c].proposed});
    if (cells.empty())
        return;
    StoreCorrectedFuelCells(mirror_, correction_.kind, cells, log_->name);
    ApplyButton->setProperty("applied", true);
    ApplyButton->setEnabled(false);
    if (stored_)
        stored_();
    Summary->setText(QStringLiteral("Applied %1 cells of %2 from %3. The log was driven on the map "
                                    "before these changes: drive a new log to correct further.")
                         .arg(cells.size())
                         .arg(MapName(correction_.kind), log_->name));
}
