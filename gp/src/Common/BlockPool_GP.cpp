/*
 * Serves fixed-size blocks from chunks that grow in size, and runs two process-wide pools on top
 * of that, one general and one for lock records. Chunks sit in a list of their own, and those with
 * a free slot also sit in an open list, from whose front blocks are taken. The word before a block
 * links free slots while it is unused and names the owning chunk while it is handed out. The
 * allocator does no locking itself, so users of the shared pools hold the mutex that goes with the
 * pool.
 */
#include "System/BlockPool_GP.h"

#include <algorithm>
#include <new>

namespace ZV::GP {
namespace DETAIL {

namespace {
void*& slotWord(void* slot) { return *static_cast<void**>(slot); }
constexpr uint64_t kAlignPad = 24;
}

void RegularAllocatorBase::configure(uint64_t blockSize, uint64_t firstChunkSlots,
                                     uint64_t maxChunkSlots, uint32_t flags)
{
    blockSize_ = blockSize;
    stride_ = sizeof(void*) + blockSize;
    nextChunkSlots_ = firstChunkSlots;
    largestChunkSlots_ = firstChunkSlots;
    maxChunkSlots_ = maxChunkSlots;
    flags_ = flags;
}

uint64_t RegularAllocatorBase::chunkBytes(uint64_t slots) const
{
    return slots * stride_ + chunkHeaderSize_ + ((flags_ & kAlign32) ? kAlignPad : 0);
}

// Appends one chunk to both lists and threads its slots. Null means that the single permitted
// chunk exists, the pool has no numbers or memory ran out; the lists and totals are then
// unchanged.
RegularAllocatorBase::Chunk* RegularAllocatorBase::addChunk()
{
    if ((flags_ & kSingleChunk) && firstChunk_)
        return nullptr;
    const uint64_t n = nextChunkSlots_;
    // A pool whose numbers were never set has nothing to hand out.
    if (n == 0 || stride_ == 0)
        return nullptr;
    const uint64_t bytes = chunkBytes(n);
    void* mem = nullptr;
    try {
        mem = allocateMemory(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!mem)
        return nullptr;

    auto* c = static_cast<Chunk*>(mem);
    c->prev = lastChunk_;
    c->next = nullptr;
    c->prevOpen = nullptr;
    c->nextOpen = nullptr;
    c->firstFree = nullptr;
    c->used = 0;
    c->slots = n;
    totalBytes_ += bytes;
    if (lastChunk_)
        lastChunk_->next = c;
    else
        firstChunk_ = c;
    lastChunk_ = c;
    appendOpen(c);

    uintptr_t first = reinterpret_cast<uintptr_t>(mem) + chunkHeaderSize_;
    if (flags_ & kAlign32)
        first = (first + 31) & ~uintptr_t(31);
    // Each slot links the one below it, so the first block handed out is the
    // top slot and a fresh chunk is used from the top down.
    void* below = nullptr;
    for (uint64_t i = 0; i < n; ++i) {
        void* slot = reinterpret_cast<void*>(first + i * stride_);
        slotWord(slot) = below;
        below = slot;
    }
    c->firstFree = below;

    largestChunkSlots_ = std::max(largestChunkSlots_, n);
    // Doubles the next chunk up to the maximum. The lock pool, started with 40 and 365, grows by
    // 40, 80, 160, 320 and then 365 slots.
    if (nextChunkSlots_ >= largestChunkSlots_)
        nextChunkSlots_ = std::min(nextChunkSlots_ * 2, maxChunkSlots_);
    return c;
}

// The open list holds no full chunk, so its first chunk has a slot to give. A new chunk is made
// only when the list is empty and is therefore the one used.
void* RegularAllocatorBase::allocateBlock(std::size_t)
{
    if (!firstOpenChunk_ && !addChunk())
        throw std::bad_alloc();
    Chunk* c = firstOpenChunk_;
    void* slot = c->firstFree;
    c->firstFree = slotWord(slot);
    // The link is no longer needed, so the word now records the owner, which freeBlock reads to
    // find the chunk without a search.
    slotWord(slot) = c;
    ++c->used;
    if (c->used >= c->slots)
        unlinkOpen(c);
    return static_cast<char*>(slot) + userOffset_;
}

void RegularAllocatorBase::freeBlock(void* block)
{
    if (!block)
        return;
    void* slot = static_cast<char*>(block) - userOffset_;
    auto* c = static_cast<Chunk*>(slotWord(slot));
    // Taken before the count drops, since a full chunk is missing from the open list and has to
    // rejoin it.
    const bool wasFull = c->used >= c->slots;
    slotWord(slot) = c->firstFree;
    c->firstFree = slot;
    if (wasFull)
        appendOpen(c);
    --c->used;
    // An empty chunk goes back to the system, except the first in the list, which stays for the
    // next allocation.
    if (c->used == 0 && c != firstChunk_) {
        totalBytes_ -= chunkBytes(c->slots);
        // Returning the largest chunk makes the next one that size again instead of double: with
        // chunks of 40 and 80 the next would be 160, and freeing the 80 sets it back to 80.
        if (c->slots >= largestChunkSlots_)
            nextChunkSlots_ = largestChunkSlots_;
        unlinkOpen(c);
        unlinkChunk(c);
        freeMemory(c);
    }
}

// Frees the chunks whether or not their blocks came back, so pointers into them are dead
// afterwards. Without setInitialised beforehand it does nothing.
void RegularAllocatorBase::releaseAll()
{
    if (!initialised_)
        return;
    while (firstChunk_) {
        Chunk* c = firstChunk_;
        totalBytes_ -= chunkBytes(c->slots);
        // A lone open chunk has no neighbours, hence the comparison with the list head. Unlinking
        // a full chunk would put null into both ends of the open list and lose the chunks still in
        // it.
        if (c->prevOpen || c->nextOpen || firstOpenChunk_ == c)
            unlinkOpen(c);
        unlinkChunk(c);
        freeMemory(c);
    }
    initialised_ = false;
}

std::vector<uint64_t> RegularAllocatorBase::chunkSlotCounts() const
{
    std::vector<uint64_t> out;
    for (Chunk* c = firstChunk_; c; c = c->next)
        out.push_back(c->slots);
    return out;
}

uint64_t RegularAllocatorBase::usedBlocks() const
{
    uint64_t n = 0;
    for (Chunk* c = firstChunk_; c; c = c->next)
        n += c->used;
    return n;
}

void RegularAllocatorBase::unlinkChunk(Chunk* c)
{
    (c->prev ? c->prev->next : firstChunk_) = c->next;
    (c->next ? c->next->prev : lastChunk_) = c->prev;
    c->prev = c->next = nullptr;
}

// The chunk must be in the open list. A missing neighbour means that the list's own end pointer is
// updated instead.
void RegularAllocatorBase::unlinkOpen(Chunk* c)
{
    (c->prevOpen ? c->prevOpen->nextOpen : firstOpenChunk_) = c->nextOpen;
    (c->nextOpen ? c->nextOpen->prevOpen : lastOpenChunk_) = c->prevOpen;
    c->prevOpen = c->nextOpen = nullptr;
}

void RegularAllocatorBase::appendOpen(Chunk* c)
{
    c->prevOpen = lastOpenChunk_;
    c->nextOpen = nullptr;
    if (lastOpenChunk_)
        lastOpenChunk_->nextOpen = c;
    else
        firstOpenChunk_ = c;
    lastOpenChunk_ = c;
}

} // namespace DETAIL

namespace DA {

RegularAllocator::~RegularAllocator() { releaseAll(); }

void* RegularAllocator::allocateMemory(std::size_t bytes) { return new char[bytes]; }

void RegularAllocator::freeMemory(void* p) { delete[] static_cast<char*>(p); }

namespace {

struct GlobalPool {
    RegularAllocator pool;
    std::mutex lock;
};

// Never destroyed: blocks may be returned by objects that outlive static
// destruction order, and the chunks stay reachable for leak checkers.
GlobalPool& general()
{
    static GlobalPool* p = new GlobalPool;
    return *p;
}

GlobalPool& locks()
{
    static GlobalPool* p = new GlobalPool;
    return *p;
}

int generalPoolUsers = 0;

// Does nothing on a running pool. After releaseAll has cleared the mark, it sets the pool up again
// from its starting numbers.
void start(GlobalPool& g, uint64_t block, uint64_t first, uint64_t max)
{
    std::lock_guard<std::mutex> guard(g.lock);
    if (g.pool.isInitialised())
        return;
    g.pool.configure(block, first, max, 0);
    g.pool.addChunk();
    g.pool.setInitialised();
}

} // namespace

bool initGeneralPool()
{
    if (generalPoolUsers > 0) {
        ++generalPoolUsers;
        return true;
    }
    generalPoolUsers = 1;
    start(general(), 32, 8192, 6710886);
    return true;
}

// Undoes one initGeneralPool call: after two inits, the first exit lowers the count to 1 and the
// second frees the chunks.
void exitGeneralPool()
{
    if (generalPoolUsers <= 0)
        return;
    if (--generalPoolUsers == 0) {
        std::lock_guard<std::mutex> guard(general().lock);
        general().pool.releaseAll();
    }
}

void poolFree(void* block)
{
    std::lock_guard<std::mutex> guard(general().lock);
    general().pool.freeBlock(block);
}

void* poolAllocate()
{
    std::lock_guard<std::mutex> guard(general().lock);
    if (!general().pool.isInitialised())
        throw std::bad_alloc();
    return general().pool.allocateBlock();
}

RegularAllocator& generalPool() { return general().pool; }
std::mutex& generalPoolLock() { return general().lock; }

bool initLockPool()
{
    start(locks(), 48, 40, 365);
    return true;
}

// Not counted, unlike the general pool: one call ends the lock pool however often it was
// initialised.
void exitLockPool()
{
    std::lock_guard<std::mutex> guard(locks().lock);
    locks().pool.releaseAll();
}

RegularAllocator& lockPool() { return locks().pool; }
std::mutex& lockPoolLock() { return locks().lock; }

} // namespace DA
} // namespace ZV::GP
