/*
 * Holds the user at a small dialogue until the mirror has no read pending. The owner calls
 * UpdateStartup repeatedly with the current status text; that call refreshes the labels and
 * decides whether to close. The two action buttons run hooks that may open dialogues of their own,
 * and nestedDialogue_ keeps UpdateStartup from closing this one meanwhile. The mirror is held by
 * reference, so it must outlive the dialogue.
 */
#include "app/Startup.h"

#include "mirror/EcuMirror.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TStartupDialogue::TStartupDialogue(const EcuMirror& mirror, QWidget* parent)
    : QDialog(parent), mirror_(mirror)
{
    setObjectName(QStringLiteral("StartupDialogue"));
    setWindowTitle(QStringLiteral("Initial Settings"));

    StatusText = new QLabel(QStringLiteral("NO ECU CONNECTED"), this);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    QFont big = StatusText->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    StatusText->setFont(big);
    StatusText->setAlignment(Qt::AlignCenter);
    // Measured after setFont, so that the enlarged bold font counts. Reserving room for this text
    // keeps the dialogue from changing width as the status changes.
    StatusText->setMinimumWidth(StatusText->fontMetrics().horizontalAdvance(
                                    QStringLiteral("Reading/writing settings (100%)"))
                                + 24);

    PortProblem = new QLabel(this);
    PortProblem->setObjectName(QStringLiteral("PortProblem"));
    PortProblem->setAlignment(Qt::AlignCenter);
    PortProblem->setWordWrap(true);
    // The advice may hold a command to copy (joining the port's group).
    PortProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PortProblem->hide();

    LoadButton = new QPushButton(QStringLiteral("Load from file"), this);
    LoadButton->setObjectName(QStringLiteral("LoadButton"));
    SerialButton = new QPushButton(QStringLiteral("Setup serial port"), this);
    SerialButton->setObjectName(QStringLiteral("SerialButton"));
    ExitButton = new QPushButton(QStringLiteral("Exit"), this);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    // Keeps Enter from pressing one of these buttons by default.
    for (QPushButton* b : {LoadButton, SerialButton, ExitButton}) b->setAutoDefault(false);

    connect(LoadButton, &QPushButton::clicked, this, &TStartupDialogue::LoadButtonClick);
    connect(SerialButton, &QPushButton::clicked, this, &TStartupDialogue::SerialButtonClick);
    // Escape rejects a QDialog as well, so both end with "cancel".
    connect(ExitButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LoadButton);
    buttons->addWidget(SerialButton);
    buttons->addStretch();
    buttons->addWidget(ExitButton);
    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(12);
    layout->addWidget(StatusText);
    layout->addWidget(PortProblem);
    layout->addSpacing(12);
    layout->addLayout(buttons);
}

// The labels are refreshed even when the dialogue has to stay open. If a file load clears the last
// pending read while its own dialogue is still up, this returns false, and the first call after
// LoadButtonClick has finished accepts.
bool TStartupDialogue::UpdateStartup(const QString& statusText)
{
    StatusText->setText(statusText);
    ShowPortProblem();
    if (mirror_.AnyReadPending() || nestedDialogue_)
        return false;
    accept();
    return true;
}

void TStartupDialogue::ShowPortProblem()
{
    const QString problem = hooks_.portProblem ? hooks_.portProblem() : QString();
    // The text is set only when it changed, so a selection the user is making to copy the advice
    // survives the repeated updates.
    if (PortProblem->text() != problem)
        PortProblem->setText(problem);
    PortProblem->setVisible(!problem.isEmpty());
}

void TStartupDialogue::LoadButtonClick()
{
    if (!hooks_.loadFromFile)
        return;
    // The flag covers just the duration of the call, so the hook must not return before its
    // dialogue has closed.
    nestedDialogue_ = true;
    hooks_.loadFromFile();
    nestedDialogue_ = false;
}

void TStartupDialogue::SerialButtonClick()
{
    if (!hooks_.setupSerialPort)
        return;
    nestedDialogue_ = true;
    hooks_.setupSerialPort();
    nestedDialogue_ = false;
    // Shows the outcome of the port choice at once instead of waiting for the next UpdateStartup.
    ShowPortProblem();
}
