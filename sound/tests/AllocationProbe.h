#pragma once
// Records the largest single allocation made through operator new while a
// probe is alive, so tests can show that sizes read from damaged data never
// reach an allocation.

#include <cstddef>

namespace SoundTest {

class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    size_t largest() const;
    size_t count() const;
};

} // namespace SoundTest
