/*
 * Builds the "Road Speed" tab and keeps its controls in step with the mirror of the ECU image. Two
 * tables drive it: kRows ties each numeric control to an offset, a size and a conversion, and
 * kBits ties each check box to one bit of a flag byte. The constructor creates the controls from
 * them, adds the widgets that have no offset, greys out what is display only and then lays
 * everything out. RefreshRoadSpeedPage shows the tables' bytes in a fixed order, and the Learn
 * handlers start a transfer through ecu_ that ends by setting a calibration spin box.
 */
#include "pages/RoadSpeedPage.h"

#include "link/ECUBridge.h"
#include "pages/TransferBusy.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <string_view>

namespace {

using P = RoadSpeedPage;
using PK = PutKind;
using SK = ShowKind;

// The whole range of an unsigned word, so a calibration that was learned or read can be shown
// without being cut to a limit.
constexpr SpinRange kCalibration{0, 65535, 1};
// Fits a signed byte (-128 to 127). The gain rows therefore use SpinSigned: a stored 0xF6 has to
// show as -10, not as 246.
constexpr SpinRange kGain{-120, 120, 1};
// Shared by the three effort rows and by GearTol, so changing it for one also moves the limit of
// the other. It lies above 127, which is why these rows are read back with SpinUnsigned.
constexpr SpinRange kEffort{0, 250, 1};
// For the launch and traction-control minimum speeds; the per-gear speeds have their own, wider
// range below.
constexpr SpinRange kKmh{0, 200, 1};
constexpr SpinRange kGearKmh{0, 250, 1};
constexpr SpinRange kPercent{0, 100, 1};
// A gear's speed ratio is a word; larger values would lose their high bits.
constexpr SpinRange kRatio{0, 65535, 1};
// Tenths of a percent and kPa on the page, units of 0.2 % and 2 kPa in the
// image.
constexpr SpinRange kSlip{0, 500, 2};
// The top value is 500 because half of it, 250, still fits the byte that holds it. The step of 2
// matches the resolution of the image, so each step changes the stored byte by one.
constexpr SpinRange kMapKpa{0, 500, 2};
// One image unit for two page units: 180 on the page is 90 in the image, and 90 comes back as 180.
// An odd page value such as 181 has no exact byte, which the step of 2 in kSlip and kMapKpa
// avoids.
constexpr Scale kHalf{1, 2};

// In refresh order: the calibrations and the launch speed and rev limit;
// (the flag bytes 4410 and 4417); the slip and boost-limit bytes; the
// traction-control gains, persistence, efforts and minimum speeds; the gear
// options column by column and the tolerance.
constexpr std::array kRows{
    // clang-format off
    Binding<P>{"MVSS1Cal", &P::MVSS1Cal, "MVSS1", 4396, kWord, PK::Spin, SK::SpinUnsigned, kCalibration},
    Binding<P>{"MVSS2Cal", &P::MVSS2Cal, "MVSS2", 4398, kWord, PK::Spin, SK::SpinUnsigned, kCalibration},
    Binding<P>{"SVSS1Cal", &P::SVSS1Cal, "SVSS1", 4400, kWord, PK::Spin, SK::SpinUnsigned, kCalibration},
    Binding<P>{"SVSS2Cal", &P::SVSS2Cal, "SVSS2", 4402, kWord, PK::Spin, SK::SpinUnsigned, kCalibration},
    Binding<P>{"LaunchMinSpeed", &P::LaunchMinSpeed, "Minimum road speed (km/h)", 4416, kByte, PK::Spin, SK::SpinUnsigned, kKmh},
    Binding<P>{"LaunchRPM", &P::LaunchRPM, "Rev limit (RPM)", 4414, kWord, PK::Spin, SK::SpinUnsigned, {0, 16000, 100}},
    Binding<P>{"SlipOK", &P::SlipOK, "Acceptable Slip (0.1%)", 4404, kByte, PK::Scaled, SK::SpinScaled, kSlip, kHalf},
    Binding<P>{"SlipTarget", &P::SlipTarget, "Ideal Slip (0.1%)", 4405, kByte, PK::Scaled, SK::SpinScaled, kSlip, kHalf},
    Binding<P>{"MaxMAPset1", &P::MaxMAPset1, "", 4454, kByte, PK::Scaled, SK::SpinScaled, kMapKpa, kHalf},
    Binding<P>{"MaxMAPset2", &P::MaxMAPset2, "", 4455, kByte, PK::Scaled, SK::SpinScaled, kMapKpa, kHalf},
    Binding<P>{"MaxMAPset3", &P::MaxMAPset3, "", 4456, kByte, PK::Scaled, SK::SpinScaled, kMapKpa, kHalf},
    Binding<P>{"MaxMAPset4", &P::MaxMAPset4, "", 4457, kByte, PK::Scaled, SK::SpinScaled, kMapKpa, kHalf},
    Binding<P>{"MaxMAPset5", &P::MaxMAPset5, "", 4458, kByte, PK::Scaled, SK::SpinScaled, kMapKpa, kHalf},
    Binding<P>{"MaxMAPset6", &P::MaxMAPset6, "", 4459, kByte, PK::Scaled, SK::SpinScaled, kMapKpa, kHalf},
    Binding<P>{"TCPropGain", &P::TCPropGain, "Proportional gain", 4406, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"TCIntGain", &P::TCIntGain, "Integral gain", 4408, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"TCDiffGain", &P::TCDiffGain, "Differential gain", 4409, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"TCPersistence", &P::TCPersistence, "Persistence (ms)", 4407, kByte, PK::SpinDiv44, SK::SpinTimes44, {0, 5000, 50}},
    Binding<P>{"WGGain", &P::WGGain, "Effort to cut wastegate", 4411, kByte, PK::Spin, SK::SpinUnsigned, kEffort},
    Binding<P>{"IgnGain", &P::IgnGain, "Effort to cut timing by 20°", 4412, kByte, PK::Spin, SK::SpinUnsigned, kEffort},
    Binding<P>{"CylGain", &P::CylGain, "Effort to kill half cylinders", 4413, kByte, PK::Spin, SK::SpinUnsigned, kEffort},
    Binding<P>{"TCMinRPM", &P::TCMinRPM, "Min engine speed (RPM)", 4420, kWord, PK::Spin, SK::SpinSigned, {0, 15000, 100}},
    Binding<P>{"TCMinVSS", &P::TCMinVSS, "Min road speed (km/h)", 4422, kByte, PK::Spin, SK::SpinUnsigned, kKmh},
    Binding<P>{"RoadSpd1", &P::RoadSpd1, "", 4440, kWord, PK::Spin, SK::SpinUnsigned, kRatio},
    Binding<P>{"RoadSpd2", &P::RoadSpd2, "", 4442, kWord, PK::Spin, SK::SpinUnsigned, kRatio},
    Binding<P>{"RoadSpd3", &P::RoadSpd3, "", 4444, kWord, PK::Spin, SK::SpinUnsigned, kRatio},
    Binding<P>{"RoadSpd4", &P::RoadSpd4, "", 4446, kWord, PK::Spin, SK::SpinUnsigned, kRatio},
    Binding<P>{"RoadSpd5", &P::RoadSpd5, "", 4448, kWord, PK::Spin, SK::SpinUnsigned, kRatio},
    Binding<P>{"RoadSpd6", &P::RoadSpd6, "", 4450, kWord, PK::Spin, SK::SpinUnsigned, kRatio},
    Binding<P>{"MinSpd1", &P::MinSpd1, "", 4472, kByte, PK::Spin, SK::SpinUnsigned, kGearKmh},
    Binding<P>{"MinSpd2", &P::MinSpd2, "", 4473, kByte, PK::Spin, SK::SpinUnsigned, kGearKmh},
    Binding<P>{"MinSpd3", &P::MinSpd3, "", 4474, kByte, PK::Spin, SK::SpinUnsigned, kGearKmh},
    Binding<P>{"MinSpd4", &P::MinSpd4, "", 4475, kByte, PK::Spin, SK::SpinUnsigned, kGearKmh},
    Binding<P>{"MinSpd5", &P::MinSpd5, "", 4476, kByte, PK::Spin, SK::SpinUnsigned, kGearKmh},
    Binding<P>{"MinSpd6", &P::MinSpd6, "", 4477, kByte, PK::Spin, SK::SpinUnsigned, kGearKmh},
    Binding<P>{"MaxSpd1", &P::MaxSpd1, "", 4466, kByte, PK::Spin, SK::SpinUnsigned, kGearKmh},
    Binding<P>{"MaxSpd2", &P::MaxSpd2, "", 4467, kByte, PK::Spin, SK::SpinUnsigned, kGearKmh},
    Binding<P>{"MaxSpd3", &P::MaxSpd3, "", 4468, kByte, PK::Spin, SK::SpinUnsigned, kGearKmh},
    Binding<P>{"MaxSpd4", &P::MaxSpd4, "", 4469, kByte, PK::Spin, SK::SpinUnsigned, kGearKmh},
    Binding<P>{"MaxSpd5", &P::MaxSpd5, "", 4470, kByte, PK::Spin, SK::SpinUnsigned, kGearKmh},
    Binding<P>{"MaxSpd6", &P::MaxSpd6, "", 4471, kByte, PK::Spin, SK::SpinUnsigned, kGearKmh},
    Binding<P>{"MaxDuty1", &P::MaxDuty1, "", 4460, kByte, PK::Spin, SK::SpinUnsigned, kPercent},
    Binding<P>{"MaxDuty2", &P::MaxDuty2, "", 4461, kByte, PK::Spin, SK::SpinUnsigned, kPercent},
    Binding<P>{"MaxDuty3", &P::MaxDuty3, "", 4462, kByte, PK::Spin, SK::SpinUnsigned, kPercent},
    Binding<P>{"MaxDuty4", &P::MaxDuty4, "", 4463, kByte, PK::Spin, SK::SpinUnsigned, kPercent},
    Binding<P>{"MaxDuty5", &P::MaxDuty5, "", 4464, kByte, PK::Spin, SK::SpinUnsigned, kPercent},
    Binding<P>{"MaxDuty6", &P::MaxDuty6, "", 4465, kByte, PK::Spin, SK::SpinUnsigned, kPercent},
    Binding<P>{"Blip1", &P::Blip1, "", 4478, kByte, PK::Spin, SK::SpinUnsigned, kPercent},
    Binding<P>{"Blip2", &P::Blip2, "", 4479, kByte, PK::Spin, SK::SpinUnsigned, kPercent},
    Binding<P>{"Blip3", &P::Blip3, "", 4480, kByte, PK::Spin, SK::SpinUnsigned, kPercent},
    Binding<P>{"Blip4", &P::Blip4, "", 4481, kByte, PK::Spin, SK::SpinUnsigned, kPercent},
    Binding<P>{"Blip5", &P::Blip5, "", 4482, kByte, PK::Spin, SK::SpinUnsigned, kPercent},
    Binding<P>{"Blip6", &P::Blip6, "", 4483, kByte, PK::Spin, SK::SpinUnsigned, kPercent},
    Binding<P>{"GearTol", &P::GearTol, "Tolerance (/1000):", 4452, kByte, PK::Spin, SK::SpinUnsigned, kEffort},
    // clang-format on
};

// The flag bytes are refreshed after the calibrations and launch values.
constexpr std::size_t kRowsBeforeFlags = 6;
// Six rows come first: four calibrations, LaunchMinSpeed and LaunchRPM, at indexes 0 to 5, so
// index 6 has to be SlipOK. A row inserted or removed above it stops the build here instead of
// silently moving the point where the refresh shows the flags.
static_assert(std::string_view(kRows[kRowsBeforeFlags].name) == "SlipOK");

// Sensor use and traction-control options (4410), then launch options (4417).
constexpr std::array kBits{
    // clang-format off
    BitBinding<P>{"UseM1", &P::UseM1, "Use", 4410, 0x01},
    BitBinding<P>{"UseM2", &P::UseM2, "Use", 4410, 0x02},
    BitBinding<P>{"UseS1", &P::UseS1, "Use", 4410, 0x04},
    BitBinding<P>{"UseS2", &P::UseS2, "Use", 4410, 0x08},
    BitBinding<P>{"TCKillFuel", &P::TCKillFuel, "Kill Fuel (default: kill ignition)", 4410, 0x10},
    BitBinding<P>{"TCEnabled", &P::TCEnabled, "Enabled", 4410, 0x20},
    BitBinding<P>{"TCUseMVSS", &P::TCUseMVSS, "Use MVSS (Default: use SVSS)", 4410, 0x40},
    BitBinding<P>{"LaunchEnabled", &P::LaunchEnabled, "Enabled", 4417, 0x01},
    BitBinding<P>{"LaunchUseMaster", &P::LaunchUseMaster, "Use MVSS (Default: use SVSS)", 4417, 0x02},
    BitBinding<P>{"LaunchCutFuel", &P::LaunchCutFuel, "Cut Fuel", 4417, 0x04},
    BitBinding<P>{"LaunchCutIgnition", &P::LaunchCutIgnition, "Cut Ignition", 4417, 0x08},
    // clang-format on
};

// The live registers with the raw road-speed readings.
constexpr int kMvss1Raw = 4188;
// The raw registers alternate master and slave (4188 MVSS1, 4189 SVSS1, 4190 MVSS2, 4191 SVSS2),
// while the calibrations hold both masters first (4396, 4398) and then both slaves (4400, 4402).
// One can't be worked out from the other by a fixed step, so each Learn handler names its pair.
constexpr int kSvss1Raw = 4189;
constexpr int kMvss2Raw = 4190;
constexpr int kSvss2Raw = 4191;

// The caption is the same for all four buttons; only the object name tells them apart. The parent
// owns the button, and the caller connects the click.
QPushButton* LearnButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(QStringLiteral("Learn (50 km/h)"), parent);
    button->setObjectName(name);
    return button;
}

// Centred so that a heading which spans two columns of the gear grid stands over the middle of
// both. The text is read as UTF-8, and the parent owns the label.
QLabel* Heading(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

// The span views a constant of static storage, so it stays valid for the whole run and needs no
// page object. SettingNames walks it to name an offset and falls back to the row's name where the
// caption is empty: 4404 gives "Acceptable Slip (0.1%)", 4440 gives "RoadSpd1". Editing a caption
// thus also changes the name in the undo history.
std::span<const Binding<RoadSpeedPage>> RoadSpeedPage::Bindings() { return kRows; }

// Several rows share an offset, and SettingNames joins their captions, leaving out repeats. Byte
// 4410 has four boxes captioned "Use", which appear once: "Use / Kill Fuel (default: kill
// ignition) / Enabled / Use MVSS (Default: use SVSS)".
std::span<const BitBinding<RoadSpeedPage>> RoadSpeedPage::BitBindings() { return kBits; }

// The order matters: the two Create calls fill the control members from the tables, and both
// DisableReadOnlyControls and BuildLayout use those members, so they run last. No value is shown
// yet; that is left to RefreshRoadSpeedPage.
RoadSpeedPage::RoadSpeedPage(BoundControls& bound, TBigECU& ecu, QWidget* parent)
    : QWidget(parent), bound_(bound), ecu_(ecu)
{
    setObjectName("VSSSheet");
    CreateBoundControls<RoadSpeedPage>(*this, bound_, kRows);
    CreateBitControls<RoadSpeedPage>(*this, bound_, kBits);

    // The buttons stand for an action and not for a setting, so they have no row in the tables and
    // are made and connected by hand.
    MVSS1Learn = LearnButton(this, "MVSS1Learn");
    SVSS1Learn = LearnButton(this, "SVSS1Learn");
    MVSS2Learn = LearnButton(this, "MVSS2Learn");
    SVSS2Learn = LearnButton(this, "SVSS2Learn");
    connect(MVSS1Learn, &QPushButton::clicked, this, &P::MVSS1LearnClick);
    connect(SVSS1Learn, &QPushButton::clicked, this, &P::SVSS1LearnClick);
    connect(MVSS2Learn, &QPushButton::clicked, this, &P::MVSS2LearnClick);
    connect(SVSS2Learn, &QPushButton::clicked, this, &P::SVSS2LearnClick);

    // Neither box has a row in kBits, so no refresh sets it and no offset belongs to it. Both are
    // made here only to be placed in the gear group, greyed out.
    CutFuelUpshift = new QCheckBox(QStringLiteral("Cut fuel on upshift"), this);
    CutFuelUpshift->setObjectName("CutFuelUpshift");
    CutIgnUpshift = new QCheckBox(QStringLiteral("Cut ignition on upshift"), this);
    CutIgnUpshift->setObjectName("CutIgnUpshift");

    DisableReadOnlyControls();
    BuildLayout();
}

// Only the sensors, the gear ratios and their tolerance are edited here; the
// rest shows what the ECU holds.
void RoadSpeedPage::DisableReadOnlyControls()
{
    // Disabling stops the user's input only; setValue and setChecked still work, so a refresh goes
    // on updating these controls. What is missing from the list is what can be edited: the
    // calibrations, their "Use" boxes and Learn buttons, the six ratios and GearTol. Those are the
    // same controls as in the tab order of BuildLayout, so a control moved from one list has to be
    // moved in the other.
    QWidget* const readOnly[] = {
        SlipOK,          SlipTarget,     TCPropGain,
        TCPersistence,   TCIntGain,      TCDiffGain,
        TCKillFuel,      TCEnabled,      TCUseMVSS,
        WGGain,          IgnGain,        CylGain,
        LaunchRPM,       LaunchMinSpeed, LaunchEnabled,
        LaunchUseMaster, LaunchCutFuel,  LaunchCutIgnition,
        TCMinRPM,        TCMinVSS,       MaxMAPset1,
        MaxMAPset2,      MaxMAPset3,     MaxMAPset4,
        MaxMAPset5,      MaxMAPset6,     MaxDuty1,
        MaxDuty2,        MaxDuty3,       MaxDuty4,
        MaxDuty5,        MaxDuty6,       MaxSpd1,
        MaxSpd2,         MaxSpd3,        MaxSpd4,
        MaxSpd5,         MaxSpd6,        MinSpd1,
        MinSpd2,         MinSpd3,        MinSpd4,
        MinSpd5,         MinSpd6,        Blip1,
        Blip2,           Blip3,          Blip4,
        Blip5,           Blip6,          CutFuelUpshift,
        CutIgnUpshift,
    };
    for (QWidget* w : readOnly) w->setEnabled(false);
    for (QWidget* w : readOnly)
        controltips::AddLine(w, QStringLiteral("Greyed out: shows what the ECU holds; on this page "
                                               "only the speed sensors, the gear ratios and their "
                                               "tolerance are edited"));
    // Has to come after the loop above: setToolTip replaces the whole text, and the general line
    // would claim that these two boxes show something the ECU holds.
    for (QWidget* w : {static_cast<QWidget*>(CutFuelUpshift), static_cast<QWidget*>(CutIgnUpshift)})
        w->setToolTip(QStringLiteral("Greyed out: the ECU has no setting for this yet"));
}

// Places the existing controls in four groups and then the groups on the page. The controls were
// created as children of the page; putting them in a group's layout makes the group box their
// parent, while the member pointers stay valid.
void RoadSpeedPage::BuildLayout()
{
    const std::span<const Binding<RoadSpeedPage>> rows = kRows;

    auto* sensing = new QGroupBox(QStringLiteral("Speed Sensing "), this);
    auto* sensingGrid = new QGridLayout(sensing);
    // The spin box is given as a member pointer because CaptionFor takes the member together with
    // the rows to get the caption. The box and the button need no such lookup and are given as
    // plain pointers, so they must already exist.
    const std::array<std::tuple<QSpinBox * P::*, QCheckBox*, QPushButton*>, 4> sensors{{
        {&P::MVSS1Cal, UseM1, MVSS1Learn},
        {&P::MVSS2Cal, UseM2, MVSS2Learn},
        {&P::SVSS1Cal, UseS1, SVSS1Learn},
        {&P::SVSS2Cal, UseS2, SVSS2Learn},
    }};
    for (int i = 0; i < 4; ++i) {
        const auto& [cal, use, learn] = sensors[i];
        sensingGrid->addWidget(CaptionFor(*this, rows, cal), i, 0);
        sensingGrid->addWidget(this->*cal, i, 1);
        sensingGrid->addWidget(use, i, 2);
        sensingGrid->addWidget(learn, i, 3);
    }

    auto* launch = new QGroupBox(QStringLiteral("Launch Control "), this);
    auto* launchForm = new QFormLayout(launch);
    // Each box carries its own caption, so it takes a whole form row without a label.
    for (QCheckBox* box : {LaunchEnabled, LaunchUseMaster, LaunchCutFuel, LaunchCutIgnition})
        launchForm->addRow(box);
    // The page order is free of the table's order: the rev limit stands above the minimum speed
    // here, although kRows has them the other way round.
    AddFormRow(launchForm, *this, rows, &P::LaunchRPM);
    AddFormRow(launchForm, *this, rows, &P::LaunchMinSpeed);

    auto* traction = new QGroupBox(QStringLiteral("Traction Control "), this);
    auto* tractionForm = new QFormLayout(traction);
    for (QCheckBox* box : {TCEnabled, TCUseMVSS, TCKillFuel}) tractionForm->addRow(box);
    for (auto member :
         {&P::SlipOK, &P::SlipTarget, &P::TCPropGain, &P::TCIntGain, &P::TCDiffGain,
          &P::TCPersistence, &P::WGGain, &P::IgnGain, &P::CylGain, &P::TCMinRPM, &P::TCMinVSS})
        AddFormRow(tractionForm, *this, rows, member);

    auto* gears = new QGroupBox(QStringLiteral("Gear Options (alpha) "), this);
    auto* gearBox = new QVBoxLayout(gears);
    auto* gearGrid = new QGridLayout;
    gearGrid->addWidget(Heading("Detect", gears), 0, 1);
    // Spans columns 2 and 3, over "MAP" and "Duty"; the next heading spans columns 4 and 5, over
    // "Max spd" and "Min spd". Column 0 is kept for the gear numbers.
    gearGrid->addWidget(Heading("Boost limit", gears), 0, 2, 1, 2);
    gearGrid->addWidget(Heading("Road Speed (rec)", gears), 0, 4, 1, 2);
    gearGrid->addWidget(Heading("Downshift", gears), 0, 6);
    const char* const subheadings[] = {"Ratio", "MAP", "Duty", "Max spd", "Min spd", "Blip"};
    for (int c = 0; c < 6; ++c) gearGrid->addWidget(Heading(subheadings[c], gears), 1, c + 1);
    // One line per gear, with the columns in the order of subheadings; the two must be changed
    // together, as these spin boxes have no caption of their own. For example perGear[2][4] is
    // MinSpd3, which lands in grid row 4, column 5, under "Min spd" and beside "3:".
    const std::array<std::array<QSpinBox*, 6>, 6> perGear{{
        {RoadSpd1, MaxMAPset1, MaxDuty1, MaxSpd1, MinSpd1, Blip1},
        {RoadSpd2, MaxMAPset2, MaxDuty2, MaxSpd2, MinSpd2, Blip2},
        {RoadSpd3, MaxMAPset3, MaxDuty3, MaxSpd3, MinSpd3, Blip3},
        {RoadSpd4, MaxMAPset4, MaxDuty4, MaxSpd4, MinSpd4, Blip4},
        {RoadSpd5, MaxMAPset5, MaxDuty5, MaxSpd5, MinSpd5, Blip5},
        {RoadSpd6, MaxMAPset6, MaxDuty6, MaxSpd6, MinSpd6, Blip6},
    }};
    for (int g = 0; g < 6; ++g) {
        gearGrid->addWidget(new QLabel(QStringLiteral("%1:").arg(g + 1), gears), g + 2, 0);
        for (int c = 0; c < 6; ++c) gearGrid->addWidget(perGear[g][c], g + 2, c + 1);
    }
    // Until now gearGrid belonged to no widget; adding it to the box layout makes gears the parent
    // of the spin boxes in it.
    gearBox->addLayout(gearGrid);
    auto* gearForm = new QFormLayout;
    AddFormRow(gearForm, *this, rows, &P::GearTol);
    gearBox->addLayout(gearForm);
    gearBox->addWidget(CutFuelUpshift);
    gearBox->addWidget(CutIgnUpshift);

    // Sensing and launch share the first column, and traction and gears each span both rows beside
    // them. Row 2 and column 3 hold nothing but have the only stretch, so they take the spare
    // space of a large window and the groups stay together at the top left.
    auto* grid = new QGridLayout(this);
    grid->addWidget(sensing, 0, 0);
    grid->addWidget(launch, 1, 0);
    grid->addWidget(traction, 0, 1, 2, 1);
    grid->addWidget(gears, 0, 2, 2, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(3, 1);

    // Tab walks the editable controls as they read; the disabled ones take
    // no focus.
    QWidget* const order[] = {
        MVSS1Cal, UseM1,      MVSS1Learn, MVSS2Cal, UseM2,      MVSS2Learn, SVSS1Cal,
        UseS1,    SVSS1Learn, SVSS2Cal,   UseS2,    SVSS2Learn, RoadSpd1,   RoadSpd2,
        RoadSpd3, RoadSpd4,   RoadSpd5,   RoadSpd6, GearTol,
    };
    // setTabOrder links just two widgets, so the chain is built from neighbouring pairs, each
    // starting where the last one ended.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

// Shows the first six rows, then the flag bytes, then the remaining rows. The scope object lives
// until the function returns, so it covers all three calls; a show call placed outside it would
// have its changes taken for the user's.
void RoadSpeedPage::RefreshRoadSpeedPage()
{
    // What the controls do while this shows what arrived is its echo.
    const EcuMirror::ShowScope showing(bound_.Mirror());
    // A span, because first and subspan cut it without copying rows. Both cuts use
    // kRowsBeforeFlags, so no row is left out or shown twice.
    const std::span<const Binding<RoadSpeedPage>> rows = kRows;
    ShowBindings<RoadSpeedPage>(*this, bound_, rows.first(kRowsBeforeFlags));
    ShowBitBindings<RoadSpeedPage>(*this, bound_, kBits);
    ShowBindings<RoadSpeedPage>(*this, bound_, rows.subspan(kRowsBeforeFlags));
}

// The offset must be the one MVSS1Cal has in kRows, since the ECU is written at this offset while
// the image is reached through the spin box. The same holds for the other three handlers.
void RoadSpeedPage::MVSS1LearnClick() { Learn(kMvss1Raw, 4396, MVSS1Cal, MVSS1Learn); }

void RoadSpeedPage::SVSS1LearnClick() { Learn(kSvss1Raw, 4400, SVSS1Cal, SVSS1Learn); }

// Register 4190 goes with offset 4398: the second master comes third among the registers but
// second among the calibrations.
void RoadSpeedPage::MVSS2LearnClick() { Learn(kMvss2Raw, 4398, MVSS2Cal, MVSS2Learn); }

void RoadSpeedPage::SVSS2LearnClick() { Learn(kSvss2Raw, 4402, SVSS2Cal, SVSS2Learn); }

// A Learn that fails (no reply, or the write not confirmed) leaves the
// calibration as it was, in the ECU, the image and the spin edit.
void RoadSpeedPage::Learn(int sourceRegister, int targetImageOffset, QSpinBox* calibration,
                          QPushButton* button)
{
    // The returned task is dropped on purpose: a QCoro task starts running when called and goes on
    // after its handle is gone. The click handler thus returns at the first suspension and the
    // window stays responsive.
    LearnAsync(sourceRegister, targetImageOffset, calibration, button);
}

// Nothing after the co_await uses a member of the page; only the locals in the coroutine's frame
// are needed to finish.
QCoro::Task<> RoadSpeedPage::LearnAsync(int sourceRegister, int targetImageOffset,
                                        QSpinBox* calibration, QPushButton* button)
{
    // A local of the coroutine, so it lives across the suspension and ends with the transfer,
    // whether that succeeded or not.
    const TransferBusy busy(button);
    // The transfer can outlast the spin box. A QPointer becomes null when its object is destroyed,
    // so the callback then skips the update instead of writing through a dangling pointer.
    const QPointer<QSpinBox> shown(calibration);
    // Named, not a temporary of the co_await: the compilers of the supported
    // systems destroy such a temporary twice.
    std::function<void(int)> show = [shown](int value) {
        // Setting the spin box is also what carries the learned value into the image, so this call
        // does more than update the display.
        if (shown)
            shown->setValue(value);
    };
    co_await ecu_.CaptureLiveValueAsync(sourceRegister, targetImageOffset, std::move(show));
}
