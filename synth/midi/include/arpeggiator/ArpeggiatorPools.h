#pragma once
// Containers of the arpeggiator engine that allocate nothing while playing.
//
// Pool<T> keeps a stock of pre-made items on a lock-free stack; take() pops
// one and give() pushes it back. When the stock runs dry take() makes one
// more item on the calling thread and keeps it for good, counting each such
// growth (growthCount), so a pool sized right at construction never
// allocates on the audio thread. Items carry their own stack link (they
// derive from ZV::GP::Atomic::Link) and the previous and next links of the
// intrusive lists they are kept in while in use.
//
// TimeSortedSequence<T> is a pool plus an intrusive list kept in ascending
// `position` order, with a cursor: the next entry due in the current range
// and the sample it falls on. MidiEventArray is the engine's output of one
// sample: a growable array of 40-byte events.
//
// Threads: every take and give happens on the audio thread. The lists are
// not synchronised; construction and destruction happen while the audio
// thread does not use the engine.

#include <cstdint>
#include <memory>
#include <vector>

#include "AB/BeatTickTimeMath_AB.h"
#include "AB/MidiEvent_AB.h"
#include "System/AtomicStack_GP.h"

namespace ZV::TOOLS {

template <typename T>
class Pool {
public:
    explicit Pool(uint64_t initialItems) {
        chunks.reserve(8);
        chunks.emplace_back(new T[initialItems]);
        T* items = chunks.back().get();
        for (uint64_t i = 0; i < initialItems; ++i) freeStack.push(&items[i]);
        objectCount = initialItems;
    }
    virtual ~Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // A free item; its fields keep the values they had when it was given.
    T* take() {
        if (GP::Atomic::Link* l = freeStack.pop()) return static_cast<T*>(l);
        // Dry: make one more. Allocation on the calling thread, counted.
        chunks.emplace_back(new T[1]);
        ++objectCount;
        ++growthCount;
        return chunks.back().get();
    }
    void give(T* item) { freeStack.push(item); }

    uint64_t getObjectCount() const { return objectCount; }
    // Items made after construction because the stock ran dry.
    uint64_t getGrowthCount() const { return growthCount; }

private:
    GP::Atomic::Stack freeStack;
    // Every item this pool made, in the blocks it made them in. Items are
    // freed only with the pool, wherever they are at that moment.
    std::vector<std::unique_ptr<T[]>> chunks;
    uint64_t objectCount = 0;
    uint64_t growthCount = 0;
};

// An intrusive doubly linked list through the items' prev and next links.
template <typename T>
struct ListBase {
    T* first = nullptr;
    T* last = nullptr;

    bool empty() const { return first == nullptr; }
    void append(T* item) {
        item->next = nullptr;
        item->prev = last;
        if (last)
            last->next = item;
        else
            first = item;
        last = item;
    }
    void unlink(T* item) {
        if (item->prev)
            item->prev->next = item->next;
        else
            first = item->next;
        if (item->next)
            item->next->prev = item->prev;
        else
            last = item->prev;
        item->prev = item->next = nullptr;
    }
    // Before the first item whose position is later: after every item with
    // an equal or earlier position.
    void insertByPosition(T* item) {
        T* after = last;
        while (after && item->position < after->position) after = after->prev;
        item->prev = after;
        item->next = after ? after->next : first;
        if (item->next)
            item->next->prev = item;
        else
            last = item;
        if (after)
            after->next = item;
        else
            first = item;
    }
};

template <typename T>
class TimeSortedSequence : public Pool<T>, public ListBase<T> {
public:
    explicit TimeSortedSequence(uint64_t initialItems) : Pool<T>(initialItems) {}

    T* cursor = nullptr;
    int32_t cursorSample = -1;

    void clearCursor() {
        cursor = nullptr;
        cursorSample = -1;
    }
    // Unlinks the item and gives it back; a cursor on it becomes none.
    void remove(T* item) {
        if (item == cursor) clearCursor();
        this->unlink(item);
        this->give(item);
    }
    // Gives every entry back; the cursor becomes none.
    void giveAll() {
        while (T* item = this->first) {
            this->unlink(item);
            this->give(item);
        }
        clearCursor();
    }
    // Takes an entry, sets its position and inserts it in time order.
    T* insertNew(const AB::BeatTickTime& position) {
        T* item = this->take();
        *item = T{};
        item->position = position;
        this->insertByPosition(item);
        return item;
    }
};

// The events one sample of the arpeggiator produces.
class MidiEventArray {
public:
    static constexpr uint32_t kGrowth = 32;

    explicit MidiEventArray(uint64_t slots) : items(new AB::MidiEvent[slots]), capacity(slots) { fillSlots(0, slots); }
    virtual ~MidiEventArray() = default;
    MidiEventArray(const MidiEventArray&) = delete;
    MidiEventArray& operator=(const MidiEventArray&) = delete;

    void clear() { count = 0; }
    // Writes status and data bytes into the next slot; grows by 32 slots
    // when full. The other fields keep their initial values.
    void append(uint8_t status, uint8_t data1, uint8_t data2) {
        if (count == capacity) {
            std::unique_ptr<AB::MidiEvent[]> grown(new AB::MidiEvent[capacity + kGrowth]);
            for (uint64_t i = 0; i < capacity; ++i) grown[i] = items[i];
            items = std::move(grown);
            fillSlots(capacity, capacity + kGrowth);
            capacity += kGrowth;
            ++growthCount;
        }
        AB::MidiEvent& e = items[count++];
        e.midi.status = status;
        e.midi.data1 = data1;
        e.midi.data2 = data2;
    }

    uint32_t size() const { return count; }
    uint64_t getCapacity() const { return capacity; }
    uint64_t getGrowthCount() const { return growthCount; }
    const AB::MidiEvent* data() const { return items.get(); }
    const AB::MidiEvent& operator[](uint32_t i) const { return items[i]; }

private:
    void fillSlots(uint64_t from, uint64_t to) {
        for (uint64_t i = from; i < to; ++i) {
            items[i] = AB::MidiEvent{};
            items[i].kind = AB::MidiEvent::kShortMessage;
        }
    }

    uint32_t count = 0;
    std::unique_ptr<AB::MidiEvent[]> items;
    uint64_t capacity = 0;
    uint64_t growthCount = 0;
};

}  // namespace ZV::TOOLS
