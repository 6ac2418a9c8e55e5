#include "maps/ImageView.h"

#include <QPainter>

ImageView::ImageView(QWidget* parent) : QWidget(parent) { }

ImageView::ImageView(QSize fixed, QWidget* parent) : QWidget(parent)
{
    setFixedSize(fixed);
    image_ = QImage(fixed, QImage::Format_RGB32);
    image_.fill(Qt::white);
}

void ImageView::SetImage(QImage image)
{
    image_ = std::move(image);
    update();
}

void ImageView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!image_.isNull())
        painter.drawImage(0, 0, image_);
}

void ImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (resized_)
        resized_();
}
