/*
 * Keeps an intrusive last-in, first-out list of links that several threads can share. The head is
 * a top pointer with a tag, swapped together by one 16-byte compare-and-swap, or guarded by a
 * mutex in locked mode. The mode is detected on first use unless it was forced before. Nodes
 * belong to the caller: the stack rewrites their links but frees none.
 */
#include "System/AtomicStack_GP.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace ZV::GP::Atomic {

namespace {

std::atomic<int32_t> atomicMode{kModeUntested};

using Pair = unsigned __int128;

// The head is read and swapped as one 128-bit value. A compare-and-swap that
// expects {0, 0} and stores {0, 0} serves as the atomic read: it either fails
// and answers the current value, or succeeds on an empty, untouched head and
// changes nothing.
inline Pair* asPair(void* head) { return static_cast<Pair*>(head); }

inline Pair pack(Link* top, uint64_t tag)
{
    return static_cast<Pair>(reinterpret_cast<uintptr_t>(top)) | (static_cast<Pair>(tag) << 64);
}
inline Link* topOf(Pair p) { return reinterpret_cast<Link*>(static_cast<uintptr_t>(p)); }
inline uint64_t tagOf(Pair p) { return static_cast<uint64_t>(p >> 64); }

inline Pair readPair(Pair* p) { return __sync_val_compare_and_swap(p, Pair(0), Pair(0)); }

// Answers the value found; the swap succeeded when it equals expected.
inline Pair swapPair(Pair* p, Pair expected, Pair desired)
{
    return __sync_val_compare_and_swap(p, expected, desired);
}

} // namespace

void cpuSupportsDoubleCAS()
{
    if (atomicMode.load() != kModeUntested)
        return;
    int32_t m = kModeLocked;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    // Leaf 0 answers the highest leaf the processor knows, so leaf 1 is queried only when that is
    // not zero.
    if (eax != 0) {
        __cpuid(1, eax, ebx, ecx, edx);
        if (ecx & (1u << 13))
            m = kModeLockFree;
    }
#endif
    // The exchange succeeds only while the mode is untested, so a value stored meanwhile by
    // forceMode or another thread is kept.
    int32_t expected = kModeUntested;
    atomicMode.compare_exchange_strong(expected, m);
}

int32_t mode()
{
    cpuSupportsDoubleCAS();
    return atomicMode.load();
}

void forceMode(int32_t m) { atomicMode.store(m); }

// The lock's presence picks the path in the other methods, so a later forceMode does not change a
// stack that already exists.
Stack::Stack()
{
    static_assert(sizeof(Head) == 16 && alignof(Head) == 16);
    if (mode() == kModeLocked)
        fallbackLock_ = new std::mutex;
}

Stack::~Stack() { delete fallbackLock_; }

uint64_t Stack::tag() const
{
    if (fallbackLock_) {
        std::lock_guard<std::mutex> guard(*fallbackLock_);
        return head_.tag;
    }
    return tagOf(readPair(asPair(const_cast<Head*>(&head_))));
}

void Stack::push(Link* node) { pushChain(node, node); }

// The nodes from first to last must already be linked. The last link is set before the swap,
// because another thread can pop the chain as soon as it is published, and set again on a retry,
// because the top may have changed.
void Stack::pushChain(Link* first, Link* last)
{
    if (fallbackLock_) {
        std::lock_guard<std::mutex> guard(*fallbackLock_);
        storeNext(last, head_.top);
        head_.top = first;
        return;
    }
    Pair* p = asPair(&head_);
    Pair seen = readPair(p);
    for (;;) {
        storeNext(last, topOf(seen));
        const Pair found = swapPair(p, seen, pack(first, tagOf(seen) + 1));
        if (found == seen)
            return;
        seen = found;
    }
}

Link* Stack::pop()
{
    if (fallbackLock_) {
        std::lock_guard<std::mutex> guard(*fallbackLock_);
        Link* top = head_.top;
        if (top)
            head_.top = top->next;
        return top;
    }
    Pair* p = asPair(&head_);
    Pair seen = readPair(p);
    for (;;) {
        Link* top = topOf(seen);
        if (!top)
            return nullptr;
        // The tag catches a top that left and came back. If this thread saw A with tag 5 while
        // others popped A, popped B and pushed A, the head is A with tag 8, so the swap fails and
        // B, already taken, does not become the top.
        const Pair found = swapPair(p, seen, pack(loadNext(top), tagOf(seen) + 1));
        if (found == seen)
            return top;
        seen = found;
    }
}

// Detaches the whole list in one swap and leaves it to the caller, still linked through next.
Link* Stack::popAll()
{
    if (fallbackLock_) {
        std::lock_guard<std::mutex> guard(*fallbackLock_);
        Link* top = head_.top;
        head_.top = nullptr;
        return top;
    }
    Pair* p = asPair(&head_);
    Pair seen = readPair(p);
    for (;;) {
        Link* top = topOf(seen);
        if (!top)
            return nullptr;
        const Pair found = swapPair(p, seen, pack(nullptr, tagOf(seen) + 1));
        if (found == seen)
            return top;
        seen = found;
    }
}

} // namespace ZV::GP::Atomic
