// The engine's side of the effect chain and the tempo follower: the
// lifecycle operations the engine calls, the control tick and the per-sample
// pass through the chain. The engine's own level ramp is handled here; the
// twelve effects join these operations in chain order.

#include "OrvAudio.h"

void OrvAudio::constructEffects() {
    effectsRequested = 0;
    effectFlags = 0;
    levelRamp.clear();
}

void OrvAudio::destroyEffects() {}

void OrvAudio::prepareEffects() {
    levelRamp.setLength(sampleRate, 0.02);
    effectsDirty = 0xFFFF;
    updateEffects();
}

void OrvAudio::updateEffects() { effectsDirty = 0; }

void OrvAudio::resetEffects(bool /*onlyNewlyRequested*/) {}

void OrvAudio::tickEffects() {}

void OrvAudio::processEffects(float& /*left*/, float& /*right*/) {}

void OrvAudio::tempoStep() {}
