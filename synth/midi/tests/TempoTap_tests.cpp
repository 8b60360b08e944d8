// Tap tempo: which taps continue a series, and the tempo of a series.

#include <gtest/gtest.h>

#include <vector>

#include "arpeggiator/TempoTap.h"

namespace {

constexpr int64_t kTicksPerMs = 1000000;  // the timer counts nanoseconds

struct TapCase {
    const char* name;
    std::vector<int64_t> tapsMs;
    size_t seriesLength;
    uint32_t averageMs;  // 0: no tempo
};

class TapSeries : public ::testing::TestWithParam<TapCase> {};

TEST_P(TapSeries, AverageOverTheCurrentSeries) {
    const TapCase& c = GetParam();
    ZV::DSP::TempoTap tap(40);
    for (int64_t ms : c.tapsMs) tap.tapAt(ms * kTicksPerMs + 123456789);
    EXPECT_EQ(tap.tapCount(), c.seriesLength);
    EXPECT_EQ(tap.hasTempo(), c.averageMs != 0);
    if (c.averageMs != 0) {
        EXPECT_EQ(tap.averageInterval(), c.averageMs);
        EXPECT_DOUBLE_EQ(tap.bpm(), 60000.0 / c.averageMs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Taps, TapSeries,
    ::testing::Values(TapCase{"OneTap", {0}, 1, 0}, TapCase{"Steady", {0, 500, 1000}, 3, 500},
                      TapCase{"SlowestSecondTap", {0, 1500}, 2, 1500}, TapCase{"TooSlow", {0, 1600}, 1, 0},
                      TapCase{"LongGapRestarts", {0, 500, 1000, 2100}, 1, 0},
                      TapCase{"ShorterThanTwiceGoesOn", {0, 500, 1000, 1990}, 4, 663},
                      TapCase{"RestartThenSteady", {0, 2000, 2400, 2800}, 3, 400}),
    [](const ::testing::TestParamInfo<TapCase>& info) { return info.param.name; });

TEST(TempoTap, SteadyTapsGive120Bpm) {
    ZV::DSP::TempoTap tap(40);
    for (int64_t ms : {0, 500, 1000}) tap.tapAt(ms * kTicksPerMs);
    EXPECT_DOUBLE_EQ(tap.bpm(), 120.0);
}

TEST(TempoTap, TapsInTheSameMillisecond) {
    // A gap of 0 ms counts as an infinitely fast tap: the series goes on, and
    // an average of 0 ms gives no tempo rather than a division by zero.
    ZV::DSP::TempoTap tap(40);
    tap.tapAt(0);
    tap.tapAt(100);
    tap.tapAt(200);
    EXPECT_TRUE(tap.hasTempo());
    EXPECT_EQ(tap.averageInterval(), 0u);
    EXPECT_EQ(tap.bpm(), 0.0);
    tap.tapAt(400000);  // 0.4 ms: still the same millisecond
    EXPECT_EQ(tap.tapCount(), 4u);
    tap.tapAt(300 * kTicksPerMs);  // any real gap is longer than twice 0 ms
    EXPECT_EQ(tap.tapCount(), 1u);
}

TEST(TempoTap, TapUsesTheTimer) {
    ZV::DSP::TempoTap tap(40);
    tap.tap();
    tap.tap();
    EXPECT_EQ(tap.tapCount(), 2u);  // two taps within 1.5 s
}

}  // namespace
