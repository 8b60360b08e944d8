#include "OrvAudio_Morph.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <numbers>
#include <vector>

using namespace OrvControl;

namespace {

HarmonicSplit splitOf(std::initializer_list<float> ratios) {
    std::vector<float> r(ratios);
    HarmonicSplit s;
    splitBaseRatio(r.data(), s);
    return s;
}

TEST(BaseRatioSplit, TableOfRatioSets) {
    struct Case {
        std::vector<float> ratios;
        float base;
        int baseOp;
        std::vector<int> numbers;
        std::vector<float> fractions;
    };
    const std::vector<Case> cases = {
        {{0.5f, 1, 2, 3, 4, 7}, 0.5f, 0, {1, 2, 4, 6, 8, 14}, {0, 0, 0, 0, 0, 0}},
        // Equal buckets: the later operator wins.
        {{1, 1, 1, 1, 1, 1}, 1.0f, 5, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}},
        // Ratios below 0.25 take no part but are still split.
        {{0.1f, 3, 2.5f, 6, 8, 0}, 2.0f, 2, {0, 2, 1, 3, 4, 0}, {0.05f, -0.5f, 0.25f, 0, 0, 0}},
        // Bucket edges.
        {{0.70f, 1.41f, 2.82f, 2.83f, 5, 5}, 0.5f, 0, {1, 3, 6, 6, 10, 10}, {0.4f, -0.18f, -0.36f, -0.34f, 0, 0}},
        {{1.5f, 4, 4, 4, 4, 4}, 2.0f, 0, {1, 2, 2, 2, 2, 2}, {-0.25f, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        HarmonicSplit s;
        splitBaseRatio(c.ratios.data(), s);
        EXPECT_FLOAT_EQ(s.baseRatio, c.base);
        EXPECT_FLOAT_EQ(s.baseRatioInverse, 1.0f / c.base);
        EXPECT_EQ(s.baseRatioOperator, c.baseOp);
        for (int n = 0; n < 6; ++n) {
            EXPECT_EQ(s.harmonicNumber[n], c.numbers[n]) << "op " << n << " ratio " << c.ratios[n];
            EXPECT_NEAR(s.harmonicFraction[n], c.fractions[n], 1e-6f) << "op " << n;
        }
    }
}

TEST(BaseRatioSplit, NoRatioReachingAQuarterGivesBaseFour) {
    HarmonicSplit s = splitOf({1, 1, 1, 2, 2, 2});
    ASSERT_EQ(s.baseRatioOperator, 2);
    const float low[6] = {0.1f, 0.2f, 0, 0, 0.24f, 0};
    splitBaseRatio(low, s);
    EXPECT_FLOAT_EQ(s.baseRatio, 4.0f);
    EXPECT_FLOAT_EQ(s.baseRatioInverse, 0.25f); // consistent with the base, not stale
    EXPECT_EQ(s.baseRatioOperator, 2);
    EXPECT_EQ(s.harmonicNumber[1], 0);
    EXPECT_NEAR(s.harmonicFraction[1], 0.05f, 1e-7f);
}

TEST(HarmonicRatio, WithoutEditsReproducesTheRatio) {
    const std::vector<float> ratios = {0.5f, 1.5f, 2.0f, 3.25f, 7.0f, 0.1f};
    HarmonicSplit s;
    splitBaseRatio(ratios.data(), s);
    for (int n = 0; n < 6; ++n) {
        float ip = 0, fp = 0;
        const float r = harmonicRatio(s, n, 0, 0.0f, ip, fp);
        EXPECT_NEAR(r, ratios[n], 1e-5f) << "op " << n;
        EXPECT_FLOAT_EQ(r, ip + fp);
    }
}

TEST(HarmonicRatio, HalfFractionStaysBelowOneHalf) {
    // 1.5 over base 1: harmonic 2, fraction -0.5, kept just inside the half.
    const HarmonicSplit s = splitOf({1, 1.5f, 1, 1, 1, 1});
    float ip = 0, fp = 0;
    harmonicRatio(s, 1, 0, 0.0f, ip, fp);
    EXPECT_FLOAT_EQ(ip, 2.0f);
    EXPECT_FLOAT_EQ(fp, -0.4999999f);
}

TEST(HarmonicRatio, DetuneSpreadsWholeHarmonicsInOppositeDirections) {
    const HarmonicSplit s = splitOf({1, 2, 3, 4, 1, 1});
    struct Case { int op; float detune; float fraction; };
    const Case cases[] = {
        {0, 0.5f, 0.005f * 2.25f},    // even operator: up
        {1, 0.5f, -0.005f * 2.25f},   // odd operator with a zero fraction: down
        {2, 1.0f, 0.01f * 4.0f},
        {3, -0.5f, 0.0f},             // negative detune adds no offset
        {0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float ip = 0, fp = 0;
        harmonicRatio(s, c.op, 0, c.detune, ip, fp);
        EXPECT_NEAR(fp, c.fraction, 1e-7f) << "op " << c.op << " detune " << c.detune;
    }
    // A large detune of an existing fraction is capped below the half.
    const HarmonicSplit f = splitOf({1, 1.3f, 1, 1, 1, 1});
    float ip = 0, fp = 0;
    harmonicRatio(f, 1, 0, 1.0f, ip, fp);
    EXPECT_FLOAT_EQ(fp, 0.4999999f);
}

TEST(HarmonicRatio, HarmonicStepShiftsAllButTheTableOperators) {
    // Base ratio 1 on operator A; harmonics 1, 3, 5, 7, 9, 11.
    const HarmonicSplit a = splitOf({1, 3, 5, 7, 9, 11});
    ASSERT_EQ(a.baseRatioOperator, 0);
    ASSERT_FLOAT_EQ(a.baseRatio, 1.0f);
    // f = step + base operator + 15 picks shift-table entry (f + 210) mod 21;
    // operators in that entry fall to harmonic 1, the others move by f / 21.
    float ip, fp;
    // step 0: A's bit in entry 15 -> A = 1; others keep.
    EXPECT_FLOAT_EQ(harmonicRatio(a, 0, 0, 0, ip, fp), 1.0f);
    EXPECT_FLOAT_EQ(harmonicRatio(a, 3, 0, 0, ip, fp), 7.0f);
    // step 1: entry 16 = 2 (B): B -> 1, A keeps 1, D keeps 7.
    EXPECT_FLOAT_EQ(harmonicRatio(a, 1, 1, 0, ip, fp), 1.0f);
    EXPECT_FLOAT_EQ(harmonicRatio(a, 3, 1, 0, ip, fp), 7.0f);
    // step 6: f = 21, entry 0 = 48 (E, F) -> E, F become 1; the others gain 1.
    EXPECT_FLOAT_EQ(harmonicRatio(a, 4, 6, 0, ip, fp), 1.0f);
    EXPECT_FLOAT_EQ(harmonicRatio(a, 5, 6, 0, ip, fp), 1.0f);
    EXPECT_FLOAT_EQ(harmonicRatio(a, 1, 6, 0, ip, fp), 4.0f);
    EXPECT_FLOAT_EQ(harmonicRatio(a, 0, 6, 0, ip, fp), 2.0f);
    // step 27: f = 42, entry 0 again; others gain 2.
    EXPECT_FLOAT_EQ(harmonicRatio(a, 2, 27, 0, ip, fp), 7.0f);
    // step -30: f = -15, entry 6 = 6 (B, C): B, C -> 1; others: f/21 = 0 (toward zero).
    EXPECT_FLOAT_EQ(harmonicRatio(a, 1, -30, 0, ip, fp), 1.0f);
    EXPECT_FLOAT_EQ(harmonicRatio(a, 3, -30, 0, ip, fp), 7.0f);
    // step -40: f = -25, entry 17 = 4 (C): C -> 1; others lose 1, D: 7 - 1 = 6, A: 1 - 1 -> 1.
    EXPECT_FLOAT_EQ(harmonicRatio(a, 2, -40, 0, ip, fp), 1.0f);
    EXPECT_FLOAT_EQ(harmonicRatio(a, 3, -40, 0, ip, fp), 6.0f);
    EXPECT_FLOAT_EQ(harmonicRatio(a, 0, -40, 0, ip, fp), 1.0f);
    // A zero harmonic number is never shifted.
    const HarmonicSplit z = splitOf({1, 0.1f, 1, 1, 1, 1});
    EXPECT_NEAR(harmonicRatio(z, 1, 6, 0, ip, fp), 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(ip, 0.0f);
}

TEST(MorphWeights, CornersAndNearest) {
    float w[4];
    morphWeights(0, 0, w);
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_EQ(w[1] + w[2] + w[3], 0.0f);
    morphWeights(0.25f, 0.5f, w);
    EXPECT_FLOAT_EQ(w[0], 0.375f);
    EXPECT_FLOAT_EQ(w[1], 0.125f);
    EXPECT_FLOAT_EQ(w[2], 0.125f);
    EXPECT_FLOAT_EQ(w[3], 0.375f);
    struct Case { float x, y; int corner; };
    const Case cases[] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.51f, 3}, {0.51f, 0.5f, 1}, {1, 1, 2}, {0.9f, 0.1f, 1}};
    for (const Case& c : cases) EXPECT_EQ(nearestCorner(c.x, c.y), c.corner) << c.x << "," << c.y;
}

TEST(MorphRatio, OffCornerHandsItsWeightOver) {
    float w[4];
    morphWeights(0.5f, 0.0f, w);
    const bool on[4] = {true, false, true, true};
    redistributeOffCorners(w, on);
    EXPECT_FLOAT_EQ(w[0], 1.0f);
    EXPECT_FLOAT_EQ(w[1], 0.0f);
    // A corner that holds all the weight keeps it, even when off.
    morphWeights(1.0f, 0.0f, w);
    redistributeOffCorners(w, on);
    EXPECT_FLOAT_EQ(w[1], 1.0f);
}

TEST(MorphRatio, MixRoundsToWholeHarmonicsOfTheMixedBase) {
    // Corner 0 ratio 2, corner 1 ratio 3 (base 1 both), halfway: whole part
    // 2.5 rounds up to 3.
    const float w[4] = {0.5f, 0.5f, 0, 0};
    const float ip[4] = {2, 3, 0, 0};
    const float fp[4] = {0.1f, -0.2f, 0, 0};
    EXPECT_FLOAT_EQ(mixHarmonicRatio(w, ip, fp, 1.0f, 1.0f), 3.0f - 0.05f);
    const float w2[4] = {0.6f, 0.4f, 0, 0};
    EXPECT_FLOAT_EQ(mixHarmonicRatio(w2, ip, fp, 1.0f, 1.0f), 2.0f + 0.06f - 0.08f);
    // Base 0.5: whole parts land on multiples of 0.5.
    const float ip2[4] = {1.0f, 1.5f, 0, 0};
    const float zero[4] = {};
    EXPECT_FLOAT_EQ(mixHarmonicRatio(w2, ip2, zero, 0.5f, 2.0f), 1.0f);
}

std::vector<float> sourceTables() {
    std::vector<float> src(kWaveTableFloats);
    for (int t = 0; t < kWaveCount; ++t)
        for (int i = 0; i < kWavePoints; ++i)
            src[(t * kWavePoints + i) * 2] =
                static_cast<float>(std::sin(2 * std::numbers::pi * (t % 5 + 1) * i / kWavePoints) * (0.5 + t / 64.0));
    for (int t = 0; t < kWaveCount; ++t)
        for (int i = 0; i < kWavePoints; ++i) {
            float* p = &src[(t * kWavePoints + i) * 2];
            p[1] = src[(t * kWavePoints + (i + 1) % kWavePoints) * 2] - p[0];
        }
    return src;
}

TEST(WaveTableRebuild, DigitalQualitySteps) {
    const std::vector<float> src = sourceTables();
    std::vector<float> dst(kWaveTableFloats, 9.0f);

    rebuildWaveTables(src.data(), dst.data(), 0.0f);
    EXPECT_EQ(dst, src);

    rebuildWaveTables(src.data(), dst.data(), 25.0f); // slopes x 0.75, values kept
    for (int i = 0; i < kWaveCount * kWavePoints; ++i) {
        ASSERT_EQ(dst[2 * i], src[2 * i]);
        ASSERT_NEAR(dst[2 * i + 1], src[2 * i + 1] * 0.75f, 1e-6f);
    }
    // The last slope of each table wraps within its own table.
    const int last = 3 * kWavePoints + 127;
    EXPECT_NEAR(dst[2 * last + 1], (src[2 * (3 * kWavePoints)] - src[2 * last]) * 0.75f, 1e-6f);

    rebuildWaveTables(src.data(), dst.data(), 50.0f);
    for (int i = 0; i < kWaveCount * kWavePoints; ++i) {
        ASSERT_EQ(dst[2 * i], src[2 * i]);
        ASSERT_EQ(dst[2 * i + 1], 0.0f);
    }

    rebuildWaveTables(src.data(), dst.data(), 100.0f);
    for (int i = 0; i < kWaveCount * kWavePoints; ++i) {
        const double k = dst[2 * i] / 0.15;
        ASSERT_NEAR(k, std::round(k), 1e-4) << i;
        ASSERT_LE(std::fabs(dst[2 * i] - src[2 * i]), 0.075f + 1e-6f);
        ASSERT_EQ(dst[2 * i + 1], 0.0f);
    }
}

TEST(WaveTableRebuild, QuantisationTiesGoToEvenEvenUnderDownwardRounding) {
    // The control update runs inside the render, which rounds toward minus
    // infinity; the quantiser must still round halves to even.
    const int saved = std::fegetround();
    std::fesetround(FE_DOWNWARD);
    volatile float d = 100.0f; // computed at run time, in the same rounding mode
    const float step = -0.05f * (1.0f - 0.0004f * d * d);
    std::fesetround(saved);
    const float oneAndHalf = 1.5f * step;
    ASSERT_EQ(oneAndHalf / step, 1.5f);
    std::vector<float> src(kWaveTableFloats, 0.0f);
    src[0] = oneAndHalf;     // -> 2 steps
    src[2] = 0.5f * step;    // -> 0
    src[4] = -0.5f * step;   // -> 0, not -1
    src[6] = -oneAndHalf;    // -> -2
    std::vector<float> dst(kWaveTableFloats);
    std::fesetround(FE_DOWNWARD);
    rebuildWaveTables(src.data(), dst.data(), d);
    std::fesetround(saved);
    EXPECT_FLOAT_EQ(dst[0], 2.0f * step);
    EXPECT_EQ(dst[2], 0.0f);
    EXPECT_EQ(dst[4], 0.0f);
    EXPECT_FLOAT_EQ(dst[6], -2.0f * step);
}

TEST(FundamentalGain, SineAndShiftedShapes) {
    std::vector<float> t(2 * kWavePoints);
    for (int i = 0; i < kWavePoints; ++i) t[2 * i] = static_cast<float>(std::sin(2 * std::numbers::pi * i / 128));
    EXPECT_NEAR(fundamentalGain(t.data()), 1.0f, 1e-6f);
    for (int i = 0; i < kWavePoints; ++i) t[2 * i] = static_cast<float>(std::cos(2 * std::numbers::pi * i / 128));
    EXPECT_NEAR(fundamentalGain(t.data()), 0.0f, 1e-6f);
    for (int i = 0; i < kWavePoints; ++i)
        t[2 * i] = static_cast<float>(-0.5 * std::sin(2 * std::numbers::pi * i / 128) +
                                      0.3 * std::sin(6 * std::numbers::pi * i / 128));
    EXPECT_NEAR(fundamentalGain(t.data()), -0.5f, 1e-6f);
}

} // namespace
