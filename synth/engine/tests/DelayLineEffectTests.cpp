// Reverb, Flanger, Diduze Vorid and Delay: delay geometry, mixes and the
// clearing of their memories.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "EffectTestSupport.h"

namespace {

using fxtest::ChainDriver;

// Index of the largest magnitude in [from, to).
int peakIndex(const std::vector<float>& v, int from, int to) {
    // The comparison is strict, so the earliest of equal peaks wins and a silent range returns
    // from itself. A caller that needs a real peak has to check the magnitude as well.
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::fabs(v[i]) > std::fabs(v[best]))
            best = i;
    return best;
}

// A linear congruential generator, so the same seed repeats the same signal on every run. The top
// 24 bits, centred and divided by 2^24, give values from -0.5 up to but not including 0.5.
std::vector<float> noise(int n, unsigned seed = 1) {
    std::vector<float> out(n);
    for (float& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
    }
    return out;
}

// Runs through the fade-out after a switch-off and returns the number of
// samples (the first included) over which the memory was then cleared.
long samplesToClear(ChainDriver& d, uint32_t bit, uint32_t clearingBit) {
    // The effect must have been switched off before the call. The fade gets at most 1320 samples,
    // about 30 ms at 44.1 kHz; running over returns -1, which matches no expected count.
    long fade = 0;
    while (!(d.chain.effectFlags & clearingBit)) {
        EXPECT_TRUE(d.chain.effectFlags & bit) << "processed until the fade has ended";
        d.step(0.0f, 0.0f);
        if (++fade > 44 * 30)
            return -1;
    }
    EXPECT_FALSE(d.chain.effectFlags & bit);
    // The step that raised the clearing bit counts as the first clearing sample, so the count
    // starts at 1 and not at 0.
    long samples = 1;
    while (d.chain.effectFlags & clearingBit) {
        d.step(0.0f, 0.0f);
        if (++samples > 100000)
            return -1;
    }
    return samples;
}

TEST(ReverbTest, DelayLengthsFollowTheSampleRate) {
    // The lengths come in left/right pairs, the right one 23 samples longer: 1116 and 1139, 556
    // and 579.
    const int combs[16] = {1116, 1139, 1188, 1211, 1277, 1300, 1356, 1379,
                           1422, 1445, 1491, 1514, 1557, 1580, 1617, 1640};
    const int allPasses[8] = {556, 579, 441, 464, 341, 364, 225, 248};
    ChainDriver d(44100.0f);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(d.chain.reverb.combDelay(k), combs[k]) << "comb " << k;
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(d.chain.reverb.allPassDelay(k), allPasses[k]) << "all-pass " << k;
    // The buffers are powers of two that hold the longest line: 1640 fits in 2048 and 579 in 1024.
    EXPECT_EQ(d.chain.reverb.combFrames(), 2048);
    EXPECT_EQ(d.chain.reverb.allPassFrames(), 1024);

    d.chain.prepareEffects(96000.0f);
    // 25.306 ms is 1116 samples at 44.1 kHz. At 96 kHz it becomes 2429.4 and is cut to 2429; the
    // longest comb grows to 3570, which no longer fits 2048 frames and needs 4096.
    EXPECT_EQ(d.chain.reverb.combDelay(0), int(25.306122448979593 * 96.0));
    EXPECT_EQ(d.chain.reverb.combDelay(15), int(37.188208616780045 * 96.0));
    EXPECT_EQ(d.chain.reverb.combFrames(), 4096);
    EXPECT_EQ(d.chain.reverb.allPassFrames(), 2048);
}

TEST(ReverbTest, RightChannelTailIsLongerAndWetGainFollowsTheMix) {
    ChainDriver d;
    d.chain.setParameter(97, 1.0f);  // wet 8, dry 0
    d.chain.setParameter(99, 0.5f);
    d.set(96, 1.0f);
    // 1100 silent samples, about 25 ms, let the wet and dry ramps reach their targets while the
    // reverb memory stays empty, so the impulse below meets settled gains.
    d.run(44 * 25);
    EXPECT_FLOAT_EQ(d.chain.reverb.reverbRamp.current[0], 8.0f);
    EXPECT_FLOAT_EQ(d.chain.reverb.reverbRamp.current[1], 0.0f);
    std::vector<float> left, right;
    for (int n = 0; n < 4000; ++n) {
        const OrvFrame4 y = d.step(n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f);
        left.push_back(y.left());
        right.push_back(y.right());
    }
    // The first comb echo (1116 + the all-pass chain on the left, 23 samples
    // later on the right) arrives after the comb delay.
    auto firstLoud = [](const std::vector<float>& v, int from) {
        // Looks for the first sample above 30% of the peak instead of the peak itself, because
        // overlapping later echoes can be louder than the first one. Silence gives -1, which fails
        // the checks below.
        float peak = 0.0f;
        for (size_t i = size_t(from); i < v.size(); ++i)
            peak = std::max(peak, std::fabs(v[i]));
        for (size_t i = size_t(from); i < v.size(); ++i)
            if (std::fabs(v[i]) > 0.3f * peak)
                return int(i);
        return -1;
    };
    // The search starts just below the shortest comb delay of 1116, which keeps anything earlier
    // out of the result.
    const int l = firstLoud(left, 1100), r = firstLoud(right, 1100);
    EXPECT_GE(l, 1116);
    EXPECT_GE(r, 1139);
    EXPECT_NE(l, r);
}

TEST(ReverbTest, DryWetZeroPassesTheInputUnchanged) {
    ChainDriver d;
    d.chain.setParameter(97, 0.0f);
    d.set(96, 1.0f);
    const std::vector<float> in = noise(20000);
    for (size_t n = 0; n < in.size(); ++n) {
        // The comparison is exact and starts with the first sample, so the switch-on must not
        // colour the dry signal either. Opposite signs on the two channels would expose a swap or
        // a mix between them.
        const OrvFrame4 y = d.step(in[n], -in[n]);
        ASSERT_EQ(y.left(), in[n]) << n;
        ASSERT_EQ(y.right(), -in[n]) << n;
    }
    EXPECT_TRUE(d.chain.effectFlags & OrvEffectBit::reverb);
    EXPECT_FALSE(d.chain.reverb.memoryIsZero()) << "it still fills its memory";
}

TEST(ReverbTest, MemoryIsZeroAfterTheFadeOutAndRestartsWithoutResidue) {
    ChainDriver d;
    d.chain.setParameter(97, 0.6f);
    d.chain.setParameter(99, 1.0f);
    d.set(96, 1.0f);
    const std::vector<float> in = noise(30000);
    for (float x : in)
        d.step(x, x);
    d.set(96, 0.0f);
    // The comb buffers have twice as many frames as the all-pass ones, 2048 against 1024, so they
    // decide how long the clearing takes.
    EXPECT_EQ(samplesToClear(d, OrvEffectBit::reverb, OrvEffectBit::clearingReverb), d.chain.reverb.combFrames())
        << "one comb frame per sample";
    EXPECT_TRUE(d.chain.reverb.memoryIsZero());

    // With silent input any non-zero output could only come from old memory, hence the exact
    // comparison with 0.
    d.set(96, 1.0f);
    for (int n = 0; n < 5000; ++n) {
        const OrvFrame4 y = d.step(0.0f, 0.0f);
        ASSERT_EQ(y.left(), 0.0f) << n;
        ASSERT_EQ(y.right(), 0.0f) << n;
    }
}

// A reset (all sound off, a voice-count change, a program load) clears the
// long memories slice by slice: a requested effect stays dry meanwhile and
// then fades in from a clean state.
TEST(ReverbTest, ResetClearsTheMemoryOverManySamplesThenRestartsClean) {
    // The reverb is already running when the reset comes, and both values of the flag must treat
    // it alike.
    for (bool onlyNew : {false, true}) {
        ChainDriver d;
        d.chain.setParameter(97, 0.6f);
        d.chain.setParameter(99, 1.0f);
        d.set(96, 1.0f);
        for (float x : noise(20000))
            d.step(x, x);
        const int before = d.chain.reverb.nonZeroFrames();
        ASSERT_GT(before, 2000);

        d.chain.resetEffects(onlyNew);
        EXPECT_EQ(d.chain.reverb.nonZeroFrames(), before) << "nothing cleared in one go";
        int last = before;
        long samples = 0;
        while (d.chain.effectFlags & OrvEffectBit::clearingReverb) {
            const OrvFrame4 y = d.step(0.25f, -0.25f);
            ++samples;
            // The bit is tested again after the step, because the step that finishes the clearing
            // also drops the bit, and the effect may come back from there on.
            if (d.chain.effectFlags & OrvEffectBit::clearingReverb) {
                ASSERT_EQ(y.left(), 0.25f) << "dry while clearing";
                if (samples % 64 == 0) {
                    const int now = d.chain.reverb.nonZeroFrames();
                    ASSERT_LE(last - now, 2 * 64) << "at most a comb and an all-pass frame per sample";
                    last = now;
                }
            }
            ASSERT_LT(samples, 10000);
        }
        // Here the reset itself raised the bit before the loop, so counting from 0 gives the full
        // frame count; samplesToClear starts at 1 because a step raises it there.
        EXPECT_EQ(samples, d.chain.reverb.combFrames());
        EXPECT_TRUE(d.chain.reverb.memoryIsZero());
        EXPECT_TRUE(d.chain.effectFlags & OrvEffectBit::reverb) << "back on once clear";
        for (int n = 0; n < 3000; ++n)
            ASSERT_EQ(d.step(0.0f, 0.0f).left(), 0.0f) << n;
    }
}

std::vector<float> flangerImpulseResponse(bool invert, int length) {
    ChainDriver d;
    d.chain.setParameter(81, 1.0f);   // static
    d.chain.setParameter(82, 1.0f);   // depth 1: 7.74 ms
    d.chain.setParameter(83, 0.0f);   // no feedback
    d.chain.setParameter(86, invert ? 1.0f : 0.0f);
    d.chain.setParameter(87, 1.0f);   // wet only
    d.set(79, 1.0f);
    d.run(44100 * 3);  // the 2.3 Hz delay smoothing settles
    std::vector<float> ir(length);
    for (int n = 0; n < length; ++n)
        ir[n] = d.step(n == 0 ? 1.0f : 0.0f, 0.0f).left();
    return ir;
}

TEST(FlangerTest, StaticDepthOnePutsTheTapAt341Samples) {
    // 7.74 ms * 44.1 = 341.3 samples. The fractional delay splits the impulse between neighbouring
    // samples, so the larger part has to pass 0.6 and not reach the full gain.
    const std::vector<float> ir = flangerImpulseResponse(false, 600);
    const int tap = peakIndex(ir, 0, 600);
    EXPECT_NEAR(tap, 341, 1);
    EXPECT_GT(ir[tap], 0.6f);
    float elsewhere = 0.0f;
    for (int n = 0; n < 600; ++n)
        if (std::abs(n - 341) > 2)
            elsewhere = std::max(elsewhere, std::fabs(ir[n]));
    // Exactly 0 is possible because there is no dry part and no feedback; a leak of either would
    // appear outside the samples around the tap.
    EXPECT_EQ(elsewhere, 0.0f);
}

TEST(FlangerTest, InvertFlipsTheWetSign) {
    const std::vector<float> plain = flangerImpulseResponse(false, 600);
    const std::vector<float> inverted = flangerImpulseResponse(true, 600);
    // Negation is exact in floating point, so the two runs may differ in sign alone, without a
    // tolerance.
    for (int n = 0; n < 600; ++n)
        ASSERT_EQ(inverted[n], -plain[n]) << n;
}

TEST(FlangerTest, DryWetZeroGivesTheDelayInputAtPlusTwoDecibels) {
    ChainDriver d;
    d.chain.setParameter(83, 0.0f);
    d.chain.setParameter(87, 0.0f);
    d.set(79, 1.0f);
    d.run(44 * 25);
    for (float x : noise(2000))
        ASSERT_NEAR(d.step(x, x).left(), x * 1.2589254f, 1e-6f);
}

TEST(FlangerTest, RotateHalfACyclePutsTheChannelsOppositeEachOther) {
    ChainDriver d;
    d.chain.setParameter(80, 0.9f);  // fast, so the smoothing lags but the phases stay opposite
    d.chain.setParameter(82, 1.0f);
    d.chain.setParameter(84, 50.0f);
    d.set(79, 1.0f);
    d.run(44100 * 4);
    // Opposite phases: the two smoothed delays mirror each other around the centre.
    double worst = 0.0;
    for (int n = 0; n < 44100; ++n) {
        d.step(0.0f, 0.0f);
        // If one delay is c + m, the opposite one is c - m and the sum is 2c. Both channels pass
        // through the same smoothing, so the lag shrinks m in both alike and leaves the sum in
        // place.
        const double sum = d.chain.flanger.smoothedDelay(0) + d.chain.flanger.smoothedDelay(1);
        worst = std::max(worst, std::fabs(sum - 2.0 * d.chain.flanger.centreDelay()));
    }
    EXPECT_LT(worst, 1.0);
}

void setDiduze(ChainDriver& d, float timeMs, float pitch, float stereo = 0.0f, float feedback = 0.0f) {
    d.chain.setParameter(102, 1.0f);  // wet only
    // Inverts the parameter's range of 10 to 2000 ms: 100 ms becomes 90 / 1990 = 0.045. Times
    // outside that range would leave 0..1.
    d.chain.setParameter(103, (timeMs - 10.0f) / 1990.0f);
    d.chain.setParameter(106, feedback);
    d.chain.setParameter(108, pitch);
    d.chain.setParameter(110, stereo);
    d.set(101, 1.0f);
    d.run(44 * 25);
}

TEST(DiduzeVoridTest, WithoutPitchTheRepeatsComeAfterTAndTTimesS) {
    ChainDriver d;
    setDiduze(d, 100.0f, 0.0f, 1.0f);  // S = 0.5
    std::vector<float> left(6000), right(6000);
    for (int n = 0; n < 6000; ++n) {
        const OrvFrame4 y = d.step(n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f);
        left[n] = y.left();
        right[n] = y.right();
    }
    // 100 ms is 4410 samples and S = 0.5 halves it to 2205 on the right. The search starts at 1 to
    // leave out the sample that carries the impulse.
    EXPECT_NEAR(peakIndex(left, 1, 6000), 4410, 2);
    EXPECT_NEAR(peakIndex(right, 1, 6000), 2205, 2);
    // The impulse is spread over the two samples around the fractional delay.
    const int at = peakIndex(left, 1, 6000);
    EXPECT_NEAR(left[at - 1] + left[at] + left[at + 1], 1.0f, 0.01f);
}

TEST(DiduzeVoridTest, TempoSyncQuantisesTheTime) {
    ChainDriver d;
    d.chain.setParameter(109, 1.0f);
    setDiduze(d, 500.0f, 0.0f);
    OrvTempoFollower tempo;
    tempo.follow(120.0f);
    // follow() hands the tempo to the follower, and tempoStep() then carries it to the effects;
    // the delay time is read after both. The quantised 512 ms belongs to 120 BPM and scales by 120
    // / tempo, so 60 BPM gives 1024.
    d.chain.tempoStep(tempo, true, 0.0);
    EXPECT_FLOAT_EQ(d.chain.diduzeVorid.delayTimeMs(), 512.0f);
    tempo.follow(120.5f);
    d.chain.tempoStep(tempo, true, 0.0);
    EXPECT_FLOAT_EQ(d.chain.diduzeVorid.delayTimeMs(), 512.0f) << "half a BPM is not a change";
    tempo.follow(60.0f);
    d.chain.tempoStep(tempo, true, 0.0);
    EXPECT_NEAR(d.chain.diduzeVorid.delayTimeMs(), 1024.0f, 0.01f);

    // The result is neither the 1024 ms of the last tempo nor the 500 ms that was set.
    d.set(109, 0.0f);  // sync off: the 120-BPM quantised time stays
    EXPECT_FLOAT_EQ(d.chain.diduzeVorid.delayTimeMs(), 512.0f);
}

TEST(DiduzeVoridTest, OctaveUpHasNoJumpsWhenTheHeadsRestart) {
    ChainDriver d;
    setDiduze(d, 300.0f, 12.0f);
    constexpr double kPi = 3.14159265358979323846;
    const double hz = 110.0, amp = 0.5;
    float last = 0.0f, maxStep = 0.0f;
    double energy = 0.0;
    for (int n = 0; n < 44100 * 3; ++n) {
        const float x = float(amp * std::sin(2.0 * kPi * hz * n / 44100.0));
        const float y = d.step(x, x).left();
        // The first second is left out so that the 300 ms line has filled and the switch-on is
        // over. last is still updated during it, so the first measured step compares two
        // neighbouring samples.
        if (n > 44100) {
            maxStep = std::max(maxStep, std::fabs(y - last));
            energy += double(y) * y;
        }
        last = y;
    }
    // An octave up the steepest slope of the sine is 2 pi (2 hz) / fs * amp;
    // a head jumping back unwindowed would step by up to 2 * amp.
    const float pitchedSlope = float(2.0 * kPi * 2.0 * hz / 44100.0 * amp);
    // The limit is 1.5 * 0.0157 = 0.0235 per sample, against a possible jump of 1.0 at an
    // unwindowed restart.
    EXPECT_LT(maxStep, 1.5f * pitchedSlope);
    // Silence would pass the step check too. A sine of amplitude 0.5 has a mean square of 0.125,
    // so 0.02 leaves room for the loss in the crossfade.
    EXPECT_GT(energy / (2.0 * 44100.0), 0.02) << "the repeats sound";
}

TEST(DiduzeVoridTest, LineIsClearedIn13108SamplesAfterSwitchingOff) {
    ChainDriver d;
    setDiduze(d, 400.0f, 0.0f, 0.0f, 0.7f);
    for (float x : noise(30000))
        d.step(x, x);
    d.set(101, 0.0f);
    ASSERT_EQ(d.chain.diduzeVorid.lineFrames(), 524288);
    // 13108 is 524288 / 40 rounded up, about 0.3 s at 44.1 kHz.
    EXPECT_EQ(samplesToClear(d, OrvEffectBit::diduzeVorid, OrvEffectBit::clearingDiduzeVorid), 13108);
    EXPECT_TRUE(d.chain.diduzeVorid.memoryIsZero());
}

TEST(DelayTest, NoteValuesOfTheDelayTime) {
    struct Case {
        float v;
        float seconds;
    };
    // From 1 to 99 the value changes every four steps and doubles every twelve: 5 gives 1/128, 17
    // gives 1/64, and 89, seven doublings on from 5, gives 1. The results are seconds at 120 BPM,
    // which the tempo test below scales by 120 / tempo.
    const Case cases[] = {
        {0.0f, 1.0f / 192}, {1.0f, 3.0f / 512}, {4.0f, 3.0f / 512}, {5.0f, 1.0f / 128},
        {9.0f, 1.0f / 96},  {13.0f, 3.0f / 256}, {17.0f, 1.0f / 64}, {21.0f, 1.0f / 48},
        {25.0f, 3.0f / 128}, {89.0f, 1.0f},     {93.0f, 4.0f / 3},   {97.0f, 1.5f},
        {99.0f, 1.5f},      {100.0f, 2.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(OrvDelay::noteValue(c.v), c.seconds, c.seconds * 1e-5f) << c.v;
}

void setDelay(ChainDriver& d, float time, float diffusion, float depth, float feedback, bool invert,
              float dryWet = 100.0f) {
    // Time, diffusion, depth, feedback and mix run from 0 to 100 here, unlike the 0 to 1 of
    // setDiduze. No samples are run afterwards, so a caller that needs settled ramps runs them
    // itself.
    d.chain.setParameter(111, time);
    d.chain.setParameter(112, diffusion);
    d.chain.setParameter(113, depth);
    d.chain.setParameter(114, feedback);
    d.chain.setParameter(115, 100.0f);
    d.chain.setParameter(116, 0.0f);
    d.chain.setParameter(117, invert ? 1.0f : 0.0f);
    d.chain.setParameter(119, dryWet);
    d.chain.setParameter(120, 50.0f);
    d.set(118, 1.0f);
}

TEST(DelayTest, DiffusionZeroPutsAllTapsAtTheDelayTime) {
    ChainDriver d;
    setDelay(d, 60.0f, 0.0f, 0.0f, 0.0f, false);
    // The time setting is logarithmic: 0.5017 * 60 - 46.02 = -15.92 dB, or 0.16 s, about 7056
    // samples after rounding. Setting 100 gives about 1.6 s.
    const float seconds = std::pow(10.0f, (0.5017f * 60.0f - 46.02f) / 20.0f);
    const float expected = float(int(seconds * 44100.0f + 0.5f));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(d.chain.delay.baseDelay(k), expected) << k;

    d.set(112, 100.0f);  // diffusion 100 spreads them over 0.705 D .. 2 D
    EXPECT_NEAR(d.chain.delay.baseDelay(0), 0.705178f * expected, 1.0f);
    EXPECT_NEAR(d.chain.delay.baseDelay(3), 2.0f * expected, 1.0f);
}

TEST(DelayTest, BaseDelaysStayInsideTheLineAtExtremeSettings) {
    ChainDriver d;
    setDelay(d, 100.0f, 100.0f, 100.0f, 90.0f, false);
    const float frames = float(d.chain.delay.lineFrames());
    auto check = [&](const char* what) {
        const float depth = d.chain.delay.depthSamples();
        EXPECT_GT(depth, 0.0f);
        for (int k = 0; k < 4; ++k) {
            // Modulation moves a tap by up to depth either way. The lower bound keeps the delay
            // from going negative, and the upper one leaves a frame spare at the end of the line.
            EXPECT_GE(d.chain.delay.baseDelay(k), depth) << what << " tap " << k;
            EXPECT_LE(d.chain.delay.baseDelay(k), frames - 1.0f - depth) << what << " tap " << k;
        }
    };
    check("free time");
    d.set(122, 1.0f);  // synced to a crawling tempo: the note lasts minutes
    OrvTempoFollower tempo;
    // At 0.5 BPM the 2 s note of setting 100 would last 2 * 120 / 0.5 = 480 s, far beyond the
    // line, so the base delays must be held at its limit.
    tempo.follow(0.5f);
    d.chain.tempoStep(tempo, true, 0.0);
    check("synced");
    for (int n = 0; n < 44100; ++n) {
        const OrvFrame4 y = d.step(0.1f, 0.1f);
        ASSERT_TRUE(std::isfinite(y.left()));
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_GE(d.chain.delay.currentDelay(k), 0.0f);
        EXPECT_LT(d.chain.delay.currentDelay(k), frames);
    }
}

// Sign of each repeat of an impulse: the loudest sample around n * D.
std::vector<int> repeatSigns(bool invert) {
    ChainDriver d;
    setDelay(d, 40.0f, 0.0f, 0.0f, 80.0f, invert);
    d.run(44 * 25);
    const float seconds = std::pow(10.0f, (0.5017f * 40.0f - 46.02f) / 20.0f);
    const int delay = int(seconds * 44100.0f + 0.5f);
    // Room for five delays, so that the search window of the fourth repeat, which ends 20 samples
    // after 4 * delay, stays inside the vector.
    std::vector<float> out(delay * 5 + 50);
    for (size_t n = 0; n < out.size(); ++n) {
        const OrvFrame4 y = d.step(n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f);
        // Adding the channels finds a repeat whichever side it comes out on.
        out[n] = y.left() + y.right();
    }
    std::vector<int> signs;
    for (int r = 1; r <= 4; ++r) {
        const int at = peakIndex(out, r * delay - 5, r * delay + 20);
        // In silence peakIndex returns the window start and the sign below would read as -1, so a
        // repeat has to be audible before its sign means anything.
        EXPECT_GT(std::fabs(out[at]), 1e-3f) << "repeat " << r;
        signs.push_back(out[at] > 0.0f ? 1 : -1);
    }
    return signs;
}

TEST(DelayTest, InvertAlternatesTheSignOfSuccessiveRepeats) {
    EXPECT_EQ(repeatSigns(false), (std::vector<int>{1, 1, 1, 1}));
    // The sign flips once per pass through the line, so repeat r has the sign of (-1)^r.
    EXPECT_EQ(repeatSigns(true), (std::vector<int>{-1, 1, -1, 1}));
}

TEST(DelayTest, EffectStrengthScalesFeedbackAndMix) {
    ChainDriver d;
    setDelay(d, 40.0f, 0.0f, 0.0f, 0.0f, false, 50.0f);
    d.chain.setEffectStrength(0.6f);
    // The strength reaches the ramp targets through this update. The test reads the targets and
    // not the current values, so no samples have to run.
    d.chain.updateEffects();
    EXPECT_FLOAT_EQ(d.chain.delay.delayRamp.target[0], 0.5f * 0.6f) << "no feedback and no depth: the strength";
    d.chain.setEffectStrength(-1.0f);
    d.chain.updateEffects();
    EXPECT_FLOAT_EQ(d.chain.delay.delayRamp.target[1], 0.0f) << "no wet part";
    EXPECT_FLOAT_EQ(d.chain.delay.delayRamp.target[2], 1.0f);
}

} // namespace

namespace {

// A host that reports no usable tempo (0, not a number) leaves every synced
// time where the last valid tempo put it: nothing becomes infinite and no
// delay leaves its line.
TEST(EffectTempoTest, UnusableHostTempoLeavesSyncedTimesAlone) {
    fxtest::ChainDriver d;
    d.chain.setParameter(109, 1.0f);
    setDiduze(d, 500.0f, 0.0f);
    setDelay(d, 60.0f, 50.0f, 50.0f, 50.0f, false);
    d.set(122, 1.0f);
    OrvTempoFollower tempo;
    tempo.follow(90.0f);
    d.chain.tempoStep(tempo, true, 1.0);
    const float diduzeTime = d.chain.diduzeVorid.delayTimeMs();
    const float delayBase = d.chain.delay.baseDelay(2);
    // 512 * 120 / 90 = 682.67 ms, a valid synced time that the unusable tempos below must leave in
    // place.
    EXPECT_NEAR(diduzeTime, 512.0f * 120.0f / 90.0f, 0.01f);
    // Tap 2 is expected at the plain note time although diffusion is 50, which makes it a usable
    // reference.
    EXPECT_NEAR(delayBase, OrvDelay::noteValue(60.0f) * 120.0f / 90.0f * 44100.0f, 1.0f);

    // Each value would break 120 / tempo differently: 0 gives infinity, -120 a negative time,
    // infinity a time of 0. Not-a-number makes ordinary comparisons false, so a test for tempo <=
    // 0 alone would let it through.
    for (float bad : {0.0f, std::nanf(""), -120.0f, std::numeric_limits<float>::infinity()}) {
        tempo.follow(bad);
        d.chain.tempoStep(tempo, true, 2.0);
        EXPECT_EQ(d.chain.diduzeVorid.delayTimeMs(), diduzeTime) << bad;
        EXPECT_EQ(d.chain.delay.baseDelay(2), delayBase) << bad;
        for (int n = 0; n < 441; ++n)
            ASSERT_TRUE(std::isfinite(d.step(0.1f, 0.1f).left())) << bad;
    }
}

} // namespace
