/*
 * Keeps a log's numbered time marks in a text file beside the log. AppendMarker adds a line per
 * call, ReadMarkers parses the lines and sorts them by time, and ClearMarkers removes the file.
 * They share no state but the path that MarkerFileOf makes.
 */
#include "loganalysis/Markers.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cmath>

QString MarkerFileOf(const QString& logPath) { return logPath + QStringLiteral(".markers"); }

std::vector<Marker> ReadMarkers(const QString& logPath)
{
    std::vector<Marker> out;
    QFile f(MarkerFileOf(logPath));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // At most 1 MiB is read, which bounds the memory used.
    const QByteArray bytes = f.read(1 << 20);
    for (const QByteArray& raw : bytes.split('\n')) {
        const QList<QByteArray> parts = raw.trimmed().split(' ');
        if (parts.size() != 2)
            continue;
        bool okT = false, okN = false;
        const double t = parts[0].toDouble(&okT);
        const int n = parts[1].toInt(&okN);
        if (okT && okN && std::isfinite(t) && t >= 0)
            out.push_back({t, n});
    }
    // The stable sort keeps marks of equal time in the order written.
    std::stable_sort(out.begin(), out.end(),
                     [](const Marker& a, const Marker& b) { return a.time < b.time; });
    return out;
}

QString AppendMarker(const QString& logPath, const Marker& marker)
{
    QFile f(MarkerFileOf(logPath));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return QStringLiteral("Cannot write file \"%1\". %2")
            .arg(QDir::toNativeSeparators(f.fileName()), f.errorString());
    }
    const QByteArray line =
        QByteArray::number(marker.time, 'f', 3) + ' ' + QByteArray::number(marker.number) + '\n';
    // The flush brings out errors that buffering would hide until the file closes.
    if (f.write(line) != line.size() || !f.flush())
        return QStringLiteral("Cannot write file \"%1\". %2")
            .arg(QDir::toNativeSeparators(f.fileName()), f.errorString());
    return {};
}

void ClearMarkers(const QString& logPath) { QFile::remove(MarkerFileOf(logPath)); }
