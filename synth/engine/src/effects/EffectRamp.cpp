/*
 * Moves a group of values linearly to their targets. The user sets target and startRamp; the next
 * tick has start work out per-sample increments, later ticks count down, and complete lands
 * exactly on the targets. Adding increment to current is left to the user of the ramp.
 */
#include "effects/EffectRamp.h"

#include "effects/EffectCommon.h"

void EffectRamp::clear() {
    for (int i = 0; i < kMaxLanes; ++i) {
        current[i] = 0.0f;
        increment[i] = 0.0f;
        target[i] = 0.0f;
    }
    startRamp = 0;
    ramping = 0;
    countdown = 0;
    rampTicks = 0;
    rampRate = 0.0f;
    rampState = Idle;
}

void EffectRamp::setLength(float sampleRate, float seconds) {
    rampTicks = orvRampTicks(sampleRate, seconds);
    // A tick stands for 44 samples, so 10 ticks give increments of 1/440 of the distance.
    rampRate = 1.0f / float(rampTicks * 44);
}

double EffectRamp::start() {
    double sum = 0.0;
    for (int i = 0; i < lanes; ++i) {
        const float inc = (target[i] - current[i]) * rampRate;
        const double sq = double(inc) * double(inc);
        // Lanes this close land at once; a sum of 0 tells tick that there is nothing to run.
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

void EffectRamp::complete() {
    for (int i = 0; i < lanes; ++i) {
        current[i] = target[i];
        increment[i] = 0.0f;
    }
    ramping = 0;
}

bool EffectRamp::tick() {
    if (startRamp) {
        startRamp = 0;
        rampState = Started;
        if (start() > 0.0) {
            countdown = rampTicks;
            ramping = 1;
            return false;
        }
        rampState = Ended;
        return true;
    }
    // An idle ramp's countdown rests at 0 instead of running on below it.
    if (countdown > 0 && --countdown == 0) {
        complete();
        rampState = Ended;
        return true;
    }
    // Started and Ended hold until the following tick, so a caller polling once per tick can see
    // both edges.
    if (rampState == Ended)
        rampState = Idle;
    else if (rampState == Started)
        rampState = Running;
    return false;
}

void EffectRamp::jumpToTarget(int first, int count) {
    for (int i = first; i < first + count && i < kMaxLanes; ++i) {
        current[i] = target[i];
        increment[i] = 0.0f;
    }
}

void EffectRamp::zeroIncrements() {
    for (int i = 0; i < kMaxLanes; ++i)
        increment[i] = 0.0f;
}
