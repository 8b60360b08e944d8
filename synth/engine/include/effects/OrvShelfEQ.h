#pragma once
// Shelving EQ: a first-order low shelf and a first-order high shelf, merged
// into one second-order section per channel, then an output volume. Both
// shelves are analog first-order designs mapped by the bilinear transform
// without pre-warping; the section gain k makes the digital response equal
// the low-shelf gain at 0 Hz and the high-shelf gain at half the sample rate.
//
// Unlike the Peak EQ, the ramp glides the digital coefficients themselves,
// which are computed once per parameter change.

#include <cstdint>

#include "effects/EffectCommon.h"
#include "effects/EffectRamp.h"

class OrvShelfEQ {
public:
    static constexpr uint32_t kBit = OrvEffectBit::shelfEQ;

    OrvRelaxed<float> shelfVolume{0.0f};
    OrvRelaxed<float> shelfLowFreq{0.0f};
    OrvRelaxed<float> shelfLowGain{1.0f};
    OrvRelaxed<float> shelfHighFreq{0.0f};
    OrvRelaxed<float> shelfHighGain{1.0f};
    float shelfGainFactor = 0.0f;

    // Analog roots for the plot, radians per second: low pole, high pole,
    // low zero, high zero, each (real, imaginary = 0).
    float shelfRoots[8] = {};

    // Group A: c1 = pL + pH, c2 = -pL*pH, c3 = -(zL + zH), c4 = zL*zH.
    // Group B: gain left, gain right, bypass left, bypass right.
    EffectRamp shelfRamp{2};

    void construct();
    void prepare(float fs);
    void update(bool requested);
    void reset();
    void process(OrvFrame4& x);

    bool setParameter(int index, float v, const OrvExpTable& exp);
    void curve(int32_t* values, int w, int h, const OrvExpTable& exp) const;

private:
    float sampleRate = 44100.0f;
    float s1[4] = {}, s2[4] = {};
};
