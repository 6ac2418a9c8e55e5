/*
 * Builds the page for the special outputs (fuel pump, blow-off valve, turbo timer, variable valve
 * timing and others) and keeps it in step with the mirror of the ECU image. As on the road-speed
 * page, kRows and kBits describe the controls; the constructor creates them, and
 * RefreshSpecialOutputsPage shows them in a fixed order. Two settings do more than fill a control:
 * the serial-port type decides the labels and the enabled state of its two parameters, and the two
 * VVT references are passed on to ecu_ at every change. The angle buttons hold no setting and ask
 * openTables_ for a dialog.
 */
#include "pages/SpecialOutputsPage.h"

#include "dictionary/SettingItems.h"
#include "link/ECUBridge.h"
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

using P = SpecialOutputsPage;
using PK = PutKind;
using SK = ShowKind;

// Used for word settings read back as signed; 16000 is well below 32767, so the sign never comes
// into play.
constexpr SpinRange kRpm{0, 16000, 100};
// The whole range of a signed byte, so every stored temperature can be shown; 0xF6 reads as -10
// °C.
constexpr SpinRange kTemp{-128, 127, 1};
// Stays below 128, so a byte in this range reads the same signed or unsigned.
constexpr SpinRange kPercent{0, 100, 1};
constexpr SpinRange kGain{-100, 100, 1};
// The whole range of an unsigned byte. Rows with it need SpinUnsigned: read as signed, a stored
// 200 would come out as -56.
constexpr SpinRange kByteRange{0, 255, 1};
// Goes past 127, so the two reference rows are read as unsigned, unlike the gains and duty cycles
// around them.
constexpr SpinRange kVvtRef{0, 240, 1};

// In refresh order: fuel pump; blow-off type; blow-off, turbo timer; the VVT
// gains column by column, the references and the duty cycles; (the reverse
// bits); A/C, purge, digital input, PRCV; the serial-port type and its two
// parameters.
constexpr std::array kRows{
    // clang-format off
    Binding<P>{"FuelPumpInitial", &P::FuelPumpInitial, "Prime time (start up) (ms):", 5206, kByte, PK::SpinDiv44, SK::SpinTimes44, {0, 3000, 100}},
    Binding<P>{"FuelPumpSubsequent", &P::FuelPumpSubsequent, "Trigger timeout (ms):", 5207, kByte, PK::SpinDiv44, SK::SpinTimes44, {0, 3000, 100}},
    Binding<P>{"BlowoffType", &P::BlowoffType, "Type:", 4370, kByte, PK::ItemIndex, SK::Combo, {}, {}, settingitems::kBlowoffItems},
    Binding<P>{"BlowoffMAP", &P::BlowoffMAP, "MAP prime (kPa):", 4366, kByte, PK::Spin, SK::SpinUnsigned, kByteRange},
    Binding<P>{"BlowoffTPS", &P::BlowoffTPS, "TPS threshold (%):", 4368, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"BlowoffDuration", &P::BlowoffDuration, "Duration (ms):", 4369, kByte, PK::SpinDiv44, SK::SpinTimes44, {0, 5000, 100}},
    Binding<P>{"TurboTimerWT", &P::TurboTimerWT, "Min Water Temp (°C):", 4372, kByte, PK::Spin, SK::SpinSigned, kTemp},
    Binding<P>{"TurboTimerTT", &P::TurboTimerTT, "Min Aux Temp (°C):", 4373, kByte, PK::Spin, SK::SpinSigned, kTemp},
    Binding<P>{"TurboTimerTime", &P::TurboTimerTime, "Max duration (sec):", 4374, kWord, PK::SecondsDiv44, SK::SpinTimes44Milli, {0, 1000, 10}},
    Binding<P>{"VVT_P1", &P::VVT_P1, "", 4484, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"VVT_I1", &P::VVT_I1, "", 4485, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"VVT_D1", &P::VVT_D1, "", 4486, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"VVT_P3", &P::VVT_P3, "", 4493, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"VVT_I3", &P::VVT_I3, "", 4494, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"VVT_D3", &P::VVT_D3, "", 4495, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"VVT_P5", &P::VVT_P5, "", 4496, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"VVT_I5", &P::VVT_I5, "", 4497, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"VVT_D5", &P::VVT_D5, "", 4498, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"VVT_P7", &P::VVT_P7, "", 4499, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"VVT_I7", &P::VVT_I7, "", 4500, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"VVT_D7", &P::VVT_D7, "", 4501, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"VvtHome1", &P::VvtHome1, "Ref 1:", 4491, kByte, PK::Spin, SK::SpinUnsigned, kVvtRef},
    Binding<P>{"VVTHome2", &P::VVTHome2, "Ref 2:", 4492, kByte, PK::Spin, SK::SpinUnsigned, kVvtRef},
    Binding<P>{"MinVVT", &P::MinVVT, "Minimum duty cycle (%):", 4487, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"MaxVVT", &P::MaxVVT, "Maximum duty cycle (%):", 4488, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"OffsetVVT", &P::OffsetVVT, "Offset - base duty cycle (%):", 4489, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"ACMinRPM", &P::ACMinRPM, "Min RPM", 4380, kWord, PK::Spin, SK::SpinSigned, kRpm},
    Binding<P>{"PurgeMinTPS", &P::PurgeMinTPS, "Minimum TPS", 4382, kByte, PK::Spin, SK::SpinSigned, kPercent},
    Binding<P>{"PurgeMinRPM", &P::PurgeMinRPM, "Min RPM", 4384, kWord, PK::Spin, SK::SpinSigned, kRpm},
    Binding<P>{"PurgeMinWT", &P::PurgeMinWT, "Min water temp", 4383, kByte, PK::Spin, SK::SpinSigned, kTemp},
    Binding<P>{"DigInputEnrich", &P::DigInputEnrich, "Enrichment (%):", 4387, kByte, PK::Spin, SK::SpinSigned, {-100, 100, 1}},
    Binding<P>{"DigInpRetardEdit", &P::DigInpRetardEdit, "Retardation (°):", 4386, kByte, PK::Spin, SK::SpinSigned, {-20, 20, 1}},
    Binding<P>{"PRCVDurEdit", &P::PRCVDurEdit, "PRCV duration (sec)", 4394, kByte, PK::Spin, SK::SpinUnsigned, {0, 250, 1}},
    Binding<P>{"SerialPortType", &P::SerialPortType, "Type:", 5218, kByte, PK::ItemIndex, SK::Combo, {}, {}, settingitems::kSerialPortItems},
    Binding<P>{"SerialParm1Edit", &P::SerialParm1Edit, "Param 1", 5219, kByte, PK::Spin, SK::SpinUnsigned, kByteRange},
    Binding<P>{"SerialParm2Edit", &P::SerialParm2Edit, "Param 2", 5220, kByte, PK::Spin, SK::SpinUnsigned, kByteRange},
    // clang-format on
};

// The reverse bits are refreshed after the duty cycles; the serial-port type
// (whose labels follow it) after the PRCV duration.
constexpr std::size_t kRowsBeforeReverseBits = 26;
// Cuts the table for the refresh together with the constant above: rows 0 to 25 come before the
// reverse bits, 26 to 32 after them, 33 is the type itself, and 34 and 35 are its parameters.
constexpr std::size_t kSerialPortTypeRow = 33;
// Both constants are plain counts into kRows. A row added, removed or moved ahead of these points
// fails the build here until the counts are corrected.
static_assert(std::string_view(kRows[kRowsBeforeReverseBits].name) == "ACMinRPM");
static_assert(std::string_view(kRows[kSerialPortTypeRow].name) == "SerialPortType");

// Both bits share byte 4490, so SettingNames gives that offset one joined name, "Reverse 1 /
// Reverse 2".
constexpr std::array kBits{
    BitBinding<P>{"VVT1Rev", &P::VVT1Rev, "Reverse 1", 4490, 0x01},
    BitBinding<P>{"VVT2Rev", &P::VVT2Rev, "Reverse 2", 4490, 0x02},
};

// The offset of the SerialPortType row, named because the refresh and the label update also ask
// the mirror for this byte directly. It has to stay equal to the offset in kRows.
constexpr int kSerialPortType = 5218;

}  // namespace

// Usable without a page object, as the table is a static constant. SettingNames takes its names
// from here, without the closing colon: 5206 gives "Prime time (start up) (ms)", and 4484, which
// has no caption, gives "VVT_P1".
std::span<const Binding<SpecialOutputsPage>> SpecialOutputsPage::Bindings() { return kRows; }

std::span<const BitBinding<SpecialOutputsPage>> SpecialOutputsPage::BitBindings() { return kBits; }

// Creates the bound controls first, because the connections, the label buddies and BuildLayout all
// use the member pointers that this fills in.
SpecialOutputsPage::SpecialOutputsPage(BoundControls& bound, TBigECU& ecu, QWidget* parent)
    : QWidget(parent), bound_(bound), ecu_(ecu)
{
    setObjectName("MiscSheet");
    CreateBoundControls<SpecialOutputsPage>(*this, bound_, kRows);
    CreateBitControls<SpecialOutputsPage>(*this, bound_, kBits);

    // Connected after the row's write, so the labels see the stored type.
    connect(SerialPortType, &QComboBox::activated, this, &P::SerialPortTypeChange);
    // These two labels are kept as members, since their text changes with the serial type. The
    // captions in kRows remain "Param 1" and "Param 2", and those are what SettingNames uses.
    SerialParm1Text = new QLabel(QStringLiteral("Param 1"), this);
    SerialParm1Text->setObjectName("SerialParm1Text");
    SerialParm1Text->setBuddy(SerialParm1Edit);
    SerialParm2Text = new QLabel(QStringLiteral("Param 2"), this);
    SerialParm2Text->setObjectName("SerialParm2Text");
    SerialParm2Text->setBuddy(SerialParm2Edit);
    for (QSpinBox* param : {SerialParm1Edit, SerialParm2Edit})
        controltips::AddLine(param, QStringLiteral("Greyed out while the serial type is \"M&W UEGO "
                                                   "LSU4\" or \"Innovative LM-1 / LC-1\", which "
                                                   "take no parameters"));

    // valueChanged is emitted for the user's edits and also when a refresh sets a different value,
    // so ecu_ learns of both. One slot serves both boxes because it passes on the pair.
    connect(VvtHome1, &QSpinBox::valueChanged, this, &P::VvtHomeChange);
    connect(VVTHome2, &QSpinBox::valueChanged, this, &P::VvtHomeChange);
    // Nothing has changed since the connections were made, so no signal has been sent; this call
    // hands over the starting values.
    VvtHomeChange();

    VVT1Angles = new QPushButton(QStringLiteral("VVT1 angles"), this);
    VVT1Angles->setObjectName("VVT1Angles");
    connect(VVT1Angles, &QPushButton::clicked, this, &P::VVT1AnglesClick);
    VVT2Angles = new QPushButton(QStringLiteral("VVT2 angles"), this);
    VVT2Angles->setObjectName("VVT2Angles");
    connect(VVT2Angles, &QPushButton::clicked, this, &P::VVT2AnglesClick);

    BuildLayout();
}

// Places the controls made by the constructor in group boxes and the boxes on the page. Most
// groups are plain forms and come from formGroup; the VVT group mixes grids and a form and is put
// together by hand.
void SpecialOutputsPage::BuildLayout()
{
    const std::span<const Binding<SpecialOutputsPage>> rows = kRows;
    // Returns the form as well as the group, so the caller can add rows that the list can't
    // describe. The list takes spin-box members only, and its order is the order on the page.
    const auto formGroup = [&](const char* title, std::initializer_list<QSpinBox * P::*> spins) {
        auto* group = new QGroupBox(QString::fromUtf8(title), this);
        auto* form = new QFormLayout(group);
        for (auto member : spins) AddFormRow(form, *this, rows, member);
        return std::pair{group, form};
    };

    auto [pump, pumpForm] = formGroup("Fuel Pump ", {&P::FuelPumpInitial, &P::FuelPumpSubsequent});

    auto [ac, acForm] = formGroup("Air Conditioner ", {&P::ACMinRPM});
    acForm->addRow(new QLabel(QStringLiteral("Note: will cut off on full throttle"), ac));

    auto [purge, purgeForm] =
        formGroup("Purge Valve ", {&P::PurgeMinTPS, &P::PurgeMinWT, &P::PurgeMinRPM});

    auto [prcv, prcvForm] = formGroup("Pressure Regulator Control Valve ", {&P::PRCVDurEdit});

    // Starts empty because the first row is a combo box, which the list of spin-box members can't
    // hold. The spin boxes follow afterwards to keep the type on top.
    auto [blowoff, blowoffForm] = formGroup("Blow-off Valve ", {});
    AddFormRow(blowoffForm, *this, rows, &P::BlowoffType);
    for (auto member : {&P::BlowoffMAP, &P::BlowoffTPS, &P::BlowoffDuration})
        AddFormRow(blowoffForm, *this, rows, member);

    auto [digital, digitalForm] =
        formGroup("Digital Input Enrich/Retard ", {&P::DigInputEnrich, &P::DigInpRetardEdit});

    auto [serial, serialForm] = formGroup("Second Serial Port ", {});
    AddFormRow(serialForm, *this, rows, &P::SerialPortType);
    // Added with its own label instead of through AddFormRow, so that UpdateSerialParamLabels can
    // change the text later.
    serialForm->addRow(SerialParm1Text, SerialParm1Edit);
    serialForm->addRow(SerialParm2Text, SerialParm2Edit);

    auto [turbo, turboForm] =
        formGroup("Turbo Timer ", {&P::TurboTimerWT, &P::TurboTimerTT, &P::TurboTimerTime});

    auto* vvt = new QGroupBox(QStringLiteral("Variable Valve Timing "), this);
    auto* vvtBox = new QVBoxLayout(vvt);
    auto* gains = new QGridLayout;
    const std::array<const char*, 4> speeds{"1000", "3000", "5000", "7000"};
    const std::array<std::array<QSpinBox*, 3>, 4> columns{{
        {VVT_P1, VVT_I1, VVT_D1},
        {VVT_P3, VVT_I3, VVT_D3},
        {VVT_P5, VVT_I5, VVT_D5},
        {VVT_P7, VVT_I7, VVT_D7},
    }};
    const std::array<const char*, 3> terms{"P:", "I:", "D:"};
    // Row 0 is kept for the speeds and column 0 for these letters, hence the + 1 on both indexes.
    for (int t = 0; t < 3; ++t) gains->addWidget(new QLabel(terms[t], vvt), t + 1, 0);
    for (int c = 0; c < 4; ++c) {
        auto* caption = new QLabel(speeds[c], vvt);
        caption->setAlignment(Qt::AlignCenter);
        gains->addWidget(caption, 0, c + 1);
        for (int t = 0; t < 3; ++t) gains->addWidget(columns[c][t], t + 1, c + 1);
    }
    // The gain grid had no parent widget until this point; adding it here makes vvt the parent of
    // its spin boxes.
    vvtBox->addLayout(gains);
    auto* vvtForm = new QFormLayout;
    for (auto member : {&P::MinVVT, &P::MaxVVT, &P::OffsetVVT})
        AddFormRow(vvtForm, *this, rows, member);
    vvtBox->addLayout(vvtForm);
    // One row per reference: reverse bit, caption, value and the button for the angle table. The
    // grid keeps the two rows lined up.
    auto* refs = new QGridLayout;
    refs->addWidget(VVT1Rev, 0, 0);
    refs->addWidget(CaptionFor(*this, rows, &P::VvtHome1), 0, 1);
    refs->addWidget(VvtHome1, 0, 2);
    refs->addWidget(VVT1Angles, 0, 3);
    refs->addWidget(VVT2Rev, 1, 0);
    refs->addWidget(CaptionFor(*this, rows, &P::VVTHome2), 1, 1);
    refs->addWidget(VVTHome2, 1, 2);
    refs->addWidget(VVT2Angles, 1, 3);
    vvtBox->addLayout(refs);
    // The group is as tall as four groups beside it, so this takes the spare height and keeps its
    // contents at the top.
    vvtBox->addStretch();

    // Two columns of four groups, with the VVT group spanning all four rows in the third. The
    // empty row 4 and column 3 have the only stretch and take up what a larger window adds.
    auto* grid = new QGridLayout(this);
    grid->addWidget(pump, 0, 0);
    grid->addWidget(ac, 1, 0);
    grid->addWidget(purge, 2, 0);
    grid->addWidget(prcv, 3, 0);
    grid->addWidget(blowoff, 0, 1);
    grid->addWidget(digital, 1, 1);
    grid->addWidget(serial, 2, 1);
    grid->addWidget(turbo, 3, 1);
    grid->addWidget(vvt, 0, 2, 4, 1);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(3, 1);

    // Tab walks the page as it reads, group by group.
    QWidget* const order[] = {
        FuelPumpInitial,  FuelPumpSubsequent,
        ACMinRPM,         PurgeMinTPS,
        PurgeMinWT,       PurgeMinRPM,
        PRCVDurEdit,      BlowoffType,
        BlowoffMAP,       BlowoffTPS,
        BlowoffDuration,  DigInputEnrich,
        DigInpRetardEdit, SerialPortType,
        SerialParm1Edit,  SerialParm2Edit,
        TurboTimerWT,     TurboTimerTT,
        TurboTimerTime,   VVT_P1,
        VVT_I1,           VVT_D1,
        VVT_P3,           VVT_I3,
        VVT_D3,           VVT_P5,
        VVT_I5,           VVT_D5,
        VVT_P7,           VVT_I7,
        VVT_D7,           MinVVT,
        MaxVVT,           OffsetVVT,
        VVT1Rev,          VvtHome1,
        VVT1Angles,       VVT2Rev,
        VVTHome2,         VVT2Angles,
    };
    // Links neighbouring pairs into one chain. The chain follows the layout and not kRows, where
    // for instance PurgeMinRPM comes before PurgeMinWT, so a control moved on the page must be
    // moved in this list too.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

// Shows the rows in four slices, with the reverse bits and the label update between them. The
// scope object lasts until the return and so covers them all, including the valueChanged signals
// that the references send to VvtHomeChange.
void SpecialOutputsPage::RefreshSpecialOutputsPage()
{
    // What the controls do while this shows what arrived is its echo.
    const EcuMirror::ShowScope showing(bound_.Mirror());
    const std::span<const Binding<SpecialOutputsPage>> rows = kRows;
    ShowBindings<SpecialOutputsPage>(*this, bound_, rows.first(kRowsBeforeReverseBits));
    ShowBitBindings<SpecialOutputsPage>(*this, bound_, kBits);
    // Starts at row 26 and takes 33 - 26 = 7 rows, ending with PRCVDurEdit just before the serial
    // type.
    ShowBindings<SpecialOutputsPage>(
        *this, bound_,
        rows.subspan(kRowsBeforeReverseBits, kSerialPortTypeRow - kRowsBeforeReverseBits));
    // Asked before the row is shown, so the answer tells whether the byte had newly arrived,
    // whatever showing it does to its state.
    const bool typeArrived = bound_.Mirror().State(kSerialPortType) == Fresh;
    ShowBindings<SpecialOutputsPage>(*this, bound_, rows.subspan(kSerialPortTypeRow, 1));
    // Needed because activated is sent only when the user picks an entry; a combo box set by the
    // program leaves the labels as they were. Without a new type there is nothing to update.
    if (typeArrived)
        UpdateSerialParamLabels();
    // The two parameters come last, when their labels and enabled state already fit the type.
    ShowBindings<SpecialOutputsPage>(*this, bound_, rows.subspan(kSerialPortTypeRow + 1));
}

// Reads the type from the mirror and not from the combo box, so the mirror must already hold the
// new value when this runs. The constructor sees to that for the user's choice by the order of its
// connections, and the refresh calls it after showing the type.
void SpecialOutputsPage::UpdateSerialParamLabels()
{
    QString first;
    QString second;
    // Types without parameters leave the switch with these defaults, which blanks both labels and
    // greys out both fields.
    bool enabled = false;
    switch (const int type = bound_.Mirror().Byte(kSerialPortType)) {
    case 0:  // "M&W UEGO LSU4"
    case 2:  // "Innovative LM-1 / LC-1"
        break;
    case 1:  // "TechEdge WBO2 V2"
        // The field holds whole numbers, so the ratio is entered times ten: 9.0 becomes 90 and
        // 19.0 becomes 190, both within the 0 to 255 of kByteRange.
        first = QStringLiteral("Rich AFR x 10 (eg 90):");
        second = QStringLiteral("Lean AFR x 10 (eg 190):");
        enabled = true;
        break;
    default:
        // The cases above take 0, 1 and 2, so a byte that gets here is at least 3. Such types get
        // neutral labels, and their parameters can be edited.
        Q_ASSERT(type >= 3);
        first = QStringLiteral("Parameter 1:");
        second = QStringLiteral("Parameter 2:");
        enabled = true;
        break;
    }
    SerialParm1Text->setText(first);
    SerialParm2Text->setText(second);
    // Only the enabled state changes; the values stay in the fields and in the image, so switching
    // the type back and forth loses neither parameter.
    SerialParm1Edit->setEnabled(enabled);
    SerialParm2Edit->setEnabled(enabled);
}

// Runs for the user's choice only; a type that arrives from the ECU takes the path through the
// refresh.
void SpecialOutputsPage::SerialPortTypeChange() { UpdateSerialParamLabels(); }

void SpecialOutputsPage::VVT1AnglesClick() { OpenTables(kVvt1Angles); }

void SpecialOutputsPage::VVT2AnglesClick() { OpenTables(kVvt2Angles); }

// Passes the kind of table to the openTables_ callback, so the page need not know the dialog. With
// no callback set, the click only logs a warning.
void SpecialOutputsPage::OpenTables(int kind)
{
    if (openTables_)
        openTables_(kind);
    else
        qWarning("SpecialOutputsPage: no correction tables dialog for kind %d", kind);
}

// Reads both boxes whichever one changed, because SetCamHomes takes the two references together.
void SpecialOutputsPage::VvtHomeChange() { ecu_.SetCamHomes(VvtHome1->value(), VVTHome2->value()); }
