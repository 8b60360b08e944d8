#pragma once
// EffectRamp: the linear ramp that moves a group of values (four or eight
// floats) from where they stand to new targets over a whole number of control
// ticks of 44 samples. The effects use one for their coefficients and mix
// gains; the engine uses one for its input, dry and wet levels.
//
// Protocol: an update writes `target` and raises `startRamp` (rampState 1).
// The next control tick computes the per-sample increments; the per-sample
// step adds `increment` to `current`; after `rampTicks` ticks the ramp
// completes with `current` set exactly to `target`.

#include <cstdint>

namespace ZV::DSP {

template <int Lanes>
struct EffectRampT {
    static_assert(Lanes % 4 == 0, "ramps move whole groups of four lanes");
    static constexpr int kLanes = Lanes;

    enum State : int32_t { kIdle = 0, kArmed = 1, kStarted = 2, kRunning = 3, kEnded = 4 };

    alignas(16) float current[Lanes] = {};
    alignas(16) float increment[Lanes] = {};
    alignas(16) float target[Lanes] = {};
    uint8_t startRamp = 0;
    uint8_t ramping = 0;
    int32_t countdown = 0;
    int32_t rampTicks = 0;
    float rampRate = 0.0f;   // 1 / (rampTicks * 44)
    int32_t rampState = kIdle;

    // Ramp length from a time in seconds: max(1, int(seconds * fs / 44 + 0.5)).
    void setLength(float sampleRate, double seconds) {
        int32_t n = static_cast<int32_t>(seconds * sampleRate / 44.0 + 0.5);
        rampTicks = n < 1 ? 1 : n;
        rampRate = 1.0f / static_cast<float>(rampTicks * 44);
    }

    // Increments towards the targets; a lane whose squared increment is below
    // 1e-15 jumps to its target instead. Returns the sum of the squared
    // increments (0 when nothing moves).
    double start() {
        double sum = 0.0;
        for (int i = 0; i < Lanes; ++i) {
            float inc = (target[i] - current[i]) * rampRate;
            double sq = static_cast<double>(inc) * static_cast<double>(inc);
            if (sq < 1e-15) {
                increment[i] = 0.0f;
                current[i] = target[i];
            } else {
                increment[i] = inc;
                sum += sq;
            }
        }
        return sum;
    }

    void complete() {
        for (int i = 0; i < Lanes; ++i) {
            current[i] = target[i];
            increment[i] = 0.0f;
        }
        ramping = 0;
    }

    // Once per sample, whether or not a ramp runs (the increments are 0 then).
    void step() {
        for (int i = 0; i < Lanes; ++i) current[i] += increment[i];
    }

    // The control tick. Returns true when the ramp has just ended (or had
    // nothing to move): the moment an effect's on/off switch settles.
    bool controlTick() {
        if (startRamp) {
            startRamp = 0;
            rampState = kStarted;
            if (start() > 0.0) {
                countdown = rampTicks;
                ramping = 1;
                return false;
            }
            rampState = kEnded;
            return true;
        }
        if (ramping) {
            if (--countdown <= 0) {
                complete();
                rampState = kEnded;
                return true;
            }
        }
        if (rampState == kEnded) rampState = kIdle;
        else if (rampState == kStarted) rampState = kRunning;
        return false;
    }

    void clear() { *this = EffectRampT(); }
};

using EffectRamp = EffectRampT<4>;
using EffectRamp8 = EffectRampT<8>;

}  // namespace ZV::DSP
