// Voice start and release.

#include <gtest/gtest.h>

#include <cmath>

#include "EngineFakes.h"

namespace {

struct VoiceFixture : ::testing::Test {
    FakeOwner owner;
    std::unique_ptr<OrvAudio> a = makeEngine(owner);
    void SetUp() override { setUpSineSound(*a, 44100.0f); }
};

TEST_F(VoiceFixture, NewVoiceJoinsTheEndOfTheActiveRegion) {
    for (int n = 0; n < 5; ++n) a->startVoice(n, 60 + n, 100, 0, 0);
    owner.swaps.clear();
    const float drift = a->voices[9].driftOffset;
    a->startVoice(9, 72, 100, 0, 0);
    EXPECT_EQ(a->activeVoices, 6);
    ASSERT_EQ(owner.swaps.size(), 1u);
    EXPECT_EQ(owner.swaps[0], std::make_pair(9, 5));
    EXPECT_EQ(a->voices[5].note, 72);
    EXPECT_EQ(a->voices[5].driftOffset, drift);
    EXPECT_EQ(a->displayVoice, 5);
    EXPECT_EQ(a->lastNote, 72);
    // A voice already in the active region is used in place.
    owner.swaps.clear();
    a->startVoice(2, 40, 100, 0, 1);
    EXPECT_EQ(a->activeVoices, 6);
    EXPECT_TRUE(owner.swaps.empty());
    EXPECT_EQ(a->voices[2].note, 40);
    // Slots beyond the voice array are refused.
    a->startVoice(64, 60, 100, 0, 0);
    a->startVoice(-1, 60, 100, 0, 0);
    EXPECT_EQ(a->activeVoices, 6);
}

TEST_F(VoiceFixture, KeysAreClampedAndTheVelocityScalesTheLevel) {
    a->velSens[0] = 100.0f;
    a->startVoice(0, 130, 64, 0, 0);
    EXPECT_EQ(a->voices[0].note, 127);
    EXPECT_NEAR(a->voices[0].velocityAmp[0], std::pow(64 * 0.0156, 2.45), 1e-5);
    EXPECT_LT(a->voices[0].velocityAmp[0], 1.0f);
    a->velSens[0] = -40.0f;  // inverted: loud notes are quiet
    a->startVoice(1, -5, 127, 0, 0);
    EXPECT_EQ(a->voices[1].note, 0);
    EXPECT_EQ(a->voices[1].velocityAmp[0], 0.0f);
}

TEST_F(VoiceFixture, KeyScalingFollowsTheCurve) {
    // A: 0 dB up to key 60, then -12 dB at key 72; Z: +12 "dB" is one octave
    // of cutoff.
    for (int p = 0; p < 32; ++p) {
        a->keyScaleKey[p][0] = p == 0 ? 0.0f : (p == 1 ? 60.0f : 72.0f);
        a->keyScaleLevel[p][0] = p <= 1 ? 0.0f : -12.0f;
        a->keyScaleKey[p][7] = 0.0f;
        a->keyScaleLevel[p][7] = 12.0f;
    }
    a->opWaveSign[0] = -1.0f;
    a->startVoice(0, 66, 100, 0, 0);
    EXPECT_NEAR(a->voices[0].velocityAmp[0], -std::pow(10.0, -6.0 / 20.0), 1e-4);  // half way, sign inverted
    EXPECT_NEAR(a->voices[0].velocityAmp[7], 2.0, 1e-3);
}

TEST_F(VoiceFixture, UnisonOfThreeSpreadsPitchAndPan) {
    a->unisonVoices = 3;
    a->unisonDetune = 0.25f;
    a->unisonPan = 0.6f;
    for (int u = 0; u < 3; ++u) a->startVoice(u, 60, 100, u, 0);
    const float pitch[] = {60.0f, 60.25f, 59.75f};
    const float left[] = {0.4f, 1.0f, 1.6f};
    for (int u = 0; u < 3; ++u) {
        EXPECT_FLOAT_EQ(a->voices[u].targetPitch, pitch[u]) << u;
        EXPECT_FLOAT_EQ(a->voices[u].gainTargetL, left[u]) << u;
        EXPECT_FLOAT_EQ(a->voices[u].gainTargetR, 2.0f - left[u]) << u;
    }
}

TEST_F(VoiceFixture, StolenVoiceRespreadsItsOldGroup) {
    a->unisonVoices = 3;
    a->unisonPan = 1.0f;
    for (int u = 0; u < 3; ++u) a->startVoice(u, 60, 100, u, 0);
    a->startVoice(2, 64, 100, 0, 1);  // steal the last voice of the group
    // The two left of note 60 spread over the full width again.
    EXPECT_FLOAT_EQ(a->voices[0].gainTargetL, 0.0f);
    EXPECT_FLOAT_EQ(a->voices[1].gainTargetL, 2.0f);
    EXPECT_FLOAT_EQ(a->voices[2].gainTargetL, 1.0f);
}

TEST_F(VoiceFixture, LongFirstSegmentBecomesAShortApproach) {
    a->envTime[0][0] = 0.15f;
    a->envLevel[0][0] = 1.0f;
    a->envLevel[1][0] = 0.2f;  // the last point's level
    a->startVoice(0, 60, 100, 0, 0);
    const OrvAudio::Voice& v = a->voices[0];
    EXPECT_EQ(v.envLevel[0], 0.2f);  // a new voice starts at the last point's level
    EXPECT_EQ(static_cast<uint16_t>(v.envSteps[0]), static_cast<uint16_t>(std::floor(0.005 * a->controlRate + 0.5)));
    EXPECT_EQ(v.envAdd[0], 0.0f);     // already at that level
    EXPECT_EQ(v.envPoint[0], 0);      // then the segment of point 0

    a->envTime[0][0] = 0.05f;         // short: runs directly to point 0
    a->startVoice(1, 62, 100, 0, 0);
    EXPECT_EQ(a->voices[1].envPoint[0], 1);
    EXPECT_EQ(static_cast<uint16_t>(a->voices[1].envSteps[0]), 50);
}

TEST_F(VoiceFixture, StolenVoiceContinuesFromItsCurrentLevel) {
    a->envTime[0][0] = 0.05f;
    a->startVoice(0, 60, 100, 0, 0);
    a->voices[0].envLevel[0] = 0.3f;  // somewhere in its release
    a->voices[0].amp[0] = 0.3f;
    a->startVoice(0, 62, 100, 0, 1);
    const OrvAudio::Voice& v = a->voices[0];
    EXPECT_EQ(v.envLevel[0], 0.3f);
    EXPECT_EQ(v.amp[0], 0.3f);
    const int n = static_cast<uint16_t>(v.envSteps[0]);
    EXPECT_NEAR(0.3f + n * v.envAdd[0], 1.0f, 1e-5f);
}

TEST_F(VoiceFixture, UnisonMonoLegatoRestartsNothingAndGlidesOn) {
    a->unisonMono = 1;
    a->portamentoOn = 1;
    a->startVoice(0, 60, 100, 0, 0);
    OrvAudio::Voice& v = a->voices[0];
    v.envPoint[0] = 7;
    v.envSteps[0] = 123;
    v.glidePitch = 61.5f;
    v.lfoDelayCount[0] = 99;
    a->startVoice(0, 67, 100, 0, 1);
    EXPECT_EQ(v.envPoint[0], 7);
    EXPECT_EQ(v.envSteps[0], 123);
    EXPECT_EQ(v.lfoDelayCount[0], 99);
    EXPECT_EQ(v.glidePitch, 61.5f);
    EXPECT_EQ(v.targetPitch, 67.0f);
}

TEST_F(VoiceFixture, PortamentoStartsFromTheNearestHeldKey) {
    a->portamentoOn = 1;
    a->startVoice(0, 60, 100, 0, 0);
    owner.nearestHeld = 0;
    a->startVoice(1, 64, 100, 0, 0);
    EXPECT_EQ(a->voices[1].glidePitch, 60.0f);
    owner.nearestHeld = -1;
    a->portamentoAuto = 1;
    a->startVoice(2, 67, 100, 0, 0);
    EXPECT_EQ(a->voices[2].glidePitch, 67.0f);
    a->portamentoAuto = 0;
    a->startVoice(3, 69, 100, 0, 0);
    EXPECT_EQ(a->voices[3].glidePitch, 60.0f);  // voice 0's pitch
}

TEST_F(VoiceFixture, KeySyncSetsPhases) {
    a->opKeySync[0] = a->opKeySync[1] = 1;
    a->mixedParams.opRatio[0] = 1.0f;
    a->mixedParams.opRatio[1] = 0.0f;
    a->mixedParams.opOffset[1] = -25.0f;  // a fixed phase of a quarter cycle
    a->startVoice(0, 60, 100, 0, 0);
    EXPECT_EQ(a->voices[0].phase[0], 128.0f);
    EXPECT_EQ(a->voices[0].phase[1], 32.0f);
    a->voices[0].phase[0] = 5.0f;
    a->voices[0].phase[1] = 5.0f;
    a->startVoice(0, 62, 100, 0, 1);  // not new: only the phase-mode operator moves
    EXPECT_EQ(a->voices[0].phase[0], 5.0f);
    EXPECT_EQ(a->voices[0].phase[1], 32.0f);
}

TEST_F(VoiceFixture, ReleaseJumpsOnlyReleaseEnabledEnvelopes) {
    a->envReleaseOn[1] = 0;
    a->envSustainPoint[0] = 3;
    a->startVoice(0, 60, 100, 0, 0);
    OrvAudio::Voice& v = a->voices[0];
    v.envPoint[1] = 2;
    v.envSteps[1] = 500;
    const float level = v.envLevel[0] = 0.77f;
    a->releaseVoice(0);
    EXPECT_EQ(v.keyDown, 0);
    EXPECT_EQ(v.envPoint[0], 4);
    EXPECT_EQ(v.envSteps[0], 1);
    EXPECT_EQ(v.envLevel[0], level);  // the release starts from where it is
    EXPECT_EQ(v.envPoint[1], 2);
    EXPECT_EQ(v.envSteps[1], 500);
    EXPECT_EQ(v.pitchEnvSteps, 1);
}

TEST_F(VoiceFixture, PitchBendFollowingByMode) {
    struct Case { int mode; int afterStart; int afterRelease; };
    const Case cases[] = {{0, 1, 1}, {3, 1, 0}, {1, 0, 0}};
    for (const Case& c : cases) {
        a->pitchBendMode = c.mode;
        a->voices[0].bendEnabled = 0;
        a->startVoice(0, 60, 100, 0, 0);
        EXPECT_EQ(a->voices[0].bendEnabled, c.afterStart) << c.mode;
        a->releaseVoice(0);
        EXPECT_EQ(a->voices[0].bendEnabled, c.afterRelease) << c.mode;
        a->activeVoices = 0;
    }
}

TEST_F(VoiceFixture, EmptyEnvelopeEndsTheVoice) {
    a->envLastPoint[0] = -3;
    a->startVoice(0, 60, 100, 0, 0);
    EXPECT_EQ(a->voices[0].ended, 1);
    EXPECT_EQ(a->voiceEnded, 1);
    float l[1], r[1];
    a->render(nullptr, nullptr, l, r, 1);
    EXPECT_EQ(a->activeVoices, 0);
}

TEST_F(VoiceFixture, EnvelopePointsOutsideTheTableAreClamped) {
    // A last point beyond the table, a loop start far beyond it: the loop
    // jump lands past the end and the envelope simply ends.
    a->envLastPoint[0] = 40;
    a->envLoopStart[0] = 99;
    a->envSustainPoint[0] = 2;
    a->envLoopOn[0] = 1;
    for (int p = 0; p < 32; ++p) a->envTime[p][0] = 0.001f;
    a->startVoice(0, 60, 100, 0, 0);
    a->resetVoicesAndEffects();  // held key: restarts from the loop start
    std::vector<float> l(44 * 60), r(44 * 60);
    a->render(nullptr, nullptr, l.data(), r.data(), static_cast<int32_t>(l.size()));
    EXPECT_EQ(a->activeVoices, 0);  // ran past its end and was freed
}

}  // namespace
