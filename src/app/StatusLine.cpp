/*
 * Turns link flags and counts into the wording shown to the user. The functions keep no state and
 * depend only on their arguments, so they can be called at every refresh.
 */
#include "app/StatusLine.h"

#include "mirror/EcuMirror.h"

QString StatusText(std::uint32_t linkFlags, int pendingCount)
{
    // Integer division drops the fraction: 2048 pending of 8192 gives 75, and a single pending
    // byte already gives 100.
    const int percent = 100 - (pendingCount * 100 / kImageSize);
    const QString p = QString::number(percent);
    if ((linkFlags & PortOpen) == 0)
        return QStringLiteral("No port open");
    if ((linkFlags & EcuResponding) == 0)
        return QStringLiteral("No ECU connected");
    // Both early returns are behind us, so PortOpen and EcuResponding are set here. The cases
    // compare the whole value; a further flag bit leads to the default, which shows the flags in
    // hexadecimal.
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

// The leading dash joins the text to the status line it is appended to.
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
