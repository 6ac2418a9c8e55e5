// The "Basic Setup" page on real widgets: the trigger and ignition summaries,
// the injector diagram, edits with the page's scales, values arriving from
// the ECU shown and never echoed (the timing lock included), and the
// warnings.
#include "pages/BasicSetupPage.h"
#include "PageTestSupport.h"
#include "pages/TriggerConfig.h"

#include "link/ECUBridge.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace trigger;

// Every byte the page shows, in a control or a summary.
std::vector<int> ShownBytes()
{
    // The two crank speeds are 16-bit words, so each adds its low and its high byte; the other
    // entries here are single bytes. A word byte left out of this list could stay Fresh without
    // any test noticing.
    std::vector<int> out{kInjPeak,   kInjCurrent,    kMaxCrankRpm, kMaxCrankRpm + 1,
                         kMinRunRpm, kMinRunRpm + 1, kIgnOutput3};
    // The upper bound is exclusive and counts two bytes per angle, so with 30 angles the last 60
    // offsets of the range are the angle table. Offset 5134 lies inside the range but has no
    // control or summary, and a test below relies on it staying Fresh.
    for (int k = kIgnSense; k < kAngleTable + 2 * kAngleCount; ++k)
        if (k != 5134)  // not shown here
            out.push_back(k);
    return out;
}

// Page, mirror and bound controls come from the base fixture. The tests act as the ECU by writing
// bytes and states straight into the mirror through Raw, then refresh and look at both the widgets
// and the mirror.
class BasicSetupFixture : public PageFixture<BasicSetupPage> {
protected:
    BasicSetupFixture()
    {
        // The main window's refresh, as far as this page is concerned.
        bound.SetRefreshAll([this] { Refresh(); });
    }
    void Refresh()
    {
        // The timing lock has its own refresh, apart from the rest of the page. It runs first, and
        // the test of the control order expects its two controls ahead of the others, so swapping
        // these calls breaks that test.
        page.RefreshTimingLock();
        page.RefreshBasicSetupPage();
    }
    // Imitates a byte that has just been read from the ECU. Raw stores value and state directly,
    // so the rules that refuse or mark an edit play no part, and a WritePending seen later comes
    // from the page itself.
    void SetFresh(int k, int v)
    {
        Raw(mirror).SetByte(k, static_cast<std::uint8_t>(v));
        Raw(mirror).SetState(k, Fresh);
    }
    // Both halves have to be marked: callers check that the refresh turns offset k and k + 1
    // Clean, which would prove nothing for a high byte that had never been Fresh.
    void SetFreshWord(int k, int v)
    {
        Raw(mirror).SetWord(k, static_cast<std::uint16_t>(v));
        Raw(mirror).SetState(k, Fresh);
        Raw(mirror).SetState(k + 1, Fresh);
    }
};

// --- the summaries ------------------------------------------------------------

struct DescribeCase {
    // Zero-based, while the text counts from one: index 2 is described as "Trigger 3".
    int index;
    int flags;
    int special;  // byte 5138
    // Null stands for a cam or crank reset text that the test loop puts together itself.
    const char* text;
};

TEST(DescribeTrigger, ListsEveryItemInItsOrderWithItsPrecedence)
{
    const char* cam = "Cam reset (timing table and return to first cylinder)";
    const char* crank = "Crank reset (timing table and 360° of injector phase)";
    const std::string rising = "Positive/Rising digital trigger";
    // Bit 7 selects falling over rising; bits 1, 2 and 3 add the injection and ignition items,
    // bits 4 and 5 hold the number of missing teeth, bit 8 the divider, bit 10 the special type,
    // bits 12 and 13 the VVT samples. Of the resets, bits 9 and 11 win over cam and crank: 0x0041
    // is a crank reset, 0x0241 a period reset, and 0x0A41, with both bits set, the reset to the
    // first half. The special byte is signed: 0xF9 is -7 and reads "Special type 7", 0x80 is -128
    // and reads 128.
    const DescribeCase cases[] = {
        {0, 0x0086, 0,
         "Trigger 1: Negative/Falling digital / reluctor trigger, Injection, Ignition"},
        {0, 0x0000, 0, "Trigger 1: none"},
        {1, 0x0030, 0, "Trigger 2: none"},  // missing teeth alone
        {2, 0x3000, 0, "Trigger 3: none"},  // VVT alone
        {2, 0x0A00, 0, "Trigger 3: none"},  // bits 9 and 11 alone
        {0, 0x0001, 0, nullptr},            // cam reset, checked below
        {0, 0x0041, 0, nullptr},            // crank reset
        {0, 0x0241, 0,
         "Trigger 1: Positive/Rising digital trigger, Period reset (timing table only)"},
        {0, 0x0201, 0,
         "Trigger 1: Positive/Rising digital trigger, Period reset (timing table only)"},
        {0, 0x0801, 0, "Trigger 1: Positive/Rising digital trigger, Reset cylinder number only"},
        {0, 0x0A41, 0, "Trigger 1: Positive/Rising digital trigger, Reset to first half only"},
        {0, 0x0802, 0,
         "Trigger 1: Positive/Rising digital trigger, Reset cylinder number only, Injection"},
        {0, 0x000E, 0,
         "Trigger 1: Positive/Rising digital trigger, Injection, Ignition, Ignition on crank"},
        {0, 0x0262, 0,
         "Trigger 1: Positive/Rising digital trigger, Injection, Period reset (timing table only) "
         "on 2 missing teeth"},
        {0, 0x0102, 0,
         "Trigger 1: Positive/Rising digital trigger, Injection, Divide input frequency by 4"},
        {0, 0x0400, 0xFF,
         "Trigger 1: Positive/Rising digital trigger, Cam trig for MY01-03 Subaru"},
        {0, 0x0400, 0xFE,
         "Trigger 1: Positive/Rising digital trigger, Trailing edge of 2-pulse reset"},
        {0, 0x0400, 0xF9, "Trigger 1: Positive/Rising digital trigger, Special type 7"},
        {0, 0x0400, 0x80, "Trigger 1: Positive/Rising digital trigger, Special type 128"},
        {0, 0x0400, 12,
         "Trigger 1: Positive/Rising digital trigger, Nissan home on 12 teeth (alternate 5 teeth)"},
        {0, 0x3002, 0,
         "Trigger 1: Positive/Rising digital trigger, Injection, Sample VVT 1, Sample VVT 2"},
    };
    auto mirror = std::make_unique<EcuMirror>();
    // These two numbers surface in the expected texts as "by 4" and "alternate 5 teeth". They stay
    // the same for the whole table, so a row only has to vary its flags and the special byte.
    Raw(*mirror).SetByte(kDivisor, 4);
    Raw(*mirror).SetByte(kAlternateTeeth, 5);
    for (const DescribeCase& c : cases) {
        Raw(*mirror).SetWord(FlagsOffset(c.index), static_cast<std::uint16_t>(c.flags));
        // One special byte serves all three triggers, so it is rewritten for every row, including
        // the rows whose flags leave bit 10 clear and therefore must not mention it.
        Raw(*mirror).SetByte(kSpecialTrigger, static_cast<std::uint8_t>(c.special));
        const std::string got = DescribeTrigger(*mirror, c.index).toStdString();
        std::string want;
        // Only 0x0001 and 0x0041 get here. They differ in bit 6 alone, which turns the cam reset
        // into a crank reset.
        if (c.text)
            want = c.text;
        else
            want = "Trigger 1: " + rising + ", " + (c.flags == 0x0001 ? cam : crank);
        EXPECT_EQ(got, want) << "flags 0x" << std::hex << c.flags;
    }
    // The missing-tooth item follows the reset texts' precedence.
    const struct {
        // Neither flag word has bit 0 set, yet a reset is described: a missing-tooth count is
        // enough to bring it in. 0x0092 holds a count of 1 with bit 6 clear, so cam reset; 0x0078
        // holds a count of 3 with bit 6 set, so crank reset.
        int flags;
        std::string text;
    } teeth[] = {
        {0x0092, "Trigger 1: Negative/Falling digital / reluctor trigger, Injection, "
                     + std::string(cam) + " on 1 missing tooth"},
        {0x0078, "Trigger 1: " + rising + ", Ignition on crank, " + crank + " on 3 missing teeth"},
    };
    for (const auto& c : teeth) {
        Raw(*mirror).SetWord(FlagsOffset(0), static_cast<std::uint16_t>(c.flags));
        EXPECT_EQ(DescribeTrigger(*mirror, 0).toStdString(), c.text) << std::hex << c.flags;
    }
}

struct AngleLineCase {
    // Degrees covered by a full-scale entry: an angle is entry * period / 65536, so 32768 with a
    // period of 180 gives 90.
    int period;
    std::vector<int> entries;  // the rest of the table is 0
    const char* text;
};

TEST(TriggerAngleLine, ListsTheAnglesUpToTheFirstZero)
{
    // The list ends at a raw entry of 0, not at an angle that rounds to 0. Entry 1 is far below
    // one degree and is still listed as "0", while in the fourth row the raw 0 hides the 16384
    // behind it, which would have been 45. In the row of halves, 256 * 128 / 65536 is 0.5 and
    // becomes 1; rounding halves to even would give 0, 2, 2 instead of 1, 2, 3.
    const AngleLineCase cases[] = {
        {180, {}, "Trigger Angles (BTDC): "},
        {180, {32768}, "Trigger Angles (BTDC): 90"},
        {180, {1}, "Trigger Angles (BTDC): 0"},
        {180, {32768, 1, 0, 16384}, "Trigger Angles (BTDC): 90, 0"},
        // Halves round up: 0.5, 1.5 and 2.5 degrees.
        {128, {256, 768, 1280}, "Trigger Angles (BTDC): 1, 2, 3"},
        {240, {65535}, "Trigger Angles (BTDC): 240"},
    };
    auto mirror = std::make_unique<EcuMirror>();
    for (const AngleLineCase& c : cases) {
        Raw(*mirror).SetByte(kPeriodAngle, static_cast<std::uint8_t>(c.period));
        // All the words are rewritten, with zeros past the row's entries. Otherwise angles from an
        // earlier, longer row would follow the shorter list and show up in its text.
        for (int i = 0; i < kAngleCount; ++i)
            Raw(*mirror).SetWord(AngleOffset(i), i < static_cast<int>(c.entries.size())
                                                     ? static_cast<std::uint16_t>(c.entries[i])
                                                     : 0);
        EXPECT_EQ(TriggerAngleLine(*mirror).toStdString(), c.text) << c.entries.size();
    }
    // A table with no 0 lists all 30 angles.
    Raw(*mirror).SetByte(kPeriodAngle, 180);
    std::string want = "Trigger Angles (BTDC): ";
    // The entries fall by 2048, which is 5.625 degrees, from 65535 down to 6143, so none of them
    // is 0 and only the end of the table can stop the list. Adding 32768 before the division
    // rounds to nearest: the first angle comes out as 180 and the last, 16.87, as 17. The products
    // stay below 12 million and fit an int.
    for (int i = 0; i < kAngleCount; ++i) {
        Raw(*mirror).SetWord(AngleOffset(i), static_cast<std::uint16_t>(65535 - i * 2048));
        want += (i ? ", " : "") + std::to_string(((65535 - i * 2048) * 180 + 32768) / 65536);
    }
    EXPECT_EQ(TriggerAngleLine(*mirror).toStdString(), want);
}

TEST(IgnitionTexts, EveryPatternAndModeAndTheUnknownOnes)
{
    // The comma and space at the end belong to the returned text, and the page's label shows them
    // as well. A number without a known pattern is printed in the text instead of being mapped to
    // one of the known patterns.
    EXPECT_EQ(IgnitionPatternText(0).toStdString(), "Ign 1 and 2 fire together, ");
    EXPECT_EQ(IgnitionPatternText(1).toStdString(), "Ign 1 and 2 alternate (4 cyl wasted spark), ");
    EXPECT_EQ(IgnitionPatternText(2).toStdString(),
              "Ign 1 - 3 cycle (6 cyl wasted spark, 3 cyl direct fire), ");
    EXPECT_EQ(IgnitionPatternText(200).toStdString(), "Unknown pattern 200, ");
    EXPECT_EQ(IgnitionOutput3Text(0).toStdString(), "Ignition Output 3: 50% duty cycle tacho");
    EXPECT_EQ(IgnitionOutput3Text(1).toStdString(), "Ignition Output 3: 1.5ms tacho");
    EXPECT_EQ(IgnitionOutput3Text(2).toStdString(), "Ignition Output 3: ignition output");
    EXPECT_EQ(IgnitionOutput3Text(3).toStdString(), "Ignition Output 3: Unknown type 3");
}

TEST_F(BasicSetupFixture, TheRefreshWritesTheSummariesFromTheImage)
{
    // 0x0086 is bits 1, 2 and 7. The word for the third trigger, 0x0401, combines bit 0 with bit
    // 10, so the special byte set below shows up there and not in the first summary. The second
    // trigger gets no flags and has to read "none".
    Raw(mirror).SetWord(FlagsOffset(0), 0x0086);
    Raw(mirror).SetWord(FlagsOffset(2), 0x0401);
    Raw(mirror).SetByte(kSpecialTrigger, 0xFF);
    Raw(mirror).SetByte(kCylinders, 4);
    Raw(mirror).SetByte(kPeriodAngle, 180);
    Raw(mirror).SetByte(kMinPulses, 3);
    Raw(mirror).SetWord(AngleOffset(0), 32768);
    Raw(mirror).SetWord(AngleOffset(1), 1);
    Raw(mirror).SetByte(kIgnPattern, 1);
    Raw(mirror).SetByte(kIgnOutput3, 2);
    page.RefreshBasicSetupPage();  // nothing Fresh: the texts follow the image anyway
    EXPECT_EQ(page.TrigSummary1->text().toStdString(),
              "Trigger 1: Negative/Falling digital / reluctor trigger, Injection, Ignition");
    EXPECT_EQ(page.TrigSummary2->text().toStdString(), "Trigger 2: none");
    EXPECT_EQ(page.TrigSummary3->text().toStdString(),
              "Trigger 3: Positive/Rising digital trigger, Cam reset (timing table and return to "
              "first cylinder), Cam trig for MY01-03 Subaru");
    EXPECT_EQ(page.TriggerAnglesText->text().toStdString(), "Trigger Angles (BTDC): 90, 0");
    // The three numbers come from three separate bytes: the cylinder count, the period angle and
    // the minimum pulses. The period is not worked out from the cylinder count.
    EXPECT_EQ(page.TrigSummary->text().toStdString(),
              "Summary: 4 cyl (180° period), fire after 3 periods");
    EXPECT_EQ(page.IgnSummary->text().toStdString(),
              "Ign 1 and 2 alternate (4 cyl wasted spark), ");
    EXPECT_EQ(page.IgnitionSummary2->text().toStdString(), "Ignition Output 3: ignition output");
}

// --- the injector diagram -----------------------------------------------------

// One string per injector output: X where it fires at event i.
struct DiagramCase {
    // Passed straight to the drawing call, so the sequence byte in the mirror does not matter for
    // these cases.
    int pattern;
    std::array<const char*, 4> rows;
};

// Reads the drawing back from its pixels. Cell (i, j) covers x from 20 + 16i to 34 + 16i and y
// from 16 + 12j to 26 + 12j. The samples are its top left and bottom right corners, so a cell that
// is shifted, too small or partly filled gives '?' and fails the comparison.
std::string CellRow(const QImage& image, int j, int columns)
{
    std::string row;
    for (int i = 0; i < columns; ++i) {
        const QColor left = image.pixelColor(20 + 16 * i, 16 + 12 * j);
        const QColor right = image.pixelColor(34 + 16 * i, 26 + 12 * j);
        row += left == Qt::black && right == Qt::black   ? 'X'
               : left == Qt::white && right == Qt::white ? '.'
                                                         : '?';
    }
    return row;
}

TEST_F(BasicSetupFixture, TheDiagramFillsTheCellsOfEachPattern)
{
    // Outputs are spaced by pattern: in pattern 4 output j, counted from 0, fires at event 2j, in
    // pattern 5 at 3j and in pattern 6 at 4j. With eight events some outputs never fire: in
    // pattern 5 the last one would need event 9, and in pattern 6 the third would need event 8,
    // just past the final column.
    const DiagramCase cases[] = {
        {0, {"XXXXXXXX", "XXXXXXXX", "XXXXXXXX", "XXXXXXXX"}},
        {1, {"X.X.X.X.", "X.X.X.X.", ".X.X.X.X", ".X.X.X.X"}},
        {2, {"X...X...", ".X...X..", "..X...X.", "...X...X"}},
        {3, {"X...X...", "X...X...", "..X...X.", "..X...X."}},
        {4, {"X.......", "..X.....", "....X...", "......X."}},
        {5, {"X.......", "...X....", "......X.", "........"}},
        {6, {"X.......", "....X...", "........", "........"}},
        {7, {"X.......", "X.......", "X.......", "X......."}},
        {8, {"........", "........", "........", "........"}},  // labels only
        {255, {"........", "........", "........", "........"}},
    };
    // The number of columns comes from this byte in the image; only the pattern is passed as an
    // argument.
    Raw(mirror).SetByte(kCylinders, 8);
    for (const DiagramCase& c : cases) {
        // The same page is drawn on again for each case, so the drawing has to wipe the previous
        // one: pattern 8 follows pattern 7, whose first column is all black, and must come out
        // empty.
        page.DrawInjectorSequence(c.pattern);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(CellRow(page.InjectorSequenceImage(), j, 8), c.rows[j])
                << "pattern " << c.pattern << " injector " << j + 1;
        // The gaps between the cells stay white.
        EXPECT_EQ(page.InjectorSequenceImage().pixelColor(35, 20), Qt::white);
        // Cells are 15 by 11 pixels on a 16 by 12 grid, which leaves one white column and one
        // white row. This pixel lies in row 27, between the first two outputs; the check above
        // looks at column 35, between the first two events.
        EXPECT_EQ(page.InjectorSequenceImage().pixelColor(25, 27), Qt::white);
    }
}

TEST_F(BasicSetupFixture, TheDiagramLabelsAtMostSixteenColumns)
{
    struct Case {
        int cylinders;
        int columns;
    };
    // Counts from 0 to 255 all fit the byte, but the drawing stops at 16 columns: 20 and 255 give
    // the same picture as 16, and 0 leaves just the "Inj" caption and the output numbers.
    for (const Case c : {Case{0, 0}, Case{4, 4}, Case{16, 16}, Case{20, 16}, Case{255, 16}}) {
        Raw(mirror).SetByte(kCylinders, static_cast<std::uint8_t>(c.cylinders));
        page.DrawInjectorSequence(0);
        // The comparison covers order as well as position and text: first the caption, then the
        // four output numbers down the side, then the event numbers along the top.
        std::vector<std::pair<QPoint, std::string>> want{{{4, 4}, "Inj"}};
        for (int j = 0; j < 4; ++j) want.push_back({{8, 14 + 12 * j}, std::to_string(j + 1)});
        for (int i = 0; i < c.columns; ++i)
            want.push_back({{24 + 16 * i, 2}, std::to_string(i + 1)});
        std::vector<std::pair<QPoint, std::string>> got;
        for (const DiagramText& t : page.InjectorSequenceTexts())
            got.push_back({t.at, t.text.toStdString()});
        EXPECT_EQ(got, want) << c.cylinders << " cylinders";
        // Seventeen columns are read so that one too many would be seen. The last of them is
        // sampled at x = 276 and 290, still inside the 305 pixel wide image.
        const std::string cells = CellRow(page.InjectorSequenceImage(), 0, 17);
        EXPECT_EQ(cells, std::string(c.columns, 'X') + std::string(17 - c.columns, '.'))
            << c.cylinders << " cylinders";
    }
}

TEST_F(BasicSetupFixture, TheDiagramFollowsTheSequenceByteNotTheCylinderCount)
{
    Raw(mirror).SetByte(kCylinders, 4);
    SetFresh(kInjSequence, 2);
    page.RefreshBasicSetupPage();
    EXPECT_EQ(CellRow(page.InjectorSequenceImage(), 0, 4), "X...");
    EXPECT_EQ(mirror.State(kInjSequence), Clean);

    // A new cylinder count alone does not redraw it.
    SetFresh(kCylinders, 8);
    // The diagram keeps its four columns here. Redrawn with eight, pattern 2 would have added a
    // second X at event 4 and read "X...X...".
    page.RefreshBasicSetupPage();
    EXPECT_EQ(CellRow(page.InjectorSequenceImage(), 0, 8), "X.......");

    // Choosing a pattern stores it and draws it.
    page.show();
    page.InjSequential->setFocus();
    // A key press makes the change as a user would. Setting the index from code does not emit
    // QComboBox::activated, so it could miss a handler that listens to that signal.
    QTest::keyClick(page.InjSequential, Qt::Key_Up);
    EXPECT_EQ(mirror.Byte(kInjSequence), 1);
    EXPECT_EQ(mirror.State(kInjSequence), WritePending);
    // This drawing has eight columns because it picks up the cylinder count stored earlier, which
    // the refresh by itself had not drawn.
    EXPECT_EQ(CellRow(page.InjectorSequenceImage(), 0, 8), "X.X.X.X.");
}

// --- edits and values from the ECU ---------------------------------------------

struct EditCase {
    // A pointer to member lets the table name a control without holding a page; the test applies
    // it to the fixture's own page.
    QSpinBox* BasicSetupPage::*spin;
    int shown;
    int offset;
    // Size of the setting in bytes, used both to read the stored value and as the expected number
    // of marked bytes.
    int width;
    int stored;
};

TEST_F(BasicSetupFixture, AnEditStoresTheScaledValueAndMarksItsBytes)
{
    // Dwell is stored as three halves of the shown number: 100 becomes 150 and 5000 becomes 7500.
    // The two crank speeds are stored as shown. QSpinBox emits valueChanged only when the value
    // really changes, so consecutive rows for one control need different values.
    const EditCase cases[] = {
        {&BasicSetupPage::DwellTime, 100, kDwell, 2, 150},
        {&BasicSetupPage::DwellTime, 5000, kDwell, 2, 7500},
        {&BasicSetupPage::DwellTime, 300, kDwell, 2, 450},
        {&BasicSetupPage::CrankLower, 500, kMinRunRpm, 2, 500},
        {&BasicSetupPage::CrankUpper, 1000, kMaxCrankRpm, 2, 1000},
    };
    for (const EditCase& c : cases) {
        QSpinBox* spin = page.*c.spin;
        // Clears the marks of the previous row, so that the count below belongs to this edit
        // alone. A count equal to the width also shows that no neighbouring byte was marked.
        Raw(mirror).MarkAll(Clean);
        spin->setValue(c.shown);
        const int stored = c.width == 2 ? mirror.Word(c.offset) : mirror.Byte(c.offset);
        EXPECT_EQ(stored, c.stored) << spin->objectName().toStdString() << " = " << c.shown;
        EXPECT_EQ(WritePendingCount(), c.width) << spin->objectName().toStdString();
    }

    Raw(mirror).MarkAll(Clean);
    QTest::mouseClick(page.InjPeak, Qt::LeftButton);
    QTest::mouseClick(page.BatchFireCrank, Qt::LeftButton);
    page.show();
    page.InjCurrent->setFocus();
    QTest::keyClick(page.InjCurrent, Qt::Key_Down);
    EXPECT_EQ(mirror.Byte(kInjPeak), 1);
    EXPECT_EQ(mirror.Byte(kBatchFireCrank), 1);
    // Compared with the list's own index, so the check does not depend on which item was selected
    // before the key press.
    EXPECT_EQ(mirror.Byte(kInjCurrent), page.InjCurrent->currentIndex());
    // One byte each for the two boxes and the list.
    EXPECT_EQ(WritePendingCount(), 3);
}

struct ShownCase {
    QSpinBox* BasicSetupPage::*spin;
    int offset;
    int stored;
    int shown;
};

TEST_F(BasicSetupFixture, FreshValuesAreShownInThePagesUnits)
{
    // Dwell is shown as two thirds of the stored word: 151 gives 100.67 and shows 100. Writing
    // that back would store 150 and lose the ECU's value, which is why the image is checked
    // afterwards. 475 is shown exactly although the control steps by 50, so a crank speed is not
    // rounded to its step.
    const ShownCase cases[] = {
        {&BasicSetupPage::DwellTime, kDwell, 150, 100},
        {&BasicSetupPage::DwellTime, kDwell, 151, 100},
        {&BasicSetupPage::DwellTime, kDwell, 7500, 5000},
        {&BasicSetupPage::DwellTime, kDwell, 65535, 5000},  // clamped
        {&BasicSetupPage::CrankLower, kMinRunRpm, 475, 475},
        {&BasicSetupPage::CrankUpper, kMaxCrankRpm, 40000, 1000},  // clamped
    };
    for (const ShownCase& c : cases) {
        QSpinBox* spin = page.*c.spin;
        Raw(mirror).MarkAll(Clean);
        SetFreshWord(c.offset, c.stored);
        Refresh();
        EXPECT_EQ(spin->value(), c.shown) << spin->objectName().toStdString() << " " << c.stored;
        EXPECT_EQ(mirror.Word(c.offset), c.stored) << "the image keeps the ECU's value";
        EXPECT_EQ(WritePendingCount(), 0) << spin->objectName().toStdString();
        EXPECT_EQ(mirror.State(c.offset), Clean);
        EXPECT_EQ(mirror.State(c.offset + 1), Clean);
    }
}

// A whole image from the ECU, whatever its values: every byte the page shows
// is consumed and none is written back.
TEST_F(BasicSetupFixture, ARefreshOfEveryByteEchoesNothingAndConsumesWhatItShows)
{
    for (int seed : {0x00, 0xFF, 0x5A, 0x17, 0x81}) {
        // Since 37 is odd, k * 37 runs through all 256 byte values over any 256 neighbouring
        // offsets. The seeds change which value lands where, so controls meet values outside their
        // range or list.
        for (int k = 0; k < kImageSize; ++k)
            Raw(mirror).SetByte(k, static_cast<std::uint8_t>(seed ^ (k * 37)));
        // Taken as a copy, not a reference, because it has to survive the refresh it is compared
        // against.
        const std::array<std::uint8_t, kImageSize> before = mirror.SettingsImage();
        Raw(mirror).MarkAll(Fresh);
        Refresh();
        EXPECT_EQ(mirror.SettingsImage(), before) << "seed " << seed;
        EXPECT_EQ(WritePendingCount(), 0) << "seed " << seed;
        // Consumed means Fresh has turned into Clean. A byte still Fresh would go on refusing the
        // user's edits.
        for (int k : ShownBytes()) EXPECT_EQ(mirror.State(k), Clean) << "seed " << seed << " " << k;
        EXPECT_EQ(mirror.State(5134), Fresh) << "a byte the page does not show is left alone";
    }
}

TEST_F(BasicSetupFixture, ARefreshShowsTheControlsInThePagesOrder)
{
    std::vector<std::string> shown;
    RecordShownOrder(page, shown);
    // The lists are hooked up here by hand, through currentIndexChanged, which also fires when a
    // refresh sets the index. The lambda copies the combo pointer because the loop variable is
    // gone by the time the signal arrives.
    for (QComboBox* combo : {page.InjSequential, page.InjCurrent})
        QObject::connect(combo, &QComboBox::currentIndexChanged,
                         [&shown, combo] { shown.push_back(combo->objectName().toStdString()); });
    // The order is taken from change signals, so a control that already shows its value would be
    // absent from the list. With bytes of 1 the lists move to their second item, and a lock byte
    // of 1 counts as on, since off is 0xFF.
    for (int k = 4096; k < 5300; ++k) Raw(mirror).SetByte(k, 0x01);
    Raw(mirror).MarkAll(Fresh);
    Refresh();
    const std::vector<std::string> want = {
        "TimingLockControl", "TrigCheckAngleControlEdit",
        "InjSequential",     "InjCurrent",
        "InjPeak",           "BatchFireCrank",
        "DwellTime",         "CrankLower",
        "CrankUpper",
    };
    EXPECT_EQ(shown, want);
    EXPECT_EQ(WritePendingCount(), 0);
}

TEST_F(BasicSetupFixture, AListGivenAValueBeyondItsItemsShowsNoSelection)
{
    // The sequence list has eight items, so 9 has no entry, and 4 is past the last item of the
    // current list. Index -1 shows an empty selection, and the unknown value must not be replaced
    // by one from the list.
    SetFresh(kInjSequence, 9);
    SetFresh(kInjCurrent, 4);
    page.RefreshBasicSetupPage();
    EXPECT_EQ(page.InjSequential->currentIndex(), -1);
    EXPECT_EQ(page.InjCurrent->currentIndex(), -1);
    EXPECT_EQ(WritePendingCount(), 0);
}

// --- warnings ------------------------------------------------------------------

TEST_F(BasicSetupFixture, WarningsFollowTheImageOnEveryRefresh)
{
    struct Case {
        int maxCrank, minRun, sense;
        bool crankWarning, ignWarning;
    };
    // The crank warning needs max crank strictly below min run, so 500 against 500 stays quiet.
    // Taken as a signed word, 60000 would be -5536 and the last row would not warn. The ignition
    // warnings come on for a non-zero sense byte, 0xFF as well as 1.
    const Case cases[] = {
        {400, 500, 0, true, false},
        {500, 500, 1, false, true},
        {600, 500, 0xFF, false, true},
        {100, 60000, 0, true, false},  // unsigned words
    };
    for (const Case& c : cases) {
        Raw(mirror).SetWord(kMaxCrankRpm, static_cast<std::uint16_t>(c.maxCrank));
        Raw(mirror).SetWord(kMinRunRpm, static_cast<std::uint16_t>(c.minRun));
        Raw(mirror).SetByte(kIgnSense, static_cast<std::uint8_t>(c.sense));
        // With nothing Fresh, the warnings can only come from the bytes in the image, unlike the
        // controls, which wait for a Fresh value.
        Raw(mirror).MarkAll(Clean);
        page.RefreshBasicSetupPage();
        // isHidden reports the label's own flag. The page is not shown in this test, so isVisible
        // would be false whatever the warning.
        EXPECT_EQ(!page.CrankReversedWarning->isHidden(), c.crankWarning) << c.maxCrank;
        EXPECT_EQ(!page.IgnWarningText->isHidden(), c.ignWarning) << c.sense;
        EXPECT_EQ(!page.IgnWarningText2->isHidden(), c.ignWarning) << c.sense;
    }
    EXPECT_EQ(page.CrankReversedWarning->text().toStdString(), "Warning: max crank < min run");
    EXPECT_EQ(page.IgnWarningText->text().toStdString(), "Warning: Inverted ");
    EXPECT_EQ(page.IgnWarningText2->text().toStdString(), "ignition output! ");
}

// --- timing lock -----------------------------------------------------------------

TEST_F(BasicSetupFixture, TheTimingLockTakesTheEcusValueWithoutWritingItBack)
{
    // One byte carries both settings: 0xFF means the lock is off, another value is the lock angle
    // and means it is on.
    SetFresh(kTimingLock, 20);
    Refresh();
    EXPECT_TRUE(page.TimingLockControl->isChecked());
    EXPECT_TRUE(page.TrigCheckAngleControlEdit->isEnabled());
    EXPECT_EQ(page.TrigCheckAngleControlEdit->value(), 20);
    EXPECT_EQ(mirror.State(kTimingLock), Clean);

    // Unticking the box from code also fires its signal, which must not turn the byte into
    // WritePending.
    SetFresh(kTimingLock, 0xFF);
    Refresh();
    EXPECT_FALSE(page.TimingLockControl->isChecked());
    EXPECT_FALSE(page.TrigCheckAngleControlEdit->isEnabled());
    EXPECT_EQ(mirror.Byte(kTimingLock), 0xFF);
    EXPECT_EQ(mirror.State(kTimingLock), Clean);

    SetFresh(kTimingLock, 80);  // beyond the edit's 50: shown clamped, kept
    Refresh();
    EXPECT_TRUE(page.TimingLockControl->isChecked());
    EXPECT_EQ(page.TrigCheckAngleControlEdit->value(), 50);
    EXPECT_EQ(mirror.Byte(kTimingLock), 80);
    EXPECT_EQ(WritePendingCount(), 0);

    // Only a Fresh byte moves the pair.
    Raw(mirror).SetByte(kTimingLock, 0xFF);
    // The byte now says off but its state is still Clean from the refresh before, so the box keeps
    // its tick.
    Refresh();
    EXPECT_TRUE(page.TimingLockControl->isChecked());
}

TEST_F(BasicSetupFixture, TheTimingLockClickTurnsTheLockOffAndOn)
{
    SetFresh(kTimingLock, 15);
    Refresh();
    // Turning the lock off overwrites the angle in the byte with 0xFF. The disabled edit still
    // holds 15, and the second click below takes the angle from there.
    QTest::mouseClick(page.TimingLockControl, Qt::LeftButton);
    EXPECT_FALSE(page.TrigCheckAngleControlEdit->isEnabled());
    EXPECT_EQ(mirror.Byte(kTimingLock), 0xFF);
    EXPECT_EQ(mirror.State(kTimingLock), WritePending);

    // Plays the part of a finished write, so that the next WritePending can only come from the
    // second click.
    Raw(mirror).MarkAll(Clean);
    QTest::mouseClick(page.TimingLockControl, Qt::LeftButton);
    EXPECT_TRUE(page.TrigCheckAngleControlEdit->isEnabled());
    EXPECT_EQ(mirror.Byte(kTimingLock), 15);
    EXPECT_EQ(mirror.State(kTimingLock), WritePending);

    Raw(mirror).MarkAll(Clean);
    page.TrigCheckAngleControlEdit->setValue(12);
    EXPECT_EQ(mirror.Byte(kTimingLock), 12);
    EXPECT_EQ(WritePendingCount(), 1);
}

TEST_F(BasicSetupFixture, TheControlsCarryTheirDesignTexts)
{
    // Eight items match patterns 0 to 7, the ones the diagram fills cells for; from 8 on it draws
    // labels only.
    EXPECT_EQ(page.InjSequential->count(), 8);
    EXPECT_EQ(page.InjSequential->itemText(6).toStdString(),
              "Quarter Speed Seq 1-_-_-_-2-_-_-_-3-_-_-_-4-_-_-_");
    EXPECT_EQ(page.InjCurrent->itemText(3).toStdString(), "1.9 Amps");
    EXPECT_EQ(page.InjPeak->text().toStdString(), "Peak-Hold");
    EXPECT_EQ(page.TimingLockControl->text().toStdString(), "Timing Lock On");
    EXPECT_FALSE(page.TrigSetupWizard->isEnabled());
    EXPECT_EQ(page.TrigSetupWizard->text().toStdString(), "Copy from standard");
    EXPECT_EQ(page.DwellTime->maximum(), 5000);
    EXPECT_EQ(page.DwellTime->singleStep(), 100);
    EXPECT_EQ(page.CrankLower->singleStep(), 50);
    EXPECT_EQ(page.TrigCheckAngleControlEdit->maximum(), 50);
    EXPECT_EQ(page.InjectorSequenceImage().size(), QSize(305, 81));
}

}  // namespace
