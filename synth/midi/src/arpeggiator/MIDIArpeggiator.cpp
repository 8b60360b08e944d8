// The arpeggiator front: event filter, split-note learning, and the pattern
// hand-over between the editor and the audio thread.

#include "arpeggiator/MIDIArpeggiator.h"

#include <algorithm>
#include <cmath>

namespace ZV {

MIDIArpeggiator::MIDIArpeggiator(AB::ITransportHost* h, AB::MasterClock* masterClock)
    : engine(std::make_unique<MIDIArpeggiator_Engine>(h, masterClock)),
      dataContainer(std::make_unique<MIDIArpeggiator_DataContainer>()),
      swapContainer(std::make_unique<MIDIArpeggiator_SafeSwapDataContainer>()),
      host(h) {}

MIDIArpeggiator::~MIDIArpeggiator() {
    // Every entry goes back to its pool before the pools go.
    engine->clearSequences();
    dataContainer.reset();
    swapContainer.reset();
    engine.reset();
}

// --- the token over the editing copy ---------------------------------------------------

void MIDIArpeggiator::lockShared() {
    uint32_t expected = 0;
    while (!swapContainer->holder.compare_exchange_weak(expected, MIDIArpeggiator_SafeSwapDataContainer::kEditor,
                                                        std::memory_order_acquire, std::memory_order_relaxed)) {
        // A failed exchange writes the current holder into expected. Without this reset the next
        // attempt could succeed against the audio thread's token.
        expected = 0;
        std::this_thread::yield();
    }
}

void MIDIArpeggiator::unlockShared() { swapContainer->holder.store(0, std::memory_order_release); }

// Makes a single attempt and does not wait, so the audio thread is not held up by the editor. On
// failure its callers queue the edit or try again at a later block.
bool MIDIArpeggiator::tryLockSharedForAudio() {
    uint32_t expected = 0;
    return swapContainer->holder.compare_exchange_strong(expected, MIDIArpeggiator_SafeSwapDataContainer::kAudio,
                                                         std::memory_order_acquire, std::memory_order_relaxed);
}

// Meaningful once processBlock has run, since that is where the thread is recorded.
bool MIDIArpeggiator::onAudioThread() const {
    return audioThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void MIDIArpeggiator::forwardEdit(int32_t code, float value) {
    // A direct write is allowed just while the queue is empty; otherwise a newer edit would be
    // overwritten later by an older queued one.
    if (queuedCount == 0 && tryLockSharedForAudio()) {
        applyEdit(*dataContainer->shared, code, value);
        unlockShared();
        return;
    }
    // A full queue drops the new edit and counts it, without waiting.
    if (queuedCount == kEditQueueSize) {
        droppedEdits.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    queuedEdits[queuedCount++] = {code, value};
}

void MIDIArpeggiator::applyEdit(MIDIArpeggiator_Data& p, int32_t code, float value) {
    if (code == kEditSplitNote) p.splitNote = static_cast<int32_t>(value);
}

// The caller must hold the token, as this writes to the editing copy.
void MIDIArpeggiator::applyQueuedEdits() {
    for (uint32_t i = 0; i < queuedCount; ++i)
        applyEdit(*dataContainer->shared, queuedEdits[i].code, queuedEdits[i].value);
    queuedCount = 0;
}

// --- audio thread ----------------------------------------------------------------------

int32_t MIDIArpeggiator::handleEvent(const AB::MidiEvent& event, int32_t source) {
    if (event.kind != AB::MidiEvent::kShortMessage) return 0;
    const uint8_t kind = event.midi.status & 0xF0;
    const int32_t data1 = event.midi.data1 & 0x7F;
    const bool note = kind == 0x90 || kind == 0x80;
    // Notes and controllers 120 and 123 go on to the engine. Anything else returns 0, which leaves
    // the message to the caller.
    if (!note && !(kind == 0xB0 && (data1 == 120 || data1 == 123))) return 0;

    if (kind == 0x90 && (event.midi.data2 & 0x7F) != 0 && learnSplitNote.load(std::memory_order_relaxed)) {
        // Limits the split to 1 to 126, so at least one key remains on either side: key 0 gives 1
        // and key 127 gives 126.
        const int32_t split = std::clamp(data1, 1, 126);
        MIDIArpeggiator_Data& p = playing();
        if (p.splitNote != split) {
            p.splitNote = split;
            // The editing copy needs the new split too; otherwise the next copy from shared to
            // primary would bring the old one back.
            forwardEdit(kEditSplitNote, float(split));
            raiseChangeCount();
        }
        // Learning ends with the first key pressed, even if the split stays the same. That key is
        // still passed to the engine.
        learnSplitNote.store(false, std::memory_order_relaxed);
    }
    return engine->handleEvent(event, source);
}

void MIDIArpeggiator::processBlock(uint32_t frames) {
    // Recorded at each block, since the host may call from a different thread later.
    audioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Taking the whole count at once merges several editor changes into one copy.
    const uint32_t changes = swapContainer->changeCount.exchange(0, std::memory_order_acq_rel);
    if (changes != 0 || queuedCount != 0) {
        if (tryLockSharedForAudio()) {
            // Queued edits go in before the copy, so the pattern handed to the engine includes
            // them.
            applyQueuedEdits();
            if (changes != 0) *dataContainer->primary = *dataContainer->shared;
            unlockShared();
            // The engine reads the primary copy, so the token can be given back first and the
            // editor waits no longer than the copying takes.
            if (changes != 0) engine->setData(*dataContainer->primary);
        } else if (changes != 0) {
            // The editor is writing right now: take it at the next block.
            swapContainer->changeCount.fetch_add(changes, std::memory_order_acq_rel);
        }
    }
    if (AB::Transport* t = hostTransport()) engine->process(*t, frames);
}

// --- editor thread --------------------------------------------------------------------

uint32_t MIDIArpeggiator::setData(const MIDIArpeggiator_Data& pattern) {
    MIDIArpeggiator_Data copy = withShared([&](MIDIArpeggiator_Data& p) {
        p = pattern;
        return p;
    });
    // Works on a private copy, so the token is not held during the clock synchronisation.
    engine->syncMasterClock(copy);
    // Raised after the pattern is complete, so a block that sees the count also finds the finished
    // data. The result is the number of changes that were still pending.
    return swapContainer->changeCount.fetch_add(1, std::memory_order_acq_rel);
}

// Reads the editing copy, which may be ahead of what is playing until the next hand-over.
void MIDIArpeggiator::getData(MIDIArpeggiator_Data& pattern) {
    withShared([&](MIDIArpeggiator_Data& p) { pattern = p; });
}

// Fills the primary copy and the engine directly instead of waiting for a block, so it must not
// overlap with processBlock. The count is cleared first, so a change signalled afterwards is still
// picked up.
void MIDIArpeggiator::rebuildEngineFromData() {
    swapContainer->changeCount.store(0, std::memory_order_release);
    withShared([&](MIDIArpeggiator_Data& p) { *dataContainer->primary = p; });
    engine->setData(*dataContainer->primary);
}

void MIDIArpeggiator::clearSequences() { engine->clearSequences(); }

}  // namespace ZV
