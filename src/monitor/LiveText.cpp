/*
 * Turns the mirror's live block and a few words kept by the bridge into display strings.
 * BridgeWordsOf first copies those words out of the bridge; GaugeTexts then combines them with the
 * mirror into one array indexed by Gauge, using the small formatters here. Nothing is kept between
 * calls, so each result depends on the arguments alone.
 */
#include "monitor/LiveText.h"

#include "link/ECUBridge.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kDegree = QString(QChar(0xB0));

QString Temperature(std::int8_t c)
{
    // The int8_t promotes to int, so QString::number prints a number, not a character.
    return c == LiveBlock::kNoTemp ? QStringLiteral("---")
                                   : QString::number(c) + QStringLiteral(" ") + kDegree + "C";
}

QString CamText(double angle, std::int8_t set, std::uint8_t duty)
{
    return CamAngleText(angle) + QStringLiteral(" (") + QString::number(set) + kDegree
           + QStringLiteral(" ") + QString::number(duty) + QStringLiteral("%)");
}

}  // namespace

BridgeWords BridgeWordsOf(const TBigECU& bridge)
{
    BridgeWords w;
    w.wastegateDuty = bridge.WastegateDuty;
    w.advMetric = bridge.AdvMetric;
    // Otherwise gear stays empty, so a caller can tell "not read" from gear 0. The cast keeps the
    // sign: a word of 0xFF00 gives -1.
    if (bridge.EcuDataVisible())
        w.gear = static_cast<std::int8_t>(bridge.EcuDataBlock[4141 - 4136] >> 8);
    return w;
}

bool HasCamReading(const EcuMirror& m)
{
    // The set angles are signed; without the casts a negative one would promote to a negative int
    // and never equal the unsigned marker. A single field off its marker counts as a reading.
    constexpr std::uint8_t none = EcuMirror::kNoCamByte;
    return !(m.VvtRaw1 == EcuMirror::kNoCamRaw && m.VvtRaw2 == EcuMirror::kNoCamRaw
             && static_cast<std::uint8_t>(m.VvtSet1) == none && m.VvtDuty1 == none
             && static_cast<std::uint8_t>(m.VvtSet2) == none && m.VvtDuty2 == none);
}

QString TenthsText(int v)
{
    // v must not be negative: the remainder takes its sign, which would land after the point.
    return QString::number(v / 10) + QStringLiteral(".") + QString::number(v % 10);
}

QString IgnitionText(std::uint8_t ignX5)
{
    // A fifth is 0.2, so the remainder doubled is the decimal digit: 37 leaves 7 and 2, hence
    // "7.4".
    return QString::number(ignX5 / 5) + QStringLiteral(".") + QString::number((ignX5 % 5) * 2);
}

QString InjectionText(std::uint16_t injRaw)
{
    return QString::number(injRaw * 2.0 / 3000.0, 'g', 5);
}

QString CamAngleText(double degrees)
{
    const double magnitude = std::fabs(degrees);
    // Below 1 the logarithm is negative, or infinite at 0, so such angles count as having no
    // integer digits.
    const int integerDigits =
        magnitude >= 1.0 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 0;
    // 123.456 has three integer digits and keeps one decimal, "123.5"; the padding below makes it
    // "123.50".
    const int decimals = std::clamp(4 - integerDigits, 0, 2);
    QString text = QString::number(degrees, 'f', decimals);
    // With no decimals Qt prints no point, so it is added before the zeros.
    if (decimals == 0)
        text += QStringLiteral(".");
    text += QString(2 - decimals, QLatin1Char('0'));
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0)
        text.remove(0, 1);  // a value that rounds to zero has no sign
    return text;
}

// Fifteen digits hold every 32-bit millisecond count exactly: 1500 gives "1.5".
QString SecondsText(std::uint32_t ms) { return QString::number(ms / 1000.0, 'g', 15); }

GaugeTextSet GaugeTexts(const EcuMirror& m, const BridgeWords& words)
{
    GaugeTextSet t;
    if (!m.Has(EcuResponding))
        return t;
    const LiveBlock& v = m.Live;
    auto set = [&](Gauge g, QString text) { t[static_cast<int>(g)] = std::move(text); };

    set(Gauge::Rpm, QString::number(v.Rpm) + QStringLiteral(" rpm"));
    set(Gauge::Map,
        v.MapKpa == LiveBlock::kNoMap ? QStringLiteral("---") : QString::number(v.MapKpa) + " kPa");
    set(Gauge::Tps, v.TpsPercent == LiveBlock::kNoByte ? QStringLiteral("---")
                                                       : QString::number(v.TpsPercent) + "%");
    set(Gauge::Water, Temperature(v.WaterTempC));
    set(Gauge::Mat, Temperature(v.MatC));
    set(Gauge::AuxTemp, Temperature(v.AuxTempC));
    set(Gauge::Afr,
        (v.AfrX10 == LiveBlock::kNoByte ? QStringLiteral("---") : TenthsText(v.AfrX10) + ":1")
            + (v.AfrSecondX10 == LiveBlock::kNoByte ? QStringLiteral("(---)")
                                                    : "(" + TenthsText(v.AfrSecondX10) + ")"));
    set(Gauge::Knock,
        v.Knock == LiveBlock::kNoByte ? QStringLiteral("---") : QString::number(v.Knock));
    set(Gauge::Idle, QString::number(v.Idle));
    set(Gauge::Mvss, QString::number(v.Mvss));
    set(Gauge::Svss, QString::number(v.Svss));
    set(Gauge::Batt, TenthsText(v.BattX10) + QStringLiteral(" V"));
    set(Gauge::Trim, QString::number(v.TrimPercent) + QStringLiteral("%"));
    set(Gauge::Inj, InjectionText(v.InjRaw) + QStringLiteral(" ms"));
    set(Gauge::Ign, IgnitionText(v.IgnX5));
    set(Gauge::Wastegate,
        words.wastegateDuty == 128 ? QString() : QString::number(words.wastegateDuty));
    // One test covers both cams, so a reading on either shows both texts.
    if (HasCamReading(m)) {
        set(Gauge::Vvt1, CamText(m.VvtAngle1, m.VvtSet1, m.VvtDuty1));
        set(Gauge::Vvt2, CamText(m.VvtAngle2, m.VvtSet2, m.VvtDuty2));
    } else {
        set(Gauge::Vvt1, QStringLiteral("-"));
        set(Gauge::Vvt2, QStringLiteral("-"));
    }
    set(Gauge::Adv,
        words.advMetric == -32768 ? QStringLiteral("-") : QString::number(words.advMetric));
    return t;
}
