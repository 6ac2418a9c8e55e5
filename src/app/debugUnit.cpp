#include "app/debugUnit.h"

#include "app/DebugText.h"
#include "mirror/EcuMirror.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDebugForm::TDebugForm(const EcuMirror& mirror, QWidget* parent)
    : QWidget(parent, Qt::Window), mirror_(mirror)
{
    setObjectName(QStringLiteral("DebugForm"));
    setWindowTitle(QStringLiteral("Debug"));

    DebugText = new QPlainTextEdit(this);
    DebugText->setObjectName(QStringLiteral("DebugText"));
    DebugText->setReadOnly(true);
    DebugText->setLineWrapMode(QPlainTextEdit::NoWrap);
    DebugText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    UpdateButton = new QPushButton(QStringLiteral("Update"), this);
    UpdateButton->setObjectName(QStringLiteral("UpdateButton"));
    StatusButton = new QPushButton(QStringLiteral("Status"), this);
    StatusButton->setObjectName(QStringLiteral("StatusButton"));
    connect(UpdateButton, &QPushButton::clicked, this, &TDebugForm::UpdateButtonClick);
    connect(StatusButton, &QPushButton::clicked, this, &TDebugForm::StatusButtonClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(UpdateButton);
    buttons->addWidget(StatusButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DebugText);
    layout->addLayout(buttons);

    const int charWidth = DebugText->fontMetrics().horizontalAdvance(u'0');
    resize(charWidth * 96, 600);
}

void TDebugForm::UpdateButtonClick() { DebugText->setPlainText(DebugImageText(mirror_)); }

void TDebugForm::StatusButtonClick() { DebugText->setPlainText(DebugStatusText(mirror_)); }
