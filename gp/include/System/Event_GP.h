// Auto-reset events and counting semaphores.
//
// Both are copyable handles to a shared object; close() ends it and every copy
// must then be dropped. Waits have no time-out.
#pragma once

#include <cstdint>

namespace ZV::GP {

namespace DETAIL {
struct EventObject;
struct SemaphoreObject;
}

class Event {
public:
    // Results of wait(): the event was signalled, or there is no event.
    static constexpr unsigned kWaitSignalled = 0;
    static constexpr unsigned kWaitFailed = 0xFFFFFFFF;

    Event() = default;

    // Makes an automatic-reset event, initially not signalled. Expects an
    // empty handle (callers test it first); answers false when no event could
    // be made.
    bool create();
    // Signals the event: exactly one waiter (present or future) is released,
    // and the event resets itself. Non-zero on success.
    int set();
    // Blocks until the event is signalled; kWaitFailed at once for an empty
    // handle.
    unsigned wait();
    void close();

    bool isCreated() const { return object_ != nullptr; }

private:
    DETAIL::EventObject* object_ = nullptr;
    uintptr_t reserved_ = 0;
};

class Semaphore {
public:
    static constexpr unsigned kWaitSignalled = 0;
    static constexpr unsigned kWaitFailed = 0xFFFFFFFF;
    static constexpr int32_t kMaximumCount = 1000000;

    Semaphore() = default;

    // Makes a semaphore with the given initial count (0..kMaximumCount); the
    // handle stays empty when the count is out of range or nothing could be
    // made.
    void create(int32_t initialCount);
    // Raises the count by one; non-zero on success, 0 when the count is at its
    // maximum or the handle is empty.
    int release();
    // Blocks until the count is above zero, then lowers it; kWaitFailed at
    // once for an empty handle.
    unsigned wait();
    // Ends the semaphore; non-zero on success, 0 when there was none.
    int close();

    bool isCreated() const { return object_ != nullptr; }

private:
    DETAIL::SemaphoreObject* object_ = nullptr;
};

} // namespace ZV::GP
