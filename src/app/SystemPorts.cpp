#include "app/SystemPorts.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

namespace {

bool IsFixedComName(const QString& name)
{
    static const QRegularExpression com(QStringLiteral("^COM([1-9]|1[0-6])$"));
    return com.match(name).hasMatch();
}

}  // namespace

QStringList OtherPortNames(const QString& extra)
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports) {
#ifdef Q_OS_WIN
        const QString name = port.portName();
#else
        const QString name = port.systemLocation();
#endif
        if (!IsFixedComName(name) && !names.contains(name))
            names << name;
    }
    names.sort();
    if (!extra.isEmpty() && !IsFixedComName(extra) && !names.contains(extra))
        names << extra;
    return names;
}
