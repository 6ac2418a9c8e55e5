/*
 * Edits three ignition bytes through drop-down lists whose item index is the stored value.
 * LoadFromImage fills the lists from the mirror, a user's choice enables Apply, and Apply or OK
 * writes the bytes that differ back to the mirror. Nothing is written while the user is only
 * choosing, so Cancel has nothing to undo.
 */
#include "pages/IgnConfigure.h"

#include "dictionary/SettingItems.h"
#include "mirror/BoundControls.h"
#include "pages/ControlTips.h"
#include "pages/TriggerConfig.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <span>

namespace {

using namespace trigger;

// The order of the items is the encoding: an item's position is the byte that gets stored, so
// items must not be sorted or inserted in the middle.
QComboBox* Choices(QWidget* parent, const char* name, std::span<const char* const> items)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const char* item : items) combo->addItem(QString::fromUtf8(item));
    return combo;
}

// Both the index in the sense list and the byte value it stands for.
constexpr int kRisingEdge = 1;

}  // namespace

TIgnConf::TIgnConf(BoundControls& bound, TBigECU& /*ecu*/, QWidget* parent)
    : QDialog(parent), bound_(bound)
{
    setObjectName("IgnConf");
    setWindowTitle(QStringLiteral("Ignition Configuration"));

    IgnSense = Choices(this, "IgnSense", settingitems::kIgnSenseItems);
    IgnSequential = Choices(this, "IgnSequential", settingitems::kIgnPatternItems);
    Ign3edit = Choices(this, "Ign3edit", settingitems::kIgn3Items);
    // activated does not fire for setCurrentIndex, so loading the lists does not enable Apply.
    for (QComboBox* c : {IgnSense, IgnSequential, Ign3edit})
        connect(c, &QComboBox::activated, this, &TIgnConf::Achange);

    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    ApplyButton->setObjectName("ApplyButton");
    // Without this, a focused Apply button would take the Enter key from OK, the dialog's default.
    ApplyButton->setAutoDefault(false);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setAutoDefault(false);
    connect(ApplyButton, &QPushButton::clicked, this, &TIgnConf::ApplyButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TIgnConf::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TIgnConf::CancelButtonClick);

    auto* form = new QFormLayout;
    auto row = [&](const char* caption, QWidget* w) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(w);
        form->addRow(label, w);
    };
    row("Ignition Output Sense:", IgnSense);
    row("Ignition Output Pattern:", IgnSequential);
    row("Ign3 output:", Ign3edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ApplyButton);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    controltips::DescribeControls(this, "Ignition Configuration");
}

// Call this before the dialog is shown. Until then the lists stand on their first items, and
// applying them would store 0 in bytes that hold something else.
void TIgnConf::LoadFromImage()
{
    const EcuMirror& m = bound_.Mirror();
    // A byte beyond the items shows no selection.
    IgnSense->setCurrentIndex(m.Byte(kIgnSense));
    IgnSequential->setCurrentIndex(m.Byte(kIgnPattern));
    Ign3edit->setCurrentIndex(m.Byte(kIgnOutput3));
    ApplyButton->setEnabled(false);
}

// A list that shows no selection stands for a value it has no item for;
// it keeps that value.
void TIgnConf::Store(int k, const QComboBox* combo)
{
    EcuMirror& m = bound_.Mirror();
    const int index = combo->currentIndex();
    // Skipping an equal value keeps an untouched setting from being stored as an edit.
    if (index < 0 || m.Byte(k) == index)
        return;
    m.StoreByte(k, static_cast<std::uint8_t>(index));
}

bool TIgnConf::ApplyButtonClick()
{
    const EcuMirror& m = bound_.Mirror();
    const int sense = IgnSense->currentIndex();
    // Asks only on a change to rising edge; a byte that is already 1 passes without a question.
    // The test comes before the first Store, so answering No leaves the other two settings
    // unwritten as well.
    if (sense == kRisingEdge && m.Byte(kIgnSense) != sense
        && !Prompts.askYesNo(this, QStringLiteral("Are you sure you want to change the ignition "
                                                  "sense? This will burn out a conventional "
                                                  "igniter.")))
        return false;
    Store(kIgnSense, IgnSense);
    Store(kIgnPattern, IgnSequential);
    Store(kIgnOutput3, Ign3edit);
    ApplyButton->setEnabled(false);
    return true;
}

void TIgnConf::OKButtonClick()
{
    ApplyButtonClick();
    accept();
}

void TIgnConf::CancelButtonClick() { reject(); }

void TIgnConf::Achange() { ApplyButton->setEnabled(true); }
