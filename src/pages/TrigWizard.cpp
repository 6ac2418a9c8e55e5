/*
 * Collects seven inputs in a modal form and turns them into trigger, injection and ignition bytes
 * and words. The constructor builds the controls and then puts every drop-down on its last item,
 * "Select"; UpdateSet keeps the Set button disabled while a list still shows that item.
 * Button2Click first reduces the tooth count to teeth per period and checks both the table size
 * and the first angle. Its first DialogPut call comes after those checks, so a rejected setup
 * leaves the settings as they were. The item order of each list must match the index enums of the
 * class, because the choices are read as indices.
 */
#include "pages/TrigWizard.h"

#include "mirror/BoundControls.h"
#include "pages/TriggerConfig.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>

namespace {

using namespace trigger;

// Indexed by the current item of NumCyls, so the order must match the texts given to that list in
// BuildControls. "Select" has no entry here.
constexpr std::array kCylinderCounts{3, 4, 6, 8};

// The object name is set along with the items. Callers must pass "Select" as the last item, since
// ToSelect and Chosen find it by position, not by text.
QComboBox* Choices(QWidget* parent, const char* name, std::initializer_list<const char*> items)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const char* item : items) combo->addItem(QString::fromUtf8(item));
    return combo;
}

// The "Select" item is the last of every list.
void ToSelect(QComboBox* combo) { combo->setCurrentIndex(combo->count() - 1); }
// An index of -1 (no selection) counts as not chosen, just like the last item.
bool Chosen(const QComboBox* combo)
{
    return combo->currentIndex() >= 0 && combo->currentIndex() < combo->count() - 1;
}

}  // namespace

// BuildControls must run first: ResetChoices dereferences the controls it creates.
TTrigSetup::TTrigSetup(BoundControls& bound, TBigECU& /*ecu*/, QWidget* parent)
    : QDialog(parent), bound_(bound)
{
    setObjectName("TrigSetup");
    setWindowTitle(QStringLiteral("Trigger Quick Setup"));
    BuildControls();
    ResetChoices();
}

void TTrigSetup::BuildControls()
{
    NumCyls = Choices(this, "NumCyls", {"3", "4", "6", "8", "Select"});
    FirstAngle = new QSpinBox(this);
    FirstAngle->setObjectName("FirstAngle");
    FirstAngle->setRange(0, 240);
    NumTeeth = new QSpinBox(this);
    NumTeeth->setObjectName("NumTeeth");
    NumTeeth->setRange(1, 100);
    NumTeethType = Choices(this, "NumTeethType", {"on cam", "on crank", "per period", "Select"});
    ResetType = Choices(this, "ResetType",
                        {"Missing Tooth (period)", "Missing Tooth (crank)", "Missing Tooth (cam)",
                         "Separate Period", "Separate Crank", "Separate Cam", "Select"});
    InjType = Choices(this, "InjType", {"Batch", "As sequential as possible", "Select"});
    IgnType = Choices(this, "IgnType", {"Distributor", "Coil packs", "Select"});
    // The activated signal comes from a user's choice, not from setCurrentIndex, so code that
    // changes a list must call UpdateSet itself, as ResetChoices does.
    for (QComboBox* c : {NumCyls, NumTeethType, ResetType, InjType, IgnType})
        connect(c, &QComboBox::activated, this, &TTrigSetup::UpdateSet);

    // Without autoDefault on Cancel, Enter goes to Set, the default button.
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName("Button1");
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("Set"), this);
    Button2->setObjectName("Button2");
    Button2->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TTrigSetup::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TTrigSetup::Button2Click);

    auto* top = new QVBoxLayout(this);
    for (const char* line : {"NOTE: This is a setup wizard. The following values",
                             "will be used to initialise the settings for the ECU.",
                             "Their current values do not represent current ECU", "settings."})
        top->addWidget(new QLabel(QString::fromUtf8(line), this));

    auto* form = new QFormLayout;
    auto row = [&](const char* caption, QWidget* w) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(w);
        form->addRow(label, w);
    };
    row("Number of Cylinders:", NumCyls);
    row("Angle BTDC of first tooth after \"reset\":", FirstAngle);
    auto* teeth = new QHBoxLayout;
    teeth->addWidget(NumTeeth);
    teeth->addWidget(NumTeethType);
    auto* teethLabel = new QLabel(QStringLiteral("Number of teeth:"), this);
    teethLabel->setBuddy(NumTeeth);
    form->addRow(teethLabel, teeth);
    row("Reset Type:", ResetType);
    row("Injection Type:", InjType);
    row("Ignition Type:", IgnType);
    top->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    top->addLayout(buttons);
}

void TTrigSetup::ResetChoices()
{
    for (QComboBox* c : {NumCyls, NumTeethType, ResetType, InjType, IgnType}) ToSelect(c);
    UpdateSet();
    NumCyls->setFocus();
}

void TTrigSetup::UpdateSet()
{
    Button2->setEnabled(Chosen(NumCyls) && Chosen(NumTeethType) && Chosen(ResetType)
                        && Chosen(InjType) && Chosen(IgnType));
}

void TTrigSetup::Button1Click() { reject(); }

void TTrigSetup::Button2Click()
{
    // Also protects a direct call of this public handler: with "Select" still showing, the lookup
    // below would index past the end of kCylinderCounts.
    if (!Button2->isEnabled())
        return;
    const int cyl = kCylinderCounts[NumCyls->currentIndex()];
    // The table covers one period, so teeth counted per cam turn (720°) or per crank turn (360°)
    // are converted. With 4 cylinders, 36 teeth on the crank become 36 * 2 / 4 = 18, and 24 on the
    // cam become 24 / 4 = 6. "Per period" needs no conversion.
    int teeth = NumTeeth->value();
    if (NumTeethType->currentIndex() == kOnCam)
        teeth = teeth / cyl;
    else if (NumTeethType->currentIndex() == kOnCrank)
        teeth = teeth * 2 / cyl;
    if (teeth > kAngleCount) {
        Prompts.showErrorCancel(this, QStringLiteral("Too many teeth for timing table"));
        reject();
        return;
    }
    // The four cylinder counts give 240, 180, 120 and 90, which all divide evenly and fit a byte.
    const int period = 720 / cyl;
    // The spin box allows up to 240° whatever the cylinder count, so the limit is tested here. The
    // test is strict: 180° is refused for 4 cylinders.
    if (!TimingMarkFits(FirstAngle->value(), period)) {
        Prompts.showError(this, QString::fromUtf8("The first tooth at %1° BTDC does not fit: it "
                                                  "must be below the period angle of %2° of %3 "
                                                  "cylinders.\nNothing was stored.")
                                    .arg(FirstAngle->value())
                                    .arg(period)
                                    .arg(cyl));
        FirstAngle->setFocus();
        FirstAngle->selectAll();
        return;
    }

    bound_.DialogPutByte(cyl, kCylinders);
    bound_.DialogPutByte(period, kPeriodAngle);

    // Table entries are fractions of the period in 1/65536: 60° of a 180° period is 60 * 65536 /
    // 180 = 21845.
    const int first = (FirstAngle->value() * 65536 / period) & 0xFFFF;
    for (int c = 0; c < teeth; ++c) {
        // Each later tooth passes an equal share of the period nearer to TDC. The mask wraps a
        // negative result into the previous period: with 4 teeth and a first tooth at 60° of 180°,
        // the entries are 21845, 5461, 54613 and 38229, or 60°, 15°, 150° and 105°.
        const int d = c * 65536 / teeth;
        int v = (first - d) & 0xFFFF;
        // A zero entry ends the list, so a tooth exactly at 0° is stored as 1.
        if (v == 0)
            v = 1;
        bound_.DialogPutWord(v, AngleOffset(c));
    }
    // Zeroes the rest of the table, so that entries of an earlier, longer setup do not follow the
    // new ones.
    for (int c = teeth; c < kAngleCount; ++c) bound_.DialogPutWord(0, AngleOffset(c));

    // Sequence 7 fires all outputs together at event 0. Sequence 4 steps to the next output on
    // every second event, and sequence 2 on every event; see InjectorFires.
    if (InjType->currentIndex() == kBatch) {
        bound_.DialogPutByte(cyl < 6 ? 1 : cyl == 6 ? 2 : 3, kInjCurrent);
        bound_.DialogPutByte(7, kInjSequence);
    } else if (cyl > 4) {
        bound_.DialogPutByte(3, kInjCurrent);
        bound_.DialogPutByte(4, kInjSequence);
    } else {
        bound_.DialogPutByte(2, kInjSequence);
        bound_.DialogPutByte(1, kInjCurrent);
    }

    if (IgnType->currentIndex() == kDistributor)
        bound_.DialogPutByte(0, kIgnPattern);
    else
        bound_.DialogPutByte(cyl == 4 || cyl == 8 ? 1 : 2, kIgnPattern);
    // Mode 0 makes the third ignition output a 50% duty cycle tacho.
    bound_.DialogPutByte(0, kIgnOutput3);

    // Flags of trigger input 1, which carries injection and ignition for every reset type. The
    // switch adds the missing-tooth bits, and the word is written after it.
    int w1 = kFalling | kInjection | kIgnition;
    if (teeth == 1)
        w1 |= kIgnitionOnCrank;
    const int reset = ResetType->currentIndex();
    switch (reset) {
    case kMissingToothPeriod:
    case kMissingToothCrank:
    case kMissingToothCam:
        w1 |= 0x0010;  // one missing tooth
        // The missing tooth gives the reset on input 1, so input 2 gets an edge choice but no
        // function bit.
        bound_.DialogPutWord(kFalling, FlagsOffset(1));
        if (reset == kMissingToothPeriod)
            w1 |= kPeriodReset;
        else if (reset == kMissingToothCrank)
            w1 |= kCrankReset;
        break;
    case kSeparatePeriod:
        bound_.DialogPutWord(kFalling | kPeriodReset | kReset, FlagsOffset(1));
        break;
    case kSeparateCrank:
        bound_.DialogPutWord(kFalling | kCrankReset | kReset, FlagsOffset(1));
        break;
    // Separate Cam: a reset with neither the crank nor the period bit is a cam reset.
    default:
        bound_.DialogPutWord(kFalling | kReset, FlagsOffset(1));
        break;
    }
    bound_.DialogPutWord(w1, FlagsOffset(0));
    bound_.DialogPutWord(kFalling, FlagsOffset(2));

    // The minimum grows with the reset cycle: for 4 cylinders it is 3 with a period reset, 4 / 2 +
    // 2 = 4 with a crank reset and 4 + 2 = 6 with a cam reset.
    int minPulses = 3;
    if (reset == kMissingToothCrank || reset == kSeparateCrank)
        minPulses = cyl / 2 + 2;
    else if (reset == kMissingToothCam || reset == kSeparateCam)
        minPulses = cyl + 2;
    bound_.DialogPutByte(minPulses, kMinPulses);

    accept();
}
