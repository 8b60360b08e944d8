// A per-thread word of flag bits.
//
// The slot exists from the library initialisation to its exit; without it the
// flag operations do nothing. Bit kInDriverCallback marks a thread that is
// inside an audio or MIDI driver callback.
#pragma once

#include <cstdint>

namespace ZV::GP {

class ThreadState {
public:
    static constexpr uintptr_t kInDriverCallback = 0x2;

    // Once per process; a second call does nothing.
    static void allocateSlot();
    static void freeSlot();
    static bool hasSlot();

    static void setCallbackFlag();
    // Non-zero when the word was written, 0 without a slot.
    static int clearCallbackFlag();
    // The calling thread's word (0 without a slot).
    static uintptr_t value();
};

} // namespace ZV::GP
