#pragma once
// What the two nonlinear effects (Overdrive and Tube Amp) share: the shaping
// curves and the four-times oversampling around them.
//
// Shaping curves are 256-entry tables of (value, slope) pairs read by linear
// interpolation. Outside 0..255 the index is held for the entry but not for
// the fraction, so a curve continues along the slope of its end entry
// instead of clipping hard. The curves live in one shared array, built once
// for the whole program; a slot number names each curve: slot 0 is the
// Overdrive's soft clipper, slots 18 and 19 the two halves of the Tube Amp's
// phase-splitter stage and slot 20 its push-pull output stage. The other
// slot numbers carry no curve and give no table.
//
// Oversampling: three extra points between input samples by Catmull-Rom
// interpolation, and a 16-tap decimator built from the same cubic kernel.

#include <algorithm>
#include <cstdint>

struct OrvShapeEntry {
    float value;
    float slope;
};

class OrvShapingTables {
public:
    static constexpr int kSlots = 58;
    static constexpr int kEntries = 256;

    // The shared tables; built on the first call (thread-safe), which the
    // effect chain makes when it is constructed, before audio runs.
    static const OrvShapingTables& get();

    // The curve of a slot, or nullptr for a slot without one.
    const OrvShapeEntry* slot(int n) const;

private:
    OrvShapingTables();
    OrvShapeEntry curves[4][kEntries];
};

// Linear interpolation in a curve at a (fractional) index; see above for
// indices outside 0..255. A NaN index reads entry 0 and stays NaN.
inline float orvShape(const OrvShapeEntry* curve, float index) {
    // max(0, NaN) is 0, so the entry read is always within the table.
    const float held = std::min(255.0f, std::max(0.0f, index));
    const int i = int(held);
    return curve[i].value + curve[i].slope * (index - float(i));
}

// One Catmull-Rom weight for x in [0, 1): taps -2, -1, 0 and 1 weigh the
// newest to the oldest of four samples when interpolating between the two
// middle ones; any other tap weighs 0.
float catmullRomWeight(int tap, float x);

// Weights of the four-times oversampling, computed once.
struct OrvOversampling {
    // up[j][k]: weight of input sample x(n - k) for point j = 0..3, which
    // lies at t = (j + 1) / 4 between x(n-2) and x(n-1); point 3 is x(n-1).
    float up[4][4];
    // down[m - 1] = h(m) = 0.25 K(m / 4), m = 1..16, for the m-th newest
    // oversampled value. The taps sum to 1.
    float down[16];

    static const OrvOversampling& get();

private:
    OrvOversampling();
};
