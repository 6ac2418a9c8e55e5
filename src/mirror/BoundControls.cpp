#include "mirror/BoundControls.h"

#include "mirror/Rounding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <limits>

namespace {

// A primitive called with an offset outside the image (or without its
// control) is a fault in the page's code; it must never touch memory outside
// the image, so it reports and does nothing.
bool Inside(const char* primitive, int k, int width)
{
    if (EcuMirror::InImage(k, width))
        return true;
    qCritical("%s: ImageOffset %d (width %d) is outside the settings image", primitive, k, width);
    return false;
}

bool HasControl(const char* primitive, const void* control, int k)
{
    if (control)
        return true;
    qCritical("%s: no control for ImageOffset %d", primitive, k);
    return false;
}

bool Editable(SyncState s) { return s == Clean || s == WritePending; }

int ClampToInt(long long v)
{
    return static_cast<int>(
        std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

BoundControls::BoundControls(EcuMirror& mirror) : mirror_(mirror) { }

bool BoundControls::AcceptEdit(int k, bool wide)
{
    const int width = wide ? 2 : 1;
    bool editable = true;
    bool echo = false;
    for (int i = 0; i < width; ++i) {
        const SyncState s = mirror_.State(k + i);
        // A Fresh byte that no refresh is showing arrived between two runs of
        // a transfer and waits for the refresh after it: the tuner, who
        // edited it, saw the value before. The edit is stored like any
        // other; the ECU's value it replaces was never shown.
        editable = editable && (Editable(s) || (s == Fresh && !mirror_.Showing()));
        echo = echo || mirror_.IsEcho(k + i);
    }
    // A refresh is showing a value just read: dropping its echo is all
    // there is to do.
    if (echo)
        return false;
    if (editable)
        return true;
    // The tuner changed a setting whose bytes are still on their way from the
    // ECU. Storing it would be overwritten by the read; keeping the control
    // as typed would show a value the ECU never gets. Show the image's value
    // again now: marked Fresh for one refresh, the control takes it (its own
    // change handler then meets a Fresh byte and stores nothing).
    // A handler that such a refresh runs is not the tuner's edit: it is
    // dropped without another refresh.
    if (restoring_)
        return false;
    restoring_ = true;
    mirror_.ShowAgain(k, width, refreshAll_);
    restoring_ = false;
    if (refusedWhileReading_)
        refusedWhileReading_();
    return false;
}

void BoundControls::PutValue(int k, int value, bool wide, const QString& control)
{
    if (!Inside("PutValue", k, wide ? 2 : 1))
        return;
    if (!AcceptEdit(k, wide))
        return;
    const auto lo = static_cast<std::uint8_t>(value & 0xFF);
    // The high byte compares unmasked, so a value that does not fit a word
    // (negative, or 65536 and above) never counts as already held.
    const int hi = value >> 8;
    const bool held = mirror_.Byte(k) == lo && (!wide || mirror_.Byte(k + 1) == hi);
    if (held)
        return;
    const std::array<std::uint8_t, 2> bytes{lo, static_cast<std::uint8_t>(hi & 0xFF)};
    mirror_.Store(k, std::span(bytes.data(), wide ? 2 : 1), {EditKind::Setting, control});
}

void BoundControls::PutSpin(int k, const QSpinBox* spin, bool wide)
{
    if (!HasControl("PutSpin", spin, k))
        return;
    PutValue(k, spin->value(), wide);
}

void BoundControls::PutSpinDiv44(int k, const QSpinBox* spin, bool wide)
{
    if (!HasControl("PutSpinDiv44", spin, k))
        return;
    PutValue(k, (spin->value() + 22) / 44, wide);
}

void BoundControls::PutBits(bool set, int k, std::uint8_t mask)
{
    if (!Inside("PutBits", k, 1))
        return;
    // The other bits of the byte go out with it: they must be the ECU's.
    if (!AcceptEdit(k, false))
        return;
    const std::uint8_t b = mirror_.Byte(k);
    mirror_.StoreByte(k, set ? static_cast<std::uint8_t>(b | mask)
                             : static_cast<std::uint8_t>(b & ~mask));
}

void BoundControls::PutFlag(int k, bool flag)
{
    if (!Inside("PutFlag", k, 1))
        return;
    if (!AcceptEdit(k, false))
        return;
    mirror_.StoreByte(k, flag ? 1 : 0);
}

bool BoundControls::AnyFresh(int k, bool wide) const
{
    return mirror_.State(k) == Fresh || (wide && mirror_.State(k + 1) == Fresh);
}

void BoundControls::CleanFresh(int k, bool wide) { mirror_.Shown(k, wide ? 2 : 1); }

int BoundControls::Unsigned(int k, bool wide) const
{
    return wide ? mirror_.Word(k) : mirror_.Byte(k);
}

void BoundControls::ShowSpinSigned(int k, QSpinBox* spin, bool wide)
{
    if (!Inside("ShowSpinSigned", k, wide ? 2 : 1) || !HasControl("ShowSpinSigned", spin, k))
        return;
    if (!AnyFresh(k, wide))
        return;
    const EcuMirror::ShowScope showing(mirror_);
    spin->setValue(wide ? mirror_.Word(k) : static_cast<std::int8_t>(mirror_.Byte(k)));
    CleanFresh(k, wide);
}

void BoundControls::ShowSpinUnsigned(int k, QSpinBox* spin, bool wide)
{
    if (!Inside("ShowSpinUnsigned", k, wide ? 2 : 1) || !HasControl("ShowSpinUnsigned", spin, k))
        return;
    if (!AnyFresh(k, wide))
        return;
    const EcuMirror::ShowScope showing(mirror_);
    spin->setValue(Unsigned(k, wide));
    CleanFresh(k, wide);
}

// Like every refresh primitive this sets the control while the bytes are
// still Fresh. Marking them Clean first would let the change handler's
// PutSpinDiv44 store whatever the control made of the value: 4 ticks (176 ms)
// shown at an increment of 50 reads back as 200 ms = 5 ticks, and a value the
// range clamps would be replaced by the clamp - settings the ECU never had,
// sent without the user touching anything. A value of 0 shows as 0.
void BoundControls::ShowTimes44(int k, QSpinBox* spin, bool wide, int divisor)
{
    if (!AnyFresh(k, wide))
        return;
    const EcuMirror::ShowScope showing(mirror_);
    const long long step = spin->singleStep() > 0 ? spin->singleStep() : 1;
    const long long v = Unsigned(k, wide);
    spin->setValue(ClampToInt(RoundHalfEven(v * 44, divisor * step) * step));
    CleanFresh(k, wide);
}

void BoundControls::ShowSpinTimes44(int k, QSpinBox* spin, bool wide)
{
    if (!Inside("ShowSpinTimes44", k, wide ? 2 : 1) || !HasControl("ShowSpinTimes44", spin, k))
        return;
    ShowTimes44(k, spin, wide, 1);
}

void BoundControls::ShowSpinTimes44Milli(int k, QSpinBox* spin, bool wide)
{
    if (!Inside("ShowSpinTimes44Milli", k, wide ? 2 : 1)
        || !HasControl("ShowSpinTimes44Milli", spin, k))
        return;
    ShowTimes44(k, spin, wide, 1000);
}

void BoundControls::ShowCombo(int k, QComboBox* combo)
{
    if (!Inside("ShowCombo", k, 1) || !HasControl("ShowCombo", combo, k))
        return;
    if (!AnyFresh(k, false))
        return;
    const EcuMirror::ShowScope showing(mirror_);
    // setCurrentIndex with an index the list lacks selects nothing, which
    // shows an unknown setting as unknown rather than as a wrong item.
    combo->setCurrentIndex(mirror_.Byte(k));
    CleanFresh(k, false);
}

void BoundControls::ShowCheck(int k, QCheckBox* check)
{
    if (!Inside("ShowCheck", k, 1) || !HasControl("ShowCheck", check, k))
        return;
    if (!AnyFresh(k, false))
        return;
    const EcuMirror::ShowScope showing(mirror_);
    check->setChecked(mirror_.Byte(k) != 0);
    CleanFresh(k, false);
}

void BoundControls::ShowSpinTwoThirds(int k, QSpinBox* spin)
{
    if (!Inside("ShowSpinTwoThirds", k, 2) || !HasControl("ShowSpinTwoThirds", spin, k))
        return;
    if (!AnyFresh(k, true))
        return;
    const EcuMirror::ShowScope showing(mirror_);
    spin->setValue(mirror_.Word(k) * 2 / 3);
    CleanFresh(k, true);
}

void BoundControls::ShowSpinScaled(int k, QSpinBox* spin, bool wide, int mul, int div)
{
    if (!Inside("ShowSpinScaled", k, wide ? 2 : 1) || !HasControl("ShowSpinScaled", spin, k))
        return;
    if (mul <= 0 || div <= 0) {
        qCritical("ShowSpinScaled: scale %d/%d at ImageOffset %d is not positive", mul, div, k);
        return;
    }
    if (!AnyFresh(k, wide))
        return;
    const EcuMirror::ShowScope showing(mirror_);
    spin->setValue(ClampToInt(static_cast<long long>(Unsigned(k, wide)) * div / mul));
    CleanFresh(k, wide);
}

void BoundControls::DialogPutByte(int value, int k, const QString& control)
{
    if (!Inside("DialogPutByte", k, 1))
        return;
    const auto lo = static_cast<std::uint8_t>(value & 0xFF);
    if (mirror_.Byte(k) == lo)
        return;
    mirror_.StoreShown(k, std::span(&lo, 1), refreshAll_, {EditKind::Setting, control});
}

void BoundControls::DialogPutWord(int value, int k, const QString& control)
{
    if (!Inside("DialogPutWord", k, 2))
        return;
    const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(value & 0xFF),
                                            static_cast<std::uint8_t>((value >> 8) & 0xFF)};
    if (mirror_.Byte(k) == bytes[0] && mirror_.Byte(k + 1) == bytes[1])
        return;
    mirror_.StoreShown(k, bytes, refreshAll_, {EditKind::Setting, control});
}

bool BoundControls::DialogPutBits(int value, int k, std::uint8_t mask, const QString& control)
{
    if (!Inside("DialogPutBits", k, 1))
        return false;
    // The bits outside mask go out with the byte: they must be the ECU's.
    if (!AcceptEdit(k, false))
        return false;
    const std::uint8_t b = mirror_.Byte(k);
    const auto v = static_cast<std::uint8_t>((b & ~mask) | (value & mask));
    if (v != b)
        mirror_.StoreShown(k, std::span(&v, 1), refreshAll_, {EditKind::Setting, control});
    return true;
}

void BoundControls::RulePutBits(int value, int k, std::uint8_t mask)
{
    if (!Inside("RulePutBits", k, 1) || !Editable(mirror_.State(k)))
        return;
    const std::uint8_t b = mirror_.Byte(k);
    const auto v = static_cast<std::uint8_t>((b & ~mask) | (value & mask));
    if (v != b)
        mirror_.StoreShown(k, std::span(&v, 1), refreshAll_, {EditKind::PageRule, {}});
}
