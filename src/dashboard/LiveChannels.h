// LiveChannels: the live values a dashboard gauge can show, each with its
// name and unit, a range, and the warning and danger zones a new gauge of it
// starts with (coolant danger above 105 °C, AFR lean from the target + 1.5).
// Flags (engine running, closed loop, the rev limiter) are 0 or 1 for a
// lamp. Widget-free.
#pragma once

#include "mirror/EcuMirror.h"
#include "monitor/LiveText.h"

#include <QString>
#include <optional>
#include <span>

// Values from `from` to `to`, both included.
struct ZoneRange {
    double from = 0.0;
    double to = 0.0;
    bool Contains(double v) const { return v >= from && v <= to; }
    bool operator==(const ZoneRange&) const = default;
};

enum class Zone { Normal, Warning, Danger };

// Danger before warning where the two overlap; a gauge without a value is
// normal.
Zone ZoneOf(std::optional<double> value, const std::optional<ZoneRange>& warning,
            const std::optional<ZoneRange>& danger);

struct LiveChannel {
    const char* name;  // "Coolant"
    const char* unit;  // "°C"
    double min;        // the range a new gauge shows
    double max;
    int decimals;
    std::optional<ZoneRange> warning;
    std::optional<ZoneRange> danger;
    bool flag;  // 0 or 1: an indicator lamp's channel
    // The value now; none while the ECU does not answer or sends its
    // no-value marker.
    std::optional<double> (*value)(const EcuMirror&, const BridgeWords&);
};

std::span<const LiveChannel> LiveChannels();
// The channel called name, or null.
const LiveChannel* FindChannel(const QString& name);
