#pragma once
// The per-sample kernel of the voice loop: one sample of up to eight voices
// side by side, one voice per lane (layout: OrvAudioVoiceLanes.h).
//
// W is the vector width in lanes: 4 for the SSE2 build, 8 for the AVX2 build.
// The engine's coefficients come pre-spread over the lanes (Constants), so
// the kernel multiplies with them straight from memory.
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
    using Constants = OrvAudioVoiceLanes::Constants;
    using L = OrvAudioVoiceLanes;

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

    // What one sample of a slot (the W lanes from l0 on of one group) feeds
    // into the matrix: the ten sources, the gains and the input.
    struct Sources {
        F src[10];
        F gainL, gainR;
        F inL, inR, mono;
    };

    // A sample runs in three passes over the slots, each storing the state it
    // advances: (1) phases, gains, amplitudes, oscillators and saturator,
    // (2) filter and input, (3) the matrix. Passes 1 and 2 read the matrix
    // sums of the previous sample, pass 3 replaces them. Running a pass over
    // every slot before the next lets the slots' long chains of table reads
    // and filter updates overlap instead of waiting one behind the other.
    template <bool kSaturator>
    ORV_LANE_INLINE static void oscillators(const OrvAudio& a, const Constants& kc, Group& g, int l0, float noise,
                                            Sources& out) {
        // 1. Phases and gains (rows 6 and 7).
        F ph[8];
        for (int k = 0; k < 8; ++k) ph[k] = wrap128(load(&g.phase[k][l0]) + load(&g.phaseStep[k][l0]));
        for (int k = 0; k < 8; ++k) store(&g.phase[k][l0], ph[k]);
        out.gainL = ph[6];
        out.gainR = ph[7];

        // 4. Amplitudes.
        F amp[8];
        for (int k = 0; k < 8; ++k) amp[k] = load(&g.amp[k][l0]) + load(&g.ampStep[k][l0]);
        for (int k = 0; k < 8; ++k) store(&g.amp[k][l0], amp[k]);

        // 2. Oscillators A to F.
        for (int k = 0; k < 6; ++k) {
            F t;
            const I i = floorLanes(ph[k] + load(&g.modIn[k][l0]), t);
            const I at = loadInt(&g.tableOffset[k][l0]) + ((i & (OrvAudio::kWavePoints - 1)) << 1);
            F value, slope;
            readPairs(a.waveTables, at, value, slope);
            out.src[k] = (value + slope * t) * amp[k];
        }

        // 3. Saturator X on its input plus the noise.
        if constexpr (kSaturator) {
            const auto sat = [&](int i) { return load(kc.saturator[i]); };
            F x = load(&g.modIn[OrvAudio::ColX][l0]) + noise;
            x = x < sat(L::kSatUpper) ? x : sat(L::kSatUpper);
            x = x > sat(L::kSatLower) ? x : sat(L::kSatLower);
            const F c = x < splat(0.0f) ? sat(L::kSatQuadNeg) : splat(0.0f);
            out.src[OrvAudio::RowX] = (((c + sat(L::kSatQuad)) * x + sat(L::kSatLinear)) * x) * amp[6];
        }
    }

    template <bool kFilter, bool kInput>
    ORV_LANE_INLINE static void filterAndInput(const OrvAudio& a, const Constants& kc, Group& g, int l0,
                                               Sources& out) {
        // 5. Filter Z: four cells, all from the state before this sample; the
        // Z amplitude (advanced in pass 1) is the cutoff factor.
        if constexpr (kFilter) {
            const F cutoff = load(&g.amp[7][l0]);
            const F link[2] = {load(&g.zOut[1][l0]), load(&g.zOut[3][l0])};
            F zOut[4];
            for (int c = 0; c < 4; ++c) {
                const auto z = [&](int i) { return load(kc.filter[i][c]); };
                const F in = load(&g.modIn[OrvAudio::ColZ1 + c / 2][l0]);
                const F fc = cutoff * z(L::kCutoffScale);
                const F f = fc < z(L::kCutoffMax) ? fc : z(L::kCutoffMax);
                F low = load(&g.zLow[c][l0]), band = load(&g.zBand[c][l0]);
                const F high = in * z(L::kInGain) + link[c / 2] * z(L::kFeedback) - z(L::kDamping) * band - low;
                band += f * high;
                low += f * band;
                zOut[c] = low * z(L::kLowMix) + band * z(L::kBandMix) + high * z(L::kHighMix);
                store(&g.zLow[c][l0], low);
                store(&g.zBand[c][l0], band);
            }
            for (int c = 0; c < 4; ++c) store(&g.zOut[c][l0], zOut[c]);
            const auto gain = [&](int c) { return load(kc.filter[L::kOutGain][c]); };
            out.src[OrvAudio::RowZ1] = zOut[0] * gain(0) + zOut[1] * gain(1);
            out.src[OrvAudio::RowZ2] = zOut[2] * gain(2) + zOut[3] * gain(3);
        }

        // 6. Input In at the modulated delay: (left, right) and their sum.
        if constexpr (kInput) {
            F t;
            const I i = floorLanes(load(&g.modIn[OrvAudio::ColInDelay][l0]) + a.inputBaseDelay, t);
            const I r = (I{} + a.ringPos) - i;
            constexpr int32_t kRingMask = OrvAudio::kInputRingFrames - 1;
            F aL, aR, bL, bR;
            readPairs(&a.inputRing[0][0], (r & kRingMask) << 1, aL, aR);
            readPairs(&a.inputRing[0][0], ((r - 1) & kRingMask) << 1, bL, bR);
            out.inL = aL + (bL - aL) * t;
            out.inR = aR + (bR - aR) * t;
            out.mono = out.inL + out.inR;
        }
    }

    // 7. The matrix, per destination the sources summed as a tree,
    // ((A + B) + (C + D)) + ((E + F) + X), then + (Z1 + Z2), then + In; 8. the
    // sums stored for the next sample; 9. the contributions of the first n
    // lanes added to (sumL, sumR) in voice order.
    template <bool kSaturator, bool kFilter, bool kInput>
    ORV_LANE_INLINE static void mix(const Constants& kc, Group& g, int l0, int n, const Sources& in, float& sumL,
                                    float& sumR) {
        F outL{}, outR{};
#pragma GCC unroll 12
        for (int j = 0; j < 12; ++j) {
            const auto p = [&](int r) { return in.src[r] * load(kc.matrix[r][j]); };
            F tail = p(4) + p(5);
            if constexpr (kSaturator) tail = tail + p(OrvAudio::RowX);
            F s = ((p(0) + p(1)) + (p(2) + p(3))) + tail;
            if constexpr (kFilter) s = s + (p(OrvAudio::RowZ1) + p(OrvAudio::RowZ2));
            if constexpr (kInput) {
                const F x = j == OrvAudio::ColOutL ? in.inL : j == OrvAudio::ColOutR ? in.inR : in.mono;
                s = s + x * load(kc.matrix[OrvAudio::RowIn][j]);
            }
            store(&g.modIn[j][l0], s);
            if (j == OrvAudio::ColOutL) outL = s * in.gainL;
            if (j == OrvAudio::ColOutR) outR = s * in.gainR;
        }
        alignas(32) float cl[W], cr[W];
        store(cl, outL);
        store(cr, outR);
        const int lanes = n == W ? W : n;  // the full case unrolled
        for (int l = 0; l < lanes; ++l) {
            sumL += cl[l];
            sumR += cr[l];
        }
    }

    // One sample of `count` voices from groups[0] lane 0 on.
    template <bool kSaturator, bool kFilter, bool kInput>
    static void voices(const OrvAudio& a, const Constants& kc, Group* groups, int32_t count, float noise,
                       float& sumL, float& sumR) {
        int32_t wide = count;
        if constexpr (W == 8) {
            // A last group of up to four voices takes half the work.
            if (count % 8 != 0 && count % 8 <= 4) wide = count - count % 8;
        }
        constexpr int kSlotsPerGroup = L::kLanes / W;
        const auto group = [&](int32_t s) -> Group& { return groups[s / kSlotsPerGroup]; };
        const auto lane0 = [](int32_t s) { return (s % kSlotsPerGroup) * W; };
        Sources scratch[L::kGroups * kSlotsPerGroup];
        const int32_t slots = (wide + W - 1) / W;
        for (int32_t s = 0; s < slots; ++s) oscillators<kSaturator>(a, kc, group(s), lane0(s), noise, scratch[s]);
        if constexpr (kFilter || kInput)
            for (int32_t s = 0; s < slots; ++s) filterAndInput<kFilter, kInput>(a, kc, group(s), lane0(s), scratch[s]);
        // Local sums: the compiler need not fear that they alias the lanes.
        float l = sumL, r = sumR;
        for (int32_t s = 0; s < slots; ++s) {
            const int n = wide - s * W < W ? wide - s * W : W;
            mix<kSaturator, kFilter, kInput>(kc, group(s), lane0(s), n, scratch[s], l, r);
        }
        if constexpr (W == 8) {
            if (wide < count)
                LaneKernel<4>::template voices<kSaturator, kFilter, kInput>(a, kc, groups + wide / L::kLanes,
                                                                            count - wide, noise, l, r);
        }
        sumL = l;
        sumR = r;
    }

    // One sample of the first `count` voices held in `groups`.
    static void run(const OrvAudio& a, const Constants& kc, Group* groups, int32_t count, float noise, bool hasInput,
                    float& sumL, float& sumR) {
        const int mode = (a.saturatorActive ? 1 : 0) | (a.filterActive ? 2 : 0) | (hasInput && a.inputActive ? 4 : 0);
        switch (mode) {
        case 0: voices<false, false, false>(a, kc, groups, count, noise, sumL, sumR); break;
        case 1: voices<true, false, false>(a, kc, groups, count, noise, sumL, sumR); break;
        case 2: voices<false, true, false>(a, kc, groups, count, noise, sumL, sumR); break;
        case 3: voices<true, true, false>(a, kc, groups, count, noise, sumL, sumR); break;
        case 4: voices<false, false, true>(a, kc, groups, count, noise, sumL, sumR); break;
        case 5: voices<true, false, true>(a, kc, groups, count, noise, sumL, sumR); break;
        case 6: voices<false, true, true>(a, kc, groups, count, noise, sumL, sumR); break;
        default: voices<true, true, true>(a, kc, groups, count, noise, sumL, sumR); break;
        }
    }
};

#undef ORV_LANE_INLINE

}  // namespace
}  // namespace OrvAudioDetail
