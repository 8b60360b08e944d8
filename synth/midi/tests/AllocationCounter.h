#pragma once
// Counts heap allocations made on the calling thread while a counter is
// alive. It listens through the sanitizer runtime's allocation hooks, so it
// works in the sanitized test builds and reports itself unavailable
// elsewhere.

#include <cstdint>

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    static bool available();
    uint64_t count() const;
};
