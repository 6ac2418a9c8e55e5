/*
 * Builds a small modal dialog that asks for a percentage from -100 to 400. The constructor creates
 * the controls, lays them out and ties OK and Cancel to accept and reject, so the outcome is in
 * the dialog result and the number in Amount. showEvent then places the dialog and readies the box
 * for typing whenever it appears.
 */
#include "maps/AddSubUnit.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

TAddSubForm::TAddSubForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddSubForm"));
    setWindowTitle(QStringLiteral("Change map by..."));
    setModal(true);

    Amount = new QSpinBox(this);
    Amount->setObjectName(QStringLiteral("Amount"));
    Amount->setRange(-100, 400);
    Amount->setValue(0);
    auto* label = new QLabel(QStringLiteral("Amount (%):"), this);
    label->setBuddy(Amount);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(Amount);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // The title bar shows the whole title beside the window's icon and
    // buttons; the title bar's own font is not known here, so the title is
    // measured in a bold application font.
    QFont titleFont = font();
    titleFont.setBold(true);
    const int titleWidth =
        QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kTitleBarChrome;
    // This empty item is as wide as the title, so the layout cannot become narrower; with the size
    // fixed to the layout's hint below, the dialog takes that width.
    layout->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TAddSubForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The frame rectangle is centred, not the client area, because move() places a window by its
    // frame.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    Amount->setFocus();
    // With the old amount selected, the first key typed replaces it.
    Amount->selectAll();
}
