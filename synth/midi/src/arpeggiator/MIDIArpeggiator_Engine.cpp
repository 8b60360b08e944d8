// The arpeggiator engine: key tracking, held notes, split and hold, start
// and stop, and the link to the master clock.

#include "arpeggiator/MIDIArpeggiator_Engine.h"

#include <algorithm>
#include <cmath>

namespace ZV {

using AB::BeatTickTime;

namespace {

// The pattern's own tempo as a clock can run on it: a tempo read from a
// damaged file (NaN, zero, negative) must not stop or reverse the clock.
float usableBpm(float bpm) { return std::isnan(bpm) ? 120.0f : std::clamp(bpm, 10.0f, 500.0f); }

}  // namespace

// --- velocity lists -------------------------------------------------------------

void MIDIArpeggiator_Engine::VelocityList::push(uint8_t velocity) {
    VelocityLI* e = take();
    // Entries are appended at the end, so the list runs from the oldest press of the key to the
    // newest.
    e->velocity = velocity;
    append(e);
    ++count;
}

// Several presses of one key are released in the order they came. The result is false on an empty
// list, which lets trackNote leave its total alone and ends the loop in giveAll.
bool MIDIArpeggiator_Engine::VelocityList::popOldest() {
    VelocityLI* e = first;
    if (!e) return false;
    unlink(e);
    give(e);
    --count;
    return true;
}

void MIDIArpeggiator_Engine::VelocityList::giveAll() {
    while (popOldest()) {
    }
}

// --- construction ---------------------------------------------------------------

MIDIArpeggiator_Engine::MIDIArpeggiator_Engine(AB::ITransportHost* h, AB::MasterClock* master)
    : events(kEventSlots), noteOffs(kNoteOffEntries), steps(kStepEntries), masterClock(master), host(h) {
    // -1 marks a key that is not held; rebuildHeldArray takes any value from 0 up as held.
    heldVelocity.fill(-1);
    clock = std::make_unique<MIDIArpeggiator_Clock>(h, 120.0f, *this);
    ownClock = std::make_unique<MIDIArpeggiator_Clock>(h, 120.0f, *this);
    ownTempoMode = master == nullptr ? 1 : 0;
    // The split keeps working on this clock, so it can be bound only once the clock exists.
    patternSplit.bind(clock.get());
}

MIDIArpeggiator_Engine::~MIDIArpeggiator_Engine() = default;

uint64_t MIDIArpeggiator_Engine::getGrowthCount() const {
    uint64_t n = events.getGrowthCount() + noteOffs.getGrowthCount() + steps.getGrowthCount();
    for (const VelocityList& l : directNotes) n += l.getGrowthCount();
    for (const VelocityList& l : capturedNotes) n += l.getGrowthCount();
    return n;
}

void MIDIArpeggiator_Engine::setClockPlaying(bool on) { __atomic_store_n(&clock->playing, uint8_t(on), __ATOMIC_RELAXED); }

// The state has to start non-zero, since shifts and exclusive-ors would keep a zero at zero.
uint32_t MIDIArpeggiator_Engine::random() {
    // xorshift32: cheap, no shared state, never zero.
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    return randomState;
}

// --- key ranges of the split ------------------------------------------------------

MIDIArpeggiator_Engine::KeyRange MIDIArpeggiator_Engine::directRange(bool running, bool on, int32_t note, bool bass) {
    // Clamping to 128 lets one side of the split be empty: note 128 gives the lower side 0 to 127
    // and the upper side 128 to 127, which holds no key.
    note = std::clamp(note, 0, 128);
    if (!running) return {0, 127};
    if (!on) return {};
    return bass ? KeyRange{note, 127} : KeyRange{0, note - 1};
}

// The complement of directRange for the same arguments, so a key belongs to exactly one of the
// two. With note 60 and bass set, 0 to 59 are captured and 60 to 127 are direct.
MIDIArpeggiator_Engine::KeyRange MIDIArpeggiator_Engine::capturedRange(bool running, bool on, int32_t note, bool bass) {
    note = std::clamp(note, 0, 128);
    if (!running) return {};
    if (!on) return {0, 127};
    return bass ? KeyRange{0, note - 1} : KeyRange{note, 127};
}

// Ranges that do not meet, such as 0 to 40 and 60 to 127, give a low above the high, here 60 to
// 40.
MIDIArpeggiator_Engine::KeyRange MIDIArpeggiator_Engine::intersect(KeyRange a, KeyRange b) {
    if (a.empty() || b.empty()) return {};
    return {std::max(a.low, b.low), std::min(a.high, b.high)};
}

// --- notes ------------------------------------------------------------------------

int32_t MIDIArpeggiator_Engine::handleEvent(const AB::MidiEvent& event, int32_t) {
    // Returns 1 for a note the arpeggiator takes over and 0 for everything else. While stopped,
    // all keys are tracked as direct, so that a start with keys already down can capture them.
    if (!isRunning()) {
        trackNote(event, directNotes, directCount);
        return 0;
    }
    if (event.kind != AB::MidiEvent::kShortMessage) return 0;
    const uint8_t kind = event.midi.status & 0xF0;
    // Data bytes are 7-bit; masking keeps them inside the 128-entry tables.
    const int32_t note = event.midi.data1 & 0x7F;
    if (kind == 0x90 || kind == 0x80) {
        const bool captured = !splitOn || (splitBass ? note < splitNote : note >= splitNote);
        if (!captured) {
            trackNote(event, directNotes, directCount);
            return 0;
        }
        // Tracking must come before updateHeldNotes, which recognises the first key of a chord by
        // a capturedCount of 1.
        trackNote(event, capturedNotes, capturedCount);
        const int32_t velocity = event.midi.data2 & 0x7F;
        updateHeldNotes(note, velocity, kind == 0x90 && velocity != 0, event.time);
        return 1;
    }
    // Controllers 120 and 123 are All Sound Off and All Notes Off in MIDI. Both banks and the
    // chord are emptied, and the flush ends what the arpeggiator itself is sounding.
    if (kind == 0xB0 && (note == 120 || note == 123)) {
        clearHeld();
        flushNoteOffs = 1;
        forgetBank(directNotes, directCount);
        forgetBank(capturedNotes, capturedCount);
    }
    return 0;
}

// Keeps one velocity for each press, and bankCount as the total over the bank. A note-on with
// velocity 0 counts as a release, as MIDI defines it, and a release without a tracked press
// changes nothing.
void MIDIArpeggiator_Engine::trackNote(const AB::MidiEvent& event, std::array<VelocityList, kNotes>& bank,
                                       int32_t& bankCount) {
    if (event.kind != AB::MidiEvent::kShortMessage) return;
    const uint8_t kind = event.midi.status & 0xF0;
    VelocityList& list = bank[event.midi.data1 & 0x7F];
    const uint8_t velocity = event.midi.data2 & 0x7F;
    if (kind == 0x90 && velocity != 0) {
        list.push(velocity);
        ++bankCount;
    } else if (kind == 0x80 || kind == 0x90) {
        if (list.popOldest()) --bankCount;
    }
}

void MIDIArpeggiator_Engine::forgetBank(std::array<VelocityList, kNotes>& bank, int32_t& bankCount) {
    for (VelocityList& l : bank) l.giveAll();
    bankCount = 0;
}

void MIDIArpeggiator_Engine::updateHeldNotes(int32_t note, int32_t velocity, bool on, int32_t sample) {
    if (on) {
        if (capturedCount == 1) {
            // The first key after all captured keys were released.
            if (hold) clearHeld();
            if (keySync) keySyncSample = sample;
        }
        heldVelocity[note] = velocity;
    } else if (!hold) {
        heldVelocity[note] = -1;
    }
    rebuildHeldArray();
}

// Walking up the keys leaves heldArray sorted from low to high, which playStepNote relies on when
// it turns a step's number into a note.
void MIDIArpeggiator_Engine::rebuildHeldArray() {
    heldCount = 0;
    for (int32_t n = 0; n < kNotes; ++n)
        if (heldVelocity[n] >= 0) heldArray[heldCount++] = {n, heldVelocity[n]};
}

void MIDIArpeggiator_Engine::clearHeld() {
    heldVelocity.fill(-1);
    heldCount = 0;
}

// Moves keys that are already down from the direct bank to the captured one, oldest press first so
// that later releases still match. takeEvents calls this before it looks at keySyncSample, so a
// first captured key can restart the pattern at this same sample.
void MIDIArpeggiator_Engine::captureNotes(TOOLS::MidiEventArray& out, int32_t sample, int32_t low, int32_t high) {
    if (directCount == 0) return;
    low = std::max(low, 0);
    high = std::min(high, kNotes - 1);
    for (int32_t n = low; n <= high; ++n) {
        VelocityList& direct = directNotes[n];
        // The number of presses is read once, as popOldest lowers the list's own count inside the
        // loop.
        for (uint64_t k = direct.count; k > 0; --k) {
            const uint8_t v = direct.oldest();
            capturedNotes[n].push(v);
            ++capturedCount;
            updateHeldNotes(n, v, true, sample);
            direct.popOldest();
            --directCount;
            // The synthesizer releases the note it was playing itself.
            out.append(0x80, static_cast<uint8_t>(n), 0);
        }
    }
    if (low == 0 && high == kNotes - 1) directCount = 0;
}

// --- pattern and settings -----------------------------------------------------------

void MIDIArpeggiator_Engine::setData(const MIDIArpeggiator_Data& p) {
    // Only the address is kept, so the pattern must outlive its use here. The clock's loop length
    // stays as it was until advanceClock runs, and applySettings uses that difference to detect a
    // new length.
    pattern = &p;
    buildSteps();
}

void MIDIArpeggiator_Engine::applySettings() {
    // Before the first block has bound a transport there is no time to schedule against; process
    // applies the settings later.
    if (!hostSplit.transport || !pattern) return;
    const bool wasRunning = isRunning();
    applyPatternSettings(wasRunning);
    // A start or a new pattern length makes the current range invalid, so it is mapped again.
    // Otherwise only the step cursor has to be found anew.
    if ((isRunning() && !wasRunning) || !(patternLength == clock->loopEnd))
        advanceClock();
    else
        findCursor(steps);
}

void MIDIArpeggiator_Engine::applyPatternSettings(bool wasRunning) {
    AB::Transport& driving = *hostSplit.transport;
    clock->numerator = driving.numerator;
    clock->denominator = driving.denominator;
    // With an own tempo the pattern's switch decides; under a master clock the transport does.
    const bool active = ownTempoMode ? pattern->on != 0 : driving.playing != 0;
    if (active != wasRunning) {
        if (wasRunning) {
            stop();
        } else {
            noteOffs.giveAll();
            clearHeld();
            setClockPlaying(true);
            // Zeroing all three positions ties pattern time to the transport's own zero until a
            // key sync moves the origin.
            clock->nextPosition = BeatTickTime{};
            clock->origin = BeatTickTime{};
            clock->expectedHostPosition = BeatTickTime{};
            clock->looping = 1;
        }
    }
    if (!active) return;

    if (hold && !pattern->hold) clearHeld();  // releasing hold silences until the next key
    hold = pattern->hold;

    // The members still hold the old split here and the pattern holds the new one; both
    // intersections need the pair, so the members are overwritten only at the end.
    if (wasRunning != active || splitOn != pattern->splitOn || splitNote != pattern->splitNote ||
        splitBass != pattern->splitBass) {
        // Keys that were direct and now belong to the arpeggiator. Moving an upper split from 60
        // to 48 gives 0 to 59 against 48 to 127, hence 48 to 59. The move itself waits for
        // takeEvents, which has an event list for the note-offs.
        const KeyRange capture = intersect(directRange(wasRunning, splitOn, splitNote, splitBass),
                                           capturedRange(active, pattern->splitOn, pattern->splitNote, pattern->splitBass));
        if (!capture.empty()) {
            captureLow = capture.low;
            captureHigh = capture.high;
            captureDue = 1;
        }
        // The opposite case: moving the split from 48 to 60 drops 48 to 59 from the chord.
        const KeyRange release = intersect(capturedRange(wasRunning, splitOn, splitNote, splitBass),
                                           directRange(active, pattern->splitOn, pattern->splitNote, pattern->splitBass));
        if (capturedCount != 0 && !release.empty()) {
            for (int32_t n = release.low; n <= release.high; ++n) {
                capturedCount -= static_cast<int32_t>(capturedNotes[n].count);
                capturedNotes[n].giveAll();
                heldVelocity[n] = -1;
            }
            rebuildHeldArray();
        }
        splitOn = pattern->splitOn;
        splitNote = pattern->splitNote;
        splitBass = pattern->splitBass;
    }
    down = pattern->down;
    oneShot = pattern->oneShot;
    mode = pattern->mode;
    keySync = pattern->keySync;
    // Without key sync the pattern follows the transport position again, so an origin left by an
    // earlier restart is removed.
    if (!keySync && !(clock->origin == BeatTickTime{})) clock->origin = BeatTickTime{};
    clock->tempo = (ownTempoMode && !pattern->bpmSync) ? usableBpm(pattern->bpm) : driving.tempo;
}

void MIDIArpeggiator_Engine::syncMasterClock() {
    if (pattern) syncMasterClock(*pattern);
}

void MIDIArpeggiator_Engine::syncMasterClock(const MIDIArpeggiator_Data& from) {
    // With an own tempo there is nothing to steer. Otherwise start and stop are requested only
    // when the pattern's switch differs from the running state.
    if (ownTempoMode || !masterClock) return;
    masterClock->requestTempo(usableBpm(from.bpm));
    const bool running = isRunning();
    if (running != (from.on != 0)) {
        if (running)
            masterClock->requestStop(true);
        else
            masterClock->requestStart();
    }
}

// Ends the chord and forgets the captured keys, but leaves the note-offs in place: takeEvents
// still sends them, because it looks at noteOffs even when the clock no longer runs.
void MIDIArpeggiator_Engine::stop() {
    clearHeld();
    flushNoteOffs = 1;
    forgetBank(capturedNotes, capturedCount);
    setClockPlaying(false);
    // Nothing of this block's timing is due any more.
    keySyncSample = -1;
    patternEndSample = -1;
    steps.clearCursor();
}

void MIDIArpeggiator_Engine::clearSequences() {
    steps.giveAll();
    noteOffs.giveAll();
}

}  // namespace ZV
