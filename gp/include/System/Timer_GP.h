// High-resolution timer on the monotonic clock.
//
// Ticks are nanoseconds of the monotonic clock. Differences are kept in 64
// bits: at this rate a 32-bit difference would wrap after about two seconds.
#pragma once

#include <cstdint>

namespace ZV::GP {

class Timer {
public:
    int64_t start();
    int64_t stop();
    int64_t startTicks() const { return startTicks_; }
    int64_t stopTicks() const { return stopTicks_; }

    static int64_t now();
    // b minus a.
    static int64_t difference(int64_t a, int64_t b) { return b - a; }
    static uint32_t ticksPerSecond();
    static int64_t ticksToMs(int64_t ticks);
    static int64_t elapsedMs(int64_t a, int64_t b);

private:
    int64_t startTicks_ = 0;
    int64_t stopTicks_ = 0;
};

} // namespace ZV::GP
