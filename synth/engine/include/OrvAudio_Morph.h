#pragma once
// Morph helpers: the harmonic form of the operator ratios and the waveform
// table rebuild for "Digital Quality".
//
// Ratios are not mixed linearly between the morph corners. Each corner's six
// ratios are split into a common power-of-two base ratio and, per operator, a
// whole harmonic number plus a fraction of the base (splitBaseRatio). The mix
// then rounds the weighted harmonic part to a whole multiple of the mixed base
// and adds the weighted fractions (mixHarmonicRatio), so operators stay on
// whole harmonics while morphing. The easy "Harmonic" and "Detune" edits act
// on that form (harmonicRatio).

#include <cstdint>

namespace OrvControl {

inline constexpr int kRatioOperators = 6;

// The harmonic form of one corner's ratios (fields as in the parameter block).
struct HarmonicSplit {
    int32_t harmonicNumber[kRatioOperators] = {};
    float harmonicFraction[kRatioOperators] = {};
    int32_t baseRatioOperator = 0;
    float baseRatio = 0.0f;
    float baseRatioInverse = 0.0f;
};

// Recomputes `split` from six ratios. When no ratio reaches 0.25 the base
// becomes 4.0 with reciprocal 0.25 and the previous base operator kept.
void splitBaseRatio(const float* ratio, HarmonicSplit& split);

// The ratio of operator `op` (0..5) after the easy harmonic step and detune;
// writes the whole-harmonic part and the fraction part (both already scaled by
// the base ratio) and returns their sum.
float harmonicRatio(const HarmonicSplit& split, int op, int harmonicStep, float detune, float& integerPart,
                    float& fractionPart);

// Bilinear weights of the four corners at (x, y): corner 0 at (0,0), 1 at
// (1,0), 2 at (1,1), 3 at (0,1).
void morphWeights(float x, float y, float* w);

// The corner nearest to (x, y), for values that are not mixed (waveforms).
int nearestCorner(float x, float y);

// Ratio weights: a corner whose operator is off and whose weight lies strictly
// between 0 and 1 hands its weight to the others.
void redistributeOffCorners(float* w, const bool* cornerOn);

// The mixed ratio from the corners' (integer, fraction) parts.
float mixHarmonicRatio(const float* w, const float* integerParts, const float* fractionParts, float mixedBase,
                       float mixedBaseInverse);

// Waveform tables: 32 tables of 128 (value, slope) pairs, interleaved.
inline constexpr int kWaveCount = 32;
inline constexpr int kWavePoints = 128;
inline constexpr int kWaveTableFloats = kWaveCount * kWavePoints * 2;

// Rebuilds `dest` from `source` for digital quality d (0..100): up to 50 the
// slopes fade towards a staircase, above 50 the values are quantised.
void rebuildWaveTables(const float* source, float* dest, float digitalQuality);

// Sine coefficient of the first harmonic of one 128-point source table
// (pairs interleaved): 1 for a pure sine.
float fundamentalGain(const float* tablePairs);

} // namespace OrvControl
