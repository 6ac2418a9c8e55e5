/*
 * Checks that the settings image from EcuSimulator::DefaultTune() is a plausible tune, mostly by
 * ranges and slopes rather than byte for byte. A small wrapper reads bytes and little-endian words
 * at fixed offsets, and fuel and ignition cells by map, speed row and load column. Each test makes
 * its own copy of the image, so the tests share no state and can run in any order.
 */
#include "sim/EcuSimulator.h"

#include <gtest/gtest.h>

namespace {

struct Image {
    std::array<std::uint8_t, kImageSize> b = EcuSimulator::DefaultTune();
    int U8(int k) const { return b[k]; }
    int S8(int k) const { return static_cast<std::int8_t>(b[k]); }
    int U16(int k) const { return b[k] | (b[k + 1] << 8); }
    // A fuel map is 32 rows of 16 words, 1024 bytes; map 1, row 2, column 3 lies at 1024 + 64 + 6
    // = 1094.
    int Fuel(int map, int r, int l) const { return U16(map * 1024 + r * 32 + l * 2); }
    int Ignition(int map, int r, int l) const { return U8(2048 + map * 512 + r * 16 + l); }
};

}  // namespace

TEST(DefaultTuneTest, SetsUpATurboFourCylinderOnA36Minus1Wheel)
{
    const Image t;
    EXPECT_EQ(t.U16(4096), 200) << "maximum MAP";
    EXPECT_EQ(t.U16(5222), 500) << "RPM step";
    EXPECT_EQ(t.U8(5136), 4) << "cylinders";
    EXPECT_EQ(t.U8(5132), 180) << "firing interval 720 / 4";
    const int trigger1 = t.U16(5126);
    EXPECT_EQ((trigger1 >> 4) & 3, 1) << "one missing tooth";
    EXPECT_NE(trigger1 & 0x0040, 0) << "crank reset";
    EXPECT_NE(trigger1 & 0x0006, 0) << "schedules injection and ignition";
    int angles = 0;
    while (angles < 30 && t.U16(5140 + 2 * angles) != 0) ++angles;
    EXPECT_EQ(angles, 18) << "a tooth every 10 degrees of the 180-degree period";
    EXPECT_LT(t.U16(4314), t.U16(4318)) << "soft rev limit below the hard one";
    EXPECT_GT(t.U16(4314), 5000);
    EXPECT_LT(t.U16(4324), t.U16(4314)) << "cold rev limit lowest";
    EXPECT_GE(t.U16(4376), t.U16(4378)) << "max crank RPM not below min run RPM";
    EXPECT_EQ(t.U8(4112) & 3, 1)
        << "closed loop without learning, so the ECU changes nothing by itself";
    EXPECT_EQ(t.U8(5135), 0xFF) << "timing lock off";
}

TEST(DefaultTuneTest, MapsRiseWithLoadAndAdvanceWithSpeed)
{
    const Image t;
    for (int map = 0; map < 2; ++map) {
        for (int r = 0; r < 32; ++r) {
            // The mask drops the flag in bit 0, which could otherwise make equal fuel values look
            // like a rise.
            for (int l = 1; l < 16; ++l)
                ASSERT_GT(t.Fuel(map, r, l) & 0xFFFE, t.Fuel(map, r, l - 1) & 0xFFFE)
                    << "fuel " << map + 1 << " site " << r << "," << l;
        }
    }
    // Fuel from about 2.5 ms at idle to no more than 15 ms on full boost.
    EXPECT_NEAR((t.Fuel(0, 2, 3) & 0xFFFE) / 1500.0, 2.6, 0.6);
    // 1500 counts make a millisecond, so the limit of 15 ms is 22500 counts.
    for (int r = 0; r < 32; ++r)
        for (int l = 0; l < 16; ++l) ASSERT_LE((t.Fuel(0, r, l) & 0xFFFE) / 1500.0, 15.0);
    for (int l = 0; l < 16; ++l) {
        // Only rows 0 to 9 must not fall with speed; above them the test sets no rule.
        for (int r = 1; r <= 9; ++r)
            ASSERT_GE(t.Ignition(0, r, l), t.Ignition(0, r - 1, l))
                << "ignition 1 site " << r << "," << l;
    }
    for (int r = 0; r < 32; ++r) {
        for (int l = 1; l < 16; ++l)
            ASSERT_LE(t.Ignition(0, r, l), t.Ignition(0, r, l - 1))
                << "less advance under boost " << r << "," << l;
    }
    EXPECT_EQ(t.Fuel(0, 4, 4) & 1, 1) << "worked-in cells carry the tuned flag";
    EXPECT_EQ(t.Fuel(0, 30, 15) & 1, 0);
}

TEST(DefaultTuneTest, TablesHoldSensibleCurves)
{
    const Image t;
    for (int k = 0; k < 20; ++k) {
        EXPECT_GE(t.U8(3456 + k), 100) << "target AFR " << k;
        EXPECT_LE(t.U8(3456 + k), 200) << "target AFR " << k;
    }
    EXPECT_GT(t.U8(3456), t.U8(3472)) << "richer at full load";
    // Starts at 1, since each entry is compared with the one before. Enrichment and idle speed may
    // level off, but the sensor reading must fall at every step, or two temperatures would share a
    // reading.
    for (int k = 1; k < 32; ++k) {
        EXPECT_LT(t.U16(3476 + 2 * k), t.U16(3476 + 2 * (k - 1)))
            << "NTC reading falls as it warms";
        EXPECT_LE(t.S8(3072 + k), t.S8(3072 + k - 1)) << "less warm-up enrichment when warmer";
        EXPECT_LE(t.U16(3328 + 2 * k), t.U16(3328 + 2 * (k - 1))) << "idle speed falls as it warms";
    }
    EXPECT_EQ(t.S8(3168 + 12), -1) << "air temperature enrichment";
    EXPECT_GT(t.U8(3780), t.U8(3780 + 15)) << "more dead time at low battery voltage";
}
