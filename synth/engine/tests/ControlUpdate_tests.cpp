// The control update wired into OrvAudio: what the parameter mirror turns
// into at the next pass.

#include "OrvAudio.h"
#include "OrvAudio_Coefficients.h"
#include "OrvAudio_EasyEdit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Edit buffer stand-in: records the global-parameter writes the engine makes
// and forwards the voice count to the engine as the real updater does.
struct RecordingEditBuffer : IOrvAudioEditBuffer {
    OrvAudio* engine = nullptr;
    std::vector<std::pair<int32_t, float>> globals;
    void setRealtimeController(int32_t, int32_t) override {}
    bool setGlobalParameter(int32_t index, float value, int32_t) override {
        globals.emplace_back(index, value);
        if (index == 3 && engine) engine->setVoiceCount(static_cast<int32_t>(value));
        return true;
    }
};

struct FakeOwner : IOrvAudioOwner {
    RecordingEditBuffer editBuffer;
    IOrvAudioEditBuffer* getEditBuffer() override { return &editBuffer; }
    IOrvAudioMidi* getMidi() override { return nullptr; }
    IOrvAudioHost* getAudioHost() override { return nullptr; }
    void setParameter(int32_t, float, int32_t) override {}
};

struct ControlUpdate : ::testing::Test {
    FakeOwner owner;
    std::unique_ptr<OrvAudio> engine;

    ControlUpdate() {
        engine = std::make_unique<OrvAudio>(&owner);
        owner.editBuffer.engine = engine.get();
        engine->setSampleRate(44100.0f);
        // Operators are switched on; what they route decides whether they
        // play. Corners without ratios split would mix to base ratio 0.
        for (int k = 0; k < 4; ++k) {
            for (float& on : engine->cornerParams[k].opOn) on = 1.0f;
            engine->splitBaseRatio(k);
        }
    }
    OrvAudio& e() { return *engine; }

    // Writes a value into all four corners, as a program without morph
    // differences holds it.
    template <class F>
    void allCorners(F f) {
        for (auto& c : e().cornerParams) f(c);
        e().morphDirty = 1;
        e().dirtyFlag = 1;
    }
    void cell(int r, int c, float v) {
        allCorners([&](OrvAudioParamBlock& b) { b.fmMatrix[r][c] = v; });
    }
    void update() { e().updateControl(); }
    void splitAll() {
        for (int k = 0; k < 4; ++k) e().splitBaseRatio(k);
    }
};

using namespace OrvMatrix;

TEST_F(ControlUpdate, ClearsTheDirtyFlagAndMixesOnlyWhenAsked) {
    update();
    EXPECT_EQ(e().dirtyFlag.load(), 0);
    EXPECT_EQ(e().morphDirty.load(), 0);
    e().cornerParams[0].fmMatrix[A][Out] = 1.0f; // stored without morphDirty
    e().dirtyFlag = 1;
    update();
    EXPECT_EQ(e().mixedParams.fmMatrix[A][Out], 0.0f);
    e().morphDirty = 1;
    update();
    EXPECT_EQ(e().mixedParams.fmMatrix[A][Out], 1.0f);
}

TEST_F(ControlUpdate, MatrixTargetsFromTheMixedMatrix) {
    allCorners([](OrvAudioParamBlock& b) {
        for (int r = 0; r < 9; ++r) {
            b.opOn[r] = 1.0f;
            for (int c = 0; c < 6; ++c) b.fmMatrix[r][c] = 1.0f;
            b.fmMatrix[r][Pan] = 0.5f;
        }
    });
    update();
    EXPECT_NEAR(e().matrixTarget[A][A], 122.86f, 0.01f);
    EXPECT_NEAR(e().matrixTarget[D][D], 122.86f, 0.01f);
    for (int r = 0; r < OrvAudio::kMatrixRows; ++r)
        for (int c = 0; c < 6; ++c)
            if (r != c) {
                EXPECT_NEAR(e().matrixTarget[r][c], 270.528f, 1e-4f) << r << "," << c;
            }
    EXPECT_EQ(e().carrierMask, 0); // nothing reaches Out
}

TEST_F(ControlUpdate, OneChangedCellGlidesOver882Samples) {
    update();
    EXPECT_EQ(e().matrixRampSteps, 0); // nothing routed, nothing moves
    cell(A, Out, 0.64f);
    cell(B, A, 0.25f);
    update();
    EXPECT_EQ(e().matrixRampSteps, 882);
    // The render adds the slopes once a sample and ends within rounding of
    // the targets.
    for (int i = 0; i < 882; ++i)
        for (int r = 0; r < OrvAudio::kMatrixRows; ++r)
            for (int c = 0; c < OrvAudio::kMatrixColumns; ++c) e().matrixCurrent[r][c] += e().matrixSlope[r][c];
    for (int r = 0; r < OrvAudio::kMatrixRows; ++r)
        for (int c = 0; c < OrvAudio::kMatrixColumns; ++c)
            ASSERT_NEAR(e().matrixCurrent[r][c], e().matrixTarget[r][c], 1e-3f);

    // Settled and unchanged: no ramp.
    std::memcpy(e().matrixCurrent, e().matrixTarget, sizeof e().matrixCurrent);
    e().dirtyFlag = 1;
    update();
    EXPECT_EQ(e().matrixRampSteps, 0);

    // One cell changes: a new 20 ms glide of that cell alone.
    cell(B, A, 0.36f);
    update();
    EXPECT_EQ(e().matrixRampSteps, 882);
    EXPECT_NEAR(e().matrixSlope[B][A], (0.36f - 0.25f) * 270.528f / 882, 1e-6f);
    EXPECT_EQ(e().matrixSlope[A][A], 0.0f);
}

TEST_F(ControlUpdate, CarrierMaskAndActivityFollowTheRouting) {
    allCorners([](OrvAudioParamBlock& b) {
        for (float& on : b.opOn) on = 1.0f;
    });
    cell(A, ColX, 0.5f);
    cell(X, ColZ, 0.5f);
    cell(Z, Out, 0.5f);
    cell(B, A, 0.5f);
    update();
    EXPECT_EQ(e().carrierMask, 0x1 | 0x40 | 0x100);
    EXPECT_EQ(e().saturatorActive, 1);
    EXPECT_EQ(e().filterActive, 1);
    EXPECT_EQ(e().inputActive, 0);
    // The mix switches off rows that route nothing.
    EXPECT_EQ(e().mixedParams.opOn[C], 0.0f);
    EXPECT_EQ(e().mixedParams.opOn[B], 1.0f);
    e().filterBypass = 1;
    e().dirtyFlag = 1;
    update();
    EXPECT_EQ(e().filterActive, 0);
}

TEST_F(ControlUpdate, RoutingInputToOutputPlaysOneVoiceThroughTheEditBuffer) {
    ASSERT_EQ(e().voiceCount, 8);
    allCorners([](OrvAudioParamBlock& b) { b.opOn[In] = 1.0f; });
    cell(In, Out, 1.0f);
    update();
    ASSERT_EQ(owner.editBuffer.globals.size(), 1u);
    EXPECT_EQ(owner.editBuffer.globals[0], std::make_pair(3, 1.0f));
    EXPECT_EQ(e().voiceCount, 1);
    EXPECT_EQ(e().inputMonoActive, 1);
    EXPECT_GE(e().activeVoices, 1);
    EXPECT_EQ(e().inputActive, 1);

    // A second pass with the route still there writes nothing more.
    e().dirtyFlag = 1;
    update();
    EXPECT_EQ(owner.editBuffer.globals.size(), 1u);

    cell(In, Out, 0.0f);
    update();
    ASSERT_EQ(owner.editBuffer.globals.size(), 2u);
    EXPECT_EQ(owner.editBuffer.globals[1], std::make_pair(3, 8.0f));
    EXPECT_EQ(e().voiceCount, 8);
    EXPECT_EQ(e().inputMonoActive, 0);
}

TEST_F(ControlUpdate, AVoiceCountChangedMeanwhileIsKept) {
    allCorners([](OrvAudioParamBlock& b) { b.opOn[In] = 1.0f; });
    cell(In, Out, 1.0f);
    update();
    e().setVoiceCount(4); // the user changes the count while the input plays
    cell(In, Out, 0.0f);
    update();
    EXPECT_EQ(owner.editBuffer.globals.size(), 1u);
    EXPECT_EQ(e().voiceCount, 4);
}

TEST_F(ControlUpdate, MorphAtCornerZeroReproducesCornerZero) {
    for (int k = 0; k < 4; ++k) {
        OrvAudioParamBlock& b = e().cornerParams[k];
        for (float& on : b.opOn) on = 1.0f;
        b.fmMatrix[A][Out] = 0.5f + 0.1f * k;
        b.fmMatrix[B][A] = 0.2f * k;
        b.fmMatrix[A][Pan] = 0.3f;
        b.opRatio[0] = 1.0f + k;
        b.opRatio[1] = 1.5f;
        b.opOffset[2] = 3.0f * k;
        b.opWave[3] = 4 + k;
        b.filterCutoff = 60.0f + k;
        b.effectsAmount = 0.25f * k;
        e().splitBaseRatio(k);
    }
    e().morphRandomX = e().morphRandomY = 1.0f;
    for (int i = 0; i < OrvAudio::kMorphEntries; ++i) e().morphRandomOffsetX[i] = e().morphRandomOffsetY[i] = 0.7f;
    e().morphDirty = 1;
    e().updateMorph();
    const OrvAudioParamBlock& m = e().mixedParams;
    EXPECT_FLOAT_EQ(m.fmMatrix[A][Out], 0.5f);
    EXPECT_FLOAT_EQ(m.fmMatrix[A][Pan], 0.3f);
    EXPECT_FLOAT_EQ(m.fmMatrix[B][A], 0.0f);
    EXPECT_EQ(m.opOn[B], 0.0f);   // routes nothing at corner 0
    EXPECT_EQ(m.opOn[A], 1.0f);
    EXPECT_FLOAT_EQ(m.fmMatrix[B][Pan], 0.5f);
    EXPECT_NEAR(m.opRatio[0], 1.0f, 1e-6f);
    EXPECT_NEAR(m.opRatio[1], 1.5f, 1e-6f);
    EXPECT_FLOAT_EQ(m.opOffset[2], 0.0f);
    EXPECT_EQ(m.opWave[3], 4);
    EXPECT_FLOAT_EQ(m.filterCutoff, 60.0f);
    EXPECT_FLOAT_EQ(m.effectsAmount, 0.0f);
}

TEST_F(ControlUpdate, MorphWeightsOffRowsAndRandomSpread) {
    for (int k = 0; k < 4; ++k) {
        OrvAudioParamBlock& b = e().cornerParams[k];
        for (float& on : b.opOn) on = 1.0f;
        b.fmMatrix[A][Out] = 0.8f;
        b.opRatio[0] = k == 0 ? 2.0f : 3.0f;
        b.opOffset[0] = 10.0f * k;
        e().splitBaseRatio(k);
    }
    e().cornerParams[1].opOn[A] = 0.0f; // A switched off in corner 1 only
    e().morphX = 0.5f;
    e().morphY = 0.0f;
    e().updateMorph();
    const OrvAudioParamBlock& m = e().mixedParams;
    EXPECT_FLOAT_EQ(m.fmMatrix[A][Out], 0.4f);   // corner 1's half dropped
    EXPECT_NEAR(m.opRatio[0], 2.0f, 1e-6f);      // corner 0 alone
    EXPECT_FLOAT_EQ(m.opOffset[0], 5.0f);        // offsets ignore the switch

    // Random offsets at the full amount stay inside the square: at x = 0.2
    // the span is 0.2, so an offset of -1 reaches corner 0 exactly.
    e().morphX = 0.2f;
    e().morphRandomX = 1.0f;
    e().morphRandomOffsetX[105] = -1.0f; // offset of operator A
    e().updateMorph();
    EXPECT_NEAR(m.opOffset[0], 0.0f, 1e-6f);
    e().morphRandomOffsetX[105] = 1.0f;
    e().updateMorph();
    EXPECT_NEAR(m.opOffset[0], 4.0f, 1e-5f);
}

TEST_F(ControlUpdate, DigitalQualityRebuildsTheTablesOnChange) {
    allCorners([](OrvAudioParamBlock& b) { b.digitalQuality = 50.0f; });
    update();
    for (int i = 0; i < OrvAudio::kWaveTableCount * OrvAudio::kWavePoints; ++i)
        ASSERT_EQ(e().waveTables[2 * i + 1], 0.0f);
    allCorners([](OrvAudioParamBlock& b) { b.digitalQuality = 0.0f; });
    update();
    const float* src = OrvAudio::waveSourceTables();
    for (int i = 0; i < OrvAudio::kWaveTableCount * OrvAudio::kWaveTableFloats; ++i)
        ASSERT_EQ(e().waveTables[i], src[i]);
}

TEST_F(ControlUpdate, OperatorValues) {
    allCorners([](OrvAudioParamBlock& b) {
        b.opRatio[0] = 0.0f;
        b.opOffset[0] = -20.0f;
        b.opRatio[1] = 1.0f;
        b.opOffset[1] = -20.0f;
        b.opWave[2] = 4;
        b.opWave[3] = 99;   // out of range: read as the last table
    });
    e().opPitchEnvOn[1] = 1;
    e().lfoWave[0] = 32;
    e().lfoWave[1] = 3;
    e().lfoSign[1] = -1.0f;
    splitAll();
    update();
    EXPECT_EQ(e().opOffsetCtl[0], 0.0f);     // fixed frequency cannot be negative
    EXPECT_EQ(e().opOffsetCtl[1], -20.0f);
    EXPECT_EQ(e().opPitchEnvMask[1], -1);
    EXPECT_EQ(e().opPitchEnvMask[0], 0);
    EXPECT_EQ(e().opWaveOffset[2], 4 * 256);
    EXPECT_EQ(e().opWaveOffset[3], 31 * 256);
    EXPECT_NEAR(e().opWaveGainComp[0], 0.0f, 1e-4f);       // sine
    EXPECT_NEAR(e().opWaveGainComp[2], 0.6331114f - 1.0f, 0.02f); // sawtooth
    EXPECT_EQ(e().lfoSampleHold[0], -1);
    EXPECT_EQ(e().lfoWaveTable[0], e().waveTable(0));
    EXPECT_EQ(e().lfoSampleHold[1], 0);
    EXPECT_EQ(e().lfoWaveTable[1], e().waveTable(3));
    EXPECT_EQ(e().lfoSignCtl[1], -1.0f);
    EXPECT_NEAR(e().inputBaseDelay, 44100 * 0.0106, 1e-3);
}

// Voices 0..n-1 on one note as one unison group.
void unisonGroup(OrvAudio& e, int n, int note) {
    for (int u = 0; u < n; ++u) {
        e.voices[u].note = note;
        e.voices[u].unisonIndex = u;
        e.voices[u].velocity = 100;
    }
}

TEST_F(ControlUpdate, UnisonSpreadsAndPitchLimits) {
    e().unisonDetune = 1.0f;
    struct Case { int voices; std::vector<float> spread; };
    const Case cases[] = {{2, {0.5f, -0.5f}}, {3, {0, 1, -1}}, {4, {0.5f, -0.5f, 1.5f, -1.5f}}};
    for (const Case& c : cases) {
        e().unisonVoices = c.voices;
        unisonGroup(e(), c.voices, 60);
        e().dirtyFlag = 1;
        update();   // builds the key table
        e().dirtyFlag = 1;
        update();   // pitches from it
        for (int u = 0; u < c.voices; ++u) EXPECT_FLOAT_EQ(e().voices[u].targetPitch, 60 + c.spread[u]) << c.voices;
    }
    // More unison voices than voices: the voice count limits the group.
    e().setVoiceCount(3);
    e().unisonVoices = 4;
    unisonGroup(e(), 3, 60);
    e().dirtyFlag = 1;
    update();
    EXPECT_FLOAT_EQ(e().voices[1].targetPitch, 61.0f);

    e().unisonVoices = 1;
    e().transpose = 24;
    e().voices[0].note = 127;
    e().dirtyFlag = 1;
    update();
    EXPECT_FLOAT_EQ(e().voices[0].targetPitch, 127.0f);
}

TEST_F(ControlUpdate, MicrotuningAndStretchBuildTheKeyTable) {
    for (int i = 0; i < 12; ++i) e().microtuning[i] = 0.01f * i;
    e().microtuneRoot = 5;
    update();
    EXPECT_FLOAT_EQ(e().keyTuning[3], 3.10f);
    EXPECT_FLOAT_EQ(e().keyTuning[5], 5.0f);
    // A single-note tuning freezes the table.
    e().setSingleNoteTuning(60, 61.5f);
    e().microtuneRoot = 0;
    e().dirtyFlag = 1;
    update();
    EXPECT_FLOAT_EQ(e().keyTuning[60], 61.5f);
    EXPECT_FLOAT_EQ(e().keyTuning[3], 3.10f);
}

TEST_F(ControlUpdate, VelocityAndKeyScalingGains) {
    for (int p = 0; p < 32; ++p)
        for (int c = 0; c < 8; ++c) {
            e().keyScaleKey[p][c] = p == 0 ? 0.0f : 127.0f;
            e().keyScaleCurve[p][c] = 1.0f;
        }
    e().keyScaleLevel[1][2] = -12.7f;     // C: -0.1 dB per key
    e().keyScaleLevel[1][7] = 12.7f;      // Z: +0.1 semitone per key
    for (float& s : e().opWaveSign) s = 1.0f;
    e().opWaveSign[1] = -1.0f;
    e().velSens[0] = 100.0f;
    e().velSens[3] = -40.0f;
    e().voices[0].note = 60;
    e().voices[0].velocity = 64;
    update();
    e().dirtyFlag = 1;
    update();
    const auto& v = e().voices[0];
    EXPECT_NEAR(v.velocityAmp[0], std::pow(64 * 0.0156, 2.45), 1e-4);
    EXPECT_NEAR(v.velocityAmp[1], -1.0f, 1e-4f);   // wave invert
    EXPECT_NEAR(v.velocityAmp[2], std::pow(10.0, -6.0 / 20), 1e-4);
    EXPECT_NEAR(v.velocityAmp[3], std::pow(63 * 0.0156, 0.98), 1e-4); // inverted velocity
    EXPECT_NEAR(v.velocityAmp[7], std::pow(2.0, 6.0 / 12), 1e-3);     // cutoff shift 6 semitones
}

TEST_F(ControlUpdate, LfoRatesAndEnvelopeScalesPerVoice) {
    const double hz5 = 12 * std::log2(5 / 8.175798915643707);
    e().lfoRate[0] = static_cast<float>(hz5);
    e().lfoRate[1] = static_cast<float>(12 * std::log2(6 / 8.175798915643707));
    e().lfoTempoSync[1] = 1;
    e().envKeyScaling[0] = 1.0f;
    e().pitchEnvAmount = 2.0f;
    e().pitchVelSens = 0.01f;
    e().voices[0].note = 72;
    e().voices[0].velocity = 74;
    e().voices[0].lfoRate[1] = -7.0f; // tempo sync leaves it to the tempo follower
    update();
    e().dirtyFlag = 1;
    update();
    const auto& v = e().voices[0];
    const float cr = 44100.0f / 44;
    EXPECT_NEAR(v.lfoRate[0], 5 * 128 / cr, 1e-3);
    EXPECT_FLOAT_EQ(v.lfoOctaveHalfHz[0], 2.0f);
    EXPECT_NEAR(v.lfoOctaveHalfHz[1], 4.0f, 1e-3f);
    EXPECT_EQ(v.lfoRate[1], -7.0f);
    EXPECT_NEAR(v.envKeyTimeScale[0], std::pow(10.0, 12.0 / 20), 1e-3);
    EXPECT_NEAR(v.envKeyTimeScalePow2[0], 4.0f, 1e-5f);
    EXPECT_NEAR(v.pitchEnvDepth, (10 * 0.01f + 1) * 2.0f, 1e-6f);
}

TEST_F(ControlUpdate, SaturatorFilterAndLevels) {
    allCorners([](OrvAudioParamBlock& b) {
        b.satGain = b.satLevel = b.satAsymmetry = 0.0f;
        b.filter1Mode = 0.5f;
        b.filter2Mode = 2.0f;
        b.filterSpread = 0.0f;
        b.effectsAmount = 0.25f;
    });
    e().masterVolume = 0.8f;
    e().inputVolume = 0.5f;
    update();
    const OrvControl::SaturatorCoefs s{e().satUpper, e().satLower, e().satQuad, e().satQuadNeg, e().satLinear};
    EXPECT_NEAR(OrvControl::saturate(2.0f, s), 1.0f, 2e-5f);
    EXPECT_NEAR(OrvControl::saturate(-2.0f, s), -1.0f, 2e-5f);
    EXPECT_NEAR(OrvControl::saturate(0.1f, s), 0.0975f, 2e-5f);
    EXPECT_FLOAT_EQ(e().zLowMix[1], 0.5f);
    EXPECT_FLOAT_EQ(e().zBandMix[1], 0.5f);
    EXPECT_FLOAT_EQ(e().zHighMix[0], 1.0f);
    EXPECT_FLOAT_EQ(e().zCutoffScale[0], e().zCutoffScale[1]);
    EXPECT_FLOAT_EQ(e().levelRamp.target[0], 0.5f);
    EXPECT_FLOAT_EQ(e().levelRamp.target[1], 0.6f);
    EXPECT_FLOAT_EQ(e().levelRamp.target[2], 0.2f);
    EXPECT_EQ(e().levelRamp.startRamp, 1);
    EXPECT_EQ(e().portamentoCoefCtl, 1.0f);
}

TEST_F(ControlUpdate, ControllersAndPitchBendSelection) {
    e().modRow[3][0] = 1.0f;        // mod wheel opens A
    e().modRow[0][8] = 2.0f;        // bend up range
    update();
    EXPECT_NEAR(e().opLevelIndex[0], 602.05f, 0.01f);
    EXPECT_NEAR(e().opLevelIndex[1], 1200.0f, 1e-3f);

    // Lowest-note bend with a chord C-E-G.
    e().pitchBendMode = 1;
    const int chord[3] = {60, 64, 67};
    for (int n = 0; n < 3; ++n) {
        e().voices[n].note = chord[n];
        e().voices[n].bendEnabled = 1;
    }
    e().activeVoices = 3;
    e().bendSignChanged = 1;
    e().ctrlValue[0] = 0.5f;
    e().bendTarget = 0.5f;
    e().applyControllers();
    EXPECT_EQ(e().voices[0].bendEnabled, 1);
    EXPECT_EQ(e().voices[1].bendEnabled, 0);
    EXPECT_EQ(e().voices[2].bendEnabled, 0);
    EXPECT_FLOAT_EQ(e().voices[0].pitchOffset, 1.0f + 276.376316f);
    EXPECT_FLOAT_EQ(e().voices[1].pitchOffset, 276.376316f);
    // C released and freed: the next gesture chooses among E and G.
    e().voices[0] = e().voices[2];
    e().activeVoices = 2;
    e().applyControllers();
    EXPECT_EQ(e().voices[0].bendEnabled, 0);
    EXPECT_EQ(e().voices[1].bendEnabled, 1);
    // Highest and latest.
    e().pitchBendMode = 2;
    e().applyControllers();
    EXPECT_EQ(e().voices[0].bendEnabled, 1);
    e().pitchBendMode = 4;
    e().lastNote = 64;
    e().applyControllers();
    EXPECT_EQ(e().voices[1].bendEnabled, 1);
    EXPECT_EQ(e().voices[0].bendEnabled, 0);
}

TEST_F(ControlUpdate, LoudestPointFeedsTheEasyEnvelopeEdits) {
    const float levels[4] = {0.2f, 0.9f, 0.9f, 0.5f};
    for (int p = 0; p < 4; ++p) e().envLevel[p][1] = levels[p];
    e().envLoopStart[1] = 3;
    e().envSustainPoint[1] = 3;
    update();
    EXPECT_EQ(e().envPeakPoint[1], 1);
    // B is a modulator: the timbre sustain edit lifts the points after the
    // peak up to the sustain point, not the peak itself.
    e().easyEdit[OrvControl::kEasyTimbreSustain] = 0.5f;
    EXPECT_FLOAT_EQ(e().easyEnvelopeLevel(1, 1), 0.9f);
    EXPECT_FLOAT_EQ(e().easyEnvelopeLevel(1, 3), 0.75f);
    // Out-of-range points and envelopes are read inside the tables.
    EXPECT_FLOAT_EQ(e().easyEnvelopeLevel(1, 99), e().easyEnvelopeLevel(1, 31));
    EXPECT_FLOAT_EQ(e().easyEnvelopeTime(-4, 0), e().easyEnvelopeTime(0, 0));
}

} // namespace
