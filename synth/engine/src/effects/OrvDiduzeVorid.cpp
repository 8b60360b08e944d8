/*
 * Pitch-shifting stereo delay that can also play backwards. Two read heads per channel drift
 * through a circular line at a speed set by the pitch, and overlapping windows fade one head out
 * while the other is heard, so a head can jump back to its start offset unheard. geometry()
 * derives speed, window rate and start offsets, update() passes the levels and speeds to a ramp,
 * and process() moves the heads and feeds their output back. update() has to run before reset(),
 * which copies the speed targets it left in the ramp.
 */
#include "effects/OrvDiduzeVorid.h"

#include <algorithm>
#include <cmath>

namespace {

// Dry/wet law close to an equal-power crossfade: F(0) = 1, F(1) = 0.
float crossfade(float x) { return 0.26795f * x * x - 1.26795f * x + 1.0f; }

// Slightly under one half, so a closing window dips to -0.0001 instead of just touching 0.
// process() needs that dip to mark a head inactive and place it afresh when its window opens
// again.
constexpr float kWindowCentre = 0.4999f;

} // namespace

void OrvDiduzeVorid::construct() {
    psycheRamp.clear();
    mix = 0.5f;
    timeParamMs = 1005.0f;
    reverse = 0;
    detune = 0.0f;
    feedback = 0.5f;
    pitch = 0.0f;
    syncRequested = 0;
    stereo = 1.0f;
    syncOn = 0;
    timeMs = 1005.0f;
    tempoFactor = tempoInverse = 1.0f;
    // Far from a normal tempo factor, so the first comparison with it counts as a change.
    tempoApplied = 1000.0f;
    headSpeed = 0.0f;
    destroy();
}

void OrvDiduzeVorid::destroy() {
    std::vector<float>().swap(line);
    frames = 0;
    writePosition = clearPosition = 0;
}

void OrvDiduzeVorid::prepare(float fs) {
    sampleRate = fs;
    samplesPerMs = fs / 1000.0f;
    fourOverFs = 4.0f / fs;
    psycheRamp.setLength(fs, 0.02f);
    writePosition = 0;
    // A power of two above 6 seconds of frames, as the read and write positions wrap with a mask.
    // At 48 kHz, 288000 becomes 524288.
    frames = int32_t(2) << int(std::floor(std::log2(6.0 * double(fs))));
    std::vector<float>(size_t(frames) * 2, 0.0f).swap(line);
    clearPosition = frames;
}

// Snaps the time to a power of two, or to 4/3 or 3/4 of one when it lies more than a quarter
// octave away. For 700, q = 10.451 and k = 10, so 512 becomes 682.7; 800 rounds up to 1024 and
// becomes 768.
float OrvDiduzeVorid::quantisedTimeMs() const {
    const float q = std::log2(2.0f * float(timeParamMs));
    const float k = std::round(q);
    float t = std::exp2(k - 1.0f);
    if (q - k > 0.25f)
        t *= 4.0f / 3.0f;
    else if (q - k < -0.25f)
        t *= 0.75f;
    return t;
}

void OrvDiduzeVorid::geometry(const OrvExpTable& exp) {
    const float ratio = expHz(exp, float(pitch) + float(detune) - 36.3763f);
    // This is the change in delay per sample. Reading forward at ratio 1 keeps the delay constant,
    // hence 1 - ratio; reading backwards makes it grow by 1 + ratio.
    headSpeed = reverse ? 1.0f + ratio : 1.0f - ratio;
    const float sign = headSpeed >= 0.0f ? 1.0f : -1.0f;
    const float sweep = 500.0f * std::fabs(headSpeed);
    const float times[2] = {timeMs, timeMs * float(stereo)};
    for (int c = 0; c < 2; ++c) {
        // Window cycles per second, at least 0.5 so that a slow or still head gets a cycle of 2
        // seconds at most.
        const float m = std::max(0.5f, sweep / times[c]);
        windowIncrement[c] = fourOverFs * m;
        // Starts half a cycle's drift to one side, so that the delay passes the wanted time at
        // mid-cycle. With speed -1 and 500 ms, m is 1 and the head starts at 1000 ms and drifts to
        // 0 within a second.
        startOffsets[c] = (times[c] - (sweep / m) * sign) * samplesPerMs;
    }
}

void OrvDiduzeVorid::update(bool requested, const OrvExpTable& exp) {
    const float a = mix;
    const float tq = quantisedTimeMs();
    if (!syncOn) {
        timeMs = timeParamMs;
    } else {
        const float change = tempoFactor - tempoApplied;
        if (change * change > 6.9e-5f) {
            timeMs = tq * tempoInverse;
            tempoApplied = tempoFactor;
        }
    }
    // Taken over after the time was chosen above. When sync has just been switched on, the reset
    // tempoApplied lets the next tempo step compute the synchronised time.
    if (uint8_t(syncRequested) != syncOn) {
        syncOn = syncRequested;
        tempoApplied = 1000.0f;
        if (!syncOn)
            timeMs = tq;
    }
    geometry(exp);

    psycheRamp.target[0] = requested ? crossfade(a * a) : 1.0f;
    // Squaring the argument gives both levels about 0.7 at a mix of 0.5.
    psycheRamp.target[1] = requested ? crossfade((1.0f - a) * (1.0f - a)) : 0.0f;
    psycheRamp.target[2] = 0.5f;
    psycheRamp.target[3] = feedback;
    psycheRamp.target[4] = psycheRamp.target[5] = psycheRamp.target[6] = headSpeed;
    psycheRamp.target[7] = requested ? 1.0f : 0.0f;
    psycheRamp.arm();
}

void OrvDiduzeVorid::followTempo(float factor, float timeScale, const OrvExpTable& exp) {
    tempoFactor = factor;
    tempoInverse = timeScale;
    if (!syncOn)
        return;
    const float change = tempoFactor - tempoApplied;
    if (change * change > 6.9e-5f) {
        timeMs = quantisedTimeMs() * tempoInverse;
        tempoApplied = tempoFactor;
        geometry(exp);
    }
}

void OrvDiduzeVorid::restartHeads() {
    for (int k = 0; k < 4; ++k) {
        const float d = startOffsets[k / 2];
        const float whole = std::floor(d);
        headWhole[k] = int32_t(whole);
        headFraction[k] = d - whole;
        headActive[k] = 1;
    }
    windowSign[0] = windowSign[1] = 0.5f;
    windowPhase[0] = windowPhase[1] = 0.0f;
    previous[0] = previous[1] = 0.0f;
    writePosition = 0;
}

void OrvDiduzeVorid::reset() {
    restartHeads();
    psycheRamp.current[0] = 1.0f;
    psycheRamp.current[1] = 0.0f;
    psycheRamp.current[2] = 0.5f;
    psycheRamp.current[3] = feedback;
    for (int i = 4; i < 7; ++i)
        psycheRamp.current[i] = psycheRamp.target[i];
    psycheRamp.current[7] = 0.0f;
    psycheRamp.target[7] = 1.0f;
    psycheRamp.zeroIncrements();
    psycheRamp.arm();
}

void OrvDiduzeVorid::process(OrvFrame4& x) {
    if (frames == 0)
        return;
    psycheRamp.advance();
    const float* c = psycheRamp.current;
    const int32_t mask = frames - 1;

    float window[4];
    for (int ch = 0; ch < 2; ++ch) {
        windowPhase[ch] += windowIncrement[ch];
        if (windowPhase[ch] > 1.0f) {
            windowPhase[ch] -= 2.0f;
            windowSign[ch] = -windowSign[ch];
        }
        // Two parabola halves of opposite sign join into a sine-like curve between -0.5 and 0.5.
        // The channel's two windows use it with opposite signs, so together they stay at 0.9998.
        const float g = (windowPhase[ch] * windowPhase[ch] - 1.0f) * windowSign[ch];
        window[2 * ch] = kWindowCentre + g;
        window[2 * ch + 1] = kWindowCentre - g;
    }
    for (int k = 0; k < 4; ++k) {
        if (window[k] > 0.0f) {
            if (!headActive[k]) {
                headActive[k] = 1;
                // New start offsets are picked up only here, while the head is still almost
                // silent, so a time change causes no jump in the sound.
                const float d = startOffsets[k / 2];
                const float whole = std::floor(d);
                headWhole[k] = int32_t(whole);
                headFraction[k] = d - whole;
            }
        } else {
            headActive[k] = 0;
        }
    }

    const int32_t readFrom = writePosition;
    // With c[2] at 0.5 both sides receive the same average of the two outputs.
    const float fbL = c[3] * ((1.0f - c[2]) * previous[0] + c[2] * previous[1]);
    const float fbR = c[3] * ((1.0f - c[2]) * previous[1] + c[2] * previous[0]);
    writePosition = (writePosition + 1) & mask;
    line[2 * size_t(writePosition)] = fbL + c[7] * x.lane[0];
    line[2 * size_t(writePosition) + 1] = fbR + c[7] * x.lane[1];

    const float speeds[4] = {c[4], c[5], c[6], c[6]};
    float y[4];
    for (int k = 0; k < 4; ++k) {
        float f = headFraction[k] + speeds[k];
        // floor() also borrows correctly for negative speeds: a fraction of 0.2 with speed -0.5
        // gives -0.3, so the whole part drops by 1 and the fraction becomes 0.7.
        const float carry = std::floor(f);
        headWhole[k] += int32_t(carry);
        f -= carry;
        headFraction[k] = f;
        const int ch = k / 2;
        const int32_t at = (readFrom - headWhole[k]) & mask;
        const float a = line[2 * size_t(at) + ch];
        const float b = line[2 * size_t((at - 1) & mask) + ch];
        y[k] = a + (b - a) * f;
    }
    previous[0] = std::max(window[0], 0.0f) * y[0] + std::max(window[1], 0.0f) * y[1];
    previous[1] = std::max(window[2], 0.0f) * y[2] + std::max(window[3], 0.0f) * y[3];
    x = OrvFrame4::stereo(c[0] * x.lane[0] + c[1] * previous[0], c[0] * x.lane[1] + c[1] * previous[1]);
}

bool OrvDiduzeVorid::clearSlice() { return clearStereoFrames(line, clearPosition, frames, kClearFramesPerSample); }

bool OrvDiduzeVorid::setParameter(int index, float v) {
    switch (index) {
    case 102: mix = v; return true;
    case 103: timeParamMs = 10.0f + 1990.0f * std::clamp(v, 0.0f, 1.0f); return true;
    case 104: reverse = uint8_t(v > 0.5f); return true;
    case 105: detune = v / 100.0f; return true;
    case 106: feedback = v; return true;
    // Rounded to whole steps and limited to -12..12.
    case 108: pitch = float(clampedIndex(std::round(v) + 12.0f, 0, 24) - 12); return true;
    case 109: syncRequested = uint8_t(v > 0.5f); return true;
    // Shortens the right channel's time only, down to half at v = 1.
    case 110: stereo = 1.0f - 0.5f * std::clamp(v, 0.0f, 1.0f); return true;
    default: return false;
    }
}

bool OrvDiduzeVorid::memoryIsZero() const {
    return std::all_of(line.begin(), line.end(), [](float v) { return v == 0.0f; });
}
