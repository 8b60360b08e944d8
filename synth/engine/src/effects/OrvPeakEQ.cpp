/*
 * Applies two peaking bands in series to a stereo signal and also draws their response. update
 * derives two descriptions from the same settings: ramp targets for the digital filter and analog
 * poles and zeros in peakRoots for curve. process recomputes coefficients only while the ramp is
 * moving, so a new setting is heard only after update has armed it. The four filter lanes hold
 * band 1 left and right, then band 2 left and right.
 */
#include "effects/OrvPeakEQ.h"

#include <cmath>
#include <complex>

namespace {

// The roots of s^2 + 2*a*s + w^2: -a +- sqrt(a^2 - w^2), complex when a < w.
void quadraticRoots(float a, float w, float* out) {
    // Going through a complex root covers both cases: a = 5, w = 3 gives the real roots -1 and -9,
    // while a = 3, w = 5 gives -3 +- 4i.
    const std::complex<float> r = std::sqrt(std::complex<float>(a * a - w * w, 0.0f));
    out[0] = -a + r.real();
    out[1] = r.imag();
    out[2] = -a - r.real();
    out[3] = -r.imag();
}

// Evaluates one band on the imaginary axis. Entries 0..3 are the two poles and 4..7 the two zeros,
// each as real and imaginary part.
float magnitudeRatio(const float* roots, float omega) {
    const std::complex<float> s(0.0f, omega);
    const std::complex<float> p1(roots[0], roots[1]), p2(roots[2], roots[3]);
    const std::complex<float> z1(roots[4], roots[5]), z2(roots[6], roots[7]);
    return std::abs(((s - z1) * (s - z2)) / ((s - p1) * (s - p2)));
}

} // namespace

void OrvPeakEQ::construct() {
    peakRamp.clear();
    peakVolume = 0.0f;
    peakFreq1 = 1000.0f;
    peakFreq2 = 1000.0f;
    peakGain1 = 1.0f;
    peakGain2 = 1.0f;
    peakQuality1 = 3.0f;
    peakQuality2 = 3.0f;
    for (float& r : peakRoots)
        r = 0.0f;
    for (int i = 0; i < 4; ++i)
        y[i] = s1[i] = s2[i] = 0.0f;
    computeCoefficients();
}

void OrvPeakEQ::prepare(float fs) {
    sampleRate = fs;
    peakRamp.setLength(fs, 0.02f);
}

void OrvPeakEQ::update(bool requested) {
    const float fs = sampleRate;
    const float freq[2] = {peakFreq1, peakFreq2};
    const float gain[2] = {peakGain1, peakGain2};
    const float quality[2] = {peakQuality1, peakQuality2};
    for (int k = 0; k < 2; ++k) {
        float f = freq[k];
        // At high rates the unwarped design of a very low band becomes
        // numerically fragile; the filter (not the plot) keeps it above that.
        if (fs > 192000.0f && f < 50.0f)
            f = 50.0f;
        else if (fs > 96000.0f && f < 25.0f)
            f = 25.0f;
        // A quality of 1 would give zero width. setParameter stays just above that, from 0.1 dB
        // (1.012, width 0.023) to 6 dB (1.995, width 1.49).
        const float bandwidth = quality[k] - 1.0f / quality[k];
        const float rootG = std::sqrt(gain[k]);
        peakRamp.target[k] = kEffectTwoPi * f / (2.0f * fs);
        // Dividing by the root of the gain makes boost and cut mirror images. With gain 4 the
        // numerator width is 2 * bandwidth and the denominator width bandwidth / 2, a ratio of 4
        // at the centre; with gain 1/4 the two swap.
        peakRamp.target[2 + k] = bandwidth / rootG;

        const float w0 = kEffectTwoPi * freq[k];
        const float a = w0 * bandwidth / (2.0f * rootG);
        quadraticRoots(a, w0, &peakRoots[8 * k]);
        quadraticRoots(gain[k] * a, w0, &peakRoots[8 * k + 4]);
    }
    peakRamp.target[4] = requested ? float(peakVolume) : 0.0f;
    peakRamp.target[5] = requested ? 0.0f : 1.0f;
    peakRamp.target[6] = gain[0];
    peakRamp.target[7] = gain[1];
    peakRamp.arm();
}

void OrvPeakEQ::reset() {
    for (int i = 0; i < 4; ++i)
        y[i] = s1[i] = s2[i] = 0.0f;
    peakRamp.jumpToTarget(0, 4);
    // Filter settings jump to their targets, but the output starts as pure bypass and fades in,
    // because the filter states have just been emptied.
    peakRamp.current[4] = 0.0f;
    peakRamp.current[5] = 1.0f;
    peakRamp.current[6] = peakRamp.target[6];
    peakRamp.current[7] = peakRamp.target[7];
    peakRamp.target[4] = peakVolume;
    peakRamp.target[5] = 0.0f;
    peakRamp.zeroIncrements();
    peakRamp.arm();
    computeCoefficients();
}

// Both polynomials are scaled to a leading 1 and the factors b0 / a0 are collected in outGain
// together with the volume. That saves a multiplication per lane in process. The middle
// coefficient is the same for numerator and denominator, so a1 serves both.
void OrvPeakEQ::computeCoefficients() {
    const float* c = peakRamp.current;
    float sectionGain[2];
    for (int k = 0; k < 2; ++k) {
        const float w = c[k], d = c[2 + k], g = c[6 + k];
        const float w2 = w * w + 1.0f;
        const float b0 = w2 + g * d * w;
        const float b2 = w2 - g * d * w;
        const float a0 = w2 + d * w;
        const float a2 = w2 - d * w;
        const float a1 = 2.0f * (w * w - 1.0f);
        const float invB0 = 1.0f / b0, invA0 = 1.0f / a0;
        for (int lane = 2 * k; lane < 2 * k + 2; ++lane) {
            beta1[lane] = a1 * invB0;
            beta2[lane] = b2 * invB0;
            alpha1[lane] = a1 * invA0;
            alpha2[lane] = a2 * invA0;
        }
        sectionGain[k] = b0 * invA0;
    }
    outGain = sectionGain[0] * sectionGain[1] * c[4];
    bypass = c[5];
}

void OrvPeakEQ::process(OrvFrame4& x) {
    if (peakRamp.rampState == EffectRamp::Started || peakRamp.rampState == EffectRamp::Running) {
        peakRamp.advance();
        computeCoefficients();
    }
    // The second band takes the first band's output from the previous frame. This costs one frame
    // of delay but leaves the four lanes independent of each other within a frame.
    const float u[4] = {x.lane[0], x.lane[1], y[0], y[1]};
    for (int i = 0; i < 4; ++i) {
        const float out = u[i] + s1[i];
        s1[i] = beta1[i] * u[i] - alpha1[i] * out + s2[i];
        s2[i] = beta2[i] * u[i] - alpha2[i] * out;
        y[i] = out;
    }
    const float left = outGain * y[2] + bypass * x.lane[0];
    const float right = outGain * y[3] + bypass * x.lane[1];
    x = OrvFrame4::stereo(left, right);
}

bool OrvPeakEQ::setParameter(int index, float v, const OrvExpTable& exp) {
    switch (index) {
    case 57: peakFreq1 = expHz(exp, 119.5894f * v + 15.4868f); return true;
    // Maps 0..1 to -20..+20 dB, so 0.5 is a gain of 1. The frequencies run from about 20 Hz to 20
    // kHz.
    case 58: peakGain1 = expGainDb(exp, 40.0f * v - 20.0f); return true;
    case 59: peakQuality1 = expGainDb(exp, 5.9f * v + 0.1f); return true;
    case 60: peakFreq2 = expHz(exp, 119.5894f * v + 15.4868f); return true;
    case 61: peakGain2 = expGainDb(exp, 40.0f * v - 20.0f); return true;
    case 62: peakQuality2 = expGainDb(exp, 5.9f * v + 0.1f); return true;
    case 63: peakVolume = expGainDb(exp, 40.0f * v - 20.0f); return true;
    default: return false;
    }
}

void OrvPeakEQ::curve(int32_t* values, int w, int h, const OrvExpTable& exp) const {
    for (int k = 0; k < w; ++k) {
        const float omega = plotOmega(k, w, exp);
        float mag = magnitudeRatio(&peakRoots[0], omega) * magnitudeRatio(&peakRoots[8], omega);
        // Keeps the logarithm finite when a zero falls exactly on the plotted frequency.
        if (mag == 0.0f)
            mag = 1e-7f;
        // The factor is 1 / (2 ln 10), so the height spans 40 dB: a magnitude of 1 gives h / 2, 10
        // gives h and 0.1 gives 0. The volume is not part of the plot.
        values[k] = plotRow((std::log(mag) * 0.21714723f + 0.5f) * float(h), h);
    }
}
