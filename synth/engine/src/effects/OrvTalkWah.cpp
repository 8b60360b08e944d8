/*
 * Imitates vowels by passing the signal through three resonant band-pass filters per channel and
 * mixing them with the dry input. update interpolates formant pitches between neighbouring vowels
 * and turns them into ramped filter coefficients, which process reads each frame. In the first
 * filter lanes 0 and 1 carry formant 1 and lanes 2 and 3 formant 2; the second filter carries
 * formant 3. prepare must run before update, and update before reset, which jumps to its targets.
 */
#include "effects/OrvTalkWah.h"

#include <algorithm>

namespace {

// Formant pitches (note numbers) of the four vowel positions.
constexpr float kVowels[12] = {
    52.5f, 79.8f, 95.6f,   // 169.6, 821.1, 2045 Hz
    75.8f, 85.8f, 97.6f,   // 651.7, 1161, 2296 Hz
    77.5f, 92.9f, 98.4f,   // 718.9, 1750, 2404 Hz
    52.5f, 96.9f, 103.4f,  // 169.6, 2205, 3209 Hz
};

// Output weights of formants 1 to 3 (+15, +8, +3 dB); the bypass weighs 1.
constexpr float kWeight1 = 5.623413f, kWeight2 = 2.5118864f, kWeight3 = 1.4125376f;
// Damping of filter 1 (formants 1, 1, 2, 2) and filter 2 (formant 3).
constexpr float kDamping1[4] = {0.14f, 0.14f, 0.08f, 0.08f};
constexpr float kDamping2[4] = {0.04f, 0.04f, 2.0f, 2.0f};

} // namespace

void OrvTalkWah::construct() {
    wahSize = 0.496f;
    wahMouth = 0.0f;
    wahBright = 0;
    wahModWheel = 0;
    wahRamp.clear();
    wahRamp.current[0] = wahRamp.target[0] = 1.0f;
    std::copy(std::begin(kVowels), std::end(kVowels), wahVowels);
    for (int i = 0; i < 3; ++i)
        wahFormant[i] = wahShift[i] = 0.0f;
    for (int i = 0; i < 4; ++i)
        h[i] = band1[i] = low1[i] = band2[i] = low2[i] = 0.0f;
}

void OrvTalkWah::prepare(float fs) {
    sampleRate = fs;
    wahOmegaScale = 6.283f / fs;
    // The bright path is a first difference, whose gain falls as the sample rate rises;
    // multiplying by fs cancels that. The result crosses unity near 895 Hz.
    wahBrightGain = 0.001f * fs * 0.17782794f;
    wahRamp.setLength(fs, 0.02f);
}

void OrvTalkWah::update(bool requested, const OrvExpTable& exp) {
    const float a = wahMouth;
    int from = 0;
    float t = 0.0f;
    if (a < 0.333333f) {
        from = 0;
        t = 3.0f * a;
    } else if (a < 0.666666f) {
        from = 1;
        t = 3.0f * (a - 0.333333f);
    } else {
        from = 2;
        t = 3.0f * (a - 0.666666f);
    }
    // A mouth of 0.5 gives from = 1 and t of about 0.5, so formant 1 lies halfway between 75.8 and
    // 77.5, at 76.65. from never exceeds 2, so p1 stays inside the four vowels.
    const float* p0 = &wahVowels[3 * from];
    const float* p1 = &wahVowels[3 * (from + 1)];
    for (int i = 0; i < 3; ++i)
        wahFormant[i] = p0[i] + t * (p1[i] - p0[i]);
    wahShift[0] = 20.0f * float(wahSize) - 10.0f;
    wahShift[1] = wahShift[2] = 0.0f;

    float w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = std::max(0.0f, expHz(exp, wahFormant[i] + wahShift[i]) * wahOmegaScale);

    const bool bright = wahBright != 0;
    wahRamp.target[0] = bright ? wahBrightGain : 1.0f;
    wahRamp.target[1] = bright ? 1.0f : 0.0f;
    wahRamp.target[2] = w[0];
    wahRamp.target[3] = w[1];
    wahRamp.target[4] = wahRamp.target[5] = w[2];
    wahRamp.target[6] = requested ? 1.0f : 0.0f;
    wahRamp.target[7] = requested ? 0.0f : 1.0f;
    wahRamp.arm();
}

void OrvTalkWah::reset() {
    for (int i = 0; i < 4; ++i)
        h[i] = band1[i] = low1[i] = band2[i] = low2[i] = 0.0f;
    wahRamp.jumpToTarget(0, 6);
    wahRamp.current[6] = 0.0f;
    wahRamp.current[7] = 1.0f;
    wahRamp.zeroIncrements();
    wahRamp.arm();
}

void OrvTalkWah::process(OrvFrame4& x) {
    wahRamp.advance();
    const float* c = wahRamp.current;
    const float kB = c[0], bOn = c[1];
    const float w1[4] = {c[2], c[2], c[3], c[3]};
    const float w2 = c[4];
    float e[4];
    for (int i = 0; i < 4; ++i) {
        e[i] = (x.lane[i] - h[i]) * kB;
        // With bOn at 0 nothing is stored and e is the plain input times kB; at 1 this holds the
        // previous sample for the difference.
        h[i] = bOn * x.lane[i];
    }
    for (int i = 0; i < 4; ++i) {
        // Damping scales the input as well as the feedback, so the resonance peak stays near 1 and
        // damping sets the width. low1 uses the band1 value updated just before it, so the order
        // matters.
        band1[i] += w1[i] * (kDamping1[i] * (e[i] - band1[i]) - low1[i]);
        low1[i] += w1[i] * band1[i];
        band2[i] += w2 * (kDamping2[i] * (e[i] - band2[i]) - low2[i]);
        low2[i] += w2 * band2[i];
    }
    const float level = c[6], bypass = c[7];
    const float left = level * (kWeight1 * band1[0] + kWeight2 * band1[2] + kWeight3 * band2[0]) + bypass * x.lane[0];
    const float right = level * (kWeight1 * band1[1] + kWeight2 * band1[3] + kWeight3 * band2[1]) + bypass * x.lane[1];
    x = OrvFrame4::stereo(left, right);
}

bool OrvTalkWah::setParameter(int index, float v) {
    switch (index) {
    case 65: wahMouth = v; return true;
    case 66: wahModWheel = uint8_t(v > 0.5f); return true;
    case 67: wahSize = v; return true;
    case 68: wahBright = uint8_t(v > 0.5f); return true;
    default: return false;
    }
}

float OrvTalkWah::formantHz(int i) const {
    // Reads the ramp target, so the result is the pitch being approached, not the one sounding
    // mid-ramp.
    const float w = i < 2 ? wahRamp.target[2 + i] : wahRamp.target[4];
    return w / wahOmegaScale;
}
