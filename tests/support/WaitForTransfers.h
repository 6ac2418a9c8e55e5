// WaitForTransfers: a direct transfer (a Learn, the injector test, the
// override words) returns to the event loop at once; this runs the event loop
// until no transfer holds the line any more. Header-only.
#pragma once

#include "link/ECUBridge.h"

#include <QCoreApplication>
#include <QEventLoop>

inline void WaitForTransfers(TBigECU& ecu)
{
    while (ecu.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
