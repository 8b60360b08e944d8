/*
 * Runs a low and a high shelf as one second-order filter and crossfades the result with the dry
 * input. setParameter stores values, update turns them into roots and ramp targets, and process
 * steps the ramp once per frame before filtering. prepare has to come before update, which needs
 * the sample rate, and update before reset, which reuses its gain factor. curve plots from the
 * analogue roots that update leaves in shelfRoots.
 */
#include "effects/OrvShelfEQ.h"

#include <cmath>

void OrvShelfEQ::construct() {
    shelfRamp.clear();
    shelfLowGain = 1.0f;
    shelfHighGain = 1.0f;
    shelfVolume = 0.0f;
    shelfLowFreq = 0.0f;
    shelfHighFreq = 0.0f;
    shelfGainFactor = 0.0f;
    for (float& r : shelfRoots)
        r = 0.0f;
    for (int i = 0; i < 4; ++i)
        s1[i] = s2[i] = 0.0f;
}

void OrvShelfEQ::prepare(float fs) {
    sampleRate = fs;
    shelfRamp.setLength(fs, 0.02f);
}

void OrvShelfEQ::update(bool requested) {
    const float fL = shelfLowFreq, gL = shelfLowGain, fH = shelfHighFreq, gH = shelfHighGain;
    const float v = shelfVolume;
    const float rL = std::sqrt(gL), rH = std::sqrt(gH);

    // Each pole and its zero lie a factor of the shelf gain apart, centred on the shelf frequency.
    // With fL = 100 and gL = 4 the pole is at -50 and the zero at -200, so this shelf's gain is 4
    // far below and 1 far above.
    const float lowPole = -fL / rL, lowZero = -fL * rL;
    const float highPole = -fH * rH, highZero = -fH / rH;
    const float roots[4] = {lowPole, highPole, lowZero, highZero};
    for (int i = 0; i < 4; ++i) {
        shelfRoots[2 * i] = roots[i] * kEffectTwoPi;
        shelfRoots[2 * i + 1] = 0.0f;
    }

    const float c = sampleRate * 0.31830987f;
    const float pL = (c + lowPole) / (c - lowPole);
    const float zL = (c + lowZero) / (c - lowZero);
    const float pH = (c + highPole) / (c - highPole);
    const float zH = (c + highZero) / (c - highZero);
    // gH lifts the top end while the band between the shelves stays near 1; the other factors
    // carry the analogue gain through the bilinear transform.
    shelfGainFactor = gH * (c + fL * rL) * (c + fH / rH) / ((c + fL / rL) * (c + fH * rH));

    shelfRamp.target[0] = pL + pH;
    shelfRamp.target[1] = -pL * pH;
    shelfRamp.target[2] = -(zL + zH);
    shelfRamp.target[3] = zL * zH;
    const float gain = requested ? v * shelfGainFactor : 0.0f;
    const float bypass = requested ? 0.0f : 1.0f;
    shelfRamp.target[4] = shelfRamp.target[5] = gain;
    shelfRamp.target[6] = shelfRamp.target[7] = bypass;
    shelfRamp.arm();
}

void OrvShelfEQ::reset() {
    for (int i = 0; i < 4; ++i)
        s1[i] = s2[i] = 0.0f;
    // The coefficients jump, as the cleared filter has no old sound to glide from; the dry-to-wet
    // mix is what fades in.
    shelfRamp.jumpToTarget(0, 4);
    shelfRamp.current[4] = shelfRamp.current[5] = 0.0f;
    shelfRamp.current[6] = shelfRamp.current[7] = 1.0f;
    shelfRamp.target[4] = shelfRamp.target[5] = float(shelfVolume) * shelfGainFactor;
    shelfRamp.target[6] = shelfRamp.target[7] = 0.0f;
    shelfRamp.zeroIncrements();
    shelfRamp.arm();
}

void OrvShelfEQ::process(OrvFrame4& x) {
    shelfRamp.advance();
    const float* c = shelfRamp.current;
    float w[4];
    for (int i = 0; i < 4; ++i) {
        w[i] = x.lane[i] + s1[i];
        s1[i] = c[0] * w[i] + c[2] * x.lane[i] + s2[i];
        s2[i] = c[1] * w[i] + c[3] * x.lane[i];
    }
    const float left = c[4] * w[0] + c[6] * x.lane[0];
    const float right = c[5] * w[1] + c[7] * x.lane[1];
    x = OrvFrame4::stereo(left, right);
}

bool OrvShelfEQ::setParameter(int index, float v, const OrvExpTable& exp) {
    switch (index) {
    case 51: shelfLowFreq = expHz(exp, 67.7263f * v + 27.4868f); return true;
    case 52: shelfLowGain = expGainDb(exp, 40.0f * v - 20.0f); return true;
    case 53: shelfHighFreq = expHz(exp, 67.7263f * v + 55.35f); return true;
    case 54: shelfHighGain = expGainDb(exp, 40.0f * v - 20.0f); return true;
    case 55: shelfVolume = expGainDb(exp, 40.0f * v - 20.0f); return true;
    default: return false;
    }
}

void OrvShelfEQ::curve(int32_t* values, int w, int h, const OrvExpTable& exp) const {
    const float gH = shelfHighGain;
    for (int k = 0; k < w; ++k) {
        const float omega = plotOmega(k, w, exp);
        // Real roots: |j*omega - r| = sqrt(omega^2 + r^2).
        auto dist = [omega](float r) { return std::sqrt(omega * omega + r * r); };
        float mag = gH * dist(shelfRoots[4]) * dist(shelfRoots[6]) / (dist(shelfRoots[0]) * dist(shelfRoots[2]));
        if (mag == 0.0f)
            mag = 1e-7f;
        // 0.21714723 is half of log10(e), so a magnitude of 10 (+20 dB) adds half the height and a
        // magnitude of 1 lands in the middle. The volume is not part of the plot.
        values[k] = plotRow((std::log(mag) * 0.21714723f + 0.5f) * float(h), h);
    }
}
