/*
 * Calls the control-value functions directly, with no engine behind them, and compares their
 * results with values worked out by hand. The tests do not depend on one another; those that
 * convert notes or decibels share the exponential table behind T(). The saturator tests pass the
 * returned coefficients on to saturate() and judge the resulting curve, while the filter tests
 * read the coefficients themselves.
 */
#include "ControlTestTable.h"
#include "OrvAudio_Coefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OrvControl;

namespace {

const ExpLookup& T() { return OrvControlTest::lookup(); }

TEST(Portamento, OffOrTooFastJumps) {
    // About 1002 control passes a second. A rate of 10 gives 10 * 6.283 / 1002.3 = 0.063 per pass;
    // 1000 would give 6.27, past the full step of 1, and so becomes a jump.
    const float cr = 44100.0f / 44;
    EXPECT_EQ(portamentoControl(10.0f, false, cr), 1.0f);
    EXPECT_EQ(portamentoControl(1000.0f, true, cr), 1.0f);
    EXPECT_FLOAT_EQ(portamentoControl(10.0f, true, cr), 10.0f * 6.283f / cr);
}

TEST(Saturator, ZeroDecibelCurve) {
    const SaturatorCoefs s = saturatorCoefficients(0, 0, 0, T());
    struct Case { float in, out; };
    // The expected points lie on x - x * x / 4 up to its top at 2: 0.1 - 0.0025 = 0.0975 and 2 - 1
    // = 1. Beyond 2 the value holds, where the bare parabola would bend down again.
    const Case cases[] = {{2.0f, 1.0f}, {5.0f, 1.0f}, {-2.0f, -1.0f}, {-9.0f, -1.0f}, {0.1f, 0.0975f},
                          {-0.1f, -0.0975f}, {0.0f, 0.0f}};
    EXPECT_NEAR(s.upper, 2.0f, 1e-5f);
    EXPECT_NEAR(s.lower, -2.0f, 1e-5f);
    for (const Case& c : cases) EXPECT_NEAR(saturate(c.in, s), c.out, 2e-5f) << c.in;
}

TEST(Saturator, GainLevelAndAsymmetryShapeTheLimits) {
    // Gain +6 dB (about 2), level -6 dB (about 0.5), asymmetry +6 dB: the
    // curve starts with slope g, reaches l at the top and -l a at the bottom,
    // flat at both ends.
    const SaturatorCoefs s = saturatorCoefficients(6.0206f, -6.0206f, 6.0206f, T());
    const float g = 2.0f, l = 0.5f, a = 2.0f;
    const float eps = 1e-3f;
    EXPECT_NEAR(s.linear, g, eps);
    EXPECT_NEAR(saturate(s.upper, s), l, eps);
    EXPECT_NEAR(saturate(s.lower, s), -l * a, eps);
    EXPECT_NEAR(saturate(100.0f, s), l, eps);
    EXPECT_NEAR(saturate(-100.0f, s), -l * a, eps);
    const float h = 1e-3f;
    // The difference spans both halves, whose curvatures differ, so it misses g by an amount of
    // order h; hence the wider tolerance.
    EXPECT_NEAR((saturate(h, s) - saturate(-h, s)) / (2 * h), g, 1e-2f);
    // At a flat end the last step of h changes the output by order h * h, about 1e-6; a slope of g
    // would give 2e-3 and fail.
    EXPECT_NEAR(saturate(s.upper, s) - saturate(s.upper - h, s), 0.0f, 1e-5f);
    EXPECT_NEAR(saturate(s.lower + h, s) - saturate(s.lower, s), 0.0f, 1e-5f);
}

TEST(NoiseFilter, CutoffDampingGainAndLimit) {
    const float sr = 44100.0f;
    // Note 69 is 440 Hz.
    NoiseCoefs n = noiseCoefficients(69, 0.5f, 0.8f, sr, T());
    EXPECT_FLOAT_EQ(n.damping, 1.0f);
    EXPECT_NEAR(n.gain, 0.8f / 440.0f, 1e-6f);
    EXPECT_NEAR(n.coef, 6.283f * 440.0f / sr, 1e-5f);
    // A high cutoff is held at the stable limit for the resonance.
    n = noiseCoefficients(135, 0.0f, 1.0f, sr, T());
    // Note 135 is about 19.9 kHz, which without the limit would give 6.283 * 19912 / 44100 = 2.84.
    EXPECT_FLOAT_EQ(n.coef, 0.7352f);
}

TEST(FilterZ, ModeBlendTable) {
    struct Case { float mode, low, band, high; };
    // Neighbouring responses crossfade linearly with weights that sum to 1: 1.25 lies a quarter of
    // the way from band to high.
    const Case cases[] = {{0, 1, 0, 0}, {0.5f, 0.5f, 0.5f, 0}, {1, 0, 1, 0}, {1.25f, 0, 0.75f, 0.25f}, {2, 0, 0, 1}};
    for (const Case& c : cases) {
        float l, b, h;
        filterModeBlend(c.mode, l, b, h);
        EXPECT_FLOAT_EQ(l, c.low) << c.mode;
        EXPECT_FLOAT_EQ(b, c.band) << c.mode;
        EXPECT_FLOAT_EQ(h, c.high) << c.mode;
    }
}

TEST(FilterZ, LanesHoldFilterTwoThenFilterOnePerChannel) {
    FilterSettings f;
    f.serial = 0.25f;
    f.mode1 = 0.0f;  // low-pass
    f.mode2 = 2.0f;  // high-pass
    f.cutoffNote = 69;
    f.spreadDb = 0;  // s = 1: both filters share the cutoff, b = 0
    f.resonance1 = 0.5f;
    f.resonance2 = 0.0f;
    f.mix = 0.3f;
    const float sr = 48000.0f;
    const FilterCoefs z = filterCoefficients(f, sr, T());
    const float w = 6.283f / sr * 440.0f;
    for (int ch = 0; ch < 2; ++ch) {
        const int f2 = 2 * ch, f1 = 2 * ch + 1;
        EXPECT_FLOAT_EQ(z.damping[f2], 2.0f);
        EXPECT_FLOAT_EQ(z.damping[f1], 1.0f);
        EXPECT_FLOAT_EQ(z.cutoffMax[f2], 0.7352f);
        EXPECT_FLOAT_EQ(z.cutoffMax[f1], 0.5f * 0.293f * 1.8075f + 0.7352f);
        // Filter 2's direct input is scaled by 1 - 0.25 = 0.75; the serial share of 0.25 shows up
        // in its feedback lane below.
        EXPECT_NEAR(z.inGain[f2], std::sqrt(2.0f) * 0.75f, 1e-6f);
        EXPECT_NEAR(z.inGain[f1], 1.0f, 1e-6f);
        EXPECT_FLOAT_EQ(z.feedback[f2], 0.25f);
        EXPECT_FLOAT_EQ(z.feedback[f1], 0.0f);
        EXPECT_NEAR(z.cutoffScale[f2], w, w * 1e-4f);
        EXPECT_NEAR(z.cutoffScale[f1], w, w * 1e-4f);
        EXPECT_FLOAT_EQ(z.outGain[f2], 0.3f);
        EXPECT_FLOAT_EQ(z.outGain[f1], 0.7f);
        EXPECT_EQ(z.highMix[f2], 1.0f);
        EXPECT_EQ(z.lowMix[f2], 0.0f);
        EXPECT_EQ(z.lowMix[f1], 1.0f);
        EXPECT_EQ(z.highMix[f1], 0.0f);
    }
    // A spread of +12 dB puts Filter 2 about four times higher and caps b.
    f.spreadDb = 12.0412f;
    const FilterCoefs s = filterCoefficients(f, sr, T());
    // 12.0412 dB is a factor of 4. The ratio alone is checked, so how the spread is shared between
    // the two filters stays open.
    EXPECT_NEAR(s.cutoffScale[0] / s.cutoffScale[1], 4.0f, 1e-3f);
    EXPECT_NEAR(s.inGain[1], std::sqrt(1.0f + 0.1f), 1e-5f);
}

TEST(EnvelopePeak, FirstStrictMaximumUpToTheLoopStart) {
    struct Case { std::vector<float> levels; int loopStart; int peak; };
    const std::vector<Case> cases = {
        {{0.2f, 0.9f, 0.9f, 0.5f}, 3, 1},
        {{0, 0, 0, 0}, 3, 0},
        {{0.1f, 0.3f, 0.8f, 1.0f}, 2, 2},   // points after the loop start do not count
        {{0.5f, 1.0f}, -1, 0},
        {{0.0f, 0.0f, 0.4f}, 2, 2},
    };
    for (const Case& c : cases) {
        // Levels of one envelope lie 9 floats apart, and points beyond the listed ones stay 0.
        std::vector<float> strided(32 * 9, 0.0f);
        for (size_t p = 0; p < c.levels.size(); ++p) strided[p * 9] = c.levels[p];
        EXPECT_EQ(envelopePeakPoint(strided.data(), 9, c.loopStart), c.peak);
    }
}

} // namespace
