#pragma once
// EffectRamp moves a group of four (or two groups, eight) floats in straight
// lines from their current values to new targets. Every effect of the output
// chain keeps its gains and coefficients in one, and the engine's own output
// levels use one too.
//
// Who does what:
// - An effect's update writes `target` and arms the ramp (`arm`).
// - The control tick (every 44 samples) starts, counts and ends the ramp
//   (`tick`); it reports the tick at which a switch of the effect settles.
// - The per-sample step adds `increment` to `current` (`advance`); the
//   increments are 0 whenever no ramp runs.

#include <cstdint>

class EffectRamp {
public:
    static constexpr int kMaxLanes = 8;

    // Ramp states as the control tick leaves them.
    enum State : int32_t {
        Idle = 0,
        Armed = 1,      // new targets are ready
        Started = 2,    // the ramp began in this tick
        Running = 3,
        Ended = 4,      // the ramp (or a switch without movement) settled in this tick
    };

    explicit EffectRamp(int groups = 1) : lanes(groups == 2 ? 8 : 4) { clear(); }

    int laneCount() const { return lanes; }

    // Every field 0; the lane count stays.
    void clear();

    // Ramp length: N = max(1, int(seconds * fs / 44 + 0.5)) control ticks.
    void setLength(float sampleRate, float seconds);

    void arm() {
        startRamp = 1;
        rampState = Armed;
    }

    // increment = (target - current) * rampRate per lane; a lane that would
    // move less than 1e-15 squared per sample jumps to its target. Returns the
    // sum of the squared increments (0 when nothing moves).
    double start();

    // current = target, increments 0, no ramp running.
    void complete();

    // One control tick. Returns true at the tick in which the ramp settles:
    // either it was started without anything to move, or its last tick ran.
    bool tick();

    // One sample.
    void advance() {
        for (int i = 0; i < kMaxLanes; ++i)
            current[i] += increment[i];
    }

    // Lanes [first, first + count) of current jump to their targets.
    void jumpToTarget(int first, int count);
    void zeroIncrements();

    alignas(16) float current[kMaxLanes];
    alignas(16) float increment[kMaxLanes];
    alignas(16) float target[kMaxLanes];
    uint8_t startRamp = 0;
    uint8_t ramping = 0;
    int32_t countdown = 0;
    int32_t rampTicks = 0;
    float rampRate = 0.0f;
    int32_t rampState = Idle;

private:
    int lanes;
};
