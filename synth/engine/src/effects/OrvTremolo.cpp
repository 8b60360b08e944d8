/*
 * Switches a gain between full and a lower level by comparing an oscillator with a threshold, and
 * smooths the edges with a one-pole follower. update derives the threshold, low level and edge
 * speeds from the parameters, process advances the oscillator by one sample per frame, and a ramp
 * crossfades with the dry input. After prepare, update must run again, since the oscillator's step
 * is recomputed in setRate.
 */
#include "effects/OrvTremolo.h"

#include <algorithm>

void OrvTremolo::construct() {
    tremoloRate = 0.0f;
    tremoloIntensity = 0.0f;
    tremoloSync = 0;
    tremoloStereo = 0;
    tremoloPulseWidth = 0.0f;
    tremoloAttack = 0.0f;
    tremoloDecay = 0.0f;
    tremoloRamp.clear();
    tremoloMaxCoeff = tremoloOmega = tremoloThreshold = tremoloLow = 0.0f;
    tremoloStereoOn = 0;
    tremoloAttackCoeff = tremoloDecayCoeff = tremoloGain = 0.0f;
}

void OrvTremolo::computeCoefficients() {
    const float rate = tremoloRate;
    // The speed scales with the rate, so edges keep their proportion to the cycle until the cap,
    // which corresponds to 150 Hz.
    tremoloAttackCoeff = std::min(tremoloMaxCoeff, rate * float(tremoloAttack) * tremoloOmega);
    tremoloDecayCoeff = std::min(tremoloMaxCoeff, rate * float(tremoloDecay) * tremoloOmega);
}

void OrvTremolo::prepare(float fs) {
    tremoloLfo.setSampleRate(fs);
    tremoloRamp.setLength(fs, 0.02f);
    tremoloOmega = 6.283f / fs;
    tremoloMaxCoeff = 150.0f * tremoloOmega;
    computeCoefficients();
}

void OrvTremolo::update(bool requested, const OrvExpTable& exp) {
    computeCoefficients();
    tremoloLfo.setRate(exp, tremoloRate, tremoloSync != 0);
    tremoloLow = 1.0f - float(tremoloIntensity);
    // The phase runs from -1 to 1 and the threshold from -0.8 to 0.8, so both levels occur in a
    // cycle. A width of 0.5 splits it evenly; 1 gives full gain 90 percent of the time.
    tremoloThreshold = 1.6f * float(tremoloPulseWidth) - 0.8f;
    tremoloStereoOn = tremoloStereo;

    // Only the mix is ramped: a change that keeps its targets needs no ramp.
    const float bypass = requested ? 0.0f : 1.0f;
    const float level = requested ? 1.0f : 0.0f;
    if (tremoloRamp.target[0] != bypass || tremoloRamp.target[1] != level) {
        tremoloRamp.target[0] = bypass;
        tremoloRamp.target[1] = level;
        tremoloRamp.arm();
    }
}

void OrvTremolo::reset() {
    tremoloRamp.current[0] = 1.0f;
    tremoloRamp.current[1] = 0.0f;
    // These match what update sets for a requested effect, so a following update does not restart
    // the fade.
    tremoloRamp.target[0] = 0.0f;
    tremoloRamp.target[1] = 1.0f;
    tremoloRamp.zeroIncrements();
    tremoloGain = 0.0f;
    tremoloRamp.arm();
}

void OrvTremolo::process(OrvFrame4& x) {
    tremoloRamp.advance();
    const float b = tremoloRamp.current[0], e = tremoloRamp.current[1];
    const float t = tremoloLfo.advance(1);
    float aim = 1.0f, c = tremoloAttackCoeff;
    if (t - tremoloThreshold > 0.0f) {
        aim = tremoloLow;
        c = tremoloDecayCoeff;
    }
    // The tiny offset keeps the smoother out of the denormal range.
    tremoloGain = tremoloGain + 1e-12f + (aim - tremoloGain) * c;
    const float gR = tremoloGain;
    // Mirrors the right gain within the range from tremoloLow to 1: with a low of 0.2 and a right
    // gain of 0.9 the left gets 0.3.
    const float gL = tremoloStereoOn ? 1.0f + tremoloLow - tremoloGain : tremoloGain;
    x = OrvFrame4::stereo(x.lane[0] * (gL * e + b), x.lane[1] * (gR * e + b));
}

float OrvTremolo::lamp() {
    // Advancing by 0 reads the phase without moving the oscillator that process uses.
    return lfoLampValue(tremoloLfo, tremoloLfo.advance(0) - tremoloThreshold < 0.0f);
}

bool OrvTremolo::setParameter(int index, float v, const OrvExpTable& exp) {
    switch (index) {
    case 89: tremoloRate = expHz(exp, 84.0f * v - 60.0f); return true;
    case 90: tremoloIntensity = v; return true;
    case 91: tremoloSync = uint8_t(v > 0.5f); return true;
    case 92: tremoloStereo = uint8_t(v > 0.5f); return true;
    case 93: tremoloPulseWidth = v; return true;
    case 94: tremoloAttack = exp(1200.0f + 5.0f * (60.0f - 95.0f * v)); return true;
    case 95: tremoloDecay = exp(1200.0f + 5.0f * (60.0f - 95.0f * v)); return true;
    default: return false;
    }
}

std::string OrvTremolo::rateText(const OrvExpTable& exp) const {
    return formatTempoValueNarrow(tremoloLfo, exp, tremoloLfo.rateNote);
}
