#pragma once
// The arpeggiator as the instrument sees it, and the hand-over of patterns
// from the editor to the audio thread.
//
// Two copies of the pattern, and who may touch them
//   The data container holds two patterns. `shared` is the editing copy:
//   setData, getData and the parameter setters of the editor work on it.
//   `primary` is the playing copy: the engine plays from it and only the
//   audio thread reads or writes it. Access to `shared` is guarded by an
//   ownership token: the editor takes it (waiting the few microseconds the
//   audio thread may hold it), the audio thread only ever tries to take it
//   and never waits.
//
//   A writer raises `changeCount` after its write is complete. At every
//   block start processBlock exchanges the counter with 0; when it was not
//   0 the audio thread takes the token, copies `shared` into `primary`,
//   releases the token and rebuilds the engine's steps. Should the editor
//   hold the token at that moment, the count is put back and the copy
//   happens at the next block. Several changes between two blocks become
//   one rebuild from the latest pattern.
//
//   Changes made on the audio thread (split-note learning, parameters set
//   by MIDI controllers or automation) act at once on `primary` and are
//   applied to `shared` too, so the editor sees them and its next hand-over
//   keeps them; when the editor holds the token they wait in a small queue
//   of edits that the next block applies.
//
// Calling order: constructor; rebuildEngineFromData once; then per block
// processBlock, and sample by sample handleEvent for that sample's events
// and takeEvents; clearSequences before destruction.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "AB/Transport_AB.h"
#include "MIDIArpeggiator_Data.h"
#include "arpeggiator/MIDIArpeggiator_Engine.h"

namespace ZV {

template <typename T>
class DataContainer {
public:
    DataContainer() = default;
    virtual ~DataContainer() = default;
    DataContainer(const DataContainer&) = delete;
    DataContainer& operator=(const DataContainer&) = delete;

    T firstCopy;
    T secondCopy;
    T* primary = &firstCopy;   // played; audio thread only
    T* shared = &secondCopy;   // edited; behind the token
};

class MIDIArpeggiator_DataContainer : public DataContainer<MIDIArpeggiator_Data> {};

class SafeSwapDataContainer {
public:
    virtual ~SafeSwapDataContainer() = default;
};

class MIDIArpeggiator_SafeSwapDataContainer : public SafeSwapDataContainer {
public:
    std::atomic<uint32_t> changeCount{0};
    // Who holds the editing copy: 0 nobody, else one of the holders below.
    std::atomic<uint32_t> holder{0};
    static constexpr uint32_t kEditor = 1;
    static constexpr uint32_t kAudio = 2;
};

class MIDIArpeggiator {
public:
    // Edit codes of the queue; parameter indices are 0 and up.
    static constexpr int32_t kEditSplitNote = -1;

    MIDIArpeggiator(AB::ITransportHost* host, AB::MasterClock* masterClock);
    virtual ~MIDIArpeggiator();
    MIDIArpeggiator(const MIDIArpeggiator&) = delete;
    MIDIArpeggiator& operator=(const MIDIArpeggiator&) = delete;

    // --- audio thread
    // 1 when the arpeggiator took the event, 0 when the synthesizer plays it.
    int32_t handleEvent(const AB::MidiEvent& event, int32_t source);
    void processBlock(uint32_t frames);
    const TOOLS::MidiEventArray& takeEvents(int32_t sample) { return engine->takeEvents(sample); }
    // The same as a plain array: the count, and `out` set to the events.
    int32_t takeEvents(int32_t sample, const AB::MidiEvent*& out) {
        const TOOLS::MidiEventArray& a = engine->takeEvents(sample);
        out = a.data();
        return static_cast<int32_t>(a.size());
    }

    // --- editor thread
    // Copies the pattern in as it is; answers the counter before the raise.
    uint32_t setData(const MIDIArpeggiator_Data& pattern);
    void getData(MIDIArpeggiator_Data& pattern);
    void rebuildEngineFromData();
    void clearSequences();

    AB::Transport* hostTransport() const { return host ? host->getTransport() : nullptr; }
    bool getLearnSplitNote() const { return learnSplitNote.load(std::memory_order_relaxed); }
    void setLearnSplitNote(bool on) { learnSplitNote.store(on, std::memory_order_relaxed); }
    uint32_t getChangeCount() const { return swapContainer->changeCount.load(std::memory_order_relaxed); }
    const MIDIArpeggiator_Engine& getEngine() const { return *engine; }
    // Audio-thread edits that found the queue full and were lost.
    uint64_t getDroppedEdits() const { return droppedEdits.load(std::memory_order_relaxed); }

protected:
    // Runs `edit` on the editing copy while holding the token (editor side).
    template <typename F>
    auto withShared(F&& edit) {
        lockShared();
        struct Unlock {
            MIDIArpeggiator* a;
            ~Unlock() { a->unlockShared(); }
        } unlock{this};
        return edit(*dataContainer->shared);
    }
    void raiseChangeCount() { swapContainer->changeCount.fetch_add(1, std::memory_order_acq_rel); }
    // The playing copy; audio thread only.
    MIDIArpeggiator_Data& playing() { return *dataContainer->primary; }
    // True on the thread that runs processBlock.
    bool onAudioThread() const;
    // An edit made on the audio thread: applied to the editing copy now if
    // the token is free, else queued for the next block.
    void forwardEdit(int32_t code, float value);
    // Applies one queued edit to a pattern (code kEditSplitNote, or what a
    // derived class defines for codes 0 and up).
    virtual void applyEdit(MIDIArpeggiator_Data& pattern, int32_t code, float value);

    std::unique_ptr<MIDIArpeggiator_Engine> engine;

private:
    void lockShared();
    void unlockShared();
    bool tryLockSharedForAudio();
    void applyQueuedEdits();

    struct Edit {
        int32_t code;
        float value;
    };
    static constexpr uint32_t kEditQueueSize = 32;

    std::atomic<bool> learnSplitNote{false};
    std::unique_ptr<MIDIArpeggiator_DataContainer> dataContainer;
    std::unique_ptr<MIDIArpeggiator_SafeSwapDataContainer> swapContainer;
    AB::ITransportHost* host = nullptr;
    std::atomic<std::thread::id> audioThread{};
    // Audio thread only.
    Edit queuedEdits[kEditQueueSize]{};
    uint32_t queuedCount = 0;
    std::atomic<uint64_t> droppedEdits{0};
};

}  // namespace ZV
