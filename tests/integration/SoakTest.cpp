// Soak: thousands of poll cycles of random edits, the ECU's own learning and
// injected line faults, then a quiet period. Nothing the mirror accepted may
// be lost, and mirror and ECU must end equal.
#include "LinkFixture.h"

#include <cstdio>
#include <map>
#include <random>

namespace {

class SoakTest : public LinkFixture { };

constexpr int kCycles = 2500;
constexpr int kLearnFlagOffset = 4112;
constexpr int kFuel2 = 1024;  // edits stay off Fuel 1, where the ECU learns

TEST_F(SoakTest, EditsLearningAndFaultsLoseNothing)
{
    EcuSimulatorOptions options;
    options.seed = 7;
    options.memory = LearningTune(1500);  // the ECU also learns on its own above 1500 RPM
    options.faults = QStringLiteral("drop=0.0015,crc=0.0004,truncate=0.0004,delay=0.0004:200,"
                                    "exception=0.003,silence=0.0002:300");
    Connect(options);
    ReadAll(2000);
    const int readAllTicks = ticks_;

    std::mt19937 rng(11);
    std::map<int, std::uint8_t> expected;  // the last accepted edit of each byte
    int accepted = 0;
    int refused = 0;
    int learnCalls = 0;
    for (int i = 0; i < kCycles; ++i) {
        if (rng() % 100 < 30) {
            const int width = rng() % 2 == 0 ? 1 : 2;
            int k = kFuel2 + static_cast<int>(rng() % (kImageSize - kFuel2));
            if (width == 2)
                k &= ~1;
            const int value = static_cast<int>(rng() & 0xFFFF);
            const bool touchesLearnFlag = k <= kLearnFlagOffset && kLearnFlagOffset < k + width;
            if (!touchesLearnFlag) {
                if (Edit(k, width, value)) {
                    ++accepted;
                    expected[k] = static_cast<std::uint8_t>(value & 0xFF);
                    if (width == 2)
                        expected[k + 1] = static_cast<std::uint8_t>(value >> 8);
                } else {
                    ++refused;
                }
            }
        }
        if (rng() % 100 < 3) {
            sim_->LearnNow();
            ++learnCalls;
        }
        Tick();
    }

    // Quiet period: learning off (as the user would switch it off), then
    // ticks until nothing is pending and the ECU reports no change, 20 in a row.
    const int flag = (Mirror().Byte(kLearnFlagOffset) & 0xFC) | 1;
    ASSERT_TRUE(Edit(kLearnFlagOffset, 1, flag));
    expected[kLearnFlagOffset] = static_cast<std::uint8_t>(flag);
    int quiet = 0;
    int quietTicks = 0;
    while (quiet < 20 && quietTicks < 2000) {
        Tick();
        ++quietTicks;
        const bool calm = Settled() && Mirror().Has(EcuResponding)
                          && sim_->ChangeBitmap() == std::array<std::uint16_t, 16>{};
        quiet = calm ? quiet + 1 : 0;
    }
    ASSERT_EQ(quiet, 20) << "the link did not come to rest";

    const auto memory = sim_->Memory();
    int lost = 0;
    for (const auto& [k, v] : expected) {
        if (memory[k] != v) {
            ++lost;
            ADD_FAILURE() << "edit of byte " << k << " lost: ECU holds " << int(memory[k])
                          << ", edit was " << int(v);
        }
    }
    int differing = 0;
    for (int k = 0; k < kImageSize; ++k) differing += Mirror().SettingsImage()[k] != memory[k];
    EXPECT_EQ(differing, 0) << "bytes where mirror and ECU differ";
    EXPECT_TRUE(Settled());

    const EcuSimulatorStats s = sim_->Stats();
    std::printf(
        "soak: %d cycles (start-up read %d, faulted %d, quiet %d); edits %d accepted, %d refused, "
        "%zu bytes checked; learning %d changes (%d asked); requests %d (reads %d, writes %d, "
        "ignored %d); faults: dropped %d, bad CRC %d, truncated %d, delayed %d, exceptions %d, "
        "silences %d; lost %d, differing %d\n",
        ticks_, readAllTicks, kCycles, quietTicks, accepted, refused, expected.size(),
        s.learningChanges, learnCalls, s.requests, s.reads, s.writes, s.ignored, s.dropped,
        s.badCrc, s.truncated, s.delayed, s.exceptions, s.silences, lost, differing);
    RecordProperty("cycles", ticks_);
    RecordProperty("edits", accepted);
    RecordProperty("lost", lost);
    EXPECT_GT(s.learningChanges, learnCalls) << "the ECU also learned on its own";
    for (int count : {s.dropped, s.badCrc, s.truncated, s.delayed, s.exceptions, s.silences})
        EXPECT_GT(count, 0) << "every kind of fault was injected";
}

}  // namespace
