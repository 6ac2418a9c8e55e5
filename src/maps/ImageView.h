// ImageView: a widget that shows one QImage drawn by its owner (graphs,
// strip charts, small maps) at its top-left corner, keeps the texts the
// drawing placed (for readers that check what a graph says without reading
// pixels), and tells its owner when it was resized so the owner can draw
// again at the new size. UI thread only.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class ImageView : public QWidget {
public:
    // A text as the drawing placed it: top-left corner and text.
    struct Text {
        QPoint at;
        QString text;
    };

    explicit ImageView(QWidget* parent = nullptr);
    // A fixed-size picture (strip charts, the small map); 0 x 0 follows the layout.
    ImageView(QSize fixed, QWidget* parent);

    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }
    std::vector<Text>& Texts() { return texts_; }
    const std::vector<Text>& Texts() const { return texts_; }
    // Replaces the picture and repaints.
    void SetImage(QImage image);
    // Repaints after the owner drew into Image().
    void Changed() { update(); }
    void SetResized(std::function<void()> resized) { resized_ = std::move(resized); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage image_;
    std::vector<Text> texts_;
    std::function<void()> resized_;
};

// Drawing into a view's image: the image sized (w x h; cleared to white when
// asked), its remembered texts emptied, a painter in the given font, and
// texts placed so that the view remembers them. Repaints the view when done.
class ImageCanvas {
public:
    ImageCanvas(ImageView* view, int w, int h, const QFont& font, bool clearWhite = true);
    ~ImageCanvas();
    ImageCanvas(const ImageCanvas&) = delete;
    ImageCanvas& operator=(const ImageCanvas&) = delete;

    QPainter& Painter() { return painter_; }
    // A black text with its top-left corner at at.
    void Text(QPoint at, const QString& s);
    // A text centred on x.
    void CentredText(int x, int y, const QString& s);

private:
    ImageView* view_;
    QPainter painter_;
    QFontMetrics metrics_;
};
