// The bound-control primitives on real widgets: the write rules over states,
// widths and values, and for every refresh primitive that a Fresh value is
// shown and not echoed back through the control's change handler.
#include "mirror/BoundControls.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// The pair kK and kK + 1 is the low and high byte of one word; kK + 2 serves one test as a second,
// separate setting.
constexpr int kK = 4300;  // an even offset well inside the image

// Two neighbouring bytes with their states, used both as a starting point and as an expected
// result. As a word the value is hi * 256 + lo, so {0x70, 0x17} is 0x1770, or 6000.
struct Bytes {
    std::uint8_t lo, hi;
    SyncState loState, hiState;
};

class BoundFixture : public testing::Test {
protected:
    // Sets the pair through Raw and not through the primitives under test, so a case can begin in
    // any mix of states, such as a word with just its high byte ReadPending.
    void Load(const Bytes& b)
    {
        Raw(mirror).SetByte(kK, b.lo);
        Raw(mirror).SetByte(kK + 1, b.hi);
        Raw(mirror).SetState(kK, b.loState);
        Raw(mirror).SetState(kK + 1, b.hiState);
    }
    Bytes Now() const
    {
        return {mirror.Byte(kK), mirror.Byte(kK + 1), mirror.State(kK), mirror.State(kK + 1)};
    }

    // Declaration order matters here: mirror refers to the object owned holds, and bound is built
    // on mirror, so each must be initialised before the next.
    std::unique_ptr<EcuMirror> owned = std::make_unique<EcuMirror>();
    EcuMirror& mirror = *owned;
    BoundControls bound{mirror};
};

// Comparing these strings instead of the structs spares Bytes an equality operator and makes a
// failure print both bytes and both states at once. The states appear as their enum numbers.
std::string Describe(const Bytes& b)
{
    return "bytes " + std::to_string(b.lo) + "," + std::to_string(b.hi) + " states "
           + std::to_string(b.loState) + "," + std::to_string(b.hiState);
}

void ExpectBytes(const Bytes& want, const Bytes& got, const std::string& name)
{
    EXPECT_EQ(Describe(want), Describe(got)) << name;
}

// --- write side -------------------------------------------------------------

struct PutCase {
    // Becomes the test's name in the suite as well as the failure text, so it must stay unique
    // among the rows even after its punctuation is replaced.
    const char* name;
    Bytes before;
    // Takes the BoundControls as an argument because the table is built before a fixture exists;
    // the test passes in its own.
    std::function<void(BoundControls&)> put;
    Bytes after;
};

// Each row runs as a test of its own with a new mirror, so no state carries over from one row to
// the next.
class PutTable : public BoundFixture, public testing::WithParamInterface<PutCase> { };

TEST_P(PutTable, StoresAndMarksOnlyWhenTheStateAllows)
{
    const PutCase& c = GetParam();
    Load(c.before);
    c.put(bound);
    ExpectBytes(c.after, Now(), c.name);
}

auto Value(int v, bool wide)
{
    // Captures by copy, since the lambda is stored in the table and runs long after v and wide
    // have gone out of scope. The same holds for the other helpers that return lambdas.
    return [=](BoundControls& b) { b.PutValue(kK, v, wide); };
}
// With set true the mask's bits are added, 0x41 with 0x08 giving 0x49; with set false they are
// removed, 0xFF with 0x08 giving 0xF7.
auto Bits(bool set, std::uint8_t mask)
{
    return [=](BoundControls& b) { b.PutBits(set, kK, mask); };
}
// A flag owns its whole byte: true stores 1 whatever was there, so a byte of 7 becomes 1.
auto Flag(bool f)
{
    return [=](BoundControls& b) { b.PutFlag(kK, f); };
}
// The same put, made by a control while a refresh shows what arrived: an echo.
auto InRefresh(std::function<void(BoundControls&)> put)
{
    return [=](BoundControls& b) {
        // The scope needs a name to last until the lambda ends. As an unnamed temporary it would
        // be over before put ran, and a put on Fresh bytes would then be taken as the tuner's edit
        // instead of refused as an echo.
        const EcuMirror::ShowScope showing(b.Mirror());
        put(b);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Primitives, PutTable,
    testing::Values(
        // clang-format off
        PutCase{"word on clean bytes", {0, 0, Clean, Clean}, Value(0x1234, true), {0x34, 0x12, WritePending, WritePending}},
        PutCase{"byte writes k only", {0, 0, Clean, Clean}, Value(0x1234, false), {0x34, 0, WritePending, Clean}},
        PutCase{"held byte stays clean", {0x34, 9, Clean, Clean}, Value(0x34, false), {0x34, 9, Clean, Clean}},
        PutCase{"held word stays clean", {0x34, 0x12, Clean, Clean}, Value(0x1234, true), {0x34, 0x12, Clean, Clean}},
        PutCase{"over 16 bits never held", {0x34, 0x12, Clean, Clean}, Value(0x11234, true), {0x34, 0x12, WritePending, WritePending}},
        PutCase{"negative byte", {0, 0, Clean, Clean}, Value(-20, false), {0xEC, 0, WritePending, Clean}},
        PutCase{"pending write is updated", {1, 0, WritePending, Clean}, Value(2, false), {2, 0, WritePending, Clean}},
        PutCase{"read pending refuses", {1, 2, ReadPending, Clean}, Value(0x1234, true), {1, 2, ReadPending, Clean}},
        PutCase{"fresh echo refuses", {1, 2, Fresh, Fresh}, InRefresh(Value(0x1234, true)), {1, 2, Fresh, Fresh}},
        PutCase{"fresh high byte echo refuses a word", {1, 2, Clean, Fresh}, InRefresh(Value(0x1234, true)), {1, 2, Clean, Fresh}},
        PutCase{"fresh high byte does not stop a byte", {1, 2, Clean, Fresh}, InRefresh(Value(7, false)), {7, 2, WritePending, Fresh}},
        // Arrived between two runs of a transfer, not shown yet: the tuner's edit.
        PutCase{"fresh not yet shown takes the edit", {1, 2, Fresh, Fresh}, Value(0x1234, true), {0x34, 0x12, WritePending, WritePending}},
        PutCase{"bits on fresh not yet shown keep the ECU's others", {0x41, 0, Fresh, Clean}, Bits(true, 0x02), {0x43, 0, WritePending, Clean}},
        PutCase{"flag on fresh not yet shown", {0, 0, Fresh, Clean}, Flag(true), {1, 0, WritePending, Clean}},
        PutCase{"bits set on clean", {0x41, 0, Clean, Clean}, Bits(true, 0x08), {0x49, 0, WritePending, Clean}},
        PutCase{"bits clear keeps the others", {0xFF, 0, Clean, Clean}, Bits(false, 0x08), {0xF7, 0, WritePending, Clean}},
        // The other bits would go out stale: a byte being read takes no bits.
        PutCase{"bits refused while read pending", {0x40, 0, ReadPending, Clean}, Bits(true, 0x02), {0x40, 0, ReadPending, Clean}},
        PutCase{"bits echo refused while fresh", {0x02, 0, Fresh, Clean}, InRefresh(Bits(false, 0x02)), {0x02, 0, Fresh, Clean}},
        PutCase{"bits mark an unchanged byte", {0x02, 0, Clean, Clean}, Bits(true, 0x02), {0x02, 0, WritePending, Clean}},
        PutCase{"flag stores one", {7, 0, Clean, Clean}, Flag(true), {1, 0, WritePending, Clean}},
        PutCase{"flag marks an unchanged byte", {0, 0, Clean, Clean}, Flag(false), {0, 0, WritePending, Clean}},
        PutCase{"flag echo refused while fresh", {0, 0, Fresh, Clean}, InRefresh(Flag(true)), {0, 0, Fresh, Clean}},
        PutCase{"flag refused while read pending", {0, 0, ReadPending, Clean}, Flag(true), {0, 0, ReadPending, Clean}}),
    // clang-format on
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "word on
        // clean bytes" becomes "word_on_clean_bytes".
        std::string n = info.param.name;
        // The cast below is needed because isalnum is undefined for a negative char value.
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// The quotient goes to the nearest whole tick, with a half going up: 1000 / 44 is 22.7 and gives
// 23, 21 / 44 is just under a half and gives 0, 22 / 44 is exactly a half and gives 1.
TEST_F(BoundFixture, PutSpinDiv44RoundsToTheNearestTick)
{
    QSpinBox spin;
    // A QSpinBox stops at 99 by default, so without this range 1000 and 3000 would be clamped
    // before the put saw them.
    spin.setRange(0, 3000);
    for (auto [ms, ticks] : {std::pair{1000, 23}, {21, 0}, {22, 1}, {3000, 68}}) {
        // 0xAA is none of the expected results, so a put that stored nothing would fail even in
        // the row that expects 0.
        Load({0xAA, 0, Clean, Clean});
        spin.setValue(ms);
        bound.PutSpinDiv44(kK, &spin, false);
        EXPECT_EQ(mirror.Byte(kK), ticks) << ms << " ms";
    }
}

// An edit while its setting is still being read is dropped, and the control
// goes back at once to what it showed instead of jumping when the read
// arrives; the drop is reported. A word with one byte on its way counts too.
TEST_F(BoundFixture, EditOfASettingBeingReadReturnsTheControlAndIsReported)
{
    QSpinBox spin;
    spin.setRange(0, 16000);
    QCheckBox check;
    // Both controls write from their change signals, which fire for changes made by code as well
    // as by the user. Putting the old value back on screen therefore runs these handlers again,
    // and that must neither store nor report anything.
    QObject::connect(&spin, &QSpinBox::valueChanged, [&] { bound.PutSpin(kK, &spin, true); });
    QObject::connect(&check, &QCheckBox::toggled, [&](bool on) { bound.PutFlag(kK + 2, on); });
    // Plays the part of the main window's refresh: shows both controls from their bytes, the spin
    // box as an unsigned word.
    bound.SetRefreshAll([&] {
        bound.ShowSpinUnsigned(kK, &spin, true);
        bound.ShowCheck(kK + 2, &check);
    });
    int reported = 0;
    bound.SetEditRefusedWhileReading([&] { ++reported; });
    Load({0x70, 0x17, Clean, Clean});  // 6000
    // This runs the change handler too, but the word already holds 6000, so the put leaves it
    // Clean. Control and image now agree, which the assertion below confirms before the real cases
    // start.
    spin.setValue(6000);
    Raw(mirror).SetState(kK + 2, Clean);
    ASSERT_EQ(Now().loState, Clean);

    // In the second pair just the high byte is on its way. A word is taken or refused as a whole,
    // so that is enough to refuse the edit.
    const SyncState cases[][2] = {{ReadPending, ReadPending}, {Clean, ReadPending}};
    for (const auto& states : cases) {
        reported = 0;
        Raw(mirror).SetState(kK, states[0]);
        Raw(mirror).SetState(kK + 1, states[1]);
        // Ten single steps make 6010 and fire the handler. The value is back at 6000 by the time
        // stepBy returns, with no event loop run in between.
        spin.stepBy(10);
        EXPECT_EQ(spin.value(), 6000);
        // Both states must be as they were set: returning the control must not cancel the read
        // that is still due.
        ExpectBytes({0x70, 0x17, states[0], states[1]}, Now(), "spin");
        EXPECT_EQ(reported, 1);
    }

    Raw(mirror).SetState(kK + 2, ReadPending);
    check.setChecked(true);
    EXPECT_FALSE(check.isChecked());
    EXPECT_EQ(mirror.State(kK + 2), ReadPending);
    // The last pass of the loop left the count at 1, and the check box adds one more.
    EXPECT_EQ(reported, 2);

    // A Fresh byte is a value being shown: its echo is dropped unreported.
    reported = 0;
    // 0x1964 is 6500, different from the 6000 on screen, so the show does change the spin box and
    // its handler does run.
    Load({0x64, 0x19, Fresh, Fresh});
    bound.ShowSpinUnsigned(kK, &spin, true);
    EXPECT_EQ(spin.value(), 6500);
    EXPECT_EQ(reported, 0);
}

// --- refresh side -----------------------------------------------------------

enum class Ctl { Spin, Combo, Check };

// A refresh case: the stored bytes, the control's set-up, and the control's
// own change handler (the write primitive a page pairs with that refresh).
struct ShowCase {
    const char* name;
    Bytes before;
    // The first three set up the spin box, and step also decides the rounding of the times-44
    // shows. Where a row tests for an echo, previous must differ from shown, or valueChanged never
    // fires and the handler goes untested.
    int min, max, step, previous;
    std::function<void(BoundControls&, QSpinBox&)> show;
    // Reads the spin box itself, as a page's handler does, so after a clamp or a rounding it would
    // store the altered value if the put were let through.
    std::function<void(BoundControls&, QSpinBox&)> handler;
    int shown;
    Bytes after;
};

// Signedness matters for a byte only: 0xF6 shows -10 here and 246 through Unsigned, while the word
// 0xFFF6 shows 65526 through both.
auto Signed(bool wide)
{
    return [=](BoundControls& b, QSpinBox& s) { b.ShowSpinSigned(kK, &s, wide); };
}
auto Unsigned(bool wide)
{
    return [=](BoundControls& b, QSpinBox& s) { b.ShowSpinUnsigned(kK, &s, wide); };
}
// Multiplies by 44, then goes to the nearest multiple of the single step, a half going to the even
// one. A stored 3 is 132: with step 50 it shows 150, with step 8 it is 16.5 steps and shows 128.
auto Times44(bool wide)
{
    return [=](BoundControls& b, QSpinBox& s) { b.ShowSpinTimes44(kK, &s, wide); };
}
// The same product divided by 1000: 375 ticks are 16500 ms, which is 16.5 and shows 16; 1000 ticks
// are 44 s, which shows 40 when the step is 10.
auto Times44Milli(bool wide)
{
    return [=](BoundControls& b, QSpinBox& s) { b.ShowSpinTimes44Milli(kK, &s, wide); };
}
auto TwoThirds()
{
    return [](BoundControls& b, QSpinBox& s) { b.ShowSpinTwoThirds(kK, &s); };
}
// The byte holds half of what is shown, so 0x7D, or 125, appears as 250.
auto Halved()
{
    return [](BoundControls& b, QSpinBox& s) { b.ShowSpinScaled(kK, &s, false, 1, 2); };
}

auto OnSpin(bool wide)
{
    return [=](BoundControls& b, QSpinBox& s) { b.PutSpin(kK, &s, wide); };
}
// The inverse loses detail after rounding to the step. A stored 4 is 176 ms and shows 200, which
// this handler would turn into 5, so an echo let through would change the setting.
auto OnDiv44(bool wide)
{
    return [=](BoundControls& b, QSpinBox& s) { b.PutSpinDiv44(kK, &s, wide); };
}
auto OnSeconds()
{
    // Adding 22, half of 44, before the integer division rounds to the nearest tick. For the 16 s
    // row it would give 364 in place of the stored 375.
    return
        [](BoundControls& b, QSpinBox& s) { b.PutValue(kK, (s.value() * 1000 + 22) / 44, true); };
}
// For the row with 1501 the spin box shows 1000, and this would store 1500, so that row fails if
// the echo gets through.
auto OnThreeHalves()
{
    return [](BoundControls& b, QSpinBox& s) { b.PutValue(kK, s.value() * 3 / 2, true); };
}
auto OnHalf()
{
    return [](BoundControls& b, QSpinBox& s) { b.PutValue(kK, s.value() / 2, false); };
}

class ShowTable : public BoundFixture, public testing::WithParamInterface<ShowCase> { };

TEST_P(ShowTable, FreshValueIsShownAndNotEchoed)
{
    const ShowCase& c = GetParam();
    QSpinBox spin;
    // Range and step come before the value, since setValue clamps to whatever range is in force at
    // that moment.
    spin.setRange(c.min, c.max);
    spin.setSingleStep(c.step);
    spin.setValue(c.previous);
    // Connected after the starting value is set, so the set-up itself writes nothing and the
    // handler first runs during the show.
    QObject::connect(&spin, &QSpinBox::valueChanged, [&] { c.handler(bound, spin); });
    Load(c.before);
    c.show(bound, spin);
    EXPECT_EQ(spin.value(), c.shown) << c.name;
    // The stored bytes must be exactly as loaded even when the control had to clamp or round; a
    // Fresh byte that was shown turns Clean.
    ExpectBytes(c.after, Now(), c.name);
}

INSTANTIATE_TEST_SUITE_P(Primitives, ShowTable,
                         testing::Values(
                             // clang-format off
        ShowCase{"signed byte", {0xF6, 0, Fresh, Clean}, -128, 127, 1, 0, Signed(false), OnSpin(false), -10, {0xF6, 0, Clean, Clean}},
        ShowCase{"unsigned byte", {0xF6, 0, Fresh, Clean}, 0, 255, 1, 0, Unsigned(false), OnSpin(false), 246, {0xF6, 0, Clean, Clean}},
        ShowCase{"signed word reads unsigned", {0xF6, 0xFF, Fresh, Fresh}, 0, 70000, 1, 0, Signed(true), OnSpin(true), 65526, {0xF6, 0xFF, Clean, Clean}},
        ShowCase{"unsigned word", {0xF6, 0xFF, Fresh, Fresh}, 0, 70000, 1, 0, Unsigned(true), OnSpin(true), 65526, {0xF6, 0xFF, Clean, Clean}},
        ShowCase{"word with only high byte fresh", {0x70, 0x17, Clean, Fresh}, 0, 16000, 100, 0, Signed(true), OnSpin(true), 6000, {0x70, 0x17, Clean, Clean}},
        ShowCase{"other byte keeps its state", {0x70, 0x17, Fresh, WritePending}, 0, 16000, 100, 0, Signed(true), OnSpin(true), 6000, {0x70, 0x17, Clean, WritePending}},
        ShowCase{"clean byte is left alone", {50, 0, Clean, Clean}, 0, 255, 1, 7, Unsigned(false), OnSpin(false), 7, {50, 0, Clean, Clean}},
        ShowCase{"clamped to the range, not written", {200, 0, Fresh, Clean}, 0, 100, 1, 0, Unsigned(false), OnSpin(false), 100, {200, 0, Clean, Clean}},
        ShowCase{"clamped word, not written", {0x00, 0x00, Fresh, Fresh}, 100, 400, 10, 250, Signed(true), OnSpin(true), 100, {0, 0, Clean, Clean}},
        ShowCase{"times44 to the increment", {3, 0, Fresh, Clean}, 0, 3000, 50, 0, Times44(false), OnDiv44(false), 150, {3, 0, Clean, Clean}},
        ShowCase{"times44 1012 ms shows 1000", {23, 0, Fresh, Clean}, 0, 3000, 50, 0, Times44(false), OnDiv44(false), 1000, {23, 0, Clean, Clean}},
        ShowCase{"times44 half goes to even", {3, 0, Fresh, Clean}, 0, 3000, 8, 0, Times44(false), OnDiv44(false), 128, {3, 0, Clean, Clean}},
        ShowCase{"times44 not requantised", {4, 0, Fresh, Clean}, 0, 3000, 50, 0, Times44(false), OnDiv44(false), 200, {4, 0, Clean, Clean}},
        ShowCase{"times44 clamped, not written", {255, 0, Fresh, Clean}, 0, 3000, 50, 0, Times44(false), OnDiv44(false), 3000, {255, 0, Clean, Clean}},
        ShowCase{"times44 zero shows zero", {0, 0, Fresh, Clean}, 0, 3000, 50, 500, Times44(false), OnDiv44(false), 0, {0, 0, Clean, Clean}},
        ShowCase{"times44 word", {0x2C, 0x01, Fresh, Fresh}, 0, 20000, 1, 0, Times44(true), OnDiv44(true), 13200, {0x2C, 0x01, Clean, Clean}},
        ShowCase{"times44 seconds", {23, 0, Fresh, Fresh}, 0, 1000, 1, 0, Times44Milli(true), OnSeconds(), 1, {23, 0, Clean, Clean}},
        ShowCase{"times44 seconds half to even", {0x77, 0x01, Fresh, Fresh}, 0, 1000, 1, 0, Times44Milli(true), OnSeconds(), 16, {0x77, 0x01, Clean, Clean}},
        ShowCase{"times44 seconds to increment", {0xE8, 0x03, Fresh, Fresh}, 0, 1000, 10, 0, Times44Milli(true), OnSeconds(), 40, {0xE8, 0x03, Clean, Clean}},
        ShowCase{"two thirds of 3000", {0xB8, 0x0B, Fresh, Fresh}, 0, 10000, 100, 0, TwoThirds(), OnThreeHalves(), 2000, {0xB8, 0x0B, Clean, Clean}},
        ShowCase{"two thirds of 1501 not echoed", {0xDD, 0x05, Fresh, Clean}, 0, 10000, 100, 0, TwoThirds(), OnThreeHalves(), 1000, {0xDD, 0x05, Clean, Clean}},
        ShowCase{"scaled byte times two", {0x7D, 0, Fresh, Clean}, 0, 500, 2, 0, Halved(), OnHalf(), 250, {0x7D, 0, Clean, Clean}}),
                         // clang-format on
                         [](const auto& info) {
                             // A comma and the space after it each become an underscore, so
                             // "clamped word, not written" ends up with two in a row.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST_F(BoundFixture, ShowComboSetsTheIndexAndActivatedIsTheOnlyWritePath)
{
    QComboBox combo;
    combo.addItems({"Off", "Normal", "Flutter"});
    int writes = 0;
    // Qt emits activated only when the user picks an item, not on setCurrentIndex, so a refresh
    // cannot reach this handler. The counter proves it.
    QObject::connect(&combo, &QComboBox::activated, [&](int index) {
        ++writes;
        bound.PutValue(kK, index, false);
    });
    Load({2, 0, Fresh, Clean});
    bound.ShowCombo(kK, &combo);
    EXPECT_EQ(combo.currentIndex(), 2);
    ExpectBytes({2, 0, Clean, Clean}, Now(), "combo");

    // The list has items 0 to 2. The byte keeps its 9 and still turns Clean, so the unknown value
    // counts as shown and is not replaced.
    Load({9, 0, Fresh, Clean});
    bound.ShowCombo(kK, &combo);
    EXPECT_EQ(combo.currentIndex(), -1) << "an index the list lacks shows no item";
    ExpectBytes({9, 0, Clean, Clean}, Now(), "unknown item");
    EXPECT_EQ(writes, 0);

    // The byte is 1, a valid item, so a show that ignored the Clean state would move the list off
    // -1.
    Load({1, 0, Clean, Clean});
    bound.ShowCombo(kK, &combo);
    EXPECT_EQ(combo.currentIndex(), -1) << "a Clean byte leaves the list alone";
}

TEST_F(BoundFixture, ShowCheckTicksOnAnyNonZeroByteWithoutRewritingIt)
{
    QCheckBox check;
    // Unlike a combo box's activated, toggled also fires when code changes the box, so here the
    // refusal of echoes in the put is what protects the byte.
    QObject::connect(&check, &QCheckBox::toggled, [&](bool on) { bound.PutFlag(kK, on); });
    // An echo would store 1 over the 5, which is why the byte starts at neither 0 nor 1.
    Load({5, 0, Fresh, Clean});
    bound.ShowCheck(kK, &check);
    EXPECT_TRUE(check.isChecked());
    ExpectBytes({5, 0, Clean, Clean}, Now(), "ticked");

    Load({0, 0, Fresh, Clean});
    bound.ShowCheck(kK, &check);
    EXPECT_FALSE(check.isChecked());
    ExpectBytes({0, 0, Clean, Clean}, Now(), "unticked");

    check.setChecked(true);  // the user's click on a Clean byte
    ExpectBytes({1, 0, WritePending, Clean}, Now(), "user click");
}

// --- dialog write side ------------------------------------------------------

TEST_F(BoundFixture, DialogPutShowsTheValueOnThePagesThenMarksItForWriting)
{
    QSpinBox pageSpin;
    pageSpin.setRange(0, 65535);
    QObject::connect(&pageSpin, &QSpinBox::valueChanged,
                     [&] { bound.PutSpin(kK, &pageSpin, true); });
    std::vector<Bytes> seen;
    bound.SetRefreshAll([&] {
        // The snapshot is taken before the show below, which turns the Fresh bytes Clean.
        seen.push_back(Now());
        bound.ShowSpinUnsigned(kK, &pageSpin, true);
    });

    // The low byte is ReadPending, a state in which a page's put is refused. The dialog's put goes
    // through all the same.
    Load({0, 0, ReadPending, Clean});
    // The dialog primitives take the value first and the offset second, the reverse of PutValue.
    bound.DialogPutWord(0x1234, kK);
    ASSERT_EQ(seen.size(), 1u);
    ExpectBytes({0x34, 0x12, Fresh, Fresh}, seen[0], "during RefreshAll");
    EXPECT_EQ(pageSpin.value(), 0x1234);
    ExpectBytes({0x34, 0x12, WritePending, WritePending}, Now(), "after");

    Load({0x34, 0x12, Clean, Clean});
    bound.DialogPutWord(0x1234, kK);
    // Just the low byte 0x34 of the argument is compared with the stored one, so this counts as
    // unchanged too.
    bound.DialogPutByte(0x1234, kK);
    EXPECT_EQ(seen.size(), 1u) << "an unchanged value neither refreshes nor marks";
    ExpectBytes({0x34, 0x12, Clean, Clean}, Now(), "unchanged");

    // 0x177 does not fit a byte and is cut to 0x77; the high byte keeps 0x12 and stays Clean.
    bound.DialogPutByte(0x177, kK);
    ASSERT_EQ(seen.size(), 2u);
    ExpectBytes({0x77, 0x12, Fresh, Clean}, seen[1], "byte during RefreshAll");
    ExpectBytes({0x77, 0x12, WritePending, Clean}, Now(), "byte after");
}

TEST_F(BoundFixture, DialogPutWithoutAMainWindowStillMarksTheBytes)
{
    // SetRefreshAll was not called, so there is no callback to run; the put must cope with that
    // and still end in WritePending.
    Load({0, 0, Clean, Clean});
    bound.DialogPutByte(3, kK);
    ExpectBytes({3, 0, WritePending, Clean}, Now(), "no RefreshAll");
}

// --- guards -----------------------------------------------------------------

TEST_F(BoundFixture, OffsetsOutsideTheImageTouchNothing)
{
    // With every byte Fresh, a stray show would leave a Clean byte behind and a stray put a
    // WritePending one.
    for (int k = 0; k < kImageSize; ++k) Raw(mirror).SetState(k, Fresh);
    Raw(mirror).SetByte(kImageSize - 1, 0x55);
    QSpinBox spin;
    // The range is wide in both directions, so a value read by mistake would show up and not be
    // clamped away.
    spin.setRange(-100000, 100000);
    spin.setValue(42);
    QComboBox combo;
    combo.addItem("x");
    QCheckBox check;
    const int last = kImageSize - 1;
    // One below the first offset, one past the last, and one far beyond.
    for (int k : {-1, kImageSize, 1 << 30}) {
        bound.PutValue(k, 1, false);
        bound.PutBits(true, k, 0xFF);
        bound.PutFlag(k, true);
        bound.ShowSpinUnsigned(k, &spin, false);
        bound.ShowCombo(k, &combo);
        bound.ShowCheck(k, &check);
        bound.DialogPutByte(1, k);
    }
    // The low byte of a word at the last offset lies inside the image but the high byte does not,
    // so the word calls must leave both the control and the byte alone.
    bound.ShowSpinSigned(last, &spin, true);
    bound.ShowSpinTimes44(last, &spin, true);
    bound.ShowSpinTwoThirds(last, &spin);
    bound.DialogPutWord(0x1234, last);
    // Without a control nothing has been shown, so the byte must stay Fresh, as the last check
    // confirms.
    bound.ShowSpinUnsigned(kK, nullptr, false);
    EXPECT_EQ(spin.value(), 42);
    EXPECT_EQ(mirror.Byte(last), 0x55);
    EXPECT_EQ(mirror.CountStates().writePending, 0);
    EXPECT_EQ(mirror.State(last), Fresh);
    EXPECT_EQ(mirror.State(kK), Fresh);
}

}  // namespace
