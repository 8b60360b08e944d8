#include "ControlTestTable.h"
#include "OrvAudio_Coefficients.h"
#include "OrvAudio_EasyEdit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OrvControl;

namespace {

const ExpLookup& T() { return OrvControlTest::lookup(); }

TEST(Portamento, OffOrTooFastJumps) {
    const float cr = 44100.0f / 44;
    EXPECT_EQ(portamentoControl(10.0f, false, cr), 1.0f);
    EXPECT_EQ(portamentoControl(1000.0f, true, cr), 1.0f);
    EXPECT_FLOAT_EQ(portamentoControl(10.0f, true, cr), 10.0f * 6.283f / cr);
}

TEST(Saturator, ZeroDecibelCurve) {
    const SaturatorCoefs s = saturatorCoefficients(0, 0, 0, T());
    struct Case { float in, out; };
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
    EXPECT_NEAR((saturate(h, s) - saturate(-h, s)) / (2 * h), g, 1e-2f);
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
    EXPECT_FLOAT_EQ(n.coef, 0.7352f);
}

TEST(FilterZ, ModeBlendTable) {
    struct Case { float mode, low, band, high; };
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
    EXPECT_NEAR(s.cutoffScale[0] / s.cutoffScale[1], 4.0f, 1e-3f);
    EXPECT_NEAR(s.inGain[1], std::sqrt(1.0f + 0.1f), 1e-5f);
}

struct ModFixture : ::testing::Test {
    float modRow[20][9] = {};
    float ctrl[8] = {};
    int lfoOn[2] = {0, 0};
    float easy[kEasyEditCount] = {};
    ControllerAmounts out;
    void run(float bendTarget = 0.0f, int carrierMask = 1) {
        controllerAmounts(modRow, ctrl, bendTarget, lfoOn, carrierMask, easy, out);
    }
};

TEST_F(ModFixture, NoAmountsGiveUnityLevels) {
    ctrl[1] = 0.7f;
    ctrl[2] = 0.2f;
    run();
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(out.opLevelIndex[k], 1200.0f, 1e-3f) << k;
        EXPECT_EQ(out.opLfo1Amount[k], 0.0f);
    }
    EXPECT_FLOAT_EQ(out.pitchBase, 276.376316f);
}

TEST_F(ModFixture, ModWheelOpensOrClosesTheLevel) {
    struct Case { float amount, wheel, factor; };
    const Case cases[] = {{1.0f, 0.0f, 0.001f}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.5f}, {-1.0f, 1.0f, 0.001f},
                          {-0.5f, 1.0f, 0.5f}, {-0.5f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        modRow[3][2] = c.amount; // mod wheel row, operator C
        ctrl[2] = c.wheel;
        run();
        EXPECT_NEAR(out.opLevelIndex[2], std::log(c.factor) * 86.5617 + 1200, 1e-3) << c.amount << " " << c.wheel;
    }
    modRow[3][2] = 1.0f;
    ctrl[2] = 0.0f;
    run();
    EXPECT_NEAR(out.opLevelIndex[2], 602.05f, 0.01f);
}

TEST_F(ModFixture, BendDirectionPicksTheRow) {
    modRow[0][0] = 0.5f;   // bend up raises A
    modRow[1][0] = -0.5f;  // bend down
    ctrl[0] = 1.0f;
    run(1.0f);
    EXPECT_NEAR(out.opLevelIndex[0], std::log(1.5) * 86.5617 + 1200, 1e-3);
    ctrl[0] = -1.0f;
    run(-1.0f);
    EXPECT_NEAR(out.opLevelIndex[0], std::log(1.5) * 86.5617 + 1200, 1e-3);

    // Pitch: bend range up 2, down 12 semitones; controllers shift everyone.
    modRow[0][8] = 2.0f;
    modRow[1][8] = 12.0f;
    modRow[2][8] = 1.0f;   // aftertouch
    modRow[4][8] = 3.0f;   // breath acts around its middle
    ctrl[1] = 0.5f;
    ctrl[3] = 0.5f;
    ctrl[0] = -0.5f;
    run(-0.5f);
    EXPECT_FLOAT_EQ(out.pitchBend, -6.0f);
    EXPECT_NEAR(out.pitchBase, 0.5f + 276.376316f, 1e-4f);
}

TEST_F(ModFixture, FilterCutoffShiftInSemitones) {
    modRow[4][7] = 12.0f; // breath
    ctrl[3] = 0.0f;
    run();
    EXPECT_FLOAT_EQ(out.opLevelIndex[7], 1200.0f - 60.0f);
    ctrl[3] = 1.0f;
    modRow[0][7] = 2.0f;
    ctrl[0] = 0.5f;
    run(0.5f);
    EXPECT_FLOAT_EQ(out.opLevelIndex[7], 1200.0f + 5.0f * 13.0f);
}

TEST_F(ModFixture, LfoAmountsOnlyWhileTheLfoRuns) {
    modRow[8][1] = 0.5f;   // LFO 1 -> B
    modRow[10][1] = 0.2f;  // LFO 1 x wheel -> B
    modRow[14][1] = 0.4f;  // LFO 2 -> B
    modRow[8][8] = 1.0f;   // LFO 1 -> pitch
    modRow[14][8] = 2.0f;
    ctrl[2] = 0.5f;
    easy[kEasyLfoTimbre] = 0.5f;   // modulators: offset on LFO 2 only
    easy[kEasyLfoVibrato] = 1.0f;  // pitch: offset on LFO 1 only
    run();
    EXPECT_EQ(out.opLfo1Amount[1], 0.0f);
    EXPECT_EQ(out.lfo1PitchDepth, 0.0f);
    lfoOn[0] = lfoOn[1] = 1;
    run();
    EXPECT_NEAR(out.opLfo1Amount[1], -159.4525 * (0.5 * 1.5 + 0.2 * 1.5 * 0.5), 1e-3);
    EXPECT_NEAR(out.opLfo2Amount[1], -159.4525 * ((0.4 + 0.25) * 1.5), 1e-3);
    EXPECT_NEAR(out.lfo1PitchDepth, (1.0 - 1.0) * 2.0, 1e-6);
    EXPECT_NEAR(out.lfo2PitchDepth, 4.0, 1e-6);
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
        std::vector<float> strided(32 * 9, 0.0f);
        for (size_t p = 0; p < c.levels.size(); ++p) strided[p * 9] = c.levels[p];
        EXPECT_EQ(envelopePeakPoint(strided.data(), 9, c.loopStart), c.peak);
    }
}

} // namespace
