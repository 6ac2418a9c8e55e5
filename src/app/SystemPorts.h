// SystemPorts: the serial ports the operating system reports that are not
// among the fixed "COM1".."COM16" items (USB adapters, for example), by the
// name the port is opened with. A reported device that one of those items
// already opens ("/dev/ttyS0" is "COM1" outside Windows) is not listed again.
#pragma once

#include <QStringList>

// extra (a port given on the command line, may be empty) is listed too when
// it is not already one of them.
QStringList OtherPortNames(const QString& extra);

// The same for the names the system reported.
QStringList OtherPortNames(const QStringList& reported, const QString& extra);

// What the system calls the device a port name opens ("FT232R USB UART" for
// a USB adaptor); empty when it says nothing of it.
QString PortDescription(const QString& name);

// A port as the tuner reads it: the name, with the system's description of
// the device where it gives one ("/dev/ttyUSB0 (FT232R USB UART)");
// description is what PortDescription gives.
QString PortCaption(const QString& name, const QString& description);
