// The engine's side of the effect chain and the host tempo follower: the
// lifecycle operations the engine calls, the control tick, and the
// block-start tempo step. The engine's own level ramp (input, dry and wet
// gains) is prepared and ticked here beside the effects' ramps.

#include "OrvAudio.h"

void OrvAudio::constructEffects() {
    effects.setExpTable(&pitchTable[0][0]);
    effects.constructEffects();
    levelRamp.clear();
}

void OrvAudio::destroyEffects() { effects.destroyEffects(); }

void OrvAudio::prepareEffects() {
    levelRamp.setLength(sampleRate, 0.02f);
    effects.prepareEffects(sampleRate);
}

void OrvAudio::updateEffects() { effects.updateEffects(); }

void OrvAudio::resetEffects(bool onlyNewlyRequested) { effects.resetEffects(onlyNewlyRequested); }

void OrvAudio::tickEffects() {
    effects.controlTick();
    // The chain keeps each lamp at 0 while its effect is inactive, so
    // handing all five on every tick covers both cases.
    if (IOrvAudioEditBuffer* eb = owner ? owner->getEditBuffer() : nullptr) {
        for (int i = 0; i < OrvEffectChain::LampCount; ++i)
            eb->setEffectLamp(123 + i, effects.lamp(static_cast<OrvEffectChain::Lamp>(i)));
    }
}

void OrvAudio::tempoStep() {
    IOrvAudioHost* host = owner ? owner->getAudioHost() : nullptr;
    if (!host) return;
    const OrvAudioTransport t = host->getTransport();
    tempo.follow(t.tempo);
    tempoFactor = tempo.tempoFactor;
    tempoTimeScale = tempo.tempoTimeScale;
    for (int i = 0; i < 2; ++i) {
        if (!lfoTempoSync[i]) continue;
        for (int32_t n = 0; n < activeVoices; ++n) {
            Voice& v = voices[n];
            OrvTempoFollower::alignVoiceLfo(t.playing, t.position, tempoFactor, v.lfoOctaveHalfHz[i],
                                            v.lfoOctaveIncrement[i], v.lfoPhase[i], v.lfoRate[i]);
        }
    }
    effects.tempoStep(tempo, t.playing, t.position);
}
