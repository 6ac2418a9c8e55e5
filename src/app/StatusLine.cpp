/*
 * Builds the status line's texts from plain values: link flags, counts, a path and a time. The
 * functions keep no state.
 */
#include "app/StatusLine.h"

#include "mirror/EcuMirror.h"

#include <algorithm>

QString StatusText(std::uint32_t linkFlags, int pendingCount)
{
    // The division drops the fraction, so the percentage rounds up: 100 can show while a few bytes
    // are still pending. All kImageSize bytes pending gives 0.
    const int percent = 100 - (pendingCount * 100 / kImageSize);
    const QString p = QString::number(percent);
    if ((linkFlags & PortOpen) == 0)
        return QStringLiteral("No port open");
    if ((linkFlags & EcuResponding) == 0)
        return QStringLiteral("No ECU connected");
    // Both link bits are set from here on, so the cases differ only in pending reads and writes.
    // Any further bit lands in the default, which shows the flags in hex.
    switch (linkFlags) {
    case PortOpen | EcuResponding:
        return QStringLiteral("ECU connected");
    case PortOpen | EcuResponding | ReadsPending:
        return QStringLiteral("Reading settings (") + p + QStringLiteral("%)");
    case PortOpen | EcuResponding | WritesPending:
        return QStringLiteral("Updating settings (") + p + QStringLiteral("%)");
    case PortOpen | EcuResponding | ReadsPending | WritesPending:
        return QStringLiteral("Reading/writing settings (") + p + QStringLiteral("%)");
    default:
        return QStringLiteral("??? ")
               + QString::number(linkFlags, 16).toUpper().rightJustified(2, u'0');
    }
}

QString EcuInfoText(std::uint32_t linkFlags, int ecuVersion)
{
    if ((linkFlags & EcuResponding) == 0)
        return {};
    return QStringLiteral("Vardex v") + QString::number(ecuVersion);
}

// The leading dash makes this a tail for another message.
QString UndoNotTakenBackText(int settings)
{
    return settings == 1
               ? QStringLiteral(" - 1 setting could not be taken back (its earlier value was "
                                "never read from the ECU); it is read again")
               : QStringLiteral(" - %1 settings could not be taken back (their earlier values "
                                "were never read from the ECU); they are read again")
                     .arg(settings);
}

QString EditWhileReadingText()
{
    return QStringLiteral(
        " - that setting is being read from the ECU; change it when the read is done");
}

QString LoggingText(const QString& path, std::uint32_t elapsedMs, int lines)
{
    // Whole seconds, cut off: 59,999 ms is "59 s", 125,000 ms is "2 min 5 s" and 3,725,000 ms is
    // "1 h 2 min".
    const std::uint32_t seconds = elapsedMs / 1000;
    QString time;
    if (seconds < 60)
        time = QStringLiteral("%1 s").arg(seconds);
    else if (seconds < 3600)
        time = QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    else
        time = QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60);
    // Thousands grouped with commas, as the program's other texts write
    // numbers, whatever the system's language.
    QString count = QString::number(lines);
    // Working from the right keeps the remaining positions valid: 1234567 becomes 1234,567 and
    // then 1,234,567.
    for (int at = count.size() - 3; at > 0; at -= 3) count.insert(at, u',');
    // Without a separator the index is -1, and mid(0) keeps the whole path.
    const int slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    // The four strings go in with a single arg call, so a "%2" within the file name is not taken
    // for a place marker.
    return QStringLiteral("Logging to %1: %2, %3 %4")
        .arg(path.mid(slash + 1), time, count,
             lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
}
