/*
 * Thin wrappers over pthreads and the Linux priority calls; threads start detached, so nobody can
 * join them or collect their result.
 */
#include "threads/NativeThread.h"

#include <algorithm>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ZV::Platform::Threads {

bool startDetached(Entry entry, void* argument, std::size_t stackSize)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize) {
        const long page = sysconf(_SC_PAGESIZE);
        std::size_t size = std::max<std::size_t>(stackSize, PTHREAD_STACK_MIN);
        // With 4096-byte pages, 20000 becomes (20000 + 4095) / 4096 * 4096 = 20480.
        size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attr, size);
    }
    pthread_t tid;
    const int rc = pthread_create(&tid, &attr, entry, argument);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

uint32_t currentId() { return static_cast<uint32_t>(::gettid()); }

void nameCurrent(const std::string& name)
{
    // pthread_setname_np refuses longer names outright instead of cutting them, so the cut is made
    // here.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void setNiceLevel(uint32_t threadId, int nice)
{
    // An id of 0 means the calling thread.
    setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice);
}

int currentNiceLevel() { return getpriority(PRIO_PROCESS, 0); }

} // namespace ZV::Platform::Threads
