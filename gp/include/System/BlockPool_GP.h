// Chunked fixed-size block pools.
//
// A RegularAllocatorBase hands out blocks of one size from chunks it obtains
// from its subclass. Each chunk is a 56-byte header followed by slots; a slot
// is one word plus the block. A free slot's word links the next free slot of
// its chunk, an allocated slot's word points back to the chunk, so freeing a
// block needs no search. Chunks grow by doubling up to a cap, and a chunk goes
// back to the heap as soon as its last block returns (the first chunk stays).
//
// The pool itself takes no lock. The library keeps two global pools, each with
// a lock of its own:
//   - the general pool (32-byte blocks): list and region nodes;
//   - the critical-section pool (48-byte blocks): the records behind
//     CriticalSection.
// Callers take a block from the general pool by holding generalPoolLock() for
// the single allocateBlock call (poolAllocate does exactly that) and give it
// back with poolFree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ZV::GP {

namespace DETAIL {

class RegularAllocatorBase {
public:
    // Flag bits.
    static constexpr uint32_t kSingleChunk = 1;   // never make a second chunk
    static constexpr uint32_t kAlign32 = 4;       // first slot on a 32-byte boundary

    struct Chunk {
        Chunk* prev;
        Chunk* next;
        Chunk* prevOpen;
        Chunk* nextOpen;
        void* firstFree;
        uint64_t used;
        uint64_t slots;
    };
    static_assert(sizeof(Chunk) == 56, "chunk header layout");

    RegularAllocatorBase() = default;
    RegularAllocatorBase(const RegularAllocatorBase&) = delete;
    RegularAllocatorBase& operator=(const RegularAllocatorBase&) = delete;
    virtual ~RegularAllocatorBase() = default;

    // Sets the pool's numbers. The stride is one word plus the block size.
    void configure(uint64_t blockSize, uint64_t firstChunkSlots, uint64_t maxChunkSlots,
                   uint32_t flags);

    Chunk* addChunk();
    // The size argument is accepted for symmetry with heap calls and ignored.
    void* allocateBlock(std::size_t unusedSize = 0);
    void freeBlock(void* block);
    void releaseAll();

    bool isInitialised() const { return initialised_; }
    void setInitialised() { initialised_ = true; }
    uint64_t blockSize() const { return blockSize_; }
    uint64_t stride() const { return stride_; }
    uint64_t nextChunkSlots() const { return nextChunkSlots_; }
    uint64_t largestChunkSlots() const { return largestChunkSlots_; }
    uint64_t maxChunkSlots() const { return maxChunkSlots_; }
    uint64_t totalBytes() const { return totalBytes_; }
    // Slot counts of all chunks held, in order of creation.
    std::vector<uint64_t> chunkSlotCounts() const;
    // Blocks handed out and not yet freed, over all chunks.
    uint64_t usedBlocks() const;

protected:
    virtual void* allocateMemory(std::size_t bytes) = 0;
    virtual void freeMemory(void* p) = 0;

private:
    void unlinkChunk(Chunk* c);
    void unlinkOpen(Chunk* c);
    void appendOpen(Chunk* c);
    uint64_t chunkBytes(uint64_t slots) const;

    uint64_t blockSize_ = 0;
    uint64_t stride_ = 0;
    uint64_t nextChunkSlots_ = 0;
    uint64_t largestChunkSlots_ = 0;
    uint64_t maxChunkSlots_ = 0;
    uint64_t totalBytes_ = 0;
    uint64_t chunkHeaderSize_ = sizeof(Chunk);
    uint64_t userOffset_ = sizeof(void*);
    uint32_t flags_ = 0;
    bool initialised_ = false;
    Chunk* firstChunk_ = nullptr;
    Chunk* lastChunk_ = nullptr;
    Chunk* firstOpenChunk_ = nullptr;
    Chunk* lastOpenChunk_ = nullptr;
};

class TURegularAllocatorWT : public RegularAllocatorBase {};
class TURegularAllocator : public TURegularAllocatorWT {};

} // namespace DETAIL

namespace DA {

// A pool whose chunks come from the array forms of operator new and delete.
class RegularAllocator : public DETAIL::TURegularAllocator {
public:
    ~RegularAllocator() override;

protected:
    void* allocateMemory(std::size_t bytes) override;
    void freeMemory(void* p) override;
};

// General pool: reference-counted start and stop.
bool initGeneralPool();
void exitGeneralPool();
// Returns a block to the general pool under its lock; null does nothing.
void poolFree(void* block);
// Takes one block from the general pool under its lock; raises std::bad_alloc
// when the pool cannot grow or is not started.
void* poolAllocate();
RegularAllocator& generalPool();
std::mutex& generalPoolLock();

// Critical-section pool: started by the library initialisation, released by
// its exit.
bool initLockPool();
void exitLockPool();
RegularAllocator& lockPool();
std::mutex& lockPoolLock();

} // namespace DA
} // namespace ZV::GP
