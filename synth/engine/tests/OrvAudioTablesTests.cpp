// The waveform tables: their shapes against what each waveform is made of,
// and the digital-quality degradation.

#include <gtest/gtest.h>

#include <cmath>

#include "EngineFakes.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

const float* table(int t) { return OrvAudio::waveSourceTables() + t * OrvAudio::kWaveTableFloats; }

double peak(int t) {
    double m = 0.0;
    for (int i = 0; i < 128; ++i) m = std::fmax(m, std::fabs(table(t)[2 * i]));
    return m;
}

// Sine (or cosine) amplitude of harmonic h of table t.
double harmonic(int t, int h, bool cosine = false) {
    double s = 0.0;
    for (int i = 0; i < 128; ++i) {
        double a = kTwoPi * h * i / 128.0;
        s += table(t)[2 * i] * (cosine ? std::cos(a) : std::sin(a));
    }
    return s * 2.0 / 128.0;
}

double mean(int t) {
    double s = 0.0;
    for (int i = 0; i < 128; ++i) s += table(t)[2 * i];
    return s / 128.0;
}

TEST(OrvAudioTables, SlopesAreTheDifferenceToTheNextPointWithinEachTable) {
    for (int t = 0; t < 32; ++t)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(table(t)[2 * i + 1], table(t)[2 * ((i + 1) % 128)] - table(t)[2 * i]) << t << " " << i;
}

TEST(OrvAudioTables, SineIsExact) {
    for (int i = 0; i < 128; ++i) EXPECT_NEAR(table(0)[2 * i], std::sin(kTwoPi * i / 128.0), 1e-7);
}

TEST(OrvAudioTables, PeaksOfTheNamedWaveforms) {
    struct Case { int table; double peak; };
    const Case cases[] = {{0, 1.0}, {2, 1.0}, {3, 0.787}, {4, 0.922}, {5, 0.853}, {6, 0.853}, {7, 0.853},
                          {18, 1.0}, {20, 1.0}, {24, 1.0}, {25, 1.0}, {31, 1.0}};
    for (const Case& c : cases) EXPECT_NEAR(peak(c.table), c.peak, 1e-6) << c.table;
}

TEST(OrvAudioTables, HarmonicContent) {
    struct Case { int table; int harmonic; double amplitude; double tolerance; };
    const Case cases[] = {
        {1, 1, 1.0, 1e-6},    {1, 3, 0.037, 1e-6},  {9, 3, 1.0 / 3.0, 1e-6}, {10, 2, 0.347, 1e-6},
        {11, 2, 0.476, 1e-6}, {17, 8, 0.265, 1e-6}, {6, 3, -0.212, 2e-3},
        {18, 2, 0.699, 1e-3}, {21, 5, 0.394, 1e-3}, {24, 10, 0.247, 1e-3},
    };
    for (const Case& c : cases) EXPECT_NEAR(harmonic(c.table, c.harmonic), c.amplitude, c.tolerance) << c.table;
    // The sawtooth keeps its harmonic ratios; the formant's neighbours are
    // smaller and in cosine phase.
    EXPECT_NEAR(harmonic(4, 2) / harmonic(4, 1), 0.311 / 0.633, 1e-6);
    for (int t = 18; t <= 24; ++t) {
        const int n[] = {2, 3, 4, 5, 6, 8, 10};
        int h = n[t - 18];
        EXPECT_GT(std::fabs(harmonic(t, h)), std::fabs(harmonic(t, h + 1, true))) << t;
        EXPECT_LT(std::fabs(harmonic(t, h + 1)), 1e-6) << t;
    }
}

TEST(OrvAudioTables, TimeDomainShapes) {
    // Half-period shapes are silent in the second half (up to band-limiting).
    for (int t : {28, 29, 30, 31}) {
        double late = 0.0;
        for (int i = 72; i < 120; ++i) late = std::fmax(late, std::fabs(table(t)[2 * i]));
        EXPECT_LT(late, 0.06) << t;
    }
    // Rectified shapes are never far below zero; the ramp is one-sided.
    for (int t : {26, 27, 30, 31}) {
        double low = 0.0;
        for (int i = 0; i < 128; ++i) low = std::fmin(low, table(t)[2 * i]);
        EXPECT_GT(low, -0.06) << t;
    }
    EXPECT_NEAR(mean(8), -0.466, 0.01);
    EXPECT_NEAR(peak(8), 0.938, 0.05);
    EXPECT_NEAR(mean(25), 0.0, 1e-6);  // sin|sin| is balanced
    // sin(x)|sin(x)| has no second harmonic but a strong third.
    EXPECT_LT(std::fabs(harmonic(25, 2)), 1e-6);
    EXPECT_GT(std::fabs(harmonic(25, 3)), 0.1);
}

TEST(OrvAudioTables, DigitalQualityDegradesTheTables) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    const float* src = OrvAudio::waveSourceTables();
    const int n = OrvAudio::kWaveTableCount * OrvAudio::kWaveTableFloats;
    for (int i = 0; i < n; ++i) ASSERT_EQ(a->waveTables[i], src[i]);  // quality 0: exact

    a->rebuildWaveTables(25.0f);
    for (int i = 0; i < n; i += 2) {
        ASSERT_EQ(a->waveTables[i], src[i]);
        ASSERT_FLOAT_EQ(a->waveTables[i + 1], 0.75f * src[i + 1]);
    }

    a->rebuildWaveTables(50.0f);  // staircase
    for (int i = 0; i < n; i += 2) {
        ASSERT_EQ(a->waveTables[i], src[i]);
        ASSERT_EQ(a->waveTables[i + 1], 0.0f);
    }

    a->rebuildWaveTables(100.0f);  // values on a grid of 0.15
    for (int i = 0; i < n; i += 2) {
        double k = a->waveTables[i] / 0.15;
        ASSERT_NEAR(k, std::round(k), 1e-4) << i;
        ASSERT_LE(std::fabs(a->waveTables[i] - src[i]), 0.075 + 1e-6);
        ASSERT_EQ(a->waveTables[i + 1], 0.0f);
    }
}

}  // namespace
