// The render's voice loop (the lane kernel in its SSE2 and AVX2 builds, and
// the hand-over between voice records and lanes) against the scalar
// reference: every voice record and both output sums must agree bit for bit.

#include "EngineFakes.h"
#include "OrvAudioVoiceLoop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using OrvAudioDetail::LaneGroup;

using Build = void (*)(const OrvAudio&, LaneGroup*, int32_t, float, bool, float&, float&);

struct NamedBuild {
    const char* name;
    Build run;
};

std::vector<NamedBuild> builds() {
    std::vector<NamedBuild> b = {{"sse2", OrvAudioDetail::synthesizeLanesSse2}};
    if (OrvAudioDetail::haveAvx2()) b.push_back({"avx2", OrvAudioDetail::synthesizeLanesAvx2});
    return b;
}

// Everything that runs per sample switched on with irregular values: X with
// noise, both filter channels in serial routing, the input at a modulated
// delay, a dense matrix with feedback, voices at different phases and rates.
void loadBusyEngine(OrvAudio& a, int voices, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int r = 0; r < OrvAudio::kMatrixRows; ++r)
        for (int c = 0; c < OrvAudio::kMatrixColumns; ++c) a.matrixCurrent[r][c] = (c < 6 ? 30.0f : 0.6f) * u(rng);
    a.saturatorActive = a.filterActive = a.inputActive = 1;
    a.satUpper = 1.4f;
    a.satLower = -1.1f;
    a.satLinear = 1.2f;
    a.satQuad = -0.35f;
    a.satQuadNeg = 0.15f;
    for (int c = 0; c < 4; ++c) {
        a.zInGain[c] = 0.9f + 0.1f * c;
        a.zDamping[c] = 0.6f;
        a.zCutoffScale[c] = 0.15f + 0.05f * c;
        a.zCutoffMax[c] = 0.8f;
        a.zLowMix[c] = 0.6f;
        a.zBandMix[c] = 0.25f;
        a.zHighMix[c] = 0.15f;
        a.zOutGain[c] = 0.6f;
    }
    a.zFeedback[0] = a.zFeedback[2] = 0.4f;
    a.inputBaseDelay = 7.7f;
    for (auto& frame : a.inputRing) {
        frame[0] = u(rng);
        frame[1] = u(rng);
    }
    for (int n = 0; n < voices; ++n) {
        OrvAudio::Voice& v = a.voices[n];
        for (int k = 0; k < 6; ++k) {
            v.phase[k] = 9.0f * n + 3.0f * k;
            v.phaseStep[k] = 0.3f + 1.1f * k + 0.2f * n;
            v.table[k] = a.waveTables + OrvAudio::kWaveTableFloats * ((7 * k + n) % OrvAudio::kWaveTableCount);
        }
        for (int k = 0; k < 8; ++k) {
            v.amp[k] = 0.2f + 0.07f * k + 0.01f * n;
            v.ampStep[k] = 2e-4f * (k - 3);
        }
        v.gainStepL = 1e-3f * n;
        v.gainStepR = -1e-3f * n;
    }
}

// Voice counts that fill the lanes exactly, leave a group part empty, end in
// a half group (the AVX2 build's four-lane tail) or use all 64 records.
class VoiceLoopCount : public ::testing::TestWithParam<int> {};

TEST_P(VoiceLoopCount, EveryBuildMatchesTheScalarReference) {
    const int voices = GetParam();
    for (const NamedBuild& build : builds()) {
        FakeOwner owner;
        auto a = makeEngine(owner);
        std::mt19937 rng(3);
        loadBusyEngine(*a, voices, rng);
        std::vector<OrvAudio::Voice> reference(a->voices, a->voices + voices);
        const std::vector<OrvAudio::Voice> before(a->voices, a->voices + OrvAudio::kMaxVoices);

        // The lanes carry the state from sample to sample, as in the render.
        a->activeVoices = voices;
        a->gatherVoiceLanes();
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int i = 0; i < 300; ++i) {
            const float x = noise(rng);
            float l1 = 0, r1 = 0, l2 = 0, r2 = 0;
            build.run(*a, a->voiceLanes.groups, voices, x, true, l1, r1);
            for (auto& v : reference) a->synthesizeVoiceScalar(v, x, true, l2, r2);
            ASSERT_EQ(l1, l2) << build.name << " sample " << i;
            ASSERT_EQ(r1, r2) << build.name << " sample " << i;
            a->ringPos = (a->ringPos + 1) & (OrvAudio::kInputRingFrames - 1);
        }
        a->releaseVoiceLanes();
        EXPECT_EQ(0, std::memcmp(a->voices, reference.data(), sizeof(OrvAudio::Voice) * voices)) << build.name;
        // The records past the active ones were not touched.
        EXPECT_EQ(0, std::memcmp(a->voices + voices, before.data() + voices,
                                 sizeof(OrvAudio::Voice) * (OrvAudio::kMaxVoices - voices)))
            << build.name;
        // The run exercised the filter, the saturator column and feedback.
        const OrvAudio::Voice& last = a->voices[voices - 1];
        EXPECT_NE(last.zBand[2], 0.0f);
        EXPECT_NE(last.modIn[OrvAudio::ColX], 0.0f);
        EXPECT_NE(last.modIn[0], 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, VoiceLoopCount, ::testing::Values(1, 3, 4, 5, 8, 13, 64));

// Each source switch on its own: the lanes skip X, Z and In exactly as the
// reference does, and a switched-off filter keeps its state.
TEST(VoiceLoop, SourceSwitchesMatchTheScalarReference) {
    for (const NamedBuild& build : builds()) {
        for (int mode = 0; mode < 8; ++mode) {
            FakeOwner owner;
            auto a = makeEngine(owner);
            std::mt19937 rng(11 + mode);
            loadBusyEngine(*a, 11, rng);
            a->saturatorActive = mode & 1;
            a->filterActive = (mode >> 1) & 1;
            const bool hasInput = (mode >> 2) & 1;
            std::vector<OrvAudio::Voice> reference(a->voices, a->voices + 11);
            LaneGroup groups[2];
            for (int n = 0; n < 16; ++n) {
                if (n < 11) OrvAudioDetail::loadLane(*a, a->voices[n], groups[n / 8], n % 8);
                else OrvAudioDetail::clearLane(groups[n / 8], n % 8);
            }
            for (int i = 0; i < 100; ++i) {
                float l1 = 0, r1 = 0, l2 = 0, r2 = 0;
                build.run(*a, groups, 11, 0.25f, hasInput, l1, r1);
                for (auto& v : reference) a->synthesizeVoiceScalar(v, 0.25f, hasInput, l2, r2);
                ASSERT_EQ(l1, l2) << build.name << " mode " << mode << " sample " << i;
                ASSERT_EQ(r1, r2) << build.name << " mode " << mode << " sample " << i;
            }
            for (int n = 0; n < 11; ++n) OrvAudioDetail::storeLane(groups[n / 8], n % 8, a->voices[n]);
            EXPECT_EQ(0, std::memcmp(a->voices, reference.data(), sizeof(OrvAudio::Voice) * 11))
                << build.name << " mode " << mode;
        }
    }
}

// A table pointer that does not point at one of the engine's tables reads
// the first table instead of memory outside them.
TEST(VoiceLoop, ForeignTablePointerReadsTheFirstTable) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    static const float foreign[OrvAudio::kWaveTableFloats] = {};
    OrvAudio::Voice v = a->voices[0];
    v.table[0] = foreign;
    v.table[1] = nullptr;
    v.table[2] = a->waveTables + 3 * OrvAudio::kWaveTableFloats;
    LaneGroup g;
    OrvAudioDetail::loadLane(*a, v, g, 2);
    EXPECT_EQ(g.tableOffset[0][2], 0);
    EXPECT_EQ(g.tableOffset[1][2], 0);
    EXPECT_EQ(g.tableOffset[2][2], 3 * OrvAudio::kWaveTableFloats);
}

} // namespace
