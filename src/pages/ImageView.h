// ImageView: a widget that shows a page's graph, drawn into a QImage that the
// widget owns, and the texts the drawing placed (for readers that check what
// a graph says without reading pixels). UI thread only.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <vector>

class ImageView : public QWidget {
public:
    // A text as the drawing placed it: top-left corner and text.
    struct Text {
        QPoint at;
        QString text;
    };

    explicit ImageView(QWidget* parent = nullptr) : QWidget(parent) { }

    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }
    std::vector<Text>& Texts() { return texts_; }
    const std::vector<Text>& Texts() const { return texts_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!image_.isNull())
            painter.drawImage(0, 0, image_);
    }

private:
    QImage image_;
    std::vector<Text> texts_;
};
