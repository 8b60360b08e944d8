// Voice start and release: a note-on places a record in the active region and
// fixes everything that stays constant for the note; note-off sends the
// release-enabled envelopes into the segment after their sustain point.

#include <cmath>

#include "OrvAudio.h"
#include "OrvAudioEnvelope.h"
#include "OrvAudioInternal.h"
#include "OrvAudio_VoiceValues.h"

using namespace OrvAudioDetail;

namespace {
}  // namespace

void OrvAudio::startVoice(int32_t voice, int32_t note, int32_t velocityIn, int32_t unisonIdx, int32_t retrigger) {
    if (voice < 0 || voice >= kMaxVoices) return;
    releaseVoiceLanes();  // the records are about to change

    // 1. Placement in the active region.
    bool isNew = false;
    int32_t idx = voice;
    if (voice >= activeVoices) {
        int32_t a = activeVoices;
        if (voice != a) exchangeVoices(voice, a);
        ++activeVoices;
        idx = a;
        isNew = true;
    }
    Voice& v = voices[idx];

    // 2.
    const int32_t key = clampKey(note);
    v.keyDown = 1;

    const int32_t u = unisonWidth();
    const int32_t count = std::min(voiceCount, static_cast<int32_t>(kMaxVoices));

    // 3. A stolen voice leaves its old note's unison group: respread it.
    if (retrigger == 1) {
        const int32_t old = v.note;
        int32_t found = -1, m = 0;
        for (int32_t j = 0; j < count; ++j) {
            if (j == idx || voices[j].note != old) continue;
            if (found < 0 || voices[j].unisonIndex >= m) {
                found = j;
                m = voices[j].unisonIndex;
            }
        }
        if (found >= 0) {
            if (u < 2 || m == 0) {
                voices[found].gainTargetL = voices[found].gainTargetR = 1.0f;
            } else {
                spreadUnisonPan(old, m);
            }
        }
    }

    // 4.
    v.note = key;
    lastNote = key;
    displayVoice = idx;
    v.unisonIndex = unisonIdx;

    // 5, 6. Pitch.
    v.targetPitch = voicePitch(v);

    // 7. Pan spread of the new note's unison group.
    if (u < 2 || unisonIdx == 0) {
        v.gainTargetL = v.gainTargetR = 1.0f;
    } else {
        spreadUnisonPan(key, unisonIdx);
    }

    // 8.
    v.velocity = static_cast<float>(velocityIn);
    v.ended = 0;
    v.envActiveMask = 0;
    for (int k = 0; k < 8; ++k)
        if (mixedParams.opOn[k] != 0.0f) v.envActiveMask |= 1 << k;

    // 9 to 12. Key scaling and velocity gains at the tuned pitch, the key and
    // velocity factors of the envelope times, the pitch-envelope depth.
    updateVoiceScaling(v);
    const float f = filterEnvRange();

    // 14. A new voice starts every envelope at the level of its last point.
    if (isNew) {
        for (int k = 0; k < 7; ++k) {
            v.envLevel[k] = easyEnvelopeLevel(k, clampPoint(envLastPoint[k]));
            v.amp[k] = v.velocityAmp[k] * v.envLevel[k];
            v.ampStep[k] = 0.0f;
        }
        v.envLevel[7] = f * easyEnvelopeLevel(7, clampPoint(envLastPoint[7])) + 1.0f;
        v.amp[7] = v.velocityAmp[7] * v.envLevel[7];
        v.ampStep[7] = 0.0f;
        v.pitchEnvLevel = envLevel[clampPoint(envLastPoint[kPitchEnvelope])][kPitchEnvelope];
    }

    // 15. Envelope restart, phases and LFO start; legato in unison-mono play
    // lets everything run on.
    if (!(retrigger == 1 && unisonMono)) {
        for (int k = 0; k < kEnvelopes; ++k) startFirstSegment(v, k, f);

        for (int n = 0; n < 6; ++n) {
            if (!opKeySync[n]) continue;
            bool phaseMode = mixedParams.opRatio[n] == 0.0f && mixedParams.opOffset[n] <= 0.0f;
            float start = phaseMode ? std::min(-0.01f * mixedParams.opOffset[n], 1.0f) : 1.0f;
            if (isNew || phaseMode) v.phase[n] = 128.0f * start;
        }
        for (int i = 0; i < 2; ++i) {
            if (lfoKeySync[i]) v.lfoPhase[i] = 0.0f;
            int32_t delay = static_cast<int32_t>(lfoDelay[i] * controlRate);
            v.lfoDelayCount[i] = delay == 0 ? 1 : delay;
            v.lfoDepth[i] = 0.0f;
            v.lfoDepthStep[i] = 0.0f;
            v.lfoFadeState[i] = 0;
            int32_t fade = static_cast<int32_t>(lfoFade[i] * controlRate);
            v.lfoFadeCount[i] = fade == 0 ? 1 : fade;
            v.lfoFadeStep[i] = 0.5f / static_cast<float>(v.lfoFadeCount[i]);
        }
    }

    // 16. LFO rates.
    updateVoiceLfoRates(v);

    // 17. Portamento start.
    if (!portamentoOn) {
        v.glidePitch = v.targetPitch;
    } else if (!unisonMono) {
        IOrvAudioMidi* midi = owner ? owner->getMidi() : nullptr;
        int32_t held = midi ? midi->findNearestHeldKey(key) : -1;
        if (held >= 0 && held < kMaxVoices) v.glidePitch = voicePitch(voices[held]);
        else v.glidePitch = portamentoAuto ? v.targetPitch : voices[0].targetPitch;
    } else if (portamentoAuto && retrigger == 0) {
        v.glidePitch = v.targetPitch;
    }

    // 18.
    if (pitchBendMode == 0 || pitchBendMode == 3) v.bendEnabled = 1;
}

// Spreads the voices of one note from one side (unison index 0) to the other
// (index `largest`).
void OrvAudio::spreadUnisonPan(int32_t note, int32_t largest) {
    const int32_t count = std::min(voiceCount, static_cast<int32_t>(kMaxVoices));
    for (int32_t j = 0; j < count; ++j) {
        if (voices[j].note != note) continue;
        const float g =
            (2.0f * static_cast<float>(voices[j].unisonIndex) / static_cast<float>(largest) - 1.0f) * unisonPan + 1.0f;
        voices[j].gainTargetL = g;
        voices[j].gainTargetR = 2.0f - g;
    }
}

void OrvAudio::startFirstSegment(Voice& v, int32_t k, float f) {
    const bool pitch = k == kPitchEnvelope;
    v.envPoint[k] = -1;

    // Empty envelope (a last point of -1 counts as empty too): it holds still.
    if (envLastPoint[k] < 0) {
        if (holdEnvelope(v, k)) {
            if (envLastPoint[k] >= -2) {
                v.envPoint[k] = 0;
                waitForRingOut(v, k);
            } else {
                endVoice(v);
            }
        }
        return;
    }

    // 3. Levels of the first segment.
    const int32_t last = lastPointIndex(envLastPoint[k]);
    double g, C, F, lo, hi;
    if (pitch) {
        g = v.pitchEnvLevel;
        C = envLevel[0][kPitchEnvelope];
        F = envLevel[last][kPitchEnvelope];
        lo = -1.05;
        hi = 1.05;
    } else if (k == 7) {
        g = v.envLevel[7];
        C = f * easyEnvelopeLevel(7, 0) + 1.0f;
        F = f * easyEnvelopeLevel(7, last) + 1.0f;
        lo = 0.0;
        hi = (f + 1.0) * 1.05;
    } else {
        g = v.envLevel[k];
        C = easyEnvelopeLevel(k, 0);
        F = easyEnvelopeLevel(k, last);
        lo = 0.0;
        hi = 1.05;
    }
    double c = envCurve[0][k];

    // 4. Duration.
    double T = easyEnvelopeTime(k, 0);
    double w;
    if (envTempoSync[k]) w = T * v.envKeyTimeScalePow2[k] * tempoTimeScale;
    else if (F < C) w = T * v.envKeyTimeScale[k] * v.envVelTimeScale[k];
    else w = T * v.envKeyTimeScale[k] / v.envVelTimeScale[k];

    // 5, 6. A long first segment becomes a 5 ms approach to the resting
    // level; a short one without sustain point runs only its remaining part.
    int32_t i;
    double D;
    if (w > 0.1) {
        w = 0.005;
        c = 1.0;
        D = F;
        i = -1;
    } else {
        i = 0;
        D = C;
        if (envSustainPoint[k] == -1) {
            if (g > C && g < hi && C < hi) w *= remainingShare(c, g, hi, C);
            else if (g < C && g > lo && C > lo) w *= remainingShare(c, g, lo, C);
            else if (g == C) w = 0.0;
        }
    }

    // 7, 8. Steps and factors.
    storeEnvelopeSegment(v, k, planEnvelopeSegment(w, controlRate, v.envStepFrac[k], g, D, c));

    // 9. Next point.
    v.envPoint[k] = (i == envSustainPoint[k] && envLoopOn[k]) ? envLoopStart[k] + 1 : i + 1;
}

void OrvAudio::releaseVoice(int32_t voice) {
    if (voice < 0 || voice >= kMaxVoices) return;
    Voice& v = voices[voice];
    v.keyDown = 0;
    for (int k = 0; k < kEnvelopes; ++k) {
        if (!envReleaseOn[k]) continue;
        v.envPoint[k] = envSustainPoint[k] + 1;
        if (k == kPitchEnvelope) v.pitchEnvSteps = 1;
        else v.envSteps[k] = 1;
    }
    if (pitchBendMode == 3) v.bendEnabled = 0;
}
