#pragma once
// Random bytes from the operating system, for fresh GUIDs.

#include <cstddef>
#include <cstdint>

namespace platform::guid {

// Fills the buffer from the system's random source. Should that source be
// unavailable, falls back on a process-local generator seeded from the
// clock, so callers always get distinct values.
void fillRandom(uint8_t* buffer, size_t count);

} // namespace platform::guid
