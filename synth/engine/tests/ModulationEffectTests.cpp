// Tremolo and Talk Wah: what their signal paths do.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "EffectTestSupport.h"

namespace {

using fxtest::ChainDriver;

constexpr double kPi = 3.14159265358979323846;

// Sets the values first and turns the effect on last. Parameter 91 is not touched and keeps its
// default.
void setTremolo(ChainDriver& d, float rate, float intensity, float pulseWidth, float attack, float decay,
                bool stereo = false) {
    d.chain.setParameter(89, rate);
    d.chain.setParameter(90, intensity);
    d.chain.setParameter(92, stereo ? 1.0f : 0.0f);
    d.chain.setParameter(93, pulseWidth);
    d.chain.setParameter(94, attack);
    d.chain.setParameter(95, decay);
    d.set(88, 1.0f);
}

TEST(TremoloTest, IntensityZeroPassesTheSignal) {
    ChainDriver d;
    setTremolo(d, 0.7f, 0.0f, 0.3f, 0.5f, 0.5f);
    d.run(44100, 0.5f, 0.5f);
    // Opposite signs on the two channels expose any mixing between them. The tolerance scales with
    // the sample, and its small constant covers n = 0, where x is 0 and the relative part
    // vanishes.
    for (int n = 0; n < 4410; ++n) {
        const float x = float(std::sin(0.01 * n));
        const OrvFrame4 y = d.step(x, -x);
        // The smoother comes to rest within a few float steps of 1.
        ASSERT_NEAR(y.left(), x, 2e-5f * std::fabs(x) + 1e-9f);
        ASSERT_NEAR(y.right(), -x, 2e-5f * std::fabs(x) + 1e-9f);
    }
}

TEST(TremoloTest, PulseWidthSetsTheShareOfTheCycleAtHighGain) {
    struct Case {
        float pulseWidth;
        double highShare;
    };
    // The share runs from 10 % to 90 %, so even the extreme pulse widths leave both a high and a
    // low part in each cycle.
    const Case cases[] = {{0.0f, 0.10}, {0.5f, 0.50}, {1.0f, 0.90}};
    for (const Case& c : cases) {
        ChainDriver d;
        // About 1.15 Hz with the fastest edges (corners capped at 150 Hz).
        setTremolo(d, 0.7f, 1.0f, c.pulseWidth, 0.0f, 0.0f);
        d.run(44100 * 2, 1.0f, 1.0f);
        // The cycle length comes from the running LFO rather than from the rate parameter, so the
        // counting window fits the cycle really being played.
        const double hz = d.chain.tremolo.tremoloLfo.runningHz();
        const int cycleSamples = int(44100.0 / hz);
        int high = 0;
        // Over whole cycles the share does not depend on the phase at which counting starts.
        // Truncating the cycle length loses less than one sample per cycle, far below the 1 %
        // tolerance.
        for (int n = 0; n < 4 * cycleSamples; ++n)
            high += d.step(1.0f, 1.0f).right() > 0.5f;
        EXPECT_NEAR(double(high) / (4.0 * cycleSamples), c.highShare, 0.01) << c.pulseWidth;
    }
}

TEST(TremoloTest, StereoPanningMirrorsTheLeftGain) {
    ChainDriver d;
    setTremolo(d, 0.7f, 1.0f, 0.5f, 0.3f, 0.3f, true);
    d.run(44100, 1.0f, 1.0f);
    // Each extreme starts at the opposite end of the range, so the measured values must move it.
    float minRight = 1.0f, maxRight = 0.0f;
    for (int n = 0; n < 44100; ++n) {
        const OrvFrame4 y = d.step(1.0f, 1.0f);
        // With 1 on both inputs the outputs are the gains themselves, and a sum of 1 means that
        // whatever one side loses the other gains.
        ASSERT_NEAR(y.left() + y.right(), 1.0f, 1e-5f) << n;
        minRight = std::min(minRight, y.right());
        maxRight = std::max(maxRight, y.right());
    }
    EXPECT_LT(minRight, 0.05f);
    EXPECT_GT(maxRight, 0.95f);
}

TEST(TremoloTest, FastestEdgesAreCappedAt150Hz) {
    ChainDriver d;
    // 10 Hz with attack and decay factor 32 would put the corners at 320 Hz.
    const float rateFor10Hz = float((12.0 * std::log2(10.0 / 8.1758) + 60.0) / 84.0);
    // 10 Hz lies about 3.49 semitones above 8.1758 Hz, so the rate value is (3.49 + 60) / 84,
    // about 0.756.
    setTremolo(d, rateFor10Hz, 1.0f, 0.5f, 0.0f, 0.0f);
    d.run(44100 / 2, 1.0f, 1.0f);
    // Starting from a real output sample keeps the first difference from counting as an edge.
    float maxStep = 0.0f, last = d.step(1.0f, 1.0f).right();
    for (int n = 0; n < 44100 / 2; ++n) {
        const float y = d.step(1.0f, 1.0f).right();
        maxStep = std::max(maxStep, std::fabs(y - last));
        last = y;
    }
    // A one-pole smoother moves by its coefficient times the remaining distance, and that distance
    // is at most 1 here. The largest step is therefore about 0.0214, while an uncapped 320 Hz
    // corner would give about 0.046. The lower bound rules out edges slower than the cap.
    const float capCoeff = 150.0f * 6.283f / 44100.0f;
    EXPECT_LE(maxStep, capCoeff * 1.001f);
    EXPECT_GT(maxStep, capCoeff * 0.9f);
}

// Magnitude of the wah's response at hz, from its impulse response.
double responseAt(const std::vector<float>& ir, double hz, double fs) {
    // Rotating a phasor by a fixed angle per sample evaluates the transform at any frequency, not
    // just at the bins of an FFT. The minus sign and the start at 1 put sample 0 at phase zero.
    const std::complex<double> turn = std::polar(1.0, -2.0 * kPi * hz / fs);
    std::complex<double> sum = 0.0, w = 1.0;
    for (float v : ir) {
        sum += double(v) * w;
        w *= turn;
    }
    return std::abs(sum);
}

// Runs the effect in first, then records 8192 samples after a single 1. Only the left channel is
// driven and read, and the default rate must match the one passed to peakBetween.
std::vector<float> wahImpulseResponse(float mouth, float size, float fs = 44100.0f) {
    ChainDriver d(fs);
    d.chain.setParameter(65, mouth);
    d.chain.setParameter(67, size);
    d.set(64, 1.0f);
    d.run(44 * 30);
    std::vector<float> ir(1 << 13);
    for (size_t n = 0; n < ir.size(); ++n)
        ir[n] = d.step(n == 0 ? 1.0f : 0.0f, 0.0f).left();
    return ir;
}

// The frequency of the largest response between lo and hi.
double peakBetween(const std::vector<float>& ir, double lo, double hi, double fs = 44100.0) {
    // Steps of 0.2 % space the probes evenly in pitch and stay well inside the 2 % tolerance of
    // the callers. Each probe sums the whole response, about 600 of them from 120 to 400 Hz. If
    // the response is silent, nothing beats 0 and lo comes back.
    double best = lo, bestMag = 0.0;
    for (double f = lo; f <= hi; f *= 1.002) {
        const double m = responseAt(ir, f, fs);
        if (m > bestMag)
            bestMag = m, best = f;
    }
    return best;
}

TEST(TalkWahTest, MouthZeroPutsTheFormantsOnTheFirstVowel) {
    fxtest::ChainDriver d;
    d.chain.setParameter(65, 0.0f);
    d.chain.setParameter(67, 0.5f);
    d.set(64, 1.0f);
    const double expected[3] = {169.6, 821.1, 2045.0};
    // The reported formants are right as soon as the parameters are set, before any sample has
    // run.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(d.chain.talkWah.formantHz(i), expected[i], expected[i] * 0.001) << i;

    const std::vector<float> ir = wahImpulseResponse(0.0f, 0.5f);
    // The impulse response confirms the same values from the sound itself. Each search range holds
    // just one expected formant, so a neighbouring peak cannot be picked by mistake.
    EXPECT_NEAR(peakBetween(ir, 120.0, 400.0), 169.6, 169.6 * 0.02);
    EXPECT_NEAR(peakBetween(ir, 600.0, 1300.0), 821.1, 821.1 * 0.02);
    EXPECT_NEAR(peakBetween(ir, 1700.0, 2600.0), 2045.0, 2045.0 * 0.02);
}

TEST(TalkWahTest, MouthPathAndSizeMoveTheRightFormants) {
    struct Case {
        float mouth, size;
        double f1, f2, f3;
    };
    // Size moves the first formant by up to 10 semitones either way: 169.6 Hz becomes about 95.2
    // or 302.2 Hz.
    const double down10 = std::pow(2.0, -10.0 / 12.0), up10 = std::pow(2.0, 10.0 / 12.0);
    // The vowels sit at mouth 0, 1/3, 2/3 and 1. Halfway in pitch means the geometric mean of two
    // formants, not their average in hertz.
    const Case cases[] = {
        {1.0f, 0.5f, 169.6, 2205.0, 3209.0},           // last vowel: same first formant, other upper ones
        {1.0f / 3.0f, 0.5f, 651.7, 1161.0, 2296.0},    // second vowel
        {0.5f, 0.5f, 685.3, 1425.5, 2349.3},           // halfway from vowel 2 to 3, in pitch
        {0.0f, 0.0f, 169.6 * down10, 821.1, 2045.0},   // size shifts only the first formant
        {0.0f, 1.0f, 169.6 * up10, 821.1, 2045.0},
    };
    for (const Case& c : cases) {
        fxtest::ChainDriver d;
        d.chain.setParameter(65, c.mouth);
        d.chain.setParameter(67, c.size);
        d.set(64, 1.0f);
        const double expected[3] = {c.f1, c.f2, c.f3};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(d.chain.talkWah.formantHz(i), expected[i], expected[i] * 0.01)
                << "mouth " << c.mouth << " size " << c.size << " formant " << i;
    }
}

TEST(TalkWahTest, BrightTiltsTheInputByAFirstDifference) {
    // Bright on: gain 1 near 895 Hz, 6 dB per octave.
    auto toneGain = [](bool bright, double hz) {
        // A new driver for each tone keeps the ringing of one measurement out of the next.
        fxtest::ChainDriver d;
        d.chain.setParameter(65, 0.0f);
        d.chain.setParameter(68, bright ? 1.0f : 0.0f);
        d.set(64, 1.0f);
        d.run(44 * 30);
        double in = 0.0, out = 0.0;
        for (int n = 0; n < 44100; ++n) {
            const float x = float(0.1 * std::sin(2.0 * kPi * hz * n / 44100.0));
            const float y = d.step(x, x).left();
            if (n > 22050)
                in += double(x) * x, out += double(y) * y;
        }
        return std::sqrt(out / in);
    };
    for (double hz : {400.0, 1600.0}) {
        // Both measurements pass through the same formant filters, so dividing them cancels the
        // vowel and leaves only the tilt.
        const double tilt = toneGain(true, hz) / toneGain(false, hz);
        // A first difference has the gain 2 sin(pi f / fs), and the other factors scale it. This
        // gives about 0.447 at 400 Hz and 1.784 at 1600 Hz, nearly four times as much over two
        // octaves.
        const double expected = 2.0 * std::sin(kPi * hz / 44100.0) * 0.001 * 44100.0 * 0.17782794;
        EXPECT_NEAR(tilt, expected, expected * 0.02) << hz;
    }
}

} // namespace
