// Per-sample synthesis of one voice: oscillators A to F, saturator X, filter
// Z, input In, and the FM matrix mix into the twelve destinations that the
// next sample reads.
//
// Two forms compute the same values in the same order per lane: the vector
// form, which the render uses, works on 4-lane vectors (phases and gains,
// amplitudes, the four filter cells, each matrix row as three vectors with
// the source broadcast into it); the scalar form spells the same arithmetic
// out lane by lane and is the reference the vector form is tested against.
// Neither contracts multiply-adds, so both give bit-identical results.

#include <bit>
#include <cstring>

#include "OrvAudio.h"
#include "OrvAudioInternal.h"

using namespace OrvAudioDetail;

namespace {

typedef float v4 __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));

inline v4 load(const float* p) {
    v4 r;
    std::memcpy(&r, p, sizeof r);
    return r;
}
inline void store(float* p, v4 v) { std::memcpy(p, &v, sizeof v); }
inline v4 splat(float x) { return v4{x, x, x, x}; }

// Subtract 128 from every lane that reached 128.
inline v4 wrap128(v4 x) {
    const v4i over = x >= splat(128.0f);
    const v4i bits = over & std::bit_cast<v4i>(splat(128.0f));
    return x - std::bit_cast<v4>(bits);
}

inline float oscillator(const float* table, float p) {
    int32_t i = floorToInt(p);
    float t = p - static_cast<float>(i);
    int32_t idx = (i & (OrvAudio::kWavePoints - 1)) * 2;
    return table[idx] + table[idx + 1] * t;
}

inline float saturate(const OrvAudio& a, float x) {
    x = x < a.satUpper ? x : a.satUpper;
    x = x > a.satLower ? x : a.satLower;
    float c = x < 0.0f ? a.satQuadNeg : 0.0f;
    return ((c + a.satQuad) * x + a.satLinear) * x;
}

// The input In at the modulated delay: (left, right).
inline void readInput(const OrvAudio& a, const OrvAudio::Voice& v, float& inL, float& inR) {
    float d = v.modIn[10] + a.inputBaseDelay;
    int32_t i = floorToInt(d);
    float t = d - static_cast<float>(i);
    int32_t r = a.ringPos - i;
    const float* fa = a.inputRing[r & (OrvAudio::kInputRingFrames - 1)];
    const float* fb = a.inputRing[(r - 1) & (OrvAudio::kInputRingFrames - 1)];
    inL = fa[0] + (fb[0] - fa[0]) * t;
    inR = fa[1] + (fb[1] - fa[1]) * t;
}

}  // namespace

void OrvAudio::synthesizeVoice(Voice& v, float noise, bool hasInput, float& sumL, float& sumR) const {
    // 1. Phases and gains (phase[0..5], gainL, gainR as two vectors).
    const v4 ph0 = wrap128(load(v.phase) + load(v.phaseStep));
    const v4 ph1 = wrap128(load(v.phase + 4) + load(v.phaseStep + 4));
    store(v.phase, ph0);
    store(v.phase + 4, ph1);

    // 2. Oscillators.
    float osc[8];
    for (int k = 0; k < 6; ++k) osc[k] = oscillator(v.table[k], v.phase[k] + v.modIn[k]);

    // 3. Saturator.
    float y = 0.0f;
    if (saturatorActive) y = saturate(*this, v.modIn[11] + noise);

    // 4. Amplitudes and sources.
    const v4 amp0 = load(v.amp) + load(v.ampStep);
    const v4 amp1 = load(v.amp + 4) + load(v.ampStep + 4);
    store(v.amp, amp0);
    store(v.amp + 4, amp1);
    osc[6] = y;
    osc[7] = 0.0f;
    const v4 src0 = load(osc) * amp0;
    const v4 src1 = load(osc + 4) * amp1;

    // Matrix accumulation: one source at a time, broadcast into its row.
    v4 s0 = splat(0.0f), s1 = splat(0.0f), s2 = splat(0.0f);
    auto mix = [&](float s, const float* row) {
        const v4 b = splat(s);
        s0 += b * load(row);
        s1 += b * load(row + 4);
        s2 += b * load(row + 8);
    };
    mix(src0[0], matrixCurrent[0]);
    mix(src0[1], matrixCurrent[1]);
    mix(src0[2], matrixCurrent[2]);
    mix(src0[3], matrixCurrent[3]);
    mix(src1[0], matrixCurrent[4]);
    mix(src1[1], matrixCurrent[5]);
    if (saturatorActive) mix(src1[2], matrixCurrent[RowX]);

    // 5. Filter: four cells from the state before this sample.
    if (filterActive) {
        const v4 in = v4{v.modIn[6], v.modIn[6], v.modIn[7], v.modIn[7]};
        const v4 link = v4{v.zOut[1], v.zOut[1], v.zOut[3], v.zOut[3]};
        const v4 fc = splat(v.amp[7]) * load(zCutoffScale);
        const v4 fmax = load(zCutoffMax);
        const v4 f = fc < fmax ? fc : fmax;
        v4 low = load(v.zLow), band = load(v.zBand);
        const v4 high = in * load(zInGain) + link * load(zFeedback) - load(zDamping) * band - low;
        band += f * high;
        low += f * band;
        const v4 out = low * load(zLowMix) + band * load(zBandMix) + high * load(zHighMix);
        store(v.zLow, low);
        store(v.zBand, band);
        store(v.zOut, out);
        const v4 g = out * load(zOutGain);
        mix(g[0] + g[1], matrixCurrent[RowZ1]);
        mix(g[2] + g[3], matrixCurrent[RowZ2]);
    }

    // 6. Input: mono to every column but the outputs, which keep the image.
    if (hasInput && inputActive) {
        float inL, inR;
        readInput(*this, v, inL, inR);
        const float mono = inL + inR;
        const v4 m = splat(mono);
        const float* row = matrixCurrent[RowIn];
        s0 += m * load(row);
        s1 += m * load(row + 4);
        s2 += v4{inL, inR, mono, mono} * load(row + 8);
    }

    // 8. The sums of this sample feed the next.
    store(v.modIn, s0);
    store(v.modIn + 4, s1);
    store(v.modIn + 8, s2);

    // 9. Contribution.
    sumL += s2[0] * ph1[2];
    sumR += s2[1] * ph1[3];
}

void OrvAudio::synthesizeVoiceScalar(Voice& v, float noise, bool hasInput, float& sumL, float& sumR) const {
    float* pg[8] = {&v.phase[0], &v.phase[1], &v.phase[2], &v.phase[3], &v.phase[4], &v.phase[5], &v.gainL, &v.gainR};
    const float steps[8] = {v.phaseStep[0], v.phaseStep[1], v.phaseStep[2], v.phaseStep[3],
                            v.phaseStep[4], v.phaseStep[5], v.gainStepL, v.gainStepR};
    for (int k = 0; k < 8; ++k) {
        float x = *pg[k] + steps[k];
        if (x >= 128.0f) x -= 128.0f;
        *pg[k] = x;
    }

    float osc[6];
    for (int k = 0; k < 6; ++k) osc[k] = oscillator(v.table[k], v.phase[k] + v.modIn[k]);

    float y = 0.0f;
    if (saturatorActive) y = saturate(*this, v.modIn[11] + noise);

    for (int k = 0; k < 8; ++k) v.amp[k] += v.ampStep[k];
    float src[kMatrixRows] = {};
    for (int k = 0; k < 6; ++k) src[k] = osc[k] * v.amp[k];
    src[RowX] = y * v.amp[6];

    if (filterActive) {
        float prevOut1 = v.zOut[1], prevOut3 = v.zOut[3];
        for (int c = 0; c < 4; ++c) {
            float in = c < 2 ? v.modIn[6] : v.modIn[7];
            float link = c < 2 ? prevOut1 : prevOut3;
            float fc = v.amp[7] * zCutoffScale[c];
            float f = fc < zCutoffMax[c] ? fc : zCutoffMax[c];
            float high = in * zInGain[c] + link * zFeedback[c] - zDamping[c] * v.zBand[c] - v.zLow[c];
            v.zBand[c] += f * high;
            v.zLow[c] += f * v.zBand[c];
            v.zOut[c] = v.zLow[c] * zLowMix[c] + v.zBand[c] * zBandMix[c] + high * zHighMix[c];
        }
        src[RowZ1] = v.zOut[0] * zOutGain[0] + v.zOut[1] * zOutGain[1];
        src[RowZ2] = v.zOut[2] * zOutGain[2] + v.zOut[3] * zOutGain[3];
    }

    const bool inputRuns = hasInput && inputActive;
    float inL = 0.0f, inR = 0.0f;
    if (inputRuns) readInput(*this, v, inL, inR);
    const float mono = inL + inR;

    float sum[kMatrixColumns];
    for (int j = 0; j < kMatrixColumns; ++j) {
        float s = 0.0f;
        for (int r = 0; r < 6; ++r) s += src[r] * matrixCurrent[r][j];
        if (saturatorActive) s += src[RowX] * matrixCurrent[RowX][j];
        if (filterActive) {
            s += src[RowZ1] * matrixCurrent[RowZ1][j];
            s += src[RowZ2] * matrixCurrent[RowZ2][j];
        }
        if (inputRuns) {
            float in = j == ColOutL ? inL : j == ColOutR ? inR : mono;
            s += in * matrixCurrent[RowIn][j];
        }
        sum[j] = s;
    }
    for (int j = 0; j < kMatrixColumns; ++j) v.modIn[j] = sum[j];

    sumL += sum[ColOutL] * v.gainL;
    sumR += sum[ColOutR] * v.gainR;
}
