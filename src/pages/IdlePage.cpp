/*
 * Builds the idle control page and keeps it in step with the mirror, the program's copy of the
 * ECU's bytes. The kRows table ties most controls to byte offsets, and the binding helpers create
 * and show them from it; the throttle cracker, the graph and the warnings are handled by hand.
 * Edits travel through bound_ to the mirror, and RefreshIdlePage carries arrived bytes back to the
 * controls. Graph, PID text and warnings are computed from mirror bytes, not from what the
 * controls show. The constructor has to create all controls before it lays them out and draws for
 * the first time.
 */
#include "pages/IdlePage.h"

#include "dictionary/SettingItems.h"
#include "maps/ImageView.h"
#include "mirror/Rounding.h"
#include "pages/General32.h"
#include "pages/PidDescription.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

using P = IdlePage;
using PK = PutKind;
using SK = ShowKind;

constexpr SpinRange kRpm50{0, 16000, 50};
constexpr SpinRange kRpm100{0, 16000, 100};
// The gains are signed bytes, so a spin value of -1 belongs to the byte 0xFF; ShowNegativeWarning
// tests the same sign bit.
constexpr SpinRange kGain{-128, 127, 1};
// Covers the whole unsigned byte. The throttle cracker can't use this range, because 255 has a
// meaning of its own there.
constexpr SpinRange kEffort{0, 255, 1};

// In refresh order: the gains, the control bands, the neutral timeout, the
// extra-load RPMs, the extra efforts, the two recovery steps, the after-start
// effort and its duration, the maximum and minimum; then the step period.
constexpr std::array kRows{
    // clang-format off
    Binding<P>{"IdleP", &P::IdleP, "Proportional gain:", 4342, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"IdleI", &P::IdleI, "Integral gain:", 4343, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"IdleD", &P::IdleD, "Differential gain:", 4344, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"IdleBandEdit", &P::IdleBandEdit, "Control band (RPM):", 4360, kWord, PK::Spin, SK::SpinSigned, kRpm50},
    Binding<P>{"IdleBandACEdit", &P::IdleBandACEdit, "A/C (RPM):", 4362, kWord, PK::Spin, SK::SpinSigned, kRpm50},
    Binding<P>{"NeutralTimeoutEdit", &P::NeutralTimeoutEdit, "Neutral timeout (ms):", 4364, kByte, PK::SpinDiv44, SK::SpinTimes44, {0, 5000, 500}},
    Binding<P>{"ElecLoadIncrease", &P::ElecLoadIncrease, "Extra elec load (RPM):", 4340, kWord, PK::Spin, SK::SpinSigned, kRpm50},
    Binding<P>{"LowBattIncrease", &P::LowBattIncrease, "Low batt (RPM):", 4338, kWord, PK::Spin, SK::SpinSigned, kRpm50},
    Binding<P>{"idleDCAirCon", &P::idleDCAirCon, "Extra effort for A/C:", 4345, kByte, PK::Spin, SK::SpinUnsigned, kEffort},
    Binding<P>{"IdleDCElecLoad", &P::IdleDCElecLoad, "Extra effort for elec load:", 4346, kByte, PK::Spin, SK::SpinUnsigned, kEffort},
    Binding<P>{"IdleDCLowBatt", &P::IdleDCLowBatt, "Extra effort for low batt:", 4347, kByte, PK::Spin, SK::SpinUnsigned, kEffort},
    Binding<P>{"RPM_DC1", &P::RPM_DC1, "Extra effort:", 4352, kByte, PK::Spin, SK::SpinUnsigned, kEffort},
    Binding<P>{"RPM_RPM1", &P::RPM_RPM1, "Recovery RPM 1:", 4348, kWord, PK::Spin, SK::SpinSigned, kRpm100},
    Binding<P>{"RPM_DC2", &P::RPM_DC2, "Extra effort:", 4353, kByte, PK::Spin, SK::SpinUnsigned, kEffort},
    Binding<P>{"RPM_RPM2", &P::RPM_RPM2, "Recovery RPM 2:", 4350, kWord, PK::Spin, SK::SpinSigned, kRpm100},
    Binding<P>{"IDLEDC_AFTER_STARTING", &P::IDLEDC_AFTER_STARTING, "Extra effort after cranking:", 4357, kByte, PK::Spin, SK::SpinUnsigned, kEffort},
    Binding<P>{"IDLE_TIME_AFTER_STARTING", &P::IDLE_TIME_AFTER_STARTING, "Dur (ms):", 4358, kWord, PK::SpinDiv44, SK::SpinTimes44, {0, 15000, 500}},
    Binding<P>{"CrankDutyEdit", &P::CrankDutyEdit, "Maximum value:", 4354, kByte, PK::Spin, SK::SpinUnsigned, kEffort},
    Binding<P>{"MinDCEdit", &P::MinDCEdit, "Minimum value:", 4355, kByte, PK::Spin, SK::SpinUnsigned, kEffort},
    Binding<P>{"StepPeriod", &P::StepPeriod, "Step period (stepper motor only):", 4365, kByte, PK::ItemIndex, SK::Combo, {}, {}, settingitems::kStepPeriodItems},
    // clang-format on
};

// These offsets repeat the ones in kRows for code that reads the mirror directly, so a row that
// moves has to be changed here too. Only the cracker byte has no row.
constexpr int kIdleP = 4342;
constexpr int kIdleI = 4343;
constexpr int kIdleD = 4344;
constexpr int kMaximum = 4354;
constexpr int kMinimum = 4355;
constexpr int kCracker = 4356;
constexpr int kAfterStart = 4357;
// First byte of a word: the duration occupies 4358 and 4359, which is why GraphBytesFresh also
// tests the offset after this one.
constexpr int kAfterStartTicks = 4358;
// The cracker byte's value for "cracker off"; it never stands for an effort.
constexpr int kCrackerOff = 0xFF;
// The name of the cracker's undo steps.
const QString kCrackerName = QStringLiteral("Throttle cracker");

// The base idle table (by coolant temperature): entry 0 is the coldest,
// entry 31 the hottest.
constexpr int kBaseIdleCold = 3264;
// One byte per entry, so the hottest entry is 3264 + 31 = 3295.
constexpr int kBaseIdleHot = 3295;
// The first 32 bytes of each of the three idle tables.
constexpr int kIdleTablesFirst = 3264;
// Inclusive end: 3264 + 3 × 32 - 1 = 3359.
constexpr int kIdleTablesLast = 3359;

// Graph geometry: the grid starts 40 pixels in and 12 down and ends at 265;
// 45 pixels per 115 ticks of 44 ms (about 5 s), cranking ends at 85.
constexpr int kGridLeft = 40;
constexpr int kGridTop = 12;
constexpr int kGridRight = 265;
// The first division is the cranking phase, so this must stay kGridLeft + kPixelsPerDivision = 40
// + 45. The right edge follows likewise from five divisions: 40 + 5 × 45 = 265.
constexpr int kCrankEnd = 85;
constexpr int kPixelsPerDivision = 45;
constexpr int kTicksPerDivision = 115;
constexpr int kSecondsPerDivision = 5;

// The parent owns the button. The object name given by the callers here equals the name of the
// member that holds it.
QPushButton* NamedButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

std::span<const Binding<IdlePage>> IdlePage::Bindings() { return kRows; }

// No single bits are bound: the page's check box stands for a whole byte being 255 or not, which
// ShowThrottleCracker and ThrottleCrackerCheckClick translate.
std::span<const BitBinding<IdlePage>> IdlePage::BitBindings() { return {}; }

// The order of the calls matters: CreateOwnControls connects spin boxes that CreateBoundControls
// makes, BuildLayout places the controls of both, and DrawIdleGraph needs the image view, the axis
// labels and the cold/hot selector.
IdlePage::IdlePage(BoundControls& bound, TBigECU& /*ecu*/, QWidget* parent)
    : QWidget(parent), bound_(bound)
{
    setObjectName("IdleSheet");
    CreateBoundControls<IdlePage>(*this, bound_, kRows);
    CreateOwnControls();
    BuildLayout();
    DrawIdleGraph();
}

// Makes the controls that have no row in kRows and connects their handlers. The graph reads the
// mirror and not the spins, so a redraw shows an edit only once it has been stored; Qt calls the
// slots of a signal in the order they were connected, so this must run after the bound controls
// exist.
void IdlePage::CreateOwnControls()
{
    // The graph follows the three values it draws as soon as they are edited.
    for (QSpinBox* spin : {CrankDutyEdit, IDLEDC_AFTER_STARTING, IDLE_TIME_AFTER_STARTING})
        connect(spin, &QSpinBox::valueChanged, this, &IdlePage::DrawIdleGraphAfterEdit);

    ThrottleCrackerCheck =
        new QCheckBox(QStringLiteral("Throttle cracker (extra when in motion)"), this);
    ThrottleCrackerCheck->setObjectName("ThrottleCrackerCheck");
    ThrottleCrackEdit = new QSpinBox(this);
    ThrottleCrackEdit->setObjectName("ThrottleCrackEdit");
    // 255 in the byte means "cracker off", so the effort stops at 254.
    ThrottleCrackEdit->setRange(0, kCrackerOff - 1);
    // Without keyboard tracking valueChanged waits until typing is finished, so entering 120
    // doesn't store 1 and 12 on the way.
    ThrottleCrackEdit->setKeyboardTracking(false);
    // Strong focus leaves out the wheel: scrolling over the box doesn't give it the focus.
    ThrottleCrackEdit->setFocusPolicy(Qt::StrongFocus);
    // Starts greyed out to match the unticked check box; ThrottleCrackerCheckClick and
    // ShowThrottleCracker switch the two together.
    ThrottleCrackEdit->setEnabled(false);
    ThrottleCrackEdit->setToolTip(
        QStringLiteral("Throttle cracker extra effort: 0\u2013%1, step 1\n"
                       "Greyed out until \"Throttle cracker (extra when in motion)\" is ticked")
            .arg(kCrackerOff - 1));
    new pagebinding::WheelGuard(ThrottleCrackEdit);
    connect(ThrottleCrackerCheck, &QCheckBox::toggled, this, &IdlePage::ThrottleCrackerCheckClick);
    connect(ThrottleCrackEdit, &QSpinBox::valueChanged, this, &IdlePage::ThrottleCrackEditChange);

    BaseIdle = NamedButton(this, "BaseIdle", "Base Idle Value (coolant temp)");
    IdleAirTemp = NamedButton(this, "IdleAirTemp", "Correction for air temp");
    TargetIdle = NamedButton(this, "TargetIdle", "Target Idle Speed (coolant temp)");
    CopyStdIdle = NamedButton(this, "CopyStdIdle", "Copy Std");
    CopyStdIdle->setEnabled(false);
    CopyStdIdle->setToolTip(QStringLiteral("Greyed out: no standard idle calibration comes with "
                                           "this version"));
    connect(BaseIdle, &QPushButton::clicked, this, &IdlePage::BaseIdleClick);
    connect(IdleAirTemp, &QPushButton::clicked, this, &IdlePage::IdleAirTempClick);
    connect(TargetIdle, &QPushButton::clicked, this, &IdlePage::TargetIdleClick);

    IdlePID1 = NamedLabel(this, "IdlePID1");
    IdlePID2 = NamedLabel(this, "IdlePID2");
    IdlePID3 = NamedLabel(this, "IdlePID3");
    NegativeIdleCoefficientText =
        WarningLabel(this, "NegativeIdleCoefficientText", "Warning : -ve coefficient");
    MinLessMaxIdle = WarningLabel(this, "MinLessMaxIdle", "Warning: min > max");

    IdleGraphicWhich = new QComboBox(this);
    IdleGraphicWhich->setObjectName("IdleGraphicWhich");
    IdleGraphicWhich->addItem(QStringLiteral("Open loop idle effort vs time (cold)"));
    IdleGraphicWhich->addItem(QStringLiteral("Open loop idle effort vs time (hot)"));
    IdleGraphicWhich->setCurrentIndex(0);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so the
    // preset above draws nothing.
    connect(IdleGraphicWhich, &QComboBox::activated, this, &IdlePage::IdleGraphicWhichChange);

    IdleImage = new ImageView(this);
    IdleImage->setObjectName("IdleImage");
    // Has the same size as the image that DrawIdleGraph allocates, so a pixel of the drawing is a
    // pixel of the view.
    IdleImage->setFixedSize(kGraphWidth, kGraphHeight);
    IdleYaxis1 = NamedLabel(this, "IdleYaxis1");
    IdleYAxis2 = NamedLabel(this, "IdleYAxis2");
    IdleYAxis3 = NamedLabel(this, "IdleYAxis3");
    IdleXAxis = NamedLabel(this, "IdleXAxis");
}

// Sorts the controls into four group boxes. They were created as children of the page; adding them
// to a group's layout makes that group box their parent.
void IdlePage::BuildLayout()
{
    const std::span<const Binding<IdlePage>> rows = kRows;
    // Puts up to two controls on one form row. A null caption or second control is left out, and
    // the stretch at the end keeps the rest to the left.
    auto pair = [](QWidget* a, QLabel* caption, QWidget* b) {
        auto* row = new QHBoxLayout;
        row->addWidget(a);
        if (caption)
            row->addWidget(caption);
        if (b)
            row->addWidget(b);
        row->addStretch();
        return row;
    };

    auto* open = new QGroupBox(QStringLiteral("Open loop idle control "), this);
    auto* openForm = new QFormLayout(open);
    auto* tables = new QHBoxLayout;
    tables->addWidget(BaseIdle);
    tables->addWidget(IdleAirTemp);
    tables->addWidget(CopyStdIdle);
    tables->addStretch();
    openForm->addRow(tables);
    for (auto member : {&P::idleDCAirCon, &P::IdleDCElecLoad, &P::IdleDCLowBatt})
        AddFormRow(openForm, *this, rows, member);
    // The row's own label captions the effort, while the caption of the duration goes inside the
    // row between the two spins. The recovery rows below are built the same way, with the RPM
    // first.
    openForm->addRow(CaptionFor(*this, rows, &P::IDLEDC_AFTER_STARTING),
                     pair(IDLEDC_AFTER_STARTING,
                          CaptionFor(*this, rows, &P::IDLE_TIME_AFTER_STARTING),
                          IDLE_TIME_AFTER_STARTING));
    auto* crackCaption = new QLabel(QStringLiteral("Effort:"), open);
    // The cracker has no binding row and so no caption from CaptionFor; its label is made and tied
    // to the spin by hand.
    crackCaption->setBuddy(ThrottleCrackEdit);
    openForm->addRow(pair(ThrottleCrackerCheck, crackCaption, ThrottleCrackEdit));
    openForm->addRow(CaptionFor(*this, rows, &P::RPM_RPM1),
                     pair(RPM_RPM1, CaptionFor(*this, rows, &P::RPM_DC1), RPM_DC1));
    openForm->addRow(CaptionFor(*this, rows, &P::RPM_RPM2),
                     pair(RPM_RPM2, CaptionFor(*this, rows, &P::RPM_DC2), RPM_DC2));
    openForm->addRow(new QLabel(
        QStringLiteral("Note: all effort values are in % duty cycle or motor steps"), open));

    auto* overall = new QGroupBox(QStringLiteral("Overall control "), this);
    auto* overallForm = new QFormLayout(overall);
    overallForm->addRow(CaptionFor(*this, rows, &P::CrankDutyEdit),
                        pair(CrankDutyEdit,
                             new QLabel(QStringLiteral("(applied during cranking)"), overall),
                             nullptr));
    AddFormRow(overallForm, *this, rows, &P::MinDCEdit);
    overallForm->addRow(MinLessMaxIdle);

    auto* closed = new QGroupBox(QStringLiteral("Closed loop idle control "), this);
    auto* closedForm = new QFormLayout(closed);
    closedForm->addRow(pair(TargetIdle, nullptr, nullptr));
    for (auto member : {&P::IdleP, &P::IdleI, &P::IdleD})
        AddFormRow(closedForm, *this, rows, member);
    closedForm->addRow(IdlePID1);
    closedForm->addRow(IdlePID2);
    closedForm->addRow(IdlePID3);
    closedForm->addRow(NegativeIdleCoefficientText);
    for (auto member : {&P::IdleBandEdit, &P::IdleBandACEdit, &P::ElecLoadIncrease,
                        &P::LowBattIncrease, &P::NeutralTimeoutEdit})
        AddFormRow(closedForm, *this, rows, member);
    AddFormRow(closedForm, *this, rows, &P::StepPeriod);

    auto* graphic = new QGroupBox(QStringLiteral("Graphical Representation "), this);
    auto* graphicGrid = new QGridLayout(graphic);
    graphicGrid->addWidget(IdleGraphicWhich, 0, 0, 1, 2);
    auto* yAxis = new QVBoxLayout;
    yAxis->addStretch();
    yAxis->addWidget(IdleYaxis1);
    yAxis->addWidget(IdleYAxis2);
    yAxis->addWidget(IdleYAxis3);
    yAxis->addStretch();
    graphicGrid->addLayout(yAxis, 1, 0);
    graphicGrid->addWidget(IdleImage, 1, 1);
    graphicGrid->addWidget(IdleXAxis, 2, 1, Qt::AlignHCenter);

    auto* grid = new QGridLayout(this);
    grid->addWidget(open, 0, 0);
    grid->addWidget(overall, 1, 0);
    // Spans both rows, so the tall closed loop group stands beside the two groups stacked in the
    // first column.
    grid->addWidget(closed, 0, 1, 2, 1);
    grid->addWidget(graphic, 0, 2, 2, 1, Qt::AlignTop);
    // Row 2 and column 3 are empty and take the spare space, which keeps the groups together at
    // the top left when the window grows.
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(3, 1);

    // Tab walks the page as it reads, group by group, not in refresh order.
    QWidget* const order[] = {
        BaseIdle,
        IdleAirTemp,
        idleDCAirCon,
        IdleDCElecLoad,
        IdleDCLowBatt,
        IDLEDC_AFTER_STARTING,
        IDLE_TIME_AFTER_STARTING,
        ThrottleCrackerCheck,
        ThrottleCrackEdit,
        RPM_RPM1,
        RPM_DC1,
        RPM_RPM2,
        RPM_DC2,
        CrankDutyEdit,
        MinDCEdit,
        TargetIdle,
        IdleP,
        IdleI,
        IdleD,
        IdleBandEdit,
        IdleBandACEdit,
        ElecLoadIncrease,
        LowBattIncrease,
        NeutralTimeoutEdit,
        StepPeriod,
        IdleGraphicWhich,
    };
    // Chains neighbours pair by pair, as setTabOrder needs: a to b, then b to c. The cracker's
    // spin keeps its place while greyed out, since Tab skips disabled controls.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    for (QFormLayout* form : {openForm, overallForm, closedForm})
        form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
}

void IdlePage::RefreshIdlePage()
{
    // What the controls do while this shows what arrived is its echo.
    const EcuMirror::ShowScope showing(bound_.Mirror());
    // Tested before the refresh primitives set the bytes back to Clean.
    const bool redraw = GraphBytesFresh();
    // Filling the spins fires their valueChanged signals; the flag makes DrawIdleGraphAfterEdit
    // ignore them, so the graph is drawn at most once, below, after the values have been shown.
    refreshing_ = true;
    ShowBindings<IdlePage>(*this, bound_, kRows);
    ShowThrottleCracker();
    refreshing_ = false;
    // These texts and warnings are worked out again on each refresh, whether or not their bytes
    // are fresh.
    ShowPidDescription();
    ShowNegativeWarning();
    if (redraw) {
        DrawIdleGraph();
        // The graph is the page's view of these two table entries.
        EcuMirror& m = bound_.Mirror();
        // Both entries are marked although the curve uses just the one selected. No spin on this
        // page shows them, so ShowBindings does not mark them.
        for (int k : {kBaseIdleCold, kBaseIdleHot}) m.Shown(k);
    }
    ShowMinMaxWarning();
}

// True when a byte in the three idle tables, or one of the settings around the graph, has arrived
// and not been shown. The test is wider than the curve, which uses two table entries and not the
// minimum; a hit outside those merely costs a redraw.
bool IdlePage::GraphBytesFresh() const
{
    const EcuMirror& m = bound_.Mirror();
    for (int k = kIdleTablesFirst; k <= kIdleTablesLast; ++k)
        if (m.State(k) == Fresh)
            return true;
    for (int k : {kMaximum, kMinimum, kAfterStart, kAfterStartTicks, kAfterStartTicks + 1})
        if (m.State(k) == Fresh)
            return true;
    return false;
}

// The check box is set while the byte is still Fresh, so the writes its click
// handler makes are refused and nothing is echoed back.
void IdlePage::ShowThrottleCracker()
{
    EcuMirror& m = bound_.Mirror();
    // A byte that is not fresh brings nothing new, and the controls stay as the user left them.
    if (m.State(kCracker) != Fresh)
        return;
    // For "off" the spin keeps its last effort instead of showing 255, which lies outside its
    // range.
    if (m.Byte(kCracker) == kCrackerOff) {
        ThrottleCrackerCheck->setChecked(false);
        ThrottleCrackEdit->setEnabled(false);
    } else {
        ThrottleCrackerCheck->setChecked(true);
        ThrottleCrackEdit->setEnabled(true);
        bound_.ShowSpinUnsigned(kCracker, ThrottleCrackEdit, false);
    }
    // Comes last because the protection against echoes ends once the byte is no longer Fresh. It
    // is needed for the "off" branch in particular, which calls no refresh primitive.
    m.Shown(kCracker);
}

void IdlePage::ShowPidDescription()
{
    // The gains are passed as raw bytes, with negative ones still in the range 0x80 to 0xFF.
    const EcuMirror& m = bound_.Mirror();
    const PidDescription pid =
        DescribePidController(m.Byte(kIdleP), m.Byte(kIdleI), m.Byte(kIdleD), 256, 32768, 16);
    IdlePID1->setText(pid.mode);
    IdlePID2->setText(pid.poles);
    IdlePID3->setText(pid.zeros);
}

// A gain byte of 0x80 or more is a negative gain.
void IdlePage::ShowNegativeWarning()
{
    const EcuMirror& m = bound_.Mirror();
    // One negative gain is enough: 0x7F is 127 and passes, 0x80 is -128 and shows the warning.
    NegativeIdleCoefficientText->setVisible(m.Byte(kIdleP) >= 0x80 || m.Byte(kIdleI) >= 0x80
                                            || m.Byte(kIdleD) >= 0x80);
}

void IdlePage::ShowMinMaxWarning()
{
    const EcuMirror& m = bound_.Mirror();
    // Equal values give no warning; only a maximum strictly below the minimum does.
    MinLessMaxIdle->setVisible(m.Byte(kMaximum) < m.Byte(kMinimum));
}

// Translates the tick into the byte: unticking stores 255, ticking stores the effort the spin
// holds. It also runs when ShowThrottleCracker sets the box, but then the byte is already not 255
// on ticking, so the direct store below is not reached.
void IdlePage::ThrottleCrackerCheckClick(bool checked)
{
    EcuMirror& m = bound_.Mirror();
    if (!checked) {
        ThrottleCrackEdit->setEnabled(false);
        bound_.PutValue(kCracker, kCrackerOff, false, kCrackerName);
        return;
    }
    ThrottleCrackEdit->setEnabled(true);
    // Turning the cracker on must leave "off" behind even while the byte is
    // being read: the user's choice wins.
    if (m.Byte(kCracker) == kCrackerOff)
        m.StoreByte(kCracker, 0, {EditKind::Setting, kCrackerName});
    if (ThrottleCrackEdit->value() < 0 || ThrottleCrackEdit->value() >= kCrackerOff)
        ThrottleCrackEdit->setValue(0);
    // Replaces the interim 0 by the spin's effort. With 12 in the spin, unticking stores 255 and
    // leaves the 12 standing; ticking again stores 0 and then 12.
    bound_.PutValue(kCracker, ThrottleCrackEdit->value(), false, kCrackerName);
}

// The spin is disabled while the cracker is off, so the user can't overwrite the 255 from here
// without ticking the box first.
void IdlePage::ThrottleCrackEditChange()
{
    bound_.PutValue(kCracker, ThrottleCrackEdit->value(), false, kCrackerName);
}

// The page only names the table by its kind number and leaves opening it to the openTable_
// callback. While no callback is set, the click does nothing; the next two handlers work alike.
void IdlePage::BaseIdleClick()
{
    if (openTable_)
        openTable_(kIdlePositionWaterTemp);
}

void IdlePage::IdleAirTempClick()
{
    if (openTable_)
        openTable_(kIdlePositionAirTemp);
}

void IdlePage::TargetIdleClick()
{
    if (openTable_)
        openTable_(kIdleSpeedWaterTemp);
}

void IdlePage::IdleGraphicWhichChange() { DrawIdleGraph(); }

// Redraws for edits by the user; during a refresh RefreshIdlePage decides itself whether to draw.
void IdlePage::DrawIdleGraphAfterEdit()
{
    if (!refreshing_)
        DrawIdleGraph();
}

// Draws effort over time: the maximum during cranking, then base plus after-start effort decaying
// in a straight line to the base over the duration. Everything is read from the mirror, and the
// image is repainted completely on each call.
void IdlePage::DrawIdleGraph()
{
    // The spins are connected before the image view is created, so a missing view ends the call.
    if (!IdleImage)
        return;
    const EcuMirror& m = bound_.Mirror();
    const int max = m.Byte(kMaximum);
    const int extra = m.Byte(kAfterStart);
    const int dur = m.Word(kAfterStartTicks);
    const int base = m.Byte(IdleGraphicWhich->currentIndex() == 0 ? kBaseIdleCold : kBaseIdleHot);

    // The top is the maximum rounded up to a multiple of 10, and at least 20 so that steps is
    // never 0 in the division below. A maximum of 95 gives top 100, 5 steps of 20 units and b = 20
    // pixels per step; effort 40 then lies at (100 - 40) × 20 / 20 + 12 = 72. The largest byte,
    // 255, gives top 260, 13 steps and b = 7.
    const int top = std::max((max + 9) / 10 * 10, 20);
    const int steps = top / 20;
    const int b = 100 / steps;
    auto y = [top, b](int v) { return (top - v) * b / 20 + kGridTop; };

    QImage& image = IdleImage->Image();
    std::vector<ImageView::Text>& texts = IdleImage->Texts();
    texts.clear();
    // Allocated on the first draw and reused afterwards. This has to happen before the painter
    // opens the image, which must not be replaced while it is painted on.
    if (image.size() != QSize(kGraphWidth, kGraphHeight))
        image = QImage(kGraphWidth, kGraphHeight, QImage::Format_RGB32);
    const int h = image.height();

    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.setFont(font());
    const QFontMetrics metrics(painter.font());
    // Takes the top-left corner of a text, while drawText wants the baseline; adding the ascent
    // converts one to the other. The corner and text are also recorded in the view's list, cleared
    // above so that old entries don't pile up.
    auto text = [&](QPoint at, const QString& s) {
        painter.setPen(Qt::black);
        painter.drawText(at.x(), at.y() + metrics.ascent(), s);
        texts.push_back({at, s});
    };
    // The axis numbers are painted into the image, so the labels around it stay empty.
    for (QLabel* axis : {IdleXAxis, IdleYaxis1, IdleYAxis2, IdleYAxis3}) axis->clear();

    const QColor gridColour = palette().color(QPalette::Button);
    for (int k = 0; k <= steps; ++k) {
        painter.setPen(gridColour);
        painter.drawLine(kGridLeft, b * k + kGridTop, kGridRight, b * k + kGridTop);
        // Starts 5 pixels above the grid line, so that the number stands roughly level with it.
        text(QPoint(0, b * k + 7), QString::number(top - 20 * k));
    }
    // Seconds after the end of cranking: one division is 115 ticks of 44 ms,
    // about 5 s, which is how the curve is drawn.
    for (int n = 0; n <= 5; ++n) {
        const int x = kGridLeft + kPixelsPerDivision * n;
        painter.setPen(gridColour);
        painter.drawLine(x, kGridTop, x, b * steps + kGridTop);
        // Runs from -5 to 20: the left edge is 5 s before the end of cranking, and 0 falls on x =
        // 85, which is kCrankEnd.
        const QString label = QString::number(n * kSecondsPerDivision - kSecondsPerDivision);
        text(QPoint(x - metrics.horizontalAdvance(label) / 2, h - 15), label);
    }

    // Multiplies before dividing, as whole numbers would lose short times otherwise: 100 ticks
    // give 4500 / 115 = 39 pixels, but 100 / 115 is 0. The longest time the spin allows, 15000 ms
    // or about 340 ticks, gives 133 pixels and ends at x = 218, inside the grid.
    const int durPx = dur * kPixelsPerDivision / kTicksPerDivision;
    QPolygon curve;
    curve << QPoint(kGridLeft, y(max)) << QPoint(kCrankEnd, y(max));
    if (max < base + extra) {
        // The after-start effort is clipped by the maximum until its decay
        // meets it. When even the base is above the maximum the decay never
        // does, and the clipped stretch ends with the duration.
        const int e = extra != 0 ? extra : 1;
        // Finds where the falling line crosses the maximum. With maximum 60, base 40, extra 30 and
        // 90 pixels of duration, the line starts at 70 and has 10 of its 30 units to lose: 10 × 90
        // / 30 = 30 pixels, so the flat part ends at x = 115. An extra of 0 counts as 1 to avoid a
        // division by zero; the result then exceeds the duration and is cut to it.
        const long long clipped =
            RoundHalfEven(static_cast<long long>(e - (max - base)) * durPx, e);
        curve << QPoint(kCrankEnd + static_cast<int>(std::min<long long>(clipped, durPx)), y(max));
    } else {
        // Nothing is clipped here: the curve drops straight down at the end of cranking, from the
        // maximum to base plus extra, or stays level if they are equal.
        curve << QPoint(kCrankEnd, y(base + extra));
    }
    // Both branches join here: the decay reaches the base when the duration ends, and the base
    // then holds to the right edge.
    curve << QPoint(kCrankEnd + durPx, y(base)) << QPoint(kGridRight, y(base));
    painter.setPen(Qt::black);
    painter.drawPolyline(curve);
    // Closes the painter on the image before the view is asked to show it.
    painter.end();
    IdleImage->update();
}
