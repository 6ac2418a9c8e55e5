/*
 * Shows and edits the function, PWM drive, polarity and two thresholds of one of 16 ECU outputs,
 * with a summary line for each output and a graph of the chosen one. Stored bytes are decoded by
 * free functions over the mirror, then loaded into the editors by AuxOutWhichChange, after which
 * SetEditorAvailability must run because it reads what was loaded. Edits go the other way: a
 * handler stores bits or a word through bound_, and RefreshAuxOutPage redraws when those bytes are
 * Fresh. The flags loading_ and applyingRule_ tell the handlers whether a change came from the
 * user, from loading or from the page's own rule.
 */
#include "pages/AuxOutPage.h"

#include "dictionary/SettingItems.h"
#include "dictionary/SettingsDictionary.h"
#include "maps/ImageView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Filler for rows whose thresholds flag is false. Code that applies a range tests that flag first,
// so this empty range never reaches a spin box.
constexpr SpinRange kNoRange{};
// Limits for the spin boxes of the three temperature types. They are wider than the drawn axis,
// which runs from -120 to 120 so that it divides evenly into steps of 10.
constexpr SpinRange kTemp{-127, 127, 1};

// clang-format off
constexpr std::array<AuxOutTypeRow, 34> kTypes{{
    {"None", false, kNoRange, "", 0, 0, 0, 0},
    {"Turbo timer", false, kNoRange, "", 0, 0, 0, 1},
    {"Air conditioner", false, kNoRange, "", 0, 0, 0, 2},
    {"Blowoff Valve", false, kNoRange, "", 0, 0, 0, 3},
    {"Fuel pump", false, kNoRange, "", 0, 0, 0, 4},
    {"Learning - wait", false, kNoRange, "", 0, 0, 0, 5},
    {"Learning - RPM OK", false, kNoRange, "", 0, 0, 0, 5},
    {"Learning - Load OK", false, kNoRange, "", 0, 0, 0, 5},
    {"Idle stepper 1 - Hold", false, kNoRange, "", 0, 0, 0, 6},
    {"Idle stepper 2 - Hold", false, kNoRange, "", 0, 0, 0, 6},
    {"Idle stepper 3 - Hold", false, kNoRange, "", 0, 0, 0, 6},
    {"Idle stepper 4 - Hold", false, kNoRange, "", 0, 0, 0, 6},
    {"Idle stepper 1 - Pulse", false, kNoRange, "", 0, 0, 0, 6},
    {"Idle stepper 2 - Pulse", false, kNoRange, "", 0, 0, 0, 6},
    {"Idle stepper 3 - Pulse", false, kNoRange, "", 0, 0, 0, 6},
    {"Idle stepper 4 - Pulse", false, kNoRange, "", 0, 0, 0, 6},
    {"RPM", true, {0, 16000, 100}, "Engine speed (RPM)", 0, 16000, 1000, 0},
    {"Air Temp", true, kTemp, "Manifold Air Temperature (°C)", -120, 120, 10, 0},
    {"Water Temp", true, kTemp, "Water Temperature (°C)", -120, 120, 10, 0},
    {"Turbo Temp", true, kTemp, "Auxiliary Temp (°C)", -120, 120, 10, 0},
    {"Throttle Position", true, {0, 100, 1}, "Throttle Position (%)", 0, 100, 5, 0},
    {"MAP", true, {0, 400, 1}, "Manifold Absolute Pressure (kPa)", 0, 0, 0, 0},
    {"Idle control", false, kNoRange, "", 0, 0, 0, 6},
    {"Purge valve", false, kNoRange, "", 0, 0, 0, 7},
    {"Wastegate", false, kNoRange, "", 0, 0, 0, 8},
    {"PRCV", false, kNoRange, "", 0, 0, 0, 9},
    {"Tacho (requires pull-up)", false, kNoRange, "", 0, 0, 0, 0},
    {"Learning Ignition - wait", false, kNoRange, "", 0, 0, 0, 13},
    {"Learning Ignition - RPM OK", false, kNoRange, "", 0, 0, 0, 13},
    {"Learning Ignition - Load OK", false, kNoRange, "", 0, 0, 0, 13},
    {"Knock", true, {0, 127, 1}, "Knock", 0, 120, 10, 0},
    {"AFR (x10)", true, {0, 200, 1}, "AFR x 10", 100, 200, 10, 0},
    {"VVT1", false, kNoRange, "", 0, 0, 0, 14},
    {"VVT2", false, kNoRange, "", 0, 0, 0, 15},
}};
// clang-format on
constexpr int kMapType = 21;

// Period words in the order of the frequency list, so the position here is the combo index. Items
// 0 to 7 must stay in descending order, because PwmPeriodToIndexOf searches them by size; item 8
// breaks the order and is matched by value instead.
constexpr int kPeriods[] = {60000, 30000, 15000, 7500, 6000, 3000, 1500, 750, 65217};

// The position is the output number counted from 0, which is used directly to compute image
// offsets, so the entries cannot be reordered or left out. The captions count from 1.
constexpr const char* kWhichItems[] = {
    "1 - High current (3A), PWM capable",
    "2 - High current (3A), PWM capable",
    "3 - High current (3A), PWM capable",
    "4 - High current (3A)",
    "5 - Low current (0.3A)",
    "6 - Low current (0.3A)",
    "7 - Low current (0.3A)",
    "8 - Low current (0.3A)",
    "9 - not implemented",
    "10 - not implemented",
    "11 - not implemented",
    "12 - not implemented",
    "13 - not implemented",
    "14 - Red LED",
    "15 - Green LED",
    "16 - Orange LED",
};

// Indexed by the configureKind of a type row, so a new kind goes at the end and existing rows keep
// their places. No row of kTypes uses kinds 10 to 12, but OpenAuxConfiguration accepts them from
// other callers.
constexpr AuxConfigureTarget kTargets[] = {
    {AuxConfigurePage::None, AuxConfigureButton::None},                       // 0
    {AuxConfigurePage::SpecialOutputs, AuxConfigureButton::None},             // 1
    {AuxConfigurePage::SpecialOutputs, AuxConfigureButton::None},             // 2
    {AuxConfigurePage::SpecialOutputs, AuxConfigureButton::None},             // 3
    {AuxConfigurePage::SpecialOutputs, AuxConfigureButton::None},             // 4
    {AuxConfigurePage::Corrections, AuxConfigureButton::AdaptiveFuelParams},  // 5
    {AuxConfigurePage::Idle, AuxConfigureButton::None},                       // 6
    {AuxConfigurePage::SpecialOutputs, AuxConfigureButton::None},             // 7
    {AuxConfigurePage::Wastegate, AuxConfigureButton::None},                  // 8
    {AuxConfigurePage::SpecialOutputs, AuxConfigureButton::None},             // 9
    {AuxConfigurePage::Corrections, AuxConfigureButton::None},                // 10
    {AuxConfigurePage::PowerCut, AuxConfigureButton::None},                   // 11
    {AuxConfigurePage::SpecialOutputs, AuxConfigureButton::None},             // 12
    {AuxConfigurePage::Corrections, AuxConfigureButton::AdaptiveIgnParams},   // 13
    {AuxConfigurePage::SpecialOutputs, AuxConfigureButton::VVT1Angles},       // 14
    {AuxConfigurePage::SpecialOutputs, AuxConfigureButton::VVT2Angles},       // 15
};

// The graph's fixed places: the duty axis from y 12 (100 %) down, the
// variable's axis from x 40.
constexpr int kGraphLeft = 40;
// Y coordinate of the 100 % line. Duty 0 % lies ten grid rows lower, since y grows downwards.
constexpr int kGraphTop = 12;

}  // namespace

// --- data -------------------------------------------------------------------

AuxOutConfig AuxOutConfig::Of(const EcuMirror& m, int output)
{
    const int k = Offset(output);
    const std::uint8_t b = m.Byte(k);
    AuxOutConfig c;
    // The low six bits can hold 0 to 63 but the type table has 34 rows, so the result may name no
    // type. For example, byte 0xD0 gives type 16 (RPM) with both the PWM and the invert bit set.
    c.type = b & 0x3F;
    c.pwm = (b & 0x40) != 0;
    c.invert = (b & 0x80) != 0;
    // The thresholds are signed 16-bit words, which the temperature types need: a stored 0xFFF6
    // has to come out as -10 and not as 65526.
    c.low = static_cast<std::int16_t>(m.Word(k + 2));
    c.high = static_cast<std::int16_t>(m.Word(k + 4));
    return c;
}

std::span<const AuxOutTypeRow> AuxOutTypeTable() { return kTypes; }

// Gives null for the stored values 34 to 63 and for -1, the index of a combo box that shows no
// item. Callers must test the result before using it.
const AuxOutTypeRow* AuxOutTypeOf(int type)
{
    return type >= 0 && type < static_cast<int>(kTypes.size()) ? &kTypes[type] : nullptr;
}

// Any index outside the list, including -1, falls back to 750, the shortest period.
int PwmIndexToPeriod(int index)
{
    return index >= 0 && index < static_cast<int>(std::size(kPeriods)) ? kPeriods[index] : 750;
}

// Rounds a stored period up to the nearest listed one, so words that match no item still show
// something. The search goes from the shortest period to longer ones: 1000 is over 750 but within
// 1500, which gives index 6. A period of 0 gives index 7, and 30001 passes every test and gives 0.
int PwmPeriodToIndexOf(int period)
{
    // This has to come before the search. The value is larger than every other period, so the loop
    // would let it through and it would be shown as item 0.
    if (period == 65217)
        return 8;
    // Periods 750 ... 30000 of items 7 ... 1; anything longer is 25 Hz.
    for (int index = 7; index >= 1; --index)
        if (period <= kPeriods[index])
            return index;
    return 0;
}

std::span<const char* const> AuxOutFreqItems() { return settingitems::kAuxOutFreqItems; }

// Builds the line from the mirror alone and not from the editors, so it works for outputs that are
// not selected. With type 16, no PWM and thresholds 3000 and 3500, output 3 reads "Aux 4: RPM,
// 3000 / 3500"; with PWM the frequency is added and the separator becomes a dash.
QString AuxOutSummaryLine(const EcuMirror& m, int output)
{
    const AuxOutConfig c = AuxOutConfig::Of(m, output);
    QString line;
    switch (output) {
    case 13:
        line = QStringLiteral("Red LED:    ");
        break;
    case 14:
        line = QStringLiteral("Green LED:  ");
        break;
    case 15:
        line = QStringLiteral("Orange LED: ");
        break;
    default:
        line = QStringLiteral("Aux %1: ").arg(output + 1);
    }
    if (c.invert)
        line += QStringLiteral("Inverted ");
    const AuxOutTypeRow* type = AuxOutTypeOf(c.type);
    line += type ? QString::fromUtf8(type->item) : QStringLiteral("????");
    if (c.pwm) {
        // Only the first outputs have a period word. For the others the offset would run past the
        // period words into unrelated bytes, so a PWM bit set there is shown with item 0.
        const int index = output < kAuxOutPwmOutputs
                              ? PwmPeriodToIndexOf(m.Word(kAuxOutPeriodFirst + 2 * output))
                              : 0;
        line +=
            QStringLiteral(", PWM @ ") + QString::fromUtf8(settingitems::kAuxOutFreqItems[index]);
    }
    if (type && type->thresholds) {
        line += QStringLiteral(", %1%2%3")
                    .arg(c.low)
                    .arg(c.pwm ? QStringLiteral(" - ") : QStringLiteral(" / "))
                    .arg(c.high);
        // Low and high are printed as stored, never swapped. Equal thresholds do not count as
        // reversed.
        if (c.high < c.low)
            line += QStringLiteral(" (LOW/HI reversed)");
    }
    return line;
}

AuxOutAxis AuxOutAxisOf(const AuxOutTypeRow& row, int mapSensorUpperKpa)
{
    // The MAP row is recognised by its address, so callers must pass the table's own element. A
    // copy of that row would return its zero step, and DrawAuxOutGraph divides by the step.
    if (&row != &kTypes[kMapType])
        return {row.axisMin, row.axisMax, row.axisStep};
    const int r = mapSensorUpperKpa;
    // Coarser steps for wider sensors keep the number of grid lines readable: 5 up to 159 kPa, 10
    // up to 319, 20 up to 619, then 50.
    const int step = r / 20 <= 7 ? 5 : r / 20 <= 15 ? 10 : r / 20 <= 30 ? 20 : 50;
    // Rounds the upper end up to a whole step. For 255 the step is 10 and 254 / 10 + 1 is 26, so
    // the axis ends at 260; for 250 it ends at exactly 250. A sensor value of 0 still gives an
    // axis from 0 to 5, so the axis is never empty.
    return {0, step * ((r - 1) / step + 1), step};
}

AuxConfigureTarget AuxConfigureTargetOf(int kind)
{
    // An unknown kind is treated like kind 0, whose target has no page, so OpenAuxConfiguration
    // then does nothing.
    if (kind < 0 || kind >= static_cast<int>(std::size(kTargets)))
        return kTargets[0];
    return kTargets[kind];
}

// --- the page ---------------------------------------------------------------

AuxOutPage::AuxOutPage(BoundControls& bound, TBigECU& /*ecu*/, QWidget* parent)
    : QWidget(parent), bound_(bound)
{
    setObjectName("AuxOutSheet");

    AuxOutWhich = new QComboBox(this);
    AuxOutWhich->setObjectName("AuxOutWhich");
    for (const char* item : kWhichItems) AuxOutWhich->addItem(QString::fromUtf8(item));
    AuxOutWhich->setCurrentIndex(0);

    AuxOutType = new QComboBox(this);
    AuxOutType->setObjectName("AuxOutType");
    for (const AuxOutTypeRow& row : kTypes) AuxOutType->addItem(QString::fromUtf8(row.item));

    AuxOutPWM = new QCheckBox(QStringLiteral("PWM"), this);
    AuxOutPWM->setObjectName("AuxOutPWM");
    AuxOutInvert = new QCheckBox(QStringLiteral("Invert"), this);
    AuxOutInvert->setObjectName("AuxOutInvert");

    AuxOutFreq = new QComboBox(this);
    AuxOutFreq->setObjectName("AuxOutFreq");
    for (const char* item : settingitems::kAuxOutFreqItems)
        AuxOutFreq->addItem(QString::fromUtf8(item));

    // The loop holds the addresses of the two member pointers, so it both creates the spin boxes
    // and stores them in the page.
    for (auto [spin, name] :
         {std::pair{&AuxOutLower, "AuxOutLower"}, std::pair{&AuxOutUpper, "AuxOutUpper"}}) {
        *spin = new QSpinBox(this);
        (*spin)->setObjectName(name);
        (*spin)->setRange(-32768, 32767);
        // A typed threshold reaches the ECU once committed, not digit by digit.
        (*spin)->setKeyboardTracking(false);
        (*spin)->setFocusPolicy(Qt::StrongFocus);
        new pagebinding::WheelGuard(*spin);
    }
    for (QComboBox* combo : {AuxOutWhich, AuxOutType, AuxOutFreq}) {
        // StrongFocus accepts focus by Tab and click but not by the mouse wheel, so scrolling
        // across the page does not move focus into a list.
        combo->setFocusPolicy(Qt::StrongFocus);
        new pagebinding::WheelGuard(combo);
    }

    AuxOutConfigure = new QPushButton(QStringLiteral("Configure"), this);
    AuxOutConfigure->setObjectName("AuxOutConfigure");
    AuxOutConfigure->setEnabled(false);

    // The lines pad the LED names to line up, so they are set in a fixed pitch.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int n = 0; n < kAuxOutputs; ++n) {
        QLabel* label = new QLabel(this);
        label->setObjectName(QStringLiteral("AuxOutSummary%1").arg(n + 1));
        label->setCursor(Qt::PointingHandCursor);
        label->setFont(fixed);
        // QLabel has no clicked signal, so clicks on the lines are picked up in eventFilter, which
        // finds the output by the label's position in AuxOutSummary.
        label->installEventFilter(this);
        AuxOutSummary[n] = label;
    }

    AuxOutImage = new ImageView(this);
    AuxOutImage->setObjectName("AuxOutImage");
    AuxOutImage->setMinimumSize(420, 220);
    AuxOutImage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    AuxOutIndependentVariable = NamedLabel(this, "AuxOutIndependentVariable");
    AuxOutYAxis = NamedLabel(this, "AuxOutYAxis", "Duty Cycle");
    AuxOutYAxis->setVisible(false);
    AuxOutYAxis2 = NamedLabel(this, "AuxOutYAxis2", "(%)");
    AuxOutYAxis2->setVisible(false);
    // The axis captions keep their room while hidden, so the graph does not
    // move when a threshold type shows them; an empty caption keeps its line.
    for (QLabel* label : {AuxOutYAxis, AuxOutYAxis2}) {
        QSizePolicy policy = label->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        label->setSizePolicy(policy);
    }
    AuxOutIndependentVariable->setMinimumHeight(AuxOutIndependentVariable->sizeHint().height());
    AuxOutImage->installEventFilter(this);
    AuxOutWarnText = NamedLabel(this, "AuxOutWarnText", "Warning: Low > High");
    QPalette pal = AuxOutWarnText->palette();
    pal.setColor(QPalette::WindowText, Qt::darkRed);
    AuxOutWarnText->setPalette(pal);
    AuxOutWarnText->setVisible(false);

    using P = AuxOutPage;
    // The activated signal comes only from the user, so code that calls setCurrentIndex must load
    // the editors itself, as AuxOutSummaryClick does.
    connect(AuxOutWhich, &QComboBox::activated, this, [this] {
        AuxOutWhichChange();
        SetEditorAvailability();
    });
    connect(AuxOutType, &QComboBox::activated, this, &P::AuxOutTypeChange);
    // Unlike activated, toggled and valueChanged also fire when code sets the control. This is why
    // the handlers of the check boxes and spin boxes depend on loading_ to avoid writing back what
    // was just loaded.
    connect(AuxOutPWM, &QCheckBox::toggled, this, &P::AuxOutPWMClick);
    connect(AuxOutInvert, &QCheckBox::toggled, this, &P::AuxOutInvertClick);
    connect(AuxOutFreq, &QComboBox::activated, this, &P::AuxOutFreqChange);
    connect(AuxOutLower, &QSpinBox::valueChanged, this, &P::AuxOutLowerChange);
    connect(AuxOutUpper, &QSpinBox::valueChanged, this, &P::AuxOutUpperChange);
    connect(AuxOutConfigure, &QPushButton::clicked, this, &P::AuxOutConfigureClick);

    // Comes after all the widgets exist, because the layouts take them from the members. The first
    // load follows, so the page shows the mirror's contents before any refresh.
    BuildLayout();
    for (int n = 0; n < kAuxOutputs; ++n)
        AuxOutSummary[n]->setText(AuxOutSummaryLine(bound_.Mirror(), n));
    AuxOutWhichChange();
    SetEditorAvailability();
}

void AuxOutPage::BuildLayout()
{
    auto* editors = new QFormLayout;
    editors->addRow(AuxOutWhich);
    auto* typeLabel = new QLabel(QStringLiteral("Type:"), this);
    typeLabel->setBuddy(AuxOutType);
    editors->addRow(typeLabel, AuxOutType);
    auto* checks = new QHBoxLayout;
    checks->addWidget(AuxOutPWM);
    checks->addWidget(AuxOutInvert);
    checks->addStretch();
    editors->addRow(checks);
    auto* freqLabel = new QLabel(QStringLiteral("Frequency:"), this);
    freqLabel->setBuddy(AuxOutFreq);
    editors->addRow(freqLabel, AuxOutFreq);
    auto* lowLabel = new QLabel(QStringLiteral("Low threshold:"), this);
    lowLabel->setBuddy(AuxOutLower);
    editors->addRow(lowLabel, AuxOutLower);
    auto* highLabel = new QLabel(QStringLiteral("High threshold:"), this);
    highLabel->setBuddy(AuxOutUpper);
    editors->addRow(highLabel, AuxOutUpper);
    editors->addRow(AuxOutWarnText);
    editors->addRow(AuxOutConfigure);

    auto* summary = new QGroupBox(QStringLiteral("Summary"), this);
    // Adding the labels to this layout makes them children of the group box instead of the page.
    // Their event filter stays in place.
    auto* lines = new QVBoxLayout(summary);
    lines->setSpacing(1);
    for (QLabel* label : AuxOutSummary) lines->addWidget(label);

    auto* top = new QHBoxLayout;
    top->addLayout(editors);
    top->addWidget(summary, 1);

    auto* yAxis = new QVBoxLayout;
    yAxis->addStretch();
    yAxis->addWidget(AuxOutYAxis);
    yAxis->addWidget(AuxOutYAxis2);
    yAxis->addStretch();
    auto* graph = new QGridLayout;
    graph->addWidget(AuxOutIndependentVariable, 0, 1, Qt::AlignHCenter);
    graph->addLayout(yAxis, 1, 0);
    graph->addWidget(AuxOutImage, 1, 1);
    graph->setContentsMargins(0, 0, 0, 0);

    // Only this layout is installed on the page; the others are nested in it. The stretch of 1 on
    // the graph gives it the spare height.
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addLayout(graph, 1);
    // The graph runs to the page's bottom-right corner.
    page->setContentsMargins(9, 9, 0, 0);
}

// A combo box without a selection reports -1, which becomes output 0, so the result can be used as
// an index and for offsets without a check.
int AuxOutPage::Selected() const { return std::clamp(AuxOutWhich->currentIndex(), 0, 15); }

// Reads the type from the combo box and not from the mirror. It is null when the stored type is
// not in the list, because AuxOutWhichChange then selects no item.
const AuxOutTypeRow* AuxOutPage::ShownType() const
{
    return AuxOutTypeOf(AuxOutType->currentIndex());
}

int AuxOutPage::PwmPeriodToIndex(int k) const
{
    return PwmPeriodToIndexOf(bound_.Mirror().Word(k));
}

void AuxOutPage::RefreshAuxOutPage()
{
    // What the controls do while this shows what arrived is its echo.
    const EcuMirror::ShowScope showing(bound_.Mirror());
    EcuMirror& m = bound_.Mirror();
    for (int n = 0; n < kAuxOutputs; ++n) {
        bool changed = false;
        // Marks a Fresh byte as shown and remembers that something arrived. Every byte of the
        // output is passed through it, without stopping at the first hit, so that no byte stays
        // Fresh and causes another redraw at the next refresh.
        auto take = [&](int k) {
            if (m.State(k) == Fresh) {
                m.Shown(k);
                changed = true;
            }
        };
        for (int i = 0; i < kAuxOutRecordSize; ++i) take(AuxOutConfig::Offset(n) + i);
        if (n < kAuxOutPwmOutputs) {
            take(kAuxOutPeriodFirst + 2 * n);
            take(kAuxOutPeriodFirst + 2 * n + 1);
        }
        if (!changed)
            continue;
        // Only the selected output reloads the editors. Reloading for any other would reset what
        // the user sees without need, while its summary line still has to follow.
        if (n == Selected())
            AuxOutWhichChange();
        AuxOutSummary[n]->setText(AuxOutSummaryLine(m, n));
    }
    // The MAP graph's axis follows the MAP sensor's calibration; the Analogue
    // page takes those bytes later in the refresh.
    const int mapUpper = m.Word(kMapSensorUpper);
    // The sensor word is compared with the one used for the last drawing and is not marked as
    // shown, which leaves it for the page that owns it. Other types have a fixed axis and need no
    // redraw.
    if (mapUpper != drawnMapUpper_ && AuxOutType->currentIndex() == kMapType)
        DrawAuxOutGraph();
    // Runs after the editors are loaded, since it works from the type and the PWM box they now
    // show.
    SetEditorAvailability();
}

void AuxOutPage::SetEditorAvailability()
{
    if (Selected() >= kAuxOutPwmOutputs) {
        // Only outputs 1-3 can be driven by PWM: unchecking clears the bit.
        applyingRule_ = true;
        AuxOutPWM->setChecked(false);
        applyingRule_ = false;
        AuxOutPWM->setEnabled(false);
    } else {
        AuxOutPWM->setEnabled(true);
    }
    const AuxOutTypeRow* type = ShownType();
    const bool thresholds = type && type->thresholds;
    if (thresholds) {
        // Narrowing a range can clamp the value and fire valueChanged. Without the flag that
        // clamped number would be stored as if the user had typed it.
        loading_ = true;
        for (QSpinBox* spin : {AuxOutLower, AuxOutUpper}) {
            spin->setRange(type->range.min, type->range.max);
            spin->setSingleStep(type->range.step);
        }
        loading_ = false;
    }
    AuxOutLower->setEnabled(thresholds);
    AuxOutUpper->setEnabled(thresholds);
    // Reads the box after the rule above has cleared it, so the frequency stays greyed out for
    // outputs 4 to 16.
    AuxOutFreq->setEnabled(AuxOutPWM->isChecked());
    // Comes last because the tool tips depend on which editors are enabled.
    DescribeEditors();
}

void AuxOutPage::DescribeEditors()
{
    const int n = Selected();
    const std::array<int, 3> now{n, AuxOutType->currentIndex(), AuxOutPWM->isChecked() ? 1 : 0};
    // The output, the type and the PWM state decide which editors are enabled and which entries
    // apply. While all three are unchanged the tips are left alone, which matters because this
    // runs on every refresh.
    if (now == describedFor_)
        return;
    describedFor_ = now;
    const EcuMirror& m = bound_.Mirror();
    // Dictionary names count outputs from 1, so the type editor of output index 2 is looked up as
    // "AuxOutType[3]".
    const auto entry = [n](const char* editor) -> const SettingEntry* {
        const QByteArray name = QByteArray(editor) + '[' + QByteArray::number(n + 1) + ']';
        for (const SettingEntry& e : SettingEntriesOf("Aux Out"))
            if (name == e.control)
                return &e;
        return nullptr;
    };
    const auto describe = [&](QWidget* control, const char* editor, const QString& greyedOut) {
        const SettingEntry* e = entry(editor);
        if (!e) {
            control->setToolTip(greyedOut);
            return;
        }
        controltips::Describe(control, *e, e->UnitIn(m.SettingsImage()));
        // A greyed-out editor has no range to offer, only what enables it.
        if (!control->isEnabled() && !greyedOut.isEmpty())
            control->setToolTip(e->TipName() + u'\n' + greyedOut);
    };
    describe(AuxOutType, "AuxOutType", {});
    describe(AuxOutInvert, "AuxOutInvert", {});
    describe(AuxOutPWM, "AuxOutPWM",
             QStringLiteral("Greyed out: only Aux 1, Aux 2 and Aux 3 can be driven by PWM"));
    describe(AuxOutFreq, "AuxOutFreq",
             n < kAuxOutPwmOutputs
                 ? QStringLiteral("Greyed out until \"PWM\" is ticked")
                 : QStringLiteral("Greyed out: only Aux 1, Aux 2 and Aux 3 have a PWM frequency"));
    const QString noThresholds = QStringLiteral(
        "Greyed out: only the types that switch on an engine variable (RPM, the temperatures, "
        "throttle position, MAP, knock, AFR) have thresholds");
    describe(AuxOutLower, "AuxOutLower", noThresholds);
    describe(AuxOutUpper, "AuxOutUpper", noThresholds);
}

void AuxOutPage::AuxOutWhichChange()
{
    const int n = Selected();
    const EcuMirror& m = bound_.Mirror();
    const AuxOutConfig c = AuxOutConfig::Of(m, n);
    const AuxOutTypeRow* type = AuxOutTypeOf(c.type);
    // Covers all the setters below, several of which fire the edit handlers. Without it, loading
    // an output would write its values back as edits.
    loading_ = true;
    // A type the list does not have shows no item.
    AuxOutType->setCurrentIndex(type ? c.type : -1);
    // The range has to be set before the value, because a spin box clamps to its current range.
    // Going from a temperature type to RPM, a stored 3000 would otherwise show as 127.
    if (type && type->thresholds) {
        AuxOutLower->setRange(type->range.min, type->range.max);
        AuxOutUpper->setRange(type->range.min, type->range.max);
    }
    AuxOutPWM->setChecked(c.pwm);
    AuxOutInvert->setChecked(c.invert);
    AuxOutLower->setValue(c.low);
    AuxOutUpper->setValue(c.high);
    AuxOutFreq->setCurrentIndex(n < kAuxOutPwmOutputs ? PwmPeriodToIndex(kAuxOutPeriodFirst + 2 * n)
                                                      : 0);
    loading_ = false;
    AuxOutConfigure->setEnabled(type && type->configureKind != 0);
    AuxOutConfigure->setToolTip(
        AuxOutConfigure->isEnabled()
            ? QStringLiteral("Go to where this output's function is set up")
            : QStringLiteral("Greyed out: this output's type has nothing to set up elsewhere"));
    // Drawn last, since the graph takes the type, thresholds, PWM and invert state from the
    // editors and not from the mirror.
    DrawAuxOutGraph();
}

// Type, PWM and invert share one byte, and each handler passes its own mask. The value must
// already stand at its place in the byte, as in 0x40 for a ticked PWM box and not 1.
void AuxOutPage::PutTypeBits(int value, std::uint8_t mask)
{
    const int k = AuxOutConfig::Offset(Selected());
    // The page's own rule (no PWM on outputs 4-16) is no edit of the tuner.
    if (applyingRule_)
        bound_.RulePutBits(value, k, mask);
    else
        bound_.DialogPutBits(value, k, mask);
}

void AuxOutPage::AuxOutTypeChange(int index)
{
    if (loading_ || index < 0)
        return;
    // Only stores the bits. Summary, ranges and graph follow when RefreshAuxOutPage finds the byte
    // Fresh and reloads the output.
    PutTypeBits(index, 0x3F);
}

void AuxOutPage::AuxOutPWMClick(bool checked)
{
    if (loading_)
        return;
    PutTypeBits(checked ? 0x40 : 0, 0x40);
}

void AuxOutPage::AuxOutInvertClick(bool checked)
{
    if (loading_)
        return;
    PutTypeBits(checked ? 0x80 : 0, 0x80);
}

void AuxOutPage::AuxOutFreqChange(int index)
{
    if (loading_)
        return;
    const int n = Selected();
    if (n >= kAuxOutPwmOutputs) {
        // Outputs 4-16 have no period word; the list goes back to what it shows for them.
        AuxOutFreq->setCurrentIndex(0);
        return;
    }
    // Each output's period takes two bytes, so output index 2 writes at kAuxOutPeriodFirst + 4,
    // the same place from which AuxOutWhichChange reads it.
    bound_.DialogPutWord(PwmIndexToPeriod(index), kAuxOutPeriodFirst + 2 * n);
}

void AuxOutPage::AuxOutLowerChange(int value)
{
    if (loading_)
        return;
    // The low threshold lies at offset 2 of the record, where AuxOutConfig::Of reads it. It is not
    // checked against the high one; a reversed pair is stored as entered and reported by the
    // summary and the graph's warning.
    bound_.DialogPutWord(value, AuxOutConfig::Offset(Selected()) + 2);
}

void AuxOutPage::AuxOutUpperChange(int value)
{
    if (loading_)
        return;
    bound_.DialogPutWord(value, AuxOutConfig::Offset(Selected()) + 4);
}

void AuxOutPage::AuxOutSummaryClick(int output)
{
    if (output < 0 || output >= kAuxOutputs)
        return;
    // Setting the index from code does not fire activated, so the next two calls do what its
    // handler would, in the same order.
    AuxOutWhich->setCurrentIndex(output);
    AuxOutWhichChange();
    SetEditorAvailability();
}

bool AuxOutPage::eventFilter(QObject* watched, QEvent* event)
{
    // The graph spans from the image's corner to the page's: it follows the
    // image when the layout moves or resizes it, not only the page.
    if (watched == AuxOutImage
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        DrawAuxOutGraph();
        // Returning false lets the image handle its own move or resize as usual.
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const auto it = std::find(AuxOutSummary.begin(), AuxOutSummary.end(), watched);
        if (it != AuxOutSummary.end()) {
            AuxOutSummaryClick(static_cast<int>(it - AuxOutSummary.begin()));
            // A click on a summary line is finished here. Releases on other watched objects, or of
            // other buttons, go on to the base class.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AuxOutPage::AuxOutConfigureClick()
{
    const AuxOutTypeRow* type = ShownType();
    if (type)
        OpenAuxConfiguration(type->configureKind);
}

void AuxOutPage::OpenAuxConfiguration(int kind)
{
    const AuxConfigureTarget target = AuxConfigureTargetOf(kind);
    if (target.page == AuxConfigurePage::None)
        return;
    // The page is shown before its button is pressed. Kind 5, for example, opens Corrections and
    // then presses AdaptiveFuelParams. Either hook may be unset, and its step is then skipped.
    if (hooks_.showPage)
        hooks_.showPage(target.page);
    if (target.button != AuxConfigureButton::None && hooks_.pressButton)
        hooks_.pressButton(target.button);
}

void AuxOutPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    AuxOutSheetResize();
}

void AuxOutPage::AuxOutSheetResize() { DrawAuxOutGraph(); }

void AuxOutPage::DrawAuxOutGraph()
{
    if (!AuxOutImage)
        return;
    const EcuMirror& m = bound_.Mirror();
    // Remembered on every drawing, whatever the type, so that RefreshAuxOutPage can tell whether
    // the MAP axis is out of date.
    drawnMapUpper_ = m.Word(kMapSensorUpper);
    // The graph fills the page from the image's corner to the page's own; a
    // page squeezed smaller still draws a readable minimum.
    const QPoint corner = AuxOutImage->mapTo(this, QPoint(0, 0));
    const int w = std::max(width() - corner.x(), AuxOutImage->minimumWidth());
    const int h = std::max(height() - corner.y(), AuxOutImage->minimumHeight());
    // Pixels per 10 % of duty, after 52 are kept back for the top margin and the numbers below. A
    // height of 220 gives 168 / 10 = 16, so the 0 % line lies at y 172.
    const int r = std::max((h - 52) / 10, 1);
    const int top = kGraphTop;
    const int bottom = 10 * r + kGraphTop;

    ImageCanvas canvas(AuxOutImage, w, h, font(), false);
    QPainter& p = canvas.Painter();
    p.fillRect(AuxOutImage->Image().rect(), palette().color(QPalette::Window));
    p.fillRect(QRect(0, 0, w - 2, h - 2), Qt::white);

    const AuxOutTypeRow* type = ShownType();
    // With no thresholds there is nothing to plot: the cleared white area stays empty and the
    // captions and the warning are hidden.
    if (!type || !type->thresholds) {
        AuxOutYAxis->setVisible(false);
        AuxOutYAxis2->setVisible(false);
        AuxOutWarnText->setVisible(false);
        AuxOutIndependentVariable->setText(QString());
        return;
    }
    AuxOutYAxis->setVisible(true);
    AuxOutYAxis2->setVisible(true);
    AuxOutIndependentVariable->setText(QString::fromUtf8(type->axisCaption));
    const AuxOutAxis axis = AuxOutAxisOf(*type, drawnMapUpper_);

    const int steps = std::max((axis.max - axis.min) / axis.step, 1);
    // Whole pixels per step keep the grid lines evenly spaced, so the axis may end short of the
    // edge. For RPM at width 420, 360 / 16 gives 22 and the axis ends at x 392.
    const int px = std::max((w - 60) / steps, 0);
    const int right = px * steps + kGraphLeft;

    const QColor grid = palette().color(QPalette::Button);
    for (int k = 0; k <= 10; ++k) {
        p.setPen(grid);
        p.drawLine(kGraphLeft, k * r + kGraphTop, right, k * r + kGraphTop);
        canvas.Text(QPoint(0, k * r + 8), QStringLiteral("%1%").arg(100 - 10 * k));
    }
    // Grid lines are counted in whole steps from the lower end, which need not be 0. The AFR axis
    // starts at step 10, marked 100, and the temperature axes at step -12, marked -120.
    const int first = axis.min / axis.step;
    for (int e = first; e <= axis.max / axis.step; ++e) {
        const int x = (e - first) * px + kGraphLeft;
        p.setPen(grid);
        p.drawLine(x, top, x, bottom);
        canvas.CentredText(x, 10 * r + 18, QString::number(e * axis.step));
    }

    const int low = AuxOutLower->value();
    const int high = AuxOutUpper->value();
    AuxOutWarnText->setVisible(low > high);

    // Multiplying before dividing keeps thresholds that fall between grid lines in place. With 22
    // pixels per 1000 RPM, a low threshold of 3000 lands at 66 + 40 = 106.
    const int xl = (low - axis.min) * px / axis.step + kGraphLeft;
    const int xu = (high - axis.min) * px / axis.step + kGraphLeft;
    const bool invert = AuxOutInvert->isChecked();
    // Inverting swaps the two levels, so the same drawing code below serves both polarities.
    const int off = invert ? top : bottom;
    const int on = invert ? bottom : top;
    p.setPen(Qt::black);
    if (AuxOutPWM->isChecked()) {
        // With PWM the duty changes in a straight line between the two thresholds and stays
        // constant outside them.
        p.drawPolyline(
            QPolygon{QPoint(kGraphLeft, off), QPoint(xl, off), QPoint(xu, on), QPoint(right, on)});
    } else {
        // On rising through the high threshold, off falling through the low.
        p.drawPolyline(QPolygon{QPoint(kGraphLeft, off), QPoint(xu, off), QPoint(xu, on)});
        // The second half of the switching loop. With thresholds 3000 and 3500, a rising RPM
        // switches on at 3500 and a falling one switches off at 3000; between them both levels are
        // drawn, as the state depends on the direction.
        p.drawPolyline(QPolygon{QPoint(xl, off), QPoint(xl, on), QPoint(right, on)});
    }
}
