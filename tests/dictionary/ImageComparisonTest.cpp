// Two settings images compared by the names a tuner knows: map cells by map,
// RPM and load, table points by table and point, page settings by page and
// caption in their shown units, anything else by its ImageOffset.
#include "dictionary/ImageComparison.h"
#include "maps/MapModel.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Image = std::array<std::uint8_t, kImageSize>;

void SetWord(Image& image, int k, int v)
{
    image[k] = static_cast<std::uint8_t>(v & 0xFF);
    image[k + 1] = static_cast<std::uint8_t>(v >> 8);
}

// An image with the axes a tune has: 500 RPM per site, 150 kPa full scale.
Image Tune()
{
    Image image{};
    SetWord(image, kRpmStepOffset, 500);
    SetWord(image, kMaxMapOffset, 150);
    return image;
}

TEST(ImageComparison, NamesEachDifferenceAsTheTunerKnowsItWithItsUnits)
{
    Image a = Tune();
    SetWord(a, MapCellOffset(Fuel1, 4, 6), 3000);  // 2.000 ms
    a[MapCellOffset(Ignition1, 10, 2)] = 100;      // 20.0°
    a[3078] = 10;                                  // Coolant enrichment at 0 °C: 10 %
    SetWord(a, 3106, 600);                         // Crank fuel at -25 °C: 0.400 ms
    SetWord(a, 4314, 7000);                        // Soft rev limit
    a[4309] = 4;                                   // overrun delay: 4 ticks of 44 ms
    a[4294] = 1;                                   // oxygen sensor type
    Image b = a;
    SetWord(b, MapCellOffset(Fuel1, 4, 6), 4501);  // 3.000 ms, tuned
    b[MapCellOffset(Ignition1, 10, 2)] = 111;      // 22.2°
    b[3078] = 0xF6;                                // -10 %
    SetWord(b, 3106, 750);                         // 0.500 ms
    SetWord(b, 4314, 7250);
    b[4309] = 5;
    b[4294] = 3;
    b[4311] = 0x41;  // Cut Fuel of the rev limit, and a bit no check box shows
    b[8191] = 0xAB;

    const ImageComparison c = CompareImages(a, b);
    EXPECT_EQ(c.Count(), 10);
    EXPECT_EQ(CountDifferences(a, b), 10);
    EXPECT_EQ(c.differingBytes, 11);
    EXPECT_EQ(
        c.Lines(),
        QStringList({
            QStringLiteral("Fuel 1: 1 cell"),
            QStringLiteral(
                "  2000 RPM, 60 kPa (RPM site 4, load site 6): 2.000 ms -> 3.000 ms tuned"),
            QStringLiteral("Ignition 1: 1 cell"),
            QString::fromUtf8("  5000 RPM, 20 kPa (RPM site 10, load site 2): 20.0° -> 22.2°"),
            QStringLiteral("Coolant enrichment: 1 point"),
            QString::fromUtf8("  point 6 (0 °C): 10% -> -10%"),
            QStringLiteral("Crank fuel: 1 point"),
            QString::fromUtf8("  point 1 (-25 °C): 0.400 ms -> 0.500 ms"),
            QStringLiteral("Analogue: 1 setting"),
            QStringLiteral(
                "  Oxygen sensor / Type: \"OEM, narrow band\" -> \"Bosch Wideband (0-1V)\""),
            QStringLiteral("Power Cut: 3 settings"),
            QStringLiteral("  Throttle-off (overrun) / Time delay (ms): 176 ms -> 220 ms"),
            QStringLiteral("  Rev Limit method / Cut Fuel: off -> on"),
            QStringLiteral("  Safety / Soft Rev Limit (RPM): 7000 RPM -> 7250 RPM"),
            QStringLiteral("Other offsets: 2 bytes"),
            QStringLiteral("  ImageOffset 4311, bits 0x40: 0x00 -> 0x40"),
            QStringLiteral("  ImageOffset 8191: 0 (0x00) -> 171 (0xAB)"),
        }))
        << c.Lines().join(u'\n').toStdString();

    EXPECT_TRUE(CompareImages(a, a).Equal());
    EXPECT_TRUE(CompareImages(a, a).Lines().isEmpty());
}

TEST(ImageComparison, ValuesThatReadAlikeShowTheirStoredValues)
{
    Image a = Tune();
    Image b = a;
    a[3200] = 0xF3;  // coolant ignition trim -13 counts: -2.6°
    b[3200] = 0xF3;
    SetWord(a, 4336, 3000);  // flood-clear pulse: 2000 µs
    SetWord(b, 4336, 3001);  // still 2000 µs on the page
    const ImageComparison c = CompareImages(a, b);
    ASSERT_EQ(c.Count(), 1);
    EXPECT_EQ(c.differences[0].before, QString::fromUtf8("2000 µs (raw 3000)"));
    EXPECT_EQ(c.differences[0].after, QString::fromUtf8("2000 µs (raw 3001)"));
    EXPECT_EQ(c.differences[0].offset, 4336);
    EXPECT_EQ(c.differences[0].width, 2);
}

TEST(ImageComparison, CountingWithoutNamesCountsWhatTheComparisonLists)
{
    const Image a = Tune();
    for (const std::uint8_t x : {0x01, 0x80, 0xFF}) {
        Image b = a;
        for (auto& v : b) v = static_cast<std::uint8_t>(v ^ x);
        EXPECT_EQ(CountDifferences(a, b), CompareImages(a, b).Count()) << int(x);
    }
    Image b = a;
    b[4311] = 0x40;  // only a bit no check box shows
    b[1025] = 1;     // the high byte of a Fuel 2 cell
    b[4315] = 1;     // the high byte of a word setting
    EXPECT_EQ(CountDifferences(a, b), 3);
    EXPECT_EQ(CompareImages(a, b).Count(), 3);
}

}  // namespace
