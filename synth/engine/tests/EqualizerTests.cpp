// Peak EQ and Shelving EQ: measured responses of the running filters.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"

namespace {

using fxtest::ChainDriver;

constexpr double kPi = 3.14159265358979323846;

// Takes an amplitude ratio, not a power ratio, so 10 gives 20 dB. A negative ratio gives NaN,
// which fails any EXPECT_NEAR that uses it.
double toDb(double ratio) { return 20.0 * std::log10(ratio); }

// Gain of a steady sine through the chain, measured after the filters have
// settled.
double sineGainDb(ChainDriver& d, double hz, double fs) {
    // Half a second is thrown away first because the driver keeps its filter state between calls
    // and the sine restarts at phase zero. At 44.1 kHz the measured half is 22050 samples, exactly
    // 500 cycles of 1 kHz, so no partial cycle biases the sums.
    const int settle = int(fs / 2), measure = int(fs / 2);
    double in = 0.0, out = 0.0;
    for (int n = 0; n < settle + measure; ++n) {
        const float x = float(0.1 * std::sin(2.0 * kPi * hz * n / fs));
        const OrvFrame4 y = d.step(x, x);
        if (n >= settle) {
            in += double(x) * x;
            out += double(y.left()) * y.left();
        }
    }
    // The sums are energies over the same samples, so the root of their quotient is the RMS ratio.
    // Any delay in the chain drops out.
    return toDb(std::sqrt(out / in));
}

TEST(PeakEQTest, AtZeroDecibelsTheOutputIsTheInputOneSampleLater) {
    ChainDriver d;
    // The two band frequencies set below are arbitrary: with both gains at 0 dB they must not
    // matter.
    for (int p : {58, 61, 63})
        d.chain.setParameter(p, 0.5f);  // 0 dB gains and volume
    d.chain.setParameter(57, 0.3f);
    d.chain.setParameter(60, 0.8f);
    d.set(56, 1.0f);
    d.run(44 * 25);  // past the fade-in

    float previous = 0.0f;
    for (int n = 0; n < 2000; ++n) {
        const float x = float(std::sin(0.013 * n) * 0.7 + 0.2 * std::sin(1.9 * n));
        // The right channel gets the negated sample, so a swap or mix of the channels would fail
        // the checks.
        const OrvFrame4 y = d.step(x, -x);
        // At n = 0 the output still belongs to the last sample of the run-in, which this loop
        // never saw, so comparing starts one step later.
        if (n > 0) {
            ASSERT_NEAR(y.left(), previous, 2e-6f) << n;
            ASSERT_NEAR(y.right(), -previous, 2e-6f) << n;
        }
        previous = x;
    }
}

TEST(PeakEQTest, BandRaisesItsCentreFrequencyByItsGain) {
    struct Case {
        float gainValue;
        double expectedDb;
        double fs;
    };
    // Frequency 1 at 1 kHz: n = 119.5894 v + 15.4868 = 83.2131 (1 kHz).
    const float v1k = float((83.2131 - 15.4868) / 119.5894);
    // The gain follows 40 v - 20 dB: 0.75 gives 10 dB. The 48 kHz entry repeats the first to show
    // that the centre stays at 1 kHz when the sample rate changes.
    const Case cases[] = {{1.0f, 20.0, 44100.0}, {0.0f, -20.0, 44100.0}, {1.0f, 20.0, 48000.0}, {0.75f, 10.0, 44100.0}};
    for (const Case& c : cases) {
        ChainDriver d(float(c.fs));
        d.chain.setParameter(57, v1k);
        d.chain.setParameter(58, c.gainValue);
        d.chain.setParameter(59, 0.5f);
        d.chain.setParameter(60, 0.2f);
        // Band 2 and the volume sit at 0 dB, which leaves band 1 as the sole source of the
        // measured gain.
        d.chain.setParameter(61, 0.5f);
        d.chain.setParameter(63, 0.5f);
        d.set(56, 1.0f);
        EXPECT_NEAR(sineGainDb(d, 1000.0, c.fs), c.expectedDb, 0.5) << c.gainValue << " at " << c.fs;
        // An octave and a half away the bell has mostly let go.
        EXPECT_LT(std::fabs(sineGainDb(d, 5000.0, c.fs)), std::fabs(c.expectedDb) / 2) << c.gainValue;
    }
}

TEST(PeakEQTest, GainSweepGlidesWithoutJumps) {
    ChainDriver d;
    d.chain.setParameter(57, 0.5f);
    d.chain.setParameter(58, 0.5f);
    d.chain.setParameter(63, 0.5f);
    d.set(56, 1.0f);
    // The constant input has to settle before the gain moves; otherwise the switch-on transient
    // would be counted as a jump.
    d.run(44 * 30, 1.0f, 1.0f);
    d.set(58, 1.0f);  // 0 dB -> +20 dB while the signal runs
    float last = 0.0f, maxStep = 0.0f;
    for (int n = 0; n < 44 * 30; ++n) {
        const float y = d.step(1.0f, 1.0f).left();  // DC: the bell leaves it alone
        // The first sample is skipped because last starts at 0: the step from there to about 1
        // would break the 0.01 limit by itself.
        if (n > 0)
            maxStep = std::max(maxStep, std::fabs(y - last));
        last = y;
    }
    EXPECT_NEAR(last, 1.0f, 1e-3f);
    EXPECT_LT(maxStep, 0.01f);
}

TEST(PeakEQTest, CurveShowsTheBellAndClipsAtTheEdges) {
    constexpr int w = 120, h = 100;
    // Put band 1 exactly on plot point k: n = (2k + 1) * 119.58943 / (2w) + 15.4868.
    constexpr int k = 68;
    // For k = 68 this is 137 / 240, about 0.571. With the centre exactly on a plotted point, the
    // curve's extreme is sampled rather than falling between two columns.
    const float vAtK = float(2 * k + 1) / float(2 * w) * 119.58943f / 119.5894f;
    ChainDriver d;
    d.chain.setParameter(57, vAtK);
    d.chain.setParameter(58, 1.0f);
    d.chain.setParameter(61, 0.5f);
    d.set(56, 1.0f);
    // The fill value -5 lies below every valid row, so a column the call left unwritten fails the
    // range or slope checks.
    std::vector<int32_t> rows(w, -5);
    d.chain.getPeakEQCurve(rows.data(), w, h);
    EXPECT_EQ(rows[k], h - 1) << "+20 dB clips at the top row";
    // Row 50 is the 0 dB line of a 100-row plot. Both edges are far enough from the bell to lie on
    // it, with one row allowed for rounding.
    for (int edge : {0, w - 1}) {
        EXPECT_GE(rows[edge], h / 2) << edge;
        EXPECT_LE(rows[edge], h / 2 + 1) << edge;
    }
    // Equal neighbours are allowed on both slopes, since rows are whole numbers and the clipped
    // top can span several columns.
    for (int i = 1; i <= k; ++i)
        EXPECT_GE(rows[i], rows[i - 1]) << i;
    for (int i = k + 1; i < w; ++i)
        EXPECT_LE(rows[i], rows[i - 1]) << i;

    d.set(58, 0.0f);
    d.set(59, 0.0f);  // -20 dB at the narrowest width: a deep notch
    d.chain.getPeakEQCurve(rows.data(), w, h);
    EXPECT_EQ(rows[k], 0);
    // One column spans 119.58943 / 120, about one semitone, so this row is three semitones below
    // the centre and may be at most two rows under the middle.
    EXPECT_GE(rows[k - 3], h / 2 - 2) << "narrow: three points away it is almost flat";
}

// Returns the signed gain of the last output sample, at zero hertz or, with a sign that alternates
// every sample, at half the sample rate. Odd samples are flipped back, so a filter that inverts
// the signal yields a negative gain.
double steadyGain(ChainDriver& d, bool nyquist) {
    float y = 0.0f;
    for (int n = 0; n < 44100; ++n) {
        const float x = nyquist ? ((n & 1) ? -0.25f : 0.25f) : 0.25f;
        y = d.step(x, x).left();
        if (nyquist && (n & 1))
            y = -y;
    }
    return y / 0.25;
}

// At zero hertz only the low shelf acts and at half the sample rate only the high one, so each
// gain can be checked alone even where the shelves overlap. In the last case 12 + 4 gives 16 dB
// low and -8 + 4 gives -4 dB high.
TEST(ShelfEQTest, GainsAtZeroHertzAndHalfTheSampleRate) {
    struct Case {
        float lowFreq, lowGain, highFreq, highGain, volume;
        double fs;
    };
    // Gain value v gives 40 v - 20 dB.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, 0.0f, 0.5f, 44100.0},   // +20 dB at 40 Hz, -20 dB at 10 kHz
        {0.4f, 0.2f, 0.6f, 0.65f, 0.5f, 44100.0},  // -12 dB low, +6 dB high
        {0.4f, 0.5f, 0.6f, 0.5f, 0.5f, 48000.0},   // flat
        {1.0f, 0.8f, 0.0f, 0.3f, 0.6f, 96000.0},   // overlapping shelves, +4 dB volume
    };
    for (const Case& c : cases) {
        ChainDriver d(float(c.fs));
        d.chain.setParameter(51, c.lowFreq);
        d.chain.setParameter(52, c.lowGain);
        d.chain.setParameter(53, c.highFreq);
        d.chain.setParameter(54, c.highGain);
        d.chain.setParameter(55, c.volume);
        d.set(50, 1.0f);
        const double volumeDb = 40.0 * c.volume - 20.0;
        EXPECT_NEAR(toDb(steadyGain(d, false)), 40.0 * c.lowGain - 20.0 + volumeDb, 0.05) << c.lowGain;
        EXPECT_NEAR(toDb(steadyGain(d, true)), 40.0 * c.highGain - 20.0 + volumeDb, 0.05) << c.highGain;
    }
}

TEST(ShelfEQTest, FlatSettingsPassTheSignalAndTheCurveShowsTheLowShelf) {
    ChainDriver d;
    d.chain.setParameter(52, 0.5f);
    d.chain.setParameter(54, 0.5f);
    d.chain.setParameter(55, 0.5f);
    d.set(50, 1.0f);
    d.run(44 * 25);
    for (int n = 0; n < 1000; ++n) {
        const float x = float(std::sin(0.2 * n));
        // Input and output of the same step are compared: unlike the peak EQ, this path adds no
        // delay.
        ASSERT_NEAR(d.step(x, x).left(), x, 1e-5f);
    }

    d.set(51, 0.0f);
    d.set(52, 1.0f);  // +20 dB below 40 Hz
    d.set(53, 1.0f);
    d.set(54, 0.0f);  // -20 dB above 10 kHz
    constexpr int w = 64, h = 80;
    std::vector<int32_t> rows(w);
    d.chain.getShelfEQCurve(rows.data(), w, h);
    // With 80 rows the limits are row 64 and row 12, so the boost must reach the upper fifth and
    // the cut the lowest rows.
    EXPECT_GE(rows[0], int(0.8 * h));
    EXPECT_LE(rows[w - 1], int(0.15 * h));
    for (int k = 1; k < w; ++k)
        EXPECT_LE(rows[k], rows[k - 1]) << k;
}

TEST(ShelfEQTest, FrequencyChangeGlidesTheCoefficientsLinearly) {
    ChainDriver d;
    d.chain.setParameter(52, 1.0f);
    d.set(50, 1.0f);
    d.run(44 * 25);
    EffectRamp& ramp = d.chain.shelfEQ.shelfRamp;
    const float from = ramp.current[0];
    d.set(51, 0.9f);
    // The target changes as soon as the parameter is set, while current waits for the ramp. The
    // two must differ, or the halfway check would pass without any movement.
    const float to = ramp.target[0];
    ASSERT_NE(from, to);
    while (d.countdown != 0)
        d.step(0.0f, 0.0f);
    d.runToNextTick();  // ramp starts, one sample advanced
    // 43 + 396 = 439 samples, plus the one already advanced, makes 440. The tolerance of 0.1 % is
    // tighter than one sample's share, 1 / 880, so being off by a single sample fails.
    d.run(43 + 44 * 9);  // half of the 880 samples
    EXPECT_NEAR(ramp.current[0], from + (to - from) * 0.5f, std::fabs(to - from) * 1e-3f);
}

} // namespace
