/*
 * Places recursive mutexes in blocks of the shared lock pool, so initLockPool must have run before
 * a section is created. Sections must be destroyed before exitLockPool, which frees the memory
 * they live in.
 */
#include "System/CriticalSection_GP.h"

#include "System/BlockPool_GP.h"

#include <new>

namespace ZV::GP {

static_assert(sizeof(CriticalSectionRecord) <= 48, "a lock record must fit a critical-section pool block");

bool CriticalSectionRecord::initialise()
{
    if (!initialised_) {
        new (storage_) std::recursive_mutex;
        initialised_ = true;
    }
    return true;
}

void CriticalSectionRecord::remove()
{
    if (!initialised_)
        return;
    mutex()->~recursive_mutex();
    initialised_ = false;
}

bool CriticalSection::create()
{
    if (record_)
        return true;
    void* block;
    {
        std::lock_guard<std::mutex> guard(DA::lockPoolLock());
        if (!DA::lockPool().isInitialised())
            throw std::bad_alloc();
        // The pool's lock covers just the block; the record is built outside it.
        block = DA::lockPool().allocateBlock();
    }
    auto* rec = new (block) CriticalSectionRecord;
    rec->initialise();
    record_ = rec;
    return true;
}

void CriticalSection::destroy()
{
    if (!record_)
        return;
    // Runs before the block goes back, since another thread may receive it right away.
    record_->~CriticalSectionRecord();
    {
        std::lock_guard<std::mutex> guard(DA::lockPoolLock());
        DA::lockPool().freeBlock(record_);
    }
    record_ = nullptr;
}

} // namespace ZV::GP
