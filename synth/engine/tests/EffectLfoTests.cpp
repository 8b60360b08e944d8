// Host tempo follower, the effect LFO and its rate texts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "EffectTestSupport.h"
#include "effects/OrvTempoFollower.h"
#include "effects/SyncHelper_DSP.h"

namespace {

// Checks how the LFOs stay in time with the host. The tempo follower turns a tempo into a speed
// factor and its reciprocal relative to 120 BPM, and aligns a voice LFO whose cycle spans 128
// units. SyncHelper runs an effect LFO from -1 to 1, two units per cycle, and is either set to the
// song position or glides towards it. Its rate is kept as a note number, from which the rate texts
// are made. The last test joins both through the effect chain.
TEST(TempoFollowerTest, FactorsFollowTheHostTempo) {
    struct Case {
        float bpm, factor, timeScale;
    };
    // The factor is bpm / 120 and the time scale 120 / bpm, so 90 BPM gives 0.75 and 1.333.
    const Case cases[] = {{120.0f, 1.0f, 1.0f}, {60.0f, 0.5f, 2.0f}, {240.0f, 2.0f, 0.5f}, {90.0f, 0.75f, 4.0f / 3.0f}};
    for (const Case& c : cases) {
        OrvTempoFollower t;
        t.follow(c.bpm);
        EXPECT_NEAR(t.tempoFactor, c.factor, 1e-6f) << c.bpm;
        EXPECT_NEAR(t.tempoTimeScale, c.timeScale, 1e-5f) << c.bpm;
    }
}

TEST(TempoFollowerTest, UnusableHostTempoHoldsTheLastValidOne) {
    OrvTempoFollower t;
    t.follow(60.0f);
    for (float bad : {0.0f, -30.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        // follow() returns the tempo in force, so a rejected value shows as the earlier 60. Zero
        // would otherwise make the time scale infinite, and a NaN would spread into every later
        // phase.
        EXPECT_EQ(t.follow(bad), 60.0f) << bad;
        EXPECT_FLOAT_EQ(t.tempoFactor, 0.5f) << bad;
        EXPECT_FLOAT_EQ(t.tempoTimeScale, 2.0f) << bad;
        EXPECT_TRUE(std::isfinite(t.tempoTimeScale));
    }
    // Before any valid tempo the follower keeps 120.
    OrvTempoFollower fresh;
    fresh.follow(0.0f);
    EXPECT_EQ(fresh.tempoFactor * fresh.tempoTimeScale, 1.0f);
    EXPECT_FLOAT_EQ(fresh.tempoFactor, 1.0f);
    // Extreme but finite tempos stay within the working range.
    EXPECT_EQ(t.follow(1e-30f), OrvTempoFollower::kMinTempo);
    // Finite positive values are clamped to the limits, unlike the unusable ones above, which
    // leave the tempo as it was.
    EXPECT_EQ(t.follow(1e30f), OrvTempoFollower::kMaxTempo);
}

TEST(TempoFollowerTest, SyncedVoiceLfoAtTwoHertzStartsEveryBeatAtPhaseZero) {
    // 2 Hz at 120 BPM is one cycle per beat.
    const float cyclesPerBeat = 1.0f;
    // Step per control tick: 128 units per cycle, 2 cycles per second, 44 samples per tick, which
    // is about 0.255.
    const float incrementAt120 = 128.0f * 2.0f * 44.0f / 44100.0f;
    for (double beat = 0.0; beat < 64.0; beat += 1.0) {
        // Starts away from zero, so the check fails unless the alignment really writes the phase.
        float phase = 77.0f, rate = 0.0f;
        OrvTempoFollower::alignVoiceLfo(true, beat, 1.0f, cyclesPerBeat, incrementAt120, phase, rate);
        EXPECT_NEAR(phase, 0.0f, 1e-4f) << beat;
        EXPECT_FLOAT_EQ(rate, incrementAt120);
    }
    float phase = 0.0f, rate = 0.0f;
    OrvTempoFollower::alignVoiceLfo(true, 3.25, 0.5f, cyclesPerBeat, incrementAt120, phase, rate);
    // Beat 3.25 at one cycle per beat is a quarter into the cycle, and 0.25 * 128 = 32.
    EXPECT_NEAR(phase, 32.0f, 1e-3f);
    EXPECT_FLOAT_EQ(rate, 0.5f * incrementAt120) << "half the tempo, half the rate";
    OrvTempoFollower::alignVoiceLfo(false, 7.6, 0.5f, cyclesPerBeat, incrementAt120, phase, rate);
    // Beat 7.6 would put the phase at 0.6 * 128 = 76.8 if the position were still followed.
    EXPECT_NEAR(phase, 32.0f, 1e-3f) << "a stopped transport moves no phase";
}

class SyncHelperTest : public ::testing::Test {
protected:
    // The expected increments and sample counts below hold for this sample rate only.
    void SetUp() override { lfo.setSampleRate(44100.0f); }
    const OrvExpTable& T = fxtest::expTable();
    ZV::DSP::SyncHelper lfo;
};

TEST_F(SyncHelperTest, SyncedLfoAtTwoHertzHasPhaseZeroOnEveryWholeBeat) {
    lfo.setRate(T, 2.0f, true);
    for (double beat : {0.0, 1.0, 2.0, 17.0, 63.0}) {
        lfo.phase = 0.37f;
        lfo.blockStart(120.0, true, beat);
        // The snapped rate comes from the exponential table, good to ~2e-6.
        EXPECT_NEAR(lfo.phase, 0.0f, 1e-5 + 4e-6 * beat) << beat;
    }
    lfo.blockStart(120.0, true, 0.25);
    // A quarter of a beat is a quarter of a cycle, or 0.5 of the two units.
    EXPECT_NEAR(lfo.phase, 0.5f, 1e-4f);
    // Half a cycle per beat at 120 BPM and 44.1 kHz: 2 units per 22050 samples.
    EXPECT_NEAR(lfo.increment, 2.0f / 22050.0f, 1e-9f);
    lfo.blockStart(60.0, true, 0.0);
    EXPECT_NEAR(lfo.increment, 1.0f / 22050.0f, 1e-9f);
}

TEST_F(SyncHelperTest, FreeLfoRunsAtItsRateAndIgnoresTheTransport) {
    lfo.setRate(T, 5.0f, false);
    lfo.phase = 0.1f;
    lfo.blockStart(133.0, true, 4.5);
    EXPECT_EQ(lfo.phase, 0.1f);
    EXPECT_NEAR(lfo.runningHz(), 5.0f, 1e-4f);
    int wraps = 0;
    float last = lfo.advance(0);
    for (int n = 0; n < 44100; ++n) {
        const float p = lfo.advance(1);
        ASSERT_GE(p, -1.0f);
        ASSERT_LT(p, 1.0f);
        // The phase only falls when it wraps, so each drop counts one cycle. Starting at 0.1, five
        // cycles end near 0.1 again, far enough from the edge for rounding not to change the
        // count.
        wraps += p < last;
        last = p;
    }
    EXPECT_EQ(wraps, 5);
}

TEST_F(SyncHelperTest, LockSlewingLfoGlidesTheShorterWay) {
    struct Case {
        float phase, target, samples;
    };
    // target phase 0.9 ahead: 4500 samples at 0.0002 per sample; an error of
    // 1.5 goes the shorter way, -0.5 (2500 samples).
    const Case cases[] = {{-0.4f, 0.5f, 4500.0f}, {-0.75f, 0.75f, 2500.0f}};
    for (const Case& c : cases) {
        // With this set, an alignment spreads the phase error over many samples instead of
        // jumping.
        lfo.lockSlews = 1;
        lfo.setRate(T, 2.0f, true);
        lfo.increment = 0.0f;  // watch the correction alone
        lfo.phase = c.phase;
        // In the second case the error of 1.5 becomes -0.5 by taking off a full cycle of 2, so the
        // phase runs down from -0.75, wraps at -1 and arrives at 0.75.
        lfo.alignToPosition(c.target * 0.5);  // 1 cycle per beat: phase 2 * beats
        ASSERT_TRUE(lfo.correcting);
        EXPECT_NEAR(float(lfo.correctionCount), c.samples, 1.0f);
        // Ten samples more than needed, to show that the phase stays put once the correction has
        // ended.
        for (int n = 0; n < int(c.samples) + 10; ++n)
            lfo.advance(1);
        EXPECT_FALSE(lfo.correcting);
        EXPECT_NEAR(lfo.phase, c.target, 1e-3f);
    }
}

TEST_F(SyncHelperTest, TurningSyncOffStopsARunningCorrection) {
    lfo.lockSlews = 1;
    lfo.setRate(T, 2.0f, true);
    lfo.phase = -0.4f;
    lfo.alignToPosition(0.25);
    ASSERT_TRUE(lfo.correcting);
    // A free LFO has no position to reach, so a correction left running would keep bending its
    // rate.
    lfo.setRate(T, 2.0f, false);
    EXPECT_FALSE(lfo.correcting);
    EXPECT_NEAR(lfo.runningHz(), 2.0f, 1e-4f);
}

TEST_F(SyncHelperTest, RateOfZeroGivesAStandingOscillator) {
    lfo.setRate(T, 0.0f, false);
    // Note numbers are logarithmic, so 0 Hz would be minus infinity and has to be held at a finite
    // note.
    EXPECT_TRUE(std::isfinite(float(lfo.rateNote)));
    EXPECT_LT(lfo.increment, 1e-9f);
    lfo.setRate(T, 0.0f, true);
    lfo.blockStart(120.0, true, 3.3);
    EXPECT_TRUE(std::isfinite(lfo.phase));
}

TEST_F(SyncHelperTest, RateTextsShowTheDivisionOrTheRate) {
    struct Case {
        float hz;
        bool synced;
        const char* text;
    };
    // Synced rates snap to the nearest division as heard at 120 BPM: a dotted sixteenth lasts
    // 0.375 beats, or 5.33 Hz, so 5.5 Hz reads 1/16. and 3 Hz is exactly a quarter triplet.
    const Case cases[] = {
        {4.0f, true, "1/8"},    {5.5f, true, "1/16."}, {3.0f, true, "1/4T"}, {0.25f, true, "2/1"},
        {2.0f, true, "1/4"},    {1.0f, true, "1/2"},   {0.5f, true, "1/1"},  {16.0f, true, "1/32"},
        {2.89f, false, "2.89 Hz"}, {0.2555f, false, "0.26 Hz"}, {32.7f, false, "32.70 Hz"},
    };
    for (const Case& c : cases) {
        lfo.setRate(T, c.hz, c.synced);
        EXPECT_EQ(formatTempoValueNarrow(lfo, T, lfo.rateNote), c.text) << c.hz;
        // Widening byte by byte is enough because the texts are plain ASCII.
        EXPECT_EQ(formatTempoValue(lfo, T, lfo.rateNote), std::u16string(c.text, c.text + std::strlen(c.text)));
    }
}

TEST_F(SyncHelperTest, ThreeSemitonesAboveAPowerOfTwoStaysStraight) {
    // 4 Hz * 2^(3/12) sits exactly 3 semitones up: neither dotted nor triplet.
    const float note = ZV::DSP::snapRateNote(-12.376316f).note + 3.0f;
    // Set directly, as the note is passed in by hand and setRate() would store one of its own.
    lfo.synced = 1;
    EXPECT_EQ(formatTempoValueNarrow(lfo, T, note), "1/8");
    EXPECT_EQ(formatTempoValueNarrow(lfo, T, note + 0.01f), "1/16.");
}

TEST(EffectLfoLampTest, SlowLfosBlinkFastOnesSettle) {
    ZV::DSP::SyncHelper lfo;
    lfo.setSampleRate(44100.0f);
    const OrvExpTable& T = fxtest::expTable();
    lfo.setRate(T, 0.5f, false);
    EXPECT_FLOAT_EQ(lfoLampValue(lfo, true), 1.0f);
    EXPECT_FLOAT_EQ(lfoLampValue(lfo, false), 0.0f);
    lfo.setRate(T, 10.0f, false);
    // At 10 Hz the lamp swings only 0.1, around 0.635, instead of flickering between 0 and 1.
    EXPECT_NEAR(lfoLampValue(lfo, true), 0.685f, 1e-4f);
    EXPECT_NEAR(lfoLampValue(lfo, false), 0.585f, 1e-4f);
}

TEST(EffectChainTempoTest, ChainAlignsTheTremoloLfoAndReportsItsSync) {
    fxtest::ChainDriver d;
    EXPECT_FALSE(d.chain.anyTempoSync());
    d.set(89, 0.5f);
    d.set(91, 1.0f);
    EXPECT_TRUE(d.chain.anyTempoSync());
    OrvTempoFollower tempo;
    tempo.follow(120.0f);
    // The snapped rate is 3 Hz, or 1.5 cycles per beat, so beat 8 completes 12 whole cycles and
    // the phase must be zero.
    d.chain.tempoStep(tempo, true, 8.0);
    EXPECT_NEAR(d.chain.tremolo.tremoloLfo.phase, 0.0f, 1e-4f);
    EXPECT_EQ(d.chain.getTremoloRateText(), "1/4T");  // 2.89 Hz snaps to the triplet quarter
}

} // namespace
