/*
 * A malloc hook adds to a thread-local tally while that thread's flag is raised. The constructor
 * zeroes the tally and raises the flag and the destructor lowers it, so counters nested on one
 * thread would disturb each other.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>

// Weak, so the program links without the sanitizer runtime and the address is then null.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                          void (*freeHook)(const volatile void*))
    __attribute__((weak));

namespace {

thread_local bool counting = false;
thread_local uint64_t allocations = 0;

void onMalloc(const volatile void*, std::size_t) {
    if (counting) ++allocations;
}
void onFree(const volatile void*) {}

bool installed() {
    // The static initializer installs the hooks only once.
    static const bool ok = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                           __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return ok;
}

}  // namespace

bool AllocationCounter::available() { return installed(); }

AllocationCounter::AllocationCounter() {
    installed();
    allocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter() { counting = false; }

uint64_t AllocationCounter::count() const { return allocations; }
