// The control-rate step: every 44 samples it smooths the real-time
// controllers, follows the input level, ticks the ramps and, per voice,
// advances envelopes and LFOs and sets the per-sample increments that reach
// the new targets exactly at the next step.

#include <cmath>

#include "OrvAudio.h"
#include "OrvAudioEnvelope.h"
#include "OrvAudioInternal.h"

using namespace OrvAudioDetail;

namespace {

// Segment counters are 16-bit and count down modulo 65536, so a stored 65535
// (which reads as -1) lasts 65535 steps.
inline bool countDown(int16_t& steps) {
    steps = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(steps) - 1u));
    return steps == 0;
}

}  // namespace

void OrvAudio::controlStep(bool hasInput) {
    // 1. Controller ramp.
    if (ctrlRampSteps > 0) {
        for (int i = 0; i < 8; ++i) ctrlValue[i] += ctrlStep[i];
        if (--ctrlRampSteps == 0) {
            ctrlValue[0] = bendTarget;
            for (int i = 0; i < 5; ++i) ctrlValue[1 + i] = ctrlTarget[i];
        }
        applyControllers();
    }

    // 2. Input envelope.
    float inputPitch = 0.0f;
    if (hasInput) {
        float x = (inPeak[0] + inPeak[1]) * envFollowScale;
        for (float& p : inPeak) p = 0.0f;
        inputEnvelope += (x - inputEnvelope) * envFollowCoef;
        if (inputEnvelope > 1.0f) inputEnvelope = 1.0f;
        inputPitch = inputEnvelope * inputEnvPitch;
    }

    // 3. Ramps: the engine's levels, then the effects in chain order.
    levelRamp.tick();
    tickEffects();

    // 4. Voices.
    for (int32_t n = 0; n < activeVoices; ++n) voiceStep(n, hasInput, inputPitch);
}

void OrvAudio::voiceStep(int32_t n, bool hasInput, float inputPitch) {
    Voice& v = voices[n];

    // 1. Operator envelopes.
    bool segmentEnded[8];
    for (int k = 0; k < 8; ++k) {
        v.envLevel[k] = v.envLevel[k] * v.envMul[k] + v.envAdd[k];
        segmentEnded[k] = countDown(v.envSteps[k]);
    }
    for (int k = 0; k < 8; ++k)
        if (segmentEnded[k]) startEnvelopeSegment(n, k);

    // 2. LFO delay and fade-in.
    for (int i = 0; i < 2; ++i) {
        int32_t c = v.lfoDelayCount[i] - 1;
        if (c == 0) {
            if (v.lfoFadeState[i] == 0) {
                v.lfoFadeState[i] = 1;
                v.lfoDelayCount[i] = v.lfoFadeCount[i];
                v.lfoDepthStep[i] = v.lfoFadeStep[i];
            } else {
                v.lfoDelayCount[i] = -1;
                v.lfoDepthStep[i] = 0.0f;
            }
        } else {
            v.lfoDelayCount[i] = c;
        }
        v.lfoDepth[i] += v.lfoDepthStep[i];
    }

    // 3. LFO values, read at the phase before this step.
    for (int i = 0; i < 2; ++i) {
        const float* tab = lfoWaveTable[i] ? lfoWaveTable[i] : waveTables;
        int32_t j = floorToInt(v.lfoPhase[i]);
        float t = v.lfoPhase[i] - static_cast<float>(j);
        int32_t idx = (j & (kWavePoints - 1)) * 2;
        float w = tab[idx] + tab[idx + 1] * t;
        v.lfoPhase[i] += v.lfoRate[i];
        bool wrapped = false;
        if (v.lfoPhase[i] >= 128.0f) {
            v.lfoPhase[i] -= 128.0f;
            wrapped = true;
        }
        float out = w;
        if (lfoSampleHold[i]) {
            out = wrapped ? static_cast<float>(static_cast<int32_t>(noiseRegister)) * 4.656612873077393e-10f
                          : v.lfoValue[i];
        }
        v.lfoValue[i] = out;
    }

    // 4. LFO modulation.
    float m0 = v.lfoValue[0] * lfoSignCtl[0] * v.lfoDepth[0];
    float m1 = v.lfoValue[1] * lfoSignCtl[1] * v.lfoDepth[1];
    float d0 = v.lfoDepth[0] + m0;
    float d1 = v.lfoDepth[1] + m1;
    float pl = m0 * lfo1PitchDepth + m1 * lfo2PitchDepth;

    // 5. Levels.
    float gain[8];
    for (int k = 0; k < 8; ++k) {
        float L = opLevelIndex[k];
        if (hasInput) L += opInputEnvAmount[k] * inputEnvelope;
        L += opLfo1Amount[k] * d0 + opLfo2Amount[k] * d1;
        gain[k] = lookupClamped(L) * v.velocityAmp[k] * v.envLevel[k];
    }

    // 6. Pitch envelope.
    v.pitchEnvLevel = v.pitchEnvLevel * v.pitchEnvMul + v.pitchEnvAdd;
    if (countDown(v.pitchEnvSteps)) startEnvelopeSegment(n, kPitchEnvelope);

    // 7. Portamento.
    v.glidePitch += (v.targetPitch - v.glidePitch) * portamentoCoefCtl;

    // 8. Pitch, without and with the pitch envelope.
    float p0 = v.glidePitch + pl + v.pitchOffset;
    if (hasInput) p0 += inputPitch;
    float p1 = p0 + v.pitchEnvLevel * v.pitchEnvDepth;
    float f0 = lookupClamped(5.0f * p0);
    float f1 = lookupClamped(5.0f * p1);

    // 9. Phase and gain increments.
    for (int k = 0; k < 6; ++k) {
        float f = opPitchEnvMask[k] ? f1 : f0;
        float step = (f * opRatioCtl[k] + opOffsetCtl[k]) * phaseScale[0];
        v.phaseStep[k] = step > 0.0f ? step : 0.0f;
    }
    v.gainStepL = (v.gainTargetL - v.gainL) / 440.0f;
    v.gainStepR = (v.gainTargetR - v.gainR) / 440.0f;

    // 10. Wave tables: from 12 points per sample on, the sine.
    constexpr int32_t kLastTableOffset = (kWaveTableCount - 1) * kWaveTableFloats;
    for (int k = 0; k < 6; ++k) {
        int32_t off = std::clamp(opWaveOffset[k], 0, kLastTableOffset) & ~(kWaveTableFloats - 1);
        v.table[k] = v.phaseStep[k] < 12.0f ? waveTables + off : waveTables;
    }

    // 11. Amplitude targets: muted at and above half the sample rate, the
    // sine replacement at the level of the waveform's fundamental.
    for (int k = 0; k < 8; ++k) {
        float scale = 1.0f;
        if (k < 6) {
            if (v.phaseStep[k] >= 64.0f) scale = 0.0f;
            else if (v.phaseStep[k] >= 12.0f) scale = 1.0f + opWaveGainComp[k];
        }
        v.ampStep[k] = (gain[k] * scale - v.amp[k]) / 44.0f;
    }
}

void OrvAudio::applyControllers() {
    const float b = ctrlValue[0];
    const float* c = ctrlValue;  // c[1] to c[5]: aftertouch, wheel, breath, ctrl 1, ctrl 2

    // 1. Level factors of A to F and X.
    for (int k = 0; k < 7; ++k) {
        double G = 1.0;
        for (int i = 1; i <= 5; ++i) {
            float a = modRow[1 + i][k];
            G *= a < 0.0f ? 1.0 + a * c[i] : 1.0 + a * (c[i] - 1.0f);
        }
        float B = bendTarget > 0.0f ? modRow[0][k] : modRow[1][k];
        G *= 1.0 + b * B;
        opLevelIndex[k] = static_cast<float>(1200.0 + 86.5617 * std::log(G > 0.001 ? G : 0.001));
    }

    // 2. LFO level amounts; the easy-edit offset goes to LFO 2.
    for (int k = 0; k < 8; ++k) {
        if (lfoOn[0]) {
            double s = lfoModAmount(modRow[8][k], k, 0);
            for (int i = 1; i <= 5; ++i) s += c[i] * lfoModAmount(modRow[8 + i][k], k, 0);
            opLfo1Amount[k] = static_cast<float>(-159.4525 * s);
        } else {
            opLfo1Amount[k] = 0.0f;
        }
        if (lfoOn[1]) {
            double s = lfoModAmount(modRow[14][k], k, 1);
            for (int i = 1; i <= 5; ++i) s += c[i] * lfoModAmount(modRow[14 + i][k], k, 0);
            opLfo2Amount[k] = static_cast<float>(-159.4525 * s);
        } else {
            opLfo2Amount[k] = 0.0f;
        }
    }

    // 3. Filter cutoff in semitones; breath acts around its middle.
    {
        float B7 = b > 0.0f ? modRow[0][7] : modRow[1][7];
        opLevelIndex[7] = 1200.0f + 5.0f * (c[1] * modRow[2][7] + c[2] * modRow[3][7] +
                                            (2.0f * c[3] - 1.0f) * modRow[4][7] + c[4] * modRow[5][7] +
                                            c[5] * modRow[6][7] + b * B7);
    }

    // 4. Which voices follow a new bend gesture.
    if (bendSignChanged && (pitchBendMode == 1 || pitchBendMode == 2 || pitchBendMode == 4)) {
        int32_t chosen = lastNote;
        if (pitchBendMode != 4 && activeVoices > 0) {
            chosen = voices[0].note;
            for (int32_t n = 1; n < activeVoices; ++n) {
                int32_t note = voices[n].note;
                if (pitchBendMode == 1 ? note < chosen : note > chosen) chosen = note;
            }
        }
        for (int32_t n = 0; n < activeVoices; ++n) voices[n].bendEnabled = voices[n].note == chosen ? 1 : 0;
    }

    // 5. Pitch offsets.
    double P = static_cast<double>(c[1]) * modRow[2][8] + static_cast<double>(c[2]) * modRow[3][8] +
               (2.0 * c[3] - 1.0) * modRow[4][8] + static_cast<double>(c[4]) * modRow[5][8] +
               static_cast<double>(c[5]) * modRow[6][8] + 276.376316;
    float B8 = b > 0.0f ? modRow[0][8] : modRow[1][8];
    for (int32_t n = 0; n < voiceCount && n < kMaxVoices; ++n)
        voices[n].pitchOffset = static_cast<float>(voices[n].bendEnabled * b * B8 + P);

    // 6. LFO pitch depths; the easy-edit vibrato offset goes to LFO 1.
    if (lfoOn[0]) {
        float s = lfoModAmount(modRow[8][8], 8, 1);
        for (int i = 1; i <= 5; ++i) s += c[i] * lfoModAmount(modRow[8 + i][8], 8, 0);
        lfo1PitchDepth = s;
    } else {
        lfo1PitchDepth = 0.0f;
    }
    if (lfoOn[1]) {
        float s = lfoModAmount(modRow[14][8], 8, 0);
        for (int i = 1; i <= 5; ++i) s += c[i] * lfoModAmount(modRow[14 + i][8], 8, 0);
        lfo2PitchDepth = s;
    } else {
        lfo2PitchDepth = 0.0f;
    }
}

void OrvAudio::startEnvelopeSegment(int32_t voice, int32_t k) {
    if (voice < 0 || voice >= kMaxVoices || k < 0 || k > kPitchEnvelope) return;
    Voice& v = voices[voice];
    const bool pitch = k == kPitchEnvelope;
    const int32_t last = lastPointIndex(envLastPoint[k]);
    const float c = k == 7 ? filterEnvRange() : 0.0f;

    auto levelOf = [&](int32_t p) -> float {
        p = clampPoint(p);
        if (pitch) return envLevel[p][kPitchEnvelope];
        if (k == 7) return c * easyEnvelopeLevel(7, p) + 1.0f;
        return easyEnvelopeLevel(k, p);
    };
    // 1. Past the last point: hold, and end the voice once no audible
    // envelope runs any more.
    if (v.envPoint[k] > last) {
        if (!holdEnvelope(v, k)) return;
        if (v.envPoint[k] == last + 1) {
            // The first time here: wait before the voice ends.
            v.envPoint[k] = last + 2;
            waitForRingOut(v, k);
        } else {
            endVoice(v);
        }
        return;
    }

    // 2. The segment to point p.
    const bool restart = v.envPoint[k] == -1;
    int32_t p = restart ? 0 : clampPoint(v.envPoint[k]);
    float cur = pitch ? v.pitchEnvLevel : v.envLevel[k];
    float target = levelOf(p);
    float prev = levelOf(p == 0 ? last : p - 1);
    float curve = envCurve[p][k];
    const float lo = pitch ? -1.05f : 0.0f;
    const float hi = k == 7 ? 1.05f * (c + 1.0f) : 1.05f;

    // 3. Time.
    double t = easyEnvelopeTime(k, p);
    if (envTempoSync[k]) t = t * tempoTimeScale * v.envKeyTimeScalePow2[k];
    else if (!(target > prev)) t = t * v.envKeyTimeScale[k] / v.envVelTimeScale[k];
    else t = t * v.envKeyTimeScale[k] * v.envVelTimeScale[k];

    // 4. A restarted envelope falls quickly to its resting level first.
    if (restart && t > 0.1) {
        curve = 1.0f;
        t = 0.005;
        target = prev;
        p = -1;
    }

    // 5. A release takes the share of its time that remains from the level
    // it starts at.
    if (p == envSustainPoint[k] + 1) {
        if (cur < target) {
            if (cur > lo && target > lo) t *= remainingShare(curve, cur, lo, target);
        } else if (cur > target) {
            if (cur < hi && target < hi) t *= remainingShare(curve, cur, hi, target);
        } else {
            t = 0.0;
        }
    }

    // 6, 7. Steps and shape.
    storeEnvelopeSegment(v, k, planEnvelopeSegment(t, controlRate, v.envStepFrac[k], cur, target, curve));

    // 8. Next point; a loop jumps back from the sustain point.
    v.envPoint[k] = (p == envSustainPoint[k] && envLoopOn[k]) ? envLoopStart[k] + 1 : p + 1;
}

bool OrvAudio::holdEnvelope(Voice& v, int32_t k) {
    // Hold the level and look again in a second.
    storeEnvelopeSegment(v, k, {static_cast<int32_t>(controlRate), 1.0f, 0.0f});
    if (k == kPitchEnvelope) return false;
    v.envActiveMask &= ~(1 << k);
    return (v.envActiveMask & carrierMask) == 0;
}

void OrvAudio::waitForRingOut(Voice& v, int32_t k) {
    // One step, or a second when Z reaches the output so that the filter can
    // ring out.
    storeEnvelopeSegment(v, k, {(carrierMask & 0x100) ? static_cast<int32_t>(controlRate) : 1, 1.0f, 0.0f});
}

void OrvAudio::endVoice(Voice& v) {
    // The audio input routed to the output keeps its voice alive.
    if (inputMonoActive) return;
    v.ended = 1;
    voiceEnded = 1;
}
