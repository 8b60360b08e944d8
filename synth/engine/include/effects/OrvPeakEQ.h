#pragma once
// Peak EQ: two peaking (bell) filters in series on both channels, then an
// output volume. Each bell is the bilinear transform (no pre-warping) of the
// analog section (s^2 + G*D*w*s + w^2) / (s^2 + D*w*s + w^2), normalised so
// that its numerator starts with 1, with the section gains moved to the output.
//
// Both bands and both channels run as one four-lane section: lanes 0 and 1
// are band 1 (left, right), lanes 2 and 3 band 2. Band 2 takes band 1's
// outputs of the previous sample, so the EQ delays the signal by one sample.
// While a parameter glides, the coefficients are recomputed every sample from
// the ramped frequency, damping and gains, which keeps sweeps smooth.

#include <cstdint>

#include "effects/EffectCommon.h"
#include "effects/EffectRamp.h"

class OrvPeakEQ {
public:
    static constexpr uint32_t kBit = OrvEffectBit::peakEQ;

    // Parameters in engine units (written by the parameter updater).
    OrvRelaxed<float> peakVolume{0.0f};
    OrvRelaxed<float> peakFreq1{1000.0f};
    OrvRelaxed<float> peakGain1{1.0f};
    OrvRelaxed<float> peakQuality1{3.0f};
    OrvRelaxed<float> peakFreq2{1000.0f};
    OrvRelaxed<float> peakGain2{1.0f};
    OrvRelaxed<float> peakQuality2{3.0f};

    // Analog poles and zeros per band for the plot, radians per second:
    // pole 1, pole 2, zero 1, zero 2, each (real, imaginary).
    float peakRoots[16] = {};

    // Group A: W1, W2, D1, D2. Group B: volume, bypass, G1, G2.
    EffectRamp peakRamp{2};

    void construct();
    void prepare(float fs);
    // Targets and plot roots from the parameters; arms the ramp.
    void update(bool requested);
    // Clears the filters and fades in from the unprocessed signal.
    void reset();
    // The control tick at which the ramp settled.
    void settled() { computeCoefficients(); }
    void process(OrvFrame4& x);

    // Converts parameter 57..63 into its member; false for other indices.
    bool setParameter(int index, float v, const OrvExpTable& exp);

    // Magnitude curve for the editor, w points from 20 Hz to 20 kHz (log
    // axis), +-20 dB over the height h.
    void curve(int32_t* values, int w, int h, const OrvExpTable& exp) const;

private:
    void computeCoefficients();

    float sampleRate = 44100.0f;
    float beta1[4] = {}, beta2[4] = {}, alpha1[4] = {}, alpha2[4] = {};
    float outGain = 0.0f, bypass = 0.0f;
    float y[4] = {}, s1[4] = {}, s2[4] = {};
};
