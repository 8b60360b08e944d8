/*
 * Keeps the last usable host tempo, clamped to a fixed range, and derives tempo factors relative
 * to 120 BPM and the phase of tempo-locked voice LFOs.
 */
#include "effects/OrvTempoFollower.h"

#include <cmath>

float OrvTempoFollower::follow(float hostTempo) {
    if (std::isfinite(hostTempo) && hostTempo > 0.0f) {
        if (hostTempo < kMinTempo)
            hostTempo = kMinTempo;
        else if (hostTempo > kMaxTempo)
            hostTempo = kMaxTempo;
        tempoInUse = hostTempo;
    }
    tempoFactor = tempoInUse * 0.008333334f;
    tempoTimeScale = 1.0f / tempoFactor;
    return tempoInUse;
}

void OrvTempoFollower::alignVoiceLfo(bool playing, double positionBeats, float tempoFactor, float octaveHalfHz,
                                     float octaveIncrement, float& phase, float& rate) {
    if (playing) {
        const double x = double(octaveHalfHz) * positionBeats + 100.0;
        // An octaveHalfHz of 0.5 at beat 2.5 gives x = 101.25, so the phase is 32 of 128.
        phase = float((x - std::floor(x)) * 128.0);
    }
    rate = tempoFactor * octaveIncrement;
}
