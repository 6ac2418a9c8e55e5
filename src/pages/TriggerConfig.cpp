/*
 * Translates the raw trigger, injector and ignition settings into degrees, list indices and
 * readable text, and some of them back again. The functions keep no state: they work on their
 * arguments or read the mirror passed in, and none of them writes to it. Angle entries are
 * fractions of a period, so converting one needs the period angle stored beside the table. A zero
 * entry ends the angle list, a rule that the conversions and TriggerAngleLine both depend on.
 */
#include "pages/TriggerConfig.h"

#include "mirror/EcuMirror.h"
#include "mirror/Rounding.h"

#include <QStringList>

#include <array>

namespace trigger {

namespace {

// 720° divided by 3, 4, 5, 6, 8, 12 and 16. The position is the item index, so reordering changes
// what a selected item means.
constexpr std::array kPeriods{240, 180, 144, 120, 90, 60, 45};

// Bits 6, 9 and 11 of each reset kind, in item order.
constexpr std::array<std::uint16_t, 6> kResetKindBits{
    0,
    kCrankReset,
    kPeriodReset,
    kCrankReset | kPeriodReset,
    kCylinderOnly,
    kCylinderOnly | kPeriodReset,
};

// At namespace scope because ResetText returns references to these strings; locals would dangle.
const QString kPeriodResetText = QStringLiteral("Period reset (timing table only)");
const QString kCrankResetText =
    QString::fromUtf8("Crank reset (timing table and 360° of injector phase)");
const QString kCamResetText =
    QStringLiteral("Cam reset (timing table and return to first cylinder)");

// Bit 9 before bit 6: a period reset with bit 6 (odd-fire) reads as a
// period reset.
const QString& ResetText(std::uint16_t w)
{
    if (w & kPeriodReset)
        return kPeriodResetText;
    if (w & kCrankReset)
        return kCrankResetText;
    return kCamResetText;
}

}  // namespace

// The shift by 15 instead of 16 leaves half degrees, and adding the low bit before halving rounds
// a half up. Entry 21845 at 180° gives 119 half degrees, then (119 + 1) >> 1 = 60. An entry close
// to 65536 can round up to the period itself.
int TriggerAngleDegrees(int entry, int period)
{
    const int x = (entry * period) >> 15;
    return (x + (x & 1)) >> 1;
}

// A stored 1 shows as 0°, which keeps a mark at 0° distinct from the end of the list.
int TimingMarkDegrees(int entry, int period)
{
    return entry == 0 ? -1 : TriggerAngleDegrees(entry, period);
}

bool TimingMarkFits(int degrees, int period) { return degrees < period; }

// Expects a mark that passed TimingMarkFits. A mark equal to the period would give 65536, which
// the mask turns into 0, the end of the list. 90° of 180° gives 32768.
int TimingMarkEntry(int degrees, int period)
{
    if (degrees < 0)
        return 0;
    // Keeps a zero period from becoming a divisor; the mark is stored as if at 0°.
    if (period <= 0)
        return 1;
    const long long entry = RoundHalfEven(static_cast<long long>(degrees) * 65536, period);
    return entry == 0 ? 1 : static_cast<int>(entry & 0xFFFF);
}

// The span views a constant with static lifetime, so callers may keep it.
std::span<const int> PeriodAngles() { return kPeriods; }

int PeriodAngleIndex(int period)
{
    for (std::size_t i = 0; i < kPeriods.size(); ++i)
        if (kPeriods[i] == period)
            return static_cast<int>(i);
    return -1;
}

int PeriodOfIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(kPeriods.size()))
        return 180;
    return kPeriods[index];
}

// The cylinder-only bit is tested first, and the crank bit is ignored when it is set. Flags 0x0240
// give 3 (odd-fire), while 0x0840 gives 4, the same as 0x0800.
int ResetKindIndex(std::uint16_t flags)
{
    if (flags & kCylinderOnly)
        return (flags & kPeriodReset) ? 5 : 4;
    if (flags & kPeriodReset)
        return (flags & kCrankReset) ? 3 : 2;
    return (flags & kCrankReset) ? 1 : 0;
}

// Returns just bits 6, 9 and 11, so a caller has to combine them with the rest of the flags word.
// An index out of range gives 0, the same bits as a cam reset.
std::uint16_t ResetKindBits(int index)
{
    if (index < 0 || index >= static_cast<int>(kResetKindBits.size()))
        return 0;
    return kResetKindBits[index];
}

QString DescribeTrigger(const EcuMirror& mirror, int index)
{
    const std::uint16_t w = mirror.Word(FlagsOffset(index));
    QString text = QStringLiteral("Trigger %1: ").arg(index + 1);
    // Edge, missing-tooth, divide and VVT bits do not count as functions: a word holding just
    // those reads as "none".
    if ((w & kAnyFunction) == 0)
        return text + QStringLiteral("none");

    QStringList items;
    items << ((w & kFalling) ? QStringLiteral("Negative/Falling digital / reluctor trigger")
                             : QStringLiteral("Positive/Rising digital trigger"));
    // Bit 11 is looked at before the reset bit and does not need it; with it set, the general
    // reset texts are skipped.
    if (w & kCylinderOnly)
        items << ((w & kPeriodReset) ? QStringLiteral("Reset to first half only")
                                     : QStringLiteral("Reset cylinder number only"));
    else if (w & kReset)
        items << ResetText(w);
    if (w & kInjection)
        items << QStringLiteral("Injection");
    if (w & kIgnition)
        items << QStringLiteral("Ignition");
    if (w & kIgnitionOnCrank)
        items << QStringLiteral("Ignition on crank");
    // Moves bits 4 and 5 down to a count of 0 to 3, which indexes kTeeth.
    const int missing = (w & kMissingTeeth) >> 4;
    if (missing != 0) {
        static const char* const kTeeth[] = {"", "1 missing tooth", "2 missing teeth",
                                             "3 missing teeth"};
        items << ResetText(w) + QStringLiteral(" on ") + QString::fromLatin1(kTeeth[missing]);
    }
    if (w & kDivide)
        items << QStringLiteral("Divide input frequency by %1").arg(mirror.Byte(kDivisor));
    if (w & kSpecial) {
        // The byte is signed: 0xFF must become -1 to select a special system, not 255 teeth.
        const int s = static_cast<std::int8_t>(mirror.Byte(kSpecialTrigger));
        if (s == -1)
            items << QStringLiteral("Cam trig for MY01-03 Subaru");
        else if (s == -2)
            items << QStringLiteral("Trailing edge of 2-pulse reset");
        else if (s < 0)
            items << QStringLiteral("Special type %1").arg(-s);
        else
            items << QStringLiteral("Nissan home on %1 teeth (alternate %2 teeth)")
                         .arg(s)
                         .arg(mirror.Byte(kAlternateTeeth));
    }
    if (w & kVvt1)
        items << QStringLiteral("Sample VVT 1");
    if (w & kVvt2)
        items << QStringLiteral("Sample VVT 2");
    return text + items.join(QStringLiteral(", "));
}

QString TriggerAngleLine(const EcuMirror& mirror)
{
    const int period = mirror.Byte(kPeriodAngle);
    QStringList angles;
    for (int i = 0; i < kAngleCount; ++i) {
        const int entry = mirror.Word(AngleOffset(i));
        // Entries after the first zero are not part of the list, even if they are nonzero.
        if (entry == 0)
            break;
        angles << QString::number(TriggerAngleDegrees(entry, period));
    }
    return QStringLiteral("Trigger Angles (BTDC): ") + angles.join(QStringLiteral(", "));
}

QString TriggerSummaryLine(const EcuMirror& mirror)
{
    return QString::fromUtf8("Summary: %1 cyl (%2° period), fire after %3 periods")
        .arg(mirror.Byte(kCylinders))
        .arg(mirror.Byte(kPeriodAngle))
        .arg(mirror.Byte(kMinPulses));
}

// The texts end in a comma and a space so that another phrase can follow.
QString IgnitionPatternText(int pattern)
{
    switch (pattern) {
    case 0:
        return QStringLiteral("Ign 1 and 2 fire together, ");
    case 1:
        return QStringLiteral("Ign 1 and 2 alternate (4 cyl wasted spark), ");
    case 2:
        return QStringLiteral("Ign 1 - 3 cycle (6 cyl wasted spark, 3 cyl direct fire), ");
    default:
        return QStringLiteral("Unknown pattern %1, ").arg(pattern);
    }
}

QString IgnitionOutput3Text(int mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("Ignition Output 3: 50% duty cycle tacho");
    case 1:
        return QStringLiteral("Ignition Output 3: 1.5ms tacho");
    case 2:
        return QStringLiteral("Ignition Output 3: ignition output");
    default:
        return QStringLiteral("Ignition Output 3: Unknown type %1").arg(mode);
    }
}

// i counts firing events from 0. Pattern 1 alternates the pairs 0-1 and 2-3 on each event, and
// pattern 3 does so on every second event. Pattern 2 steps through single outputs on each event,
// and patterns 4, 5 and 6 do so on every second, third and fourth. In pattern 4, events 0, 2, 4
// and 6 fire outputs 0, 1, 2 and 3. Pattern 7 fires all four at event 0 alone.
bool InjectorFires(int pattern, int i, int j)
{
    switch (pattern) {
    case 0:
        return true;
    case 1:
        return (i & 1) == j / 2;
    case 2:
        return j == (i & 3);
    case 3:
        return i % 2 == 0 && j / 2 == ((i / 2) & 1);
    case 4:
        return i % 2 == 0 && j == ((i / 2) & 3);
    case 5:
        return i % 3 == 0 && j == ((i / 3) & 3);
    case 6:
        return i % 4 == 0 && j == ((i / 4) & 3);
    case 7:
        return i == 0;
    default:
        return false;
    }
}

}  // namespace trigger
