// The two builds of the render's voice loop against the scalar reference:
// every voice record and both output sums must agree bit for bit.

#include "EngineFakes.h"
#include "OrvAudioKernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using OrvAudioDetail::synthesizeVoicesAvx2;
using OrvAudioDetail::synthesizeVoicesSse2;

using Build = void (*)(const OrvAudio&, OrvAudio::Voice*, int32_t, float, bool, float&, float&);

// Everything that runs per sample switched on with irregular values: X with
// noise, both filter channels in serial routing, the input at a modulated
// delay, a dense matrix with feedback, voices at different phases and rates.
void loadBusyEngine(OrvAudio& a, std::mt19937& rng) {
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
    for (int n = 0; n < 5; ++n) {
        OrvAudio::Voice& v = a.voices[n];
        for (int k = 0; k < 6; ++k) {
            v.phase[k] = 9.0f * n + 3.0f * k;
            v.phaseStep[k] = 0.3f + 1.1f * k + 0.2f * n;
            v.table[k] = a.waveTables + OrvAudio::kWaveTableFloats * ((7 * k + n) % OrvAudio::kWaveTableCount);
        }
        for (int k = 0; k < 8; ++k) {
            v.amp[k] = 0.2f + 0.07f * k;
            v.ampStep[k] = 2e-4f * (k - 3);
        }
        v.gainStepL = 1e-3f * n;
        v.gainStepR = -1e-3f * n;
    }
}

TEST(VoiceLoop, BothBuildsMatchTheScalarReference) {
    std::vector<Build> builds = {synthesizeVoicesSse2};
    if (OrvAudioDetail::haveAvx2()) builds.push_back(synthesizeVoicesAvx2);

    for (size_t b = 0; b < builds.size(); ++b) {
        FakeOwner owner;
        auto a = makeEngine(owner);
        std::mt19937 rng(3);
        loadBusyEngine(*a, rng);
        OrvAudio::Voice reference[5];
        std::memcpy(reference, a->voices, sizeof reference);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int i = 0; i < 400; ++i) {
            const float x = noise(rng);
            float l1 = 0, r1 = 0, l2 = 0, r2 = 0;
            builds[b](*a, a->voices, 5, x, true, l1, r1);
            for (auto& v : reference) a->synthesizeVoiceScalar(v, x, true, l2, r2);
            ASSERT_EQ(l1, l2) << "build " << b << " sample " << i;
            ASSERT_EQ(r1, r2) << "build " << b << " sample " << i;
            ASSERT_EQ(0, std::memcmp(a->voices, reference, sizeof reference)) << "build " << b << " sample " << i;
            a->ringPos = (a->ringPos + 1) & (OrvAudio::kInputRingFrames - 1);
        }
        // The run exercised the filter, the saturator column and feedback.
        EXPECT_NE(a->voices[4].zBand[2], 0.0f);
        EXPECT_NE(a->voices[4].modIn[OrvAudio::ColX], 0.0f);
        EXPECT_NE(a->voices[0].modIn[0], 0.0f);
    }
}

} // namespace
