#include "System/Timer_GP.h"

#include <chrono>

namespace ZV::GP {

static_assert(std::chrono::steady_clock::is_steady);

int64_t Timer::now()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t Timer::start() { return startTicks_ = now(); }

int64_t Timer::stop() { return stopTicks_ = now(); }

uint32_t Timer::ticksPerSecond() { return 1000000000u; }

// The product is formed in 128 bits: ticks of a long-running clock times 1000
// would overflow 64 bits after about three months of uptime.
int64_t Timer::ticksToMs(int64_t ticks)
{
    return static_cast<int64_t>(static_cast<__int128>(ticks) * 1000 / ticksPerSecond());
}

int64_t Timer::elapsedMs(int64_t a, int64_t b) { return ticksToMs(b - a); }

} // namespace ZV::GP
