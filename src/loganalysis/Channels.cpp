#include "loganalysis/Channels.h"

#include <muParser.h>

#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The rows before which a gap lies, as a flag per row.
std::vector<char> GapFlags(const LogData& log)
{
    std::vector<char> gap(static_cast<std::size_t>(log.RowCount()), 0);
    for (int g : log.gapsBefore)
        if (g >= 0 && g < log.RowCount())
            gap[g] = 1;
    return gap;
}

std::vector<double> TimeShift(const LogData& log, const std::vector<double>& x, double shift)
{
    const int n = log.RowCount();
    const std::vector<char> gap = GapFlags(log);
    std::vector<double> out(static_cast<std::size_t>(n), kNaN);
    int k = 0;  // the first row at or after the wanted time
    for (int i = 0; i < n; ++i) {
        const double t = log.time[i] + shift;
        if (shift < 0)
            k = std::min(k, i);
        while (k < n && log.time[k] < t) ++k;
        if (k >= n)
            continue;
        if (log.time[k] == t) {
            out[i] = x[k];
            continue;
        }
        if (k == 0 || gap[k])
            continue;  // no row before it, or a gap between
        const double t0 = log.time[k - 1], t1 = log.time[k];
        if (!(t1 > t0))
            continue;
        out[i] = x[k - 1] + (x[k] - x[k - 1]) * (t - t0) / (t1 - t0);
    }
    return out;
}

std::vector<double> RowShift(const LogData& log, const std::vector<double>& x, int shift)
{
    const int n = log.RowCount();
    const std::vector<char> gap = GapFlags(log);
    std::vector<double> out(static_cast<std::size_t>(n), kNaN);
    for (int i = 0; i < n; ++i) {
        const int j = i + shift;
        if (j < 0 || j >= n)
            continue;
        bool across = false;
        for (int k = std::min(i, j) + 1; k <= std::max(i, j) && !across; ++k) across = gap[k];
        if (!across)
            out[i] = x[j];
    }
    return out;
}

std::vector<double> Rate(const LogData& log, const std::vector<double>& x)
{
    const int n = log.RowCount();
    const std::vector<char> gap = GapFlags(log);
    std::vector<double> out(static_cast<std::size_t>(n), kNaN);
    for (int i = 1; i < n; ++i) {
        const double dt = log.time[i] - log.time[i - 1];
        if (!gap[i] && dt > 0)
            out[i] = (x[i] - x[i - 1]) / dt;
    }
    return out;
}

std::vector<double> Smooth(const LogData& log, const std::vector<double>& x, int rows)
{
    const int n = log.RowCount();
    const std::vector<char> gap = GapFlags(log);
    std::vector<double> out(static_cast<std::size_t>(n), kNaN);
    int start = 0;  // the first row since the last gap
    for (int i = 0; i < n; ++i) {
        if (gap[i])
            start = i;
        double sum = 0;
        int count = 0;
        for (int j = std::max(start, i - rows + 1); j <= i; ++j)
            if (std::isfinite(x[j])) {
                sum += x[j];
                ++count;
            }
        if (count > 0)
            out[i] = sum / count;
    }
    return out;
}

// The expression with its shifts and functions replaced by names of
// series made for them, each name as long as what it replaces, so that
// muparser's positions are the tuner's.
struct Prepared {
    std::string text;
    std::vector<std::pair<std::string, std::vector<double>>> series;
};

QString ErrorAt(int position, const QString& message)
{
    return QStringLiteral("at %1: %2").arg(position + 1).arg(message);
}

}  // namespace

const QStringList& ChannelSet::ColumnNames()
{
    static const QStringList names = {
        QStringLiteral("Time"),     QStringLiteral("RPM"),       QStringLiteral("MAP"),
        QStringLiteral("TPS"),      QStringLiteral("MAT"),       QStringLiteral("WT"),
        QStringLiteral("AuxT"),     QStringLiteral("AFR"),       QStringLiteral("Knock"),
        QStringLiteral("Idle"),     QStringLiteral("MVSS"),      QStringLiteral("SVSS"),
        QStringLiteral("Batt"),     QStringLiteral("Trim"),      QStringLiteral("Inj"),
        QStringLiteral("Ign"),      QStringLiteral("Wastegate"), QStringLiteral("AdvMetric"),
        QStringLiteral("Gear"),     QStringLiteral("VVT1"),      QStringLiteral("VVT1Set"),
        QStringLiteral("VVT1Duty"), QStringLiteral("VVT2"),      QStringLiteral("VVT2Set"),
        QStringLiteral("VVT2Duty"),
    };
    return names;
}

int ChannelSet::ColumnOf(const QString& name)
{
    return static_cast<int>(ColumnNames().indexOf(name));
}

ChannelSet::ChannelSet(const LogData& log) : log_(log) { }
ChannelSet::~ChannelSet() = default;

const std::vector<double>& ChannelSet::Column(int c) const
{
    auto it = columns_.find(c);
    if (it != columns_.end())
        return it->second;
    std::vector<double> v(static_cast<std::size_t>(log_.RowCount()));
    for (int i = 0; i < log_.RowCount(); ++i) v[i] = log_.Value(c, i);
    return columns_.emplace(c, std::move(v)).first->second;
}

QStringList ChannelSet::Names() const
{
    QStringList names = ColumnNames();
    for (const auto& [name, values] : channels_) names << name;
    return names;
}

const std::vector<double>* ChannelSet::Values(const QString& name) const
{
    const int c = ColumnOf(name);
    if (c >= 0)
        return &Column(c);
    for (const auto& [n, values] : channels_)
        if (n == name)
            return &values;
    return nullptr;
}

bool ValidChannelName(const QString& name, const ChannelSet& set, QString* error)
{
    const QRegularExpression ident(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    if (!ident.match(name).hasMatch()) {
        *error = QStringLiteral("\"%1\" is no name: a letter, then letters, digits or _").arg(name);
        return false;
    }
    if (set.Values(name)) {
        *error = QStringLiteral("\"%1\" is taken").arg(name);
        return false;
    }
    mu::Parser p;
    const auto& functions = p.GetFunDef();
    if (functions.count(name.toStdString()) || name == QLatin1String("ddt")
        || name == QLatin1String("smooth") || name == QLatin1String("_pi")
        || name == QLatin1String("_e")) {
        *error = QStringLiteral("\"%1\" is a function's name").arg(name);
        return false;
    }
    return true;
}

namespace {

// Replaces X@-0.2s, X[-1], ddt(X) and smooth(X, N) by series; false with
// *error at the place that is wrong. The patterns are made per call: a log
// opening on a worker makes its channels while the window's thread may make
// others.
bool Prepare(const QString& expression, const ChannelSet& set, Prepared* out, QString* error)
{
    const QRegularExpression shiftTime(
        QStringLiteral("([A-Za-z][A-Za-z0-9_]*)@([+-]?[0-9]*\\.?[0-9]+)s"));
    const QRegularExpression shiftRow(
        QStringLiteral("([A-Za-z][A-Za-z0-9_]*)\\[\\s*([+-]?[0-9]+)\\s*\\]"));
    const QRegularExpression rate(
        QStringLiteral("\\bddt\\s*\\(\\s*([A-Za-z][A-Za-z0-9_]*)\\s*\\)"));
    const QRegularExpression smooth(
        QStringLiteral("\\bsmooth\\s*\\(\\s*([A-Za-z][A-Za-z0-9_]*)\\s*,\\s*([0-9]+)\\s*\\)"));
    QString text = expression;
    int made = 0;
    auto replace = [&](const QRegularExpression& re, auto make) {
        for (QRegularExpressionMatch m = re.match(text); m.hasMatch(); m = re.match(text)) {
            const QString name = m.captured(1);
            const std::vector<double>* x = set.Values(name);
            if (!x) {
                *error = ErrorAt(static_cast<int>(m.capturedStart(1)),
                                 QStringLiteral("unknown name \"%1\"").arg(name));
                return false;
            }
            QString why;
            std::vector<double> series;
            if (!make(m, *x, &series, &why)) {
                *error = ErrorAt(static_cast<int>(m.capturedStart(0)), why);
                return false;
            }
            // A name of the same length as what it replaces.
            QString id = QStringLiteral("_%1").arg(made++);
            const int length = static_cast<int>(m.capturedLength(0));
            if (id.size() > length) {
                *error = ErrorAt(static_cast<int>(m.capturedStart(0)),
                                 QStringLiteral("too many shifts and functions"));
                return false;
            }
            id = id.leftJustified(length, QLatin1Char('_'));
            text.replace(m.capturedStart(0), length, id);
            out->series.emplace_back(id.toStdString(), std::move(series));
        }
        return true;
    };
    const LogData& log = set.Log();
    if (!replace(smooth, [&](const QRegularExpressionMatch& m, const std::vector<double>& x,
                             std::vector<double>* s, QString* why) {
            const int rows = m.captured(2).toInt();
            if (rows < 1 || rows > 100000) {
                *why = QStringLiteral("smooth takes 1 to 100000 rows");
                return false;
            }
            *s = Smooth(log, x, rows);
            return true;
        }))
        return false;
    if (!replace(rate, [&](const QRegularExpressionMatch&, const std::vector<double>& x,
                           std::vector<double>* s, QString*) {
            *s = Rate(log, x);
            return true;
        }))
        return false;
    if (!replace(shiftTime, [&](const QRegularExpressionMatch& m, const std::vector<double>& x,
                                std::vector<double>* s, QString* why) {
            const double shift = m.captured(2).toDouble();
            if (!std::isfinite(shift) || std::abs(shift) > 3600) {
                *why = QStringLiteral("a time shift of at most an hour");
                return false;
            }
            *s = TimeShift(log, x, shift);
            return true;
        }))
        return false;
    if (!replace(shiftRow, [&](const QRegularExpressionMatch& m, const std::vector<double>& x,
                               std::vector<double>* s, QString* why) {
            const int shift = m.captured(2).toInt();
            if (std::abs(shift) > 100000) {
                *why = QStringLiteral("a row shift of at most 100000");
                return false;
            }
            *s = RowShift(log, x, shift);
            return true;
        }))
        return false;
    out->text = text.toStdString();
    return true;
}

}  // namespace

std::vector<double> ChannelSet::Evaluate(const QString& expression, QString* error) const
{
    if (expression.trimmed().isEmpty()) {
        *error = QStringLiteral("no expression");
        return {};
    }
    Prepared prepared;
    if (!Prepare(expression, *this, &prepared, error))
        return {};
    const int n = log_.RowCount();
    try {
        mu::Parser p;
        // One slot a name; only the names the expression uses are filled.
        std::vector<double> store;
        const QStringList names = Names();
        store.resize(static_cast<std::size_t>(names.size() + prepared.series.size()));
        for (int k = 0; k < names.size(); ++k) p.DefineVar(names[k].toStdString(), &store[k]);
        for (std::size_t k = 0; k < prepared.series.size(); ++k)
            p.DefineVar(prepared.series[k].first, &store[names.size() + k]);
        p.SetExpr(prepared.text);
        std::vector<std::pair<double*, const std::vector<double>*>> used;
        for (const auto& [name, pointer] : p.GetUsedVar()) {
            const QString qname = QString::fromStdString(name);
            const std::vector<double>* values = Values(qname);
            for (const auto& [id, series] : prepared.series)
                if (id == name)
                    values = &series;
            if (values)
                used.emplace_back(pointer, values);
        }
        std::vector<double> out(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            for (const auto& [slot, values] : used) *slot = (*values)[i];
            const double v = p.Eval();
            out[i] = std::isfinite(v) ? v : kNaN;
        }
        error->clear();
        return out;
    } catch (const mu::Parser::exception_type& e) {
        const int pos = static_cast<int>(e.GetPos());
        QString message = QString::fromStdString(e.GetMsg());
        // muparser names an unknown variable "Unexpected token"; say so.
        if (e.GetCode() == mu::ecUNASSIGNABLE_TOKEN)
            message =
                QStringLiteral("unknown name \"%1\"").arg(QString::fromStdString(e.GetToken()));
        *error = ErrorAt(std::max(0, pos), message);
        return {};
    }
}

std::vector<char> ChannelSet::Filter(const QString& expression, QString* error) const
{
    if (expression.trimmed().isEmpty()) {
        error->clear();
        return std::vector<char>(static_cast<std::size_t>(log_.RowCount()), 1);
    }
    const std::vector<double> v = Evaluate(expression, error);
    if (!error->isEmpty())
        return {};
    std::vector<char> keep(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) keep[i] = std::isfinite(v[i]) && v[i] != 0.0;
    return keep;
}

bool ChannelSet::Add(const ChannelDef& channel, QString* error)
{
    if (!ValidChannelName(channel.name, *this, error))
        return false;
    std::vector<double> values = Evaluate(channel.expression, error);
    if (!error->isEmpty())
        return false;
    channels_.emplace_back(channel.name, std::move(values));
    return true;
}

void ChannelSet::AddLogChannels()
{
    for (const LogChannel& c : log_.channels) {
        if (Values(c.name))
            continue;
        std::vector<double> values(static_cast<std::size_t>(log_.RowCount()), kNaN);
        std::copy_n(c.values.begin(), std::min(values.size(), c.values.size()), values.begin());
        channels_.emplace_back(c.name, std::move(values));
    }
}

bool ChannelSet::AddAll(const std::vector<ChannelDef>& channels, QString* error)
{
    for (const ChannelDef& c : channels)
        if (!Add(c, error)) {
            *error = QStringLiteral("%1: %2").arg(c.name, *error);
            return false;
        }
    return true;
}

std::vector<ChannelDef> ParseChannelText(const QString& text, QString* error)
{
    std::vector<ChannelDef> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // "==" is a comparison, not the channel's name.
        if (eq <= 0 || line.mid(eq, 2) == QLatin1String("==")) {
            *error = QStringLiteral("line %1 is not NAME = EXPRESSION").arg(n + 1);
            return {};
        }
        out.push_back({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    error->clear();
    return out;
}

namespace {

const QString kChannelsKey = QStringLiteral("LogAnalysis/Channels");
const QString kFilterKey = QStringLiteral("LogAnalysis/Filter");

}  // namespace

ChannelLibrary ChannelLibrary::Load()
{
    QSettings settings;
    return {settings.value(kChannelsKey).toString(), settings.value(kFilterKey).toString()};
}

void ChannelLibrary::Save() const
{
    QSettings settings;
    settings.setValue(kChannelsKey, channels);
    settings.setValue(kFilterKey, filter);
}

std::vector<ChannelDef> ChannelLibrary::Channels() const
{
    QString error;
    return ParseChannelText(channels, &error);
}

void ComputeChannels(LogData* log, const std::vector<ChannelDef>& channels, QString* error)
{
    log->channels.clear();
    if (error)
        error->clear();
    if (channels.empty())
        return;
    ChannelSet set(*log);
    std::vector<LogChannel> made;
    for (const ChannelDef& c : channels) {
        QString why;
        if (!set.Add(c, &why)) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(c.name, why);
            break;
        }
        const std::vector<double>& v = *set.Values(c.name);
        LogChannel channel{c.name, std::vector<float>(v.size())};
        std::transform(v.begin(), v.end(), channel.values.begin(),
                       [](double x) { return static_cast<float>(x); });
        made.push_back(std::move(channel));
    }
    log->channels = std::move(made);
}

int ColumnOfName(const LogData& log, const QString& name)
{
    const int c = ChannelSet::ColumnOf(name);
    if (c >= 0)
        return c;
    for (std::size_t k = 0; k < log.channels.size(); ++k)
        if (log.channels[k].name == name)
            return kLogColumns + static_cast<int>(k);
    return -1;
}
