/*
 * Works out which serial ports to offer besides the fixed COM items, and how to caption them. The
 * one-argument OtherPortNames asks the system and hands the names to the two-argument one, which
 * filters and orders them without any system call.
 */
#include "app/SystemPorts.h"

#include "link/ModbusDriver.h"

#include <QSerialPortInfo>

namespace {

// "COM1".."COM16", or the device one of them opens.
bool IsFixedComPort(const QString& name)
{
    // Comparing devices as well as names catches a fixed port reported under its device path.
    const QString device = DevicePathForPort(name);
    for (int n = 1; n <= 16; ++n) {
        const QString com = QStringLiteral("COM%1").arg(n);
        if (name == com || device == DevicePathForPort(com))
            return true;
    }
    return false;
}

}  // namespace

QStringList OtherPortNames(const QStringList& reported, const QString& extra)
{
    QStringList names;
    for (const QString& name : reported)
        if (!IsFixedComPort(name) && !names.contains(name))
            names << name;
    // Sorting comes before extra is added, so a port that only the command line names stands last.
    // The order is by character: ttyUSB10 precedes ttyUSB2.
    names.sort();
    if (!extra.isEmpty() && !IsFixedComPort(extra) && !names.contains(extra))
        names << extra;
    return names;
}

// Accepts a port name or a device path; the first match ends the search, even if its maker is
// empty too.
QString PortDescription(const QString& name)
{
    const QString device = DevicePathForPort(name);
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports) {
        if (port.portName() != name && port.systemLocation() != device)
            continue;
        // A built-in port describes itself by its driver's generic name at
        // best; an adaptor by its product, or by its maker.
        if (!port.description().isEmpty())
            return port.description();
        return port.manufacturer();
    }
    return {};
}

QString PortCaption(const QString& name, const QString& description)
{
    // Avoids a caption such as "COM20 (COM20)".
    if (description.isEmpty() || description == name)
        return name;
    return QStringLiteral("%1 (%2)").arg(name, description);
}

QStringList OtherPortNames(const QString& extra)
{
    QStringList reported;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports) {
#ifdef Q_OS_WIN
        reported << port.portName();
#else
        reported << port.systemLocation();
#endif
    }
    return OtherPortNames(reported, extra);
}
