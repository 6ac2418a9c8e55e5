// ScatterView: X against Y of a log's rows, each point coloured by a third
// channel on a scale (blue low to red high) with its legend, optionally the
// map's site grid behind; wheel zoom, drag pan, F fits all. Points are drawn
// into an image a pixel each, so a million rows draw in well under a
// second. One row can be marked (the Log Viewer's cursor) and a set of rows
// highlighted (a cell table's cell). UI thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

class ScatterView : public QWidget {
    Q_OBJECT
public:
    explicit ScatterView(QWidget* parent = nullptr);

    // The points (NaN: no point); colour may be empty (all one colour).
    void SetData(std::vector<double> x, std::vector<double> y, std::vector<double> colour,
                 std::vector<char> keep, QString xName, QString yName, QString colourName);
    // The colour scale: fixed, or (empty) the data's range.
    void SetColourRange(std::optional<std::pair<double, double>> range);
    // Lines at these x and y values behind the points (the map's sites).
    void SetGrid(std::vector<double> xs, std::vector<double> ys);
    void SetMarkedRow(int row);  // -1: none
    void SetHighlighted(std::vector<char> rows);
    void FitAll();

    std::pair<double, double> XRange() const { return {x0_, x1_}; }
    std::pair<double, double> YRange() const { return {y0_, y1_}; }
    std::pair<double, double> ColourRange() const { return {c0_, c1_}; }
    int DrawnPoints() const { return drawn_; }
    // Renders the picture now (paintEvent does it when shown).
    QImage Render(QSize size);

    static QColor ScaleColour(double fraction);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRect PlotArea(QSize size) const;

    std::vector<double> x_, y_, colour_;
    std::vector<char> keep_, highlighted_;
    QString xName_, yName_, colourName_;
    std::optional<std::pair<double, double>> fixedColour_;
    std::vector<double> gridX_, gridY_;
    int marked_ = -1;
    double x0_ = 0, x1_ = 1, y0_ = 0, y1_ = 1, c0_ = 0, c1_ = 1;
    int drawn_ = 0;
    QPoint dragFrom_;
};
