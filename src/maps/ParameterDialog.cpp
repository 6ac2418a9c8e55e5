/*
 * Connects spin boxes and check boxes to settings in the mirror. Controls are registered through
 * AddParam and AddFlag, then arranged by FormOf or GroupOf and SetBody, and LoadParameterDialog
 * fills them and records a baseline. Apply and OK call Store(); the helpers DialogStore and
 * DialogStoreFlags compare the controls with that baseline and write only what differs. This keeps
 * untouched settings intact even where the shown value is a rounded form of the stored one.
 */
#include "maps/ParameterDialog.h"

#include "maps/ClosedLoopSettings.h"
#include "maps/MapModel.h"
#include "mirror/BoundControls.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// LoadParameterDialog chooses between these captions on each load, as the unit depends on whether
// a maximum MAP is set.
const char* const kLoadToleranceKpa = "Load Tolerance (kPa):";
const char* const kLoadTolerancePercent = "Load Tolerance (% TPS):";

}  // namespace

ParameterDialog::ParameterDialog(BoundControls& bound, const QString& caption, QWidget* parent)
    : QDialog(parent), bound_(bound)
{
    setWindowTitle(caption);
    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
    // Without auto-default, Apply does not take over the Enter key when it gets the focus; OK
    // keeps it.
    ApplyButton->setAutoDefault(false);
    ApplyButton->setEnabled(false);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    connect(ApplyButton, &QPushButton::clicked, this, &ParameterDialog::ApplyButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &ParameterDialog::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &ParameterDialog::CancelButtonClick);
}

EcuMirror& ParameterDialog::Mirror() { return bound_.Mirror(); }

QSpinBox* ParameterDialog::AddParam(const char* name, const char* caption, int offset,
                                    ParamUnit unit, int min, int max, int step)
{
    auto* spin = new QSpinBox(this);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(min, max);
    spin->setSingleStep(step);
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    label->setBuddy(spin);
    // The signal is connected after the range is set, since setRange can itself change the value
    // and emit valueChanged.
    connect(spin, &QSpinBox::valueChanged, this, &ParameterDialog::AChange);
    params_.push_back({spin, label, offset, unit, 0});
    return spin;
}

QCheckBox* ParameterDialog::AddFlag(const char* name, const char* caption, std::uint8_t mask)
{
    auto* check = new QCheckBox(QString::fromUtf8(caption), this);
    check->setObjectName(QString::fromLatin1(name));
    connect(check, &QCheckBox::toggled, this, &ParameterDialog::AChange);
    flags_.push_back({check, mask, false});
    return check;
}

// The result points into params_, so do not hold it across a later AddParam, which may move the
// entries. A spin box that was never registered gives null.
const ParameterDialog::Param* ParameterDialog::ParamOf(const QSpinBox* spin) const
{
    const auto it = std::find_if(params_.begin(), params_.end(),
                                 [spin](const Param& p) { return p.spin == spin; });
    return it == params_.end() ? nullptr : &*it;
}

QLabel* ParameterDialog::CaptionOf(const QSpinBox* spin) const
{
    const Param* p = ParamOf(spin);
    return p ? p->label : nullptr;
}

QFormLayout* ParameterDialog::FormOf(std::initializer_list<QWidget*> controls, QWidget* parent)
{
    auto* form = new QFormLayout(parent);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    for (QWidget* control : controls) {
        // A spin box finds its label through params_, so AddParam must run before it is placed.
        // Other controls carry their own text and take a whole row.
        if (auto* spin = qobject_cast<QSpinBox*>(control))
            form->addRow(CaptionOf(spin), spin);
        else
            form->addRow(control);
    }
    return form;
}

QGroupBox* ParameterDialog::GroupOf(const char* title, std::initializer_list<QWidget*> controls)
{
    auto* group = new QGroupBox(QString::fromUtf8(title), this);
    FormOf(controls, group);
    return group;
}

// Call this once, after all controls are registered: a widget takes only one top-level layout, and
// the tab order is built from params_ and flags_ as they are now.
void ParameterDialog::SetBody(QLayout* body)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ApplyButton);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* top = new QVBoxLayout(this);
    top->addLayout(body);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    // Tab walks the controls as they read, then the buttons.
    std::vector<QWidget*> order;
    for (const Param& p : params_) order.push_back(p.spin);
    for (const Flag& f : flags_) order.push_back(f.check);
    for (QWidget* b : {ApplyButton, OKButton, CancelButton}) order.push_back(b);
    // The pairs must be linked front to back, as each call places the second widget right after
    // the first.
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

int ParameterDialog::ShownValue(const Param& p) const
{
    const EcuMirror& m = bound_.Mirror();
    const int byte = m.Byte(p.offset);
    switch (p.unit) {
    case ParamUnit::SignedByte:
        // The cast restores the sign: a stored 254 is shown as -2.
        return static_cast<std::int8_t>(byte);
    case ParamUnit::UnsignedByte:
        return byte;
    case ParamUnit::Word:
        return m.Word(p.offset);
    case ParamUnit::SignedWord:
        return static_cast<std::int16_t>(m.Word(p.offset));
    case ParamUnit::RpmTolerance:
        return RpmToleranceShown(byte);
    case ParamUnit::LoadTolerance:
        return LoadToleranceShown(byte, loadScale_);
    case ParamUnit::Time44:
        return Time44Shown(byte);
    case ParamUnit::DegreesX5:
        // Whole degrees only, so a byte of 62 shows as 12 and would be stored as 60. DialogStore
        // avoids that loss by skipping a value that was not edited.
        return byte / 5;
    case ParamUnit::Custom:
        break;
    }
    return p.spin->value();
}

// This is the inverse of ShownValue and needs the same loadScale_ as the load that filled the
// dialog. The masks fold negative numbers into the stored width, so -2 becomes 254 in a byte.
int ParameterDialog::StoredValue(const Param& p) const
{
    const int v = p.spin->value();
    switch (p.unit) {
    case ParamUnit::SignedByte:
    case ParamUnit::UnsignedByte:
        return v & 0xFF;
    case ParamUnit::Word:
    case ParamUnit::SignedWord:
        return v & 0xFFFF;
    case ParamUnit::RpmTolerance:
        return RpmToleranceStored(v);
    case ParamUnit::LoadTolerance:
        return LoadToleranceStored(v, loadScale_);
    case ParamUnit::Time44:
        return Time44Stored(v);
    case ParamUnit::DegreesX5:
        return (v * 5) & 0xFF;
    case ParamUnit::Custom:
        break;
    }
    return v;
}

void ParameterDialog::LoadParameterDialog()
{
    const EcuMirror& m = bound_.Mirror();
    mapLoad_ = m.Word(kMaxMapOffset) != 0;
    // The scale must be set before the loop, because ShownValue converts load tolerances with it.
    loadScale_ = LoadFullScale(m);
    for (const Param& p : params_) {
        if (p.unit == ParamUnit::Custom)
            continue;
        p.spin->setValue(ShownValue(p));
        if (p.unit == ParamUnit::LoadTolerance)
            p.label->setText(
                QString::fromUtf8(mapLoad_ ? kLoadToleranceKpa : kLoadTolerancePercent));
    }
    const int modeByte = m.Byte(kClosedLoopModeOffset);
    for (const Flag& f : flags_) f.check->setChecked((modeByte & f.mask) != 0);
    // Custom fields are filled before the baseline is taken, otherwise their loaded values would
    // count as edits.
    LoadCustom();
    TakeBaseline();
    // Filling the controls fires AChange, which enables Apply, so it is switched off again last.
    ApplyButton->setEnabled(false);
    if (!params_.empty()) {
        params_.front().spin->setFocus();
        params_.front().spin->selectAll();
    }
}

void ParameterDialog::TakeBaseline()
{
    // The baseline is read back from the controls, not from the mirror. A stored value that the
    // spin box limits to its range therefore does not count as changed.
    for (Param& p : params_) p.loaded = p.spin->value();
    for (Flag& f : flags_) f.loaded = f.check->isChecked();
}

bool ParameterDialog::Changed(const QSpinBox* spin) const
{
    const Param* p = ParamOf(spin);
    return p && p->spin->value() != p->loaded;
}

bool ParameterDialog::FlagsChanged() const
{
    return std::any_of(flags_.begin(), flags_.end(),
                       [](const Flag& f) { return f.check->isChecked() != f.loaded; });
}

void ParameterDialog::DialogStore(const QSpinBox* spin)
{
    // An unregistered spin box is ignored, as is one whose value was edited and then put back.
    const Param* p = ParamOf(spin);
    if (!p || !Changed(spin))
        return;
    const bool wide = p->unit == ParamUnit::Word || p->unit == ParamUnit::SignedWord;
    if (wide)
        bound_.DialogPutWord(StoredValue(*p), p->offset);
    else
        bound_.DialogPutByte(StoredValue(*p), p->offset);
}

// keep selects the bits of the mode byte that survive, so it must leave out the masks of the flags
// or an unchecked one could not be cleared. With byte 0x35, keep 0xF0 and only the flag 0x01
// checked, the result is 0x31.
void ParameterDialog::DialogStoreFlags(std::uint8_t keep)
{
    if (!FlagsChanged())
        return;
    int byte = bound_.Mirror().Byte(kClosedLoopModeOffset) & keep;
    for (const Flag& f : flags_)
        if (f.check->isChecked())
            byte |= f.mask;
    bound_.DialogPutByte(byte, kClosedLoopModeOffset);
}

void ParameterDialog::ApplyButtonClick()
{
    // Store() must come before TakeBaseline(): with a fresh baseline nothing would differ and
    // DialogStore would skip every field.
    Store();
    TakeBaseline();
    ApplyButton->setEnabled(false);
}

void ParameterDialog::OKButtonClick()
{
    // This runs even while Apply is disabled; fields equal to the baseline are then skipped by
    // DialogStore.
    ApplyButtonClick();
    accept();
}

// Edits since the last Apply are dropped, while values already applied stay in place.
void ParameterDialog::CancelButtonClick() { reject(); }

// Any edit enables Apply, even one that returns to the loaded value; whether something is written
// is decided later by Changed and FlagsChanged.
void ParameterDialog::AChange() { ApplyButton->setEnabled(true); }
