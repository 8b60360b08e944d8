/*
 * Mixes a stereo signal with a copy read from a short, moving delay and feeds part of the result
 * back into the delay line. setParameter only stores values; update turns them into LFO settings,
 * delay range and ramp targets, and process glides towards those frame by frame. prepare has to
 * run before process because the smoothing coefficients and the delay range depend on the sample
 * rate. After destroy the line is empty and process leaves its input untouched.
 */
#include "effects/OrvFlanger.h"

#include <algorithm>
#include <cmath>

// The fourth power spends most of the travel on slow rates: v = 0 gives 1 / 35.0875 = 0.029 Hz, v
// = 0.5 gives about 0.45 Hz and v = 1 gives 1 / 0.04375 = 22.9 Hz.
float OrvFlanger::rateHz(float v) {
    const float u = 1.0f - v;
    return 1.0f / (u * u * u * u * 35.04375f + 0.04375f);
}

void OrvFlanger::construct() {
    flangerRamp.clear();
    flangerDepth = 0.0f;
    flangerStatic = 0;
    flangerDryWet = 0.0f;
    flangerInvert = 0;
    flangerMod[0] = flangerMod[1] = 0.0f;
    flangerOut[0] = flangerOut[1] = 0.0f;
    flangerCenter = 0.0f;
    flangerDelay[0] = flangerDelay[1] = 0.0f;
    flangerFbLow[0] = flangerFbLow[1] = 0.0f;
    smoothCoeff = splitCoeff = 0.0f;
    flangerSweep = 0.0f;
    flangerFbBoost = 1.511886f;
    flangerLine.assign(2 * kLineFrames, 0.0f);
    flangerWrite = 0;
}

void OrvFlanger::destroy() { std::vector<float>().swap(flangerLine); }

void OrvFlanger::clearLine() { std::fill(flangerLine.begin(), flangerLine.end(), 0.0f); }

void OrvFlanger::geometry() {
    const float d = flangerDepth, fs = sampleRate;
    if (flangerStatic) {
        flangerCenter = ((4.248f * d + 1.644f) * 6.6902f - 9.1847f) * 0.5f * 5.12e-4f * fs;
        flangerSweep = 0.0f;
    } else {
        flangerCenter = ((1.784f * d + 2.42f) * 6.6902f - 9.1847f) * 0.5f * 5.12e-4f * fs;
        flangerSweep = (flangerCenter - 0.00021775342f * fs) * 2.0f;
    }
}

void OrvFlanger::prepare(float fs) {
    sampleRate = fs;
    flangerLfo.setSampleRate(fs);
    flangerRamp.setLength(fs, 0.02f);
    if (flangerLine.empty())
        flangerLine.assign(2 * kLineFrames, 0.0f);
    clearLine();
    smoothCoeff = 6.283f / fs * 2.3f;
    splitCoeff = 6.283f / fs * 146.83238f;
    geometry();
}

void OrvFlanger::update(bool requested, const OrvExpTable& exp) {
    flangerLfo.setRate(exp, rateHz(flangerRate), flangerSync != 0);
    geometry();
    // The LFO phase has a period of 2, so the right channel's offset is kept in 0..2: a rotate of
    // 0.5 gives 0, while both 0 and 1 give half a period. One subtraction in process is then
    // enough to wrap it.
    const float r = flangerRotate;
    flangerRotateOffset = r >= 0.5f ? 2.0f * r - 1.0f : 2.0f * r + 1.0f;

    const float mix = flangerDryWet;
    flangerRamp.target[0] = 0.12589253f * float(flangerColor);
    flangerRamp.target[1] = (1.0f - mix) * 1.2589254f;
    flangerRamp.target[2] = mix * 1.2589254f * (flangerInvert ? -1.0f : 1.0f);
    flangerRamp.target[3] = requested ? 0.0f : 1.0f;
    flangerRamp.target[4] = requested ? 1.0f : 0.0f;
    flangerRamp.arm();
}

void OrvFlanger::reset() {
    clearLine();
    flangerFbLow[0] = flangerFbLow[1] = 0.0f;
    // Starts from the plain input with the effect silent, then fades over to the effect, so the
    // emptied line causes no jump.
    flangerRamp.jumpToTarget(0, 3);
    flangerRamp.current[3] = 1.0f;
    for (int i = 4; i < 8; ++i)
        flangerRamp.current[i] = 0.0f;
    flangerRamp.target[3] = 0.0f;
    flangerRamp.target[4] = 1.0f;
    flangerRamp.zeroIncrements();
    flangerRamp.arm();
}

void OrvFlanger::process(OrvFrame4& x) {
    if (flangerLine.empty())
        return;
    flangerRamp.advance();
    const float* c = flangerRamp.current;
    const float fb = c[0], gDry = c[1], gWet = c[2], bypass = c[3], level = c[4];

    const float t = flangerLfo.advance(1);
    float t2 = t + flangerRotateOffset;
    if (t2 > 1.0f)
        t2 -= 2.0f;
    flangerMod[0] = (std::fabs(t) - 0.5f) * flangerSweep;
    flangerMod[1] = (std::fabs(t2) - 0.5f) * flangerSweep;

    float w[2];
    for (int ch = 0; ch < 2; ++ch) {
        flangerDelay[ch] += smoothCoeff * (flangerCenter + flangerMod[ch] - flangerDelay[ch]);
        // The previous output is split near 147 Hz. Highs return with a factor of 1 + 1.511886 =
        // 2.51, about 8 dB more feedback than the lows.
        const float high = flangerOut[ch] - flangerFbLow[ch];
        flangerFbLow[ch] += splitCoeff * high;
        w[ch] = (flangerOut[ch] + flangerFbBoost * high) * fb + x.lane[ch];
    }
    constexpr int mask = kLineFrames - 1;
    flangerLine[2 * flangerWrite] = w[0];
    flangerLine[2 * flangerWrite + 1] = w[1];
    float out[2];
    for (int ch = 0; ch < 2; ++ch) {
        const float delay = flangerDelay[ch];
        const float whole = std::floor(delay);
        const int i = int(whole);
        const float f = delay - whole;
        // The write position moves downwards, so older frames lie at higher indices. Masking needs
        // kLineFrames to be a power of two. The fraction blends two neighbours: a delay of 10.25
        // takes 0.75 of frame 10 and 0.25 of frame 11.
        const float a = flangerLine[2 * ((flangerWrite + i) & mask) + ch];
        const float b = flangerLine[2 * ((flangerWrite + i + 1) & mask) + ch];
        const float wet = a * (1.0f - f) + b * f;
        flangerOut[ch] = wet * gWet + w[ch] * gDry;
        out[ch] = x.lane[ch] * bypass + flangerOut[ch] * level;
    }
    flangerWrite = (flangerWrite - 1) & mask;
    x = OrvFrame4::stereo(out[0], out[1]);
}

float OrvFlanger::lamp() { return lfoLampValue(flangerLfo, flangerLfo.advance(0) > 0.0f); }

bool OrvFlanger::setParameter(int index, float v) {
    switch (index) {
    case 80: flangerRate = v; return true;
    case 81: flangerStatic = uint8_t(v > 0.5f); return true;
    case 82: flangerDepth = v; return true;
    case 83: flangerColor = v; return true;
    case 84: flangerRotate = (v + 50.0f) / 100.0f; return true;
    case 85: flangerSync = uint8_t(v > 0.5f); return true;
    case 86: flangerInvert = uint8_t(v > 0.5f); return true;
    case 87: flangerDryWet = v; return true;
    default: return false;
    }
}

std::string OrvFlanger::rateText(const OrvExpTable& exp) const {
    return formatTempoValueNarrow(flangerLfo, exp, flangerLfo.rateNote);
}
