/*
 * Lets the user pick a serial port, close the open one or change the poll period, and passes the
 * choice on through hooks without touching a port itself. The constructor builds the fixed parts
 * once; showEvent refreshes the reported ports and the problem text at every showing. Port buttons
 * and "Close" go through PortButtonClick, which ends the dialogue, whereas a protocol choice
 * leaves it open. A hook that is not set is skipped, so SetHooks has to come before the first
 * showing for the extra ports to appear.
 */
#include "app/SerialSelect.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Sixteen buttons fill four rows; index 5 (COM6) lands in row 1, column 1, counted from 0.
constexpr int kButtonsPerRow = 4;

}  // namespace

TSelectSerialForm::TSelectSerialForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("SelectSerialForm"));
    setWindowTitle(QStringLiteral("Select Serial Port"));

    auto* comGrid = new QGridLayout;
    for (int i = 0; i < static_cast<int>(ComButtons.size()); ++i) {
        const QString name = QStringLiteral("COM%1").arg(i + 1);
        auto* button = new QPushButton(name, this);
        button->setObjectName(name);
        // Buttons in a QDialog are auto-default otherwise, and Enter could then open a port the
        // user did not mean to choose.
        button->setAutoDefault(false);
        // The name is captured by value, since the loop's variable is gone by the time of the
        // click.
        connect(button, &QPushButton::clicked, this, [this, name] { PortButtonClick(name); });
        comGrid->addWidget(button, i / kButtonsPerRow, i % kButtonsPerRow);
        ComButtons[i] = button;
    }

    otherPortsBox_ = new QWidget(this);
    otherPortsGrid_ = new QGridLayout(otherPortsBox_);
    otherPortsGrid_->setContentsMargins(0, 0, 0, 0);
    otherPortsBox_->hide();

    PortProblem = new QLabel(this);
    PortProblem->setObjectName(QStringLiteral("PortProblem"));
    PortProblem->setWordWrap(true);
    PortProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PortProblem->hide();

    auto* protocolLabel = new QLabel(QStringLiteral("Protocol:"), this);
    ProtocolChoice = new QComboBox(this);
    ProtocolChoice->setObjectName(QStringLiteral("ProtocolChoice"));
    ProtocolChoice->addItems({QStringLiteral("Modbus (100ms)"), QStringLiteral("Modbus (500ms)")});
    ProtocolChoice->setCurrentIndex(0);
    protocolLabel->setBuddy(ProtocolChoice);
    // activated, not currentIndexChanged: presetting the list by program
    // must not act as a choice.
    connect(ProtocolChoice, &QComboBox::activated, this, &TSelectSerialForm::ProtocolChoiceChange);

    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setAutoDefault(false);
    CloseButton->setToolTip(QStringLiteral("Close the port"));
    // "Close" travels the same way as a port name, so the selectPort hook must tell it apart from
    // a real port.
    connect(CloseButton, &QPushButton::clicked, this,
            [this] { PortButtonClick(QStringLiteral("Close")); });
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* protocolRow = new QHBoxLayout;
    protocolRow->addWidget(protocolLabel);
    protocolRow->addWidget(ProtocolChoice, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(CloseButton);
    buttonRow->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(comGrid);
    layout->addWidget(otherPortsBox_);
    layout->addWidget(PortProblem);
    layout->addLayout(protocolRow);
    layout->addLayout(buttonRow);
}

void TSelectSerialForm::PresetProtocol(int item) { ProtocolChoice->setCurrentIndex(item); }

// The hook runs before accept, so the dialogue is still open while the port is being selected. It
// ends as accepted whatever the hook did, since the hook returns no result.
void TSelectSerialForm::PortButtonClick(const QString& name)
{
    if (hooks_.selectPort)
        hooks_.selectPort(name);
    accept();
}

void TSelectSerialForm::ProtocolChoiceChange(int item)
{
    if (hooks_.chooseProtocol)
        hooks_.chooseProtocol(item);
}

void TSelectSerialForm::showEvent(QShowEvent* event)
{
    // The contents are settled before the base class handles the event, so an adaptor plugged in
    // since the last showing is listed.
    RebuildOtherPorts();
    const QString problem = hooks_.portProblem ? hooks_.portProblem() : QString();
    PortProblem->setText(problem);
    PortProblem->setVisible(!problem.isEmpty());
    QDialog::showEvent(event);
}

// Deletes the old buttons at once, so it must not be called from a click on one of them.
void TSelectSerialForm::RebuildOtherPorts()
{
    while (QLayoutItem* item = otherPortsGrid_->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted, the widget first because it
        // is reached through the item.
        delete item->widget();
        delete item;
    }
    const QStringList ports = hooks_.otherPorts ? hooks_.otherPorts() : QStringList();
    for (int i = 0; i < ports.size(); ++i) {
        const QString name = ports[i];
        const QString caption = hooks_.portCaption ? hooks_.portCaption(name) : name;
        // A single ampersand in a button's text marks a shortcut key and is not shown, so each one
        // in the caption is doubled. The object name and the click keep the plain port name.
        auto* button =
            new QPushButton(QString(caption).replace(u'&', QStringLiteral("&&")), otherPortsBox_);
        button->setObjectName(name);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, name] { PortButtonClick(name); });
        otherPortsGrid_->addWidget(button, i / 2, i % 2);
    }
    otherPortsBox_->setVisible(!ports.isEmpty());
}
