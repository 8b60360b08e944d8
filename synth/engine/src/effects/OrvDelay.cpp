/*
 * Stereo delay with four modulated taps that cross to the opposite side and feed back, so echoes
 * bounce between left and right. update() turns the stored parameters into ramp targets and,
 * through retune(), into tap positions and LFO steps. controlTick() advances the LFOs and sets a
 * per-sample glide for each tap; process() follows that glide, writes filtered input plus feedback
 * and mixes the taps. prepare() has to allocate the line first, since process() passes the signal
 * through untouched while frames is 0.
 */
#include "effects/OrvDelay.h"

#include <algorithm>
#include <cmath>

namespace {

// Cross-mixing of the taps: taps 0 and 1 read the left column, 2 and 3 the
// right one; each output takes mostly the other side.
constexpr float kLeftGain[4] = {0.0f, 0.05f, 1.0f, 0.95f};
constexpr float kRightGain[4] = {1.0f, 0.95f, 0.0f, 0.05f};

// In seconds, as targets() multiplies the depth by the sample rate. The maximum is the minimum
// times e^5, which parameter 113 reaches at v = 100.
constexpr float kMinDepth = 0.000185f, kMaxDepth = 0.027456f;

float mixLaw(float x) { return x * (1.828f - 0.828f * x); }

} // namespace

// Snaps a 0..100 value to a power of two, stretched by 4/3 or 3/2 where that is closer. For v =
// 50, g = -2.472, k = -3 and rho = 0.528, giving 2^-4 * 1.5 = 0.09375.
float OrvDelay::noteValue(float v) {
    const float g = 0.08344f * v - 6.644f;
    // Adding 100 before the cast keeps the operand positive, so truncation acts as floor(g + 0.3)
    // even though g goes down to -6.644.
    const int k = int(g + 100.3f) - 100;
    const float rho = g - float(k);
    float n = std::exp2(float(k - 1));
    if (rho > 0.37f)
        n *= 1.5f;
    else if (rho > 0.03999999f)
        n *= 1.3333334f;
    return n;
}

void OrvDelay::construct() {
    delayRamp.clear();
    destroy();
}

void OrvDelay::destroy() {
    std::vector<float>().swap(line);
    frames = 0;
    writePosition = clearPosition = 0;
}

void OrvDelay::prepare(float fs) {
    sampleRate = fs;
    glideRate = 25.0f / fs;
    delayRamp.setLength(fs, 0.02f);
    // The smallest power of two above 1.62 seconds of frames, so that process() can wrap positions
    // with a mask. At 48 kHz, 77760 frames become 131072.
    frames = int32_t(2) << int(std::floor(std::log2(1.62 * double(fs))));
    std::vector<float>(size_t(frames) * 2, 0.0f).swap(line);
    writePosition = 0;
    clearPosition = frames;
}

float OrvDelay::feedbackGain() const {
    const float s = strength, phi = feedbackAmount;
    if (float(depth) == 0.0f && phi == 0.0f && s > 0.0f)
        return s;
    // Strength bends the feedback through an exponent: 0 leaves it alone, +1 raises 0.5 to about
    // 0.94 and -1 lowers it to about 0.13.
    const float e = 1.0f - 0.7f * s;
    return std::pow(phi, e * e);
}

void OrvDelay::retune() {
    const float fs = sampleRate;
    // A whole number of samples, kept far inside int range whatever the time.
    const float samples = std::min(timeInUse * fs + 0.5f, float(1 << 30));
    const float d = float(int32_t(samples));
    const float diff = diffusion;
    const float f = lfoHz;
    // An LFO cycle is 4 phase units long and the steps are taken once per control tick, counted
    // here as 44 samples.
    const float perTick = 4.0f * f / (fs / 44.0f);
    float ratio[4];
    if (!syncDelays) {
        const float r[4] = {1.0f - 0.294822f * diff, 1.0f + 0.593571f * diff, 1.0f, 1.0f + diff};
        const float spread[4] = {1.029f, 0.917f, 0.972f, 1.091f};
        for (int k = 0; k < 4; ++k) {
            ratio[k] = r[k];
            lfoStep[k] = perTick * spread[k];
        }
    } else {
        const float r[4] = {1.0f - 0.5f * diff, 1.0f + 0.5f * diff, 1.0f, 1.0f + diff};
        for (int k = 0; k < 4; ++k) {
            ratio[k] = r[k];
            if (!tempoSync)
                lfoStep[k] = perTick;
        }
        const float rounded = std::exp2(std::round(std::log2(f)));
        halfRoundedHz = rounded * 0.5f;
        roundedIncrement = 4.0f * rounded / (fs / 44.0f);
    }
    // Every tap stays inside the line however far time and diffusion reach.
    const float lo = depthInSamples, hi = float(frames - 1) - depthInSamples;
    // Keeping a distance of depthInSamples from both ends leaves room for the full LFO swing. The
    // max() keeps the bounds ordered, as std::clamp requires, even when no line is allocated and
    // hi is negative.
    for (int k = 0; k < 4; ++k)
        base[k] = std::clamp(ratio[k] * d, lo, std::max(lo, hi));
}

void OrvDelay::targets(bool requested, const OrvExpTable& exp) {
    const float s = strength;
    float ds = float(depth) * exp(1200.0f + 199.31567f * s);
    if (ds < kMinDepth)
        ds = 0.0f;
    else if (ds > kMaxDepth)
        ds = kMaxDepth;
    // Has to be set before retune(), which takes its tap limits from it.
    depthInSamples = ds * sampleRate;
    // A synchronised time is set by the block-start tempo step.
    if (!tempoSync)
        timeInUse = freeTime;
    retune();
    for (int k = 1; k < 4; ++k)
        lfoPhase[k] = lfoPhase[0];
    cutHigh = std::min(0.99f, 6.283f * float(highCutHz) / sampleRate);
    cutLow = std::min(0.99f, 6.283f * float(lowCutHz) / sampleRate);

    const float iota = float(int32_t(polarity));
    const float w = dryWet;
    // Negative strength scales the mix down, to fully dry at -1. Positive strength lifts a mix
    // below one half, but no further than 0.5: w = 0.2 with s = 0.4 gives 0.4.
    float wm = w;
    if (s <= 0.0f)
        wm = w * (s + 1.0f);
    else if (w < 0.5f)
        wm = std::min(0.5f, w + 0.5f * s);
    // The tap gains of each output add up to 2, so the factor 0.5 brings the sum of the taps back
    // to unity.
    delayRamp.target[0] = iota * 0.5f * feedbackGain();
    delayRamp.target[1] = requested ? iota * 0.5f * mixLaw(wm) : 0.0f;
    delayRamp.target[2] = requested ? mixLaw(1.0f - wm) : 1.0f;
    delayRamp.target[3] = 1.0f;
    delayRamp.arm();
}

void OrvDelay::update(bool requested, const OrvExpTable& exp) { targets(requested, exp); }

// Starts from silence without a click: the taps jump straight to their base positions, while wet
// level and line input ramp up from 0. The line itself is not zeroed here, so old echoes have to
// be cleared beforehand.
void OrvDelay::restart(const OrvExpTable& exp) {
    targets(true, exp);
    for (int k = 0; k < 4; ++k) {
        current[k] = base[k];
        step[k] = 0.0f;
        lfoPhase[k] = 0.0f;
    }
    previous[0] = previous[1] = 0.0f;
    highState[0] = highState[1] = lowState[0] = lowState[1] = 0.0f;
    writePosition = 0;
    delayRamp.current[0] = delayRamp.target[0];
    delayRamp.current[1] = 0.0f;
    delayRamp.current[2] = 1.0f;
    delayRamp.current[3] = 0.0f;
    delayRamp.zeroIncrements();
    delayRamp.arm();
}

void OrvDelay::reset(const OrvExpTable& exp) { restart(exp); }

void OrvDelay::followTempo(float factor, float timeScale, bool playing, double positionBeats) {
    if (syncDelays && !tempoSync)
        return;
    if (syncDelays && tempoSync) {
        if (playing) {
            // Locks the LFOs to the song position while playing. At beat 0, y has the fraction
            // 0.5, so the phase is 1 and the triangle stands at its peak.
            const double y = positionBeats * double(halfRoundedHz) + 100.5;
            const float phase = float(4.0 * (y - std::floor(y)) - 1.0);
            for (float& p : lfoPhase)
                p = phase;
        }
        for (float& s : lfoStep)
            s = factor * roundedIncrement;
    }
    if (tempoSync) {
        const float change = factor - float(tempoApplied);
        // Ignores factor changes up to about 0.0083. The value 1000 that setParameter() stores in
        // tempoApplied lies far from a normal factor and so forces a recalculation.
        if (change * change > 6.9e-5f) {
            timeInUse = float(noteTime) * timeScale;
            tempoApplied = factor;
            retune();
        }
    }
}

void OrvDelay::controlTick() {
    for (int k = 0; k < 4; ++k) {
        lfoPhase[k] += lfoStep[k];
        if (lfoPhase[k] >= 3.0f)
            lfoPhase[k] -= 4.0f;
        // The phase runs from -1 to 3, and folding it at 1 gives a triangle between -1 and 1.
        const float triangle = std::min(2.0f - lfoPhase[k], lfoPhase[k]);
        step[k] = (base[k] + depthInSamples * triangle - current[k]) * glideRate;
    }
}

void OrvDelay::process(OrvFrame4& x) {
    if (frames == 0)
        return;
    delayRamp.advance();
    const float c0 = delayRamp.current[0], c1 = delayRamp.current[1], c2 = delayRamp.current[2],
                c3 = delayRamp.current[3];
    const int32_t mask = frames - 1;
    for (int k = 0; k < 4; ++k)
        current[k] += step[k];

    for (int ch = 0; ch < 2; ++ch) {
        const float u = c3 * x.lane[ch] + c0 * previous[ch];
        const float high = highState[ch];
        // The first low-pass sets the high cut; subtracting the second one, which runs on its
        // output, removes the lows. Both are read before their update.
        line[2 * size_t(writePosition) + ch] = high - lowState[ch];
        highState[ch] += cutHigh * (u - high);
        lowState[ch] += cutLow * (high - lowState[ch]);
    }
    float y[4];
    for (int k = 0; k < 4; ++k) {
        const float whole = std::floor(current[k]);
        const float f = current[k] - whole;
        const int32_t i = int32_t(whole);
        const int ch = k < 2 ? 0 : 1;
        // Interpolates between neighbouring frames: a delay of 100.25 takes 0.75 of the frame 100
        // back and 0.25 of the one 101 back. This frame is already written, so a delay of 0 works.
        const float a = line[2 * size_t((writePosition - i) & mask) + ch];
        const float b = line[2 * size_t((writePosition - i - 1) & mask) + ch];
        y[k] = a + (b - a) * f;
    }
    writePosition = (writePosition + 1) & mask;
    float out[2] = {0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
        out[0] += kLeftGain[k] * y[k];
        out[1] += kRightGain[k] * y[k];
    }
    previous[0] = out[0];
    previous[1] = out[1];
    x = OrvFrame4::stereo(c2 * x.lane[0] + c1 * out[0], c2 * x.lane[1] + c1 * out[1]);
}

bool OrvDelay::clearSlice() { return clearStereoFrames(line, clearPosition, frames, kClearFramesPerSample); }

bool OrvDelay::setParameter(int index, float v, const OrvExpTable& exp) {
    switch (index) {
    case 111:
        noteTime = noteValue(std::clamp(v, 0.0f, 100.0f));
        if (!tempoSync)
            freeTime = std::pow(10.0f, (0.5017f * v - 46.02f) / 20.0f);
        tempoApplied = 1000.0f;
        return true;
    case 112: diffusion = 0.01f * v; return true;
    case 113: depth = v > 0.0f ? kMinDepth * std::exp(0.05f * v) : 0.0f; return true;
    case 114: feedbackAmount = 0.01f * v; return true;
    case 115: highCutHz = expHz(exp, 0.8f * v + 40.0f); return true;
    case 116: lowCutHz = expHz(exp, 1.2f * v); return true;
    case 117: polarity = v >= 0.5f ? -1 : 1; return true;
    case 119: dryWet = 0.01f * v; return true;
    case 120: lfoHz = expHz(exp, 0.8f * v - 60.0f); return true;
    case 121: syncDelays = v >= 0.5f ? 1 : 0; return true;
    case 122:
        if (v < 0.5f) {
            // Leaving tempo sync carries the note value over as the free time.
            if (tempoSync)
                freeTime = float(noteTime);
            tempoSync = 0;
        } else {
            tempoSync = 1;
        }
        tempoApplied = 1000.0f;
        return true;
    default: return false;
    }
}

bool OrvDelay::memoryIsZero() const {
    return std::all_of(line.begin(), line.end(), [](float v) { return v == 0.0f; });
}
