/*
 * Checks the functions that turn key, velocity and control settings into a voice's pitch, level,
 * gain, envelope time and LFO rate, and the one that fills the key tuning table. Most tests run a
 * table of cases through one function, with expected values written out or computed from a closed
 * formula. The envelope and LFO tests also pass in the shared lookup tables and allow a small
 * relative error. The key-scaling test builds its input curves with a helper struct instead.
 */
#include "ControlTestTable.h"
#include "OrvAudio_VoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OrvControl;

namespace {

TEST(UnisonSpread, GroupsOfTwoThreeAndFour) {
    struct Case { int n; std::vector<float> spreads; };
    const Case cases[] = {
        {1, {0}},
        {2, {0.5f, -0.5f}},
        {3, {0, 1, -1}},
        {4, {0.5f, -0.5f, 1.5f, -1.5f}},
        {5, {0, 1, -1, 2, -2}},
    };
    for (const Case& c : cases)
        for (int u = 0; u < static_cast<int>(c.spreads.size()); ++u)
            EXPECT_EQ(unisonSpread(c.n, u), c.spreads[u]) << "n " << c.n << " u " << u;
}

// The pitch is key + transpose + tune + spread * detune + scaled drift, limited to 0..127, so 2 -
// 24 gives 0. Drift fits a fourth-power law in analog: 0.5 gives 1/16, while 1.0 lets the full
// 0.25 through to reach 80.75.
TEST(VoiceTargetPitch, SumsAndLimits) {
    struct Case { float key, transpose, tune, spread, detune, drift, analog, expected; };
    const Case cases[] = {
        {60, 0, 0, 0, 0, 0.9202f, 0, 60},           // no analog quality: no drift
        {60, 0, 0, 0.5f, 1.0f, 0, 0, 60.5f},         // unison pair: +-half a semitone
        {60, 0, 0, -0.5f, 1.0f, 0, 0, 59.5f},
        {127, 24, 0, 0, 0, 0, 0, 127},               // stays 127
        {2, -24, 0, 0, 0, 0, 0, 0},
        {69, 12, -0.5f, 0, 0, 0.25f, 1.0f, 80.75f},
        {69, 0, 0, 0, 0, -0.5721f, 0.5f, 69.0f - 0.5721f / 16},
        {140, 0, 0, 0, 0, 0, 0, 127},                // a key tuned beyond the range
        {-5, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(voiceTargetPitch(c.key, c.transpose, c.tune, c.spread, c.detune, c.drift, c.analog),
                        c.expected);
}

// A key-scaling curve of 32 points stored with stride 8, as the engine keeps
// them (point-major, operator-minor).
struct Curve {
    // Points a test leaves unset stay at key 127 with level 0, so a pitch above the last set point
    // would head back towards 0 dB.
    std::vector<float> key = std::vector<float>(32 * 8, 127.0f);
    std::vector<float> level = std::vector<float>(32 * 8, 0.0f);
    std::vector<float> curve = std::vector<float>(32 * 8, 1.0f);
    // Writes the first operator's column only; p must stay within 0..31. The curvature c shapes
    // the segment that ends at point p, not the one that starts there.
    void point(int p, float k, float l, float c = 1.0f) {
        key[p * 8] = k;
        level[p * 8] = l;
        curve[p * 8] = c;
    }
    float at(float pitch) const { return keyScaleLevelDb(pitch, key.data(), level.data(), curve.data(), 8); }
};

TEST(KeyScaling, SegmentsCurvatureAndExtrapolation) {
    Curve c;
    c.point(0, 0, -12);
    c.point(1, 60, 0);
    c.point(2, 100, 12, 2.0f);      // curved segment 60..100
    // Parks the spare points at the final level, so the curve stays at 12 from key 100 up to 127.
    for (int p = 3; p < 32; ++p) c.point(p, 127, 12);
    EXPECT_FLOAT_EQ(c.at(0), -12);
    EXPECT_FLOAT_EQ(c.at(30), -6);
    EXPECT_FLOAT_EQ(c.at(60), 0);
    // Curvature 2: y0 + (y1 - y0)(2^t - 1).
    EXPECT_NEAR(c.at(80), 12 * (std::sqrt(2.0f) - 1), 1e-4f);
    EXPECT_FLOAT_EQ(c.at(100), 12);
    EXPECT_FLOAT_EQ(c.at(127), 12);

    // Curvature within 1e-5 of 1 interpolates linearly.
    Curve s;
    s.point(0, 0, 0);
    s.point(1, 100, 10, 1.000005f);
    EXPECT_FLOAT_EQ(s.at(50), 5);
    // Equal levels give the same level whatever the curvature.
    Curve e;
    e.point(0, 0, 3);
    e.point(1, 127, 3, 5.0f);
    EXPECT_FLOAT_EQ(e.at(64), 3);
    // Pitches before the first point extrapolate the first segment.
    Curve x;
    x.point(0, 20, 0);
    x.point(1, 40, 10);
    // The slope is 10 dB over 20 keys, so ten keys below the first point gives 0 - 5.
    EXPECT_FLOAT_EQ(x.at(10), -5);
    // Two points on the same key: t = 0, no division by zero.
    Curve d;
    d.point(0, 50, 4);
    d.point(1, 50, 8);
    EXPECT_FLOAT_EQ(d.at(50), 4);
}

// The expected gain is (velocity * 0.0156) to the power sens * 0.0245, and inversion replaces
// velocity with 127 - velocity. Sensitivity 0 makes the exponent 0, hence gain 1 at any velocity.
TEST(VelocityGain, SensitivityAndInversion) {
    struct Case { float velocity, sens; bool negative; double expected; };
    const Case cases[] = {
        {100, 0, false, 1.0},
        {64, 100, false, std::pow(64 * 0.0156, 2.45)},
        {127, 100, true, 0.0},                     // inverted full velocity: silent
        {0, 50, true, std::pow(127 * 0.0156, 1.225)},
        {32, 40, false, std::pow(32 * 0.0156, 0.98)},
    };
    for (const Case& c : cases) EXPECT_NEAR(velocityGain(c.velocity, c.sens, c.negative), c.expected, 1e-6);
    // 64 * 0.0156 is 0.9984, so velocity 64 lands just under unity gain, at about 0.996.
    EXPECT_GT(velocityGain(64, 100, false), 0.99f);
    EXPECT_LT(velocityGain(64, 100, false), 1.0f);
}

// Velocity counts from 64 and pitch from 60, each distance times its scaling giving dB: velocity
// 74 at 0.1 is +1 dB. The third result is the key factor rounded to a power of two, at about 6 dB
// per octave.
TEST(EnvelopeTimeScale, VelocityKeyAndWholeOctaves) {
    const auto& T = OrvControlTest::lookup();
    struct Case { float velocity, velScaling, pitch, keyScaling; double vel, key, pow2; };
    const Case cases[] = {
        {64, 0.5f, 60, 0.5f, 1, 1, 1},
        {74, 0.1f, 60, 0, std::pow(10.0, 1.0 / 20), 1, 1},          // +1 dB
        {54, 0.1f, 72, 1.0f, std::pow(10.0, -1.0 / 20), std::pow(10.0, 12.0 / 20), 4}, // 12 dB ~ 2 octaves
        {64, 0, 44, 0.25f, 1, std::pow(10.0, -4.0 / 20), 0.5},      // -4 dB rounds to -1 octave
        {64, 0, 48, 0.25f, 1, std::pow(10.0, -3.0 / 20), 1},        // -3 dB rounds to 0
        {64, 0, 61, 2.9f, 1, std::pow(10.0, 2.9 / 20), 1},          // 2.9 dB rounds to 0
    };
    for (const Case& c : cases) {
        const EnvelopeTimeScale s = envelopeTimeScale(c.velocity, c.velScaling, c.pitch, c.keyScaling, T);
        EXPECT_NEAR(s.velocity, c.vel, c.vel * 1e-4);
        EXPECT_NEAR(s.key, c.key, c.key * 1e-4);
        EXPECT_NEAR(s.keyPow2, c.pow2, c.pow2 * 1e-5);
    }
}

TEST(VoiceLfoRate, RateAndPowerOfTwoRounding) {
    const auto& T = OrvControlTest::lookup();
    const float controlRate = 44100.0f / 44;
    // Inverse of the MIDI note scale, where note 0 is about 8.176 Hz; it lets the cases be written
    // in Hz although the function takes a note.
    auto noteOfHz = [](double hz) { return static_cast<float>(12 * std::log2(hz / 8.175798915643707)); };
    struct Case { double hz; double octaveHz; };
    // Rounding is to the nearest octave on a log scale, so the switch from 2 to 4 Hz lies near
    // 2.83, not 3: 2.8 goes down and 2.9 goes up.
    const Case cases[] = {{5, 4}, {6, 8}, {1, 1}, {0.3, 0.25}, {2.9, 4}, {2.8, 2}};
    for (const Case& c : cases) {
        const VoiceLfoRate r = voiceLfoRate(noteOfHz(c.hz), controlRate, T);
        EXPECT_NEAR(r.rate, c.hz * 128 / controlRate, c.hz * 128 / controlRate * 1e-4) << c.hz;
        EXPECT_NEAR(r.octaveHalfHz, c.octaveHz / 2, c.octaveHz * 1e-4) << c.hz;
        EXPECT_NEAR(r.octaveIncrement, c.octaveHz * 128 / controlRate, c.octaveHz * 128 / controlRate * 1e-4);
    }
}

TEST(KeyTuningTable, StretchMicrotuningAndRoot) {
    float tuning[128];
    float micro[12] = {};
    buildKeyTuning(tuning, 1.0f, micro, 0);
    for (int k = 0; k < 128; ++k) ASSERT_EQ(tuning[k], static_cast<float>(k));

    // Pitch class is counted from the root: key 3 with root 5 is class 10.
    for (int i = 0; i < 12; ++i) micro[i] = 0.01f * i;
    // Keys below the root must wrap to a positive class: key 0 is -5 from the root, which is class
    // 7 and adds 0.07.
    buildKeyTuning(tuning, 1.0f, micro, 5);
    EXPECT_FLOAT_EQ(tuning[3], 3.10f);
    EXPECT_FLOAT_EQ(tuning[5], 5.0f);
    EXPECT_FLOAT_EQ(tuning[6], 6.01f);
    EXPECT_FLOAT_EQ(tuning[0], 0.07f);

    // Stretch spreads keys around 60.
    const float none[12] = {};
    // Each key becomes 60 + (key - 60) * stretch, so 72 moves up by 0.12 and 48 down by the same
    // amount.
    buildKeyTuning(tuning, 1.01f, none, 0);
    EXPECT_FLOAT_EQ(tuning[60], 60.0f);
    EXPECT_FLOAT_EQ(tuning[72], 72.12f);
    EXPECT_FLOAT_EQ(tuning[48], 47.88f);
}

} // namespace
