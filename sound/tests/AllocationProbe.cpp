/*
 * Replaces the global allocation operators with ones built on malloc and free that record requests
 * while a probe is alive. The counters are shared by the whole process and zeroed by each new
 * probe, so probes must not overlap: the first one destroyed stops tracking for both.
 */
#include "AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_tracking{false};
std::atomic<size_t> g_largest{0};
std::atomic<size_t> g_count{0};

// Records the request before malloc is tried, so a huge size counts even when the allocation
// fails.
void* allocate(size_t size)
{
    if (g_tracking.load(std::memory_order_relaxed)) {
        g_count.fetch_add(1, std::memory_order_relaxed);
        size_t seen = g_largest.load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop ends once this size is stored or another
        // thread has stored one at least as large.
        while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc(0) may return null, which would look like a failure.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace SoundTest {

AllocationProbe::AllocationProbe()
{
    g_largest = 0;
    g_count = 0;
    g_tracking = true;
}

AllocationProbe::~AllocationProbe()
{
    g_tracking = false;
}

size_t AllocationProbe::largest() const
{
    return g_largest.load();
}

} // namespace SoundTest

size_t SoundTest::AllocationProbe::count() const
{
    return g_count.load();
}
