/*
 * Provides an automatically resetting event and a counting semaphore, each a mutex, a condition
 * variable and a state value behind object_. create() has to succeed first: with a null object_,
 * set() and release() return 0 and wait() returns kWaitFailed. wait() blocks without a timeout,
 * and close() must not run while another thread still uses the object.
 */
#include "System/Event_GP.h"

#include <condition_variable>
#include <mutex>
#include <new>

namespace ZV::GP {
namespace DETAIL {

struct EventObject {
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
};

struct SemaphoreObject {
    std::mutex mutex;
    std::condition_variable cv;
    int32_t count = 0;
};

} // namespace DETAIL

bool Event::create()
{
    object_ = new (std::nothrow) DETAIL::EventObject;
    return object_ != nullptr;
}

int Event::set()
{
    if (!object_)
        return 0;
    {
        std::lock_guard<std::mutex> guard(object_->mutex);
        // Signals do not add up: two calls before a wait() let one waiter through.
        object_->signalled = true;
    }
    object_->cv.notify_one();
    return 1;
}

unsigned Event::wait()
{
    if (!object_)
        return kWaitFailed;
    std::unique_lock<std::mutex> guard(object_->mutex);
    // The predicate covers a set() that came before this call as well as spurious wakeups.
    object_->cv.wait(guard, [this] { return object_->signalled; });
    // Automatic reset: the waiter that sees the signal consumes it.
    object_->signalled = false;
    return kWaitSignalled;
}

void Event::close()
{
    if (!object_)
        return;
    delete object_;
    reserved_ = 0;
    object_ = nullptr;
}

void Semaphore::create(int32_t initialCount)
{
    if (initialCount < 0 || initialCount > kMaximumCount) {
        object_ = nullptr;
        return;
    }
    object_ = new (std::nothrow) DETAIL::SemaphoreObject;
    if (object_)
        object_->count = initialCount;
}

int Semaphore::release()
{
    if (!object_)
        return 0;
    {
        std::lock_guard<std::mutex> guard(object_->mutex);
        // At the upper limit the call fails, leaves the count alone and wakes nobody.
        if (object_->count >= kMaximumCount)
            return 0;
        ++object_->count;
    }
    object_->cv.notify_one();
    return 1;
}

unsigned Semaphore::wait()
{
    if (!object_)
        return kWaitFailed;
    std::unique_lock<std::mutex> guard(object_->mutex);
    object_->cv.wait(guard, [this] { return object_->count > 0; });
    --object_->count;
    return kWaitSignalled;
}

int Semaphore::close()
{
    if (!object_)
        return 0;
    // The object is gone either way; forgetting it makes a second close a
    // harmless failure instead of a double free.
    delete object_;
    object_ = nullptr;
    return 1;
}

} // namespace ZV::GP
