/*
 * Tests the intrusive stack, the node queue built on it and the block allocator, each in lock-free
 * and in locked mode. The single-threaded tests pin down order, growth and counters. The
 * concurrent ones let several threads take and return nodes or blocks, marking each as claimed
 * while it is held, so that handing one out twice shows up at once. A final count then finds what
 * was lost or duplicated.
 */
#include "System/AtomicAllocator_GP.h"
#include "System/AtomicStack_GP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace ZV::GP;

namespace {

// Derives from the link itself, so a popped link can be cast back to its node. holders is raised
// while a thread owns the node.
struct TestNode : Atomic::Link {
    int id = 0;
    std::atomic<int> holders{0};
};

int idOf(Atomic::Link* l) { return static_cast<TestNode*>(l)->id; }

// Runs each test once with the 16-byte compare-and-swap and once with the
// locked fallback forced.
class AtomicModeTest : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        // Saved before the skip below, because TearDown also runs for a skipped test and restores
        // this value.
        saved_ = Atomic::mode();
        if (GetParam() == Atomic::kModeLockFree && saved_ != Atomic::kModeLockFree)
            GTEST_SKIP() << "no 16-byte compare-and-swap on this processor";
        Atomic::forceMode(GetParam());
    }
    void TearDown() override { Atomic::forceMode(saved_); }
    int32_t saved_ = 0;
};

TEST_P(AtomicModeTest, StackIsLastInFirstOut)
{
    Atomic::Stack s;
    // The stack is created after SetUp forced the mode, so it must report that mode.
    EXPECT_EQ(s.isLockFree(), GetParam() == Atomic::kModeLockFree);
    EXPECT_EQ(s.pop(), nullptr);
    EXPECT_EQ(s.popAll(), nullptr);

    TestNode n[3];
    for (int i = 0; i < 3; ++i) {
        n[i].id = 'A' + i;
        s.push(&n[i]);
    }
    EXPECT_EQ(idOf(s.pop()), 'C');
    EXPECT_EQ(idOf(s.pop()), 'B');
    EXPECT_EQ(idOf(s.pop()), 'A');
    EXPECT_EQ(s.pop(), nullptr);

    for (auto& x : n)
        s.push(&x);
    Atomic::Link* chain = s.popAll();
    std::vector<int> ids;
    // popAll detaches the whole list at once; the links stay readable because the nodes belong to
    // the test.
    for (Atomic::Link* l = chain; l; l = Atomic::loadNext(l))
        ids.push_back(idOf(l));
    EXPECT_EQ(ids, (std::vector<int>{'C', 'B', 'A'}));
    EXPECT_EQ(s.pop(), nullptr);

    // A chain pushed in one go keeps its order on top of what was there.
    s.push(&n[0]);
    // Links C to B by hand and pushes both as one chain, given by its first and last node. A is
    // already on the stack and must therefore come out last.
    storeNext(&n[2], &n[1]);
    s.pushChain(&n[2], &n[1]);
    ids.clear();
    while (Atomic::Link* l = s.pop())
        ids.push_back(idOf(l));
    EXPECT_EQ(ids, (std::vector<int>{'C', 'B', 'A'}));
}

// The tag makes a compare-and-swap fail when a node was popped and pushed back in between,
// although the head pointer looks unchanged. One push and one pop add 2, the pop on the empty
// stack adds nothing, and locked mode leaves the tag alone.
TEST_P(AtomicModeTest, EveryLockFreeSwapRaisesTheTag)
{
    Atomic::Stack s;
    TestNode a;
    const uint64_t t0 = s.tag();
    s.push(&a);
    s.pop();
    s.pop();   // empty: no swap
    if (s.isLockFree())
        EXPECT_EQ(s.tag(), t0 + 2);
    else
        EXPECT_EQ(s.tag(), t0);
}

// Four threads pop a node, claim it, and push it back. A node handed to two
// threads at once, lost, or duplicated in the list shows in the claims or in
// the final census.
TEST_P(AtomicModeTest, ConcurrentPushPopLosesAndDuplicatesNothing)
{
    constexpr int kThreads = 4;
    constexpr int kOpsPerThread = 1000000;   // a pop and a push are two operations
    constexpr int kNodes = 16;
    Atomic::Stack s;
    // Sized once and never grown: the stack keeps pointers to these nodes, so they must not move.
    std::vector<TestNode> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i) {
        nodes[i].id = i;
        s.push(&nodes[i]);
    }
    std::atomic<int> doubleClaims{0}, emptyPops{0};
    auto worker = [&] {
        for (int i = 0; i < kOpsPerThread / 2; ++i) {
            Atomic::Link* l = s.pop();
            if (!l) {
                ++emptyPops;
                continue;
            }
            auto* n = static_cast<TestNode*>(l);
            // A previous value other than 0 means another thread holds the same node.
            if (n->holders.fetch_add(1) != 0)
                ++doubleClaims;
            // The claim is dropped before the push, since another thread may pop the node and
            // claim it straight afterwards.
            n->holders.fetch_sub(1);
            s.push(n);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker);
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(doubleClaims.load(), 0);
    // With more nodes than threads the stack is never empty.
    EXPECT_EQ(emptyPops.load(), 0);
    // A multiset, so that a node listed twice is counted twice instead of being merged.
    std::multiset<int> census;
    for (Atomic::Link* l = s.popAll(); l; l = Atomic::loadNext(l))
        census.insert(idOf(l));
    ASSERT_EQ(census.size(), size_t(kNodes));
    for (int i = 0; i < kNodes; ++i)
        EXPECT_EQ(census.count(i), 1u) << "node " << i;
}

TEST_P(AtomicModeTest, NeverGrowingQueueDropsWhenAllNodesAreQueued)
{
    PreAllocatedAtomicStack<int> q;
    EXPECT_EQ(q.growPolicy(), 3);
    // Policy 0 forbids growth: 500 posts use up the 500 nodes, and the next one is refused and
    // counted as dropped.
    q.setGrowPolicy(0);
    q.addNodes(500);
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(q.post(i));
    EXPECT_FALSE(q.post(500));
    EXPECT_EQ(q.droppedCount(), 1u);
    EXPECT_EQ(q.totalNodes(), 500);

    // Newest first; recycled nodes carry the next posts.
    int expect = 499;
    int taken = 0;
    for (auto* n = q.takeAll(); n;) {
        // Read before recycle, because a recycled node may be reused and its link overwritten.
        auto* next = n->nextNode();
        EXPECT_EQ(n->value, expect--);
        q.recycle(n);
        n = next;
        ++taken;
    }
    EXPECT_EQ(taken, 500);
    EXPECT_EQ(q.takeAll(), nullptr);
    EXPECT_TRUE(q.post(7));
    auto* only = q.takeAll();
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->value, 7);
    EXPECT_EQ(only->nextNode(), nullptr);
    q.recycle(only);
    q.deleteAll();
    EXPECT_EQ(q.totalNodes(), 0);
}

TEST_P(AtomicModeTest, GrowingQueuesDoubleOrAddOne)
{
    struct Case {
        int32_t policy, start, expectedAfterOverflow;
    };
    // Policy 1 doubles, from 500 to 1000 and from 1 to 2, but goes from 0 to 1, as doubling
    // nothing would leave no node. Policy 2 adds a single node, from 500 to 501.
    for (Case c : {Case{1, 500, 1000}, Case{1, 0, 1}, Case{1, 1, 2}, Case{2, 500, 501}}) {
        PreAllocatedAtomicStack<int> q;
        q.setGrowPolicy(c.policy);
        q.addNodes(c.start);
        // Posts one element more than there are nodes, so the last post forces exactly one growth.
        for (int i = 0; i <= c.start; ++i)
            ASSERT_TRUE(q.post(i));
        EXPECT_EQ(q.totalNodes(), c.expectedAfterOverflow) << "policy " << c.policy;
        EXPECT_EQ(q.droppedCount(), 0u);
        int n = 0;
        for (auto* node = q.takeAll(); node; ++n) {
            auto* next = node->nextNode();
            q.recycle(node);
            node = next;
        }
        EXPECT_EQ(n, c.start + 1);
    }
}

TEST_P(AtomicModeTest, TwoProducersAndAConsumerHandOverEveryElement)
{
    constexpr int kPerProducer = 50000;
    PreAllocatedAtomicStack<int> q;
    q.setGrowPolicy(0);
    q.addNodes(500);
    std::atomic<int> producersDone{0};
    // The producers post 0 to 49999 and 50000 to 99999, so each value is also its own index in
    // seen. A refused post is retried until the consumer has recycled a node.
    auto producer = [&](int base) {
        for (int i = 0; i < kPerProducer; ++i)
            while (!q.post(base + i))
                std::this_thread::yield();
        ++producersDone;
    };
    // Touched by the consuming thread alone, so plain ints will do.
    std::vector<int> seen(2 * kPerProducer, 0);
    std::thread p1(producer, 0), p2(producer, kPerProducer);
    int received = 0;
    while (received < 2 * kPerProducer) {
        for (auto* n = q.takeAll(); n;) {
            auto* next = n->nextNode();
            ++seen[n->value];
            ++received;
            q.recycle(n);
            n = next;
        }
    }
    p1.join();
    p2.join();
    EXPECT_EQ(q.takeAll(), nullptr);
    for (int i = 0; i < 2 * kPerProducer; ++i)
        ASSERT_EQ(seen[i], 1) << "element " << i;
    // However often the producers had to wait, the queue still owns just the nodes it began with.
    EXPECT_EQ(q.totalNodes(), 500);
}

TEST_P(AtomicModeTest, AllocatorGrowsByItsGrowCount)
{
    Atomic::RegularAllocator a;
    ASSERT_TRUE(a.init(64, 100, 100, 0));
    EXPECT_EQ(a.stride(), 72u);
    // A repeated init with the same values must not add another chunk.
    ASSERT_TRUE(a.init(64, 100, 100, 0));
    EXPECT_EQ(a.chunkCount(), 1u);
    std::vector<void*> blocks;
    std::set<void*> distinct;
    // The first chunk holds 100 blocks, so the last of the 101 allocations brings in the second.
    for (int i = 0; i < 101; ++i) {
        blocks.push_back(a.allocate());
        distinct.insert(blocks.back());
    }
    EXPECT_EQ(a.chunkCount(), 2u);
    EXPECT_EQ(distinct.size(), 101u);
    for (void* b : blocks)
        a.release(b);
    a.releaseAll();
    EXPECT_FALSE(a.isInitialised());

    Atomic::RegularAllocator aligned;
    // A grow count of 0 takes over the initial count of 3, so the fourth allocation below needs a
    // second chunk. The stride of 96 is a multiple of 32, which keeps every block in a chunk
    // aligned.
    aligned.init(40, 3, 0, Atomic::RegularAllocator::kAlign32);
    EXPECT_EQ(aligned.stride(), 96u);
    EXPECT_EQ(aligned.growCount(), 3u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.allocate()) % 32, 0u);
    EXPECT_EQ(aligned.chunkCount(), 2u);
    aligned.releaseAll();
}

// Several threads allocate and release concurrently; a block handed out twice
// would be claimed by two owners at once.
TEST_P(AtomicModeTest, ConcurrentAllocateNeverHandsOutABlockTwice)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 100000;
    Atomic::RegularAllocator a;
    a.init(64, 8, 8, 0);
    std::atomic<int> doubleHandOuts{0};
    auto worker = [&] {
        void* held[3];
        for (int r = 0; r < kRounds; ++r) {
            for (void*& h : held) {
                h = a.allocate();
                // The block's first bytes serve as its claim flag; finding 1 there means that
                // another owner still has it.
                if (reinterpret_cast<std::atomic<int>*>(h)->exchange(1) != 0)
                    ++doubleHandOuts;
            }
            for (void* h : held) {
                // Cleared before the release, as the next owner may claim the block at once.
                reinterpret_cast<std::atomic<int>*>(h)->store(0);
                a.release(h);
            }
        }
    };
    // Blocks start zeroed so that a claim marks them.
    {
        std::vector<void*> all;
        // 16 allocations bring in both chunks of 8, so each block the workers can get has its flag
        // set up; with at most 12 held at a time, no third chunk is needed.
        for (int i = 0; i < 16; ++i) {
            all.push_back(a.allocate());
            new (all.back()) std::atomic<int>(0);
        }
        for (void* b : all)
            a.release(b);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(doubleHandOuts.load(), 0);
    // Four threads holding three blocks each never need more than 12.
    EXPECT_LE(a.chunkCount(), 2u);
    a.releaseAll();
}

// Runs each test above once per mode; the lambda gives the runs readable names in place of
// numbers.
INSTANTIATE_TEST_SUITE_P(Modes, AtomicModeTest,
                         ::testing::Values(Atomic::kModeLockFree, Atomic::kModeLocked),
                         [](const auto& info) {
                             return info.param == Atomic::kModeLockFree ? std::string("LockFree")
                                                                        : std::string("Locked");
                         });

} // namespace
