/*
 * Formats raw map values, half-typed entries and axis positions as text. Cell texts have a fixed
 * width, and entry texts keep the decimal point in the same column, so a cell does not shift while
 * digits are typed. LoadAxisIsThrottle picks the unit for the load labels of both views.
 */
#include "maps/MapText.h"

namespace {

QChar Digit(int d) { return QChar(u'0' + d); }

}  // namespace

QString FuelCellText(int raw)
{
    // The largest fuel word gives 43690 µs, so two digits before the point suffice and the text is
    // six characters long.
    const int t = FuelMicros(raw);
    QString s;
    if (t >= 10000)
        s += QString::number(t / 10000);
    else
        s += u' ';
    s += Digit(t / 1000 % 10);
    s += u'.';
    s += Digit(t / 100 % 10);
    s += Digit(t / 10 % 10);
    s += Digit(t % 10);
    return s;
}

QString IgnitionCellText(int raw)
{
    // Raw 50 is 10.0°, the first value with two digits before the point. Below it a second space
    // holds the column.
    QString s = raw < 50 ? QStringLiteral("  ") : QStringLiteral(" ");
    s += QString::number(raw / 5);
    s += u'.';
    s += Digit((raw % 5) * 2);
    s += u' ';
    return s;
}

QString MapCellText(int kind, int raw)
{
    return IsIgnitionMap(kind) ? IgnitionCellText(raw) : FuelCellText(raw);
}

// The point stays at index 3 for ignition and index 2 for fuel, as in the finished cell texts.
// Fuel with slots 1, 2 and 3 filled reads "12.3".
QString EntryText(int kind, const std::array<char, 5>& d, int count)
{
    auto c = [&](int i) { return QChar::fromLatin1(d[i]); };
    QString s;
    if (IsIgnitionMap(kind)) {
        switch (count) {
        case 0:
            s = QStringLiteral("   .");
            break;
        case 1:
            s = QStringLiteral("  ") + c(0) + u'.';
            break;
        default:
            s = QStringLiteral(" ") + c(0) + c(1) + u'.';
            break;
        }
    } else {
        switch (count) {
        case 0:
            s = QStringLiteral("  .");
            break;
        case 1:
            s = QStringLiteral(" ") + c(0) + u'.';
            break;
        case 2:
            s = QString() + c(0) + c(1) + u'.';
            break;
        case 3:
            s = QString() + c(0) + c(1) + u'.' + c(2);
            break;
        default:
            s = QString() + c(0) + c(1) + u'.' + c(2) + c(3);
            break;
        }
    }
    return s;
}

bool LoadAxisIsThrottle(const EcuMirror& mirror, int kind)
{
    // Without a maximum MAP there is no pressure scale to label; the engine's
    // live position falls back to throttle then too.
    if (mirror.Word(kMaxMapOffset) == 0)
        return true;
    const int mode = mirror.Byte(IsIgnitionMap(kind) ? kIgnTuneModeOffset : kFuelTuneModeOffset);
    // A map 2 is labelled in kPa only in mode 9, and a map 1 in throttle only in mode 10.
    return IsMap2(kind) ? mode != 9 : mode == 10;
}

QString LoadHeaderText(const EcuMirror& mirror, int kind, int loadSite)
{
    // The division truncates: site 4 of a 200 kPa scale is 800 / 15, shown as 53.
    if (LoadAxisIsThrottle(mirror, kind))
        return QString::number(loadSite * 100 / 15) + u'%';
    return QString::number(loadSite * mirror.Word(kMaxMapOffset) / 15) + QStringLiteral("kPa");
}

QString RpmHeaderText(int rpmStep, int rpmSite)
{
    return u' ' + QString::number(rpmSite * rpmStep);
}

QString GraphicRpmLabel(int rpmStep, int f)
{
    // Labels are thousands of RPM, placed where the number comes out short. Steps of 500, 250 and
    // 200 reach a whole thousand every 2, 4 and 5 sites; a step of 300 gives "1.5" at site 5.
    switch (rpmStep) {
    case 500:
        return f % 2 == 0 ? QString::number(f / 2) : QString();
    case 250:
        return f % 4 == 0 ? QString::number(f / 4) : QString();
    case 200:
        return f % 5 == 0 ? QString::number(f / 5) : QString();
    default:
        if (f % 5 != 0)
            return {};
        return QString::number(f * rpmStep / 1000.0, 'f', 1);
    }
}

QString GraphicLoadLabel(const EcuMirror& mirror, int kind, int i)
{
    if (i % 2 != 0)
        return {};
    if (LoadAxisIsThrottle(mirror, kind))
        return QString::number(i * 100 / 15) + u'%';
    return QString::number(mirror.Word(kMaxMapOffset) * i / 15) + QStringLiteral(" kPa");
}

QString GraphicValueLabel(int kind, int k)
{
    // Ignition lines lie 25 counts, or 5°, apart, so k = 3 reads 15°. Fuel lines count half
    // milliseconds and only the whole ones get a text.
    if (IsIgnitionMap(kind))
        return QString::number(k * 25 / 5) + QStringLiteral("°");
    if (k % 2 != 0)
        return {};
    return QString::number(k / 2) + QStringLiteral(".0 ms");
}
