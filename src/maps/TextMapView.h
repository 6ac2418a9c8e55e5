// TextMapView: the text grid of the shown map, drawn into an image the widget
// owns (cells, headers, selection, entry and trace colours). It reports mouse
// activity; the tuning tab decides what it means.
#pragma once

#include "maps/MapModel.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QWidget>
#include <array>

// What may be laid over the grid's cells (a log's samples): per cell
// (index r x 16 + l) a background, a text in place of the value and a
// tooltip. An invalid colour or an empty text leaves the cell as it is.
struct MapOverlay {
    std::array<QColor, kMapCells> back{};
    std::array<QString, kMapCells> text{};
    std::array<QString, kMapCells> tip{};
};

class TextMapView : public QWidget {
    Q_OBJECT
public:
    explicit TextMapView(QWidget* parent = nullptr);

    // What to draw: the mirror, the editor state and the shown map's kind.
    void SetSource(const EcuMirror* mirror, const MapEditorState* state, int kind);
    void SetKind(int kind) { kind_ = kind; }
    // Laid over the cells until cleared (nullptr); the caller keeps it alive.
    void SetOverlay(const MapOverlay* overlay) { overlay_ = overlay; }
    const MapOverlay* Overlay() const { return overlay_; }

    void DrawTextMap();
    // Screen column c (-1 = load headers) and row b (-1 = RPM headers).
    void DrawTextCell(int c, int b);

    const QImage& Image() const { return image_; }
    static QRect CellRect(int c, int b);

signals:
    void MouseDown(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void MouseMove(QPoint pos);
    void MouseUp(QPoint pos, Qt::MouseButton button);
    void ContextMenu(QPoint globalPos);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void PaintCell(QPainter& p, int c, int b);
    void DrawCellText(QPainter& p, QPoint baseline, const QString& text);

    const EcuMirror* mirror_ = nullptr;
    const MapEditorState* state_ = nullptr;
    int kind_ = Fuel1;
    const MapOverlay* overlay_ = nullptr;
    QImage image_;
    QFont font_;
    int ascent_ = 0;
    QRawFont rawFont_;
    std::array<quint32, 128> glyphOf_{};  // glyph of each character the grid uses; 0 = not cached
    qreal advance_ = 0;
};
