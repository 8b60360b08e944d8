/*
 * Hands out fixed-size blocks from malloc'd chunks, keeping free slots on one shared stack and the
 * chunks on another. Taking a block pops a slot and adds a chunk when none is free; returning one
 * pushes its slot back. Chunks stay allocated until releaseAll, so a pop that races with another
 * thread still reads mapped memory.
 */
#include "System/AtomicAllocator_GP.h"

#include <cstdlib>
#include <new>

namespace ZV::GP::Atomic {

bool RegularAllocator::init(std::size_t blockSize, std::size_t initialCount, std::size_t growCount,
                            uint32_t flags)
{
    if (initialised_)
        return true;
    blockSize_ = blockSize;
    flags_ = flags;
    const std::size_t align = (flags & kAlign32) ? 32 : 8;
    headerSize_ = userOffset_ = (flags & kAlign32) ? 32 : 8;
    std::size_t stride = blockSize + userOffset_;
    if (stride < 8)
        stride = 8;
    // A slot is header plus block, rounded up to the alignment: a 20-byte block needs 28 and takes
    // 32 bytes, or with kAlign32 needs 52 and takes 64.
    stride_ = (stride + align - 1) / align * align;
    growCount_ = growCount ? growCount : initialCount;
    addChunk(initialCount);
    initialised_ = true;
    return true;
}

bool RegularAllocator::addChunk(std::size_t n)
{
    if (n == 0 || stride_ == 0)
        return false;
    const std::size_t bytes = n * stride_ + headerSize_ + ((flags_ & kAlign32) ? 24 : 0);
    void* mem = std::malloc(bytes);
    if (!mem)
        return false;

    uintptr_t first = reinterpret_cast<uintptr_t>(mem) + headerSize_;
    if (flags_ & kAlign32)
        first = (first + 31) & ~uintptr_t(31);
    auto slotAt = [&](std::size_t i) { return reinterpret_cast<Link*>(first + i * stride_); };
    for (std::size_t i = 0; i + 1 < n; ++i)
        slotAt(i)->next = slotAt(i + 1);

    // The chunk's own first word links it into chunks_, which is why the slots begin behind a
    // header.
    auto* chunk = static_cast<Link*>(mem);
    chunks_.push(chunk);
    __atomic_add_fetch(&chunkCount_, 1, __ATOMIC_RELAXED);
    freeSlots_.pushChain(slotAt(0), slotAt(n - 1));
    return true;
}

void* RegularAllocator::allocate()
{
    for (;;) {
        if (Link* slot = freeSlots_.pop())
            return reinterpret_cast<char*>(slot) + userOffset_;
        if (!addChunk(growCount_))
            throw std::bad_alloc();
    }
}

void RegularAllocator::release(void* block)
{
    if (!block)
        return;
    freeSlots_.push(reinterpret_cast<Link*>(static_cast<char*>(block) - userOffset_));
}

// Frees the memory under blocks still handed out as well, so callers must be finished with them
// first.
void RegularAllocator::releaseAll()
{
    if (!initialised_)
        return;
    freeSlots_.popAll();
    for (Link* c = chunks_.popAll(); c;) {
        Link* next = c->next;
        std::free(c);
        c = next;
    }
    chunkCount_ = 0;
    initialised_ = false;
}

} // namespace ZV::GP::Atomic
