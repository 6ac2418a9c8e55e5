// A data log written while polling the simulated ECU over a real
// pseudo-terminal, read back as a spreadsheet would read it.
#include "link/ECUBridge.h"
#include "monitor/DataLog.h"
#include "sim/EcuSimulator.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A minimal CSV reader: fields separated by commas, double quotes around a
// field protect its commas.
QStringList CsvFields(const QString& line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (QChar c : line) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted) {
            fields << field;
            field.clear();
        } else
            field += c;
    }
    fields << field;
    return fields;
}

TEST(monitor_LogAgainstEcu, EveryLineHas25ColumnsAndSilenceGivesDashLines)
{
    EcuSimulator sim;
    QString error;
    ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
    TBigECU ecu;
    ASSERT_TRUE(ecu.Connect(sim.PtyPath()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drive.csv"));
    DataLog log;
    ASSERT_EQ(log.Start(path), QString());
    for (int poll = 0; poll < 20; ++poll) {
        ecu.PollCycle();
        ASSERT_EQ(log.WriteLogLine(ecu), QString());
    }
    EXPECT_TRUE(ecu.Mirror().Has(EcuResponding));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();  // after the last line's LF
    ASSERT_EQ(lines.size(), 21);
    double previousTime = -1;
    for (int i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(lines[i].endsWith('\r')) << "line " << i;
        const QStringList fields = CsvFields(QString::fromLatin1(lines[i].chopped(1)));
        ASSERT_EQ(fields.size(), 25) << "line " << i << ": " << lines[i].toStdString();
        if (i == 0) {
            EXPECT_EQ(fields[4], QStringLiteral("MAT (\u00B0C)"));
            continue;
        }
        bool ok = false;
        const double time = fields[0].toDouble(&ok);
        EXPECT_TRUE(ok && time >= previousTime) << lines[i].toStdString();
        previousTime = time;
        fields[1].toUInt(&ok);
        EXPECT_TRUE(ok) << "RPM: " << lines[i].toStdString();
    }

    // The third failed live read marks the ECU silent; from then on each
    // poll logs the dash line.
    sim.SetSilent(true);
    for (int poll = 0; poll < 5 && ecu.Mirror().Has(EcuResponding); ++poll) ecu.PollCycle();
    ASSERT_FALSE(ecu.Mirror().Has(EcuResponding));
    ASSERT_EQ(log.WriteLogLine(ecu), QString());
    log.Stop();
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll().endsWith(SilentLogLine()));
}

}  // namespace
