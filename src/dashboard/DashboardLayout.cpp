/*
 * Turns dashboard layouts into JSON and back, and builds the ready-made ones. Reading is lenient:
 * input without a JSON object at the top gives an error and no layout, while lesser mistakes cost
 * a single value or gauge, most of them noted in the skipped list. What a gauge leaves out comes
 * from its live channel through DefaultGauge, which the built-in layouts use too. The type names
 * and the zone form are shared by reader and writer, so the two have to change together.
 */
#include "dashboard/DashboardLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Used in both directions, so these spellings are the file format: renaming one makes the reader
// skip that gauge in layouts already saved. A type without a row here would be written with an
// empty name and then skipped on reading.
constexpr std::array<std::pair<GaugeType, const char*>, 6> kTypeNames{{
    {GaugeType::Dial, "dial"},
    {GaugeType::HBar, "hbar"},
    {GaugeType::VBar, "vbar"},
    {GaugeType::Digital, "digital"},
    {GaugeType::Graph, "graph"},
    {GaugeType::Lamp, "lamp"},
}};

// An absent zone is written as null rather than left out, because ParseLayout takes a missing key
// as "use the channel's zone". Null keeps a removed zone removed after a save and a load.
QJsonValue ZoneJson(const std::optional<ZoneRange>& z)
{
    if (!z)
        return QJsonValue::Null;
    return QJsonArray{z->from, z->to};
}

// A zone from [from, to]; false when the value is there but not a zone.
bool ReadZone(const QJsonValue& v, std::optional<ZoneRange>* zone)
{
    // Cleared before any check, so a malformed value leaves no zone instead of the one the caller
    // passed in.
    zone->reset();
    if (v.isUndefined() || v.isNull())
        return true;
    const QJsonArray a = v.toArray();
    // Equal ends are accepted: [90, 90] is a zone, [95, 90] is not.
    if (!v.isArray() || a.size() != 2 || !a[0].isDouble() || !a[1].isDouble()
        || !std::isfinite(a[0].toDouble()) || !std::isfinite(a[1].toDouble())
        || a[0].toDouble() > a[1].toDouble())
        return false;
    *zone = ZoneRange{a[0].toDouble(), a[1].toDouble()};
    return true;
}

// Writes *out only on success, so callers can preload it with a default. JSON numbers are doubles,
// hence 8.0 passes and 8.5 fails.
bool WholeNumber(const QJsonValue& v, int* out, int lo, int hi)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The range is tested on the double, before the cast, since converting a value that int cannot
    // hold is undefined.
    if (!std::isfinite(d) || d != std::floor(d) || d < lo || d > hi)
        return false;
    *out = static_cast<int>(d);
    return true;
}

}  // namespace

QString GaugeTypeName(GaugeType type)
{
    for (const auto& [t, name] : kTypeNames)
        if (t == type)
            return QString::fromLatin1(name);
    return {};
}

// The match is case-sensitive: "dial" is found, "Dial" is not.
std::optional<GaugeType> GaugeTypeNamed(const QString& name)
{
    for (const auto& [t, n] : kTypeNames)
        if (name == QLatin1String(n))
            return t;
    return std::nullopt;
}

// A flag channel becomes a lamp whatever type was asked for, and the size follows the resulting
// type: lamp 2 x 2, dial, vertical bar and graph 4 x 4, the others 3 x 2. Flashing starts on
// exactly when the channel has a danger zone.
GaugeConfig DefaultGauge(const LiveChannel& channel, GaugeType type, int x, int y)
{
    GaugeConfig g;
    g.type = channel.flag ? GaugeType::Lamp : type;
    g.channel = QString::fromUtf8(channel.name);
    g.x = x;
    g.y = y;
    const bool tall =
        g.type == GaugeType::Dial || g.type == GaugeType::VBar || g.type == GaugeType::Graph;
    g.w = g.type == GaugeType::Lamp ? 2 : tall ? 4 : 3;
    g.h = g.type == GaugeType::Lamp ? 2 : tall ? 4 : 2;
    g.min = channel.min;
    g.max = channel.max;
    g.warning = channel.warning;
    g.danger = channel.danger;
    g.flash = channel.danger.has_value();
    return g;
}

// Checks the grid's edges, not overlap with other gauges. The far edge is exclusive: with 24
// columns, x 21 and w 3 fit (24 <= 24), x 22 and w 3 do not.
bool DashboardLayout::Fits(const GaugeConfig& g) const
{
    return g.x >= 0 && g.y >= 0 && g.w >= 1 && g.h >= 1 && g.x + g.w <= columns
           && g.y + g.h <= rows;
}

LayoutLoad ParseLayout(const QByteArray& json)
{
    LayoutLoad load;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // Well-formed JSON with an array at the top also ends here, with the second message because
    // there is no parse error to quote.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        load.error = parseError.error != QJsonParseError::NoError
                         ? QStringLiteral("not a dashboard layout: %1 at character %2")
                               .arg(parseError.errorString())
                               .arg(parseError.offset)
                         : QStringLiteral("not a dashboard layout: no object at the top");
        return load;
    }
    const QJsonObject top = doc.object();
    DashboardLayout layout;
    layout.name = top.value(QStringLiteral("name")).toString();
    if (layout.name.isEmpty()) {
        layout.name = QStringLiteral("Dashboard");
        load.skipped << QStringLiteral("no name: called \"Dashboard\"");
    }
    // Read before the gauges, since Fits measures each one against this grid. A missing key keeps
    // the default without a note.
    for (auto [key, member] : {std::pair{"columns", &layout.columns}, {"rows", &layout.rows}}) {
        const QJsonValue v = top.value(QLatin1String(key));
        int n = 0;
        if (v.isUndefined())
            continue;
        if (WholeNumber(v, &n, 1, DashboardLayout::kMostCells))
            *member = n;
        else
            load.skipped << QStringLiteral("%1: not a whole number from 1 to %2, %3 used")
                                .arg(QLatin1String(key))
                                .arg(DashboardLayout::kMostCells)
                                .arg(*member);
    }
    // A missing or non-array value gives an empty list, so the result is a valid layout with no
    // gauges.
    const QJsonArray gauges = top.value(QStringLiteral("gauges")).toArray();
    for (int i = 0; i < gauges.size(); ++i) {
        const QString which = QStringLiteral("gauge %1").arg(i + 1);
        // Counts the gauges accepted so far, not the entries read, so skipped entries do not use
        // up the limit.
        if (static_cast<int>(layout.gauges.size()) >= DashboardLayout::kMostGauges) {
            load.skipped << QStringLiteral("%1 and after: more than %2 gauges")
                                .arg(which)
                                .arg(DashboardLayout::kMostGauges);
            break;
        }
        const QJsonObject o = gauges[i].toObject();
        const QString typeName = o.value(QStringLiteral("type")).toString();
        const std::optional<GaugeType> type = GaugeTypeNamed(typeName);
        if (!type) {
            load.skipped << QStringLiteral("%1: unknown type \"%2\"").arg(which, typeName);
            continue;
        }
        const QString channelName = o.value(QStringLiteral("channel")).toString();
        const LiveChannel* channel = FindChannel(channelName);
        if (!channel) {
            load.skipped
                << (channelName.isEmpty()
                        ? QStringLiteral("%1: no channel").arg(which)
                        : QStringLiteral("%1: unknown channel \"%2\"").arg(which, channelName));
            continue;
        }
        GaugeConfig g = DefaultGauge(*channel, *type, 0, 0);
        // Puts back the file's type, which DefaultGauge replaces with a lamp for a flag channel.
        g.type = *type;
        bool placed = true;
        // All four keys are required: a missing one is not a number, so it fails WholeNumber. The
        // lower bound 0 suits x and y; a zero width or height is turned away by Fits.
        for (auto [key, member] : {std::pair{"x", &g.x}, {"y", &g.y}, {"w", &g.w}, {"h", &g.h}})
            placed =
                placed
                && WholeNumber(o.value(QLatin1String(key)), member, 0, DashboardLayout::kMostCells);
        if (!placed || !layout.Fits(g)) {
            load.skipped << QStringLiteral("%1 (%2): its place does not fit the %3 x %4 grid")
                                .arg(which, channelName)
                                .arg(layout.columns)
                                .arg(layout.rows);
            continue;
        }
        const QJsonValue min = o.value(QStringLiteral("min"));
        const QJsonValue max = o.value(QStringLiteral("max"));
        // The two limits are taken as a pair. Giving min alone keeps the channel's whole range and
        // adds a note; giving neither keeps it silently.
        if (min.isDouble() && max.isDouble() && std::isfinite(min.toDouble())
            && std::isfinite(max.toDouble()) && min.toDouble() < max.toDouble()) {
            g.min = min.toDouble();
            g.max = max.toDouble();
        } else if (!min.isUndefined() || !max.isUndefined()) {
            load.skipped << QStringLiteral("%1 (%2): range not from a lower to a higher number, "
                                           "the channel's range used")
                                .arg(which, channelName);
        }
        // Three outcomes for each zone: key absent keeps the channel's, null removes it without a
        // note, malformed removes it with one.
        std::optional<ZoneRange> warning = g.warning, danger = g.danger;
        if (o.contains(QStringLiteral("warning"))
            && !ReadZone(o.value(QStringLiteral("warning")), &warning))
            load.skipped << QStringLiteral("%1 (%2): warning zone not [from, to], none used")
                                .arg(which, channelName);
        if (o.contains(QStringLiteral("danger"))
            && !ReadZone(o.value(QStringLiteral("danger")), &danger))
            load.skipped << QStringLiteral("%1 (%2): danger zone not [from, to], none used")
                                .arg(which, channelName);
        g.warning = warning;
        g.danger = danger;
        // A value that is not a boolean falls back to the channel's default, even if the danger
        // zone was removed above.
        g.flash = o.value(QStringLiteral("flash")).toBool(g.flash);
        // Outside 1 to 600 the default stays, and no note is added.
        int seconds = g.seconds;
        if (o.contains(QStringLiteral("seconds"))
            && WholeNumber(o.value(QStringLiteral("seconds")), &seconds, 1, 600))
            g.seconds = seconds;
        layout.gauges.push_back(g);
    }
    load.layout = layout;
    return load;
}

QByteArray LayoutJson(const DashboardLayout& layout)
{
    QJsonArray gauges;
    for (const GaugeConfig& g : layout.gauges) {
        QJsonObject o{{QStringLiteral("type"), GaugeTypeName(g.type)},
                      {QStringLiteral("channel"), g.channel},
                      {QStringLiteral("x"), g.x},
                      {QStringLiteral("y"), g.y},
                      {QStringLiteral("w"), g.w},
                      {QStringLiteral("h"), g.h},
                      {QStringLiteral("min"), g.min},
                      {QStringLiteral("max"), g.max},
                      {QStringLiteral("warning"), ZoneJson(g.warning)},
                      {QStringLiteral("danger"), ZoneJson(g.danger)},
                      {QStringLiteral("flash"), g.flash}};
        // Other types lose their seconds on saving and get the default back on loading.
        if (g.type == GaugeType::Graph)
            o.insert(QStringLiteral("seconds"), g.seconds);
        gauges.append(o);
    }
    const QJsonObject top{{QStringLiteral("name"), layout.name},
                          {QStringLiteral("columns"), layout.columns},
                          {QStringLiteral("rows"), layout.rows},
                          {QStringLiteral("gauges"), gauges}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

// Keeps the first kStripGauges gauges that are not lamps, in layout order, with their ranges and
// zones but as digital readouts. The grid keeps its full width even when fewer are found.
DashboardLayout StripOf(const DashboardLayout& layout)
{
    DashboardLayout strip;
    strip.name = layout.name;
    strip.columns = 3 * kStripGauges;
    strip.rows = 2;
    for (const GaugeConfig& g : layout.gauges) {
        if (g.type == GaugeType::Lamp || static_cast<int>(strip.gauges.size()) == kStripGauges)
            continue;
        GaugeConfig digital = g;
        digital.type = GaugeType::Digital;
        // The slot comes from the gauges already placed, so a skipped lamp leaves no gap: the
        // third one kept sits at x 6.
        digital.x = 3 * static_cast<int>(strip.gauges.size());
        digital.y = 0;
        digital.w = 3;
        digital.h = 2;
        strip.gauges.push_back(digital);
    }
    return strip;
}

// Eight gauges of the default digital width 3 fill the 24 columns, the last at x 21. Adding a name
// means widening the grid as well.
DashboardLayout TuningStripLayout()
{
    DashboardLayout l;
    l.name = QStringLiteral("Tuning strip");
    l.columns = 24;
    l.rows = 2;
    int x = 0;
    for (const char* name :
         {"RPM", "MAP", "AFR", "Coolant", "Air temp", "Trim", "Injection", "Ignition"}) {
        // FindChannel's result is dereferenced directly, so each name in the list must be a known
        // channel.
        l.gauges.push_back(
            DefaultGauge(*FindChannel(QString::fromUtf8(name)), GaugeType::Digital, x, 0));
        x += 3;
    }
    return l;
}

DashboardLayout RoadDashboardLayout()
{
    DashboardLayout l;
    l.name = QStringLiteral("Road dashboard");
    l.columns = 24;
    l.rows = 12;
    // The explicit size replaces DefaultGauge's. Nothing here calls Fits, so positions must be
    // kept inside the 24 x 12 grid by hand, and names must be known channels.
    const auto add = [&](const char* name, GaugeType type, int x, int y, int w, int h) {
        GaugeConfig g = DefaultGauge(*FindChannel(QString::fromUtf8(name)), type, x, y);
        g.w = w;
        g.h = h;
        l.gauges.push_back(g);
    };
    add("RPM", GaugeType::Dial, 0, 0, 8, 8);
    add("MAP", GaugeType::Dial, 8, 0, 8, 8);
    add("AFR", GaugeType::Graph, 16, 0, 8, 4);
    add("Coolant", GaugeType::VBar, 16, 4, 4, 4);
    add("Battery", GaugeType::Digital, 20, 4, 4, 2);
    add("Air temp", GaugeType::Digital, 20, 6, 4, 2);
    add("TPS", GaugeType::HBar, 0, 8, 8, 2);
    add("Knock", GaugeType::HBar, 8, 8, 8, 2);
    add("Ignition", GaugeType::Digital, 0, 10, 4, 2);
    add("Injection", GaugeType::Digital, 4, 10, 4, 2);
    add("Trim", GaugeType::Digital, 8, 10, 4, 2);
    add("Engine running", GaugeType::Lamp, 16, 8, 2, 2);
    add("Closed loop", GaugeType::Lamp, 18, 8, 2, 2);
    add("Limiter", GaugeType::Lamp, 20, 8, 2, 2);
    return l;
}
