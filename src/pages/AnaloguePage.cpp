#include "pages/AnaloguePage.h"

#include "dictionary/SettingItems.h"
#include "link/ECUBridge.h"
#include "pages/General32.h"
#include "pages/TransferBusy.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

using P = AnaloguePage;
using PK = PutKind;
using SK = ShowKind;

constexpr int kMaxMap = 4096;
constexpr int kFuelTuneMode = 4100;
constexpr int kIgnTuneMode = 4101;
constexpr int kTps0 = 4282;
constexpr int kTps100 = 4284;
constexpr int kMapLower = 4286;
constexpr int kMapUpper = 4288;
constexpr int kRpmStep = 5222;

// Live registers with the sensors' raw converter readings.
constexpr int kLiveMapRaw = 4161;
constexpr int kLiveTpsRaw = 4165;

constexpr SpinRange kAdc{0, 4095, 1};
constexpr SpinRange kKpa{0, 500, 1};
constexpr SpinRange kPercent{0, 100, 1};

// The measurement range of each oxygen sensor type, by item index. The
// spare-input sensors have no range of their own here.
constexpr const char* kAfrRanges[] = {
    "none", "14.0 - 15.5", "10.0 - 20.0", "11.0 - 17.0", "10.0 - 19.0", "none", "none",
};
static_assert(std::size(kAfrRanges) == std::size(settingitems::kEgoTypes));

constexpr std::array<int, 4> kRpmSteps{500, 300, 250, 200};

// In refresh order: the sensor calibrations; then, after the maps have been
// redrawn for a new load axis, the maximum MAP, the tuning modes and the
// oxygen sensor type. The calibration points sit in two grids on the page
// (row label, column heading); their captions name both.
constexpr std::array kRows{
    // clang-format off
    Binding<P>{"TPS0R", &P::TPS0R, "0% ADC reading", kTps0, kWord, PK::Spin, SK::SpinSigned, kAdc},
    Binding<P>{"TPS100R", &P::TPS100R, "100% ADC reading", kTps100, kWord, PK::Spin, SK::SpinSigned, kAdc},
    Binding<P>{"FlatShiftMinTPS", &P::FlatShiftMinTPS, "Full throttle % (greater than)", 4322, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"DecelTPS", &P::DecelTPS, "Closed throttle % (less than)", 4308, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"MAPLR", &P::MAPLR, "Lower value ADC reading", kMapLower, kWord, PK::Spin, SK::SpinSigned, kAdc},
    Binding<P>{"MAPHR", &P::MAPHR, "Upper value ADC reading", kMapUpper, kWord, PK::Spin, SK::SpinSigned, kAdc},
    Binding<P>{"MAPLV", &P::MAPLV, "Lower value Pressure", 4290, kWord, PK::Spin, SK::SpinSigned, kKpa},
    Binding<P>{"MAPHv", &P::MAPHv, "Upper value Pressure", 4292, kWord, PK::Spin, SK::SpinSigned, kKpa},
    Binding<P>{"MaxMAPEdit", &P::MaxMAPEdit, "Maximum MAP:", kMaxMap, kWord, PK::Spin, SK::SpinSigned, {0, 500, 10}},
    Binding<P>{"FuelTuneMode", &P::FuelTuneMode, "Tuning mode:", kFuelTuneMode, kByte, PK::ItemIndex, SK::Combo, {}, {}, settingitems::kFuelTuneModes},
    Binding<P>{"IgnTuneMode", &P::IgnTuneMode, "Ign tuning mode:", kIgnTuneMode, kByte, PK::ItemIndex, SK::Combo, {}, {}, settingitems::kIgnTuneModes},
    Binding<P>{"EgoType", &P::EgoType, "Type:", 4294, kByte, PK::ItemIndex, SK::Combo, {}, {}, settingitems::kEgoTypes},
    // clang-format on
};

// The rows refreshed before the maps' redraw test; the rest follow it.
constexpr std::size_t kRowsBeforeMaps = 8;
static_assert(std::string_view(kRows[kRowsBeforeMaps].name) == "MaxMAPEdit");

// The bytes that decide the maps' load axis.
constexpr int kLoadAxisBytes[] = {kMaxMap, kMaxMap + 1, kFuelTuneMode, kIgnTuneMode};

QPushButton* NamedButton(QWidget* parent, const char* name, const char* text)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    return button;
}

QLabel* Text(QWidget* parent, const char* text)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

void SetTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

}  // namespace

std::span<const Binding<AnaloguePage>> AnaloguePage::Bindings() { return kRows; }

std::span<const BitBinding<AnaloguePage>> AnaloguePage::BitBindings() { return {}; }

QString AnaloguePage::AfrRangeTextOf(int egoType)
{
    if (egoType < 0 || egoType >= static_cast<int>(std::size(kAfrRanges)))
        return {};
    return QString::fromLatin1(kAfrRanges[egoType]);
}

int AnaloguePage::StepOfItem(int index)
{
    return index >= 0 && index < static_cast<int>(kRpmSteps.size()) ? kRpmSteps[index] : 500;
}

int AnaloguePage::ItemOfStep(int step)
{
    for (std::size_t i = 0; i < kRpmSteps.size(); ++i)
        if (kRpmSteps[i] == step)
            return static_cast<int>(i);
    return 0;
}

AnaloguePage::AnaloguePage(BoundControls& bound, TBigECU& ecu, QWidget* parent)
    : QWidget(parent), bound_(bound), ecu_(ecu)
{
    setObjectName("AnalogueSheet");
    CreateBoundControls<AnaloguePage>(*this, bound_, kRows);
    BuildControls();
    BuildLayout();
}

void AnaloguePage::BuildControls()
{
    controltips::AddLine(FuelTuneMode, QStringLiteral("Select fuel tuning mode"));
    // The list opens as wide as its longest item; closed it needs less room,
    // so the page fits a 1100-pixel window without scrolling sideways.
    FuelTuneMode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FuelTuneMode->setMinimumContentsLength(28);
    controltips::AddLine(IgnTuneMode, QStringLiteral("Select ignition tuning mode"));
    controltips::AddLine(
        MaxMAPEdit,
        QStringLiteral(
            "Select the maximum pressure that the ECU will tune to. Eg if you're running 10psi of "
            "boost, tune for a maximum of 15psi; set this to 200kPa"));

    LearnTPS0 = NamedButton(this, "LearnTPS0", "Learn");
    LearnTPS100 = NamedButton(this, "LearnTPS100", "Learn");
    MAPLL = NamedButton(this, "MAPLL", "Learn");
    MAPHL = NamedButton(this, "MAPHL", "Learn");
    connect(LearnTPS0, &QPushButton::clicked, this, &AnaloguePage::LearnTPS0Click);
    connect(LearnTPS100, &QPushButton::clicked, this, &AnaloguePage::LearnTPS100Click);
    connect(MAPLL, &QPushButton::clicked, this, &AnaloguePage::MAPLLClick);
    connect(MAPHL, &QPushButton::clicked, this, &AnaloguePage::MAPHLClick);

    CurrentTPSText = NamedLabel(this, "CurrentTPSText");
    CurrentMAPText = NamedLabel(this, "CurrentMAPText");
    CurrentLoadText = NamedLabel(this, "CurrentLoadText");
    CurrentLoadText->setToolTip(QStringLiteral("Current load, read by the ECU"));
    CurrentAFRText = NamedLabel(this, "CurrentAFRText");
    AFRRangeText = NamedLabel(this, "AFRRangeText");
    // Room for the widest texts, so the page does not shift as values change.
    CurrentLoadText->setMinimumWidth(
        CurrentLoadText->fontMetrics().horizontalAdvance(QStringLiteral("100 %, 500 kPa")) + 4);

    // There is no standard calibration to copy from: the buttons stay
    // disabled and do nothing.
    CopyStdMAP = NamedButton(this, "CopyStdMAP", "Copy from standard");
    CopyStdWater = NamedButton(this, "CopyStdWater", "Copy from standard");
    CopyStdAir = NamedButton(this, "CopyStdAir", "Copy from standard");
    CopyStdAux = NamedButton(this, "CopyStdAux", "Copy from standard");
    for (QPushButton* b : {CopyStdMAP, CopyStdWater, CopyStdAir, CopyStdAux}) {
        b->setEnabled(false);
        b->setToolTip(QStringLiteral("Greyed out: no standard calibration comes with this version; "
                                     "learn or enter the values instead"));
    }

    MAPRPMStep = new QComboBox(this);
    MAPRPMStep->setObjectName("MAPRPMStep");
    MAPRPMStep->setFocusPolicy(Qt::StrongFocus);
    new pagebinding::WheelGuard(MAPRPMStep);
    for (int step : kRpmSteps) MAPRPMStep->addItem(QString::number(step));
    connect(MAPRPMStep, &QComboBox::activated, this, &AnaloguePage::MAPRPMStepChange);

    MinMAPEdit = new QSpinBox(this);
    MinMAPEdit->setObjectName("MinMAPEdit");
    MinMAPEdit->setRange(0, 500);
    MinMAPEdit->setEnabled(false);

    WaterTempCal = NamedButton(this, "WaterTempCal", "Water temp calibration");
    AirTempCal = NamedButton(this, "AirTempCal", "Air temp calibration");
    AuxTempCal = NamedButton(this, "AuxTempCal", "Aux temp calibration");
    BackgroundKnock = NamedButton(this, "BackgroundKnock", "Set Background Knock Level");
    connect(WaterTempCal, &QPushButton::clicked, this, &AnaloguePage::WaterTempCalClick);
    connect(AirTempCal, &QPushButton::clicked, this, &AnaloguePage::AirTempCalClick);
    connect(AuxTempCal, &QPushButton::clicked, this, &AnaloguePage::AuxTempCalClick);
    connect(BackgroundKnock, &QPushButton::clicked, this, &AnaloguePage::BackgroundKnockClick);

    // The maps' load axis follows the maximum MAP and the fuel tuning mode:
    // a value the user has just stored redraws them (a value arriving from
    // the ECU redraws them in the refresh, where the byte is still Fresh).
    connect(MaxMAPEdit, &QSpinBox::valueChanged, this, [this] {
        if (bound_.Mirror().State(kMaxMap) == WritePending)
            RedrawMaps();
    });
    connect(FuelTuneMode, &QComboBox::activated, this, [this] { RedrawMaps(); });
    // The range follows the item at once, not only at the next poll.
    connect(EgoType, &QComboBox::activated, this, [this] { ShowAfrRange(); });
}

void AnaloguePage::BuildLayout()
{
    const std::span<const Binding<AnaloguePage>> rows = kRows;

    auto* tps = new QGroupBox(QStringLiteral("TPS calibration"), this);
    auto* tpsGrid = new QGridLayout(tps);
    tpsGrid->addWidget(Text(tps, "TPS %"), 0, 0);
    tpsGrid->addWidget(Text(tps, "ADC reading"), 0, 1);
    tpsGrid->addWidget(Text(tps, "0%"), 1, 0);
    tpsGrid->addWidget(TPS0R, 1, 1);
    tpsGrid->addWidget(LearnTPS0, 1, 2);
    tpsGrid->addWidget(Text(tps, "100%"), 2, 0);
    tpsGrid->addWidget(TPS100R, 2, 1);
    tpsGrid->addWidget(LearnTPS100, 2, 2);
    tpsGrid->addWidget(CaptionFor(*this, rows, &P::DecelTPS), 3, 0, 1, 2);
    tpsGrid->addWidget(DecelTPS, 3, 2);
    tpsGrid->addWidget(CaptionFor(*this, rows, &P::FlatShiftMinTPS), 4, 0, 1, 2);
    tpsGrid->addWidget(FlatShiftMinTPS, 4, 2);
    tpsGrid->addWidget(Text(tps, "Current TPS:"), 5, 0);
    tpsGrid->addWidget(CurrentTPSText, 5, 1, 1, 2);

    auto* map = new QGroupBox(QStringLiteral("MAP sensor calibration"), this);
    auto* mapGrid = new QGridLayout(map);
    mapGrid->addWidget(Text(map, "Pressure"), 0, 1);
    mapGrid->addWidget(Text(map, "ADC reading"), 0, 2);
    mapGrid->addWidget(Text(map, "Lower value"), 1, 0);
    mapGrid->addWidget(MAPLV, 1, 1);
    mapGrid->addWidget(MAPLR, 1, 2);
    mapGrid->addWidget(MAPLL, 1, 3);
    mapGrid->addWidget(Text(map, "Upper value"), 2, 0);
    mapGrid->addWidget(MAPHv, 2, 1);
    mapGrid->addWidget(MAPHR, 2, 2);
    mapGrid->addWidget(MAPHL, 2, 3);
    mapGrid->addWidget(Text(map, "Current MAP:"), 3, 0);
    mapGrid->addWidget(CurrentMAPText, 3, 1, 1, 2);
    mapGrid->addWidget(CopyStdMAP, 4, 0, 1, 2);

    auto* tuning = new QGroupBox(QStringLiteral("Tuning mode "), this);
    auto* tuningGrid = new QGridLayout(tuning);
    tuningGrid->addWidget(CaptionFor(*this, rows, &P::MaxMAPEdit), 0, 0);
    tuningGrid->addWidget(MaxMAPEdit, 0, 1);
    tuningGrid->addWidget(CaptionFor(*this, rows, &P::FuelTuneMode), 1, 0);
    tuningGrid->addWidget(FuelTuneMode, 1, 1, 1, 2);
    auto* stepCaption = Text(tuning, "Map RPM step size:");
    stepCaption->setBuddy(MAPRPMStep);
    tuningGrid->addWidget(stepCaption, 2, 0);
    tuningGrid->addWidget(MAPRPMStep, 2, 1);
    tuningGrid->addWidget(Text(tuning, "Current load:"), 3, 0);
    tuningGrid->addWidget(CurrentLoadText, 3, 1, 1, 2);
    // Never shown: the minimum MAP (no setting behind it) and the ignition
    // tuning mode, whose byte the refresh still takes.
    QLabel* minCaption = Text(tuning, "Minimum MAP:");
    QLabel* ignCaption = CaptionFor(*this, rows, &P::IgnTuneMode);
    QLabel* kpa1 = Text(tuning, "kPa");
    QLabel* kpa2 = Text(tuning, "kPa");
    tuningGrid->addWidget(minCaption, 4, 0);
    tuningGrid->addWidget(MinMAPEdit, 4, 1);
    tuningGrid->addWidget(kpa1, 4, 2);
    tuningGrid->addWidget(kpa2, 0, 2);
    tuningGrid->addWidget(ignCaption, 5, 0);
    tuningGrid->addWidget(IgnTuneMode, 5, 1, 1, 2);
    for (QWidget* w : std::initializer_list<QWidget*>{minCaption, MinMAPEdit, kpa1, kpa2,
                                                      ignCaption, IgnTuneMode})
        w->hide();

    auto* ego = new QGroupBox(QStringLiteral("Oxygen sensor"), this);
    auto* egoGrid = new QGridLayout(ego);
    egoGrid->addWidget(CaptionFor(*this, rows, &P::EgoType), 0, 0);
    egoGrid->addWidget(EgoType, 0, 1);
    egoGrid->addWidget(Text(ego, "Measurement range:"), 1, 0);
    egoGrid->addWidget(AFRRangeText, 1, 1);
    egoGrid->addWidget(Text(ego, "Current AFR:"), 2, 0);
    egoGrid->addWidget(CurrentAFRText, 2, 1);

    auto* temp = new QGroupBox(QStringLiteral("Temp sensor calibration"), this);
    auto* tempGrid = new QGridLayout(temp);
    tempGrid->addWidget(WaterTempCal, 0, 0);
    tempGrid->addWidget(CopyStdWater, 0, 1);
    tempGrid->addWidget(AirTempCal, 1, 0);
    tempGrid->addWidget(CopyStdAir, 1, 1);
    tempGrid->addWidget(AuxTempCal, 2, 0);
    tempGrid->addWidget(CopyStdAux, 2, 1);

    auto* knock = new QGroupBox(QStringLiteral("Knock Sensor "), this);
    auto* knockBox = new QVBoxLayout(knock);
    knockBox->addWidget(BackgroundKnock);

    auto* grid = new QGridLayout(this);
    grid->addWidget(tps, 0, 0);
    grid->addWidget(map, 1, 0);
    grid->addWidget(tuning, 0, 1);
    grid->addWidget(ego, 1, 1);
    grid->addWidget(temp, 0, 2);
    grid->addWidget(knock, 1, 2, Qt::AlignTop);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(3, 1);

    // Tab walks the page as it reads, group by group, not in refresh order.
    QWidget* const order[] = {
        TPS0R,      LearnTPS0, TPS100R,      LearnTPS100, DecelTPS,   FlatShiftMinTPS, MAPLV,
        MAPLR,      MAPLL,     MAPHv,        MAPHR,       MAPHL,      MaxMAPEdit,      FuelTuneMode,
        MAPRPMStep, EgoType,   WaterTempCal, AirTempCal,  AuxTempCal, BackgroundKnock,
    };
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void AnaloguePage::RefreshAnaloguePage()
{
    // What the controls do while this shows what arrived is its echo.
    const EcuMirror::ShowScope showing(bound_.Mirror());
    const std::span<const Binding<AnaloguePage>> rows = kRows;
    ShowPresentValues();
    ShowBindings<AnaloguePage>(*this, bound_, rows.first(kRowsBeforeMaps));
    // Before the rows below mark these bytes Clean.
    const EcuMirror& m = bound_.Mirror();
    if (std::any_of(std::begin(kLoadAxisBytes), std::end(kLoadAxisBytes),
                    [&m](int k) { return m.State(k) == Fresh; }))
        RedrawMaps();
    ShowBindings<AnaloguePage>(*this, bound_, rows.subspan(kRowsBeforeMaps));
    ShowStoredRpmStep();
    ShowAfrRange();
}

void AnaloguePage::ShowPresentValues()
{
    const EcuMirror& m = bound_.Mirror();
    if (!m.Has(EcuResponding)) {
        for (QLabel* label : {CurrentLoadText, CurrentMAPText, CurrentTPSText, CurrentAFRText})
            SetTextIfChanged(label, QString());
        return;
    }
    const LiveBlock& live = m.Live;
    const QString mapText = live.MapKpa == LiveBlock::kNoMap
                                ? QStringLiteral("-")
                                : QString::number(live.MapKpa) + QStringLiteral(" kPa");
    const QString tpsText = live.TpsPercent == LiveBlock::kNoByte
                                ? QStringLiteral("-")
                                : QString::number(live.TpsPercent) + QStringLiteral(" %");
    const QString afrText =
        live.AfrX10 == LiveBlock::kNoByte
            ? QStringLiteral("-")
            : QStringLiteral("%1.%2:1").arg(live.AfrX10 / 10).arg(live.AfrX10 % 10);
    SetTextIfChanged(CurrentMAPText, mapText);
    SetTextIfChanged(CurrentTPSText, tpsText);
    SetTextIfChanged(CurrentLoadText, tpsText + QStringLiteral(", ") + mapText);
    SetTextIfChanged(CurrentAFRText, afrText);
}

// A stored step the maps do not know shows and works as 500; the image keeps
// the ECU's value, and nothing is written back unless the user chooses a step.
void AnaloguePage::ShowStoredRpmStep()
{
    EcuMirror& m = bound_.Mirror();
    // The ECU transfers whole registers, so both bytes normally arrive
    // together; either one Fresh means a new step.
    if (m.State(kRpmStep) != Fresh && m.State(kRpmStep + 1) != Fresh)
        return;
    const int stored = m.Word(kRpmStep);
    if (hooks_.setRpmStep)
        hooks_.setRpmStep(stored);
    MAPRPMStep->setCurrentIndex(ItemOfStep(stored));
    m.Shown(kRpmStep, 2);
    RedrawMaps();
}

void AnaloguePage::ShowAfrRange()
{
    SetTextIfChanged(AFRRangeText, AfrRangeTextOf(EgoType->currentIndex()));
}

void AnaloguePage::RedrawMaps()
{
    if (hooks_.redrawMaps)
        hooks_.redrawMaps();
}

void AnaloguePage::MAPRPMStepChange()
{
    if (hooks_.rpmStepChange)
        hooks_.rpmStepChange(StepOfItem(MAPRPMStep->currentIndex()));
}

// The sensor's present raw reading goes straight into the ECU register of the
// calibration point and then into the edit, whose change handler stores it in
// the image like a typed value. A value the edit does not hold as given (one
// outside its range) is stored as the ECU got it, so the image and the ECU
// agree. A failed read or write changes nothing; Learn may be pressed again.
void AnaloguePage::Learn(int liveRegister, int offset, QSpinBox* edit, QPushButton* button)
{
    LearnAsync(liveRegister, offset, edit, button);
}

QCoro::Task<> AnaloguePage::LearnAsync(int liveRegister, int offset, QSpinBox* edit,
                                       QPushButton* button)
{
    const TransferBusy busy(button);
    const QPointer<AnaloguePage> alive(this);
    // Named, not a temporary of the co_await: the compilers of the supported
    // systems destroy such a temporary twice.
    std::function<void(int)> show = [this, alive, offset, edit](int value) {
        if (!alive)
            return;
        edit->setValue(value);
        bound_.PutValue(offset, value, true);
    };
    co_await ecu_.CaptureLiveValueAsync(liveRegister, offset, std::move(show));
}

void AnaloguePage::LearnTPS0Click() { Learn(kLiveTpsRaw, kTps0, TPS0R, LearnTPS0); }

void AnaloguePage::LearnTPS100Click() { Learn(kLiveTpsRaw, kTps100, TPS100R, LearnTPS100); }

void AnaloguePage::MAPLLClick() { Learn(kLiveMapRaw, kMapLower, MAPLR, MAPLL); }

void AnaloguePage::MAPHLClick() { Learn(kLiveMapRaw, kMapUpper, MAPHR, MAPHL); }

void AnaloguePage::OpenTable(int kind)
{
    if (hooks_.openCorrectionTable)
        hooks_.openCorrectionTable(kind);
}

void AnaloguePage::WaterTempCalClick() { OpenTable(kWaterTempCalibration); }

void AnaloguePage::AirTempCalClick() { OpenTable(kAirTempCalibration); }

void AnaloguePage::AuxTempCalClick() { OpenTable(kAuxTempCalibration); }

void AnaloguePage::BackgroundKnockClick() { OpenTable(kKnockOffset); }
