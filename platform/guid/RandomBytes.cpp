/*
 * Fills a buffer through getrandom, looping because one call may deliver fewer bytes than asked,
 * and takes the rest from a seeded generator when a call yields nothing.
 */
#include "guid/RandomBytes.h"

#include <sys/random.h>

#include <chrono>
#include <mutex>
#include <random>

namespace platform::guid {

void fillRandom(uint8_t* buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = getrandom(buffer + done, count - done, 0);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    if (done == count)
        return;
    // The engine is shared by all threads, so its state advances only under the lock.
    static std::mutex mutex;
    static std::mt19937_64 engine(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                  uint64_t(std::random_device{}()));
    std::lock_guard<std::mutex> lock(mutex);
    for (; done < count; ++done)
        buffer[done] = uint8_t(engine());
}

} // namespace platform::guid
