#pragma once
// The exponential table built as the engine builds it, for tests of the
// control-value functions that read it.

#include "OrvAudio_Lookup.h"

#include <cmath>
#include <vector>

namespace OrvControlTest {

inline const OrvControl::ExpLookup& lookup() {
    static const std::vector<float> pairs = [] {
        std::vector<float> p(2 * OrvControl::kPitchTableSize);
        for (int i = 0; i < OrvControl::kPitchTableSize; ++i)
            p[2 * i] = static_cast<float>(std::pow(2.0, i / 60.0 - 20.0));
        for (int i = 0; i + 1 < OrvControl::kPitchTableSize; ++i) p[2 * i + 1] = p[2 * i + 2] - p[2 * i];
        return p;
    }();
    static const OrvControl::ExpLookup T{pairs.data()};
    return T;
}

} // namespace OrvControlTest
