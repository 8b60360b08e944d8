#pragma once
// The per-sample kernel of the voice loop: one sample of up to eight voices
// side by side, one voice per lane (layout: OrvAudioVoiceLanes.h).
//
// W is the vector width in lanes: 4 for the SSE2 build, 8 for the AVX2 build,
// which also reads the wave tables with the processor's gather instruction.
// Each lane computes exactly what the scalar reference (OrvAudio_Synth.cpp)
// computes for its voice, operation for operation and in the same order, so
// the two agree bit for bit; no multiply-add is contracted.
//
// This header is compiled once per instruction set: the SSE2 build includes
// it plainly, the AVX2 build inside a target region. Everything here has
// internal linkage so that the two builds never merge at link time.

#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "OrvAudio.h"

namespace OrvAudioDetail {
namespace {

// Inlined even in unoptimised builds, where a call per vector operation
// would make the debug render many times slower than it need be.
#define ORV_LANE_INLINE __attribute__((always_inline)) inline

template <int W>
struct LaneVectors;
template <>
struct LaneVectors<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef int32_t I __attribute__((vector_size(16)));
};
template <>
struct LaneVectors<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef int32_t I __attribute__((vector_size(32)));
};

template <int W>
struct LaneKernel {
    using F = typename LaneVectors<W>::F;
    using I = typename LaneVectors<W>::I;
    using Group = OrvAudioVoiceLanes::Group;

    ORV_LANE_INLINE static F load(const float* p) {
        F r;
        std::memcpy(&r, p, sizeof r);
        return r;
    }
    ORV_LANE_INLINE static I loadInt(const int32_t* p) {
        I r;
        std::memcpy(&r, p, sizeof r);
        return r;
    }
    ORV_LANE_INLINE static void store(float* p, F v) { std::memcpy(p, &v, sizeof v); }
    ORV_LANE_INLINE static F splat(float x) { return F{} + x; }
    // A float from memory in every lane, loaded straight into the vector.
    ORV_LANE_INLINE static F broadcast(const float* p) {
        if constexpr (W == 8) return (F)_mm256_broadcast_ss(p);
        else return (F)_mm_load1_ps(p);
    }

    // Subtract 128 from every lane that reached 128.
    ORV_LANE_INLINE static F wrap128(F x) { return x - (F)((x >= splat(128.0f)) & (I)splat(128.0f)); }

    // floor() per lane as integers, and the fraction left over. Truncation
    // corrected downwards, as the scalar form does it.
    ORV_LANE_INLINE static I floorLanes(F p, F& frac) {
        I i = __builtin_convertvector(p, I);
        i += __builtin_convertvector(i, F) > p;  // -1 where truncation rounded up
        frac = p - __builtin_convertvector(i, F);
        return i;
    }

    // The (value, slope) pairs at float index at[l] of base: one 64-bit load
    // per lane, then values and slopes split apart.
    // The (value, slope) pairs at float index at[l] of base: one 64-bit load
    // per lane, then values and slopes split apart.
    ORV_LANE_INLINE static void readPairs(const float* base, I at, F& value, F& slope) {
        alignas(32) int32_t ix[W];
        std::memcpy(ix, &at, sizeof ix);
        const auto two = [&](int l, int m) {
            const __m128d lo = _mm_load_sd(reinterpret_cast<const double*>(base + ix[l]));
            return _mm_castpd_ps(_mm_loadh_pd(lo, reinterpret_cast<const double*>(base + ix[m])));
        };
        if constexpr (W == 8) {
            // Lanes (0, 1, 4, 5) and (2, 3, 6, 7), so that the split within
            // each half of the register puts them back in order.
            const __m256 p = _mm256_insertf128_ps(_mm256_castps128_ps256(two(0, 1)), two(4, 5), 1);
            const __m256 q = _mm256_insertf128_ps(_mm256_castps128_ps256(two(2, 3)), two(6, 7), 1);
            value = (F)_mm256_shuffle_ps(p, q, 0x88);
            slope = (F)_mm256_shuffle_ps(p, q, 0xDD);
        } else {
            const __m128 p = two(0, 1), q = two(2, 3);
            value = (F)_mm_shuffle_ps(p, q, 0x88);
            slope = (F)_mm_shuffle_ps(p, q, 0xDD);
        }
    }

    // One sample of the lanes lane0 .. lane0 + W - 1 of group g; the first n
    // of them are voices, whose contributions are added to (sumL, sumR) in
    // voice order. The three switches are template arguments so that a source
    // that is off costs nothing.
    template <bool kSaturator, bool kFilter, bool kInput>
    ORV_LANE_INLINE static void step(const OrvAudio& a, Group& g, int l0, int n, float noise,
                                                    float& sumL, float& sumR) {
        // 1. Phases and gains (rows 6 and 7).
        F ph[8];
        for (int k = 0; k < 8; ++k) ph[k] = wrap128(load(&g.phase[k][l0]) + load(&g.phaseStep[k][l0]));
        F mod[12];
        for (int j = 0; j < 12; ++j) mod[j] = load(&g.modIn[j][l0]);

        // 2. Oscillators, 4. amplitudes and sources.
        F amp[8];
        for (int k = 0; k < 8; ++k) amp[k] = load(&g.amp[k][l0]) + load(&g.ampStep[k][l0]);
        F src[10] = {};
        for (int k = 0; k < 6; ++k) {
            F t;
            const I i = floorLanes(ph[k] + mod[k], t);
            const I at = loadInt(&g.tableOffset[k][l0]) + ((i & (OrvAudio::kWavePoints - 1)) << 1);
            F value, slope;
            readPairs(a.waveTables, at, value, slope);
            src[k] = (value + slope * t) * amp[k];
        }

        // 3. Saturator X on its input plus the noise.
        if constexpr (kSaturator) {
            F x = mod[OrvAudio::ColX] + noise;
            x = x < splat(a.satUpper) ? x : splat(a.satUpper);
            x = x > splat(a.satLower) ? x : splat(a.satLower);
            const F c = x < splat(0.0f) ? splat(a.satQuadNeg) : splat(0.0f);
            src[OrvAudio::RowX] = (((c + a.satQuad) * x + a.satLinear) * x) * amp[6];
        }

        // 5. Filter Z: four cells, all from the state before this sample.
        F zLow[4], zBand[4], zOut[4];
        if constexpr (kFilter) {
            const F link[2] = {load(&g.zOut[1][l0]), load(&g.zOut[3][l0])};
            for (int c = 0; c < 4; ++c) {
                const F in = mod[OrvAudio::ColZ1 + c / 2];
                const F fc = amp[7] * a.zCutoffScale[c];
                const F f = fc < splat(a.zCutoffMax[c]) ? fc : splat(a.zCutoffMax[c]);
                F low = load(&g.zLow[c][l0]), band = load(&g.zBand[c][l0]);
                const F high = in * a.zInGain[c] + link[c / 2] * a.zFeedback[c] - a.zDamping[c] * band - low;
                band += f * high;
                low += f * band;
                zLow[c] = low;
                zBand[c] = band;
                zOut[c] = low * a.zLowMix[c] + band * a.zBandMix[c] + high * a.zHighMix[c];
            }
            src[OrvAudio::RowZ1] = zOut[0] * a.zOutGain[0] + zOut[1] * a.zOutGain[1];
            src[OrvAudio::RowZ2] = zOut[2] * a.zOutGain[2] + zOut[3] * a.zOutGain[3];
        }

        // 6. Input In at the modulated delay: (left, right) and their sum.
        F inL{}, inR{}, mono{};
        if constexpr (kInput) {
            F t;
            const I i = floorLanes(mod[OrvAudio::ColInDelay] + a.inputBaseDelay, t);
            const I r = (I{} + a.ringPos) - i;
            constexpr int32_t kRingMask = OrvAudio::kInputRingFrames - 1;
            F aL, aR, bL, bR;
            readPairs(&a.inputRing[0][0], (r & kRingMask) << 1, aL, aR);
            readPairs(&a.inputRing[0][0], ((r - 1) & kRingMask) << 1, bL, bR);
            inL = aL + (bL - aL) * t;
            inR = aR + (bR - aR) * t;
            mono = inL + inR;
        }

        // 7. Matrix: per destination the sources summed as a tree,
        // ((A + B) + (C + D)) + ((E + F) + X), then + (Z1 + Z2), then + In.
        F sum[12];
#pragma GCC unroll 12
        for (int j = 0; j < 12; ++j) {
            const auto p = [&](int r) { return src[r] * broadcast(&a.matrixCurrent[r][j]); };
            F tail = p(4) + p(5);
            if constexpr (kSaturator) tail = tail + p(OrvAudio::RowX);
            F s = ((p(0) + p(1)) + (p(2) + p(3))) + tail;
            if constexpr (kFilter) s = s + (p(OrvAudio::RowZ1) + p(OrvAudio::RowZ2));
            if constexpr (kInput) {
                const F in = j == OrvAudio::ColOutL ? inL : j == OrvAudio::ColOutR ? inR : mono;
                s = s + in * broadcast(&a.matrixCurrent[OrvAudio::RowIn][j]);
            }
            sum[j] = s;
        }

        // 8. State for the next sample. (Stored together at the end: the
        // compiler schedules this form better than stores as values appear.)
        for (int k = 0; k < 8; ++k) store(&g.phase[k][l0], ph[k]);
        for (int k = 0; k < 8; ++k) store(&g.amp[k][l0], amp[k]);
        if constexpr (kFilter) {
            for (int c = 0; c < 4; ++c) {
                store(&g.zLow[c][l0], zLow[c]);
                store(&g.zBand[c][l0], zBand[c]);
                store(&g.zOut[c][l0], zOut[c]);
            }
        }
        for (int j = 0; j < 12; ++j) store(&g.modIn[j][l0], sum[j]);

        // 9. Contributions, added in voice order.
        const F outL = sum[OrvAudio::ColOutL] * ph[6];
        const F outR = sum[OrvAudio::ColOutR] * ph[7];
        const int lanes = n == W ? W : n;  // the full case unrolled
        for (int l = 0; l < lanes; ++l) {
            sumL += outL[l];
            sumR += outR[l];
        }
    }

    template <bool kSaturator, bool kFilter, bool kInput>
    static void voices(const OrvAudio& a, Group* groups, int32_t count, float noise, float& sumL, float& sumR) {
        // Local sums: the compiler need not fear that they alias the lanes.
        float l = sumL, r = sumR;
        for (int32_t first = 0; first < count; first += W) {
            Group& g = groups[first / OrvAudioVoiceLanes::kLanes];
            const int n = count - first < W ? count - first : W;
            if constexpr (W == 8) {
                // A last group of up to four voices takes half the work.
                if (n <= 4) {
                    LaneKernel<4>::template step<kSaturator, kFilter, kInput>(a, g, 0, n, noise, l, r);
                    continue;
                }
            }
            step<kSaturator, kFilter, kInput>(a, g, first % OrvAudioVoiceLanes::kLanes, n, noise, l, r);
        }
        sumL = l;
        sumR = r;
    }

    // One sample of the first `count` voices held in `groups`.
    static void run(const OrvAudio& a, Group* groups, int32_t count, float noise, bool hasInput, float& sumL,
                    float& sumR) {
        const int mode = (a.saturatorActive ? 1 : 0) | (a.filterActive ? 2 : 0) | (hasInput && a.inputActive ? 4 : 0);
        switch (mode) {
        case 0: voices<false, false, false>(a, groups, count, noise, sumL, sumR); break;
        case 1: voices<true, false, false>(a, groups, count, noise, sumL, sumR); break;
        case 2: voices<false, true, false>(a, groups, count, noise, sumL, sumR); break;
        case 3: voices<true, true, false>(a, groups, count, noise, sumL, sumR); break;
        case 4: voices<false, false, true>(a, groups, count, noise, sumL, sumR); break;
        case 5: voices<true, false, true>(a, groups, count, noise, sumL, sumR); break;
        case 6: voices<false, true, true>(a, groups, count, noise, sumL, sumR); break;
        default: voices<true, true, true>(a, groups, count, noise, sumL, sumR); break;
        }
    }
};

#undef ORV_LANE_INLINE

}  // namespace
}  // namespace OrvAudioDetail
