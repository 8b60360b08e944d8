/*
 * Guards registry access with one process-wide lock that works only between create and destroy. A
 * guard built outside that span locks nothing, and held_ makes its destructor release only what it
 * took.
 */
#include "System/RegistryLock_GP.h"

#include "System/CriticalSection_GP.h"

#include <atomic>

namespace ZV::GP {

namespace {
CriticalSection lock;
std::atomic<bool> created{false};
}

bool RegistryLock::create()
{
    if (created.load())
        return true;
    lock.create();
    created.store(true);
    return true;
}

void RegistryLock::destroy()
{
    if (!created.exchange(false))
        return;
    lock.destroy();
}

bool RegistryLock::exists() { return created.load(); }

RegistryLockGuard::RegistryLockGuard()
{
    if (created.load()) {
        lock.lock();
        held_ = true;
    }
}

RegistryLockGuard::~RegistryLockGuard()
{
    if (held_)
        lock.unlock();
}

} // namespace ZV::GP
