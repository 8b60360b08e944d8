/*
 * Turns control settings in decibels, note numbers and resonances into coefficients for
 * portamento, noise, saturator and filters. The functions keep no state, working only from their
 * arguments and the exponential lookup passed in. Resonance r acts twice, as a damping of 2 - 2r
 * and through a ceiling on the cutoff coefficient.
 */
#include "OrvAudio_Coefficients.h"


#include <algorithm>
#include <cmath>

namespace OrvControl {

namespace {
constexpr float kTwoPi = 6.283f;

// Largest stable cutoff coefficient of a state-variable cell at resonance r.
float cutoffLimit(float r) { return r * 0.293f * (r + 1.3075f) + 0.7352f; }

// The lookup has 60 steps per octave with 1 at index 1200, so 20 dB adds 199.3 steps, a factor of
// 10.
float dbGain(float db, const ExpLookup& T) { return T(9.965784f * db + 1200.0f); }
} // namespace

float portamentoControl(float portamentoHz, bool portamentoOn, float controlRate) {
    const float c = portamentoHz * kTwoPi / controlRate;
    return (!portamentoOn || c > 1.0f) ? 1.0f : c;
}

NoiseCoefs noiseCoefficients(float cutoffNote, float resonance, float amplitude, float sampleRate, const ExpLookup& T) {
    NoiseCoefs n;
    // Five steps per semitone; note 69 gives index 1726.88, about 440 Hz.
    const float f = T(5.0f * cutoffNote + 1381.8816f);
    n.damping = 2.0f - 2.0f * resonance;
    n.gain = amplitude / f;
    n.coef = std::min(kTwoPi * f / sampleRate, cutoffLimit(resonance));
    return n;
}

SaturatorCoefs saturatorCoefficients(float gainDb, float levelDb, float asymmetryDb, const ExpLookup& T) {
    SaturatorCoefs s;
    const float g = dbGain(gainDb, T);
    const float l = dbGain(levelDb, T);
    const float a = dbGain(asymmetryDb, T);
    s.linear = g;
    s.upper = 2.0f * l / g;
    s.lower = -2.0f * l * a / g;
    // linear * x + quad * x^2 peaks exactly at upper, with height l. With all gains at 0 dB:
    // linear 1, upper 2, quad -0.25, peak 1.
    s.quad = -0.5f * g / s.upper;
    // Stored as a difference: quad + quadNeg is the curvature of the negative side.
    s.quadNeg = -0.5f * g / s.lower - s.quad;
    return s;
}

// For mode 0 to 2 the weights sum to 1; 1.5 gives half band, half high.
void filterModeBlend(float mode, float& low, float& band, float& high) {
    if (mode < 1.0f) {
        low = 1.0f - mode;
        band = mode;
        high = 0.0f;
    } else {
        low = 0.0f;
        band = 2.0f - mode;
        high = mode - 1.0f;
    }
}

FilterCoefs filterCoefficients(const FilterSettings& f, float sampleRate, const ExpLookup& T) {
    FilterCoefs z;
    const float d1 = 2.0f - 2.0f * f.resonance1;
    const float d2 = 2.0f - 2.0f * f.resonance2;
    const float m1 = cutoffLimit(f.resonance1);
    const float m2 = cutoffLimit(f.resonance2);
    const float s = dbGain(f.spreadDb, T);
    // Reaches its 0.1 cap at s = 1.33; no spread or a negative one adds nothing.
    const float b = std::clamp(0.3f * (s - 1.0f), 0.0f, 0.1f);
    const float w = kTwoPi / sampleRate * T(5.0f * f.cutoffNote + 1381.8816f);
    float low1, band1, high1, low2, band2, high2;
    filterModeBlend(f.mode1, low1, band1, high1);
    filterModeBlend(f.mode2, low2, band2, high2);
    const float in2 = std::sqrt(d2 + b) * (1.0f - f.serial);
    const float in1 = std::sqrt(d1 + b);
    for (int lane = 0; lane < 4; ++lane) {
        // Even lanes carry filter 2, odd lanes filter 1.
        const bool filter2 = (lane & 1) == 0;
        z.damping[lane] = filter2 ? d2 : d1;
        z.cutoffMax[lane] = filter2 ? m2 : m1;
        z.inGain[lane] = filter2 ? in2 : in1;
        z.feedback[lane] = filter2 ? f.serial : 0.0f;
        z.cutoffScale[lane] = filter2 ? s * w : w;
        z.outGain[lane] = filter2 ? f.mix : 1.0f - f.mix;
        z.lowMix[lane] = filter2 ? low2 : low1;
        z.bandMix[lane] = filter2 ? band2 : band1;
        z.highMix[lane] = filter2 ? high2 : high1;
    }
    return z;
}

int envelopePeakPoint(const float* level, int stride, int loopStart) {
    if (loopStart < 0) return 0;
    int peak = 0;
    float best = 0.0f;
    for (int p = 0; p <= loopStart && p < 32; ++p) {
        // Strict comparison: the earliest of equal peaks wins, and all-zero levels give point 0.
        if (level[p * stride] > best) {
            best = level[p * stride];
            peak = p;
        }
    }
    return peak;
}

} // namespace OrvControl
