/*
 * Edits six closed-loop fuel settings held in the ECU image. The constructor ties each spin box to
 * an offset and a unit, LoadCustom fills in what depends on other settings, and Store writes back
 * changes, the bytes and the integral limit through the local helpers and the two word-sized
 * limits through DialogStore.
 */
#include "maps/ClosedLoopFuel.h"

#include "maps/ClosedLoopSettings.h"
#include "mirror/BoundControls.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

TClosedLoopFuelForm::TClosedLoopFuelForm(BoundControls& bound, QWidget* parent)
    : ParameterDialog(bound, QStringLiteral("Closed Loop Fuel Control"), parent)
{
    setObjectName(QStringLiteral("ClosedLoopFuelForm"));
    using U = ParamUnit;
    AFRPROP = AddParam("AFRPROP", "Proportional Gain:", kProportionalGainOffset, U::SignedByte,
                       -128, 127);
    AFRINT = AddParam("AFRINT", "Integral Gain:", kIntegralGainOffset, U::SignedByte, -128, 127);
    // The unit is Custom because the stored word means a percentage only together with the
    // integral gain; LoadCustom and StoreMaxIntegral do the conversion.
    AFRMaxInt = AddParam("AFRMaxInt", "Maximum integral correction (%):", kMaxIntegralOffset,
                         U::Custom, 0, 30);
    MaxLoadClosed = AddParam("MaxLoadClosed", "Maximum load (TPS %):", kOpenLoopLoadOffset,
                             U::SignedWord, -1, 400, 10);
    MaxRPMEdit =
        AddParam("MaxRPMEdit", "Max RPM:", kClosedLoopMaxRpmOffset, U::Word, 0, 16000, 200);
    MinTempConverge =
        AddParam("MinTempConverge", "Minimum water temp (°C):", 4135, U::SignedByte, -128, 127);

    auto* body = new QHBoxLayout;
    body->addWidget(GroupOf("Control Parameters ", {AFRPROP, AFRINT, AFRMaxInt}));
    body->addWidget(
        GroupOf("Closed Loop Conditions", {MaxLoadClosed, MaxRPMEdit, MinTempConverge}));
    SetBody(body);
}

void TClosedLoopFuelForm::LoadCustom()
{
    const EcuMirror& m = bound_.Mirror();
    // A stored word of 128 with a gain byte of 20 shows 128 * 20 >> 8 = 10 %.
    AFRMaxInt->setValue(MaxIntegralShown(m.Word(kMaxIntegralOffset), m.Byte(kIntegralGainOffset)));
    CaptionOf(MaxLoadClosed)
        ->setText(MapLoad() ? QStringLiteral("Maximum load (MAP kPa):")
                            : QStringLiteral("Maximum load (TPS %):"));
}

void TClosedLoopFuelForm::StoreByte(const QSpinBox* spin)
{
    const Param* p = ParamOf(spin);
    if (!p || !Changed(spin))
        return;
    EcuMirror& m = bound_.Mirror();
    // The cast gives a negative setting its two's complement byte, so -1 is compared and stored as
    // 255.
    const auto v = static_cast<std::uint8_t>(StoredValue(*p));
    if (m.Byte(p->offset) == v)
        return;
    m.StoreByte(p->offset, v);
}

// The stored word depends on the integral gain, so a new gain stores it
// again for the percentage shown. With a gain of 0 or below there is no
// such word: the one in the image stays.
void TClosedLoopFuelForm::StoreMaxIntegral()
{
    if (!Changed(AFRMaxInt) && !Changed(AFRINT))
        return;
    // 10 % with a gain of 20 gives 10 * 256 / 20 = 128, and with a gain of 40 gives 64. At most 30
    // % and a gain of at least 1 keep the result within 7680, so the cast to 16 bits below loses
    // nothing.
    const std::optional<int> word = MaxIntegralStored(AFRMaxInt->value(), AFRINT->value());
    if (!word)
        return;
    EcuMirror& m = bound_.Mirror();
    if (m.Word(kMaxIntegralOffset) == *word)
        return;
    m.StoreWord(kMaxIntegralOffset, static_cast<std::uint16_t>(*word));
}

void TClosedLoopFuelForm::Store()
{
    StoreByte(AFRPROP);
    StoreByte(AFRINT);
    StoreMaxIntegral();
    StoreByte(MinTempConverge);
    DialogStore(MaxLoadClosed);
    DialogStore(MaxRPMEdit);
}
