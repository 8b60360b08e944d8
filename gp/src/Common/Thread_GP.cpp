#include "System/Thread_GP.h"

#include "System/Log_GP.h"
#include "threads/NativeThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ZV::GP {

namespace DETAIL {

// Shared by the owner's handle, the running thread and the Thread object;
// freed by whichever lets go last.
struct ThreadRecord {
    std::atomic<int> refs{1};
    std::mutex mutex;
    std::condition_variable changed;
    bool idKnown = false;
    bool resumed = false;
    bool cancelled = false;
    bool inBody = false;
    bool finished = false;
    bool ownerClosed = false;
    bool isMain = false;
    uint32_t id = 0;
    int priority = 0;
    std::string name;
    Thread* object = nullptr;

    void addRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    // Notifies under the lock: once the thread may run it may also finish and
    // free its record, so nothing here touches the record after unlocking.
    bool resume()
    {
        std::lock_guard<std::mutex> g(mutex);
        if (resumed)
            return false;
        resumed = true;
        changed.notify_all();
        return true;
    }
    void release()
    {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};

} // namespace DETAIL

using DETAIL::ThreadRecord;

namespace {

// The value ThreadHandle::current() carries on every thread.
void* const kCurrentThreadHandle = reinterpret_cast<void*>(intptr_t(-2));

// Exception code under which an unhandled C++ exception reaches the crash
// handler.
constexpr uint32_t kUnhandledCppException = 0xE06D7363;

using Platform::Threads::currentId;

ThreadRecord* recordOf(const ThreadHandle& h)
{
    if (!h.handle || h.handle == kCurrentThreadHandle)
        return nullptr;
    return static_cast<ThreadRecord*>(h.handle);
}

// Windows priority values to nice levels. Raising a priority needs privileges
// the program does not ask for; a refused change leaves the thread as it is.
int niceFor(int priority)
{
    if (priority >= 15)
        return -10;
    if (priority >= 2)
        return -5;
    if (priority == 1)
        return -2;
    if (priority == 0)
        return 0;
    if (priority == -1)
        return 2;
    if (priority >= -2)
        return 5;
    return 19;
}

std::atomic<MainThread*> registeredMain{nullptr};
MainThread* ownedMain = nullptr;
bool mainCreated = false;

} // namespace

// ---------------------------------------------------------------------------

ThreadHandle ThreadHandle::current() { return ThreadHandle{kCurrentThreadHandle, currentId()}; }

ThreadHandle ThreadHandle::currentValue() { return current(); }

bool ThreadHandle::close()
{
    if (!handle)
        return false;
    ThreadRecord* r = recordOf(*this);
    if (!r)
        return true;   // the current-thread value needs no closing
    {
        std::lock_guard<std::mutex> g(r->mutex);
        if (r->ownerClosed)
            return false;
        r->ownerClosed = true;
    }
    r->release();
    return true;
}

void ThreadHandle::join()
{
    ThreadRecord* r = recordOf(*this);
    if (!r || r->id == currentId())
        return;
    std::unique_lock<std::mutex> g(r->mutex);
    r->changed.wait(g, [r] { return r->finished; });
}

bool ThreadHandle::resume()
{
    ThreadRecord* r = recordOf(*this);
    return r && r->resume();
}

bool ThreadHandle::operator==(const ThreadHandle& other) const
{
    if (handle && other.handle)
        return id == other.id;
    return handle == other.handle;
}

// ---------------------------------------------------------------------------

int Thread::toWin32Priority(unsigned kind)
{
    switch (kind) {
    case 1: return 2;
    case 2: return -2;
    case 3:
    case 4: return 15;
    case 5: return -15;
    case 6:
    case 7: return -1;
    default: return 0;
    }
}

bool Thread::start(ThreadHandle& out, Thread* thread, int priority, unsigned stackSize,
                   bool startSuspended)
{
    auto* r = new ThreadRecord;
    r->priority = priority;
    r->object = thread;
    if (thread)
        r->name = thread->name_;
    // Shares: the owner's handle, the thread, the object, and this call until
    // it returns (a self-deleting thread may close the owner's share at once).
    r->refs.store(thread ? 4 : 3);

    if (!Platform::Threads::startDetached(&Thread::entry, r, stackSize)) {
        delete r;
        return false;
    }
    // From here on `out` may live in an object that deletes itself when its
    // body ends; it is written before the thread can run and never read.
    {
        std::unique_lock<std::mutex> g(r->mutex);
        r->changed.wait(g, [r] { return r->idKnown; });
    }
    if (thread) {
        if (thread->record_)
            thread->record_->release();
        thread->record_ = r;
    }
    out.handle = r;
    out.id = r->id;
    if (!startSuspended)
        r->resume();
    r->release();
    return true;
}

void* Thread::entry(void* arg)
{
    auto* r = static_cast<ThreadRecord*>(arg);
    {
        std::lock_guard<std::mutex> g(r->mutex);
        r->id = currentId();
        r->idKnown = true;
        r->changed.notify_all();
    }

    // Name and priority are in place before the thread may run.
    if (!r->name.empty())
        Platform::Threads::nameCurrent(r->name);
    if (r->priority != 0)
        Platform::Threads::setNiceLevel(r->id, niceFor(r->priority));

    bool run;
    {
        std::unique_lock<std::mutex> g(r->mutex);
        r->changed.wait(g, [r] { return r->resumed; });
        run = !r->cancelled && r->object;
        r->inBody = run;
    }
    if (run)
        r->object->runAndCleanup(r);

    {
        std::lock_guard<std::mutex> g(r->mutex);
        r->finished = true;
        r->changed.notify_all();
    }
    r->release();
    return nullptr;
}

void Thread::setDebuggerName()
{
    if (!name_.empty())
        Platform::Threads::nameCurrent(name_);
}

bool Thread::runAndCleanup(ThreadRecord*)
{
    // An exception leaving the body is shown to the crash handler and then
    // goes on to end the process, as any unhandled exception does.
    try {
        run();
    } catch (...) {
        CrashHandler::filter(kUnhandledCppException);
        throw;
    }
    if (deleteWhenDone_) {
        if (handle_.handle)
            handle_.close();
        handle_ = ThreadHandle{};
        delete this;
    }
    return true;
}

bool Thread::startThread(const std::string& name, unsigned priorityKind, unsigned stackSize,
                         bool startSuspended)
{
    if (handle_.handle)
        return false;
    name_ = name;
    stackSize_ = stackSize;
    priority_ = toWin32Priority(priorityKind);
    return start(handle_, this, priority_, stackSize_, startSuspended);
}

void Thread::joinAndClose()
{
    handle_.join();
    handle_.close();
    handle_ = ThreadHandle{};
}

Thread::~Thread()
{
    ThreadRecord* r = record_;
    if (!r)
        return;
    if (!r->isMain && r->id != currentId()) {
        std::unique_lock<std::mutex> g(r->mutex);
        if (!r->inBody) {
            // The body has not begun (the thread may still be suspended): it
            // never will, since the object is going away.
            r->cancelled = true;
            r->resumed = true;
            r->changed.notify_all();
        }
        r->changed.wait(g, [r] { return r->finished; });
    }
    // The handle dies with the object, so its share cannot be closed later.
    if (handle_.handle == r)
        handle_.close();
    r->release();
}

// ---------------------------------------------------------------------------

MainThread::MainThread()
{
    auto* r = new ThreadRecord;
    r->isMain = true;
    r->idKnown = true;
    r->resumed = true;
    r->id = currentId();
    r->object = this;
    r->refs.store(2);   // the handle and the object
    record_ = r;
    handle_.handle = r;
    handle_.id = r->id;
    registeredMain.store(this);
}

MainThread::~MainThread()
{
    handle_.close();
    handle_ = ThreadHandle{};
    MainThread* self = this;
    registeredMain.compare_exchange_strong(self, nullptr);
}

bool MainThread::create()
{
    if (mainCreated)
        return false;
    if (!registeredMain.load())
        ownedMain = new MainThread;
    mainCreated = true;
    return true;
}

void MainThread::destroy()
{
    if (ownedMain && ownedMain == registeredMain.load())
        delete ownedMain;
    ownedMain = nullptr;
    registeredMain.store(nullptr);
    mainCreated = false;
}

ThreadHandle MainThread::currentHandle()
{
    MainThread* m = registeredMain.load();
    return m ? m->handle() : ThreadHandle{};
}

bool MainThread::isCurrent() { return ThreadHandle::current() == currentHandle(); }

void sleep(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace ZV::GP
