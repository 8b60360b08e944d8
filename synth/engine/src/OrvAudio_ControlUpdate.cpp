// OrvAudio::updateControl: the lazy control update. The updaters only convert
// and store program values and raise `dirtyFlag`; the render calls this at a
// block start and after each event while the flag is set, and it derives
// everything the per-sample render and the control-rate step read: the morph
// mix, per-operator frequency and waveform values, which of X, Z and In run,
// the carrier mask, the render matrix and its 20 ms glide, the X, Z and noise
// coefficients, the output levels, every voice record's note-dependent
// values, the key tuning table and the controller modulation amounts.
//
// The flag is cleared first, so an updater that stores while a pass runs
// causes one more pass, which picks up whatever this one read half-updated.

#include "OrvAudio.h"
#include "OrvAudio_Coefficients.h"
#include "OrvAudio_EasyEdit.h"
#include "OrvAudio_Matrix.h"
#include "OrvAudio_Morph.h"
#include "OrvAudio_VoiceValues.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Fundamental gain of each waveform: the sine coefficient of its first
// harmonic. Computed once at start-up, never on the audio thread.
const std::array<float, OrvAudio::kWaveTableCount> kFundamentalGain = [] {
    std::array<float, OrvAudio::kWaveTableCount> g{};
    const float* src = OrvAudio::waveSourceTables();
    for (int t = 0; t < OrvAudio::kWaveTableCount; ++t)
        g[t] = OrvControl::fundamentalGain(src + t * OrvAudio::kWaveTableFloats);
    return g;
}();

constexpr float kInputDelaySeconds = 0.0106f;
constexpr float kInputEnvAmountScale = 318.905f;
constexpr int kInputEnvRow = 7;

} // namespace

void OrvAudio::updateControl() {
    using namespace OrvControl;
    dirtyFlag = 0;
    if (morphDirty) updateMorph();

    const ParamBlock& mix = mixedParams;
    const ProgMatrix& M = mix.fmMatrix;

    // Input envelope: base delay of the input read and what the input level
    // does to each operator and to the pitch.
    inputBaseDelay = sampleRate * kInputDelaySeconds;
    for (int k = 0; k < 8; ++k) opInputEnvAmount[k] = modRow[kInputEnvRow][k] * kInputEnvAmountScale;
    inputEnvPitch = modRow[kInputEnvRow][8];

    for (int k = 0; k < 2; ++k) {
        const bool sampleHold = lfoWave[k] == 32;
        lfoSampleHold[k] = sampleHold ? -1 : 0;
        lfoWaveTable[k] = waveTable(sampleHold ? 0 : lfoWave[k]);
        lfoSignCtl[k] = lfoSign[k];
    }

    for (int n = 0; n < 6; ++n) {
        opRatioCtl[n] = mix.opRatio[n];
        float offset = offsetWithDetune(4, n);
        // A pure fixed frequency cannot be negative.
        if (opRatioCtl[n] == 0.0f) offset = std::max(offset, 0.0f);
        opOffsetCtl[n] = offset;
        opPitchEnvMask[n] = opPitchEnvOn[n] ? -1 : 0;
        const int wave = std::clamp(mix.opWave[n], 0, kWaveTableCount - 1);
        opWaveOffset[n] = wave * kWaveTableFloats;
        opWaveGainComp[n] = kFundamentalGain[wave] - 1.0f;
    }

    const Activity active = operatorActivity(M, mix.opOn, saturatorBypass != 0, filterBypass != 0);
    inputActive = active.input;
    saturatorActive = active.saturator;
    filterActive = active.filter;
    carrierMask = OrvControl::carrierMask(M);

    applyInputVoiceRule(inputToOutput(M));

    MatrixSettings ms;
    ms.easy = easyEdit;
    ms.firstPanSide = firstPanSide;
    ms.sampleRate = sampleRate;
    ms.saturatorBypass = saturatorBypass != 0;
    ms.filterBypass = filterBypass != 0;
    computeMatrixTargets(M, ms, matrixTarget);

    updateGlobalCoefficients();

    matrixRampSteps = computeMatrixRamp(matrixTarget, matrixCurrent, matrixSlope, sampleRate);

    updateVoiceValues();

    if (!tuningFrozen) buildKeyTuning(keyTuning, stretchFactor, microtuning, microtuneRoot);

    applyControllers();

    for (int e = 0; e < 8; ++e) envPeakPoint[e] = envelopePeakPoint(&envLevel[0][e], kEnvelopes, envLoopStart[e]);
}

// While the audio input reaches the output the engine plays one voice (the
// input runs through voice 0); the user's voice count is kept and restored.
void OrvAudio::applyInputVoiceRule(float inOut) {
    IOrvAudioEditBuffer* eb = owner ? owner->getEditBuffer() : nullptr;
    if (inOut == 0.0f && inputMonoActive) {
        inputMonoActive = 0;
        if (voiceCount == 1 && eb) eb->setGlobalParameter(3, static_cast<float>(savedVoiceCount), 1);
    } else if (inOut != 0.0f && !inputMonoActive) {
        inputMonoActive = 1;
        if (voiceCount > 1) {
            savedVoiceCount = voiceCount;
            if (eb) eb->setGlobalParameter(3, 1.0f, 1);
        }
        activeVoices = std::max(activeVoices, 1);
    }
}

void OrvAudio::updateGlobalCoefficients() {
    using namespace OrvControl;
    const ParamBlock& mix = mixedParams;
    const ExpLookup T = expTable();

    portamentoCoefCtl = portamentoControl(portamentoCoef, portamentoOn != 0, controlRate);

    const NoiseCoefs noise = noiseCoefficients(mix.noiseCutoff, mix.noiseResonance, mix.noiseAmplitude, sampleRate, T);
    noiseCoef = noise.coef;
    noiseDamping = noise.damping;
    noiseGain = noise.gain;

    const SaturatorCoefs sat = saturatorCoefficients(mix.satGain, mix.satLevel, mix.satAsymmetry, T);
    satUpper = sat.upper;
    satLower = sat.lower;
    satQuad = sat.quad;
    satQuadNeg = sat.quadNeg;
    satLinear = sat.linear;

    FilterSettings fs;
    fs.serial = mix.filterSerial;
    fs.mode1 = mix.filter1Mode;
    fs.mode2 = mix.filter2Mode;
    fs.cutoffNote = mix.filterCutoff;
    fs.spreadDb = mix.filterSpread;
    fs.resonance1 = mix.filter1Resonance;
    fs.resonance2 = mix.filter2Resonance;
    fs.mix = mix.filterMix;
    const FilterCoefs z = filterCoefficients(fs, sampleRate, T);
    std::copy_n(z.inGain, 4, zInGain);
    std::copy_n(z.damping, 4, zDamping);
    std::copy_n(z.cutoffScale, 4, zCutoffScale);
    std::copy_n(z.cutoffMax, 4, zCutoffMax);
    std::copy_n(z.lowMix, 4, zLowMix);
    std::copy_n(z.bandMix, 4, zBandMix);
    std::copy_n(z.highMix, 4, zHighMix);
    std::copy_n(z.feedback, 4, zFeedback);
    std::copy_n(z.outGain, 4, zOutGain);

    // Input, dry and wet levels glide from the next control tick on.
    levelRamp.target[0] = inputVolume;
    levelRamp.target[1] = (1.0f - mix.effectsAmount) * masterVolume;
    levelRamp.target[2] = masterVolume * mix.effectsAmount;
    levelRamp.arm();

    updateEffects();

    bool synced = lfoTempoSync[0] || lfoTempoSync[1];
    for (int e = 0; e < kEnvelopes; ++e) synced = synced || envTempoSync[e];
    anyTempoSync = (synced || effects.anyTempoSync()) ? 1 : 0;
}

void OrvAudio::updateVoiceValues() {
    const int count = std::clamp(voiceCount, 0, static_cast<int32_t>(kMaxVoices));
    for (int n = 0; n < count; ++n) {
        Voice& v = voices[n];
        // The LFO key scaling uses the pitch of the previous pass.
        updateVoiceLfoRates(v);
        v.targetPitch = voicePitch(v);
        updateVoiceScaling(v);
    }
}

void OrvAudio::updateVoiceScaling(Voice& v) const {
    using namespace OrvControl;
    const ExpLookup T = expTable();
    for (int c = 0; c < 8; ++c) {
        float y = keyScaleLevelDb(v.targetPitch, &keyScaleKey[0][c], &keyScaleLevel[0][c], &keyScaleCurve[0][c], 8);
        // Z's level is a cutoff shift: the gain becomes 2^(y/12).
        if (c == 7) y *= 0.5017167f;
        float g = T(kDbToTable * y + 1200.0);
        if (c < 6) g *= opWaveSign[c];
        int32_t negative = 0;
        const float sens = velocitySensitivity(c, negative);
        v.velocityAmp[c] = g * velocityGain(v.velocity, sens, negative != 0);
    }
    for (int e = 0; e < kEnvelopes; ++e) {
        const EnvelopeTimeScale s = envelopeTimeScale(v.velocity, envVelScaling[e], v.targetPitch, envKeyScaling[e], T);
        v.envVelTimeScale[e] = s.velocity;
        v.envKeyTimeScale[e] = s.key;
        v.envKeyTimeScalePow2[e] = s.keyPow2;
    }
    v.pitchEnvDepth = ((v.velocity - 64.0f) * pitchVelSens + 1.0f) * pitchEnvAmount;
}

void OrvAudio::updateVoiceLfoRates(Voice& v) const {
    const OrvControl::ExpLookup T = expTable();
    for (int k = 0; k < 2; ++k) {
        const float r = easyLfoRate(lfoRate[k]) + (v.targetPitch - 60.0f) * lfoKeyScaling[k] +
                        (v.velocity - 64.0f) * lfoVelScaling[k];
        const OrvControl::VoiceLfoRate lr = OrvControl::voiceLfoRate(r, controlRate, T);
        // With tempo sync the tempo follower sets the rate.
        if (!lfoTempoSync[k]) v.lfoRate[k] = lr.rate;
        v.lfoOctaveIncrement[k] = lr.octaveIncrement;
        v.lfoOctaveHalfHz[k] = lr.octaveHalfHz;
    }
}
