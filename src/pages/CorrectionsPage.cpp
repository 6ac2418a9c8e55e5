/*
 * Edits the fuel and ignition corrections held in the ECU's byte image and opens the dialogs and
 * tables for the larger ones. Most editors come from one binding table, which handles both showing
 * and storing. The two mode lists, the WOT check box and the dither angle are handled by hand,
 * because they share a byte with another control or need a list computed from another byte. A
 * refresh walks the table in slices with these steps in between, and each hand-made step acts only
 * on a Fresh byte and marks it as shown at its end. User edits are written to the image through
 * bound_.
 */
#include "pages/CorrectionsPage.h"

#include "dictionary/SettingItems.h"
#include "dictionary/SettingsDictionary.h"
#include "maps/AdaptiveFuel.h"
#include "maps/AdaptiveIgn.h"
#include "maps/ClosedLoopFuel.h"
#include "maps/ClosedLoopIgn.h"
#include "maps/ClosedLoopSettings.h"
#include "pages/General32.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <string_view>

namespace {

using P = CorrectionsPage;
using PK = PutKind;
using SK = ShowKind;

// The full range of a signed byte, so each stored value has a number the editor can show.
constexpr SpinRange kPercent{-128, 127, 1};
// These durations are stored divided by 44: 10000 / 44 is about 227, which fits a byte. The
// post-crank duration reaches 60000, about 1363, and is therefore a word.
constexpr SpinRange kMs{0, 10000, 50};

constexpr int kWotEnrichOffset = 4277;
// Lies outside the 0–127 that the WOTEnrich editor accepts, so no percentage can be mistaken for
// it.
constexpr std::uint8_t kWotOff = 0xFF;  // no WOT enrichment, no open-loop switch at WOT
// Read only to scale the labels of the dither angle list; no control of this page writes it.
constexpr int kPeriodOffset = 5132;
constexpr int kDitherAngleOffset = 5214;
// One item for each value of a byte, so the stored byte is the item's index and every value has an
// item.
constexpr int kDitherAngleItems = 256;

// The position of an item is the mode number stored in the image, for fuel and ignition alike, so
// reordering the texts would change what a choice means.
constexpr const char* kModeItems[] = {"Open Loop", "Closed Loop", "Slow Converge",
                                      "Rapid Learning"};

// In refresh order. WOTEnrich is shown by the WOT enrichment step, which
// also sets its check box; the timing-lock refresh runs after the master
// trims, the dither angle (own step) after the number of periods.
constexpr std::array kRows{
    // clang-format off
    Binding<P>{"dTPSdt", &P::dTPSdt, "TPS Component", 4106, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"dMAPdt", &P::dMAPdt, "MAP Component", 4107, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"AccelPumpTime", &P::AccelPumpTime, "Duration (ms)", 4108, kByte, PK::SpinDiv44, SK::SpinTimes44, kMs},
    Binding<P>{"dTPSdtLean", &P::dTPSdtLean, "TPS Enlean", 4109, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"dMAPdtLean", &P::dMAPdtLean, "MAP Enlean", 4110, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"DecelPumpTime", &P::DecelPumpTime, "Enlean dur (ms)", 4111, kByte, PK::SpinDiv44, SK::SpinTimes44, kMs},
    Binding<P>{"TpsEnrichCutoff", &P::TpsEnrichCutoff, "Cutoff (%)", 4113, kByte, PK::Spin, SK::SpinSigned, {0, 100, 1}},
    // kPa on the page, units of 2 kPa in the image.
    Binding<P>{"MapCutoff", &P::MapCutoff, "Cutoff (kPa)", 4329, kByte, PK::Scaled, SK::SpinScaled, {0, 400, 2}, {1, 2}},
    Binding<P>{"CrankingEnrichValue", &P::CrankingEnrichValue, "Cranking (%)", 4273, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"CrankingEnrichDuration", &P::CrankingEnrichDuration, "Duration (ms)", 4272, kByte, PK::SpinDiv44, SK::SpinTimes44, kMs},
    Binding<P>{"AfterCrankingValue", &P::AfterCrankingValue, "Post Crank (%)", 4276, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"AfterCrankingDuration", &P::AfterCrankingDuration, "Duration (ms)", 4274, kWord, PK::SpinDiv44, SK::SpinTimes44, {0, 60000, 500}},
    Binding<P>{"WOTEnrich", &P::WOTEnrich, "WOT enrichment (%)", kWotEnrichOffset, kByte, PK::Spin, SK::SpinSigned, {0, 127, 1}},
    Binding<P>{"MasterTrimEdit", &P::MasterTrimEdit, "Master trim (%)", 4104, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"MasterIgnTrim", &P::MasterIgnTrim, "Master trim (°)", 4105, kByte, PK::Spin, SK::SpinSigned, {-25, 25, 1}},
    // Whole degrees on the page, 0.2° in the image.
    Binding<P>{"CrankTiming", &P::CrankTiming, "Crank timing (° BTDC)", 5134, kByte, PK::Scaled, SK::SpinScaled, {0, 50, 1}, {5, 1}},
    Binding<P>{"IgnDitherPeriod", &P::IgnDitherPeriod, "No of engine periods:", 5216, kByte, PK::ItemIndex, SK::Combo, {}, {}, settingitems::kDitherPeriodItems},
    Binding<P>{"IgnDitherFilter", &P::IgnDitherFilter, "Filtering:", 5217, kByte, PK::ItemIndex, SK::Combo, {}, {}, settingitems::kDitherFilterItems},
    Binding<P>{"IgnDitherStabilise", &P::IgnDitherStabilise, "Stabilise Time (ms):", 4158, kByte, PK::ItemIndex, SK::Combo, {}, {}, settingitems::kDitherStabiliseItems},
    Binding<P>{"IgnLower", &P::IgnLower, "Lower Threshold:", 4154, kByte, PK::Spin, SK::SpinUnsigned, {0, 255, 1}},
    Binding<P>{"IgnHigher", &P::IgnHigher, "Higher Threshold:", 4156, kByte, PK::Spin, SK::SpinUnsigned, {0, 255, 1}},
    // clang-format on
};

// Where the page's own steps sit between the rows.
constexpr std::size_t kWotRow = 12;
// Index of the first row shown after the timing-lock refresh, not of the last one before it.
constexpr std::size_t kTimingLockAfter = 15;
// Index of the first row shown after the dither angle, by the same convention.
constexpr std::size_t kDitherAngleAfter = 17;
// The indexes are plain numbers, so these checks stop the build when a change to kRows shifts a
// row away from its step.
static_assert(std::string_view(kRows[kWotRow].name) == "WOTEnrich");
static_assert(std::string_view(kRows[kTimingLockAfter].name) == "CrankTiming");
static_assert(std::string_view(kRows[kDitherAngleAfter].name) == "IgnDitherFilter");

// One button that opens a correction table. The pointer to member lets a single loop create each
// button and store it in its own field of the page.
struct TableButton {
    const char* name;
    QPushButton* CorrectionsPage::*button;
    const char* caption;
    // Handed to OpenKind unchanged when the button is clicked.
    int kind;
};

// A new entry gets its button and click handler from the loop in CreateOwnControls, but still
// needs a place in the layout and in the tab order.
constexpr TableButton kTableButtons[] = {
    {"SetAsynchPump", &P::SetAsynchPump, "Set Asynch", kAsynchronousPump},
    {"WaterTrimSetup", &P::WaterTrimSetup, "Coolant Enrichment", kCoolantEnrichment},
    {"AirTempCorrection", &P::AirTempCorrection, "Air temp correction", kAirTempEnrichment},
    {"CrankSetup", &P::CrankSetup, "Cranking Fuel", kCrankFuel},
    {"SetPriInjDead", &P::SetPriInjDead, "Set Primary", kPrimaryDeadTime},
    {"SetSecInjDead", &P::SetSecInjDead, "Set Secondary", kSecondaryDeadTime},
    {"CoolantIgnTrim", &P::CoolantIgnTrim, "Coolant Trim", kCoolantIgnitionTrim},
    {"IgnTrim", &P::IgnTrim, "Air Temp Trim", kAirTempIgnitionTrim},
};

// Strong focus accepts Tab and a click but not the mouse wheel, so scrolling across the page does
// not move the focus into a list.
QComboBox* NewCombo(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setFocusPolicy(Qt::StrongFocus);
    new pagebinding::WheelGuard(combo);
    return combo;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

// Includes the WOTEnrich row, although the refresh shows that one by its own step.
std::span<const Binding<CorrectionsPage>> CorrectionsPage::Bindings() { return kRows; }

// Empty although the mode byte is made of bit fields: the two mode lists mask and merge their bits
// in their own handlers.
std::span<const BitBinding<CorrectionsPage>> CorrectionsPage::BitBindings() { return {}; }

// The bound controls must exist before CreateOwnControls, which already switches WOTEnrich off,
// and BuildLayout needs both sets. The dialogs are children of the page, created once and reused.
CorrectionsPage::CorrectionsPage(BoundControls& bound, TBigECU& /*ecu*/, QWidget* parent)
    : QWidget(parent), bound_(bound)
{
    setObjectName("CorrectionsSheet");
    CreateBoundControls<CorrectionsPage>(*this, bound_, kRows);
    CreateOwnControls();
    BuildLayout();

    ClosedLoopFuelForm = new TClosedLoopFuelForm(bound_, this);
    FuelAdaptiveForm = new TFuelAdaptiveForm(bound_, this);
    ClosedLoopIgnForm = new TClosedLoopIgnForm(bound_, this);
    AdaptiveIgnForm = new TAdaptiveIgnForm(bound_, this);
    // The dialogs' controls say what they set as the page's do.
    controltips::DescribeControls(ClosedLoopFuelForm, "Closed Loop Fuel Control");
    // The title selects the dictionary entries, and object names then pair them with controls, so
    // it must match the dictionary's spelling or the controls get no description.
    controltips::DescribeControls(FuelAdaptiveForm, "Adaptive Fuel Parameters");
    controltips::DescribeControls(ClosedLoopIgnForm, "Closed Loop Ignition");
    controltips::DescribeControls(AdaptiveIgnForm, "Adaptive Ignition Parameters");
    // The slow-converge minimum water temperature is the closed-loop one: one
    // byte, named once.
    if (const SettingEntry* shared = controltips::EntryOf(4135, "MinTempConverge"))
        controltips::Describe(FuelAdaptiveForm->findChild<QWidget*>("MinTempConverge"), *shared);
}

// Creates what kRows cannot describe: lists that share a byte, a check box that stands for one
// special value, a list with computed labels, and the buttons.
void CorrectionsPage::CreateOwnControls()
{
    FuelType = NewCombo(this, "FuelType");
    IgnType = NewCombo(this, "IgnType");
    for (const char* item : kModeItems) {
        FuelType->addItem(QString::fromUtf8(item));
        IgnType->addItem(QString::fromUtf8(item));
    }
    connect(FuelType, &QComboBox::activated, this, &CorrectionsPage::FuelTypeChange);
    connect(IgnType, &QComboBox::activated, this, &CorrectionsPage::IgnTypeChange);

    WOTEnrichCheck = new QCheckBox(QStringLiteral("Enrich and run open-loop at WOT"), this);
    WOTEnrichCheck->setObjectName("WOTEnrichCheck");
    // Called directly because the box starts clear, so no toggled signal will come to grey the
    // editor out. It also runs before the connection, so nothing is written.
    EnableWotEnrich(false);
    connect(WOTEnrichCheck, &QCheckBox::toggled, this, &CorrectionsPage::WOTEnrichCheckClick);

    // The steps the list shows until the first period byte arrives.
    DitherAngle = NewCombo(this, "DitherAngle");
    // Item 0 must be the "off" entry, since an item's position is the value stored.
    DitherAngle->addItem(QStringLiteral("Off"));
    // Fifty steps of 0.2°: item 1 reads "0.2°" and item 50 reads "10.0°".
    for (int i = 1; i <= 50; ++i)
        DitherAngle->addItem(QString::number(i / 5.0, 'f', 1) + QString::fromUtf8("°"));
    connect(DitherAngle, &QComboBox::activated, this, &CorrectionsPage::DitherAngleChange);

    for (const TableButton& b : kTableButtons) {
        QPushButton* button = NewButton(this, b.name, b.caption);
        // Fills the page's own button field, which BuildLayout later reads.
        this->*(b.button) = button;
        // The lambda outlives the loop, so it takes its own copy of the kind.
        const int kind = b.kind;
        connect(button, &QPushButton::clicked, this, [this, kind] { OpenTable(kind); });
    }
    // The fuel and the ignition buttons carry the same captions; only the object name and the
    // group they stand in tell them apart.
    const char* const closedLoop = "Set Closed Loop Parameters";
    const char* const adaptive = "Set Adaptive Mode Parameters";
    ClosedLoopFuelParams = NewButton(this, "ClosedLoopFuelParams", closedLoop);
    AdaptiveFuelParams = NewButton(this, "AdaptiveFuelParams", adaptive);
    ClosedLoopIgnParams = NewButton(this, "ClosedLoopIgnParams", closedLoop);
    AdaptiveIgnParams = NewButton(this, "AdaptiveIgnParams", adaptive);
    connect(ClosedLoopFuelParams, &QPushButton::clicked, this,
            &CorrectionsPage::ClosedLoopFuelParamsClick);
    connect(AdaptiveFuelParams, &QPushButton::clicked, this,
            &CorrectionsPage::AdaptiveFuelParamsClick);
    connect(ClosedLoopIgnParams, &QPushButton::clicked, this,
            &CorrectionsPage::ClosedLoopIgnParamsClick);
    connect(AdaptiveIgnParams, &QPushButton::clicked, this,
            &CorrectionsPage::AdaptiveIgnParamsClick);
}

// Needs every control to exist. Adding a control to a group's form makes it a child of that group
// box.
void CorrectionsPage::BuildLayout()
{
    const std::span<const Binding<CorrectionsPage>> rows = kRows;
    // Gives back the box together with its form, which is installed on the box at once, so rows
    // can be added straight away.
    auto group = [](const char* title, QWidget* parent) {
        auto* box = new QGroupBox(QString::fromUtf8(title), parent);
        return std::pair{box, new QFormLayout(box)};
    };
    // Makes the caption for a list that has no row in kRows and so no caption of its own. The
    // buddy link ties the label to its control.
    auto labelled = [this](const char* caption, QWidget* control) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(control);
        return label;
    };

    // Two columns inside "Fuel Control", so the page fits a laptop screen.
    auto* fuel = new QGroupBox(QStringLiteral("Fuel Control"), this);
    auto* fuelColumns = new QHBoxLayout(fuel);
    auto* fuelLeft = new QVBoxLayout;
    auto* fuelRight = new QVBoxLayout;
    fuelColumns->addLayout(fuelLeft);
    fuelColumns->addLayout(fuelRight);
    auto [fuelMode, fuelModeForm] = group("Closed loop mode ", fuel);
    fuelModeForm->addRow(labelled("Mode:", FuelType), FuelType);
    fuelModeForm->addRow(ClosedLoopFuelParams);
    fuelModeForm->addRow(AdaptiveFuelParams);
    auto [transient, transientForm] = group("Transient Throttle ", fuel);
    // The order on screen is free of the order in kRows, because each row is picked by its member
    // pointer. The two cut-offs can thus stand before the enlean values, although they are
    // refreshed after them.
    for (auto member : {&P::dTPSdt, &P::dMAPdt, &P::AccelPumpTime, &P::TpsEnrichCutoff,
                        &P::MapCutoff, &P::dTPSdtLean, &P::dMAPdtLean, &P::DecelPumpTime})
        AddFormRow(transientForm, *this, rows, member);
    transientForm->addRow(SetAsynchPump);
    auto [enrich, enrichForm] = group("Enrichments ", fuel);
    for (auto member : {&P::CrankingEnrichValue, &P::CrankingEnrichDuration, &P::AfterCrankingValue,
                        &P::AfterCrankingDuration})
        AddFormRow(enrichForm, *this, rows, member);
    enrichForm->addRow(WOTEnrichCheck);
    AddFormRow(enrichForm, *this, rows, &P::WOTEnrich);
    auto [fuelCorr, fuelCorrForm] = group("Corrections ", fuel);
    for (QPushButton* b : {WaterTrimSetup, AirTempCorrection, CrankSetup}) fuelCorrForm->addRow(b);
    auto [deadTime, deadTimeForm] = group("Dead time correction ", fuel);
    deadTimeForm->addRow(SetPriInjDead);
    deadTimeForm->addRow(SetSecInjDead);
    auto* fuelTrim = new QFormLayout;
    AddFormRow(fuelTrim, *this, rows, &P::MasterTrimEdit);
    fuelLeft->addWidget(fuelMode);
    fuelLeft->addWidget(transient);
    // The two columns differ in height; the stretch at the foot of each keeps its groups at the
    // top instead of spreading them.
    fuelLeft->addStretch(1);
    fuelRight->addWidget(enrich);
    fuelRight->addWidget(fuelCorr);
    fuelRight->addWidget(deadTime);
    fuelRight->addLayout(fuelTrim);
    fuelRight->addStretch(1);

    auto* ign = new QGroupBox(QStringLiteral("Ignition Control"), this);
    auto* ignBox = new QVBoxLayout(ign);
    auto [ignMode, ignModeForm] = group("Closed loop mode ", ign);
    ignModeForm->addRow(labelled("Mode:", IgnType), IgnType);
    ignModeForm->addRow(ClosedLoopIgnParams);
    ignModeForm->addRow(AdaptiveIgnParams);
    auto [cranking, crankingForm] = group("Cranking ", ign);
    AddFormRow(crankingForm, *this, rows, &P::CrankTiming);
    auto [dither, ditherForm] = group("Adaptive Ignition ", ign);
    AddFormRow(ditherForm, *this, rows, &P::IgnLower);
    AddFormRow(ditherForm, *this, rows, &P::IgnHigher);
    AddFormRow(ditherForm, *this, rows, &P::IgnDitherStabilise);
    ditherForm->addRow(labelled("Angle:", DitherAngle), DitherAngle);
    AddFormRow(ditherForm, *this, rows, &P::IgnDitherPeriod);
    AddFormRow(ditherForm, *this, rows, &P::IgnDitherFilter);
    auto [ignCorr, ignCorrForm] = group("Corrections ", ign);
    ignCorrForm->addRow(CoolantIgnTrim);
    ignCorrForm->addRow(IgnTrim);
    auto* ignTrim = new QFormLayout;
    AddFormRow(ignTrim, *this, rows, &P::MasterIgnTrim);
    for (QWidget* w : {static_cast<QWidget*>(ignMode), static_cast<QWidget*>(cranking),
                       static_cast<QWidget*>(dither), static_cast<QWidget*>(ignCorr)})
        ignBox->addWidget(w);
    ignBox->addLayout(ignTrim);
    ignBox->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->addWidget(fuel, 0, 0);
    grid->addWidget(ign, 0, 1);
    // Column 2 and row 1 are empty and take the spare space of a large window.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);

    // Tab walks the page as it reads, group by group, not in refresh order.
    QWidget* const order[] = {
        FuelType,
        ClosedLoopFuelParams,
        AdaptiveFuelParams,
        dTPSdt,
        dMAPdt,
        AccelPumpTime,
        TpsEnrichCutoff,
        MapCutoff,
        dTPSdtLean,
        dMAPdtLean,
        DecelPumpTime,
        SetAsynchPump,
        CrankingEnrichValue,
        CrankingEnrichDuration,
        AfterCrankingValue,
        AfterCrankingDuration,
        WOTEnrichCheck,
        WOTEnrich,
        WaterTrimSetup,
        AirTempCorrection,
        CrankSetup,
        SetPriInjDead,
        SetSecInjDead,
        MasterTrimEdit,
        IgnType,
        ClosedLoopIgnParams,
        AdaptiveIgnParams,
        CrankTiming,
        IgnLower,
        IgnHigher,
        IgnDitherStabilise,
        DitherAngle,
        IgnDitherPeriod,
        IgnDitherFilter,
        CoolantIgnTrim,
        IgnTrim,
        MasterIgnTrim,
    };
    // A control added to the page needs an entry in this list, or Tab reaches it at a place set by
    // creation order.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

// The callback runs in the middle of this page's refresh, so whatever it captures must live as
// long as the page goes on refreshing. With none set, that step is skipped.
void CorrectionsPage::SetTimingLockRefresh(std::function<void()> refresh)
{
    refreshTimingLock_ = std::move(refresh);
}

// The slices and the hand-made steps together cover each row of kRows once: rows 0–11, the WOT
// row, 13–14, 15–16 and 17–20. Moving a boundary means checking that none is dropped or shown
// twice.
void CorrectionsPage::RefreshCorrectionsPage()
{
    // What the controls do while this shows what arrived is its echo.
    const EcuMirror::ShowScope showing(bound_.Mirror());
    const std::span<const Binding<CorrectionsPage>> rows = kRows;
    RefreshModes();
    // Stops before the WOT row. Shown as an ordinary signed row, its off value 0xFF would read as
    // -1 and not as "no enrichment".
    ShowBindings<CorrectionsPage>(*this, bound_, rows.first(kWotRow));
    RefreshWotEnrichment();
    // Starts after the WOT row and takes 15 - 12 - 1 = 2 rows, the two master trims.
    ShowBindings<CorrectionsPage>(*this, bound_,
                                  rows.subspan(kWotRow + 1, kTimingLockAfter - kWotRow - 1));
    if (refreshTimingLock_)
        refreshTimingLock_();
    // Two rows, the crank timing and the number of engine periods.
    ShowBindings<CorrectionsPage>(
        *this, bound_, rows.subspan(kTimingLockAfter, kDitherAngleAfter - kTimingLockAfter));
    RefreshDitherAngle();
    ShowBindings<CorrectionsPage>(*this, bound_, rows.subspan(kDitherAngleAfter));
}

// Setting a list's item by program fires no change handler, so nothing is
// written back.
void CorrectionsPage::RefreshModes()
{
    EcuMirror& m = bound_.Mirror();
    // One byte feeds both lists, so they are either both updated or both left alone.
    if (m.State(kClosedLoopModeOffset) != Fresh)
        return;
    const int mode = m.Byte(kClosedLoopModeOffset);
    // The fuel mode lies in the lowest bits, so the masked value is already the item's index.
    FuelType->setCurrentIndex(mode & kFuelModeBits);
    // The ignition mode lies two bits higher: a masked value of 8 becomes index 2, "Slow
    // Converge".
    IgnType->setCurrentIndex((mode & kIgnModeBits) >> 2);
    m.Shown(kClosedLoopModeOffset);
}

// The check box's click handler runs meanwhile; its write is refused because
// the byte is still Fresh.
void CorrectionsPage::RefreshWotEnrichment()
{
    EcuMirror& m = bound_.Mirror();
    if (m.State(kWotEnrichOffset) != Fresh)
        return;
    // Either the whole byte means "off" or it is the percentage; there is no separate flag to
    // consult.
    if (m.Byte(kWotEnrichOffset) == kWotOff) {
        WOTEnrichCheck->setChecked(false);
        // Needed beside setChecked(), which sends no signal when the box is already in that state.
        EnableWotEnrich(false);
    } else {
        WOTEnrichCheck->setChecked(true);
        EnableWotEnrich(true);
        // Comes after the box is ticked: the click handler has by then tried to store the old
        // number in the editor, and this puts the ECU's value there.
        bound_.ShowSpinSigned(kWotEnrichOffset, WOTEnrich, false);
    }
    // Has to stay last. Once the byte is no longer Fresh, the handler's write would go through and
    // overwrite the value just received.
    m.Shown(kWotEnrichOffset);
}

void CorrectionsPage::RefreshDitherAngle()
{
    EcuMirror& m = bound_.Mirror();
    if (m.State(kDitherAngleOffset) != Fresh)
        return;
    // The labels are made anew before the item is selected, because refilling the list loses its
    // selection.
    FillDitherAngleItems();
    DitherAngle->setCurrentIndex(m.Byte(kDitherAngleOffset));
    m.Shown(kDitherAngleOffset);
}

// Labels each byte value i with period × i / 4096 degrees, to three significant digits. A period
// byte of 180 makes item 10 read 1800 / 4096 = "0.439°" and item 255 "11.2°"; a period of 0 makes
// every item read "0°".
void CorrectionsPage::FillDitherAngleItems()
{
    // Held as a double so that the division below keeps its fraction.
    const double period = bound_.Mirror().Byte(kPeriodOffset);
    QStringList items;
    items.reserve(kDitherAngleItems);
    for (int i = 0; i < kDitherAngleItems; ++i)
        items << QString::number(period * i / 4096.0, 'g', 3) + QString::fromUtf8("°");
    // Clearing drops the selected item, so each caller sets the index again afterwards.
    DitherAngle->clear();
    DitherAngle->addItems(items);
}

void CorrectionsPage::FuelTypeChange(int index)
{
    // The byte also carries the ignition mode, so the other bits are kept as the image has them.
    // The final 0xFF trims the negative number that the complement of an int produces.
    const int rest = bound_.Mirror().Byte(kClosedLoopModeOffset) & ~kFuelModeBits & 0xFF;
    bound_.PutValue(kClosedLoopModeOffset, (index & kFuelModeBits) | rest, false);
}

void CorrectionsPage::IgnTypeChange(int index)
{
    // The mirror of the fuel handler. The kept bits come from the image and not from the FuelType
    // list, so the write cannot carry along a choice that was never stored.
    const int rest = bound_.Mirror().Byte(kClosedLoopModeOffset) & ~kIgnModeBits & 0xFF;
    // The index moves up two bits to its field, so item 3 is stored as 12, and the mask keeps it
    // out of the fuel bits.
    bound_.PutValue(kClosedLoopModeOffset, ((index << 2) & kIgnModeBits) | rest, false);
}

// Sets the editor's state and its tooltip together. It can be called repeatedly with the same
// value: the hint is taken out first and added back only when needed, so it never appears twice.
void CorrectionsPage::EnableWotEnrich(bool on)
{
    // The tooltip says what enables the control only while it is greyed out.
    static const QString greyed =
        QStringLiteral("Greyed out until \"Enrich and run open-loop at WOT\" is ticked");
    WOTEnrich->setEnabled(on);
    QString tip = WOTEnrich->toolTip();
    // The form with the line break must go first. Removing the bare text first would leave an
    // empty line at the end of the tooltip.
    tip.remove(u'\n' + greyed);
    tip.remove(greyed);
    // The hint stands alone when there is no other tooltip, and otherwise on a line below it.
    if (!on)
        tip = tip.isEmpty() ? greyed : tip + u'\n' + greyed;
    WOTEnrich->setToolTip(tip);
}

// Ticking stores the percentage now in the editor, and clearing stores 0xFF. The editor keeps its
// number meanwhile, so ticking the box again restores it.
void CorrectionsPage::WOTEnrichCheckClick(bool checked)
{
    EnableWotEnrich(checked);
    if (checked)
        bound_.PutSpin(kWotEnrichOffset, WOTEnrich, false);
    else
        bound_.PutValue(kWotEnrichOffset, kWotOff, false);
}

// The list is rebuilt for the present period and shows what the image holds,
// so an edit the mirror refused (the byte is being read) does not stay on
// screen as if it had been taken.
void CorrectionsPage::DitherAngleChange(int index)
{
    // The item's position is stored as it is; the angle in its label is never converted back.
    bound_.PutValue(kDitherAngleOffset, index, false);
    FillDitherAngleItems();
    DitherAngle->setCurrentIndex(bound_.Mirror().Byte(kDitherAngleOffset));
}

// The table buttons share this one handler and do nothing as long as tables_ is not set.
void CorrectionsPage::OpenTable(int kind)
{
    // OpenKind loads the table and shows the dialog modally itself.
    if (tables_)
        tables_->OpenKind(kind);
}

void CorrectionsPage::ClosedLoopFuelParamsClick()
{
    // The dialog is reused, so its controls are loaded from the present values before it appears;
    // exec() returns only when it is closed.
    ClosedLoopFuelForm->LoadParameterDialog();
    ClosedLoopFuelForm->exec();
}

// The aux output page's configure targets name this button too, so the dialog may be asked for
// from there.
void CorrectionsPage::AdaptiveFuelParamsClick()
{
    // Loading must come before exec(), which blocks while the dialog is open.
    FuelAdaptiveForm->LoadParameterDialog();
    FuelAdaptiveForm->exec();
}

void CorrectionsPage::ClosedLoopIgnParamsClick()
{
    ClosedLoopIgnForm->LoadParameterDialog();
    ClosedLoopIgnForm->exec();
}

// Like its fuel counterpart, this button is also one of the aux output page's configure targets.
void CorrectionsPage::AdaptiveIgnParamsClick()
{
    AdaptiveIgnForm->LoadParameterDialog();
    AdaptiveIgnForm->exec();
}
