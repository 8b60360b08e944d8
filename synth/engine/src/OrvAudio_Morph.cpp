/*
 * Splits operator ratios into whole harmonics and remainders, and prepares corner weights and
 * wavetables for a morph between four corners. splitBaseRatio stores each ratio as a harmonic
 * number plus a remainder over a shared base. harmonicRatio turns that split back into two parts
 * with shift and detune applied, and mixHarmonicRatio blends those parts across the corners, using
 * weights that redistributeOffCorners has already adjusted. The functions keep no state; results
 * go to the caller's buffers.
 */
#include "OrvAudio_Morph.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OrvControl {

namespace {
// Bit n set: operator n falls back to the first harmonic for that shift.
constexpr int32_t kHarmonicShift[21] = {48, 24, 40, 36, 20, 12, 6, 10, 18, 34, 33,
                                        17, 9,  5,  3,  1,  2,  4, 8,  16, 32};

// Nearest integer, halves to even, whatever the thread's rounding mode (the
// render runs with conversions rounding toward minus infinity).
double roundHalfEven(double x) {
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    const double r = std::floor(x);
    const double d = x - r;
    if (d > 0.5) return r + 1.0;
    if (d < 0.5) return r;
    return std::fmod(r, 2.0) == 0.0 ? r : r + 1.0;
}

// The limits are the geometric means of neighbouring octaves, so a ratio goes to the nearest power
// of two in pitch: 1.5 becomes 2.
float ratioBucket(float r) {
    if (r < 0.707107f) return 0.5f;
    if (r < 1.41421f) return 1.0f;
    if (r < 2.828427f) return 2.0f;
    return 4.0f;
}
} // namespace

void splitBaseRatio(const float* ratio, HarmonicSplit& split) {
    float best = 0.0f;
    int bestOp = -1;
    for (int n = 0; n < kRatioOperators; ++n) {
        if (!(ratio[n] >= 0.25f)) continue;
        const float b = ratioBucket(ratio[n]);
        // The smallest bucket wins; a later operator wins a tie.
        if (bestOp < 0 || b <= best) {
            best = b;
            bestOp = n;
        }
    }
    if (bestOp >= 0) {
        split.baseRatio = best;
        split.baseRatioInverse = 1.0f / best;
        split.baseRatioOperator = bestOp;
    } else {
        // Nothing to anchor on: a base of 4 keeps every low ratio a fraction.
        split.baseRatio = 4.0f;
        // baseRatioOperator is not written here, so the caller must fill it beforehand;
        // harmonicRatio reads it either way.
        split.baseRatioInverse = 0.25f;
    }
    for (int n = 0; n < kRatioOperators; ++n) {
        const float q = ratio[n] * split.baseRatioInverse;
        // With base 1, a ratio of 2.75 gives harmonic 3 and remainder -0.25.
        const int32_t h = static_cast<int32_t>(std::trunc(static_cast<double>(q) + 0.5));
        split.harmonicNumber[n] = h;
        split.harmonicFraction[n] = q - static_cast<float>(h);
    }
}

float harmonicRatio(const HarmonicSplit& split, int op, int harmonicStep, float detune, float& integerPart,
                    float& fractionPart) {
    int32_t b = split.harmonicNumber[op];
    float c = split.harmonicFraction[op];
    float s = 1.0f;
    if (c < 0.0f) {
        s = -1.0f;
        c = -c;
    } else if (c == 0.0f && (op & 1) != 0) {
        // An exact harmonic has no sign of its own, so odd operators detune downward and even ones
        // upward.
        s = -1.0f;
    }
    if (detune > 0.0f) c += 0.01f * detune;
    c *= (1.0f + detune) * (1.0f + detune);
    // The cap keeps the remainder under half a base step, however strong the detune.
    if (c >= 0.5f) c = 0.4999999f;
    const float fraction = c * s;

    if (b != 0) {
        const int32_t f = harmonicStep + split.baseRatioOperator + 15;
        // The double modulo keeps the index in 0..20 for negative shifts too. At shift 0 with base
        // operator 2, f is 17 and the mask is 4, so just the base operator itself falls to
        // harmonic 1.
        const int32_t m = ((f + 210) % 21 + 21) % 21;
        if ((kHarmonicShift[m] >> op) & 1) {
            if (b > 0) b = 1;
        } else {
            b += f / 21;
            if (b <= 1) b = 1;
        }
    }
    integerPart = static_cast<float>(b) * split.baseRatio;
    fractionPart = fraction * split.baseRatio;
    return integerPart + fractionPart;
}

// Corners run around the square: 0 at (0,0), 1 at (1,0), 2 at (1,1), 3 at (0,1). The weights sum
// to 1.
void morphWeights(float x, float y, float* w) {
    w[0] = (1.0f - x) * (1.0f - y);
    w[1] = x * (1.0f - y);
    w[2] = x * y;
    w[3] = (1.0f - x) * y;
}

int nearestCorner(float x, float y) {
    if (x <= 0.5f) return y > 0.5f ? 3 : 0;
    return y > 0.5f ? 2 : 1;
}

void redistributeOffCorners(float* w, const bool* cornerOn) {
    for (int k = 0; k < 4; ++k) {
        // A corner holding the entire weight keeps it even when off, because 1 - w would be zero.
        if (cornerOn[k] || !(w[k] > 0.0f && w[k] < 1.0f)) continue;
        // Scaling the others restores the sum to 1: with corner 0 off, 0.5, 0.25, 0.125, 0.125
        // becomes 0, 0.5, 0.25, 0.25.
        const float keep = 1.0f / (1.0f - w[k]);
        for (int j = 0; j < 4; ++j)
            if (j != k) w[j] *= keep;
        w[k] = 0.0f;
    }
}

float mixHarmonicRatio(const float* w, const float* integerParts, const float* fractionParts, float mixedBase,
                       float mixedBaseInverse) {
    float whole = 0.0f;
    float fraction = 0.0f;
    for (int k = 0; k < 4; ++k) {
        whole += w[k] * integerParts[k];
        fraction += w[k] * fractionParts[k];
    }
    // Only the whole part snaps to the grid, so detune survives the mix: 1.3 on base 0.5 becomes
    // 1.5.
    const float n = std::floor(whole * mixedBaseInverse + 0.5f);
    return n * mixedBase + fraction;
}

void rebuildWaveTables(const float* source, float* dest, float digitalQuality) {
    // q falls from 1 at quality 0 to about 0 at 50, fading the slopes out; beyond that it turns
    // negative and sets the size of the amplitude steps. At 100, q is -3 and the step 0.15.
    const float q = 1.0f - 0.0004f * digitalQuality * digitalQuality;
    if (q >= 0.0f) {
        for (int t = 0; t < kWaveCount; ++t) {
            const float* src = source + t * kWavePoints * 2;
            float* dst = dest + t * kWavePoints * 2;
            for (int i = 0; i < kWavePoints; ++i) {
                const float v = src[2 * i];
                // The index wraps so that the last slope leads back to the first point.
                const float next = src[2 * ((i + 1) % kWavePoints)];
                dst[2 * i] = v;
                dst[2 * i + 1] = (next - v) * q;
            }
        }
        return;
    }
    const float step = std::max(4.66e-10f, -0.05f * q);
    for (int i = 0; i < kWaveCount * kWavePoints; ++i) {
        dest[2 * i] = static_cast<float>(roundHalfEven(source[2 * i] / step)) * step;
        dest[2 * i + 1] = 0.0f;
    }
}

// Correlates the table with one sine cycle; a unit sine gives 1, an inverted one -1.
float fundamentalGain(const float* tablePairs) {
    double sum = 0.0;
    for (int i = 0; i < kWavePoints; ++i)
        sum += tablePairs[2 * i] * std::sin(2.0 * std::numbers::pi * i / kWavePoints);
    return static_cast<float>(sum * 2.0 / kWavePoints);
}

} // namespace OrvControl
