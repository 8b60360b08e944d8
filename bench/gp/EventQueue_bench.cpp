// Hand-over throughput of the pre-allocated event queue: producers post
// 40-byte events (the size of a queued MIDI event), one consumer takes the
// queued chain and recycles every node, as the audio thread does.
#include "System/AtomicStack_GP.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Event40 {
    std::array<uint32_t, 10> words{};
};

void postTakeRecycle(benchmark::State& state)
{
    const int producers = static_cast<int>(state.range(0));
    constexpr int kPerProducer = 100000;
    ZV::GP::PreAllocatedAtomicStack<Event40> queue;
    queue.setGrowPolicy(0);
    queue.addNodes(500);

    int64_t handedOver = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back([&queue, p] {
                Event40 e;
                e.words[0] = static_cast<uint32_t>(p);
                for (int i = 0; i < kPerProducer; ++i) {
                    e.words[1] = static_cast<uint32_t>(i);
                    while (!queue.post(e))
                        std::this_thread::yield();
                }
            });
        int received = 0;
        uint32_t checksum = 0;
        while (received < producers * kPerProducer) {
            for (auto* n = queue.takeAll(); n;) {
                auto* next = n->nextNode();
                checksum += n->value.words[1];
                queue.recycle(n);
                n = next;
                ++received;
            }
        }
        for (auto& t : threads)
            t.join();
        benchmark::DoNotOptimize(checksum);
        handedOver += received;
    }
    state.SetItemsProcessed(handedOver);
}

// Uncontended cost of one post, take and recycle on a single thread.
void postTakeRecycleSingleThread(benchmark::State& state)
{
    ZV::GP::PreAllocatedAtomicStack<Event40> queue;
    queue.setGrowPolicy(0);
    queue.addNodes(500);
    Event40 e;
    for (auto _ : state) {
        queue.post(e);
        auto* n = queue.takeAll();
        benchmark::DoNotOptimize(n);
        queue.recycle(n);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(postTakeRecycle)->Arg(1)->Arg(2)->ArgName("producers")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(postTakeRecycleSingleThread);

BENCHMARK_MAIN();
