// Map operations on the settings image: the write rule, steps, typed values,
// scaling, interpolation, tuned marks and whole-map copies.
#include "maps/MapOperations.h"
#include "support/RawMirror.h"

#include <gtest/gtest.h>

namespace {

// Counts bytes, not cells: a stored fuel cell adds two and an ignition cell one. Comparing the
// total with the expected number also catches a stray write outside the cells a test looks at.
int CountState(const EcuMirror& m, SyncState s)
{
    int n = 0;
    for (SyncState x : m.SyncStates()) n += x == s;
    return n;
}

// Fills a cell through raw access, with no rounding, range check or pending mark, so a test can
// start from an odd fuel count and then see only the marks its own operation leaves. A raw value
// too large for the cell would wrap in the cast.
void SetCell(EcuMirror& m, int kind, int r, int l, int raw)
{
    const int k = MapCellOffset(kind, r, l);
    if (IsIgnitionMap(kind))
        Raw(m).SetByte(k, static_cast<std::uint8_t>(raw));
    else
        Raw(m).SetWord(k, static_cast<std::uint16_t>(raw));
}

TEST(MapOperations, WriteRuleClearsTunedFlagAndMarksWholeCell)
{
    EcuMirror m;
    // Bit 0 of a fuel count is the tuned flag, so a stored 1501 ends as 1500.
    StoreMapValue(m, Fuel2, 2, 3, 1501.0);
    const int k = MapCellOffset(Fuel2, 2, 3);
    EXPECT_EQ(m.Word(k), 1500);
    EXPECT_EQ(m.State(k), WritePending);
    EXPECT_EQ(m.State(k + 1), WritePending);
    EXPECT_EQ(CountState(m, WritePending), 2);
    // Site (31, 15) is the last cell of this map: 512 one-byte cells starting at 2560 end at 3071.
    StoreMapValue(m, Ignition2, 31, 15, 21.5);
    EXPECT_EQ(m.Byte(3071), 22);  // halves to even
    EXPECT_EQ(m.State(3071), WritePending);
    EXPECT_EQ(m.State(3070), Clean);
    // A value over the range stops at 255; a plain cast to a byte would wrap 300 to 44.
    StoreMapValue(m, Ignition1, 0, 0, 300.0);
    EXPECT_EQ(m.Byte(2048), 255);
    StoreMapValue(m, Ignition1, 1, 0, 20.5);
    EXPECT_EQ(m.Byte(MapCellOffset(Ignition1, 1, 0)), 20);  // an even floor stays
}

TEST(MapOperations, PageStepsKeepRangeAndClearTunedFlag)
{
    struct Case {
        int kind;
        int raw;
        bool up;
        bool fine;
        int expected;
    };
    // A coarse fuel step is 150 counts: 1501 goes to 1651 and loses bit 0, which gives 1650. Near
    // either end the step stops at the limit instead of wrapping. For fuel the upper limit is
    // 65534, because 65535 would carry the tuned flag.
    const Case cases[] = {
        // clang-format off
        {Fuel1, 1501, true, true, 1516},   {Fuel1, 1501, true, false, 1650}, {Fuel1, 100, false, false, 0},
        {Fuel1, 65500, true, false, 65534}, {Ignition1, 3, false, false, 0}, {Ignition1, 253, true, false, 255},
        {Ignition2, 10, false, true, 9},
        // clang-format on
    };
    for (const Case& c : cases) {
        EcuMirror m;
        SetCell(m, c.kind, 4, 4, c.raw);
        StepSelection(m, c.kind, {4, 4, 4, 4}, c.up, c.fine);
        EXPECT_EQ(MapValue(m, c.kind, 4, 4), c.expected) << c.kind << " " << c.raw;
        EXPECT_EQ(CountState(m, WritePending), MapCellWidth(c.kind));
    }
}

TEST(MapOperations, EntryValues)
{
    struct Case {
        int kind;
        const char* digits;
        int count;
        int expected;
    };
    // A millisecond of fuel is 1500 counts, so 8.500 gives 12750. A degree of ignition is 5
    // counts, so 7 gives 35.
    const Case cases[] = {
        {Ignition1, "125  ", 3, 62},  // 12.4°: the tenths truncate to the 0.2° grid
        {Ignition1, " 54  ", 3, 27},  // "5", ".", "4": 5.4°
        {Ignition1, "7    ", 1, 35}, {Ignition1, "99   ", 2, 255},  // 99° cut to 51.0°
        {Fuel1, "08500", 5, 12750},                                 // 8.500 ms
        {Fuel1, " 85  ", 3, 12750},                                 // "8", ".", "5", Enter
        {Fuel1, "8    ", 1, 12000},  {Fuel1, "12   ", 2, 18000},
        {Fuel1, "99999", 5, 65534},  // beyond the range: the largest even value
        {Fuel1, "00001", 5, 0},      // 1 µs is 1.5 counts, truncated and made even
    };
    for (const Case& c : cases) {
        std::array<char, 5> d{};
        // Copies five characters whatever the count is, so every literal in the table must be
        // padded to that length.
        std::copy_n(c.digits, 5, d.begin());
        EXPECT_EQ(EntryValue(c.kind, d, c.count), c.expected) << c.digits;
    }
}

TEST(MapOperations, ScaleSelectionRoundsAndClamps)
{
    struct Case {
        int kind;
        int raw;
        double factor;
        int expected;
    };
    // The product is limited before it is stored: 250 x 1.1 = 275 becomes 255, and 20000 x 5 =
    // 100000 becomes 65534.
    const Case cases[] = {
        {Ignition1, 250, 1.1, 255}, {Fuel1, 1501, 0.5, 750},   {Fuel1, 3000, 0.0, 0},
        {Fuel1, 20000, 5.0, 65534}, {Ignition2, 40, 5.0, 200}, {Fuel2, 1000, 1.1, 1100},
        {Ignition1, 41, 0.5, 20},  // 20.5: a half over an even floor rounds down
    };
    for (const Case& c : cases) {
        EcuMirror m;
        SetCell(m, c.kind, 7, 9, c.raw);
        ScaleSelection(m, c.kind, {7, 9, 7, 9}, c.factor);
        EXPECT_EQ(MapValue(m, c.kind, 7, 9), c.expected) << c.raw << " x " << c.factor;
    }
}

TEST(MapOperations, InterpolateSingleCellWritesNothing)
{
    EcuMirror m;
    SetCell(m, Fuel1, 3, 3, 1501);
    // Start and end are the same cell. The odd 1501 has to survive, since a pass through the write
    // rule would clear its tuned flag and mark two bytes.
    InterpolateSelection(m, Fuel1, {3, 3, 3, 3});
    EXPECT_EQ(MapValue(m, Fuel1, 3, 3), 1501);
    EXPECT_EQ(CountState(m, WritePending), 0);
}

TEST(MapOperations, InterpolateRowAndColumnAreLinear)
{
    EcuMirror m;
    SetCell(m, Ignition1, 4, 2, 20);
    SetCell(m, Ignition1, 6, 2, 23);
    InterpolateSelection(m, Ignition1, {4, 2, 6, 2});
    EXPECT_EQ(MapValue(m, Ignition1, 4, 2), 20);
    EXPECT_EQ(MapValue(m, Ignition1, 5, 2), 22);  // 21.5 to the even 22
    EXPECT_EQ(MapValue(m, Ignition1, 6, 2), 23);
    // The end cells are written back too, so all three one-byte cells are pending although 20 and
    // 23 did not change.
    EXPECT_EQ(CountState(m, WritePending), 3);

    EcuMirror c;
    SetCell(c, Fuel1, 9, 0, 1500);
    SetCell(c, Fuel1, 9, 4, 3000);
    InterpolateSelection(c, Fuel1, {9, 0, 9, 4});
    // The raw steps are 375 counts: 1500, 1875, 2250, 2625, 3000.
    const int expected[] = {1500, 1874, 2250, 2624, 3000};  // 1875 and 2625 lose bit 0
    for (int l = 0; l <= 4; ++l) EXPECT_EQ(MapValue(c, Fuel1, 9, l), expected[l]) << l;
    EXPECT_EQ(CountState(c, WritePending), 10);
}

TEST(MapOperations, InterpolateIsBilinearAndLeavesCornersUntuned)
{
    EcuMirror m;
    SetCell(m, Fuel2, 0, 0, 1001);
    SetCell(m, Fuel2, 2, 0, 2001);
    SetCell(m, Fuel2, 0, 2, 3001);
    SetCell(m, Fuel2, 2, 2, 5001);
    SetCell(m, Fuel2, 3, 0, 7777);  // outside the selection
    InterpolateSelection(m, Fuel2, {0, 0, 2, 2});
    // The middle cell is the mean of the four corners: (1001 + 2001 + 3001 + 5001) / 4 = 2751,
    // stored as 2750. The corners go through the same rule and lose their odd bit.
    const int expected[3][3] = {{1000, 2000, 3000}, {1500, 2750, 4000}, {2000, 3500, 5000}};
    for (int r = 0; r <= 2; ++r)
        for (int l = 0; l <= 2; ++l) {
            EXPECT_EQ(MapValue(m, Fuel2, r, l), expected[r][l]) << r << "," << l;
            EXPECT_FALSE(IsTunedFuel(MapValue(m, Fuel2, r, l)));
        }
    EXPECT_EQ(MapValue(m, Fuel2, 3, 0), 7777);
}

TEST(MapOperations, MarkTunedTouchesOnlyTheLowBytes)
{
    EcuMirror m;
    SetCell(m, Fuel2, 10, 5, 0x1234);
    MarkSelectionTuned(m, Fuel2, {10, 5, 11, 6}, true);
    // Four cells give four pending bytes, not eight: the flag sits in the low byte, which comes
    // first in the word.
    EXPECT_EQ(CountState(m, WritePending), 4);
    for (int r = 10; r <= 11; ++r)
        for (int l = 5; l <= 6; ++l) {
            const int k = MapCellOffset(Fuel2, r, l);
            EXPECT_EQ(m.Byte(k) & 1, 1);
            EXPECT_EQ(m.State(k), WritePending);
            EXPECT_EQ(m.State(k + 1), Clean);
        }
    EXPECT_EQ(MapValue(m, Fuel2, 10, 5), 0x1235);
    MarkSelectionTuned(m, Fuel2, {10, 5, 10, 5}, false);
    EXPECT_EQ(MapValue(m, Fuel2, 10, 5), 0x1234);

    EcuMirror ign;
    SetCell(ign, Ignition1, 1, 1, 40);
    // An ignition byte has no flag bit, so marking the whole map must neither change a value nor
    // leave a mark.
    MarkSelectionTuned(ign, Ignition1, {0, 0, 31, 15}, true);
    EXPECT_EQ(MapValue(ign, Ignition1, 1, 1), 40);
    EXPECT_EQ(CountState(ign, WritePending), 0);
}

TEST(MapOperations, CopyMarksEveryDestinationByte)
{
    EcuMirror m;
    // The copy does not skip equal bytes, so all 512 are marked even here.
    CopyMap(m, MapCopy::Ignition1ToIgnition2);  // both maps equal (all zero)
    EXPECT_EQ(CountState(m, WritePending), 512);
    for (int k = 2560; k < 3072; ++k) ASSERT_EQ(m.State(k), WritePending) << k;

    EcuMirror f;
    SetCell(f, Fuel2, 5, 5, 1501);
    CopyMap(f, MapCopy::Fuel2ToFuel1);
    EXPECT_EQ(MapValue(f, Fuel1, 5, 5), 1501);  // the tuned flag travels along
    EXPECT_EQ(CountState(f, WritePending), 1024);
    // Offset 1024 is the first byte of the source map, which the copy only reads.
    EXPECT_EQ(f.State(1024), Clean);
    EXPECT_EQ(MapCopyQuestion(MapCopy::Fuel1ToFuel2),
              "Are you sure you want to copy fuel map 1 into fuel map 2?");
}

}  // namespace
