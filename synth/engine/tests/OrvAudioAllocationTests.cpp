// The render allocates nothing: every global operator new of this test
// binary is counted while a render runs.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "EngineFakes.h"

namespace {
// Replaces the global allocation functions so that heap requests made while a flag is set add to a
// counter. The operator new forms defined here share countedAlloc, and the deletes hand the block
// to free. The test raises the flag just around render, queues events and clears its records with
// the flag down, and then expects a count of zero. Memory taken by a direct malloc call does not
// pass through here.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* countedAlloc(std::size_t size, std::size_t align) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the check below would report as out of memory.
    if (size == 0) size = 1;
    // aligned_alloc gets a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                                : std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t size) { return countedAlloc(size, 0); }
void* operator new[](std::size_t size) { return countedAlloc(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return countedAlloc(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAlloc(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The function is noexcept, so a bad_alloc that left it would end the program.
    try { return countedAlloc(size, 0); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try { return countedAlloc(size, 0); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

TEST(OrvAudioAllocation, RenderAllocatesNothingAfterWarmUp) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    a->saturatorActive = a->filterActive = a->inputActive = 1;
    int notes = 0;
    owner.onEvent = [&](const ZV::AB::MidiEvent& e, int32_t) {
        ++notes;
        if ((e.midi.status & 0xF0) == 0x90) a->startVoice(a->activeVoices, e.midi.data1, e.midi.data2, 0, 0);
        else a->releaseVoice(0);
    };
    // The fake's own records must not allocate either.
    owner.delivered.reserve(64);
    // swaps is not cleared between blocks, so this room has to last for all 20.
    owner.swaps.reserve(4096);
    owner.realtime.reserve(4096);
    std::vector<ZV::AB::MidiEvent> events;
    for (int i = 0; i < 8; ++i) events.push_back(ZV::AB::MidiEvent::shortMessage(i * 30, 0x90, 60 + i, 100));
    events.push_back(ZV::AB::MidiEvent::shortMessage(300, 0x80, 60, 0));
    events.push_back(ZV::AB::MidiEvent::parameterChange(310, 5, 0.5f));
    std::vector<float> in(512, 0.1f), l(512), r(512);
    owner.params.reserve(16);
    a->render(in.data(), in.data(), l.data(), r.data(), 512);  // warm-up

    for (int block = 0; block < 20; ++block) {
        owner.queue(events);
        counting = true;
        a->render(in.data(), in.data(), l.data(), r.data(), 512);
        counting = false;
        // clear keeps the reserved capacity, so the next counted block has room again.
        owner.delivered.clear();
        owner.params.clear();
        // Without this the handler's activeVoices index would keep growing from block to block.
        a->reset();
    }
    EXPECT_EQ(allocations.load(), 0);
    // Eight note-ons and one note-off reach the handler per block, which shows that the zero above
    // comes from renders that did work.
    EXPECT_EQ(notes, 20 * 9);
    // The counter itself works.
    counting = true;
    auto* probe = new int(3);
    counting = false;
    delete probe;
    EXPECT_EQ(allocations.load(), 1);
}

}  // namespace
