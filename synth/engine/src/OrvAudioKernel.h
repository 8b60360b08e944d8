#pragma once
// The per-sample kernel of one voice in its vector form, and the helpers it
// shares with the scalar reference form (OrvAudio_Synth.cpp). Kept in a
// header so that the render's voice loop inlines it.
//
// Layout: the voice's phases and gains, amplitudes, matrix sums and filter
// cells are 16-byte aligned groups of four floats, and every matrix row is
// three such groups, so each step below is a handful of 4-lane operations.
// Only the six table reads are per lane.

#include <bit>
#include <cstring>

#include "OrvAudio.h"
#include "OrvAudioInternal.h"

namespace OrvAudioDetail {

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

// floor() per lane, as integers and as the fraction left over.
inline v4i floorLanes(v4 p, v4& frac) {
    v4i i = __builtin_convertvector(p, v4i);               // truncates
    const v4 fi = __builtin_convertvector(i, v4);
    i += fi > p;                                             // -1 where truncation rounded up
    frac = p - __builtin_convertvector(i, v4);
    return i;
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

__attribute__((always_inline)) inline void synthesizeVoiceVector(const OrvAudio& a, OrvAudio::Voice& v, float noise,
                                                                 bool hasInput, float& sumL, float& sumR) {
    // 1. Phases and gains (phase[0..5], gainL, gainR as two vectors).
    const v4 ph0 = wrap128(load(v.phase) + load(v.phaseStep));
    const v4 ph1 = wrap128(load(v.phase + 4) + load(v.phaseStep + 4));
    store(v.phase, ph0);
    store(v.phase + 4, ph1);

    // 2. Oscillators: positions and fractions as vectors, then six reads.
    const v4 mod0 = load(v.modIn), mod1 = load(v.modIn + 4);
    v4 t0, t1;
    const v4i i0 = floorLanes(ph0 + mod0, t0);
    const v4i i1 = floorLanes(ph1 + mod1, t1);  // lanes 2, 3 unused
    const v4i idx0 = (i0 & (OrvAudio::kWavePoints - 1)) * 2;
    const v4i idx1 = (i1 & (OrvAudio::kWavePoints - 1)) * 2;
    const float* const* tab = v.table;
    const v4 val0{tab[0][idx0[0]], tab[1][idx0[1]], tab[2][idx0[2]], tab[3][idx0[3]]};
    const v4 slo0{tab[0][idx0[0] + 1], tab[1][idx0[1] + 1], tab[2][idx0[2] + 1], tab[3][idx0[3] + 1]};
    const v4 val1{tab[4][idx1[0]], tab[5][idx1[1]], 0.0f, 0.0f};
    const v4 slo1{tab[4][idx1[0] + 1], tab[5][idx1[1] + 1], 0.0f, 0.0f};
    const v4 osc0 = val0 + slo0 * t0;
    v4 osc1 = val1 + slo1 * t1;

    // 3. Saturator.
    osc1[2] = a.saturatorActive ? saturate(a, v.modIn[11] + noise) : 0.0f;
    osc1[3] = 0.0f;

    // 4. Amplitudes and sources.
    const v4 amp0 = load(v.amp) + load(v.ampStep);
    const v4 amp1 = load(v.amp + 4) + load(v.ampStep + 4);
    store(v.amp, amp0);
    store(v.amp + 4, amp1);
    const v4 src0 = osc0 * amp0;
    const v4 src1 = osc1 * amp1;

    // Matrix: each source broadcast into its row (three vectors), and the
    // products summed as a tree so that the chain of dependent additions
    // stays short: ((A + B) + (C + D)) + ((E + F) + X), then + (Z1 + Z2),
    // then + In. The scalar reference adds in the same order.
    struct Row {
        v4 a, b, c;
    };
    auto product = [](float x, const float* row) {
        const v4 s = splat(x);
        return Row{s * load(row), s * load(row + 4), s * load(row + 8)};
    };
    auto add = [](Row p, Row q) { return Row{p.a + q.a, p.b + q.b, p.c + q.c}; };
    Row tail = add(product(src1[0], a.matrixCurrent[4]), product(src1[1], a.matrixCurrent[5]));
    if (a.saturatorActive) tail = add(tail, product(src1[2], a.matrixCurrent[OrvAudio::RowX]));
    Row sum = add(add(add(product(src0[0], a.matrixCurrent[0]), product(src0[1], a.matrixCurrent[1])),
                      add(product(src0[2], a.matrixCurrent[2]), product(src0[3], a.matrixCurrent[3]))),
                  tail);

    // 5. Filter: four cells from the state before this sample.
    if (a.filterActive) {
        const v4 in = v4{v.modIn[6], v.modIn[6], v.modIn[7], v.modIn[7]};
        const v4 link = v4{v.zOut[1], v.zOut[1], v.zOut[3], v.zOut[3]};
        const v4 fc = splat(amp1[3]) * load(a.zCutoffScale);
        const v4 fmax = load(a.zCutoffMax);
        const v4 f = fc < fmax ? fc : fmax;
        v4 low = load(v.zLow), band = load(v.zBand);
        const v4 high = in * load(a.zInGain) + link * load(a.zFeedback) - load(a.zDamping) * band - low;
        band += f * high;
        low += f * band;
        const v4 out = low * load(a.zLowMix) + band * load(a.zBandMix) + high * load(a.zHighMix);
        store(v.zLow, low);
        store(v.zBand, band);
        store(v.zOut, out);
        const v4 g = out * load(a.zOutGain);
        sum = add(sum, add(product(g[0] + g[1], a.matrixCurrent[OrvAudio::RowZ1]),
                           product(g[2] + g[3], a.matrixCurrent[OrvAudio::RowZ2])));
    }

    // 6. Input: mono to every column but the outputs, which keep the image.
    if (hasInput && a.inputActive) {
        float inL, inR;
        readInput(a, v, inL, inR);
        const float mono = inL + inR;
        const v4 m = splat(mono);
        const float* row = a.matrixCurrent[OrvAudio::RowIn];
        sum = add(sum, Row{m * load(row), m * load(row + 4), v4{inL, inR, mono, mono} * load(row + 8)});
    }

    // 8. The sums of this sample feed the next.
    store(v.modIn, sum.a);
    store(v.modIn + 4, sum.b);
    store(v.modIn + 8, sum.c);
    const v4 s2 = sum.c;

    // 9. Contribution.
    sumL += s2[0] * ph1[2];
    sumR += s2[1] * ph1[3];
}

// Every active voice for one sample, adding their contributions to (sumL,
// sumR). Two builds of the same kernel: the SSE2 baseline and AVX2 (three-
// operand forms, folded loads); synthesizeVoices takes AVX2 when the
// processor has it. All three agree bit for bit with the scalar reference.
void synthesizeVoicesSse2(const OrvAudio& a, OrvAudio::Voice* voices, int32_t count, float noise, bool hasInput,
                          float& sumL, float& sumR);
void synthesizeVoicesAvx2(const OrvAudio& a, OrvAudio::Voice* voices, int32_t count, float noise, bool hasInput,
                          float& sumL, float& sumR);
bool haveAvx2();
void synthesizeVoices(const OrvAudio& a, OrvAudio::Voice* voices, int32_t count, float noise, bool hasInput,
                      float& sumL, float& sumR);

}  // namespace OrvAudioDetail
