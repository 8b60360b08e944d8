// The block render: events at their sample positions, the control-rate step
// every 44 samples, the input ring, the noise source, the voices, the level
// ramp, the effect chain, the output mix and the peak meters.

#include <cmath>

#include "FloatMode.h"
#include "OrvAudio.h"
#include "OrvAudioInternal.h"
#include "OrvAudioVoiceLoop.h"

using namespace OrvAudioDetail;

void OrvAudio::deliverEvent(const ZV::AB::MidiEvent& event, int32_t sample) {
    if (event.kind == ZV::AB::MidiEvent::kShortMessage) {
        IOrvAudioMidi* midi = owner->getMidi();
        if (midi) midi->handleEvent(event, 2, sample);
    } else if (event.kind == ZV::AB::MidiEvent::kParameterChange) {
        owner->setParameter(event.param.index, event.param.value, 2);
    } else {
        return;  // unknown kinds are skipped
    }
    // The event's parameter change takes effect at this very sample.
    if (dirtyFlag) updateControl();
}

void OrvAudio::render(const float* inL, const float* inR, float* outL, float* outR, int32_t frames) {
    FlushDenormalsScope floatMode;
    renderThread.store(std::this_thread::get_id(), std::memory_order_release);

    // Block start. Resets posted from other threads run here, between blocks.
    runPendingRequests();
    if (anyTempoSync) tempoStep();
    if (dirtyFlag) updateControl();
    if (meterResetRequest.exchange(0)) outPeak[0] = outPeak[1] = kPeakFloor;
    // The coefficients may have changed since the last block.
    voiceLanes.constantsValid = false;

    const bool hasInput = inL != nullptr || inR != nullptr;
    IOrvAudioHost* host = owner ? owner->getAudioHost() : nullptr;
    IOrvAudioMidi* midi = owner ? owner->getMidi() : nullptr;
    int32_t nextEvent = host ? 0 : -1;

    for (int32_t i = 0; i < frames; ++i) {
        // 1. Events. An event whose position is already behind is played now,
        // and the last sample takes every event at or beyond the block end,
        // so a misplaced event never holds back the ones after it.
        if (nextEvent >= 0) {
            const bool lastSample = i == frames - 1;
            while (nextEvent >= 0 && (nextEvent <= i || lastSample)) {
                const int32_t asked = nextEvent;
                ZV::AB::MidiEvent event;
                int32_t following = -1;
                const bool taken = host->takeEventAt(asked, event, following);
                nextEvent = following;
                if (taken) {
                    releaseVoiceLanes();
                    deliverEvent(event, i);
                    voiceLanes.constantsValid = false;
                }
                else if (following == asked) break;  // the list did not move; try again next sample
            }
        }

        // 2. Arpeggiator notes of this sample (a voice start releases the
        // lanes itself).
        if (midi) midi->playArpeggiatorEvents(2, i);

        // 3. Control rate, counted from the engine's start.
        if (controlCountdown <= 0) {
            controlCountdown = kControlPeriod;
            controlStepWithLanes(hasInput);
        }
        --controlCountdown;

        // 4. Input ring.
        if (hasInput) {
            ringPos = (ringPos + 1) & (kInputRingFrames - 1);
            const float l = (inL ? inL[i] : 0.0f) * inputGain[0];
            const float r = (inR ? inR[i] : 0.0f) * inputGain[1];
            inputRing[ringPos][0] = l;
            inputRing[ringPos][1] = r;
            const float al = std::fabs(l), ar = std::fabs(r);
            inPeak[0] = std::max(inPeak[0], al);
            inPeak[1] = std::max(inPeak[1], ar);
            inPeak[2] = std::max(inPeak[2], al);
            inPeak[3] = std::max(inPeak[3], ar);
        }

        // 5. Noise: a 32-bit shift register, coloured by a two-pole filter.
        uint32_t x = noiseRegister;
        x = (x << 1) | (((x >> 31) ^ (x >> 6)) & 1u);
        noiseRegister = x;
        const float white = (x & 2u) ? 1.0f : -1.0f;
        noiseBand += noiseCoef * (white - noiseLow - noiseDamping * noiseBand);
        noiseLow += noiseCoef * noiseBand;
        const float noise = noiseLow * noiseGain;

        // 6. Voices.
        float sumL = 0.0f, sumR = 0.0f;
        if (scalarVoiceLoop) {
            for (int32_t n = 0; n < activeVoices; ++n) synthesizeVoiceScalar(voices[n], noise, hasInput, sumL, sumR);
        } else if (activeVoices > 0) {
            if (voiceLanes.voices != activeVoices) gatherVoiceLanes();
            if (!voiceLanes.constantsValid) {
                fillLaneConstants(*this, voiceLanes.constants);
                voiceLanes.constantsValid = true;
            }
            synthesizeLanes(*this, voiceLanes.constants, voiceLanes.groups, activeVoices, noise, hasInput, sumL,
                            sumR);
        }

        // 7. Matrix glide.
        if (matrixRampSteps > 0) {
            float* cur = &matrixCurrent[0][0];
            const float* slope = &matrixSlope[0][0];
            for (int j = 0; j < kMatrixRows * kMatrixColumns; ++j) cur[j] += slope[j];
            --matrixRampSteps;
            voiceLanes.constantsValid = false;
        }

        // 8. Levels.
        levelRamp.advance();
        const float wet = levelRamp.current[2], dry = levelRamp.current[1];
        outGain[0] = outGain[1] = wet;
        outGain[2] = outGain[3] = dry;
        for (float& g : inputGain) g = levelRamp.current[0];

        // 9. Effects.
        float fxL = sumL, fxR = sumR;
        processEffects(fxL, fxR);

        // 10. Output and meters.
        const float left = fxL * outGain[0] + sumL * outGain[2];
        const float right = fxR * outGain[1] + sumR * outGain[3];
        outPeak[0] = std::max(outPeak[0], left * left);
        outPeak[1] = std::max(outPeak[1], right * right);
        outPeak[2] = outPeak[0];
        outPeak[3] = outPeak[1];
        outL[i] = left;
        outR[i] = right;
    }

    // Block end: the records take their state back, then the voices that
    // ended are freed. A freed record is replaced by the last active one, so
    // the same index is tested again.
    releaseVoiceLanes();
    if (voiceEnded) {
        for (int32_t n = activeVoices - 1; n >= 0; --n) {
            while (n < activeVoices && voices[n].ended) freeVoice(n);
        }
        voiceEnded = 0;
    }

    renderThread.store(std::thread::id(), std::memory_order_release);
}
