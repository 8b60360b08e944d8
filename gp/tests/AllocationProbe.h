#pragma once
// Watches the largest single heap request made while a probe is alive, so
// that a test can show a reader never allocates from an untrusted count.
// It listens through the sanitizer runtime's allocation hooks, so it works in
// the sanitized test builds and reports itself unavailable elsewhere.

#include <cstddef>

class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    static bool available();
    std::size_t largestRequest() const;
};
