// GaugeWidget: one gauge of a dashboard, painted as its type says - a dial,
// a horizontal or vertical bar, a number, a graph of its last seconds, or a
// lamp - with its name and unit, coloured by the zone its value is in (a
// danger zone may blink). It repaints only when its value or zone changed.
#pragma once

#include "dashboard/DashboardLayout.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <optional>

class GaugeWidget : public QWidget {
public:
    explicit GaugeWidget(const GaugeConfig& config, QWidget* parent = nullptr);

    const GaugeConfig& Config() const { return config_; }
    // The live channel it shows; null for a name no channel has.
    const LiveChannel* Channel() const { return channel_; }
    void SetConfig(const GaugeConfig& config);
    // The value now (none: the ECU does not answer); repaints only when it
    // or its zone changed.
    void SetValue(std::optional<double> value);
    std::optional<double> Value() const { return value_; }
    Zone CurrentZone() const { return ZoneOf(value_, config_.warning, config_.danger); }
    // How often it painted (for the benchmark and the tests).
    int Paints() const { return paints_; }
    void SetSelected(bool selected);

    static QColor ZoneColour(Zone zone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString ValueText() const;
    void PaintDial(class QPainter& p, QRectF area);
    void PaintBar(class QPainter& p, QRectF area, bool vertical);
    void PaintGraph(class QPainter& p, QRectF area);
    void UpdateFlash();

    GaugeConfig config_;
    const LiveChannel* channel_ = nullptr;
    std::optional<double> value_;
    // A graph's samples: milliseconds since the first, value.
    std::deque<std::pair<qint64, double>> samples_;
    QElapsedTimer clock_;
    QTimer flash_;
    bool flashOff_ = false;
    bool selected_ = false;
    int paints_ = 0;
};
