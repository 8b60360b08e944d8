/*
 * Reads the processor's floating-point control word, sets its flush-to-zero bits for the life of a
 * scope object and writes the saved word back at the end, with one variant for SSE, one for
 * AArch64 and one that does nothing elsewhere.
 */
#include "FloatMode.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace OrvAudioDetail {

#if defined(__SSE__) || defined(__x86_64__)
// MXCSR: 0x8000 flush to zero, 0x0040 denormals are zero.
constexpr uint32_t kFlushBits = 0x8040;

uint64_t currentFloatMode() { return _mm_getcsr(); }

FlushDenormalsScope::FlushDenormalsScope() : saved_(_mm_getcsr()) {
    // OR keeps the caller's rounding and exception bits as they were, so just the two flush bits
    // can change.
    _mm_setcsr(static_cast<uint32_t>(saved_) | kFlushBits);
}
FlushDenormalsScope::~FlushDenormalsScope() { _mm_setcsr(static_cast<uint32_t>(saved_)); }

#elif defined(__aarch64__)
// FPCR bit 24: flush to zero.
uint64_t currentFloatMode() {
    uint64_t v;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(v));
    return v;
}

FlushDenormalsScope::FlushDenormalsScope() : saved_(currentFloatMode()) {
    uint64_t v = saved_ | (uint64_t(1) << 24);
    __asm__ __volatile__("msr fpcr, %0" : : "r"(v));
}
FlushDenormalsScope::~FlushDenormalsScope() { __asm__ __volatile__("msr fpcr, %0" : : "r"(saved_)); }

#else
uint64_t currentFloatMode() { return 0; }
FlushDenormalsScope::FlushDenormalsScope() : saved_(0) {}
FlushDenormalsScope::~FlushDenormalsScope() {}
#endif

}  // namespace OrvAudioDetail
