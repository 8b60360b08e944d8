// Lock-free LIFO stack of caller-owned nodes, and the pre-allocated event
// queue built on it.
//
// Atomic::Stack swaps its head pair {top, tag} with a 16-byte compare-and-
// swap. Every successful swap raises the tag, so a node that is popped and
// pushed back between another thread's read and its swap makes that swap fail
// instead of corrupting the list (the ABA case). Where the processor lacks the
// 16-byte swap, each stack falls back to a lock of its own; the choice is made
// once for the library (the atomic mode) and fixed for each stack when it is
// constructed.
//
// Nodes carry one link word, Atomic::Link, which the stack alone writes. A
// popping thread reads the top node's link before its swap, so nodes must stay
// readable for as long as any thread may pop: keep them in pools that live as
// long as the stack.
//
// PreAllocatedAtomicStack<T> circulates a fixed set of nodes between a free
// stack and a queued stack: producers post() elements without allocating, the
// consumer takeAll()s the queued chain (newest first) and recycle()s each node.
#pragma once

#include <cstdint>
#include <mutex>

namespace ZV::GP {
namespace Atomic {

enum Mode : int32_t {
    kModeUntested = 0,
    kModeLockFree = 1,   // 16-byte compare-and-swap available
    kModeLocked = 2,     // fall back to a lock per stack
};

// Tests the processor once and sets the library's atomic mode.
void cpuSupportsDoubleCAS();
int32_t mode();
// Overrides the atomic mode for stacks constructed from now on (diagnostics
// and tests of the locked fallback). kModeUntested re-runs the processor test
// on next use.
void forceMode(int32_t m);

struct Link {
    Link* next = nullptr;
};

// Link access that is safe against a concurrent writer (the value read by a
// losing pop is discarded, but the read itself must not be a data race).
inline Link* loadNext(const Link* n) { return __atomic_load_n(&n->next, __ATOMIC_ACQUIRE); }
inline void storeNext(Link* n, Link* next) { __atomic_store_n(&n->next, next, __ATOMIC_RELEASE); }

class Stack {
public:
    Stack();
    ~Stack();
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    void push(Link* node);
    // Pushes a chain first..last (already linked through next) in one swap.
    void pushChain(Link* first, Link* last);
    Link* pop();
    // Takes the whole chain, newest first, linked through next.
    Link* popAll();

    bool isLockFree() const { return fallbackLock_ == nullptr; }
    uint64_t tag() const;

private:
    struct alignas(16) Head {
        Link* top;
        uint64_t tag;
    };

    std::mutex* fallbackLock_ = nullptr;
    Head head_{nullptr, 0};
};

} // namespace Atomic

template <typename T>
class PreAllocatedAtomicStack {
public:
    struct Node : Atomic::Link {
        T value{};
        Node* nextNode() const { return static_cast<Node*>(Atomic::loadNext(this)); }
    };

    enum GrowPolicy : int32_t { kNeverGrow = 0, kDouble = 1, kGrowByOne = 2, kInitialPolicy = 3 };

    PreAllocatedAtomicStack() = default;
    virtual ~PreAllocatedAtomicStack() { deleteAll(); }
    PreAllocatedAtomicStack(const PreAllocatedAtomicStack&) = delete;
    PreAllocatedAtomicStack& operator=(const PreAllocatedAtomicStack&) = delete;

    void setGrowPolicy(int32_t policy) { growPolicy_ = policy; }
    int32_t growPolicy() const { return growPolicy_; }
    int32_t totalNodes() const { return __atomic_load_n(&totalNodes_, __ATOMIC_RELAXED); }
    // Elements that post() had to drop because no node was free.
    uint64_t droppedCount() const { return __atomic_load_n(&dropped_, __ATOMIC_RELAXED); }

    void addNodes(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            freeNodes_.push(new Node);
        __atomic_add_fetch(&totalNodes_, n, __ATOMIC_RELAXED);
    }

    // Queues a copy of the element; answers false when it was dropped.
    bool post(const T& element)
    {
        Atomic::Link* link = freeNodes_.pop();
        while (!link) {
            const int32_t total = totalNodes();
            if (growPolicy_ == kDouble)
                addNodes(total < 2 ? 1 : total);
            else if (growPolicy_ == kGrowByOne)
                addNodes(1);
            else {
                __atomic_add_fetch(&dropped_, 1, __ATOMIC_RELAXED);
                return false;
            }
            link = freeNodes_.pop();
        }
        Node* node = static_cast<Node*>(link);
        node->value = element;
        queued_.push(node);
        return true;
    }

    Node* takeAll() { return static_cast<Node*>(queued_.popAll()); }
    void recycle(Node* node) { freeNodes_.push(node); }

    // Deletes every node on both stacks. Nodes taken and not recycled are the
    // caller's to give back first.
    void deleteAll()
    {
        deleteChain(freeNodes_.popAll());
        deleteChain(queued_.popAll());
        __atomic_store_n(&totalNodes_, 0, __ATOMIC_RELAXED);
    }

private:
    static void deleteChain(Atomic::Link* l)
    {
        while (l) {
            Atomic::Link* next = Atomic::loadNext(l);
            delete static_cast<Node*>(l);
            l = next;
        }
    }

    Atomic::Stack freeNodes_;
    Atomic::Stack queued_;
    int32_t growPolicy_ = kInitialPolicy;
    int32_t totalNodes_ = 0;
    uint64_t dropped_ = 0;
};

} // namespace ZV::GP
