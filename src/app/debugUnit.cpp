#include "app/debugUnit.h"

#include "mirror/EcuMirror.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kRowBytes = 32;
constexpr int kStatusRows = 64;

QString Hex(unsigned value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

} // namespace

QString DebugImageText(const EcuMirror& mirror)
{
    QString text;
    text.reserve(kImageSize / kRowBytes * 96);
    for (int row = 0; row < kImageSize / kRowBytes; ++row) {
        const int first = row * kRowBytes;
        if (row > 0)
            text += u'\n';
        text += Hex(first, 3) + QStringLiteral(": ");
        for (int i = 1; i <= kRowBytes; ++i) {
            text += Hex(mirror.Byte(first + i - 1), 2);
            if (i % 2 == 0)
                text += u' ';
            if (i % 8 == 0)
                text += u' ';
            if (i % 16 == 0)
                text += u' ';
        }
    }
    return text;
}

QString DebugStatusText(const EcuMirror& mirror)
{
    QString text;
    text.reserve(kStatusRows * 104);
    for (int row = 0; row < kStatusRows; ++row) {
        const int first = row * kRowBytes;
        if (row > 0)
            text += u'\n';
        text += Hex(first, 3);
        text += u':';
        for (int i = 0; i < kRowBytes; ++i) {
            text += u' ';
            text += Hex(mirror.State(first + i), 2);
        }
    }
    return text;
}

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

void TDebugForm::UpdateButtonClick()
{
    DebugText->setPlainText(DebugImageText(mirror_));
}

void TDebugForm::StatusButtonClick()
{
    DebugText->setPlainText(DebugStatusText(mirror_));
}
