/*
 * Shows an owner-drawn image at the widget's top-left corner and provides a scoped painter for
 * filling it. An ImageCanvas prepares the image and empties the text list, and its destructor ends
 * the painting and schedules the repaint, so the view must outlive the canvas.
 */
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

ImageCanvas::ImageCanvas(ImageView* view, int w, int h, const QFont& font, bool clearWhite)
    : view_(view), metrics_(font)
{
    // Any replacement of the image has to come before begin(), since the painter stays bound to it
    // until the canvas is destroyed.
    if (view_->Image().size() != QSize(w, h))
        view_->Image() = QImage(w, h, QImage::Format_RGB32);
    view_->Texts().clear();
    painter_.begin(&view_->Image());
    if (clearWhite)
        painter_.fillRect(view_->Image().rect(), Qt::white);
    painter_.setFont(font);
}

ImageCanvas::~ImageCanvas()
{
    painter_.end();
    view_->update();
}

void ImageCanvas::Text(QPoint at, const QString& s)
{
    painter_.setPen(Qt::black);
    // drawText takes a baseline, so the ascent is added to the top edge.
    painter_.drawText(at.x(), at.y() + metrics_.ascent(), s);
    view_->Texts().push_back({at, s});
}

void ImageCanvas::CentredText(int x, int y, const QString& s)
{
    Text(QPoint(x - metrics_.horizontalAdvance(s) / 2, y), s);
}
