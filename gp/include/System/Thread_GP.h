// Threads.
//
// Thread is the base of every worker thread: a derived class implements run()
// and starts itself with startThread(name, priority kind). The thread is
// created suspended, gets its priority and its name (shown by debuggers and in
// the system's task list, cut to 15 characters), and then, unless asked to
// stay suspended, runs. With deleteWhenDone the thread deletes its own object
// after run() returns and the owner must not touch the object once started.
//
// ThreadHandle is a small value naming a thread: a handle to the thread's
// record (null: no thread) and the thread id. Threads are told apart by id;
// ThreadHandle::current() has the same handle value on every thread.
//
// Lifetime: the record behind a handle is shared by the owner's handle, the
// running thread and the Thread object, so nobody uses it after it is freed.
// After run() returns the thread touches only its record, never the object
// (unless it deletes a deleteWhenDone object). Destroying a Thread whose
// thread is still running waits for the thread to end, so the object's memory
// outlives every use of it; a thread destroyed while still suspended never
// runs its body. The base destructor runs after the derived part is gone,
// though, so a derived class stops and joins its thread in its own destructor
// (joinAndClose), as the owner of any running thread must.

// MainThread stands for the thread that initialised the library, so that code
// anywhere can ask whether it runs on the GUI thread.
#pragma once

#include <cstdint>
#include <string>

namespace ZV::GP {

namespace DETAIL {
struct ThreadRecord;
}

class ThreadHandle {
public:
    void* handle = nullptr;
    uint32_t id = 0;

    static ThreadHandle current();
    // The same value as current(), for callers that want a fresh copy.
    static ThreadHandle currentValue();

    // Releases this owner's share of the thread's record; false for an empty
    // handle. Does not clear the handle.
    bool close();
    // Waits until the thread has ended; nothing for an empty handle or the
    // calling thread itself.
    void join();
    // Lets a thread started suspended run; false when there is none to resume.
    bool resume();

    bool operator==(const ThreadHandle& other) const;
    bool operator!=(const ThreadHandle& other) const { return !(*this == other); }
};

class ThreadDefinitions {};

class Thread : public ThreadDefinitions {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread();

    virtual void run() = 0;

    // Priority kind (0 normal, 1 highest, 2 lowest, 3 and 4 time critical, 5
    // idle, 6 and 7 below normal) to the priority value kept in the object.
    static int toWin32Priority(unsigned kind);

    // Creates the thread for `thread` and fills `out`; false when it cannot be
    // created. Priorities are best-effort: raising one needs privileges this
    // program does not ask for.
    static bool start(ThreadHandle& out, Thread* thread, int priority, unsigned stackSize,
                      bool startSuspended);

    const ThreadHandle& handle() const { return handle_; }
    ThreadHandle& handle() { return handle_; }
    const std::string& name() const { return name_; }
    int priority() const { return priority_; }
    unsigned stackSize() const { return stackSize_; }
    bool deleteWhenDone() const { return deleteWhenDone_; }
    void setDeleteWhenDone(bool on) { deleteWhenDone_ = on; }

    // Owner's clean-up after the body: join, close and clear the handle.
    void joinAndClose();

protected:
    // The start every derived class uses: false when already started.
    bool startThread(const std::string& name, unsigned priorityKind, unsigned stackSize = 0,
                     bool startSuspended = false);

    // Names the calling thread after this object.
    void setDebuggerName();

private:
    friend struct DETAIL::ThreadRecord;
    friend class MainThread;
    static void* entry(void* record);
    bool runAndCleanup(DETAIL::ThreadRecord* record);

    unsigned stackSize_ = 0;
    int priority_ = 0;
    ThreadHandle handle_;
    bool deleteWhenDone_ = false;
    std::string name_;
    DETAIL::ThreadRecord* record_ = nullptr;   // the object's own share
};

class MainThread : public Thread {
public:
    MainThread();
    ~MainThread() override;
    void run() override {}

    // Registers the calling thread as the main thread, once; false on a
    // second call.
    static bool create();
    // Deletes the library's instance when it is still the registered one.
    static void destroy();
    static ThreadHandle currentHandle();
    static bool isCurrent();
};

void sleep(uint32_t milliseconds);

} // namespace ZV::GP
