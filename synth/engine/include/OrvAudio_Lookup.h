#pragma once
// Linear lookup into the engine's exponential table (pitchTable): 2401 pairs
// (value, slope) with value[i] = 2^(i/60 - 20). One step is 1/60 octave, so
//   T(1200 + 9.965784 d)      is the gain of d decibels,
//   T(5 n + 1381.8816)        is the frequency in Hz of MIDI note n,
//   T(1200 + 60 log2 g)       is g.
// The control-value code below reads levels and frequencies only through it.

#include <cmath>
#include <cstdint>

namespace OrvControl {

inline constexpr int kPitchTableSize = 2401;

// A view of the table; `pairs` points at 2 x 2401 interleaved floats.
struct ExpLookup {
    const float* pairs = nullptr;

    // Index below 0 gives 0, index 2400 or more the last entry.
    float operator()(double x) const {
        const double fi = std::floor(x);
        if (fi < 0.0) return 0.0f;
        if (fi >= kPitchTableSize - 1) return pairs[2 * (kPitchTableSize - 1)];
        const int i = static_cast<int>(fi);
        return pairs[2 * i] + static_cast<float>(x - fi) * pairs[2 * i + 1];
    }
};

} // namespace OrvControl
