#pragma once
// Small helpers shared by the engine's source files.

#include <algorithm>
#include <cstdint>

#include "OrvAudio.h"

namespace OrvAudioDetail {

constexpr float kPeakFloor = 1e-8f;

// Envelope points and keys become table indices: keep them inside the tables
// whatever the parameter mirror holds.
inline int32_t clampPoint(int32_t p) { return std::clamp(p, 0, OrvAudio::kEnvPoints - 1); }
inline int32_t clampKey(int32_t k) { return std::clamp(k, 0, 127); }
inline float clampPitch(float p) {
    if (!(p > 0.0f)) return 0.0f;  // NaN counts as the bottom
    return p > 127.0f ? 127.0f : p;
}

// The last breakpoint of envelope k as an index (points beyond 31 do not exist).
inline int32_t lastPointIndex(int32_t last) { return std::min(last, OrvAudio::kEnvPoints - 1); }

// floor() as an integer for values well inside the int32 range.
inline int32_t floorToInt(float x) {
    int32_t i = static_cast<int32_t>(x);
    return i - (static_cast<float>(i) > x ? 1 : 0);
}

}  // namespace OrvAudioDetail
