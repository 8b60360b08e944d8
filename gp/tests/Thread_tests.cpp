/*
 * Exercises thread handles, the priority mapping, thread names, suspended starts and the ways a
 * thread object can end: joined by its owner, deleted by itself, or destroyed while running or
 * suspended. The bodies publish what they saw through atomics, and the test thread polls with
 * eventually() or reads the kernel's view under /proc/self/task. The tests built on Lingering
 * share three file-level flags, so each one sets the flags it relies on before it starts a thread.
 */
#include "System/Thread_GP.h"
#include "threads/NativeThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using namespace ZV::GP;

namespace {

using namespace std::chrono_literals;

// Up to 400 checks with 5 ms sleeps between them give a condition about two seconds to come true.
// The predicate runs repeatedly, so it must bear being called many times.
template <typename Pred>
bool eventually(Pred pred)
{
    for (int i = 0; i < 400; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    // The condition may have come true during the last sleep, so it gets one more look.
    return pred();
}

// A worker whose body records what it saw and waits for a release.
class Worker : public Thread {
public:
    std::atomic<bool> ran{false};
    std::atomic<bool> release{false};
    std::atomic<uint32_t> seenId{0};
    // -100 lies outside the nice range of -20 to 19, so a level that was never written cannot pass
    // for a real one.
    std::atomic<int> seenNice{-100};

    bool go(const std::string& name, unsigned kind = 0, bool suspended = false)
    {
        return startThread(name, kind, 0, suspended);
    }
    void run() override
    {
        seenId = ThreadHandle::current().id;
        seenNice = ZV::Platform::Threads::currentNiceLevel();
        // Set after the other two fields, so a test that sees ran also sees the finished seenId
        // and seenNice.
        ran = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
    }
    ~Worker() override
    {
        // The body loops until release is set, so this must come before the join, or the join
        // would not return. Joining here rather than in the base destructor keeps the atomics
        // alive while run() still reads them.
        release = true;
        joinAndClose();
    }
};

// Gives the name the kernel holds for a thread. Once the thread is gone the file cannot be opened
// and the result is empty, which one test below takes as the sign of its end.
std::string taskName(uint32_t id)
{
    std::ifstream in("/proc/self/task/" + std::to_string(id) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The nice level of a thread, from the fields after its name in stat.
int taskNice(uint32_t id)
{
    std::ifstream in("/proc/self/task/" + std::to_string(id) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The name may itself contain spaces or a closing parenthesis, so the search starts from the
    // end of the line.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -100;
    // Skips the parenthesis and the space after it, so the first word read is field 3, the state.
    // In "12 (DBScan) S 1 ..." that is "S", and the nice level is the 17th word from there, field
    // 19.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i)
        if (i == 19)
            return std::stoi(field);
    return -100;
}

TEST(ThreadHandle, EqualityAndEmptyHandles)
{
    ThreadHandle a, b;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == ThreadHandle::current());
    EXPECT_TRUE(ThreadHandle::current() == ThreadHandle::currentValue());
    EXPECT_FALSE(a.close());
    a.join();
    EXPECT_FALSE(a.resume());

    ThreadHandle other;
    std::thread([&] { other = ThreadHandle::current(); }).join();
    // Both threads are expected to report the same handle value, so equality cannot rest on that
    // member alone.
    EXPECT_EQ(other.handle, ThreadHandle::current().handle);
    EXPECT_FALSE(other == ThreadHandle::current());
}

TEST(Thread, PriorityKinds)
{
    // Kinds 3 and 4 share 15, and 6 and 7 share -1, so a priority does not identify its kind. The
    // far-off kind 1000 is expected to give 0, like kind 0.
    const std::pair<unsigned, int> table[] = {{0, 0},  {1, 2},   {2, -2}, {3, 15},  {4, 15},
                                              {5, -15}, {6, -1}, {7, -1}, {8, 0}, {1000, 0}};
    for (auto [kind, priority] : table)
        EXPECT_EQ(Thread::toWin32Priority(kind), priority) << "kind " << kind;
}

TEST(Thread, SuspendedThreadRunsOnlyWhenResumedAndCarriesItsName)
{
    Worker w;
    ASSERT_TRUE(w.go("DBScan", 2, true));
    EXPECT_EQ(w.priority(), -2);
    EXPECT_NE(w.handle().handle, nullptr);
    EXPECT_NE(w.handle().id, 0u);
    EXPECT_FALSE(w.go("again"));   // already started

    // Named while still suspended; the body has not run.
    EXPECT_TRUE(eventually([&] { return taskName(w.handle().id) == "DBScan"; }));
    // Lowering the priority needs no privileges; it is in place before the
    // body runs.
    EXPECT_TRUE(eventually([&] { return taskNice(w.handle().id) >= 5; }));
    // Gives a body that had wrongly started enough time to set ran.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(w.ran.load());

    EXPECT_TRUE(w.handle().resume());
    // The first call has already set the thread going, so a second one is expected to report
    // false.
    EXPECT_FALSE(w.handle().resume());
    ASSERT_TRUE(eventually([&] { return w.ran.load(); }));
    EXPECT_EQ(w.seenId.load(), w.handle().id);
    EXPECT_FALSE(ThreadHandle::current() == w.handle());
    EXPECT_GE(w.seenNice.load(), 5);
}

TEST(Thread, LongNamesAreCutToFifteenCharacters)
{
    Worker w;
    ASSERT_TRUE(w.go("Product Scan Thread 7"));
    ASSERT_TRUE(eventually([&] { return w.ran.load(); }));
    // Linux keeps 15 characters and a terminator for a thread name, so the kernel shows "Product
    // Scan Th" while name() still returns the 21 characters given.
    EXPECT_EQ(taskName(w.handle().id), std::string("Product Scan Thread 7").substr(0, 15));
    EXPECT_EQ(w.name(), "Product Scan Thread 7");
}

class SelfDeleting : public Thread {
public:
    // The counter belongs to the test, because the object cannot be asked anything once it has
    // deleted itself.
    explicit SelfDeleting(std::atomic<int>& alive) : alive_(alive)
    {
        ++alive_;
        setDeleteWhenDone(true);
    }
    ~SelfDeleting() override { --alive_; }
    bool go() { return startThread("SelfDeleting", 0); }
    void run() override { payload_.assign(1000, 'x'); }

private:
    std::atomic<int>& alive_;
    std::string payload_;   // would show as a leak if the object were not freed
};

TEST(Thread, SelfDeletingThreadFreesItsObject)
{
    std::atomic<int> alive{0};
    auto* t = new SelfDeleting(alive);
    // From a successful start on, the object may already be freed, so the test does not touch t
    // again and watches the counter instead.
    ASSERT_TRUE(t->go());
    EXPECT_TRUE(eventually([&] { return alive.load() == 0; }));
}

// The owner destroys the object while its body is still running: the
// destructor waits for the thread, which touches nothing freed. The body uses
// no members of the derived class, whose destructor has run by then.
std::atomic<bool> lingerGate{false}, lingerStarted{false}, lingerDone{false};

class Lingering : public Thread {
public:
    bool go(bool suspended) { return startThread("Lingering", 0, 0, suspended); }
    void run() override
    {
        lingerStarted = true;
        while (!lingerGate)
            std::this_thread::sleep_for(1ms);
        lingerDone = true;
    }
};

TEST(Thread, DestroyingARunningThreadWaitsForItsEnd)
{
    lingerGate = false;
    lingerStarted = false;
    lingerDone = false;
    auto* t = new Lingering;
    ASSERT_TRUE(t->go(false));
    ASSERT_TRUE(eventually([] { return lingerStarted.load(); }));
    // The delete below blocks this thread until the body ends, so another thread has to open the
    // gate. The 50 ms delay lets the delete begin while the body is still looping.
    std::thread opener([] {
        std::this_thread::sleep_for(50ms);
        lingerGate = true;
    });
    delete t;
    EXPECT_TRUE(lingerDone.load());
    opener.join();
}

TEST(Thread, DestroyingASuspendedThreadNeverRunsItsBody)
{
    // With the gate open, a body that ran by mistake would end and be caught by lingerStarted
    // instead of hanging the delete.
    lingerGate = true;
    lingerStarted = false;
    auto* t = new Lingering;
    ASSERT_TRUE(t->go(true));
    // The id is copied now because the handle goes away with the object.
    const uint32_t id = t->handle().id;
    delete t;
    EXPECT_FALSE(lingerStarted.load());
    EXPECT_TRUE(eventually([&] { return taskName(id).empty(); }));
}

TEST(Thread, OwnerMayJoinCloseAndRestart)
{
    lingerGate = true;
    lingerDone = false;
    Lingering t;
    ASSERT_TRUE(t.go(false));
    t.joinAndClose();
    EXPECT_TRUE(lingerDone.load());
    EXPECT_EQ(t.handle().handle, nullptr);
    // Cleared so that the next check proves the second run and not the first.
    lingerDone = false;
    ASSERT_TRUE(t.go(false));
    t.handle().join();
    EXPECT_TRUE(lingerDone.load());
    EXPECT_TRUE(t.handle().close());
    EXPECT_FALSE(t.handle().close());   // a second close is refused
    // The handle was closed by hand, so it is emptied before t is destroyed.
    t.handle() = ThreadHandle{};
}

TEST(MainThread, RegistrationFollowsCreateAndDestroy)
{
    // Drops a registration that may already exist, which would make the first create() below fail.
    MainThread::destroy();
    EXPECT_FALSE(MainThread::isCurrent());
    EXPECT_TRUE(MainThread::currentHandle() == ThreadHandle{});

    ASSERT_TRUE(MainThread::create());
    EXPECT_FALSE(MainThread::create());
    EXPECT_TRUE(MainThread::isCurrent());
    // Starts as true, so the check passes only if the other thread really stored false.
    bool onWorker = true;
    std::thread([&] { onWorker = MainThread::isCurrent(); }).join();
    EXPECT_FALSE(onWorker);

    MainThread::destroy();
    EXPECT_FALSE(MainThread::isCurrent());
    EXPECT_EQ(MainThread::currentHandle().handle, nullptr);
}

} // namespace
