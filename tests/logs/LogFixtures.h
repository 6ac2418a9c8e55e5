// Small synthetic logs for the log tests: rows of the columns that matter,
// written out as the data log writes them.
#pragma once

#include "monitor/DataLog.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

struct LogRow {
    double time = 0.0;
    int rpm = 2500;
    int map = 60;
    int tps = 20;
    int water = 85;
    double afr = 14.7;  // NaN: "-"
    int trim = 0;
    double inj = 2.8667;  // ms; 0: the fuel cut off
    bool silent = false;  // the nineteen-dash line instead
};

// One line of 25 values; comma = the regional decimal comma in the columns
// that use it (time, injection, cam angles).
inline QByteArray LogLineOf(const LogRow& r, bool comma = false, bool cams = false)
{
    if (r.silent)
        return SilentLogLine();
    auto regional = [&](QString s) {
        if (comma)
            s.replace(QLatin1Char('.'), QLatin1Char(','));
        return s;
    };
    QStringList f;
    f << regional(QString::number(r.time, 'g', 15)) << QString::number(r.rpm)
      << QString::number(r.map) << QString::number(r.tps) << QStringLiteral("25")
      << QString::number(r.water) << QStringLiteral("-")
      << (std::isnan(r.afr) ? QStringLiteral("-") : QString::number(r.afr, 'f', 1))
      << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("50") << QStringLiteral("50")
      << QStringLiteral("13.8") << QString::number(r.trim)
      << regional(QString::number(r.inj, 'g', 6)) << QStringLiteral("24.4") << QStringLiteral("-")
      << QStringLiteral("-") << QStringLiteral("-");
    if (cams)
        f << regional(QStringLiteral("-3.50")) << QStringLiteral("4") << QStringLiteral("45")
          << regional(QStringLiteral("12.00")) << QStringLiteral("12") << QStringLiteral("0");
    else
        for (int i = 0; i < 6; ++i) f << QStringLiteral("-");
    return (f.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toLatin1();
}

inline QByteArray LogOf(const std::vector<LogRow>& rows, bool comma = false)
{
    QByteArray bytes = LogHeader();
    for (const LogRow& r : rows) bytes += LogLineOf(r, comma);
    return bytes;
}

inline QString WriteBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

// A steady stretch: n rows 0.1 s apart from t0 at one place and mixture.
inline std::vector<LogRow> Steady(int n, LogRow r, double t0 = 0.0)
{
    std::vector<LogRow> rows;
    for (int i = 0; i < n; ++i) {
        r.time = t0 + 0.1 * i;
        rows.push_back(r);
    }
    return rows;
}
