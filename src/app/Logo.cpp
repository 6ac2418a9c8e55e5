/*
 * Shows a logo painted in code as a flat tool button and passes a click to an opener function with
 * the stored address. SetAddress supplies the target and its tool tip; until then a click does
 * nothing. Hidden labels for other brands lie in the same grid cell.
 */
#include "app/Logo.h"

#include <QDesktopServices>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kLogoWidth = 150;
constexpr int kLogoHeight = 44;

QPixmap DrawMakerLogo(qreal dpr)
{
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it holds
    // 300 x 88 pixels, while the drawing below still works in 150 x 44.
    QPixmap pixmap(QSize(kLogoWidth, kLogoHeight) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(1, 1, kLogoWidth - 2, kLogoHeight - 2), 6, 6);
    p.fillPath(body, QColor(24, 28, 36));
    p.fillRect(QRectF(10, kLogoHeight - 11, kLogoWidth - 20, 3), QColor(214, 40, 40));
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(24);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 2, kLogoWidth, kLogoHeight - 12), Qt::AlignCenter,
               QStringLiteral("VARDEX"));
    return pixmap;
}

}  // namespace

TLogo::TLogo(QWidget* parent)
    : QWidget(parent), opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    auto* place = new QGridLayout(this);
    place->setContentsMargins(0, 0, 0, 0);

    LogoImage = new QToolButton(this);
    LogoImage->setObjectName(QStringLiteral("LogoImage"));
    LogoImage->setAutoRaise(true);
    // A click must not take the keyboard from the widget that holds it.
    LogoImage->setFocusPolicy(Qt::NoFocus);
    LogoImage->setCursor(Qt::PointingHandCursor);
    LogoImage->setIcon(QIcon(DrawMakerLogo(devicePixelRatioF())));
    LogoImage->setIconSize(QSize(kLogoWidth, kLogoHeight));
    connect(LogoImage, &QToolButton::clicked, this, &TLogo::LogoImageClick);
    place->addWidget(LogoImage, 0, 0);

    for (const char* brand : {"Skelda", "Drummel", "Onrix"}) {
        auto* other = new QLabel(QString::fromLatin1(brand), this);
        other->setObjectName(QString::fromLatin1(brand) + QStringLiteral("Logo"));
        // Hidden widgets take no space in the layout, so these labels do not affect the logo's
        // size.
        other->hide();
        place->addWidget(other, 0, 0);
    }
}

void TLogo::SetAddress(const QUrl& address)
{
    address_ = address;
    LogoImage->setToolTip(address.toDisplayString());
}

void TLogo::LogoImageClick()
{
    // A default QUrl is not valid, and an empty std::function would throw when called.
    if (address_.isValid() && opener_)
        opener_(address_);
}
