/*
 * Records the largest malloc size seen while a probe is alive, through hooks that stay installed
 * and are switched by a flag; the flag and the maximum are shared by all probes.
 */
#include "AllocationProbe.h"

#include <atomic>

// Weak, so the address is null where no sanitizer runtime is linked.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                          void (*freeHook)(const volatile void*))
    __attribute__((weak));

namespace {

std::atomic<bool> probing{false};
std::atomic<std::size_t> largest{0};

void onMalloc(const volatile void*, std::size_t size)
{
    if (!probing.load(std::memory_order_relaxed))
        return;
    std::size_t seen = largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once another thread has stored a larger
    // size.
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
}

void onFree(const volatile void*) {}

// The runtime takes a few hooks and never removes them: install once.
bool installed()
{
    static const bool ok = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                           __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return ok;
}

} // namespace

bool AllocationProbe::available()
{
    return installed();
}

AllocationProbe::AllocationProbe()
{
    installed();
    largest = 0;
    probing = true;
}

AllocationProbe::~AllocationProbe()
{
    probing = false;
}

std::size_t AllocationProbe::largestRequest() const
{
    return largest.load();
}
