/*
 * Builds a read-only text window whose two buttons each replace the text with a fresh dump of the
 * mirror; between clicks the text stands still. The constructor measures the dumps to choose the
 * width, while the position waits for the first show, when the owner's screen and geometry are
 * looked up. The mirror is held by reference and must outlive the form.
 */
#include "app/debugUnit.h"

#include "app/DebugText.h"
#include "mirror/EcuMirror.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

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

    // Wide enough for a row of either dump without a horizontal scroll bar:
    // the rows have a fixed layout, so any image gives their width.
    int rowWidth = 0;
    const QFontMetrics metrics(DebugText->font());
    // Both texts are made here just to be measured; the editor stays empty until a button is
    // clicked.
    for (const QString& text : {DebugImageText(mirror_), DebugStatusText(mirror_)})
        for (const QString& line : text.split(u'\n'))
            rowWidth = std::max(rowWidth, metrics.horizontalAdvance(line));
    const QMargins margins = layout->contentsMargins();
    // Margin and frame count on both sides, the vertical scroll bar once: a row of 560 with margin
    // 4, frame 1 and bar 16 gives 560 + 8 + 2 + 16 + 8 = 594.
    const int textWidth = rowWidth + 2 * static_cast<int>(DebugText->document()->documentMargin())
                          + 2 * DebugText->frameWidth()
                          + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, DebugText)
                          + 8;  // the cursor and rounding
    resize(textWidth + margins.left() + margins.right(), 600);
}

void TDebugForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (placed_)
        return;
    // Only the first time: afterwards the window stays where the user put it.
    placed_ = true;
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* desk = owner ? owner->screen() : screen();
    if (!desk)
        return;
    // Room for the title bar above the window, which is not drawn yet.
    constexpr int kTitleBar = 32;
    const QRect free = desk->availableGeometry().adjusted(0, kTitleBar, 0, 0);
    // Cut to the free area first, so that the upper bounds of the clamps below cannot fall under
    // the lower ones.
    QRect place(QPoint(), size().boundedTo(free.size()));
    place.moveCenter(owner ? owner->geometry().center() : free.center());
    // Centring on an owner near a screen edge can push the window outside; this brings it back.
    // right() is the last column inside, so with columns 0 to 1919 and a width of 700 the left
    // edge is at most 1220.
    place.moveLeft(std::clamp(place.left(), free.left(), free.right() + 1 - place.width()));
    place.moveTop(std::clamp(place.top(), free.top(), free.bottom() + 1 - place.height()));
    setGeometry(place);
}

void TDebugForm::UpdateButtonClick() { DebugText->setPlainText(DebugImageText(mirror_)); }

void TDebugForm::StatusButtonClick() { DebugText->setPlainText(DebugStatusText(mirror_)); }
