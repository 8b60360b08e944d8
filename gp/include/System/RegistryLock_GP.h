// The process-wide registry lock.
//
// Every settings-store and registry-key operation runs under this one
// recursive lock, so registry access from all threads is serialised. The
// library initialisation creates it and the library exit deletes it; while it
// does not exist, registry work runs unlocked (only the start-up and shut-down
// code runs then).
#pragma once

namespace ZV::GP {

class RegistryLock {
public:
    static bool create();
    static void destroy();
    static bool exists();
};

// Holds the registry lock for a scope when the lock exists.
class RegistryLockGuard {
public:
    RegistryLockGuard();
    ~RegistryLockGuard();
    RegistryLockGuard(const RegistryLockGuard&) = delete;
    RegistryLockGuard& operator=(const RegistryLockGuard&) = delete;

private:
    bool held_ = false;
};

} // namespace ZV::GP
