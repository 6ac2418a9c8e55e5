#include "monitor/gaugeForm.h"

#include "link/ECUBridge.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>

namespace {

struct GaugeRow {
    Gauge gauge;
    const char* caption;
    const char* name;  // object name of the value label
};

// Row order here is display order only. Each Gauge needs a row in one of the two tables: without
// it its values_ entry stays null and RefreshGauges would dereference it.
constexpr GaugeRow kLeft[] = {
    {Gauge::Rpm, "RPM:", "RpmValue"},       {Gauge::Map, "MAP:", "MapValue"},
    {Gauge::Tps, "TPS:", "TpsValue"},       {Gauge::Mat, "MAT:", "MatValue"},
    {Gauge::Water, "Water:", "WaterValue"}, {Gauge::AuxTemp, "Aux T:", "AuxTempValue"},
    {Gauge::Afr, "AFR:", "AfrValue"},       {Gauge::Knock, "Knock:", "KnockValue"},
    {Gauge::Vvt1, "VVT1:", "Vvt1Value"},    {Gauge::Vvt2, "VVT2:", "Vvt2Value"},
};

constexpr GaugeRow kRight[] = {
    {Gauge::Mvss, "MVSS:", "MvssValue"},
    {Gauge::Svss, "SVSS:", "SvssValue"},
    {Gauge::Wastegate, "WG:", "WastegateValue"},
    {Gauge::Batt, "Batt:", "BattValue"},
    {Gauge::Trim, "Trim:", "TrimValue"},
    {Gauge::Inj, "Inj:", "InjValue"},
    {Gauge::Ign, "Ign:", "IgnValue"},
    {Gauge::Idle, "Idle:", "IdleValue"},
    {Gauge::Adv, "Adv:", "AdvValue"},
};

}  // namespace

TGauge::TGauge(const TBigECU* bridge, QWidget* parent)
    // A tool window of the main window: above it, but not above the
    // dialogs it opens, nor above other programs.
    : QWidget(parent, Qt::Tool), bridge_(bridge)
{
    setObjectName(QStringLiteral("Gauge"));
    setWindowTitle(QStringLiteral("Live Gauges"));
    // A display beside the work: showing it leaves the keyboard where it was,
    // so keys keep reaching the map editor.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);

    // Value columns wide enough for their longest texts, so the window keeps
    // its size while the values change.
    const QFontMetrics metrics(f);
    const int leftWidth = metrics.horizontalAdvance(QStringLiteral("-180.00 (-128\u00B0 255%)"));
    const int rightWidth = metrics.horizontalAdvance(QStringLiteral("43.69 ms"));

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setHorizontalSpacing(8);
    auto addColumn = [&](const auto& rows, int column, int width) {
        int row = 0;
        for (const GaugeRow& r : rows) {
            grid->addWidget(new QLabel(QString::fromUtf8(r.caption), this), row, column);
            auto* value = new QLabel(this);
            value->setObjectName(QString::fromLatin1(r.name));
            value->setMinimumWidth(width);
            grid->addWidget(value, row, column + 1);
            values_[static_cast<int>(r.gauge)] = value;
            ++row;
        }
    };
    addColumn(kLeft, 0, leftWidth);
    addColumn(kRight, 2, rightWidth);
}

void TGauge::RefreshGauges()
{
    if (!bridge_)
        return;
    const GaugeTextSet texts =
        GaugeTexts(liveSource_ ? *liveSource_ : bridge_->Mirror(), BridgeWordsOf(*bridge_));
    for (int i = 0; i < kGaugeCount; ++i)
        if (values_[i]->text() != texts[i])
            values_[i]->setText(texts[i]);
}

void TGauge::ShowGauges()
{
    // raise() only restacks the window; activating it here would take the keyboard.
    show();
    raise();
}
