// Shown values of settings whose stored counts do not convert to a whole
// shown unit, as comparisons (the comparison windows, ostrel-cli diff) name
// them, held to what the pages show of the same bytes: a correction-table
// time to the microsecond, rounded, where the correction tables dialog shows
// tenths of a millisecond; a fuel cell as the map grid shows it, cut to the
// microsecond; a page's setting as its spin box shows it, cut like the page.
#include "dictionary/ImageComparison.h"
#include "dictionary/SettingsDictionary.h"
#include "link/ECUBridge.h"
#include "maps/MapModel.h"
#include "maps/MapText.h"
#include "mirror/BoundControls.h"
#include "pages/BasicSetupPage.h"
#include "pages/CorrectionsPage.h"
#include "pages/General32.h"
#include "pages/PowerCutPage.h"
#include "support/RawMirror.h"

#include <QRegularExpression>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace {

using Image = std::array<std::uint8_t, kImageSize>;

constexpr int kCrankFuelKind = 5;
constexpr int kCrankFuelPoint = 1;  // -25 °C

void SetWord(Image& image, int k, int v)
{
    image[k] = static_cast<std::uint8_t>(v & 0xFF);
    image[k + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The shown value a comparison from an empty image gives the difference at k.
std::string ComparedValueAt(const Image& image, int k)
{
    const Image empty{};
    for (const ImageDifference& d : CompareImages(empty, image).differences)
        if (d.offset == k)
            return d.after.toStdString();
    return "(no difference at " + std::to_string(k) + ")";
}

class UnevenScaleValues : public testing::Test {
protected:
    // Bytes as they arrive from the ECU, then the refresh of every page here.
    void Arrive(int k, int width, int v)
    {
        if (width == 2)
            Raw(mirror).SetWord(k, static_cast<std::uint16_t>(v));
        else
            Raw(mirror).SetByte(k, static_cast<std::uint8_t>(v));
        for (int i = 0; i < width; ++i) Raw(mirror).SetState(k + i, Fresh);
        corrections.RefreshCorrectionsPage();
        basicSetup.RefreshBasicSetupPage();
        powerCut.RefreshPowerCutPage();
        mirror.CleanAllFresh();
    }

    std::unique_ptr<TBigECU> ecu = std::make_unique<TBigECU>();
    EcuMirror& mirror = ecu->Mirror();
    BoundControls bound{mirror};
    TGeneral32Form tables{bound, *ecu, nullptr};
    CorrectionsPage corrections{bound, *ecu, nullptr};
    BasicSetupPage basicSetup{bound, *ecu, nullptr};
    PowerCutPage powerCut{bound, *ecu, nullptr};
};

// Crank fuel counts 2/3 µs: the dictionary gives the time in ms with three
// decimals rounded to the nearest microsecond (1000 counts are 666.67 µs,
// "0.667 ms", not "0.666 ms"); the dialog's edit shows the same time in
// tenths of a millisecond, cut (stored div 150), so the dictionary's time cut
// to tenths is always the dialog's.
TEST_F(UnevenScaleValues, CrankFuelShowsItsTimeRoundedToTheMicrosecondAndAgreesWithTheDialog)
{
    const TableEntry* table = TableAt(3104);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->kind, kCrankFuelKind);
    const int k = table->imageOffset + 2 * kCrankFuelPoint;
    const struct {
        int stored;
        const char* shown;
        int dialogTenths;
    } cases[] = {
        {1000, "0.667 ms", 6},   // 666.67 µs
        {500, "0.333 ms", 3},    // 333.33 µs
        {1001, "0.667 ms", 6},   // 667.33 µs
        {1049, "0.699 ms", 6},   // 699.33 µs, just under a tenth
        {1999, "1.333 ms", 13},  // 1332.67 µs
        {149, "0.099 ms", 0},    // 99.33 µs
        {59999, "39.999 ms", 399},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Image image{};
        SetWord(image, k, c.stored);
        EXPECT_EQ(table->ValueText(image, kCrankFuelPoint).toStdString(), c.shown);
        EXPECT_EQ(ComparedValueAt(image, k), c.shown);

        Raw(mirror).SettingsImage() = image;
        ASSERT_TRUE(tables.Load(kCrankFuelKind));
        EXPECT_EQ(tables.Edit(kCrankFuelPoint)->value(), c.dialogTenths);
    }
}

// Fuel cells count 2/3 µs too, but the map grid cuts the time to the
// microsecond, and a comparison names a cell's value as the grid shows it.
TEST_F(UnevenScaleValues, FuelCellsShowTheirTimeCutAsTheMapGridDoes)
{
    const int k = MapCellOffset(Fuel1, 4, 6);
    const struct {
        int stored;
        const char* shown;
    } cases[] = {
        {1000, "0.666 ms"},        // 666.67 µs
        {1001, "0.666 ms tuned"},  // the flag bit is no part of the time
        {1998, "1.332 ms"},        // 1332 µs exactly
        {2000, "1.333 ms"},        // 1333.33 µs
        {14999, "9.998 ms tuned"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Image image{};
        SetWord(image, k, c.stored);
        const std::string compared = ComparedValueAt(image, k);
        EXPECT_EQ(compared, c.shown);
        EXPECT_EQ(compared.substr(0, compared.find(" ms")),
                  FuelCellText(c.stored).trimmed().toStdString())
            << "as the grid shows it";
    }
}

// Page settings in units that do not divide the stored counts: the value a
// comparison gives is the one the page's spin box shows, cut as the page
// cuts it (an ignition angle in 0.2° steps shown in whole degrees, a time in
// 2/3 µs counts shown in whole microseconds).
TEST_F(UnevenScaleValues, PageSettingsShowWhatTheirPageShows)
{
    const struct {
        const char* what;
        int offset;
        int width;
        int stored;
        const char* shown;
        QSpinBox* spin;
    } cases[] = {
        {"crank timing 12.6°", 5134, 1, 63, "12°", corrections.CrankTiming},
        {"crank timing 12.8°", 5134, 1, 64, "12°", corrections.CrankTiming},
        {"dwell 2000.67 µs", 5122, 2, 3001, "2000 µs", basicSetup.DwellTime},
        {"dwell 2001.33 µs", 5122, 2, 3002, "2001 µs", basicSetup.DwellTime},
        {"dwell 1.33 µs", 5122, 2, 2, "1 µs", basicSetup.DwellTime},
        {"flood clear 1000.67 µs", 4336, 2, 1501, "1000 µs", powerCut.FloodClearPulseWidthEdit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto entries = EntriesAt(c.offset);
        ASSERT_EQ(entries.size(), 1u);
        Image image{};
        if (c.width == 2)
            SetWord(image, c.offset, c.stored);
        else
            image[c.offset] = static_cast<std::uint8_t>(c.stored);
        const QString shown = entries[0]->ValueText(image);
        EXPECT_EQ(shown.toStdString(), c.shown);
        EXPECT_EQ(ComparedValueAt(image, c.offset), c.shown);

        Arrive(c.offset, c.width, c.stored);
        const auto number = QRegularExpression(QStringLiteral("^-?\\d+")).match(shown);
        ASSERT_TRUE(number.hasMatch());
        EXPECT_EQ(c.spin->value(), number.captured().toInt()) << "as the page shows it";
    }
}

}  // namespace
