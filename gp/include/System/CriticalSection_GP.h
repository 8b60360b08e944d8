// Recursive locks.
//
// CriticalSectionRecord is the lock itself with a flag telling whether it has
// been set up; objects may embed one directly. CriticalSection is a copyable
// handle to a record taken from the library's critical-section pool, so that
// the many short-lived locks of the system cost no heap call each. Copies of a
// handle share one lock; exactly one copy destroys it.
//
// The lock is recursive: the owning thread may lock again (and tryLock answers
// true on it) and must unlock as often. tryLock never blocks; audio callbacks
// use it to skip a block while the device is busy.
#pragma once

#include <mutex>

namespace ZV::GP {

class CriticalSectionRecord {
public:
    CriticalSectionRecord() = default;
    CriticalSectionRecord(const CriticalSectionRecord&) = delete;
    CriticalSectionRecord& operator=(const CriticalSectionRecord&) = delete;
    ~CriticalSectionRecord() { remove(); }

    bool initialise();
    void remove();
    bool isInitialised() const { return initialised_; }

    void lock() { mutex()->lock(); }
    bool tryLock() { return mutex()->try_lock(); }
    void unlock() { mutex()->unlock(); }

private:
    std::recursive_mutex* mutex() { return reinterpret_cast<std::recursive_mutex*>(storage_); }

    alignas(std::recursive_mutex) unsigned char storage_[sizeof(std::recursive_mutex)];
    bool initialised_ = false;
};

class CriticalSection {
public:
    CriticalSection() = default;

    // Takes a record from the critical-section pool; true at once when the
    // handle is already set. Raises std::bad_alloc when the pool cannot grow,
    // leaving the handle empty.
    bool create();
    // Returns the record to the pool and empties the handle; an empty handle
    // does nothing.
    void destroy();

    bool isCreated() const { return record_ != nullptr; }

    // These require a created handle.
    void lock() { record_->lock(); }
    bool tryLock() { return record_->tryLock(); }
    void unlock() { record_->unlock(); }

private:
    CriticalSectionRecord* record_ = nullptr;
};

class ScopedLock {
public:
    explicit ScopedLock(CriticalSection& cs) : cs_(&cs) { cs_->lock(); }
    ~ScopedLock() { cs_->unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection* cs_;
};

} // namespace ZV::GP
