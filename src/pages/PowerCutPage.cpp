/*
 * Builds a settings page from two tables, one row per spin box or check box, and keeps it in step
 * with the ECU image. The rows drive three things: the constructor creates and connects the
 * controls from them, the form layout takes its captions from them, and the refresh shows arrived
 * bytes through them. Edits go from a control's handler through bound_ into the image. The
 * warnings are worked out from the image rather than from the controls, so they come last in a
 * refresh.
 */
#include "pages/PowerCutPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <string_view>

namespace {

using P = PowerCutPage;
using PK = PutKind;
using SK = ShowKind;

// The rows using this range are two-byte and shown signed, so the maximum must stay below 32768.
// The step of 100 applies to arrows and wheel only; a typed 7250 is accepted as it is.
constexpr SpinRange kRpm{0, 16000, 100};
// The full span of a signed byte, so every value the one-byte temperature rows can hold has a
// place in the spin box.
constexpr SpinRange kTemp{-128, 127, 1};
// The maximum does not fit in one byte (255), which is why both rows using this range are kWord.
constexpr SpinRange kOverboostKpa{100, 400, 10};

// In refresh order: the rev limits, hysteresis values, overrun settings, cold
// and turbo limits and flat shift first; then (after the flag bytes) the
// cranks, the two overboost pressures and the flood-clear pulse width.
constexpr std::array kRows{
    // clang-format off
    Binding<P>{"Rev1High", &P::Rev1High, "Soft Rev Limit (RPM)", 4314, kWord, PK::Spin, SK::SpinSigned, kRpm},
    Binding<P>{"Rev2High", &P::Rev2High, "Hard Rev Limit (RPM)", 4318, kWord, PK::Spin, SK::SpinSigned, kRpm},
    Binding<P>{"Rev1Hysteresis", &P::Rev1Hysteresis, "Soft Hysteresis (RPM)", 4312, kWord, PK::Spin, SK::SpinSigned, kRpm},
    Binding<P>{"Rev2Hysteresis", &P::Rev2Hysteresis, "Hard Hysteresis (RPM)", 4316, kWord, PK::Spin, SK::SpinSigned, kRpm},
    Binding<P>{"DecelHigh", &P::DecelHigh, "RPM Higher (when power goes off):", 4304, kWord, PK::Spin, SK::SpinSigned, kRpm},
    Binding<P>{"DecelLow", &P::DecelLow, "RPM Lower (power comes back on):", 4306, kWord, PK::Spin, SK::SpinSigned, kRpm},
    Binding<P>{"DecelWT", &P::DecelWT, "Minimum water temperature (°C):", 4310, kByte, PK::Spin, SK::SpinSigned, kTemp},
    Binding<P>{"DecelDelay", &P::DecelDelay, "Time delay (ms):", 4309, kByte, PK::SpinDiv44, SK::SpinTimes44, {0, 3000, 50}},
    Binding<P>{"ColdRevLimit", &P::ColdRevLimit, "Cold Rev Limit (RPM)", 4324, kWord, PK::Spin, SK::SpinSigned, kRpm},
    Binding<P>{"ColdTempRevLimit", &P::ColdTempRevLimit, "Cold temperature (°C)", 4323, kByte, PK::Spin, SK::SpinSigned, kTemp},
    Binding<P>{"TurboRevLimit", &P::TurboRevLimit, "Turbo Timeout Rev Limit (RPM)", 4326, kWord, PK::Spin, SK::SpinSigned, kRpm},
    Binding<P>{"FlatShiftMinRPM", &P::FlatShiftMinRPM, "Minimum Flat Shift (RPM)", 4320, kWord, PK::Spin, SK::SpinSigned, kRpm},
    Binding<P>{"NumberCranksEdit", &P::NumberCranksEdit, "", 4335, kByte, PK::Spin, SK::SpinSigned, {0, 100, 1}},
    Binding<P>{"FuelCutMapEdit", &P::FuelCutMapEdit, "Inst overboost power cut (kPa)", 4330, kWord, PK::Spin, SK::SpinSigned, kOverboostKpa},
    Binding<P>{"SlowFuelCutMAPEdit", &P::SlowFuelCutMAPEdit, "1 sec overboost (kPa)", 4332, kWord, PK::Spin, SK::SpinSigned, kOverboostKpa},
    // Microseconds on the page, counts of the ECU's 1.5 MHz timer in the image.
    Binding<P>{"FloodClearPulseWidthEdit", &P::FloodClearPulseWidthEdit, "", 4336, kWord, PK::Scaled, SK::SpinTwoThirds, {0, 10000, 100}, {3, 2}},
    // clang-format on
};

// The rows refreshed before the flag bytes; the rest follow them.
constexpr std::size_t kRowsBeforeFlags = 12;
// Ties the count to the table: a row added or removed among the first twelve shifts
// NumberCranksEdit away from index 12 and stops the build, instead of silently moving the point
// where the flag bytes are refreshed.
static_assert(std::string_view(kRows[kRowsBeforeFlags].name) == "NumberCranksEdit");

// Flag bytes in refresh order: the cut methods (4311), flood clear (4334),
// overrun conditions (4328).
constexpr std::array kBits{
    // clang-format off
    BitBinding<P>{"CutFuelRev", &P::CutFuelRev, "Cut Fuel", 4311, 0x01},
    BitBinding<P>{"CutIgnRev", &P::CutIgnRev, "Cut Ignition", 4311, 0x02},
    BitBinding<P>{"CutFuelOverBoost", &P::CutFuelOverBoost, "Cut Fuel", 4311, 0x04},
    BitBinding<P>{"CutIgnOverBoost", &P::CutIgnOverBoost, "Cut Ignition", 4311, 0x08},
    BitBinding<P>{"CutFuelFlatShift", &P::CutFuelFlatShift, "Cut Fuel", 4311, 0x10},
    BitBinding<P>{"CutIgnFlatShift", &P::CutIgnFlatShift, "Cut Ignition", 4311, 0x20},
    BitBinding<P>{"CutFuelWOTCrank", &P::CutFuelWOTCrank, "Cut fuel on WOT during cranking", 4334, 0x01},
    BitBinding<P>{"CutFuelCrankAfter", &P::CutFuelCrankAfter, "Cut after", 4334, 0x02},
    BitBinding<P>{"DontCutReduce", &P::DontCutReduce, "Don't cut, reduce to", 4334, 0x04},
    BitBinding<P>{"OnlyInGear", &P::OnlyInGear, "Only when in gear", 4328, 0x01},
    BitBinding<P>{"NotWithAC", &P::NotWithAC, "Not when AC is on", 4328, 0x02},
    // clang-format on
};

// These six offsets repeat those in kRows for the warnings, which read the image directly. If a
// row moves to another offset, its constant here must move too, or the warning compares other
// bytes than the ones edited.
constexpr int kDecelHigh = 4304;
constexpr int kDecelLow = 4306;
constexpr int kRev1Hysteresis = 4312;
constexpr int kRev1High = 4314;
constexpr int kRev2Hysteresis = 4316;
constexpr int kRev2High = 4318;

}  // namespace

// The span points into a table with static storage. That matters beyond this call, because each
// control's change handler keeps a pointer to its row.
std::span<const Binding<PowerCutPage>> PowerCutPage::Bindings() { return kRows; }

// Eleven boxes share three flag bytes here, so rows with the same offset must have different
// masks.
std::span<const BitBinding<PowerCutPage>> PowerCutPage::BitBindings() { return kBits; }

// Order matters: BuildLayout places the controls and warning labels through the member pointers,
// which are null until the calls before it have filled them.
PowerCutPage::PowerCutPage(BoundControls& bound, TBigECU& /*ecu*/, QWidget* parent)
    : QWidget(parent), bound_(bound)
{
    setObjectName("PowerCutSheet");
    // Creating the controls writes nothing to the image: ranges are set before the handlers are
    // connected. An overboost box, for example, jumps from 0 to its minimum of 100 while nobody
    // listens yet.
    CreateBoundControls<PowerCutPage>(*this, bound_, kRows);
    CreateBitControls<PowerCutPage>(*this, bound_, kBits);
    // The false keeps the three warning labels visible from the start, with empty text. The
    // refresh changes only their text, so a label created hidden would never show its warning.
    RevLimitWarningText = WarningLabel(this, "RevLimitWarningText", "", false);
    RevLimitWarningText2 = WarningLabel(this, "RevLimitWarningText2", "", false);
    DecelRPMWarningText = WarningLabel(this, "DecelRPMWarningText", "", false);
    BuildLayout();
}

void PowerCutPage::BuildLayout()
{
    // AddFormRow deduces its page type from a span as well, and a std::array argument would not
    // match that parameter; hence the named span.
    const std::span<const Binding<PowerCutPage>> rows = kRows;

    auto* safety = new QGroupBox(QStringLiteral("Safety "), this);
    auto* safetyForm = new QFormLayout(safety);
    // Display order is free of table order, since AddFormRow finds each caption by member pointer.
    // Every member listed needs a row in kRows.
    for (auto member : {&P::Rev1High, &P::Rev1Hysteresis, &P::Rev2High, &P::Rev2Hysteresis,
                        &P::ColdTempRevLimit, &P::ColdRevLimit, &P::TurboRevLimit,
                        &P::FlatShiftMinRPM, &P::FuelCutMapEdit, &P::SlowFuelCutMAPEdit})
        AddFormRow(safetyForm, *this, rows, member);
    safetyForm->addRow(RevLimitWarningText);
    safetyForm->addRow(RevLimitWarningText2);

    auto* method = new QGroupBox(QStringLiteral("Method "), this);
    auto* methodGrid = new QGridLayout(method);
    const std::array<std::pair<const char*, std::pair<QCheckBox*, QCheckBox*>>, 3> methods{{
        {"Rev Limit method", {CutFuelRev, CutIgnRev}},
        {"Overboost method", {CutFuelOverBoost, CutIgnOverBoost}},
        {"Flat Shift method", {CutFuelFlatShift, CutIgnFlatShift}},
    }};
    // One column per condition: heading, fuel box, ignition box. The boxes repeat the same two
    // captions, so only the heading tells them apart.
    for (int i = 0; i < 3; ++i) {
        methodGrid->addWidget(new QLabel(QString::fromUtf8(methods[i].first), method), 0, i);
        methodGrid->addWidget(methods[i].second.first, 1, i);
        methodGrid->addWidget(methods[i].second.second, 2, i);
    }

    auto* overrun = new QGroupBox(QStringLiteral("Throttle-off (overrun) "), this);
    auto* overrunForm = new QFormLayout(overrun);
    for (auto member : {&P::DecelHigh, &P::DecelLow, &P::DecelDelay, &P::DecelWT})
        AddFormRow(overrunForm, *this, rows, member);
    // Check boxes carry their own text, so they span the form without a caption label.
    overrunForm->addRow(OnlyInGear);
    overrunForm->addRow(NotWithAC);
    overrunForm->addRow(DecelRPMWarningText);

    auto* flood = new QGroupBox(QStringLiteral("Flood clear "), this);
    auto* floodBox = new QVBoxLayout(flood);
    floodBox->addWidget(CutFuelWOTCrank);
    auto* afterRow = new QHBoxLayout;
    afterRow->addWidget(CutFuelCrankAfter);
    // This box and the pulse width box have empty captions in kRows; the check box before each and
    // the unit label after it read as one sentence.
    afterRow->addWidget(NumberCranksEdit);
    afterRow->addWidget(new QLabel(QStringLiteral("cranking periods"), flood));
    afterRow->addStretch();
    floodBox->addLayout(afterRow);
    auto* reduceRow = new QHBoxLayout;
    reduceRow->addWidget(DontCutReduce);
    // Typed microseconds are stored times 3/2 in integer division: 1500 becomes 2250 counts, and
    // 1501 becomes 2251, the half being dropped.
    reduceRow->addWidget(FloodClearPulseWidthEdit);
    reduceRow->addWidget(new QLabel(QString::fromUtf8("µs"), flood));
    reduceRow->addStretch();
    floodBox->addLayout(reduceRow);

    auto* grid = new QGridLayout(this);
    grid->addWidget(safety, 0, 0, 2, 1);
    grid->addWidget(method, 0, 1);
    grid->addWidget(overrun, 1, 1);
    grid->addWidget(flood, 2, 0, 1, 2);
    // The empty row 3 and column 2 take up spare space, so the groups stay together at the top
    // left.
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(2, 1);

    // Tab walks the page as it reads, group by group, not in refresh order.
    QWidget* const order[] = {
        Rev1High,           Rev1Hysteresis,   Rev2High,
        Rev2Hysteresis,     ColdTempRevLimit, ColdRevLimit,
        TurboRevLimit,      FlatShiftMinRPM,  FuelCutMapEdit,
        SlowFuelCutMAPEdit, CutFuelRev,       CutIgnRev,
        CutFuelOverBoost,   CutIgnOverBoost,  CutFuelFlatShift,
        CutIgnFlatShift,    DecelHigh,        DecelLow,
        DecelDelay,         DecelWT,          OnlyInGear,
        NotWithAC,          CutFuelWOTCrank,  CutFuelCrankAfter,
        NumberCranksEdit,   DontCutReduce,    FloodClearPulseWidthEdit,
    };
    // Starts at 1 because each call links a control to the one before it; the 27 entries form one
    // chain.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void PowerCutPage::RefreshPowerCutPage()
{
    // What the controls do while this shows what arrived is its echo.
    const EcuMirror::ShowScope showing(bound_.Mirror());
    const std::span<const Binding<PowerCutPage>> rows = kRows;
    // Rows 0 to 11 go before the flag bytes and rows 12 to 15 after them, so the two slices
    // together cover the table once.
    ShowBindings<PowerCutPage>(*this, bound_, rows.first(kRowsBeforeFlags));
    ShowBitBindings<PowerCutPage>(*this, bound_, kBits);
    ShowBindings<PowerCutPage>(*this, bound_, rows.subspan(kRowsBeforeFlags));
    // Runs on every refresh, whether or not bytes arrived. The change handlers do not touch the
    // warnings, so an edit affects them at the next refresh.
    ShowRevLimitWarning();
    ShowDecelWarning();
}

// The hard limit is reported first; when both are inverted only it shows.
void PowerCutPage::ShowRevLimitWarning()
{
    const EcuMirror& m = bound_.Mirror();
    // Both texts start empty, so setting them below also clears a warning whose cause has gone.
    QString first;
    QString second;
    // Strictly less: a limit of 7000 with a hysteresis value of 7200 warns, while 7000 with 7000
    // does not.
    if (m.Word(kRev2High) < m.Word(kRev2Hysteresis)) {
        first = QStringLiteral("Warning: Hard rev limit has");
        second = QStringLiteral("hysteresis > upper limit");
    } else if (m.Word(kRev1High) < m.Word(kRev1Hysteresis)) {
        first = QStringLiteral("Warning: Soft rev limit has");
        second = QStringLiteral("hysteresis > upper limit");
    }
    RevLimitWarningText->setText(first);
    RevLimitWarningText2->setText(second);
}

// Sets the label each time, with an empty string when there is nothing to report, so an earlier
// warning does not linger.
void PowerCutPage::ShowDecelWarning()
{
    const EcuMirror& m = bound_.Mirror();
    DecelRPMWarningText->setText(m.Word(kDecelHigh) < m.Word(kDecelLow)
                                     ? QStringLiteral("Warning: Lower < Upper")
                                     : QString());
}
