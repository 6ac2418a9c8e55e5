// PortAccess: when a serial device would not open because this user may not
// use it, says so and what to do. On Linux a serial device belongs to a group
// (usually "dialout") whose members may read and write it; joining that group
// takes effect at the next log-in. The status line's tooltip, the start-up
// dialogue and ostrel-cli add this advice to their "could not be opened" text.
#pragma once

#include <QString>

// What the system says about this user and one device.
struct DeviceAccess {
    bool denied = false;           // the device exists and this user may not read and write it
    QString user;                  // this user's login name
    QString group;                 // the name of the group that owns the device, if it has one
    bool groupIsRoot = false;      // the device belongs to the administrators' group
    bool groupMayUse = false;      // the device's mode lets its group read and write it
    bool listedInGroup = false;    // the group database lists this user in that group
    bool sessionHasGroup = false;  // this program already runs with that group's rights
};

// Asks the system about devicePath (a path such as /dev/ttyUSB0). Only on
// Linux, and only for a device that exists, can denied come back true.
DeviceAccess ProbeDeviceAccess(const QString& devicePath);

// The advice for a device this user may not use; empty when access is not
// denied. One paragraph, no line breaks (ostrel-cli prints it on one line).
QString PermissionAdvice(const QString& devicePath, const DeviceAccess& access);

// problem ("COM1 could not be opened: Permission denied"), followed by the
// advice when this user may not use devicePath.
QString WithPermissionAdvice(const QString& problem, const QString& devicePath);
