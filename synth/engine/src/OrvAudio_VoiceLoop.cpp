// The render's voice loop in two builds of the same kernel, chosen once at
// start-up: the SSE2 baseline every x86-64 processor has, and AVX2, whose
// three-operand instructions and folded unaligned loads make the kernel
// shorter. No multiply-add is contracted in either, so both give the same
// bits as the scalar reference.

#include "OrvAudioKernel.h"

namespace OrvAudioDetail {

namespace {
const bool kHaveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
} // namespace

bool haveAvx2() { return kHaveAvx2; }

void synthesizeVoicesSse2(const OrvAudio& a, OrvAudio::Voice* voices, int32_t count, float noise, bool hasInput,
                          float& sumL, float& sumR) {
    for (int32_t n = 0; n < count; ++n) synthesizeVoiceVector(a, voices[n], noise, hasInput, sumL, sumR);
}

__attribute__((target("avx2"))) void synthesizeVoicesAvx2(const OrvAudio& a, OrvAudio::Voice* voices, int32_t count,
                                                          float noise, bool hasInput, float& sumL, float& sumR) {
    for (int32_t n = 0; n < count; ++n) synthesizeVoiceVector(a, voices[n], noise, hasInput, sumL, sumR);
}

void synthesizeVoices(const OrvAudio& a, OrvAudio::Voice* voices, int32_t count, float noise, bool hasInput,
                      float& sumL, float& sumR) {
    if (kHaveAvx2) synthesizeVoicesAvx2(a, voices, count, noise, hasInput, sumL, sumR);
    else synthesizeVoicesSse2(a, voices, count, noise, hasInput, sumL, sumR);
}

} // namespace OrvAudioDetail
