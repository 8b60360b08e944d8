/*
 * Keeps a word of flags per thread behind one process-wide switch; while the switch is off,
 * changes are ignored and reads give 0.
 */
#include "System/ThreadState_GP.h"

#include <atomic>

namespace ZV::GP {

namespace {
std::atomic<bool> slotAllocated{false};
thread_local uintptr_t stateWord = 0;
}

void ThreadState::allocateSlot() { slotAllocated.store(true); }

// Leaves the threads' words untouched; they are only hidden.
void ThreadState::freeSlot() { slotAllocated.store(false); }

bool ThreadState::hasSlot() { return slotAllocated.load(); }

void ThreadState::setCallbackFlag()
{
    if (hasSlot())
        stateWord |= kInDriverCallback;
}

int ThreadState::clearCallbackFlag()
{
    if (!hasSlot())
        return 0;
    stateWord &= ~kInDriverCallback;
    return 1;
}

uintptr_t ThreadState::value() { return hasSlot() ? stateWord : 0; }

} // namespace ZV::GP
