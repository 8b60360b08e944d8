#pragma once
// Host tempo as the engine's musical-time elements use it.
//
// At the start of a block with anything tempo-synchronised, the engine reads
// the host's transport and passes the tempo through here. The follower keeps
// the two factors the engine works with, tempo / 120 and its reciprocal, and
// holds the last usable tempo when the host reports none (0, negative or not
// a number), so that no time scale becomes infinite and no step count derived
// from it overflows.

#include <cstdint>

class OrvTempoFollower {
public:
    // Tempos the follower accepts; outside values are limited to this range.
    static constexpr float kMinTempo = 1.0f;
    static constexpr float kMaxTempo = 1000.0f;

    // Takes the host tempo (beats per minute) and returns the tempo in use.
    float follow(float hostTempo);

    float tempo() const { return tempoInUse; }
    float tempoFactor = 1.0f;     // tempo / 120
    float tempoTimeScale = 1.0f;  // 120 / tempo

    // A synchronised voice LFO at the block start: with the transport
    // playing, its phase (128 points per cycle) starts a cycle on every beat
    // boundary of its period; its per-step rate always follows the tempo.
    static void alignVoiceLfo(bool playing, double positionBeats, float tempoFactor, float octaveHalfHz,
                              float octaveIncrement, float& phase, float& rate);

private:
    float tempoInUse = 120.0f;
};
