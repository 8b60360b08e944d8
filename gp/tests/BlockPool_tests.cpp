/*
 * Exercises fixed-size block pools by checking slots per chunk, total bytes and used blocks while
 * blocks are taken and returned. A pool is configured, given its first chunk and then marked
 * initialised; after that, running out of blocks adds a larger chunk up to a cap, and emptying a
 * later chunk releases it. Further tests make growth fail, ask for aligned slots, and start and
 * stop the shared general pool, which counts its starts.
 */
#include "System/BlockPool_GP.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

using ZV::GP::DA::RegularAllocator;
using ZV::GP::DETAIL::RegularAllocatorBase;

namespace {

// Block size in bytes, then the slot counts of the first and of the largest chunk, in the order
// configure takes them.
struct PoolNumbers {
    uint64_t block, first, max;
};
constexpr PoolNumbers kGeneral{32, 8192, 6710886};
constexpr PoolNumbers kLocks{48, 40, 365};

struct Pool : RegularAllocator {
    explicit Pool(PoolNumbers n, uint32_t flags = 0)
    {
        configure(n.block, n.first, n.max, flags);
        addChunk();
        setInitialised();
    }
};

std::vector<void*> take(RegularAllocatorBase& p, size_t n)
{
    std::vector<void*> v;
    for (size_t i = 0; i < n; ++i)
        v.push_back(p.allocateBlock());
    return v;
}

TEST(BlockPool, GeneralPoolGrowsToDoubleAndReleasesAnEmptiedChunk)
{
    Pool pool(kGeneral);
    // A slot is one 8-byte word plus the 32-byte block, which gives 40.
    EXPECT_EQ(pool.stride(), 40u);
    auto firstChunk = take(pool, 8192);
    EXPECT_EQ(pool.chunkSlotCounts(), (std::vector<uint64_t>{8192}));

    // All 8192 slots are taken, so this single request forces a second chunk of twice the size.
    void* spill = pool.allocateBlock();
    EXPECT_EQ(pool.chunkSlotCounts(), (std::vector<uint64_t>{8192, 16384}));
    EXPECT_EQ(pool.nextChunkSlots(), 32768u);

    // Emptying the second chunk gives it back; the next one is 16384 again.
    pool.freeBlock(spill);
    EXPECT_EQ(pool.chunkSlotCounts(), (std::vector<uint64_t>{8192}));
    EXPECT_EQ(pool.nextChunkSlots(), 16384u);
    // One chunk costs its slots plus 56 bytes: 8192 * 40 + 56 = 327736.
    EXPECT_EQ(pool.totalBytes(), 8192u * 40 + 56);
    pool.freeBlock(pool.allocateBlock());
    void* again = pool.allocateBlock();
    EXPECT_EQ(pool.chunkSlotCounts(), (std::vector<uint64_t>{8192, 16384}));
    pool.freeBlock(again);

    // The first chunk stays when all its blocks come back.
    for (void* b : firstChunk)
        pool.freeBlock(b);
    EXPECT_EQ(pool.chunkSlotCounts(), (std::vector<uint64_t>{8192}));
    EXPECT_EQ(pool.usedBlocks(), 0u);
}

TEST(BlockPool, LockPoolChunksGrowUpToTheirCap)
{
    Pool pool(kLocks);
    // Sizes double from 40 to 320; the next doubling, 640, exceeds the cap, so the last two chunks
    // hold 365 each. The 1330 blocks fill all six chunks exactly.
    auto blocks = take(pool, 40 + 80 + 160 + 320 + 365 + 365);
    EXPECT_EQ(pool.chunkSlotCounts(), (std::vector<uint64_t>{40, 80, 160, 320, 365, 365}));
    for (void* b : blocks)
        pool.freeBlock(b);
    // Blocks go back in the order they were taken, so the first chunk empties first and still
    // stays, while the five later ones are released.
    EXPECT_EQ(pool.chunkSlotCounts(), (std::vector<uint64_t>{40}));
}

TEST(BlockPool, FreshChunkIsUsedFromTheTopDownWithDistinctAlignedBlocks)
{
    Pool pool(kGeneral);
    auto blocks = take(pool, 100);
    for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_EQ(static_cast<char*>(blocks[i - 1]) - static_cast<char*>(blocks[i]), 40);
    for (void* b : blocks) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
        std::memset(b, 0xA5, 32);
    }
    // Writing whole blocks must not disturb the neighbours' back links.
    for (void* b : blocks)
        pool.freeBlock(b);
    EXPECT_EQ(pool.usedBlocks(), 0u);
    pool.freeBlock(nullptr);
    EXPECT_EQ(pool.usedBlocks(), 0u);
}

// Counts requests for raw memory, failed ones included, so a test can tell growth that was refused
// from growth that was tried.
struct FailingPool : RegularAllocator {
    bool fail = false;
    int calls = 0;
    void* allocateMemory(std::size_t bytes) override
    {
        ++calls;
        if (fail)
            throw std::bad_alloc();
        return RegularAllocator::allocateMemory(bytes);
    }
};

TEST(BlockPool, FailedGrowthAndSingleChunkPoolsRaiseBadAlloc)
{
    FailingPool pool;
    pool.configure(16, 2, 8, 0);
    ASSERT_NE(pool.addChunk(), nullptr);
    pool.setInitialised();
    auto blocks = take(pool, 2);
    pool.fail = true;
    // addChunk reports the failure as nullptr; allocateBlock, with both slots taken, turns the
    // same failure into bad_alloc.
    EXPECT_EQ(pool.addChunk(), nullptr);
    EXPECT_THROW(pool.allocateBlock(), std::bad_alloc);
    for (void* b : blocks)
        pool.freeBlock(b);

    FailingPool single;
    single.configure(16, 2, 8, RegularAllocatorBase::kSingleChunk);
    single.addChunk();
    single.setInitialised();
    auto two = take(single, 2);
    EXPECT_THROW(single.allocateBlock(), std::bad_alloc);
    // Only the setup call is counted: a single-chunk pool gives up without asking for memory
    // again.
    EXPECT_EQ(single.calls, 1);
    for (void* b : two)
        single.freeBlock(b);

    // A pool whose numbers were never set hands out nothing.
    RegularAllocator unset;
    EXPECT_THROW(unset.allocateBlock(), std::bad_alloc);
}

TEST(BlockPool, AlignedPoolPutsSlotsOn32ByteBoundaries)
{
    Pool pool({24, 4, 4}, RegularAllocatorBase::kAlign32);
    // A 24-byte block and its word make a 32-byte slot. The extra 24 bytes leave room to move the
    // first slot onto a boundary: 128 + 56 + 24 = 208.
    EXPECT_EQ(pool.totalBytes(), 4u * 32 + 56 + 24);
    auto blocks = take(pool, 4);
    // Slots start on a 32-byte boundary; blocks follow one word in.
    for (void* b : blocks)
        EXPECT_EQ((reinterpret_cast<uintptr_t>(b) - 8) % 32, 0u);
    for (void* b : blocks)
        pool.freeBlock(b);
}

TEST(BlockPool, GeneralPoolStartIsCounted)
{
    using namespace ZV::GP::DA;
    ASSERT_TRUE(initGeneralPool());
    // The second start only raises the count, so the first stop below leaves the pool running and
    // the second one ends it.
    ASSERT_TRUE(initGeneralPool());
    exitGeneralPool();
    void* b = poolAllocate();
    EXPECT_TRUE(generalPool().isInitialised());
    poolFree(b);
    exitGeneralPool();
    EXPECT_FALSE(generalPool().isInitialised());
    EXPECT_THROW(poolAllocate(), std::bad_alloc);
    exitGeneralPool();   // an unbalanced stop does nothing
    ASSERT_TRUE(initGeneralPool());
    EXPECT_EQ(generalPool().chunkSlotCounts(), (std::vector<uint64_t>{8192}));
    exitGeneralPool();
}

} // namespace
