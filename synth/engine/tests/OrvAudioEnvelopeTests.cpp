// The control-rate step: envelope segments, the end of a voice, LFO fade-in
// and sample and hold, the controller ramp and the oscillator increments.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineFakes.h"

namespace {

uint16_t steps(const OrvAudio::Voice& v, int k) { return static_cast<uint16_t>(v.envSteps[k]); }

// One control step per call: the render runs one at the first of every 44
// samples, counted from the engine's start.
void controlSteps(OrvAudio& a, int n) {
    std::vector<float> l(44), r(44);
    for (int i = 0; i < n; ++i) a.render(nullptr, nullptr, l.data(), r.data(), 44);
}

struct EnvelopeFixture : ::testing::Test {
    FakeOwner owner;
    std::unique_ptr<OrvAudio> a = makeEngine(owner);

    void SetUp() override {
        setUpSineSound(*a, 44100.0f);
        a->envLastPoint[0] = 3;
        a->envSustainPoint[0] = 5;  // out of the way unless a test needs it
        a->startVoice(0, 60, 100, 0, 0);
    }
    OrvAudio::Voice& v() { return a->voices[0]; }

    // Plans the segment from `from` to point p (level `to`, time t) and
    // returns the levels it passes through, step by step.
    std::vector<float> runSegment(int p, float from, float to, float t, float curve = 1.0f) {
        a->envLevel[p][0] = to;
        a->envTime[p][0] = t;
        a->envCurve[p][0] = curve;
        v().envLevel[0] = from;
        v().envPoint[0] = p;
        a->startEnvelopeSegment(0, 0);
        std::vector<float> levels;
        float level = from;
        for (int i = 0; i < steps(v(), 0); ++i) levels.push_back(level = level * v().envMul[0] + v().envAdd[0]);
        return levels;
    }
};

TEST_F(EnvelopeFixture, SegmentLengthsInControlSteps) {
    struct Case { float seconds; int steps; };
    const Case cases[] = {{0.0f, 1}, {0.01f, 10}, {0.1f, 100}, {1.0f, 1002}};
    for (const Case& c : cases) {
        v().envStepFrac[0] = 0.0f;
        std::vector<float> levels = runSegment(1, 1.0f, 0.5f, c.seconds);
        EXPECT_EQ(steps(v(), 0), c.steps) << c.seconds;
        EXPECT_NEAR(levels.back(), 0.5f, 1e-5f) << c.seconds;
        EXPECT_EQ(v().envPoint[0], 2);
    }
}

TEST_F(EnvelopeFixture, RoundingErrorsCarryIntoTheNextSegment) {
    v().envStepFrac[0] = 0.0f;
    int total = 0;
    for (int i = 0; i < 100; ++i) {
        runSegment(1, 1.0f, 0.5f, 0.01f);
        total += steps(v(), 0);
    }
    EXPECT_NEAR(total, 100 * 0.01 * a->controlRate, 1.0);  // 1002, not 100 x 10
}

TEST_F(EnvelopeFixture, CurvedSegmentReachesItsTargetExactly) {
    for (float curve : {0.05f, 0.5f, 3.0f, 20.0f}) {
        std::vector<float> levels = runSegment(1, 0.1f, 0.9f, 0.05f, curve);
        EXPECT_NEAR(levels.back(), 0.9f, 1e-4f) << curve;
        // A curve below 1 rises fast first, above 1 slowly first.
        const float mid = levels[levels.size() / 2];
        if (curve < 1.0f) EXPECT_GT(mid, 0.5f) << curve;
        else EXPECT_LT(mid, 0.5f) << curve;
    }
}

TEST_F(EnvelopeFixture, LongSegmentsAreCappedAt65535Steps) {
    std::vector<float> levels = runSegment(1, 1.0f, 0.0f, 100.0f);
    EXPECT_EQ(steps(v(), 0), 65535);
    EXPECT_NEAR(v().envAdd[0], -1.0f / 65535.0f, 1e-12f);
    EXPECT_NEAR(levels.back(), 0.0f, 1e-4f);
}

TEST_F(EnvelopeFixture, CappedSegmentRunsOutAfter65535Steps) {
    a->envLevel[1][0] = 1.0f;
    a->envTime[1][0] = 100.0f;
    v().envPoint[0] = 1;
    a->startEnvelopeSegment(0, 0);
    ASSERT_EQ(v().envPoint[0], 2);
    controlSteps(*a, 0);
    std::vector<float> l(65534 * 44), r(65534 * 44);
    a->render(nullptr, nullptr, l.data(), r.data(), static_cast<int32_t>(l.size()));
    EXPECT_EQ(v().envPoint[0], 2);  // 65534 steps: still in the segment
    controlSteps(*a, 1);
    EXPECT_EQ(v().envPoint[0], 3);  // the 65535th step loaded the next one
}

TEST_F(EnvelopeFixture, ReleaseFromHalfTheSustainLevelTakesTheRemainingShare) {
    a->envSustainPoint[0] = 1;
    v().envStepFrac[0] = 0.0f;
    runSegment(2, 0.5f, 0.0f, 1.0f);
    // The straight release is timed from the top of the band (1.05).
    EXPECT_EQ(steps(v(), 0), static_cast<int>(std::floor(1.0 * a->controlRate * 0.5 / 1.05 + 0.5)));

    // A curved release from 0.5 lasts as long as the full curve from the top
    // needs from the moment it passes 0.5.
    for (float curve : {0.02f, 0.3f}) {
        v().envStepFrac[0] = 0.0f;
        const int partial = static_cast<int>(runSegment(2, 0.5f, 0.0f, 1.0f, curve).size());
        a->envSustainPoint[0] = 5;  // the same segment, timed in full from 1.05
        v().envStepFrac[0] = 0.0f;
        std::vector<float> full = runSegment(2, 1.05f, 0.0f, 1.0f, curve);
        a->envSustainPoint[0] = 1;
        int passed = 0;
        while (passed < static_cast<int>(full.size()) && full[passed] > 0.5f) ++passed;
        EXPECT_NEAR(partial, static_cast<int>(full.size()) - passed, 2) << curve;
    }
}

TEST_F(EnvelopeFixture, LoopJumpsBackFromTheSustainPoint) {
    a->envSustainPoint[0] = 2;
    a->envLoopStart[0] = 0;
    a->envLoopOn[0] = 1;
    runSegment(2, 0.3f, 0.8f, 0.01f);
    EXPECT_EQ(v().envPoint[0], 1);
    a->envLoopOn[0] = 0;
    runSegment(2, 0.3f, 0.8f, 0.01f);
    EXPECT_EQ(v().envPoint[0], 3);
}

TEST_F(EnvelopeFixture, RestartedEnvelopeFallsQuicklyToItsRestingLevel) {
    a->envLevel[3][0] = 0.0f;  // the last point
    a->envTime[0][0] = 0.5f;
    v().envLevel[0] = 0.7f;
    v().envPoint[0] = -1;
    a->startEnvelopeSegment(0, 0);
    EXPECT_EQ(steps(v(), 0), static_cast<int>(std::floor(0.005 * a->controlRate + 0.5)));
    EXPECT_EQ(v().envMul[0], 1.0f);
    EXPECT_NEAR(0.7f + steps(v(), 0) * v().envAdd[0], 0.0f, 1e-6f);
    EXPECT_EQ(v().envPoint[0], 0);
}

// A voice whose only carrier has a two-point envelope of zero times.
struct VoiceEndFixture : ::testing::Test {
    FakeOwner owner;
    std::unique_ptr<OrvAudio> a = makeEngine(owner);
    std::vector<float> l, r;

    void SetUp() override {
        setUpSineSound(*a, 44100.0f);
        a->envTime[1][0] = 0.0f;
        a->startVoice(0, 60, 100, 0, 0);
    }
    void render(int frames) {
        l.resize(frames);
        r.resize(frames);
        a->render(nullptr, nullptr, l.data(), r.data(), frames);
    }
};

TEST_F(VoiceEndFixture, VoiceIsFreedOneStepAfterItsCarriersEnded) {
    // Steps at samples 0 (to point 1), 44 (past the end: wait one step) and 88.
    render(88);
    EXPECT_EQ(a->activeVoices, 1);
    render(1);
    EXPECT_EQ(a->activeVoices, 0);
}

TEST_F(VoiceEndFixture, FilterToTheOutputKeepsTheVoiceASecondLonger) {
    a->carrierMask |= 0x100;
    const int wait = static_cast<int>(a->controlRate);
    render((1 + wait) * 44);
    EXPECT_EQ(a->activeVoices, 1);
    render(1);
    EXPECT_EQ(a->activeVoices, 0);
}

TEST_F(VoiceEndFixture, InputRoutedToTheOutputKeepsTheVoice) {
    a->inputMonoActive = 1;
    render(200 * 44);
    EXPECT_EQ(a->activeVoices, 1);
}

TEST_F(VoiceEndFixture, AnotherRunningCarrierKeepsTheVoice) {
    a->carrierMask = 0x3;
    a->voices[0].envActiveMask |= 0x2;  // B still running
    a->voices[0].envSteps[1] = 30000;
    render(20 * 44);
    EXPECT_EQ(a->activeVoices, 1);
}

TEST(OrvAudioControlStep, LfoFadesInAfterItsDelayAndHoldsHalfDepth) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    a->lfoDelay[0] = 0.0f;
    a->lfoFade[0] = 10.5f / a->controlRate;  // 10 steps
    a->startVoice(0, 60, 100, 0, 0);
    const OrvAudio::Voice& v = a->voices[0];
    ASSERT_EQ(v.lfoFadeCount[0], 10);
    controlSteps(*a, 1);
    EXPECT_FLOAT_EQ(v.lfoDepth[0], 0.05f);  // the fade started at the first step
    controlSteps(*a, 9);
    EXPECT_FLOAT_EQ(v.lfoDepth[0], 0.5f);
    controlSteps(*a, 20);
    EXPECT_FLOAT_EQ(v.lfoDepth[0], 0.5f);
    EXPECT_EQ(v.lfoFadeState[0], 1);
}

TEST(OrvAudioControlStep, SampleAndHoldChangesOnlyWhenThePhaseWraps) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    a->lfoSampleHold[0] = -1;
    a->startVoice(0, 60, 100, 0, 0);
    OrvAudio::Voice& v = a->voices[0];
    v.lfoRate[0] = 50.0f;
    v.lfoPhase[0] = 0.0f;
    float phase = 0.0f, value = v.lfoValue[0];
    int changes = 0;
    for (int i = 0; i < 40; ++i) {
        controlSteps(*a, 1);
        phase += 50.0f;
        const bool wrapped = phase >= 128.0f;
        if (wrapped) phase -= 128.0f;
        if (!wrapped) EXPECT_EQ(v.lfoValue[0], value) << i;
        else if (v.lfoValue[0] != value) ++changes;
        EXPECT_GE(v.lfoValue[0], -1.0f);
        EXPECT_LT(v.lfoValue[0], 1.0f);
        value = v.lfoValue[0];
    }
    EXPECT_GT(changes, 10);
}

TEST(OrvAudioControlStep, ControllerRampReachesItsTargetExactly) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    a->modRow[3][0] = 1.0f;  // the wheel opens A's level
    a->ctrlTarget[1] = 0.8f;
    a->ctrlStep[2] = 0.8f / 20.0f;
    a->ctrlRampSteps = 20;
    controlSteps(*a, 10);
    EXPECT_NEAR(a->ctrlValue[2], 0.4f, 1e-6f);
    EXPECT_NEAR(a->opLevelIndex[0], 1200.0 + 86.5617 * std::log(0.4), 1e-3);
    controlSteps(*a, 10);
    EXPECT_EQ(a->ctrlValue[2], 0.8f);
    EXPECT_EQ(a->ctrlRampSteps, 0);
    EXPECT_NEAR(a->opLevelIndex[0], 1200.0 + 86.5617 * std::log(0.8), 1e-3);
}

TEST(OrvAudioControlStep, HighPitchesFallBackToTheSineAndAreMutedAtNyquist) {
    struct Case { int note; float ratio; bool sine; float level; };
    const Case cases[] = {{60, 1.0f, false, 1.0f}, {110, 1.0f, true, 0.6f}, {127, 1.0f, true, 0.6f}, {127, 4.0f, true, 0.0f}};
    for (const Case& c : cases) {
        FakeOwner owner;
        auto a = makeEngine(owner);
        setUpSineSound(*a, 44100.0f);
        a->opRatioCtl[0] = c.ratio;
        a->opWaveOffset[0] = 4 * OrvAudio::kWaveTableFloats;
        a->opWaveGainComp[0] = -0.4f;
        a->startVoice(0, c.note, 100, 0, 0);
        controlSteps(*a, 2);
        const OrvAudio::Voice& v = a->voices[0];
        const double hz = 440.0 * std::pow(2.0, (c.note - 69) / 12.0) * c.ratio;
        EXPECT_NEAR(v.phaseStep[0], hz * 128.0 / 44100.0, 1e-3 * hz * 128.0 / 44100.0) << c.note;
        EXPECT_EQ(v.table[0], c.sine ? a->waveTables : a->waveTables + 4 * OrvAudio::kWaveTableFloats) << c.note;
        EXPECT_NEAR(v.amp[0] + 44 * v.ampStep[0], c.level, 1e-5f) << c.note;
    }
}

TEST(OrvAudioControlStep, WaveformOffsetsOutsideTheTablesAreClamped) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    a->opWaveOffset[0] = 1 << 20;
    a->opWaveOffset[1] = -512;
    a->startVoice(0, 60, 100, 0, 0);
    controlSteps(*a, 1);
    EXPECT_EQ(a->voices[0].table[0], a->waveTables + 31 * OrvAudio::kWaveTableFloats);
    EXPECT_EQ(a->voices[0].table[1], a->waveTables);
}

TEST(OrvAudioControlStep, VoiceGainsGlideToTheirTargets) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    a->startVoice(0, 60, 100, 0, 0);
    OrvAudio::Voice& v = a->voices[0];
    v.gainTargetL = 0.0f;
    v.gainTargetR = 2.0f;
    controlSteps(*a, 1);
    EXPECT_NEAR(v.gainL, 0.9f, 1e-5f);  // a tenth of the gap per control period
    EXPECT_NEAR(v.gainR, 1.1f, 1e-5f);
}

TEST(OrvAudioControllers, LevelCutoffAndPitchOffsetsFromTheControllers) {
    struct Case {
        int row, column;     // modulation amount
        float amount;
        int controller;      // ctrlValue index
        float value;
        int opIndex;         // opLevelIndex entry to check
        double expected;
    };
    const double ln = 86.5617;
    const Case cases[] = {
        {2, 0, -0.5f, 1, 1.0f, 0, 1200.0 + ln * std::log(0.5)},   // aftertouch lowers A
        {3, 2, 1.0f, 2, 0.0f, 2, 1200.0 + ln * std::log(0.001)},  // wheel at 0 closes C (floor 0.001)
        {3, 2, 0.6f, 2, 0.5f, 2, 1200.0 + ln * std::log(0.7)},
        {4, 7, 1.0f, 3, 0.0f, 7, 1195.0},                         // breath acts around its middle on Z
        {4, 7, 1.0f, 3, 1.0f, 7, 1205.0},
        {0, 7, 12.0f, 0, 0.5f, 7, 1230.0},                        // bend up on the cutoff, semitones
    };
    for (const Case& c : cases) {
        FakeOwner owner;
        auto a = makeEngine(owner);
        a->modRow[c.row][c.column] = c.amount;
        a->ctrlValue[c.controller] = c.value;
        a->bendTarget = a->ctrlValue[0];
        a->applyControllers();
        EXPECT_NEAR(a->opLevelIndex[c.opIndex], c.expected, 1e-3) << c.row << " " << c.value;
    }
}

TEST(OrvAudioControllers, BendGoesToTheLowestNoteOnANewGesture) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    a->pitchBendMode = 1;
    a->startVoice(0, 64, 100, 0, 0);
    a->startVoice(1, 60, 100, 0, 0);
    a->modRow[0][8] = 2.0f;  // two semitones up
    a->ctrlValue[0] = a->bendTarget = 0.5f;
    a->bendSignChanged = 1;
    a->applyControllers();
    EXPECT_EQ(a->voices[0].bendEnabled, 0);
    EXPECT_EQ(a->voices[1].bendEnabled, 1);
    EXPECT_NEAR(a->voices[1].pitchOffset, 276.376316 + 1.0, 1e-4);
    EXPECT_NEAR(a->voices[0].pitchOffset, 276.376316, 1e-4);
    // While the bend stays on its side, a lower note does not take it over.
    a->bendSignChanged = 0;
    a->startVoice(2, 55, 100, 0, 0);
    a->applyControllers();
    EXPECT_EQ(a->voices[1].bendEnabled, 1);
    EXPECT_EQ(a->voices[2].bendEnabled, 0);
    // Highest and latest choose likewise on the next gesture.
    a->pitchBendMode = 2;
    a->bendSignChanged = 1;
    a->applyControllers();
    EXPECT_EQ(a->voices[0].bendEnabled, 1);
    EXPECT_EQ(a->voices[1].bendEnabled, 0);
    a->pitchBendMode = 4;
    a->applyControllers();
    EXPECT_EQ(a->voices[2].bendEnabled, 1);
    EXPECT_EQ(a->voices[0].bendEnabled, 0);
}

}  // namespace
