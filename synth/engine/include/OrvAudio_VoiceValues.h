#pragma once
// Values that depend on one voice's note and velocity: unison spread, tuned
// target pitch, key-scaling and velocity gain per operator, the key and
// velocity factors of envelope times and the LFO rates. The control update
// refreshes them for every voice record on each pass; voice start computes
// the same values for a new voice. Also the key tuning table.

#include "OrvAudio_Lookup.h"

namespace OrvControl {

// Note number n in the table coordinate: T(5 n + kNoteToTable) is its
// frequency in Hz (8.1758 Hz at note 0).
inline constexpr double kNoteToTable = 1381.8816;
// Decibels to table steps: T(1200 + kDbToTable x d) is the gain of d dB.
inline constexpr double kDbToTable = 9.965784;

// Unison spread (in detune steps) of unison index u in a group of n voices:
// even n gives 0.5, -0.5, 1.5, -1.5, ...; odd n gives 0, 1, -1, 2, -2, ...
float unisonSpread(int n, int u);

// targetPitch: drift x analog^4 + keyTuning + transpose + master tune +
// spread x detune, limited to 0..127.
float voiceTargetPitch(float keyTuning, float transpose, float masterTune, float spread, float unisonDetune,
                       float driftOffset, float analogQuality);

// Key-scaling curve of one operator at `pitch`: 32 points whose key, level
// (dB) and curvature are found at key[p x stride] etc. Returns the level in
// dB (extrapolated outside the curve).
float keyScaleLevelDb(float pitch, const float* key, const float* level, const float* curve, int stride);

// Velocity factor (v x 0.0156)^(sens x 0.0245), v = 127 - velocity when the
// sensitivity is negative.
float velocityGain(float velocity, float sensitivity, bool negative);

// Envelope time factors of one envelope for one voice.
struct EnvelopeTimeScale {
    float velocity = 1.0f;   // envVelTimeScale
    float key = 1.0f;        // envKeyTimeScale
    float keyPow2 = 1.0f;    // envKeyTimeScalePow2: the key factor in whole octaves
};
EnvelopeTimeScale envelopeTimeScale(float velocity, float velScaling, float targetPitch, float keyScaling,
                                    const ExpLookup& T);

// LFO values of one voice for one LFO, from the rate r in the note-number
// coordinate (after the easy rate and the key and velocity scaling).
struct VoiceLfoRate {
    float rate = 0.0f;             // phase increment per control tick (128 a cycle)
    float octaveIncrement = 0.0f;  // the same for the rate rounded to a power of two Hz
    float octaveHalfHz = 0.0f;     // half of that rounded frequency
};
VoiceLfoRate voiceLfoRate(float r, float controlRate, const ExpLookup& T);

// keyTuning[k] = (k - 60) x stretch + 60 + microtuning[(k - root) mod 12].
void buildKeyTuning(float* keyTuning, float stretchFactor, const float* microtuning, int microtuneRoot);

} // namespace OrvControl
