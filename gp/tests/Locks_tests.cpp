/*
 * Exercises the locking and timing primitives: pooled and embedded critical sections, events,
 * semaphores, the per-thread callback flag and the tick timer. Blocking is shown by starting a
 * thread, waiting a short while and checking that its flag has not changed, after which a signal
 * frees it so that it can be joined. The lock tests share one process-wide pool, so they compare
 * its usage with a count taken at their start rather than with fixed numbers.
 */
#include "System/BlockPool_GP.h"
#include "System/CriticalSection_GP.h"
#include "System/Event_GP.h"
#include "System/ThreadState_GP.h"
#include "System/Timer_GP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ZV::GP;

namespace {

class LockTest : public ::testing::Test {
protected:
    // Runs before each lock test and has no matching teardown, so within one process it must also
    // succeed when the pool already exists.
    void SetUp() override { ASSERT_TRUE(DA::initLockPool()); }
    static uint64_t recordsInUse()
    {
        // The pool does not lock itself for this read, so the count is taken under the mutex that
        // belongs to it.
        std::lock_guard<std::mutex> g(DA::lockPoolLock());
        return DA::lockPool().usedBlocks();
    }
};

TEST_F(LockTest, CreateAndDestroyTwiceLeavesThePoolBalanced)
{
    const uint64_t before = recordsInUse();
    CriticalSection cs;
    EXPECT_TRUE(cs.create());
    EXPECT_TRUE(cs.create());
    // The second create() keeps the record of the first. A second record would make the count
    // before + 2 and would be lost by the single release below.
    EXPECT_EQ(recordsInUse(), before + 1);
    cs.destroy();
    cs.destroy();
    EXPECT_FALSE(cs.isCreated());
    EXPECT_EQ(recordsInUse(), before);

    // Many locks alive at once spread over several pool chunks.
    std::vector<CriticalSection> many(500);
    for (auto& c : many)
        c.create();
    EXPECT_EQ(recordsInUse(), before + 500);
    for (auto& c : many)
        c.destroy();
    EXPECT_EQ(recordsInUse(), before);
}

TEST_F(LockTest, TryLockIsRecursiveForTheOwnerAndFailsElsewhere)
{
    CriticalSection cs;
    cs.create();
    cs.lock();
    // The owner now holds the lock twice, once from lock() and once from tryLock(), and must
    // unlock twice before another thread can have it.
    EXPECT_TRUE(cs.tryLock());   // recursion on the owning thread
    bool otherGot = true;
    std::thread([&] { otherGot = cs.tryLock(); }).join();
    EXPECT_FALSE(otherGot);

    // Released only after as many unlocks as locks.
    cs.unlock();
    // One unlock brings the depth from 2 to 1, so the worker still fails. Should it succeed, it
    // releases the lock itself, because only the owning thread may do that.
    std::thread([&] { otherGot = cs.tryLock(); if (otherGot) cs.unlock(); }).join();
    EXPECT_FALSE(otherGot);
    cs.unlock();
    std::thread([&] { otherGot = cs.tryLock(); if (otherGot) cs.unlock(); }).join();
    EXPECT_TRUE(otherGot);
    cs.destroy();
}

TEST_F(LockTest, ScopedLockSerialisesIncrements)
{
    CriticalSection cs;
    cs.create();
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            // Declared inside the loop, so the lock is taken and released on every pass and the
            // two threads can interleave.
            ScopedLock hold(cs);
            // A plain, non-atomic read and write: without the lock the threads would overwrite
            // each other's results and the sum would fall short of 2 * 20000.
            counter = counter + 1;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
    cs.destroy();
}

TEST_F(LockTest, EmbeddedRecordLocksAndRemovesOnce)
{
    // This record is used directly, without a CriticalSection to hold it, so the test calls
    // initialise() and remove() itself. The second remove() must do nothing.
    CriticalSectionRecord rec;
    EXPECT_FALSE(rec.isInitialised());
    EXPECT_TRUE(rec.initialise());
    rec.lock();
    EXPECT_TRUE(rec.tryLock());
    rec.unlock();
    rec.unlock();
    rec.remove();
    rec.remove();
    EXPECT_FALSE(rec.isInitialised());
}

TEST(Event, AutoResetEventReleasesExactlyOneWaiter)
{
    Event ev;
    ASSERT_TRUE(ev.create());
    std::atomic<int> woken{0};
    auto waiter = [&] {
        EXPECT_EQ(ev.wait(), Event::kWaitSignalled);
        ++woken;
    };
    std::thread a(waiter), b(waiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(ev.set(), 0);
    // Polls for up to 200 * 5 ms, one second, so that a slow machine does not fail while a fast
    // one goes on at once.
    for (int i = 0; i < 200 && woken.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Gives a second waiter, wrongly released by the same signal, time to show up in the counter.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(woken.load(), 1);
    // Frees the thread that is still waiting. Without this signal one of the joins would never
    // return.
    ev.set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
    ev.close();
    EXPECT_FALSE(ev.isCreated());
    ev.close();
    // Waiting on nothing fails instead of blocking for ever.
    EXPECT_EQ(ev.wait(), Event::kWaitFailed);
    EXPECT_EQ(ev.set(), 0);
}

TEST(Event, SignalBeforeWaitIsKeptForOneWaiter)
{
    Event ev;
    ASSERT_TRUE(ev.create());
    ev.set();
    ev.set();   // not counted: the event is already signalled
    EXPECT_EQ(ev.wait(), Event::kWaitSignalled);
    std::atomic<bool> passed{false};
    // The wait above used up the one stored signal, so this thread has to block. Had the two set()
    // calls been counted, it would pass at once.
    std::thread t([&] { ev.wait(); passed = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(passed.load());
    ev.set();
    t.join();
    EXPECT_TRUE(passed.load());
    ev.close();
}

TEST(Semaphore, CountZeroBlocksUntilRelease)
{
    Semaphore sem;
    sem.create(0);
    ASSERT_TRUE(sem.isCreated());
    std::atomic<bool> passed{false};
    std::thread t([&] { sem.wait(); passed = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(passed.load());
    EXPECT_NE(sem.release(), 0);
    t.join();
    EXPECT_TRUE(passed.load());
    EXPECT_NE(sem.close(), 0);
    // A second close reports 0 rather than failing hard, and release and wait on the closed
    // semaphore also return their failure values.
    EXPECT_EQ(sem.close(), 0);
    EXPECT_EQ(sem.release(), 0);
    EXPECT_EQ(sem.wait(), Semaphore::kWaitFailed);
}

TEST(Semaphore, CountIsCappedAndOutOfRangeStartsFail)
{
    Semaphore full;
    full.create(Semaphore::kMaximumCount);
    // At the maximum there is no room for another count, so release() reports 0. The wait then
    // takes one away, and the same call succeeds.
    EXPECT_EQ(full.release(), 0);
    full.wait();
    EXPECT_NE(full.release(), 0);
    full.close();

    Semaphore bad;
    bad.create(-1);
    EXPECT_FALSE(bad.isCreated());
}

TEST(ThreadState, CallbackFlagIsPerThreadAndNeedsTheSlot)
{
    // Frees any slot left from earlier so that the calls below run without one: the flag is then
    // dropped, and reading or clearing it gives 0.
    ThreadState::freeSlot();
    ThreadState::setCallbackFlag();
    EXPECT_EQ(ThreadState::value(), 0u);
    EXPECT_EQ(ThreadState::clearCallbackFlag(), 0);

    ThreadState::allocateSlot();
    ThreadState::setCallbackFlag();
    EXPECT_EQ(ThreadState::value(), ThreadState::kInDriverCallback);
    // Starts at a non-zero value so that the 0 expected below must have been read by the other
    // thread.
    uintptr_t other = 1;
    std::thread([&] { other = ThreadState::value(); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(ThreadState::clearCallbackFlag(), 1);
    EXPECT_EQ(ThreadState::value(), 0u);
    ThreadState::freeSlot();
}

TEST(Timer, DifferencesAndConversionsUseSixtyFourBits)
{
    const int64_t perSecond = Timer::ticksPerSecond();
    EXPECT_EQ(Timer::ticksToMs(perSecond), 1000);
    // Three seconds of nanosecond ticks exceed 2^31; nothing wraps.
    EXPECT_EQ(Timer::difference(0, 3 * perSecond), 3 * perSecond);
    // The difference is signed: a stop before the start gives a negative result, not a huge
    // positive one.
    EXPECT_EQ(Timer::difference(5 * perSecond, 2 * perSecond), -3 * perSecond);
    EXPECT_EQ(Timer::elapsedMs(perSecond, 4 * perSecond), 3000);
    // A reading after 200 days of uptime still converts.
    const int64_t days200 = 200LL * 86400 * perSecond;
    // With nanosecond ticks this reading is 1.728e16. Multiplying it by 1000 before dividing would
    // pass the 64-bit signed limit of about 9.22e18, so the conversion must avoid that product.
    EXPECT_EQ(Timer::ticksToMs(days200), 200LL * 86400 * 1000);

    Timer t;
    EXPECT_EQ(t.startTicks(), 0);
    EXPECT_EQ(t.stopTicks(), 0);
    const int64_t a = t.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t b = t.stop();
    EXPECT_EQ(t.startTicks(), a);
    EXPECT_EQ(t.stopTicks(), b);
    EXPECT_GE(Timer::elapsedMs(a, b), 20);
}

} // namespace
