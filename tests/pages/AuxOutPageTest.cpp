// The "Aux Out" page on real widgets: the summary lines, the PWM period words
// both ways, the editors' writes (each through the dialog write primitives,
// so the page shows the change before it is sent), the availability rules,
// the Configure jumps, the duty-cycle graph, and values arriving from the ECU
// shown without being echoed.
#include "pages/AuxOutPage.h"
#include "PageTestSupport.h"
#include "link/ECUBridge.h"
#include "maps/ImageView.h"
#include "pages/AnaloguePage.h"
#include "pages/AuxInPage.h"
#include "pages/BasicSetupPage.h"
#include "pages/CorrectionsPage.h"
#include "pages/IdlePage.h"
#include "pages/PowerCutPage.h"
#include "pages/RoadSpeedPage.h"
#include "pages/SpecialOutputsPage.h"
#include "pages/WastegatePage.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// End offsets are one past the last byte, so the loops below run with k < end. Outputs count from
// 0 here, while the texts on the page count from 1.
constexpr int kRecordsEnd = kAuxOutFirst + kAuxOutputs * kAuxOutRecordSize;  // 4256
// Period words take two bytes each and exist just for outputs 0 to 2; output 3's word would start
// exactly at this end, outside the page's bytes.
constexpr int kPeriodsEnd = kAuxOutPeriodFirst + 2 * kAuxOutPwmOutputs;      // 5214

// These are row numbers of AuxOutTypeTable and at the same time the low six bits of a record's
// type byte. Bit 0x40 adds PWM and bit 0x80 inverts, so an inverted PWM throttle output is 0xC0 |
// 20 = 0xD4.
constexpr int kRpm = 16;
constexpr int kAirTemp = 17;
constexpr int kWaterTemp = 18;
constexpr int kThrottle = 20;
constexpr int kMap = 21;
// The fuel pump and VVT1 types have no thresholds, so their summaries end after the name and
// low/high are ignored, even when low is above high.
constexpr int kFuelPump = 4;
constexpr int kKnock = 30;
constexpr int kVvt1 = 32;

// The page owns two separate ranges, the records and the period words, and the bytes between them
// belong to others. Tests use this to mark or check just what the page must consume.
bool IsPageByte(int k)
{
    return (k >= kAuxOutFirst && k < kRecordsEnd) || (k >= kAuxOutPeriodFirst && k < kPeriodsEnd);
}

// Puts the page on a mirror with no ECU behind it. Tests feed values in with Arrive, act on the
// widgets, then read the mirror's bytes, the pending writes and the summary labels.
class AuxOutFixture : public PageFixture<AuxOutPage> {
protected:
    AuxOutFixture()
    {
        // As the main window does: the dialog write primitives run the
        // refresh, and a refresh ends by letting go of what no view took.
        bound.SetRefreshAll([this] {
            // The page must refresh before CleanAllFresh runs. In the other order the Fresh marks
            // would be gone before the page could see which bytes had arrived.
            page.RefreshAuxOutPage();
            mirror.CleanAllFresh();
        });
        // The graph's pixel geometry comes from its image size, so the page gets a definite size
        // before anything is drawn.
        page.resize(900, 700);
    }

    // Output n's record, marked Fresh, and a refresh.
    void Arrive(int n, std::uint8_t type, int low, int high, int period = -1)
    {
        // The raw mirror is written directly, not through the dialog primitives, so the bytes
        // count as received and not as edits to send. The type is at offset 0, the low word at 2
        // and the high word at 4.
        const int k = AuxOutConfig::Offset(n);
        Raw(mirror).SetByte(k, type);
        Raw(mirror).SetWord(k + 2, static_cast<std::uint16_t>(low));
        Raw(mirror).SetWord(k + 4, static_cast<std::uint16_t>(high));
        // The whole record is marked, including bytes this helper does not set, as if the ECU had
        // sent all of it.
        for (int i = 0; i < kAuxOutRecordSize; ++i) Raw(mirror).SetState(k + i, Fresh);
        // A period of -1 leaves the word alone. Pass a period just for outputs 0 to 2, since a
        // larger n would write beyond the period words.
        if (period >= 0) {
            Raw(mirror).SetWord(kAuxOutPeriodFirst + 2 * n, static_cast<std::uint16_t>(period));
            Raw(mirror).SetState(kAuxOutPeriodFirst + 2 * n, Fresh);
            Raw(mirror).SetState(kAuxOutPeriodFirst + 2 * n + 1, Fresh);
        }
        // This calls the page's refresh alone, without CleanAllFresh, so a byte that is Clean
        // afterwards was consumed by the page itself.
        page.RefreshAuxOutPage();
    }
    std::string Summary(int n) const { return page.AuxOutSummary[n]->text().toStdString(); }
    void Select(int n)
    {
        // setCurrentIndex does not emit activated, which Qt keeps for user choices, so the signal
        // is emitted by hand to run the page's selection handler.
        page.AuxOutWhich->setCurrentIndex(n);
        emit page.AuxOutWhich->activated(n);
    }
};

// --- data -------------------------------------------------------------------

TEST(AuxOutData, SummaryLinesReadTheRecords)
{
    struct Case {
        int output;
        std::uint8_t type;
        int low, high;
        int period;  // -1: none stored
        const char* line;
    };
    const Case cases[] = {
        {0, kRpm, 3000, 3500, -1, "Aux 1: RPM, 3000 / 3500"},
        {1, 0x40 | kThrottle, 20, 80, 15000, "Aux 2: Throttle Position, PWM @ 100 Hz, 20 - 80"},
        {4, 0x80 | kWaterTemp, 90, 85, -1, "Aux 5: Inverted Water Temp, 90 / 85 (LOW/HI reversed)"},
        {13, kKnock, 10, 20, -1, "Red LED:    Knock, 10 / 20"},
        {6, kFuelPump, 0, 0, -1, "Aux 7: Fuel pump"},
        {14, 0, 0, 0, -1, "Green LED:  None"},
        {15, 0x80 | kVvt1, 5, 1, -1, "Orange LED: Inverted VVT1"},
        {4, kWaterTemp, -10, 20, -1, "Aux 5: Water Temp, -10 / 20"},
        {2, 0x3F, 100, 50, 65217, "Aux 3: ????"},
        {2, 0xC0 | 0x22, 1, 2, -1, "Aux 3: Inverted ????, PWM @ 2 kHz"},
        // An output without a period word runs PWM at the first frequency.
        {7, 0x40 | kMap, 100, 200, -1, "Aux 8: MAP, PWM @ 25 Hz, 100 - 200"},
        {2, 0x40 | kMap, -32768, 32767, 65217, "Aux 3: MAP, PWM @ 23 Hz, -32768 - 32767"},
    };
    for (const Case& c : cases) {
        // A new mirror for each case keeps one case's period word out of the next. Where period is
        // -1 the word stays as the mirror starts; for output 2 that reads as 2 kHz, the entry a
        // period of 0 maps to.
        EcuMirror m;
        const int k = AuxOutConfig::Offset(c.output);
        Raw(m).SetByte(k, c.type);
        Raw(m).SetWord(k + 2, static_cast<std::uint16_t>(c.low));
        Raw(m).SetWord(k + 4, static_cast<std::uint16_t>(c.high));
        if (c.period >= 0)
            Raw(m).SetWord(kAuxOutPeriodFirst + 2 * c.output, static_cast<std::uint16_t>(c.period));
        EXPECT_EQ(AuxOutSummaryLine(m, c.output).toStdString(), c.line);
    }
}

TEST(AuxOutData, PwmPeriodsMapToTheFrequencyListBothWays)
{
    // Period times frequency is about 1,500,000, so 15000 is 100 Hz. A period between two entries
    // takes the next longer one: 20000 is really 75 Hz but lists as 50 Hz, whose period is 30000.
    // 23 Hz needs exactly 65217; its neighbours, like 65535, fall to 25 Hz.
    const std::pair<int, const char*> periods[] = {
        {65217, "23 Hz"}, {20000, "50 Hz"}, {40000, "25 Hz"}, {60000, "25 Hz"},
        {65535, "25 Hz"}, {30000, "50 Hz"}, {30001, "25 Hz"}, {15000, "100 Hz"},
        {7500, "200 Hz"}, {6000, "250 Hz"}, {3000, "500 Hz"}, {1500, "1 kHz"},
        {1501, "500 Hz"}, {750, "2 kHz"},   {0, "2 kHz"},     {65216, "25 Hz"},
    };
    const auto items = AuxOutFreqItems();
    for (auto [period, item] : periods)
        EXPECT_STREQ(items[PwmPeriodToIndexOf(period)], item) << period;
    // In list order, which is not sorted by frequency: 23 Hz was given the last index, 8, after 2
    // kHz. The loop checks that index to period and back returns the same index.
    const int stored[] = {60000, 30000, 15000, 7500, 6000, 3000, 1500, 750, 65217};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(PwmIndexToPeriod(i), stored[i]) << items[i];
        EXPECT_EQ(PwmPeriodToIndexOf(stored[i]), i) << items[i];
    }
    // An index outside the list, including the -1 of an empty combo box, gives the 2 kHz period
    // instead of reading past the table.
    for (int outside : {-1, 9, 100}) EXPECT_EQ(PwmIndexToPeriod(outside), 750) << outside;
}

TEST(AuxOutData, TheMapAxisFollowsTheMapSensor)
{
    const AuxOutTypeRow& map = AuxOutTypeTable()[kMap];
    // The step grows with the sensor's range and the maximum is rounded up to a whole step: 101
    // with step 5 ends at 105, and 620 with step 50 ends at 650. A sensor value of 0 still gets
    // one step, so the axis never has zero length.
    const struct {
        int upper;
        AuxOutAxis axis;
    } cases[] = {
        {250, {0, 250, 10}}, {700, {0, 700, 50}}, {100, {0, 100, 5}},  {101, {0, 105, 5}},
        {300, {0, 300, 10}}, {400, {0, 400, 20}}, {620, {0, 650, 50}}, {0, {0, 5, 5}},
    };
    for (const auto& c : cases) {
        const AuxOutAxis a = AuxOutAxisOf(map, c.upper);
        EXPECT_EQ(a.min, c.axis.min) << c.upper;
        EXPECT_EQ(a.max, c.axis.max) << c.upper;
        EXPECT_EQ(a.step, c.axis.step) << c.upper;
    }
    // Types other than MAP keep the axis of their table row. Here 700 is passed as the sensor
    // limit and row 31 still runs from 100 to 200.
    const AuxOutAxis afr = AuxOutAxisOf(AuxOutTypeTable()[31], 700);
    EXPECT_EQ(afr.min, 100);
    EXPECT_EQ(afr.max, 200);
}

TEST(AuxOutData, EveryConfigureKindHasItsTarget)
{
    using Pg = AuxConfigurePage;
    using Bt = AuxConfigureButton;
    // The position in this array is the kind number, so the order of the rows matters. Just kinds
    // 5, 13, 14 and 15 also press a button once the page is open; kind 0 opens nothing.
    const AuxConfigureTarget want[] = {
        {Pg::None, Bt::None},
        {Pg::SpecialOutputs, Bt::None},
        {Pg::SpecialOutputs, Bt::None},
        {Pg::SpecialOutputs, Bt::None},
        {Pg::SpecialOutputs, Bt::None},
        {Pg::Corrections, Bt::AdaptiveFuelParams},
        {Pg::Idle, Bt::None},
        {Pg::SpecialOutputs, Bt::None},
        {Pg::Wastegate, Bt::None},
        {Pg::SpecialOutputs, Bt::None},
        {Pg::Corrections, Bt::None},
        {Pg::PowerCut, Bt::None},
        {Pg::SpecialOutputs, Bt::None},
        {Pg::Corrections, Bt::AdaptiveIgnParams},
        {Pg::SpecialOutputs, Bt::VVT1Angles},
        {Pg::SpecialOutputs, Bt::VVT2Angles},
    };
    for (int kind = 0; kind < 16; ++kind) {
        EXPECT_EQ(AuxConfigureTargetOf(kind).page, want[kind].page) << kind;
        EXPECT_EQ(AuxConfigureTargetOf(kind).button, want[kind].button) << kind;
    }
    // Kinds below 0 or above 15 must give no target, not an entry from beyond the table.
    for (int outside : {-1, 16, 99}) EXPECT_EQ(AuxConfigureTargetOf(outside).page, Pg::None);
}

// The aux pages have no plain binding rows (every editor acts on the output
// or input selected), so they keep their bytes out of the table check; no
// other page may bind them.
TEST(AuxOutData, NoPagesBindingRowClaimsAnAuxByte)
{
    const std::vector<std::pair<const char*, std::vector<BoundBytes>>> pages = {
        {"PowerCutPage", BoundBytesOf<PowerCutPage>()},
        {"SpecialOutputsPage", BoundBytesOf<SpecialOutputsPage>()},
        {"RoadSpeedPage", BoundBytesOf<RoadSpeedPage>()},
        {"AnaloguePage", BoundBytesOf<AnaloguePage>()},
        {"BasicSetupPage", BoundBytesOf<BasicSetupPage>()},
        {"IdlePage", BoundBytesOf<IdlePage>()},
        {"WastegatePage", BoundBytesOf<WastegatePage>()},
        {"CorrectionsPage", BoundBytesOf<CorrectionsPage>()},
    };
    // Checks every byte a binding covers, not just its first, because a two-byte binding that
    // starts just before a range would still reach into it.
    for (const auto& [page, bytes] : pages)
        for (const BoundBytes& b : bytes)
            for (int k = b.offset; k < b.offset + b.width; ++k)
                EXPECT_FALSE(IsPageByte(k) || (k >= kAuxInFirst && k < kAuxInFirst + kAuxInputs))
                    << page << "." << b.control << " at " << k;
}

// --- the page ---------------------------------------------------------------

TEST_F(AuxOutFixture, ControlsCarryTheirTextsAndStartState)
{
    ASSERT_EQ(page.AuxOutWhich->count(), 16);
    EXPECT_EQ(page.AuxOutWhich->itemText(0).toStdString(), "1 - High current (3A), PWM capable");
    EXPECT_EQ(page.AuxOutWhich->itemText(3).toStdString(), "4 - High current (3A)");
    EXPECT_EQ(page.AuxOutWhich->itemText(7).toStdString(), "8 - Low current (0.3A)");
    EXPECT_EQ(page.AuxOutWhich->itemText(12).toStdString(), "13 - not implemented");
    EXPECT_EQ(page.AuxOutWhich->itemText(15).toStdString(), "16 - Orange LED");
    ASSERT_EQ(page.AuxOutType->count(), 34);
    for (int i = 0; i < 34; ++i)
        EXPECT_EQ(page.AuxOutType->itemText(i).toStdString(), AuxOutTypeTable()[i].item);
    EXPECT_EQ(page.AuxOutType->itemText(11).toStdString(), "Idle stepper 4 - Hold");
    EXPECT_EQ(page.AuxOutType->itemText(26).toStdString(), "Tacho (requires pull-up)");
    EXPECT_EQ(page.AuxOutFreq->count(), 9);
    EXPECT_EQ(page.AuxOutPWM->text(), "PWM");
    EXPECT_EQ(page.AuxOutInvert->text(), "Invert");
    EXPECT_EQ(page.AuxOutConfigure->text(), "Configure");
    EXPECT_FALSE(page.AuxOutConfigure->isEnabled());
    EXPECT_EQ(page.AuxOutWarnText->text(), "Warning: Low > High");
    EXPECT_EQ(page.AuxOutYAxis->text(), "Duty Cycle");
    EXPECT_EQ(page.AuxOutYAxis2->text(), "(%)");
    // isHidden is tested and not isVisible, because the page itself was never shown and isVisible
    // would be false for all its children.
    EXPECT_TRUE(page.AuxOutYAxis->isHidden());
    EXPECT_TRUE(page.AuxOutYAxis2->isHidden());
    EXPECT_TRUE(page.AuxOutWarnText->isHidden());
    EXPECT_EQ(page.AuxOutWhich->currentIndex(), 0);
    for (int n = 0; n < 16; ++n) {
        // Object names count from 1 and the array from 0, so "AuxOutSummary14" is element 13. Code
        // that looks labels up by name depends on that shift.
        EXPECT_EQ(page.AuxOutSummary[n]->objectName(),
                  QStringLiteral("AuxOutSummary%1").arg(n + 1));
        EXPECT_EQ(page.AuxOutSummary[n]->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(page.findChild<QLabel*>("AuxOutSummary14"), page.AuxOutSummary[13]);
}

TEST_F(AuxOutFixture, ARefreshOfEveryByteEchoesNothingAndConsumesEverything)
{
    // Patterns that put types past the list, thresholds outside the editors'
    // ranges and every bit of the sense and drive flags into the records.
    for (int seed : {0x00, 0xFF, 0x5A, 0x17, 0x90}) {
        // The offset is mixed into each byte so that neighbours differ, and a byte taken from the
        // wrong place shows up. The five seeds give each record several type and flag
        // combinations.
        for (int k = kAuxOutFirst; k < kRecordsEnd; ++k)
            Raw(mirror).SetByte(k, static_cast<std::uint8_t>(seed ^ (k * 37)));
        for (int k = kAuxOutPeriodFirst; k < kPeriodsEnd; ++k)
            Raw(mirror).SetByte(k, static_cast<std::uint8_t>(seed ^ (k * 11)));
        // Output 1 (the one shown) a threshold type with values the editors clamp.
        Raw(mirror).SetByte(kAuxOutFirst, static_cast<std::uint8_t>((seed & 0x40) | kRpm));
        Raw(mirror).SetWord(kAuxOutFirst + 2, static_cast<std::uint16_t>(-500));
        Raw(mirror).SetWord(kAuxOutFirst + 4, 30000);
        // Taken after the last raw write and before the refresh, so a difference afterwards can
        // come just from the page.
        const auto before = mirror.SettingsImage();
        for (int k = 0; k < kImageSize; ++k)
            if (IsPageByte(k))
                Raw(mirror).SetState(k, Fresh);
        page.RefreshAuxOutPage();
        // Clamping -500 to 0 and 30000 to 16000 changes the spin boxes, and their change signals
        // could write the clamped values back. The image must stay as the ECU sent it.
        EXPECT_EQ(mirror.SettingsImage(), before) << "seed " << seed;
        for (int k = 0; k < kImageSize; ++k) {
            if (IsPageByte(k)) {
                EXPECT_EQ(mirror.State(k), Clean) << "seed " << seed << " offset " << k;
            }
        }
        EXPECT_EQ(WritePendingBytes(), std::vector<int>{}) << "seed " << seed;
        EXPECT_EQ(page.AuxOutLower->value(), 0) << "shown clamped";
        EXPECT_EQ(page.AuxOutUpper->value(), 16000) << "shown clamped";
        EXPECT_NE(Summary(0).find("-500"), std::string::npos) << "the summary tells the truth";
    }
}

TEST_F(AuxOutFixture, AnArrivingRecordReloadsTheEditorsOnlyForTheSelectedOutput)
{
    Arrive(0, 0x80 | kWaterTemp, -10, 20);
    EXPECT_EQ(page.AuxOutType->currentIndex(), kWaterTemp);
    EXPECT_TRUE(page.AuxOutInvert->isChecked());
    EXPECT_EQ(page.AuxOutLower->value(), -10);
    EXPECT_EQ(page.AuxOutUpper->value(), 20);
    // The editors' range follows the type: -127 to 127 for a temperature, 0 to 16000 for RPM. It
    // has to be set before the value, or -10 would be clamped by the previous type's range.
    EXPECT_EQ(page.AuxOutLower->minimum(), -127);
    EXPECT_EQ(page.AuxOutUpper->maximum(), 127);
    EXPECT_TRUE(page.AuxOutLower->isEnabled());
    EXPECT_TRUE(page.AuxOutWarnText->isHidden());
    EXPECT_EQ(Summary(0), "Aux 1: Inverted Water Temp, -10 / 20");

    // The editors show just one output, so another output's record changes its own summary and
    // nothing in the editors.
    Arrive(5, kRpm, 1000, 2000);
    EXPECT_EQ(page.AuxOutType->currentIndex(), kWaterTemp) << "output 6 is not shown";
    EXPECT_EQ(Summary(5), "Aux 6: RPM, 1000 / 2000");

    Arrive(0, kWaterTemp, 90, 85);
    EXPECT_FALSE(page.AuxOutWarnText->isHidden());
    EXPECT_EQ(Summary(0), "Aux 1: Water Temp, 90 / 85 (LOW/HI reversed)");
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{});
}

TEST_F(AuxOutFixture, OutputThreeShowsItsPeriodWordAsAFrequency)
{
    Select(2);
    for (auto [period, item] : {std::pair{65217, "23 Hz"}, std::pair{20000, "50 Hz"},
                                std::pair{40000, "25 Hz"}, std::pair{750, "2 kHz"}}) {
        Arrive(2, 0x40 | kThrottle, 10, 90, period);
        EXPECT_EQ(page.AuxOutFreq->currentText().toStdString(), item) << period;
        EXPECT_TRUE(page.AuxOutFreq->isEnabled());
        EXPECT_EQ(Summary(2), std::string("Aux 3: Throttle Position, PWM @ ") + item + ", 10 - 90");
        // 20000 is shown as 50 Hz but must not be rewritten as that entry's 30000; the word
        // changes just when the user picks a frequency.
        EXPECT_EQ(mirror.Word(kAuxOutPeriodFirst + 4), period) << "kept as the ECU sent it";
    }
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{});
}

// One edit and all it may change. List bytes in ascending offset order, because they are compared
// as a sequence with the pending writes.
struct EditCase {
    const char* what;
    int output;
    std::function<void(AuxOutPage&)> edit;
    std::vector<std::pair<int, int>> bytes;  // ImageOffset and its new value
    const char* summary;
};

TEST_F(AuxOutFixture, EachEditorStoresExactlyItsBytesAndTheSummaryFollows)
{
    const int out2 = AuxOutConfig::Offset(1);
    // Each case starts from the same record, a throttle PWM output at 100 Hz with 20 and 80. Type,
    // PWM and invert share one byte, so each of those edits must keep the other two parts:
    // inverting turns 0x54 into 0xD4.
    const EditCase cases[] = {
        {"type",
         1,
         [](AuxOutPage& p) {
             p.AuxOutType->setCurrentIndex(kMap);
             emit p.AuxOutType->activated(kMap);
         },
         {{out2, 0x40 | kMap}},
         "Aux 2: MAP, PWM @ 100 Hz, 20 - 80"},
        {"PWM off",
         1,
         [](AuxOutPage& p) { QTest::mouseClick(p.AuxOutPWM, Qt::LeftButton); },
         {{out2, kThrottle}},
         "Aux 2: Throttle Position, 20 / 80"},
        {"invert",
         1,
         [](AuxOutPage& p) { QTest::mouseClick(p.AuxOutInvert, Qt::LeftButton); },
         {{out2, 0xC0 | kThrottle}},
         "Aux 2: Inverted Throttle Position, PWM @ 100 Hz, 20 - 80"},
        {"frequency",
         1,
         [](AuxOutPage& p) {
             p.AuxOutFreq->setCurrentIndex(8);
             emit p.AuxOutFreq->activated(8);
         },
         {{kAuxOutPeriodFirst + 2, 65217 & 0xFF}, {kAuxOutPeriodFirst + 3, 65217 >> 8}},
         "Aux 2: Throttle Position, PWM @ 23 Hz, 20 - 80"},
        {"low threshold",
         1,
         [](AuxOutPage& p) { p.AuxOutLower->setValue(85); },
         {{out2 + 2, 85}, {out2 + 3, 0}},
         "Aux 2: Throttle Position, PWM @ 100 Hz, 85 - 80 (LOW/HI reversed)"},
        {"high threshold",
         1,
         [](AuxOutPage& p) { p.AuxOutUpper->setValue(100); },
         {{out2 + 4, 100}, {out2 + 5, 0}},
         "Aux 2: Throttle Position, PWM @ 100 Hz, 20 - 100"},
    };
    for (const EditCase& c : cases) {
        // Reloading the record and period undoes the previous case's edit, so the cases do not
        // depend on each other's order.
        Arrive(c.output, 0x40 | kThrottle, 20, 80, 15000);
        Select(c.output);
        const auto before = mirror.SettingsImage();
        c.edit(page);
        std::vector<int> want;
        for (auto [k, v] : c.bytes) {
            want.push_back(k);
            EXPECT_EQ(mirror.Byte(k), v) << c.what << " at " << k;
        }
        // The whole image is compared, so an edit that spilled into another output or another
        // page's settings would fail here.
        for (int k = 0; k < kImageSize; ++k)
            if (std::find(want.begin(), want.end(), k) == want.end()) {
                EXPECT_EQ(mirror.SettingsImage()[k], before[k]) << c.what << " changed " << k;
            }
        EXPECT_EQ(WritePendingBytes(), want) << c.what;
        EXPECT_EQ(Summary(c.output), c.summary) << c.what;
        // No link is running to send the bytes, so they are marked as done by hand and do not
        // count as pending in the next case.
        for (int k : want) Raw(mirror).SetState(k, Clean);
    }
}

TEST_F(AuxOutFixture, ANegativeThresholdIsStoredAsASignedWord)
{
    Arrive(0, kAirTemp, 0, 0);
    // Unlike a combo box's activated signal, a spin box reports programmatic changes too, so
    // setValue alone runs the store. -40 becomes 65536 - 40 = 65496, which is 0xFFD8.
    page.AuxOutLower->setValue(-40);
    EXPECT_EQ(mirror.Word(kAuxOutFirst + 2), 0xFFD8);
    EXPECT_EQ(Summary(0), "Aux 1: Air Temp, -40 / 0");
}

TEST_F(AuxOutFixture, SelectingAnOutputWithoutPwmClearsItsPwmBit)
{
    Arrive(4, 0x40 | kRpm, 2000, 4000);
    EXPECT_EQ(Summary(4), "Aux 5: RPM, PWM @ 25 Hz, 2000 - 4000");
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{}) << "not shown, not touched";

    // Selecting is what triggers the write: 0x50 becomes 0x10 in the mirror and just the type byte
    // is pending. The thresholds stay as they were.
    Select(4);
    EXPECT_FALSE(page.AuxOutPWM->isChecked());
    EXPECT_FALSE(page.AuxOutPWM->isEnabled());
    EXPECT_FALSE(page.AuxOutFreq->isEnabled());
    EXPECT_EQ(mirror.Byte(AuxOutConfig::Offset(4)), kRpm);
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{AuxOutConfig::Offset(4)});
    EXPECT_EQ(Summary(4), "Aux 5: RPM, 2000 / 4000");
    // Another refresh must neither drop the waiting write nor add to it.
    page.RefreshAuxOutPage();
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{AuxOutConfig::Offset(4)});

    Select(0);
    EXPECT_TRUE(page.AuxOutPWM->isEnabled());
}

TEST_F(AuxOutFixture, TheFrequencyOfAnOutputWithoutAPeriodWordChangesNothing)
{
    Arrive(3, kRpm, 0, 0);
    Select(3);
    EXPECT_FALSE(page.AuxOutFreq->isEnabled());
    const auto before = mirror.SettingsImage();
    // The handler is called directly because the disabled list cannot be used. Without a check of
    // the output, index 5 would be stored at the first two bytes after the period words.
    page.AuxOutFreqChange(5);
    EXPECT_EQ(mirror.SettingsImage(), before);
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{});
    EXPECT_EQ(page.AuxOutFreq->currentIndex(), 0);
}

TEST_F(AuxOutFixture, ATypePastTheListShowsNoTypeAndNoThresholds)
{
    // Type 63 has no row, so nothing may index the table with it. Low is above high on purpose, to
    // show that the warning depends on the type having thresholds.
    Arrive(0, 0x3F, 100, 50);
    EXPECT_EQ(Summary(0), "Aux 1: ????");
    EXPECT_EQ(page.AuxOutType->currentIndex(), -1);
    EXPECT_FALSE(page.AuxOutLower->isEnabled());
    EXPECT_FALSE(page.AuxOutUpper->isEnabled());
    EXPECT_FALSE(page.AuxOutConfigure->isEnabled());
    EXPECT_TRUE(page.AuxOutYAxis->isHidden());
    EXPECT_TRUE(page.AuxOutWarnText->isHidden()) << "no thresholds, no warning";
    EXPECT_TRUE(page.AuxOutImage->Texts().empty());
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{});
}

TEST_F(AuxOutFixture, TheFourteenthSummaryLabelSelectsTheRedLed)
{
    Arrive(13, 0x80 | kKnock, 10, 20);
    page.show();
    QTest::mouseClick(page.AuxOutSummary[13], Qt::LeftButton);
    EXPECT_EQ(page.AuxOutWhich->currentIndex(), 13);
    EXPECT_EQ(page.AuxOutWhich->currentText().toStdString(), "14 - Red LED");
    EXPECT_EQ(page.AuxOutType->currentIndex(), kKnock);
    EXPECT_TRUE(page.AuxOutInvert->isChecked());
    EXPECT_EQ(page.AuxOutLower->value(), 10);
    EXPECT_EQ(page.AuxOutUpper->value(), 20);
    EXPECT_EQ(page.AuxOutIndependentVariable->text(), "Knock");
    EXPECT_EQ(WritePendingBytes(), std::vector<int>{});
}

TEST_F(AuxOutFixture, ConfigureOpensWhatTheTypeNeeds)
{
    std::vector<AuxConfigurePage> pages;
    std::vector<AuxConfigureButton> buttons;
    // The hooks just record their calls, so the test sees which page and button were asked for
    // without building those pages.
    page.SetConfigureHooks({[&](AuxConfigurePage p) { pages.push_back(p); },
                            [&](AuxConfigureButton b) { buttons.push_back(b); }});
    Arrive(0, kVvt1, 0, 0);
    EXPECT_TRUE(page.AuxOutConfigure->isEnabled());
    EXPECT_TRUE(page.AuxOutImage->Texts().empty()) << "the graph area is blank";
    EXPECT_TRUE(page.AuxOutYAxis->isHidden());
    EXPECT_EQ(page.AuxOutIndependentVariable->text(), "");
    QTest::mouseClick(page.AuxOutConfigure, Qt::LeftButton);
    EXPECT_EQ(pages, std::vector{AuxConfigurePage::SpecialOutputs});
    EXPECT_EQ(buttons, std::vector{AuxConfigureButton::VVT1Angles});

    pages.clear();
    buttons.clear();
    Arrive(0, 6, 0, 0);  // "Learning - RPM OK"
    page.AuxOutConfigureClick();
    Arrive(0, 24, 0, 0);  // "Wastegate"
    page.AuxOutConfigureClick();
    Arrive(0, kRpm, 0, 0);
    EXPECT_FALSE(page.AuxOutConfigure->isEnabled());
    // This must add no entry, so the lists below still hold just the two jumps before it. The
    // wastegate jump opens a page without a button, hence two pages but one button.
    page.OpenAuxConfiguration(0);
    EXPECT_EQ(pages, (std::vector{AuxConfigurePage::Corrections, AuxConfigurePage::Wastegate}));
    EXPECT_EQ(buttons, std::vector{AuxConfigureButton::AdaptiveFuelParams});
}

// --- the graph --------------------------------------------------------------

TEST_F(AuxOutFixture, TheMapGraphsAxisFollowsTheMapSensor)
{
    for (auto [upper, step] : {std::pair{250, 10}, std::pair{700, 50}}) {
        Raw(mirror).SetWord(kMapSensorUpper, static_cast<std::uint16_t>(upper));
        Arrive(0, kMap, 100, 200);
        std::vector<std::string> axis;
        // The graph's texts mix duty labels, which end in a percent sign, with axis values.
        // Dropping the former leaves the axis: 26 labels from 0 to 250 by 10, or 15 from 0 to 700
        // by 50.
        for (const ImageView::Text& t : page.AuxOutImage->Texts())
            if (!t.text.endsWith('%'))
                axis.push_back(t.text.toStdString());
        std::vector<std::string> want;
        for (int v = 0; v <= upper; v += step) want.push_back(std::to_string(v));
        EXPECT_EQ(axis, want) << upper;
        EXPECT_EQ(page.AuxOutIndependentVariable->text(), "Manifold Absolute Pressure (kPa)");
    }
    // A new calibration redraws the shown MAP graph at the next refresh.
    Raw(mirror).SetWord(kMapSensorUpper, 250);
    page.RefreshAuxOutPage();
    // The last text is the right end of the axis. It read 700 after the loop, so 250 proves the
    // graph was drawn again though the record itself did not change.
    EXPECT_EQ(page.AuxOutImage->Texts().back().text.toStdString(), "250");
}

TEST_F(AuxOutFixture, TheDutyCurveSwitchesAtTheThresholds)
{
    page.show();
    // Held by reference because each Arrive redraws the graph and the pixel checks must see the
    // new picture.
    const QImage& img = page.AuxOutImage->Image();
    auto black = [&](int x, int y) { return img.pixelColor(x, y) == QColor(Qt::black); };
    // RPM: 0 ... 16000 in 16 steps.
    struct Case {
        std::uint8_t type;
        bool lowOn, highOn;  // full duty (the top) at 500 and 8000 RPM
    };
    // With thresholds 2000 and 4000, 500 RPM lies below both and 8000 above both, so on/off and
    // PWM agree there. Inversion swaps the two ends.
    const Case cases[] = {
        {kRpm, false, true},         // on/off
        {0x80 | kRpm, true, false},  // on/off, inverted
        {0x40 | kRpm, false, true},  // PWM: a ramp between the thresholds
        {0xC0 | kRpm, true, false},
    };
    for (const Case& c : cases) {
        Arrive(0, c.type, 2000, 4000, 15000);
        const int w = img.width();
        const int h = img.height();
        // These lines repeat the page's layout, so they must change together with it. Whole-number
        // division counts: a width of 860 gives 50 pixels per 1000 RPM, putting 500 RPM at x = 65
        // and 8000 at x = 440. Rows are 10% each, with 100% at y = 12.
        const int r = (h - 52) / 10;
        const int px = (w - 60) / 16;
        const int top = 12;
        const int bottom = 10 * r + 12;
        auto x = [&](int rpm) { return rpm * px / 1000 + 40; };
        EXPECT_EQ(black(x(500), top), c.lowOn) << int(c.type);
        // Checking the opposite edge as well makes sure the curve is at one level there, not a
        // line or fill that covers both.
        EXPECT_EQ(black(x(500), bottom), !c.lowOn) << int(c.type);
        EXPECT_EQ(black(x(8000), top), c.highOn) << int(c.type);
        EXPECT_EQ(black(x(8000), bottom), !c.highOn) << int(c.type);
        // A PWM curve slopes between the thresholds, so just the on/off types have a black pixel
        // halfway up at each threshold.
        if (!(c.type & 0x40)) {
            // The on/off edges are vertical lines at both thresholds.
            EXPECT_TRUE(black(x(2000), (top + bottom) / 2)) << int(c.type);
            EXPECT_TRUE(black(x(4000), (top + bottom) / 2)) << int(c.type);
        }
        // The duty labels are drawn before the axis values, with 100% at index 0 and 0% at index
        // 10.
        EXPECT_EQ(page.AuxOutImage->Texts().front().text.toStdString(), "100%");
        EXPECT_EQ(page.AuxOutImage->Texts()[10].text.toStdString(), "0%");
    }
}

}  // namespace
