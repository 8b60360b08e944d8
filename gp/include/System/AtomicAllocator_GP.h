// Lock-free fixed-size block allocator.
//
// Blocks come from chunks obtained from the C heap; free slots form a list
// whose first word links the next free slot. The free list is an Atomic::Stack,
// so it carries the same change counter as every stack head: any number of
// threads may allocate and release at once, and a slot that is taken and given
// back between another thread's read and its swap can never be handed out
// twice. When the free list runs dry, allocate adds a chunk of growCount
// slots. Nothing is returned to the heap before releaseAll.
//
// init and releaseAll must not overlap any other use.
#pragma once

#include "System/AtomicStack_GP.h"

#include <cstddef>
#include <cstdint>

namespace ZV::GP::Atomic {

class RegularAllocator {
public:
    static constexpr uint32_t kAlign32 = 4;   // 32-byte aligned slots and blocks

    RegularAllocator() = default;
    virtual ~RegularAllocator() { releaseAll(); }
    RegularAllocator(const RegularAllocator&) = delete;
    RegularAllocator& operator=(const RegularAllocator&) = delete;

    // growCount 0 means initialCount. A failed first chunk is not an error:
    // the first allocation tries again. True once initialised.
    bool init(std::size_t blockSize, std::size_t initialCount, std::size_t growCount,
              uint32_t flags);
    bool addChunk(std::size_t count);
    // Raises std::bad_alloc when no chunk can be added.
    void* allocate();
    void release(void* block);
    // Gives every chunk back to the heap; blocks still in use become invalid.
    void releaseAll();

    bool isInitialised() const { return initialised_; }
    std::size_t blockSize() const { return blockSize_; }
    std::size_t stride() const { return stride_; }
    std::size_t growCount() const { return growCount_; }
    std::size_t chunkCount() const { return __atomic_load_n(&chunkCount_, __ATOMIC_RELAXED); }

private:
    std::size_t blockSize_ = 0;
    std::size_t stride_ = 0;
    std::size_t growCount_ = 0;
    std::size_t headerSize_ = 0;
    std::size_t userOffset_ = 0;
    uint32_t flags_ = 0;
    bool initialised_ = false;
    std::size_t chunkCount_ = 0;
    Stack chunks_;
    Stack freeSlots_;
};

} // namespace ZV::GP::Atomic
