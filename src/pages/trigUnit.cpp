/*
 * Lets the user edit a copy of the ECU's trigger settings and writes it back only on request.
 * LoadFromImage fills the controls from the mirror and remembers what they then show; user edits
 * merely enable the Apply button. Applying checks the timing marks first, then stores through the
 * mirror, mostly just the settings whose controls differ from the remembered values. The trigger
 * inputs are packed flag words, which TriggerInputChoice splits into list indexes and booleans and
 * joins again. The constructor only builds the controls, so LoadFromImage has to run before they
 * mean anything.
 */
#include "pages/trigUnit.h"

#include "mirror/BoundControls.h"
#include "pages/ControlTips.h"
#include "pages/TriggerConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

using namespace trigger;

// The item order is data: the index is the value of bit 7 of the flags word, so Falling Edge must
// stay at 1.
constexpr const char* kSenseItems[] = {"Rising Edge", "Falling Edge"};
// Indexes here are what ResetKindIndex returns and ResetKindBits takes, so reordering the items
// would change the stored reset kind.
constexpr const char* kResetKindItems[] = {
    "Cam (720° cyc)", "Crank  (360° cyc)", "Period (cylinder)",
    "Odd-fire",       "Cyl only",          "First half only",
};
// The index is stored directly as a two-bit field, and the four items cover all its values, 0 to
// 3.
constexpr const char* kMissingToothItems[] = {
    "No missing tooth",
    "Reset on 1 missing tooth",
    "Reset on 2 missing teeth",
    "Reset on 3 missing teeth",
};
// The VVT field has two bits but only three items; value 3 has no item and is carried as index -1.
constexpr const char* kVvtItems[] = {"No VVT", "VVT1", "VVT2"};
// Each angle is the 720° four-stroke cycle divided by the cylinder count, for example 720 / 6 =
// 120. The order must match PeriodAngleIndex and PeriodOfIndex, which convert between index and
// degrees.
constexpr const char* kPeriodItems[] = {
    "240° (3 cyl, 4 stroke)", "180° (4 cyl, 4 stroke)",  "144° (5 cyl, 4 stroke)",
    "120° (6 cyl, 4 stroke)", "90°   (8 cyl, 4 stroke)", "60° (12 cyl, 4 stroke)",
    "45° (16 cyl, 4 stroke)",
};
// Item i above 0 is stored as the byte 256 - i, so Honda Aquatrax at index 7 becomes 249. New
// systems can only go at the end, or the codes of the existing ones shift.
constexpr const char* kSpecialItems[] = {
    "None",      "Subaru MY01-MY03", "2-pulse (Mazda MX5)", "Subaru 99-00",  "Volvo V6 oddfire",
    "Honda DC5", "Honda S2000",      "Honda Aquatrax",      "Suzuki Baleno",
};
// The special system whose alternate-teeth count is still used.
constexpr int kAquatrax = 7;

// N is deduced from the array, so the list length follows the table. The text is read as UTF-8
// because some items contain a degree sign.
template <std::size_t N>
QComboBox* Combo(QWidget* parent, const QString& name, const char* const (&items)[N])
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const char* item : items) combo->addItem(QString::fromUtf8(item));
    return combo;
}

QCheckBox* Check(QWidget* parent, const QString& name, const char* text)
{
    auto* check = new QCheckBox(QString::fromUtf8(text), parent);
    check->setObjectName(name);
    return check;
}

// The range also clamps values set by code: a byte of 200 loaded into a 0 to 40 edit shows 40.
// LoadFromImage and ApplyButtonClick allow for this.
QSpinBox* Spin(QWidget* parent, const QString& name, int min, int max)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(min, max);
    return spin;
}

}  // namespace

TriggerPrompts TriggerPrompts::Standard()
{
    TriggerPrompts p;
    // No is the default button, so pressing Enter straight away answers false. A null parent is
    // allowed and gives an empty title.
    p.askYesNo = [](QWidget* parent, const QString& text) {
        return QMessageBox::question(parent, parent ? parent->windowTitle() : QString(), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };
    p.showError = [](QWidget* parent, const QString& text) {
        QMessageBox::critical(parent, parent ? parent->windowTitle() : QString(), text);
    };
    p.showErrorCancel = [](QWidget* parent, const QString& text) {
        QMessageBox::critical(parent, parent ? parent->windowTitle() : QString(), text,
                              QMessageBox::Cancel);
    };
    return p;
}

// Unpacks one flags word, low byte first. For 0x1085 the low byte 0x85 gives sense 1, reset and
// ign, and the high byte 0x10 gives vvt 1. The reset kind is worked out from the whole word by
// ResetKindIndex.
TriggerInputChoice TriggerInputChoice::FromFlags(std::uint16_t w)
{
    const int lo = w & 0xFF;
    const int hi = w >> 8;
    TriggerInputChoice c;
    c.sense = (lo >> 7) & 1;
    c.reset = (lo & 0x01) != 0;
    c.inj = (lo & 0x02) != 0;
    c.ign = (lo & 0x04) != 0;
    c.crank = (lo & 0x08) != 0;
    c.missingTooth = (lo >> 4) & 3;
    c.divide = (hi & 0x01) != 0;
    c.trail = (hi & 0x04) != 0;
    c.vvt = (hi >> 4) & 3;
    c.crankCam = ResetKindIndex(w);
    return c;
}

// Packs the choice back into a word built from zero. keptVvtBits may be the whole old flags word,
// since it is masked to the VVT bits, and it is used only when vvt is negative.
std::uint16_t TriggerInputChoice::Flags(std::uint16_t keptVvtBits) const
{
    std::uint16_t w = 0;
    if (reset)
        w |= kReset;
    if (inj)
        w |= kInjection;
    if (ign)
        w |= kIgnition;
    if (crank)
        w |= kIgnitionOnCrank;
    // The mask keeps the value inside bits 4 and 5, so it cannot spill into the falling-edge bit:
    // 2 becomes 0x20.
    w |= static_cast<std::uint16_t>((missingTooth & 3) << 4);
    if (sense == 1)
        w |= kFalling;
    w |= ResetKindBits(crankCam);
    if (divide)
        w |= kDivide;
    if (trail)
        w |= kSpecial;
    // A negative vvt means the list shows no selection, so the old bits survive instead of being
    // replaced by a guess.
    if (vvt < 0)
        w |= keptVvtBits & (kVvt1 | kVvt2);
    else
        w |= static_cast<std::uint16_t>((vvt & 3) << 12);
    return w;
}

TTrigForm::TTrigForm(BoundControls& bound, TBigECU& /*ecu*/, QWidget* parent)
    : QDialog(parent), bound_(bound)
{
    setObjectName("TrigForm");
    setWindowTitle(QStringLiteral("Trigger Setup"));
    BuildControls();
}

// Controls are created with the dialog as parent and move into their group box when the layout
// holding them is installed there.
void TTrigForm::BuildControls()
{
    auto* inputs = new QGroupBox(QStringLiteral("Trigger Inputs"), this);
    auto* grid = new QGridLayout(inputs);
    for (int n = 0; n < kTriggerInputs; ++n) {
        // Arrays count from 0, but object names and captions count from 1: Sense[0] is named
        // Sense1.
        const QString s = QString::number(n + 1);
        Sense[n] = Combo(this, "Sense" + s, kSenseItems);
        Inj[n] = Check(this, "Inj" + s, "Inj");
        Ign[n] = Check(this, "Ign" + s, "Ign");
        Crank[n] = Check(this, "Crank" + s, "Ign crank");
        Reset[n] = Check(this, "Reset" + s, "Reset");
        CrankCam[n] = Combo(this, "CrankCam" + s, kResetKindItems);
        Divide[n] = Check(this, "Divide" + s, "Divide");
        Trail[n] = Check(this, "Trail" + s, "Trail");
        MissingTooth[n] = Combo(this, "MissingTooth" + s, kMissingToothItems);
        VVTg[n] = Combo(this, "VVT" + s + "g", kVvtItems);

        grid->addWidget(new QLabel(QStringLiteral("Trigger ") + s, inputs), n, 0);
        int column = 1;
        for (QWidget* w : std::initializer_list<QWidget*>{Sense[n], Inj[n], Ign[n], Crank[n],
                                                          Reset[n], CrankCam[n], Divide[n],
                                                          Trail[n], MissingTooth[n], VVTg[n]})
            grid->addWidget(w, n, column++);
        // activated fires only for a user's choice, whereas toggled and valueChanged also fire
        // when code changes a value. Loading therefore does trigger AChange through the check
        // boxes and number edits.
        for (QComboBox* c : {Sense[n], CrankCam[n], MissingTooth[n], VVTg[n]})
            connect(c, &QComboBox::activated, this, &TTrigForm::AChange);
        for (QCheckBox* c : {Inj[n], Ign[n], Crank[n], Reset[n], Divide[n], Trail[n]})
            connect(c, &QCheckBox::toggled, this, &TTrigForm::AChange);
    }

    auto* general = new QGroupBox(QStringLiteral("General Timing Settings"), this);
    auto* generalBox = new QVBoxLayout(general);
    generalBox->addWidget(
        new QLabel(QStringLiteral("Angle of ignition timing marks BTDC (-1 for last)"), general));
    auto* marks = new QGridLayout;
    for (int i = 0; i < kAngleCount; ++i) {
        Timing[i] = Spin(this, QStringLiteral("Timing%1").arg(i), -1, 180);
        // Ten marks to a row: index 10 starts the second row.
        marks->addWidget(Timing[i], i / 10, i % 10);
        connect(Timing[i], &QSpinBox::valueChanged, this, &TTrigForm::AChange);
    }
    generalBox->addLayout(marks);

    NumCyl = Spin(this, "NumCyl", 1, 16);
    PeriodAngle = Combo(this, "PeriodAngle", kPeriodItems);
    MinSync = Spin(this, "MinSync", 0, 10);
    DivRatioEdit = Spin(this, "DivRatioEdit", 0, 40);
    CtsResetEdit = Spin(this, "CtsResetEdit", 0, 40);
    CtsResetHalfEdit = Spin(this, "CtsResetHalfEdit", 0, 40);
    SpecialTrig = Combo(this, "SpecialTrig", kSpecialItems);
    for (QSpinBox* s : {NumCyl, MinSync, DivRatioEdit, CtsResetEdit, CtsResetHalfEdit})
        connect(s, &QSpinBox::valueChanged, this, &TTrigForm::AChange);
    connect(PeriodAngle, &QComboBox::activated, this, &TTrigForm::AChange);
    // This list has its own handler because its choice also decides which pulse edits are usable.
    connect(SpecialTrig, &QComboBox::activated, this, &TTrigForm::SpecialTrigChange);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto row = [&](const char* caption, QWidget* w) {
        auto* label = new QLabel(QString::fromUtf8(caption), general);
        label->setBuddy(w);
        form->addRow(label, w);
    };
    row("Number of cylinders", NumCyl);
    row("Period angle", PeriodAngle);
    row("Minimum period pulses before generating any outputs", MinSync);
    row("Input divisor", DivRatioEdit);
    row("Cylinder 1 pulses", CtsResetEdit);
    row("Cylinder n/2 pulses", CtsResetHalfEdit);
    row("Special System", SpecialTrig);
    generalBox->addLayout(form);

    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    ApplyButton->setObjectName("ApplyButton");
    // Push buttons in a dialog are auto-default, and a focused one would take Enter. Turning that
    // off here and for Cancel leaves Enter to OK.
    ApplyButton->setAutoDefault(false);
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName("OK");
    OK->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setAutoDefault(false);
    connect(ApplyButton, &QPushButton::clicked, this, &TTrigForm::ApplyButtonClick);
    connect(OK, &QPushButton::clicked, this, &TTrigForm::OKClick);
    connect(CancelButton, &QPushButton::clicked, this, &TTrigForm::CancelButtonClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ApplyButton);
    buttons->addWidget(OK);
    buttons->addWidget(CancelButton);

    auto* top = new QVBoxLayout(this);
    top->addWidget(inputs);
    top->addWidget(general);
    top->addLayout(buttons);

    controltips::DescribeControls(this, "Trigger Setup");
    // These two hints put the rule of ApplyEnablingRule into words and must change along with it.
    controltips::AddLine(CtsResetEdit,
                         QStringLiteral("Greyed out unless \"Special System\" is \"None\""));
    controltips::AddLine(CtsResetHalfEdit,
                         QStringLiteral("Greyed out unless \"Special System\" is \"None\" or "
                                        "\"Honda Aquatrax\""));
}

// Overwrites every control, including edits not yet applied.
void TTrigForm::LoadFromImage()
{
    const EcuMirror& m = bound_.Mirror();
    for (int n = 0; n < kTriggerInputs; ++n) {
        const TriggerInputChoice c = TriggerInputChoice::FromFlags(m.Word(FlagsOffset(n)));
        Sense[n]->setCurrentIndex(c.sense);
        Reset[n]->setChecked(c.reset);
        Inj[n]->setChecked(c.inj);
        Ign[n]->setChecked(c.ign);
        Crank[n]->setChecked(c.crank);
        MissingTooth[n]->setCurrentIndex(c.missingTooth);
        Divide[n]->setChecked(c.divide);
        Trail[n]->setChecked(c.trail);
        // Both VVT bits have no item: the list shows no selection.
        VVTg[n]->setCurrentIndex(c.vvt);
        CrankCam[n]->setCurrentIndex(c.crankCam);
    }
    NumCyl->setValue(m.Byte(kCylinders));
    MinSync->setValue(m.Byte(kMinPulses));
    // The period is read before the marks because TimingMarkDegrees needs it to turn a stored word
    // into degrees.
    const int period = m.Byte(kPeriodAngle);
    PeriodAngle->setCurrentIndex(PeriodAngleIndex(period));
    for (int i = 0; i < kAngleCount; ++i) {
        Timing[i]->setValue(TimingMarkDegrees(m.Word(AngleOffset(i)), period));
        // The value is read back from the control, not taken from the image, so a clamped mark
        // does not later look like a user's change.
        loadedTiming_[i] = Timing[i]->value();
    }
    DivRatioEdit->setValue(m.Byte(kDivisor));
    CtsResetHalfEdit->setValue(m.Byte(kAlternateTeeth));
    // This byte has two meanings: below 128 it is the cylinder 1 pulse count, from 128 up it is a
    // special system's code. With a code the edit just shows its maximum, 40, and is greyed out
    // below.
    CtsResetEdit->setValue(m.Byte(kSpecialTrigger));
    const int special = m.Byte(kSpecialTrigger);
    // 249 gives index 7. A code without an item, such as 200 giving 56, leaves the list with no
    // selection, index -1, and applying then keeps the byte.
    SpecialTrig->setCurrentIndex(special >= 128 ? 256 - special : 0);

    loadedNumCyl_ = NumCyl->value();
    loadedMinSync_ = MinSync->value();
    loadedDivRatio_ = DivRatioEdit->value();
    loadedCtsReset_ = CtsResetEdit->value();
    loadedCtsResetHalf_ = CtsResetHalfEdit->value();
    loadedSpecial_ = SpecialTrig->currentIndex();

    // Setting the list from code does not call SpecialTrigChange, so the rule is applied here by
    // hand.
    ApplyEnablingRule();
    // This must come last, because the setters above enable the button through AChange.
    ApplyButton->setEnabled(false);
}

// The cylinder 1 edit shares its byte with the special system's code, so it is usable only with
// None. With no selection, index -1, both edits are disabled.
void TTrigForm::ApplyEnablingRule()
{
    const int special = SpecialTrig->currentIndex();
    CtsResetEdit->setEnabled(special == 0);
    CtsResetHalfEdit->setEnabled(special == 0 || special == kAquatrax);
}

// Nothing is compared here: setting a control back to its old value leaves the button enabled.
void TTrigForm::AChange() { ApplyButton->setEnabled(true); }

void TTrigForm::SpecialTrigChange()
{
    ApplyEnablingRule();
    AChange();
}

// Reads one row of controls. A missing-tooth list without selection counts as 0, but the VVT index
// stays -1 so that Flags knows to keep the old bits.
TriggerInputChoice TTrigForm::Choice(int n) const
{
    TriggerInputChoice c;
    c.sense = Sense[n]->currentIndex();
    c.reset = Reset[n]->isChecked();
    c.inj = Inj[n]->isChecked();
    c.ign = Ign[n]->isChecked();
    c.crank = Crank[n]->isChecked();
    c.crankCam = CrankCam[n]->currentIndex();
    c.divide = Divide[n]->isChecked();
    c.trail = Trail[n]->isChecked();
    c.missingTooth = std::max(MissingTooth[n]->currentIndex(), 0);
    c.vvt = VVTg[n]->currentIndex();
    return c;
}

// Keeps the low eight bits and skips the store when the mirror already holds that byte.
void TTrigForm::StoreByte(int k, int value)
{
    EcuMirror& m = bound_.Mirror();
    const auto b = static_cast<std::uint8_t>(value & 0xFF);
    if (m.Byte(k) == b)
        return;
    m.StoreByte(k, b);
}

void TTrigForm::StoreWord(int k, int value)
{
    EcuMirror& m = bound_.Mirror();
    const auto w = static_cast<std::uint16_t>(value & 0xFFFF);
    if (m.Word(k) == w)
        return;
    m.StoreWord(k, w);
}

// Works in two passes, checking every mark to be stored before storing anything, so a refusal
// leaves the mirror untouched. Returns false on refusal, which OKClick uses to keep the dialog
// open.
bool TTrigForm::ApplyButtonClick()
{
    EcuMirror& m = bound_.Mirror();
    const int period = PeriodOfIndex(PeriodAngle->currentIndex());
    // With a new period every mark is stored again at its angle in degrees;
    // otherwise only the marks the user changed.
    const bool periodChanged = period != m.Byte(kPeriodAngle);
    // Records each mark's decision in the checking pass, so that the storing pass below writes
    // exactly the marks that were checked.
    std::array<bool, kAngleCount> store{};
    for (int i = 0; i < kAngleCount; ++i) {
        const int degrees = Timing[i]->value();
        store[i] = periodChanged || degrees != loadedTiming_[i];
        // The check uses the newly chosen period: going from 180° to 120° refuses a mark at 130°
        // even if the user never touched it. With the period unchanged, untouched marks are not
        // checked and cannot block Apply.
        if (store[i] && !TimingMarkFits(degrees, period)) {
            Prompts.showError(this, QString::fromUtf8("Timing mark %1 (%2° BTDC) does not fit: a "
                                                      "mark must be below the period angle of "
                                                      "%3°.\nNothing was stored.")
                                        .arg(i + 1)
                                        .arg(degrees)
                                        .arg(period));
            Timing[i]->setFocus();
            Timing[i]->selectAll();
            return false;
        }
    }

    StoreByte(kPeriodAngle, period);
    for (int i = 0; i < kAngleCount; ++i)
        if (store[i])
            StoreWord(AngleOffset(i), TimingMarkEntry(Timing[i]->value(), period));

    for (int n = 0; n < kTriggerInputs; ++n) {
        const int k = FlagsOffset(n);
        // The old word is read before either byte is stored, as Flags may need its VVT bits.
        const std::uint16_t w = Choice(n).Flags(m.Word(k));
        // The halves go separately, low byte at the lower offset, so a change in one half does not
        // store the other again.
        StoreByte(k, w & 0xFF);
        StoreByte(k + 1, w >> 8);
    }

    // An edit the user did not change keeps its byte as the ECU has it.
    if (NumCyl->value() != loadedNumCyl_)
        StoreByte(kCylinders, NumCyl->value());
    if (MinSync->value() != loadedMinSync_)
        StoreByte(kMinPulses, MinSync->value());
    if (DivRatioEdit->value() != loadedDivRatio_)
        StoreByte(kDivisor, DivRatioEdit->value());
    // Three cases: a chosen system stores its code, None stores the pulse count, and no selection
    // (-1) stores nothing. Leaving a system for None stores the count even if unedited, because
    // the byte still holds the system's code.
    const int special = SpecialTrig->currentIndex();
    if (special > 0)
        StoreByte(kSpecialTrigger, 256 - special);
    else if (special == 0 && (loadedSpecial_ != 0 || CtsResetEdit->value() != loadedCtsReset_))
        StoreByte(kSpecialTrigger, CtsResetEdit->value());
    if (CtsResetHalfEdit->value() != loadedCtsResetHalf_)
        StoreByte(kAlternateTeeth, CtsResetHalfEdit->value());

    // The next Apply compares with what is now stored.
    for (int i = 0; i < kAngleCount; ++i) loadedTiming_[i] = Timing[i]->value();
    loadedNumCyl_ = NumCyl->value();
    loadedMinSync_ = MinSync->value();
    loadedDivRatio_ = DivRatioEdit->value();
    loadedCtsReset_ = CtsResetEdit->value();
    loadedCtsResetHalf_ = CtsResetHalfEdit->value();
    loadedSpecial_ = special;
    ApplyButton->setEnabled(false);
    return true;
}

// Closes only after a successful store; otherwise the dialog stays open with the refused mark
// selected.
void TTrigForm::OKClick()
{
    if (ApplyButtonClick())
        accept();
}

// Drops edits not yet applied; what an earlier Apply stored stays in the mirror.
void TTrigForm::CancelButtonClick() { reject(); }
