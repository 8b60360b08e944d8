#pragma once
// Easy-edit scaling. The easy page's 22 broad controls never touch the
// program's detailed values; instead every detailed value passes through one
// of these functions at the moment the engine turns it into a control value.
// Operators that reach the output (their bit in the carrier mask) follow the
// volume edits, all others the timbre edits.
//
// The functions are pure: they take the easy-edit values (`easy`, 22 entries
// stored in -1..1, entry 3 an integer step) and whatever detailed values they
// need, so that OrvAudio's members and the tests call the same code.

#include "OrvAudio_Lookup.h"

namespace OrvControl {

// Easy-edit parameter numbers (index into the 22 stored values).
enum EasyEditIndex : int {
    kEasyEffectType = 0,
    kEasyEffectStrength = 1,
    kEasyBrightness = 2,
    kEasyHarmonic = 3,
    kEasyDetune = 4,
    kEasyTimbreEnvAmount = 5,
    kEasyTimbreVelSens = 6,
    kEasyTimbreAttack = 7,
    kEasyTimbreDecay = 8,
    kEasyTimbreSustain = 9,
    kEasyTimbreRelease = 10,
    kEasyLfoRate = 11,
    kEasyLfoVibrato = 12,
    kEasyLfoTimbre = 13,
    kEasyLfoTremolo = 14,
    kEasyVolume = 15,
    kEasyStereoWidth = 16,
    kEasyVolumeVelSens = 17,
    kEasyVolumeAttack = 18,
    kEasyVolumeDecay = 19,
    kEasyVolumeSustain = 20,
    kEasyVolumeRelease = 21,
    kEasyEditCount = 22
};

// Operator index used by the modulation targets: 0..5 A..F, 6 X, 7 Z, 8 pitch.
inline constexpr int kTargetZ = 7;
inline constexpr int kTargetPitch = 8;

inline bool isCarrier(int carrierMask, int op) { return op >= 0 && op < 9 && ((carrierMask >> op) & 1) != 0; }

// FM cell (0..1) times the squared brightness factor, at most 1.
float fmAmount(float cell, const float* easy);
// Output cell (0..1) times the squared volume factor, at most 1.
float outAmount(float cell, const float* easy);
// Offsets below 30 Hz are scaled by the squared detune factor.
float offsetWithDetune(float offsetHz, const float* easy);
// Pan cell (0 left, 0.5 centre, 1 right) widened by the stereo width; a
// centred source goes towards `firstPanSide` (+1, -1 or 0).
float panPosition(float cell, float firstPanSide, const float* easy);
// LFO rate in the note-number coordinate, shifted by 20 x the rate edit and
// limited to -88..32.
float easyLfoRate(float rate, const float* easy);
// LFO or controller modulation amount for target 0..8; the easy offset is
// added only where `withOffset` is set.
float lfoModAmount(float amount, int target, bool withOffset, int carrierMask, const float* easy);
// Velocity sensitivity 0..100 of operator `op` whose setting is `setting`
// (-99..100); `negative` reports a setting below 0.
float velocitySensitivity(float setting, int op, int carrierMask, const float* easy, bool& negative);

// Envelope point as the easy functions see it: the stored level or time of
// point p of envelope e, with the envelope's loudest point and sustain point.
struct EnvelopePointView {
    int envelope = 0;   // 0..7 operators A..Z, 8 pitch
    int point = 0;      // 0..31
    int peakPoint = 0;
    int sustainPoint = 0;
};

// Level 0..1 after the sustain edit (and, for modulators, the envelope
// amount); the pitch envelope returns the stored level.
float easyEnvelopeLevel(float storedLevel, const EnvelopePointView& at, int carrierMask, const float* easy);
// Time in seconds after the attack, decay or release edit (x 0.01 .. x 100,
// positive edits add 10 ms first); the pitch envelope returns it unchanged.
float easyEnvelopeTime(float storedSeconds, const EnvelopePointView& at, int carrierMask, const float* easy,
                       const ExpLookup& T);

} // namespace OrvControl
