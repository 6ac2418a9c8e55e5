// DashboardLayout: a dashboard the tuner lays out - gauges on a grid of
// cells, each showing one live channel as a dial, a bar, a number, a graph
// of its last seconds or a lamp, with its range and warning and danger
// zones - and its small readable file (JSON). A file that is partly wrong
// loads what it can and says what it skipped. Widget-free.
#pragma once

#include "dashboard/LiveChannels.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

enum class GaugeType { Dial, HBar, VBar, Digital, Graph, Lamp };

// "dial", "hbar", "vbar", "digital", "graph", "lamp".
QString GaugeTypeName(GaugeType type);
std::optional<GaugeType> GaugeTypeNamed(const QString& name);

struct GaugeConfig {
    GaugeType type = GaugeType::Digital;
    QString channel;  // a LiveChannel's name
    // The cells it covers.
    int x = 0;
    int y = 0;
    int w = 3;
    int h = 2;
    double min = 0.0;
    double max = 100.0;
    std::optional<ZoneRange> warning;
    std::optional<ZoneRange> danger;
    bool flash = false;  // the danger zone blinks
    int seconds = 10;    // a graph's time span

    bool operator==(const GaugeConfig&) const = default;
};

// A gauge of channel at (x, y) with the channel's range and zones.
GaugeConfig DefaultGauge(const LiveChannel& channel, GaugeType type, int x, int y);

struct DashboardLayout {
    static constexpr int kMostCells = 96;  // columns or rows
    static constexpr int kMostGauges = 64;

    QString name;
    int columns = 24;
    int rows = 12;
    std::vector<GaugeConfig> gauges;

    bool operator==(const DashboardLayout&) const = default;
    // True when config lies within the grid.
    bool Fits(const GaugeConfig& config) const;
};

struct LayoutLoad {
    std::optional<DashboardLayout> layout;  // none when nothing could be read
    QStringList skipped;                    // what was left out or put right, one line each
    QString error;                          // why nothing could be read
};

LayoutLoad ParseLayout(const QByteArray& json);
QByteArray LayoutJson(const DashboardLayout& layout);

// The Tuning tab's strip of a layout: its first eight gauges that are no
// lamps, as numbers side by side on one row of a 24 x 2 grid.
DashboardLayout StripOf(const DashboardLayout& layout);
inline constexpr int kStripGauges = 8;

// The two that come with the program: a strip of numbers for the tuning
// view and a full road dashboard.
DashboardLayout TuningStripLayout();
DashboardLayout RoadDashboardLayout();
