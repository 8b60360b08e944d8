#pragma once
// Global coefficients derived from the mixed sound parameters: portamento,
// the noise colouring filter, the saturator X and the two-channel filter Z;
// and the loudest point of an envelope, which the easy envelope edits use.

#include "OrvAudio_Lookup.h"

namespace OrvControl {

// Glide fraction per control tick: 1 (jump) when portamento is off or the
// coefficient would exceed 1.
float portamentoControl(float portamentoHz, bool portamentoOn, float controlRate);

struct NoiseCoefs {
    float coef = 0.0f;
    float damping = 0.0f;
    float gain = 0.0f;
};
NoiseCoefs noiseCoefficients(float cutoffNote, float resonance, float amplitude, float sampleRate, const ExpLookup& T);

// Soft clipper: the input is limited to lower..upper and shaped into
// linear x + quad x^2 (+ quadNeg x^2 on the negative side).
struct SaturatorCoefs {
    float upper = 0.0f;
    float lower = 0.0f;
    float quad = 0.0f;
    float quadNeg = 0.0f;
    float linear = 0.0f;
};
SaturatorCoefs saturatorCoefficients(float gainDb, float levelDb, float asymmetryDb, const ExpLookup& T);

// The shaping the render applies per sample (reference form).
inline float saturate(float x, const SaturatorCoefs& s) {
    x = x < s.upper ? x : s.upper;
    x = x > s.lower ? x : s.lower;
    const float c = x < 0.0f ? s.quadNeg : 0.0f;
    return ((c + s.quad) * x + s.linear) * x;
}

// Filter Z, four lanes: (left Filter 2, left Filter 1, right Filter 2,
// right Filter 1).
struct FilterCoefs {
    float inGain[4] = {};
    float damping[4] = {};
    float cutoffScale[4] = {};
    float outGain[4] = {};
    float cutoffMax[4] = {};
    float lowMix[4] = {};
    float bandMix[4] = {};
    float highMix[4] = {};
    float feedback[4] = {};
};
struct FilterSettings {
    float serial = 0.0f;
    float mode1 = 0.0f;
    float mode2 = 0.0f;
    float cutoffNote = 0.0f;
    float spreadDb = 0.0f;
    float resonance1 = 0.0f;
    float resonance2 = 0.0f;
    float mix = 0.0f;
};
FilterCoefs filterCoefficients(const FilterSettings& f, float sampleRate, const ExpLookup& T);

// Low-pass, band-pass and high-pass weights of mode m (0 low, 1 band, 2 high).
void filterModeBlend(float mode, float& low, float& band, float& high);

// Index of the loudest point among 0..loopStart (first strictly higher level
// than all before, from 0); 0 for a negative loop start. Levels at
// level[p x stride].
int envelopePeakPoint(const float* level, int stride, int loopStart);

} // namespace OrvControl
