// The AVX2 build of the render's voice loop: the lane kernel eight voices
// wide (four for a last group of up to four voices). Compiled for
// AVX2 inside this file only; synthesizeLanes calls it only on processors
// that have AVX2. Multiply-adds stay separate (no FMA), so the results equal
// the SSE2 build's and the scalar reference's bit for bit.

#include "OrvAudioVoiceLoop.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "OrvAudio.h"

// Only the code below the includes of the standard and engine headers is
// built for AVX2, so no inline function shared with the other builds is
// emitted with AVX2 instructions in it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "OrvAudioKernel.h"

namespace OrvAudioDetail {

void synthesizeLanesAvx2(const OrvAudio& a, const LaneConstants& k, LaneGroup* groups, int32_t count, float noise,
                         bool hasInput, float& sumL, float& sumR) {
    LaneKernel<8>::run(a, k, groups, count, noise, hasInput, sumL, sumR);
}

} // namespace OrvAudioDetail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
