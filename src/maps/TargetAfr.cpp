/*
 * Reads the target air/fuel table and its related settings from the mirror and turns them into
 * label texts, a graph axis, one sensing warning per RPM column and an interpolated set point.
 * Ratios are passed as whole tenths, so 147 means 14.7. AfrColumnCheckOf gathers a column's inputs
 * from the mirror and AfrWarningText judges them from that struct alone. No state is kept between
 * calls.
 */
#include "maps/TargetAfr.h"

#include "maps/MapModel.h"

#include <algorithm>

int OxygenSensorType(const EcuMirror& mirror) { return mirror.Byte(kOxygenSensorTypeOffset); }

int AfrTarget(const EcuMirror& mirror, int cell) { return mirror.Byte(kAfrTableOffset + cell); }

AfrSensingRange SensingRangeOf(int sensorType)
{
    switch (sensorType) {
    case 1:  // "OEM, narrow band"
        return {140, 155};
    case 3:  // "Bosch Wideband (0-1V)"
        return {110, 170};
    case 4:  // "Zeitronix (0.4-3V)"
        return {100, 190};
    default:  // "None", "UEGO 0-3V", "UEGO 0-5V on spare input", "Zeitronix on spare input"
        return {100, 200};
    }
}

QString AfrText(int tenths)
{
    return QStringLiteral("%1.%2").arg(tenths / 10, 2, 10, QChar(' ')).arg(tenths % 10);
}

int ParseAfrText(const QString& text)
{
    // A blank in a digit place fails here, so a half-typed entry yields -1 instead of a wrong
    // number.
    if (text.size() < 4 || !text[0].isDigit() || !text[1].isDigit() || !text[3].isDigit())
        return -1;
    const auto digit = [&](int i) { return text[i].unicode() - '0'; };
    if (digit(0) > 9 || digit(1) > 9 || digit(3) > 9)  // other scripts' digits
        return -1;
    // "14.7" gives 100 + 40 + 7 = 147; "26.3" gives 263 and is cut to 255.
    return std::min(digit(0) * 100 + digit(1) * 10 + digit(3), 255);
}

namespace {

QString Pad(int x)
{
    if (x >= 100)
        return QString::number(x);
    return (x < 10 ? QStringLiteral("  ") : QStringLiteral(" ")) + QString::number(x);
}

}  // namespace

QString LoadRowText(int maxMap, int row)
{
    static const char* const kTps[kAfrRows] = {"  0% (TPS =   0%)", " 25% (TPS =  25%)",
                                               " 50% (TPS =  50%)", " 75% (TPS =  75%)",
                                               "100% (TPS = 100%)"};
    static const char* const kPercent[kAfrRows] = {"  0%", " 25%", " 50%", " 75%", "100%"};
    row = std::clamp(row, 0, kAfrRows - 1);
    if (maxMap == 0)
        return QString::fromLatin1(kTps[row]);
    if (row == 0)
        return QStringLiteral("  0% (MAP =    0 kPa)");
    // With a maximum of 250 kPa, rows 1 to 4 read 62, 125, 187 and 250; the division drops the
    // fraction.
    return QString::fromLatin1(kPercent[row]) + QStringLiteral(" (MAP = ") + Pad(maxMap * row / 4)
           + QStringLiteral(" kPa)");
}

QString OpenLoopNoteText(int maxMap, int openLoopLoad)
{
    return QStringLiteral("NOTE: Currently set to run open loop above ")
           + QString::number(openLoopLoad)
           + (maxMap != 0 ? QStringLiteral(" kPa") : QStringLiteral("% TPS"));
}

AfrLoadAxis AfrLoadAxisFor(int loadScale)
{
    const int s = loadScale > 200 ? 25 : loadScale > 150 ? 20 : 10;
    const int m = std::max(loadScale, 1);
    // Rounds up so the axis covers the whole scale: 105 gives 11 steps of 10 and ends at 110, 250
    // gives 10 steps of 25.
    return {s, (m + s - 1) / s};
}

QString AfrWarningText(const AfrColumnCheck& c)
{
    static const char* const kRowLoad[kAfrRows] = {"0%", "25%", "50%", "75%", "100%"};
    const QString prefix = QStringLiteral("Warning: ") + QString::number(2 * c.column + 1)
                           + QStringLiteral("000 RPM, ");
    // Both limits count as outside: with 140..155, the values 140 and 155 warn while 141 to 154
    // pass.
    const auto warn = [&](const QString& where, int v) -> QString {
        if (v <= c.range.lower)
            return prefix + where + QStringLiteral(", setpoint richer than can be sensed");
        if (v >= c.range.upper)
            return prefix + where + QStringLiteral(", setpoint leaner than can be sensed");
        return {};
    };
    const auto rowText = [&](int k) { return QString::fromLatin1(kRowLoad[k]) + " load"; };

    const int m = c.loadScale;
    const int* d = c.setPoints;
    // Row 0 is tested whatever the open-loop load is. The first finding ends the check, so a
    // column reports at most one problem, the one at the lowest load.
    if (const QString w = warn(rowText(0), d[0]); !w.isEmpty())
        return w;
    for (int k = 1; k < kAfrRows; ++k) {
        const int rowLoad = m * k / 4;
        if (c.openLoopLoad < rowLoad) {
            // The engine leaves closed loop inside this quarter: the set point
            // it runs at the open-loop load is interpolated.
            const double quarter = m / 4.0;
            // Scale 100 and open-loop load 60 stop at k = 3: part is (60 - 50) / 25 = 0.4, and set
            // points 147 and 130 give 147 - 7 = 140. Rows from k upwards are not judged
            // themselves.
            const double part = (c.openLoopLoad - (k - 1) * quarter) / quarter;
            const int h = RoundHalfEven(part * (d[k] - d[k - 1])) + d[k - 1];
            return warn(QStringLiteral("max closed loop load"), h);
        }
        if (const QString w = warn(rowText(k), d[k]); !w.isEmpty())
            return w;
    }
    return {};
}

AfrColumnCheck AfrColumnCheckOf(const EcuMirror& mirror, int column)
{
    AfrColumnCheck c;
    c.column = column;
    c.loadScale = LoadFullScale(mirror);
    c.openLoopLoad = OpenLoopLoad(mirror);
    c.range = SensingRangeOf(OxygenSensorType(mirror));
    // Cells run along a load row first: row 2 of column 3 is cell 2 x 4 + 3 = 11.
    for (int row = 0; row < kAfrRows; ++row)
        c.setPoints[row] = AfrTarget(mirror, row * kAfrColumns + column);
    return c;
}

int AfrTargetAt(const EcuMirror& mirror, int rpm, int load, int loadScale)
{
    static constexpr int kBreakpoints[kAfrColumns] = {1000, 3000, 5000, 7000};
    // These starting values serve speeds below 1000 RPM, which use the first column alone.
    int c = 0;
    double d = 0.0;
    if (rpm >= kBreakpoints[kAfrColumns - 1]) {
        // From 7000 RPM up, the last pair of columns with full weight on its right one holds the
        // 7000 RPM value, and c + 1 stays inside the table.
        c = kAfrColumns - 2;
        d = 1.0;
    } else if (rpm >= kBreakpoints[0]) {
        while (rpm >= kBreakpoints[c + 1]) ++c;
        // 4000 RPM lies between columns 1 and 2, so d = 1000 / 2000 = 0.5.
        d = double(rpm - kBreakpoints[c]) / (kBreakpoints[c + 1] - kBreakpoints[c]);
    }
    // The load is kept on the table: at or above full scale row 4 alone decides.
    const double f = std::clamp(load * 4.0 / std::max(loadScale, 1), 0.0, 4.0);
    // Load 60 of 100 gives f = 2.4: row 2 with weight 0.6 and row 3 with 0.4.
    const int g = std::min(static_cast<int>(f), kAfrRows - 1);
    const double e = f - g;
    const auto t = [&](int row, int col) { return AfrTarget(mirror, row * kAfrColumns + col); };
    const auto alongRpm = [&](int row) { return t(row, c) * (1 - d) + t(row, c + 1) * d; };
    // At full scale g is 4 and there is no row above; e is 0 then, so the 0.0 adds nothing.
    const double upper = g + 1 < kAfrRows ? alongRpm(g + 1) : 0.0;
    return RoundHalfEven(alongRpm(g) * (1 - e) + e * upper);
}
