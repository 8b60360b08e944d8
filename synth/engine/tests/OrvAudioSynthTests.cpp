// Operator synthesis and the FM matrix: a measured sine, FM against a plain
// reference model, and the vector path against the scalar path.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "EngineFakes.h"

namespace {

// Checks per-sample voice synthesis at two depths. One parameterised test renders a second of
// sound through the whole engine and judges its spectrum, using a small FFT and peak finder.
// Others set up voices, matrix coefficients and filter or saturator fields by hand and call the
// synthesis one sample at a time, comparing with worked values, a plain FM model or the scalar
// path. The order of calls matters there: a voice's modIn carries matrix sums from one sample into
// the next, so each call depends on the state the last one left.
constexpr double kPi = 3.141592653589793;

// In-place radix-2 transform. The length must be a power of two, which measure ensures by padding.
// The result is not scaled by 1/n; measure uses only magnitude ratios and log differences, so a
// common factor cancels.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // j counts in bit-reversed order by carrying from the top bit downwards: for n = 8 it runs 4,
    // 2, 6, 1 and so on while i runs 1, 2, 3, 4.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Each pair is met twice, once from either side; swapping only when i < j keeps the second
        // meeting from undoing the first.
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * kPi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wn(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wn;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wn *= w;
            }
        }
    }
}

struct Spectrum {
    double peakHz;
    double worstOtherDb;  // strongest component outside the main lobe, relative to the peak
};

// Blackman-Harris window (sidelobes near -92 dB), zero-padded FFT, peak
// found by a parabola through the log magnitudes around the largest bin.
Spectrum measure(const std::vector<float>& x, double fs) {
    // The smallest power of two holding at least twice the samples: 44100 samples give 131072
    // points, so bins lie about 0.34 Hz apart. The tail stays zero.
    size_t n = 1;
    while (n < x.size() * 2) n <<= 1;
    std::vector<std::complex<double>> a(n);
    // Dividing by size - 1 makes the window symmetric, its last sample equal to its first. It
    // needs at least two samples.
    const double N = double(x.size() - 1);
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = 2.0 * kPi * double(i) / N;
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[i] = x[i] * w;
    }
    fft(a);
    std::vector<double> mag(n / 2);
    // Bin 0 is skipped, so a constant offset is not taken for the peak. The parabola reads both
    // neighbours of top, so the tone must lie away from either end of the range; 440 Hz at 44.1
    // kHz falls near bin 1308.
    size_t top = 1;
    for (size_t i = 1; i < n / 2; ++i) {
        mag[i] = std::abs(a[i]);
        if (mag[i] > mag[top]) top = i;
    }
    const double l = std::log(mag[top - 1]), c = std::log(mag[top]), r = std::log(mag[top + 1]);
    // Vertex of the parabola through the three points, in bins from top. Equal neighbours give 0;
    // with l = -1, c = 0, r = -2 it is about -0.17, a shift towards the stronger left side.
    const double offset = 0.5 * (l - r) / (l - 2 * c + r);
    const double binHz = fs / double(n);
    // The window's main lobe is 4 bins wide at the unpadded length.
    const double lobeHz = 5.0 * fs / double(x.size());
    double worst = 0.0;
    for (size_t i = 1; i < n / 2; ++i)
        if (std::fabs(double(i) - double(top)) * binHz > lobeHz) worst = std::max(worst, mag[i]);
    return {(double(top) + offset) * binHz, 20.0 * std::log10(worst / mag[top])};
}

class SineAtRate : public ::testing::TestWithParam<float> {};

TEST_P(SineAtRate, NoteSixtyNineIsAPure440HzSine) {
    const float fs = GetParam();
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, fs);
    a->startVoice(0, 69, 100, 0, 0);

    const int frames = static_cast<int>(fs);
    std::vector<float> l(frames), r(frames);
    a->render(nullptr, nullptr, l.data(), r.data(), frames);

    Spectrum s = measure(l, fs);
    // The tolerance is finer than the bin spacing, so this relies on the interpolation between
    // bins.
    EXPECT_NEAR(s.peakHz, 440.0, 0.1);
    EXPECT_LT(s.worstOtherDb, -60.0);
    float peak = 0.0f;
    for (float v : l) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5f, 0.01f);  // unity level through a cell of 0.5
    EXPECT_EQ(l, r);
}

INSTANTIATE_TEST_SUITE_P(Rates, SineAtRate, ::testing::Values(44100.0f, 48000.0f, 96000.0f));

// A plain model of two oscillators of one voice: B modulates A, A feeds back
// on itself, both reach the outputs. Every modulation reads the previous
// sample's matrix sums.
struct ReferenceFm {
    // Pairs of value and slope to the next point, 128 pairs to a cycle. Not owned; the table must
    // outlive the model.
    const float* sine;
    // Phases and steps are in table points, so 128 is one full cycle.
    float phase[2] = {0.0f, 0.0f};
    float step[2] = {};
    float amp[2] = {};
    float m[2][12] = {};  // rows A, B
    // Sums from the previous sample: columns 0 and 1 shift the phases of A and B, and 8 and 9 are
    // the outputs.
    float modIn[12] = {};

    float read(float p) const {
        // Modulation can push the position below zero. Floor, unlike a plain cast, keeps the
        // fraction in 0 to 1: -0.25 becomes point -1 with t = 0.75.
        int i = static_cast<int>(std::floor(p));
        float t = p - static_cast<float>(i);
        // The remainder of a negative number is negative in C++, so 128 is added before the second
        // one: -1 becomes 127.
        int idx = ((i % 128) + 128) % 128;
        return sine[2 * idx] + sine[2 * idx + 1] * t;
    }
    std::pair<float, float> next() {
        float src[2];
        // Both sources are finished before modIn is rewritten. Updating the sums inside this loop
        // would let B see A's current sample instead of the previous one.
        for (int k = 0; k < 2; ++k) {
            phase[k] += step[k];
            // One subtraction is enough because the steps used are far below 128.
            if (phase[k] >= 128.0f) phase[k] -= 128.0f;
            src[k] = read(phase[k] + modIn[k]) * amp[k];
        }
        for (int j = 0; j < 12; ++j) modIn[j] = src[0] * m[0][j] + src[1] * m[1][j];
        return {modIn[8], modIn[9]};
    }
};

TEST(OrvAudioSynth, FmWithFeedbackMatchesTheReferenceModel) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    a->setSampleRate(44100.0f);
    OrvAudio::Voice& v = a->voices[0];
    for (int k = 0; k < 6; ++k) {
        v.phase[k] = 0.0f;
        v.table[k] = a->waveTables;
    }
    v.phaseStep[0] = 1.31f;
    v.phaseStep[1] = 2.62f;
    v.amp[0] = 0.8f;
    v.amp[1] = 0.6f;
    // Rows are sources and columns destinations. B peaks at 0.6, so it moves A by up to 24 table
    // points, about 0.19 of a cycle.
    a->matrixCurrent[1][0] = 40.0f;   // B -> A
    a->matrixCurrent[0][0] = 12.0f;   // A -> A, one sample late
    a->matrixCurrent[0][OrvAudio::ColOutL] = 0.7f;
    a->matrixCurrent[1][OrvAudio::ColOutR] = 0.3f;
    a->matrixCurrent[0][OrvAudio::ColOutR] = 0.2f;

    ReferenceFm ref{a->waveTables};
    ref.step[0] = 1.31f;
    ref.step[1] = 2.62f;
    ref.amp[0] = 0.8f;
    ref.amp[1] = 0.6f;
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 12; ++j) ref.m[r][j] = a->matrixCurrent[r][j];

    float feedbackSeen = 0.0f;
    for (int i = 0; i < 100; ++i) {
        float l = 0.0f, r = 0.0f;
        a->synthesizeVoice(v, 0.0f, false, l, r);
        auto [rl, rr] = ref.next();
        // The tolerance allows for rounding. ASSERT stops at the first mismatch, since with
        // feedback an error carries on into later samples.
        ASSERT_NEAR(l, rl, 1e-5f) << i;
        ASSERT_NEAR(r, rr, 1e-5f) << i;
        feedbackSeen = std::max(feedbackSeen, std::fabs(v.modIn[0]));
    }
    // A's own feedback can reach at most 12 * 0.8 = 9.6, so passing 10 also shows that B's
    // modulation arrives.
    EXPECT_GT(feedbackSeen, 10.0f);  // the modulation was strong, not a near-silent case
}

TEST(OrvAudioSynth, FeedbackReadsThePreviousSample) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    OrvAudio::Voice& v = a->voices[0];
    v.phase[0] = 0.0f;
    // With no step the oscillator stands still, so only the modulation input can move the read
    // position.
    v.phaseStep[0] = 0.0f;
    v.table[0] = a->waveTables;
    v.amp[0] = 1.0f;
    a->matrixCurrent[0][0] = 32.0f;  // a quarter cycle per unit of output
    a->matrixCurrent[0][OrvAudio::ColOutL] = 1.0f;
    float l = 0.0f, r = 0.0f;
    a->synthesizeVoice(v, 0.0f, false, l, r);
    EXPECT_EQ(l, 0.0f);             // sin(0), no feedback yet
    l = 0.0f;
    a->synthesizeVoice(v, 0.0f, false, l, r);
    EXPECT_EQ(l, 0.0f);             // the feedback of a zero output is zero
    // Written by hand because a zero output feeds back zero and the loop would never start by
    // itself.
    v.modIn[0] = 32.0f;             // as if the last output had been 1
    l = 0.0f;
    a->synthesizeVoice(v, 0.0f, false, l, r);
    EXPECT_FLOAT_EQ(l, 1.0f);       // read a quarter cycle on
    v.modIn[0] = 128.0f;            // a whole cycle changes nothing
    l = 0.0f;
    a->synthesizeVoice(v, 0.0f, false, l, r);
    EXPECT_FLOAT_EQ(l, 0.0f);
}

TEST(OrvAudioSynth, SilentMatrixGivesSilence) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    OrvAudio::Voice& v = a->voices[0];
    for (int k = 0; k < 6; ++k) {
        v.phaseStep[k] = 1.0f + k;
        v.amp[k] = 1.0f;
    }
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 50; ++i) a->synthesizeVoice(v, 0.3f, false, l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
}

// Everything on: X with noise, both filter channels in serial routing, the
// input at a modulated delay, a dense random matrix. The vector path must
// agree with the scalar path bit for bit.
TEST(OrvAudioSynth, VectorPathEqualsScalarPath) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    a->setSampleRate(48000.0f);
    // A fixed seed repeats the same data on each run, so a failing sample index can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int r = 0; r < OrvAudio::kMatrixRows; ++r)
        for (int c = 0; c < OrvAudio::kMatrixColumns; ++c) a->matrixCurrent[r][c] = (c < 6 ? 20.0f : 0.5f) * u(rng);
    a->saturatorActive = a->filterActive = a->inputActive = 1;
    a->satUpper = 1.5f;
    a->satLower = -1.2f;
    a->satLinear = 1.3f;
    a->satQuad = -0.4f;
    a->satQuadNeg = 0.1f;
    for (int c = 0; c < 4; ++c) {
        // Input gain and cutoff scale differ per channel, so channels mixed up in one path show as
        // a mismatch.
        a->zInGain[c] = 1.0f + 0.1f * c;
        a->zDamping[c] = 0.5f;
        a->zCutoffScale[c] = 0.2f + 0.05f * c;
        a->zCutoffMax[c] = 0.9f;
        a->zLowMix[c] = 0.5f;
        a->zBandMix[c] = 0.3f;
        a->zHighMix[c] = 0.2f;
        a->zOutGain[c] = 0.7f;
    }
    a->zFeedback[0] = a->zFeedback[2] = 0.5f;
    a->inputBaseDelay = 10.3f;
    for (int i = 0; i < OrvAudio::kInputRingFrames; ++i) {
        a->inputRing[i][0] = u(rng);
        a->inputRing[i][1] = u(rng);
    }
    OrvAudio::Voice base = a->voices[3];
    for (int k = 0; k < 6; ++k) {
        base.phaseStep[k] = 0.5f + 1.7f * k;
        // A table takes 256 floats, and the six operators get tables 0, 5, 10, 15, 20 and 25.
        base.table[k] = a->waveTables + 256 * (5 * k % 32);
    }
    for (int k = 0; k < 8; ++k) {
        base.amp[k] = 0.3f + 0.05f * k;
        base.ampStep[k] = 1e-4f * k;
    }
    base.gainStepL = 1e-3f;
    // Both paths start from identical copies and each advances its own, so differences in state
    // build up and are caught.
    OrvAudio::Voice vv = base, vs = base;
    for (int i = 0; i < 300; ++i) {
        const float noise = u(rng);
        float l1 = 0.0f, r1 = 0.0f, l2 = 0.0f, r2 = 0.0f;
        a->synthesizeVoice(vv, noise, true, l1, r1);
        a->synthesizeVoiceScalar(vs, noise, true, l2, r2);
        ASSERT_EQ(l1, l2) << i;
        ASSERT_EQ(r1, r2) << i;
        // Compares the complete voice state, not just the outputs, and unlike a float comparison
        // it tells 0.0 from -0.0.
        ASSERT_EQ(0, std::memcmp(&vv, &vs, sizeof vv)) << i;
        // The ring position belongs to the engine both calls share, so it moves only after both
        // have read it.
        a->ringPos = (a->ringPos + 1) & 2047;
    }
    // Guards against an empty match: filter and X input must have carried a signal.
    EXPECT_NE(vv.zBand[0], 0.0f);
    EXPECT_NE(vv.modIn[OrvAudio::ColX], 0.0f);
}

TEST(OrvAudioSynth, InputDelayReadsTheRing) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    a->inputActive = 1;
    // Frame 5 is the one at delay 0 and frame 4 the one at delay 1. A delay of 0.5 gives their
    // mean: (1 + 3) / 2 = 2 on the left, (0.25 + 0.75) / 2 = 0.5 on the right.
    a->ringPos = 5;
    a->inputRing[5][0] = 1.0f;
    a->inputRing[5][1] = 0.25f;
    a->inputRing[4][0] = 3.0f;
    a->inputRing[4][1] = 0.75f;
    a->matrixCurrent[OrvAudio::RowIn][OrvAudio::ColOutL] = 1.0f;
    a->matrixCurrent[OrvAudio::RowIn][OrvAudio::ColOutR] = 1.0f;
    a->matrixCurrent[OrvAudio::RowIn][0] = 1.0f;
    struct Case { float delay; float left; float right; };
    const Case cases[] = {{0.0f, 1.0f, 0.25f}, {0.5f, 2.0f, 0.5f}, {1.0f, 3.0f, 0.75f}};
    for (const Case& c : cases) {
        OrvAudio::Voice& v = a->voices[0];
        v.modIn[10] = 0.0f;
        a->inputBaseDelay = c.delay;
        float l = 0.0f, r = 0.0f;
        a->synthesizeVoice(v, 0.0f, true, l, r);
        EXPECT_FLOAT_EQ(l, c.left) << c.delay;
        EXPECT_FLOAT_EQ(r, c.right) << c.delay;
        EXPECT_FLOAT_EQ(v.modIn[0], c.left + c.right) << c.delay;  // mono to the modulation inputs
    }
    // Without audio input the In row is skipped.
    float l = 0.0f, r = 0.0f;
    a->synthesizeVoice(a->voices[0], 0.0f, false, l, r);
    EXPECT_EQ(l, 0.0f);
}

TEST(OrvAudioSynth, FilterOffKeepsItsStateAndContributesNothing) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    OrvAudio::Voice& v = a->voices[0];
    for (int c = 0; c < 4; ++c) {
        // Each channel gets its own low-pass state, so the final checks can tell channel 0 (0.1)
        // from channel 2 (0.3).
        v.zLow[c] = 0.1f * (c + 1);
        v.zBand[c] = -0.2f;
        v.zOut[c] = 0.3f;
    }
    const OrvAudio::Voice before = v;
    // The routes and gains are opened so that a filter running while switched off would be heard.
    a->matrixCurrent[OrvAudio::RowZ1][OrvAudio::ColOutL] = 1.0f;
    a->matrixCurrent[OrvAudio::RowZ2][OrvAudio::ColOutR] = 1.0f;
    a->zOutGain[0] = a->zOutGain[2] = 1.0f;
    for (float& m : a->zLowMix) m = 1.0f;
    float l = 0.0f, r = 0.0f;
    a->synthesizeVoice(v, 0.0f, false, l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    // One comparison spans three arrays, so zLow, zBand and zOut must stay adjacent and in this
    // order in Voice.
    EXPECT_EQ(0, std::memcmp(v.zLow, before.zLow, sizeof v.zLow + sizeof v.zBand + sizeof v.zOut));
    // Switched on, it continues from the old states.
    a->filterActive = 1;
    a->synthesizeVoice(v, 0.0f, false, l, r);
    EXPECT_FLOAT_EQ(l, before.zLow[0]);  // no cutoff: the low-pass state passes as it stood
    EXPECT_FLOAT_EQ(r, before.zLow[2]);
}

TEST(OrvAudioSynth, SaturatorWithoutInputsShapesTheNoise) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    a->saturatorActive = 1;
    a->satLinear = 1.0f;    // gain 0 dB, level 0 dB, no asymmetry
    a->satUpper = 2.0f;
    a->satLower = -2.0f;
    a->satQuad = -0.25f;
    a->satQuadNeg = 0.5f;
    a->matrixCurrent[OrvAudio::RowX][OrvAudio::ColOutL] = 1.0f;
    OrvAudio::Voice& v = a->voices[0];
    v.amp[6] = 1.0f;
    struct Case { float noise; float out; };
    // The input is clamped to satLower and satUpper, then shaped as x + q * x * x. Positive input
    // has q = -0.25: 0.1 gives 0.1 - 0.0025 = 0.0975, and 5 is clamped to 2 and gives 1. Negative
    // input adds satQuadNeg, so q = 0.25 and -2 gives -1.
    const Case cases[] = {{2.0f, 1.0f}, {5.0f, 1.0f}, {-2.0f, -1.0f}, {0.1f, 0.0975f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        float l = 0.0f, r = 0.0f;
        v.modIn[OrvAudio::ColX] = 0.0f;
        a->synthesizeVoice(v, c.noise, false, l, r);
        EXPECT_FLOAT_EQ(l, c.out) << c.noise;
    }
}

TEST(OrvAudioSynth, MatrixGlidesForItsStepCountThenStands) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    a->setSampleRate(44100.0f);
    a->dirtyFlag = 0;
    a->matrixSlope[2][5] = 0.5f;
    a->matrixSlope[9][11] = -0.25f;
    a->matrixRampSteps = 10;
    std::vector<float> l(16), r(16);
    a->render(nullptr, nullptr, l.data(), r.data(), 4);
    // Four frames take four steps of 0.5. These multiples are exact in binary, so equality can be
    // tested without a tolerance.
    EXPECT_EQ(a->matrixCurrent[2][5], 2.0f);
    EXPECT_EQ(a->matrixRampSteps, 6);
    a->render(nullptr, nullptr, l.data(), r.data(), 16);
    // The block is longer than the six steps left; the value must stop at 10 * 0.5 rather than run
    // on through all 16 frames.
    EXPECT_EQ(a->matrixCurrent[2][5], 5.0f);
    EXPECT_EQ(a->matrixCurrent[9][11], -2.5f);
    EXPECT_EQ(a->matrixRampSteps, 0);
}

}  // namespace
