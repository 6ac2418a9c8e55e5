// The map model, texts, geometry, colour masks and key table, without widgets.
#include "maps/MapGeometry.h"
#include "maps/MapKeys.h"
#include "maps/MapModel.h"
#include "maps/MapOperations.h"
#include "maps/MapText.h"
#include "support/RawMirror.h"

#include <gtest/gtest.h>

namespace {

// Checks the calculations behind the map editor against results worked out by hand: where a cell
// lies in the ECU image and what it means, which site the engine is at, the texts of cells and
// axes, the projection and colouring of the surface, and the scrolling of the text grid. Most
// tests run a table of cases, fill an EcuMirror through Raw or SetFuel and compare what the
// functions return. Fuel cells are words and ignition cells are bytes, so SetFuel must be used
// with the fuel maps alone.
void SetFuel(EcuMirror& m, int kind, int r, int l, int raw)
{
    Raw(m).SetWord(MapCellOffset(kind, r, l), static_cast<std::uint16_t>(raw));
}

TEST(MapModel, CellAddressesAndValues)
{
    EcuMirror m;
    // A fuel map has 32 bytes for an RPM site, so its last cell is at 31 * 32 + 15 * 2 = 1022. An
    // ignition map has 16, and Ignition 2 ends at 2560 + 31 * 16 + 15 = 3071.
    EXPECT_EQ(MapCellOffset(Fuel1, 31, 15), 1022);
    EXPECT_EQ(MapCellOffset(Fuel2, 0, 0), 1024);
    EXPECT_EQ(MapCellOffset(Ignition1, 1, 2), 2048 + 16 + 2);
    EXPECT_EQ(MapCellOffset(Ignition2, 31, 15), 3071);
    // An unknown kind gives -1 as the offset, and below MapValue answers 0 for one instead of
    // reading memory.
    EXPECT_EQ(MapCellOffset(7, 0, 0), -1);
    Raw(m).SetWord(1024 + 3 * 32 + 4 * 2, 0x05DD);
    Raw(m).SetByte(2560 + 3 * 16 + 4, 62);
    EXPECT_EQ(MapValue(m, Fuel2, 3, 4), 1501);
    EXPECT_TRUE(IsTunedFuel(MapValue(m, Fuel2, 3, 4)));
    // The lowest bit is the tuned flag and not part of the time. Without it 1501 is 1500, and two
    // thirds of that are 1000 µs.
    EXPECT_EQ(FuelMicros(1501), 1000);
    EXPECT_EQ(MapValue(m, Ignition2, 3, 4), 62);
    EXPECT_EQ(MapValue(m, 4, 3, 4), 0);
}

TEST(MapModel, DescribeMapCellDecodesEitherByteOfAFuelWord)
{
    EcuMirror m;
    Raw(m).SetWord(1024 + 5 * 32 + 7 * 2, 12751);  // 8500 µs, tuned
    Raw(m).SetByte(2048 + 2 * 16 + 9, 62);
    // The first offset is the low byte of the word at site (5, 7) and the second its high byte.
    // Both have to lead to the same cell and the whole value.
    for (int k : {1024 + 5 * 32 + 14, 1024 + 5 * 32 + 15}) {
        const auto info = DescribeMapCell(m.SettingsImage(), k);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->mapName, "Fuel 2");
        EXPECT_EQ(info->rpmSite, 5);
        EXPECT_EQ(info->loadSite, 7);
        EXPECT_EQ(info->valueText, "8.500 ms tuned");
    }
    const auto ign = DescribeMapCell(m.SettingsImage(), 2048 + 2 * 16 + 9);
    ASSERT_TRUE(ign.has_value());
    EXPECT_EQ(ign->mapName, "Ignition 1");
    EXPECT_EQ(ign->rpmSite, 2);
    EXPECT_EQ(ign->loadSite, 9);
    EXPECT_EQ(ign->valueText, QString::fromUtf8("12.4°"));
    // 3072 is the first byte after Ignition 2, so it belongs to no map.
    EXPECT_FALSE(DescribeMapCell(m.SettingsImage(), 3072).has_value());
    EXPECT_FALSE(DescribeMapCell(m.SettingsImage(), -1).has_value());
}

struct LoadCase {
    int fuelMode;
    int kind;
    int maxMap;
    int mapKpa;
    int tps;
    int expected;
};

// The load is scaled to the 15 steps between 16 sites and rounded, with halves going to the even
// site: 100 of 200 kPa is 7.5 and gives 8, 60 of 200 is 4.5 and gives 4.
TEST(MapModel, CurrentLoadSiteFollowsTuningModeAndMap)
{
    const LoadCase cases[] = {
        {0, Fuel1, 200, 100, 50, 8},      // 7.5 rounds to the even 8
        {0, Ignition2, 200, 100, 50, 8},  // mode 0: MAP for both maps
        {5, Ignition2, 200, 100, 20, 3},  // map 2 in mode 5 uses throttle
        {5, Ignition1, 200, 100, 20, 8},  // map 1 uses MAP
        {7, Fuel1, 200, 100, 20, 3},      // throttle for both
        {10, Fuel2, 200, 100, 20, 3},    {9, Fuel2, 200, 60, 20, 4},  // 4.5 rounds to the even 4
        {13, Fuel2, 200, 60, 20, 4},                                  // above 12: MAP
        {0, Fuel1, 200, 0xFFFF, 20, 15},  // no MAP reading counts as full
        {7, Fuel1, 200, 100, 255, 15},    // no throttle reading counts as 100 %
        {0, Fuel1, 0, 100, 40, 6},        // no maximum MAP: throttle
    };
    for (const LoadCase& c : cases) {
        EcuMirror m;
        // The fuel mode byte decides for the ignition maps here too: in mode 5 Ignition 2 takes
        // the throttle, 20 % * 15 = site 3.
        Raw(m).SetByte(kFuelTuneModeOffset, static_cast<std::uint8_t>(c.fuelMode));
        Raw(m).SetWord(kMaxMapOffset, static_cast<std::uint16_t>(c.maxMap));
        m.Live.MapKpa = static_cast<std::uint16_t>(c.mapKpa);
        m.Live.TpsPercent = static_cast<std::uint8_t>(c.tps);
        EXPECT_EQ(CurrentLoadSite(m, c.kind), c.expected)
            << "mode " << c.fuelMode << " kind " << c.kind << " map " << c.mapKpa << " tps "
            << c.tps;
    }
}

// The two answer different questions. LiveQuad names the patch between two sites that the engine
// is in, so it cuts, while TraceRpmSite names the nearest site.
TEST(MapModel, LiveQuadTruncatesAndTraceSiteRoundsHalfToEven)
{
    struct Case {
        int rpm;
        int step;
        int quad;
        int trace;
    };
    // 7750 / 500 is 15.5, which is quad 15 but site 16. 20000 RPM is past the map: the quad stops
    // at 30, the last one between 32 sites, while the trace site runs on to 40, so its callers
    // must expect sites off the grid.
    const Case cases[] = {{7250, 500, 14, 14}, {7750, 500, 15, 16},  {1750, 500, 3, 4},
                          {1250, 500, 2, 2},   {20000, 500, 30, 40}, {0, 200, 0, 0}};
    for (const Case& c : cases) {
        EcuMirror m;
        m.Live.Rpm = static_cast<std::uint16_t>(c.rpm);
        EXPECT_EQ(LiveQuad(m, c.step).rpm, c.quad) << c.rpm;
        EXPECT_EQ(TraceRpmSite(c.rpm, c.step), c.trace) << c.rpm;
    }
    EcuMirror m;
    Raw(m).SetWord(kMaxMapOffset, 0);
    m.Live.TpsPercent = 99;
    m.Live.MapKpa = 0xFFFF;
    EXPECT_EQ(LiveQuad(m, 500).load, 14);  // 99 * 15 div 100 = 14
    m.Live.TpsPercent = 13;
    EXPECT_EQ(LiveQuad(m, 500).load, 1);
    Raw(m).SetWord(kMaxMapOffset, 250);
    m.Live.MapKpa = 0xFFFF;
    // The reading of 0xFFFF would be far beyond 250 kPa. It is held at 14, the last load quad,
    // since 16 sites have 15 gaps.
    EXPECT_EQ(LiveQuad(m, 500).load, 14);
}

TEST(MapText, CellTexts)
{
    struct Case {
        int kind;
        int raw;
        const char* text;
    };
    // The cases of 14999 and 65535 show that the tuned flag is removed before scaling and the rest
    // is cut: 14998 * 2 / 3 = 9998.67 gives 9.998, and 65534 gives 43.689 where 65535 would give
    // 43.690. Ignition counts are fifths of a degree, so 62 is 12.4.
    const Case cases[] = {
        {Fuel1, 0x05DD, " 1.000"}, {Fuel1, 12750, " 8.500"},   {Fuel1, 18518, "12.345"},
        {Fuel1, 0, " 0.000"},      {Fuel1, 65535, "43.689"},   {Fuel2, 14999, " 9.998"},
        {Ignition1, 62, " 12.4 "}, {Ignition1, 30, "  6.0 "},  {Ignition2, 49, "  9.8 "},
        {Ignition2, 50, " 10.0 "}, {Ignition1, 255, " 51.0 "}, {Ignition1, 0, "  0.0 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapCellText(c.kind, c.raw), QString::fromLatin1(c.text)) << c.raw;
}

// The text shown while a value is being typed is built from the first n digits. The buffer is full
// in all cases, which proves that digits beyond n are left out.
TEST(MapText, EntryTexts)
{
    const std::array<char, 5> d{'1', '2', '3', '4', ' '};
    const char* ignition[] = {"   .", "  1.", " 12."};
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(EntryText(Ignition1, d, n), QString::fromLatin1(ignition[n])) << n;
    // The point stands after two digits, so the first digit moves left when the second arrives and
    // later ones follow the point.
    const char* fuel[] = {"  .", " 1.", "12.", "12.3", "12.34"};
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(EntryText(Fuel1, d, n), QString::fromLatin1(fuel[n])) << n;
}

TEST(MapText, LoadHeadersFollowEachMapsMode)
{
    struct Case {
        int kind;
        int fuelMode;
        int ignMode;
        int site;
        const char* text;
    };
    // The value is scale * site / 15, cut to a whole number: site 1 is 13 kPa of 200 or 6 %.
    // Ignition 1 follows the ignition mode, so a fuel mode of 10 leaves it in kPa.
    const Case cases[] = {
        {Fuel1, 0, 0, 15, "200kPa"},    {Fuel1, 10, 0, 1, "6%"},
        {Fuel1, 7, 0, 1, "13kPa"},      {Fuel2, 9, 0, 15, "200kPa"},
        {Fuel2, 5, 9, 2, "13%"},        {Ignition1, 0, 10, 15, "100%"},
        {Ignition1, 10, 0, 2, "26kPa"}, {Ignition2, 0, 9, 3, "40kPa"},
        {Ignition2, 9, 0, 3, "20%"},
    };
    for (const Case& c : cases) {
        EcuMirror m;
        Raw(m).SetWord(kMaxMapOffset, 200);
        Raw(m).SetByte(kFuelTuneModeOffset, static_cast<std::uint8_t>(c.fuelMode));
        Raw(m).SetByte(kIgnTuneModeOffset, static_cast<std::uint8_t>(c.ignMode));
        EXPECT_EQ(LoadHeaderText(m, c.kind, c.site), QString::fromLatin1(c.text))
            << c.kind << " " << c.site;
    }
    // Without a maximum MAP there is no kPa scale, so the header falls back to percent: 2 * 100 /
    // 15 = 13.
    EcuMirror noMaxMap;
    EXPECT_EQ(LoadHeaderText(noMaxMap, Fuel1, 2), "13%");
}

// The surface labels its load axis on the grid's scale: a map 2 in a mode
// that tunes it on throttle shows % on both, not % rows under a kPa axis.
TEST(MapText, SurfaceLoadLabelsFollowTheGridsScale)
{
    struct Case {
        int kind;
        int fuelMode;
        int ignMode;
        int maxMap;
        const char* surface;  // label at load site 6
        const char* grid;     // header of load site 6
    };
    // Site 6 is 6 / 15 of the scale, so 40 % or 80 of 200 kPa. The unit must agree between the two
    // texts, though the surface puts a space before kPa.
    const Case cases[] = {
        {Fuel2, 5, 0, 200, "40%", "40%"},      {Fuel1, 5, 0, 200, "80 kPa", "80kPa"},
        {Fuel2, 9, 0, 200, "80 kPa", "80kPa"}, {Fuel1, 10, 0, 200, "40%", "40%"},
        {Ignition2, 9, 0, 200, "40%", "40%"},  {Ignition2, 0, 9, 200, "80 kPa", "80kPa"},
        {Ignition1, 0, 10, 200, "40%", "40%"}, {Fuel1, 0, 0, 0, "40%", "40%"},
    };
    for (const Case& c : cases) {
        EcuMirror m;
        Raw(m).SetWord(kMaxMapOffset, static_cast<std::uint16_t>(c.maxMap));
        Raw(m).SetByte(kFuelTuneModeOffset, static_cast<std::uint8_t>(c.fuelMode));
        Raw(m).SetByte(kIgnTuneModeOffset, static_cast<std::uint8_t>(c.ignMode));
        EXPECT_EQ(GraphicLoadLabel(m, c.kind, 6), QString::fromLatin1(c.surface))
            << MapName(c.kind).toStdString() << " mode " << c.fuelMode << "/" << c.ignMode;
        EXPECT_EQ(LoadHeaderText(m, c.kind, 6), QString::fromLatin1(c.grid))
            << MapName(c.kind).toStdString() << " mode " << c.fuelMode << "/" << c.ignMode;
    }
    EXPECT_EQ(RpmHeaderText(500, 15), " 7500");
    EXPECT_EQ(RpmHeaderText(200, 31), " 6200");
}

TEST(MapText, GraphicLabels)
{
    struct Case {
        int step;
        int site;
        const char* text;
    };
    // Steps of 500, 250 and 200 reach whole thousands exactly, and just those sites get a label,
    // in thousands of RPM. A step of 300 reaches 3000 only at site 10, so there sites 5 and 10 are
    // labelled with a decimal.
    const Case rpm[] = {{500, 4, "2"},   {500, 3, ""},     {250, 8, "2"},
                        {250, 6, ""},    {200, 10, "2"},   {200, 4, ""},
                        {300, 5, "1.5"}, {300, 10, "3.0"}, {300, 4, ""}};
    for (const Case& c : rpm)
        EXPECT_EQ(GraphicRpmLabel(c.step, c.site), QString::fromLatin1(c.text))
            << c.step << " " << c.site;
    EcuMirror noMaxMap;
    EXPECT_EQ(GraphicLoadLabel(noMaxMap, Fuel1, 0), "0%");
    EXPECT_EQ(GraphicLoadLabel(noMaxMap, Fuel1, 2), "13%");
    EXPECT_EQ(GraphicLoadLabel(noMaxMap, Fuel1, 4), "26%");
    EXPECT_EQ(GraphicLoadLabel(noMaxMap, Fuel1, 3), "");
    EcuMirror m;
    Raw(m).SetWord(kMaxMapOffset, 250);
    EXPECT_EQ(GraphicLoadLabel(m, Fuel1, 6), "100 kPa");
    // The second argument counts grid units of the value axis, 0.5 ms for fuel and 5° for
    // ignition, so 4 units are 2.0 ms. Fuel leaves unit 3 blank.
    EXPECT_EQ(GraphicValueLabel(Fuel1, 4), "2.0 ms");
    EXPECT_EQ(GraphicValueLabel(Fuel1, 3), "");
    EXPECT_EQ(GraphicValueLabel(Ignition1, 2), QString::fromUtf8("10°"));
}

TEST(MapGeometry, ProjectionOfA1000By350View)
{
    EcuMirror m;
    SetFuel(m, Fuel1, 3, 3, 3001);   // largest value in view: top rounds up to 3750
    SetFuel(m, Fuel1, 20, 3, 9000);  // beyond the last RPM site shown: ignored
    const GraphicGeometry g = ComputeGraphicGeometry(m, Fuel1, 16, 1000, 350);
    // E = min(1000, 525) = 525; x step (525 - 104) * 2 / 3 = 280; shift 280 / 2 / 16 = 8; 280 / 17
    // = 16.
    EXPECT_EQ(g.top, 3750);
    EXPECT_EQ(g.loadShift, 8);
    EXPECT_EQ(g.xStep, 16);
    // The height left for the values is the view less the depth of the load axis, 8 * 16, and a
    // margin of 30: 192 pixels for a top of 3750.
    EXPECT_DOUBLE_EQ(g.valueScale, (350.0 - 8 * 16 - 30) / 3750);
    EXPECT_EQ(g.ProjectX(2, 3), 2 * 16 + 3 * 8 + 30);
    // A load of -1 or 16 is an edge of the floor and is held to the nearest real site, so it
    // projects like 0 or 15.
    EXPECT_EQ(g.ProjectX(0, -1), 30);
    EXPECT_EQ(g.ProjectX(0, 16), 15 * 8 + 30);
    EXPECT_EQ(g.ProjectY(0, 0), 320);
    // Y grows downwards, so the load offset of 2 * 8, the 192 pixels of a value at the top and the
    // margin are taken off the height.
    EXPECT_EQ(g.ProjectY(2, 3750), 350 - 16 - 192 - 30);

    const GraphicGeometry ign = ComputeGraphicGeometry(m, Ignition1, 31, 300, 100);
    EXPECT_EQ(ign.top, 25);           // an empty map still has a top of one unit
    EXPECT_EQ(ign.DrawnLoad(15), 0);  // high load in front
    EXPECT_EQ(ign.DrawnLoad(0), 15);
    EXPECT_EQ(ign.DrawnLoad(-1), 0);  // the floor edges stay unflipped
    EXPECT_EQ(ign.DrawnLoad(16), 15);
    // In this small view the formula alone gives (150 - 104) * 2 / 3 = 30 and 30 / 2 / 31 = 0,
    // which would lay all load rows on top of each other. A lower limit keeps them apart.
    EXPECT_GE(ign.loadShift, 3);
}

TEST(MapGeometry, QuadMasksLaterRulesWin)
{
    EcuMirror m;
    for (int r = 0; r < 32; ++r)
        for (int l = 0; l < 16; ++l) SetFuel(m, Fuel1, r, l, 1501);
    SetFuel(m, Fuel1, 5, 5, 1500);  // one untuned cell greys the four quads around it
    // The quad (r, l) has its corners at r and r + 1, l and l + 1. So cell (5, 5) is a corner of
    // the quads from (4, 4) to (5, 5).
    const MapSite live{10, 8};
    // The selection covers RPM sites 20 to 21 and load sites 2 to 3. Quads that touch it turn
    // blue, which starts one before it, at (19, 1), and ends at (21, 3).
    const MapSelection sel{20, 2, 21, 3};
    struct Case {
        int kind;
        int r;
        int l;
        bool responding;
        int mask;
    };
    // The live quad (10, 8) is magenta, the rest of its RPM strip red and of its load strip green,
    // as long as the ECU responds. Grey stands for untuned fuel, so Ignition 1 stays yellow at (4,
    // 4).
    const Case cases[] = {
        {Fuel1, 0, 0, false, MaskYellow},     {Fuel1, 4, 4, false, MaskGrey},
        {Fuel1, 5, 4, false, MaskGrey},       {Fuel1, 4, 5, false, MaskGrey},
        {Fuel1, 5, 5, false, MaskGrey},       {Fuel1, 6, 6, false, MaskYellow},
        {Ignition1, 4, 4, false, MaskYellow}, {Fuel1, 10, 8, true, MaskMagenta},
        {Fuel1, 10, 8, false, MaskYellow},    {Fuel1, 10, 0, true, MaskRed},
        {Fuel1, 4, 8, true, MaskGreen},       {Fuel1, 19, 1, true, MaskBlue},
        {Fuel1, 21, 3, true, MaskBlue},       {Fuel1, 22, 3, false, MaskYellow},
        {Fuel1, 19, 0, false, MaskYellow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuadMask(m, c.kind, c.r, c.l, live, c.responding, sel), c.mask)
            << c.r << "," << c.l;
}

TEST(MapGeometry, ShadeLevelOfFlatAndSlopedTriangles)
{
    // A flat surface: its normal is (0, 0, 1), so b = 1 / sqrt(3) before scaling.
    const double flat = ShadeLevel({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
    // Half of b plus 0.5 turns the range from -1 to 1 into 0 to 1. For the flat patch b is 0.577
    // and the level 0.789.
    EXPECT_NEAR(flat, 0.5 + 0.5 / std::sqrt(3.0), 1e-12);
    EXPECT_EQ(ShadeIntensity(flat), 201);
    // Its mirror image faces away from the light.
    EXPECT_NEAR(ShadeLevel({1, 1, 0}, {1, 0, 0}, {0, 1, 0}), flat, 1e-12);
    // Falling steeply with RPM, in raw units: it faces away from the light.
    EXPECT_EQ(ShadeIntensity(ShadeLevel({0, 0, 1000}, {0, 1, 1000}, {1, 0, 0})), 54);
    // Rising steeply with RPM: lit nearly as a flat patch.
    EXPECT_EQ(ShadeIntensity(ShadeLevel({0, 0, 0}, {0, 1, 0}, {1, 0, 1000})), 201);
}

TEST(MapKeys, ScrollKeepsCursorInView)
{
    MapEditorState s;
    s.Cursor = {31, 15};
    EXPECT_TRUE(KeepCursorVisible(s, 500, 200));
    // The column width is 52, and starting at 23 would put the cursor at 8 * 52 = 416, beyond the
    // limit of 396. So 24 is the smallest first site that works.
    EXPECT_EQ(s.FirstRpmSite, 24);  // (31 - 24) * 52 = 364 <= 396
    EXPECT_EQ(s.FirstLoadSite, 6);  // (15 - 6) * 18 = 162 <= 164
    s.Cursor = {24, 6};             // the first visible column and row: step back one
    EXPECT_TRUE(KeepCursorVisible(s, 500, 200));
    EXPECT_EQ(s.FirstRpmSite, 23);
    EXPECT_EQ(s.FirstLoadSite, 5);
    s.Cursor = {0, 0};
    KeepCursorVisible(s, 500, 200);
    EXPECT_EQ(s.FirstRpmSite, 0);
    EXPECT_EQ(s.FirstLoadSite, 0);
    // The result tells whether the view moved. The cursor is already visible and the first sites
    // are 0, so there is nothing left to scroll.
    EXPECT_FALSE(KeepCursorVisible(s, 500, 200));
}

TEST(MapKeys, CellUnderThePointerIsConfinedToTheVisibleGrid)
{
    MapEditorState s;
    // Column 0 and row 0 of the grid are headers. x = 166 lies in column 166 / 52 = 3 and y = 39
    // in row 39 / 18 = 2, which gives site (2, 1) after the headers are taken off.
    EXPECT_EQ(TextCellAt(s, 52 * 3 + 10, 18 * 2 + 3), (MapSite{2, 1}));
    EXPECT_EQ(TextCellAt(s, 5, 5), (MapSite{0, 0}));  // the header corner
    EXPECT_EQ(TextCellAt(s, 9999, 9999), (MapSite{31, 15}));
    EXPECT_EQ(TextCellAt(s, -40, -40), (MapSite{0, 0}));
    s.FirstRpmSite = 10;
    s.FirstLoadSite = 4;
    // The point is just past the headers, so it hits the first shown cell, and the scroll position
    // is added to get its site.
    EXPECT_EQ(TextCellAt(s, 52 + 1, 18 + 1), (MapSite{10, 4}));
    EXPECT_EQ(TextCellAt(s, 1, 1), (MapSite{10, 4}));  // header: the first shown cell
}

}  // namespace
