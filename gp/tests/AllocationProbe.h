#pragma once
// Watches the largest single heap request made while a probe is alive, so
// that a test can show a reader never allocates from an untrusted count.

#include <cstddef>

class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    std::size_t largestRequest() const;
};
