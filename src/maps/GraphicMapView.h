// GraphicMapView: the shaded 3-D surface of the shown map with its grids and
// labels, drawn into an image the widget owns; quads are coloured for tuned
// state, the engine's live position and the selection.
#pragma once

#include "maps/MapGeometry.h"

#include <QImage>
#include <QWidget>
#include <vector>

class GraphicMapView : public QWidget {
    Q_OBJECT
public:
    explicit GraphicMapView(QWidget* parent = nullptr);

    // The panel whose width and height the surface's geometry takes; the
    // view lies inside it beside the selector strip, and the geometry's x
    // coordinates count from the view's left edge. Without one, the view's
    // own size.
    void SetGeometryPanel(QWidget* panel) { panel_ = panel; }

    // Draws the surface at the widget's size; the editor state supplies the
    // last RPM site, the live quad and the selection.
    void DrawGraphicMap(const EcuMirror& mirror, const MapEditorState& state, int kind);
    // Draws at an explicit size (benchmarks and tests without a layout).
    void DrawGraphicMap(const EcuMirror& mirror, const MapEditorState& state, int kind, QSize size);

    const QImage& Image() const { return image_; }
    const GraphicGeometry& Geometry() const { return geometry_; }

    // A label as the last drawing placed it: top-left corner and text.
    struct Text {
        QPoint at;
        QString text;
    };
    const std::vector<Text>& Texts() const { return texts_; }

signals:
    void Pressed();
    void Resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Draw(const EcuMirror& mirror, const MapEditorState& state, int kind, QSize imageSize,
              QSize geometrySize);

    QWidget* panel_ = nullptr;
    QImage image_;
    GraphicGeometry geometry_;
    std::vector<Text> texts_;
};
