// Parameter updaters of the global parameters (0..137), the morphable sound
// parameters (138..156, one morph corner each) and the microtuning, with the
// two tables they rebuild: the per-key tuning and the morph random offsets.
//
// An updater converts and stores, nothing more; what depends on several
// parameters is derived later by the control update, which the render runs
// while dirtyFlag is set. dirtyFlag is therefore always the last store.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OrvAudio.h"
#include "OrvAudio_VoiceValues.h"

namespace {

bool isOn(float v) { return v >= 0.5f; }
int32_t integerPart(float v) {
    // Values far outside every range (a damaged file) must not overflow.
    if (!(v > -2.0e9f && v < 2.0e9f)) return 0;
    return static_cast<int32_t>(v);
}
// The reserved slots: the tap of the Diduze Vorid (turned into parameter 103
// by the edit buffer) and the effect lamps, which the render writes.
bool isReserved(int32_t index) { return index <= 2 || index == 107 || (index >= 123 && index <= 127); }
float resonance(float v) { return 0.99f - (100.0f - v) * (100.0f - v) * 9.9e-5f; }

} // namespace

void OrvAudio::updateGlobalParameter(int32_t corner, int32_t index, float value) {
    if (index >= 0 && isReserved(index)) return;
    if (index < 0 || index > 156) {
        dirtyFlag = 1;
        return;
    }
    if (index >= 138) {
        // A corner outside the four blocks would write past them.
        if (corner < 0 || corner > 3) return;
        updateFilterValues(cornerParams[corner], index, value);
        morphDirty = 1;
        dirtyFlag = 1;
        return;
    }

    const float v = value;
    const auto hz = [this](double n) { return lookupTrunc(1381.8816 + 5.0 * n); };
    const auto gain = [this](double d) { return lookupTrunc(1200.0 + 9.965784 * d); };
    switch (index) {
    case 3: setVoiceCount(integerPart(v)); break;
    case 4: unisonVoices = std::clamp(integerPart(v), 1, kMaxVoices); break;
    case 5: unisonDetune = v * v * v * v * 1e-8f; break;
    case 6: masterTune = 0.01f * v; break;
    case 7:
        if (!isOn(v)) {
            unisonMono = 0;
        } else {
            if (unisonMono == 0) {
                // Held notes end first, still under the polyphonic rule. The
                // voices belong to the audio thread: an edit from elsewhere
                // leaves the release to the next block start.
                if (onRenderThread()) runReleaseSoundingNotes();
                else pendingRequests.fetch_or(kRequestReleaseSoundingNotes, std::memory_order_acq_rel);
            }
            unisonMono = 1;
        }
        break;
    case 8: pitchBendMode = std::clamp(integerPart(v), 0, 4); break;
    case 9: transpose = static_cast<float>(integerPart(v)); break;
    case 10: {
        const double x = v;
        stretchFactor = lookupTrunc(1200.0 + 86.56169891357422 * x * (2.0847e-9 * x * x * x * x + 8.3333e-4));
        break;
    }
    case 11: inputVolume = v * v * 1e-4f * 10.899137f; break;
    case 12: masterVolume = v * v * 1e-4f * 0.35f; break;
    case 13: portamentoCoef = hz(25.0 - 1.25 * v); break;
    case 14: portamentoAuto = isOn(v); break;
    case 15: portamentoOn = isOn(v); break;
    case 16: break;  // glissando: nothing in the engine
    case 17: pitchEnvAmount = v * v * 1e-4f * 48.0f; break;
    case 18: filterBypass = isOn(v); break;
    case 19: saturatorBypass = isOn(v); break;
    case 128:
    case 129: lfoSign[index - 128] = v < 0.5f ? -1.0f : 1.0f; break;
    case 130: unisonPan = 0.01f * v; break;
    case 131: unisonDynamic = isOn(v); break;
    case 132: morphX = v; morphDirty = 1; break;
    case 133: morphY = v; morphDirty = 1; break;
    case 134: morphRandomX = v; morphDirty = 1; break;
    case 135: morphRandomY = v; morphDirty = 1; break;
    case 136:
        morphRandomSeed = integerPart(v);
        rebuildMorphRandom(morphRandomSeed);
        morphDirty = 1;
        break;
    case 137:
        microtuneRoot = std::clamp(integerPart(v), 0, 11);
        rebuildKeyTuning();
        refreshVoicePitches();
        break;
    default:
        if (index >= 20 && index <= 35) {
            // The two LFOs: 20..27 LFO 1, 28..35 LFO 2.
            const int i = index >= 28 ? 1 : 0;
            switch (index - 8 * i) {
            case 20: lfoOn[i] = isOn(v); break;
            case 21: lfoWave[i] = std::clamp(integerPart(v), 0, kLfoWaves - 1); break;
            case 22:
                lfoRate[i] = v < 37.333f ? 2.0f * v - 88.0f
                             : v < 90.667f ? 0.5f * (v - 50.0f) - 7.0f
                                           : 2.0f * (v - 100.0f) + 32.0f;
                break;
            case 23:
                lfoDelay[i] = v == 0.0f ? 0.0f : gain(0.375 * v - 30.0);
                lfoFade[i] = gain(0.5 * v - 60.0);
                break;
            case 24: lfoKeySync[i] = isOn(v); break;
            case 25: lfoTempoSync[i] = isOn(v); break;
            case 26: lfoVelScaling[i] = 0.001875f * v; break;
            case 27: lfoKeyScaling[i] = 0.01f * v; break;
            default: break;
            }
        } else if (index >= 36 && index <= 122) {
            if (index >= 111) updateDelayRecord(index, v);
            // The chain converts into each effect's members and raises the
            // effect's request and dirty bits.
            effects.setParameter(index, v);
        }
        break;
    }
    dirtyFlag = 1;
}

void OrvAudio::updateFilterValues(ParamBlock& b, int32_t index, float v) {
    switch (index) {
    case 138:
        if (!isOn(v)) {
            b.opOn[OrvMatrix::In] = 0.0f;
        } else if (b.opOn[OrvMatrix::In] == 0.0f) {
            // An input switched on starts from a silent ring.
            b.opOn[OrvMatrix::In] = 1.0f;
            std::memset(inputRing, 0, sizeof inputRing);
            ringPos = 0;
        }
        break;
    case 139: b.filterSerial = 0.01f * v; break;
    case 140: b.filterMix = 0.01f * v; break;
    case 141: b.filter1Mode = 0.02f * v; break;
    case 142: b.filter2Mode = 0.02f * v; break;
    case 143: b.filterCutoff = v + 24.0f; break;
    case 144: b.filterSpread = 0.25085834f * v; break;
    case 145: b.filterEnvAmount = 0.5017167f * v; break;
    case 146: b.filter1Resonance = resonance(v); break;
    case 147: b.filter2Resonance = resonance(v); break;
    case 148: b.noiseCutoff = 1.65f * v - 40.0f; break;
    case 149: b.noiseResonance = resonance(v); break;
    case 150: b.noiseAmplitude = 0.1f * v * v; break;
    case 151: b.satGain = 0.3f * v - 15.0f; break;
    case 152: b.satLevel = 0.4f * v - 30.0f; break;
    case 153: b.satAsymmetry = -0.3f * v; break;
    case 154: b.analogQuality = 0.01f * v; break;
    case 155: b.digitalQuality = v; break;
    case 156: b.effectsAmount = 0.01f * v; break;
    default: break;
    }
}

void OrvAudio::updateMicrotuning(int32_t note, float cents) {
    if (note < 0 || note > 11) return;
    microtuning[note] = 0.01f * cents;
    rebuildKeyTuning();
    refreshVoicePitches();
}

void OrvAudio::rebuildKeyTuning() {
    if (tuningFrozen) return;
    OrvControl::buildKeyTuning(keyTuning, stretchFactor, microtuning, microtuneRoot);
}

void OrvAudio::rebuildMorphRandom(int32_t seed) {
    // The offsets of a stored sound follow from its seed, so the generator
    // is fixed: the classic 32-bit linear congruential one, 15-bit outputs.
    uint32_t state = static_cast<uint32_t>(seed);
    const auto next = [&state] {
        state = state * 214013u + 2531011u;
        return static_cast<float>((state >> 16) & 0x7FFF);
    };
    for (int i = 0; i < kMorphEntries; ++i) {
        morphRandomOffsetX[i] = next() * 6.103702e-05f - 1.0f;
        morphRandomOffsetY[i] = next() * 6.103702e-05f - 1.0f;
    }
}
