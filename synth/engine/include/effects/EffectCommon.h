#pragma once
// Small pieces every effect of the output chain shares: the stereo frame the
// chain passes from effect to effect, the effect bits, a relaxed cross-thread
// value for parameters, and helpers over the engine's exponential table.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "OrvAudio_Lookup.h"

// One stereo sample as the chain carries it: (left, right, left, right).
// Effects that run two filters per channel use lanes 2 and 3 for the second.
struct alignas(16) OrvFrame4 {
    float lane[4];

    static OrvFrame4 stereo(float left, float right) { return OrvFrame4{{left, right, left, right}}; }
    float left() const { return lane[0]; }
    float right() const { return lane[1]; }
};

// Effect bits in chain order, plus the Cabinet's Air section and the
// "memory still being cleared" marks of the three long delay lines.
struct OrvEffectBit {
    static constexpr uint32_t overdrive = 0x1;
    static constexpr uint32_t tubeAmp = 0x2;
    static constexpr uint32_t cabinet = 0x4;
    static constexpr uint32_t shelfEQ = 0x8;
    static constexpr uint32_t peakEQ = 0x10;
    static constexpr uint32_t talkWah = 0x20;
    static constexpr uint32_t phaser = 0x40;
    static constexpr uint32_t flanger = 0x80;
    static constexpr uint32_t tremolo = 0x100;
    static constexpr uint32_t reverb = 0x200;
    static constexpr uint32_t diduzeVorid = 0x400;
    static constexpr uint32_t delay = 0x800;
    static constexpr uint32_t cabinetAir = 0x1000;
    static constexpr uint32_t clearingReverb = 0x2000;
    static constexpr uint32_t clearingDiduzeVorid = 0x4000;
    static constexpr uint32_t clearingDelay = 0x8000;
    static constexpr uint32_t allEffects = 0xFFF;
};

// A value written by a parameter updater on one thread and read by the audio
// thread at its next control update. Relaxed order is enough: nothing else is
// published through it, and a single atomic store can never be seen torn.
template <class T>
class OrvRelaxed {
public:
    OrvRelaxed(T v = T()) : value(v) {}
    OrvRelaxed(const OrvRelaxed&) = delete;
    OrvRelaxed& operator=(const OrvRelaxed&) = delete;
    operator T() const { return value.load(std::memory_order_relaxed); }
    OrvRelaxed& operator=(T v) {
        value.store(v, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> value;
};

// The engine's exponential table as the effects read it; they never own it.
using OrvExpTable = OrvControl::ExpLookup;

// Frequency in Hz of a (fractional) MIDI note number.
inline float expHz(const OrvExpTable& T, float note) { return T(5.0f * note + 1381.8816f); }
// Linear factor of a level in decibels.
inline float expGainDb(const OrvExpTable& T, float db) { return T(1200.0f + 9.965784f * db); }

// Ramp length in control ticks of 44 samples for a fade of `seconds`.
inline int32_t orvRampTicks(float sampleRate, float seconds) {
    const int32_t n = int32_t(seconds * sampleRate / 44.0f + 0.5f);
    return n < 1 ? 1 : n;
}

// Row of an editor plot: the integer part of y, limited to 0..h-1 (also for
// a y that is not finite).
inline int32_t plotRow(float y, int h) {
    if (!(y >= 0.0f))
        return 0;
    if (y >= float(h - 1))
        return h > 0 ? h - 1 : 0;
    return int32_t(y);
}

// A parameter value turned into an index within [lo, hi]: the integer part,
// with values outside the range (or not a number) held at its ends.
inline int32_t clampedIndex(float v, int32_t lo, int32_t hi) {
    if (!(v >= float(lo)))
        return lo;
    if (v >= float(hi))
        return hi;
    return int32_t(v);
}

inline constexpr float kEffectTwoPi = 6.2831855f;

// Angular frequency of point k of an editor curve w points wide: the centres
// of w equal steps of a logarithmic axis from 20 Hz to 20 kHz.
inline float plotOmega(int k, int w, const OrvExpTable& T) {
    const float note = float(2 * k + 1) * 119.58943f / float(2 * w) + 15.4868f;
    return kEffectTwoPi * expHz(T, note);
}

// One slice of clearing a line of stereo frames: zeroes up to perSample
// frames from position on (never past the end) and advances position.
// Returns true once the whole line is zero.
inline bool clearStereoFrames(std::vector<float>& line, int32_t& position, int32_t frames, int32_t perSample) {
    const int32_t end = std::min(frames, position + perSample);
    if (position < end)
        std::fill(line.begin() + 2 * size_t(position), line.begin() + 2 * size_t(end), 0.0f);
    position = end;
    return position >= frames;
}
