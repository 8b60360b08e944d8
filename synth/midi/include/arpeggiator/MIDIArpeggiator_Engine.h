#pragma once
// The arpeggiator engine: held keys in, timed notes out.
//
// How it works
//   Keys arrive through handleEvent. Every press is recorded in one of two
//   banks of per-note velocity lists: the direct bank for notes the
//   synthesizer plays itself (the arpeggiator is off, or the note lies on
//   the other side of the split) and the captured bank for notes the
//   arpeggiator takes. Captured keys form the held-note set, kept in
//   ascending pitch (heldArray); the steps play from it. Recording direct
//   presses too lets the engine take those keys over when it starts or the
//   split moves (captureNotes): the synthesizer gets a note-off for each and
//   the arpeggiator plays them from then on.
//
//   The pattern becomes a time-sorted step sequence (buildSteps); pattern
//   time loops from 0 to patternLength. Once per block `process` maps the
//   block onto pattern time: the driving transport (the host's, or a clock
//   of the engine's own when the host stands still) gives the block's
//   musical range; it is split where the host loops (hostSplit), mapped
//   through the pattern clock `clock` (which follows the transport, scaled
//   by the tempo ratio, restarted by key sync), and split again where the
//   pattern ends (patternSplit). The result, currentRange, is the part of
//   pattern time now being played, starting at sample sampleBase; the step
//   and note-off cursors point at the next entries due in it with their
//   sample indices.
//
//   takeEvents runs for every sample. Usually it only compares the sample
//   with the few due samples. At a host wrap, key-sync restart or pattern
//   end it moves on to the next part of the block; at a note-off cursor it
//   emits note-offs; at the step cursor it plays the step's notes
//   (playStepNote) and schedules their ends in the note-off sequence.
//
// Threads
//   Everything runs on the audio thread except syncMasterClock, which only
//   posts requests to the master clock. Nothing allocates in normal
//   playing: the velocity lists, sequences and event array are pools made
//   at construction; getGrowthCount tells whether any of them ever grew.

#include <array>
#include <cstdint>
#include <memory>

#include "AB/BeatTickTimeMath_AB.h"
#include "AB/Transport_AB.h"
#include "MIDIArpeggiator_Data.h"
#include "arpeggiator/ArpeggiatorPools.h"
#include "arpeggiator/TransportRangeSplit.h"

namespace ZV {

class MIDIArpeggiator_Engine;

// The pattern clock: a transport whose time is pattern time.
class MIDIArpeggiator_Clock : public AB::SyncedClock {
public:
    MIDIArpeggiator_Clock(AB::ITransportHost* host, float tempo, MIDIArpeggiator_Engine& engine);

    // The pattern-time range for the split's first part.
    BeatTickTimeRange mapRange(const TransportRangeSplit& split) const;
    // Moves the clock over a pattern-time range.
    void advance(const BeatTickTimeRange& r);

    AB::BeatTickTime origin;                // transport time of pattern time 0
    AB::BeatTickTime expectedHostPosition;  // where the next block should start
    MIDIArpeggiator_Engine& engine;
};

class MIDIArpeggiator_Engine {
public:
    static constexpr int32_t kNotes = 128;
    static constexpr uint64_t kVelocityEntries = 128;
    static constexpr uint64_t kStepEntries = 64;
    static constexpr uint64_t kNoteOffEntries = 32;
    static constexpr uint64_t kEventSlots = 32;
    // Slack, in ticks, within which a transport counts as continuing.
    static constexpr int64_t kJitterTicks = 10099;

    struct VelocityLI : GP::Atomic::Link {
        VelocityLI* prev = nullptr;
        VelocityLI* next = nullptr;
        uint8_t velocity = 0;
    };
    class VelocityList : public TOOLS::Pool<VelocityLI>, public TOOLS::ListBase<VelocityLI> {
    public:
        VelocityList() : TOOLS::Pool<VelocityLI>(kVelocityEntries) {}
        void push(uint8_t velocity);
        // Removes the oldest press; false when there is none.
        bool popOldest();
        uint8_t oldest() const { return first->velocity; }
        void giveAll();
        uint64_t count = 0;
    };
    struct StepPositionLI : GP::Atomic::Link {
        AB::BeatTickTime position;
        uint8_t playing = 0;
        int32_t index = 0;
        AB::BeatTickTime noteLength;
        AB::BeatTickTime stepLength;
        int32_t velocity = 0;
        int32_t note = 0;
        int32_t transpose = 0;
        uint8_t tie = 0;
        StepPositionLI* prev = nullptr;
        StepPositionLI* next = nullptr;
    };
    struct NoteOffPositionLI : GP::Atomic::Link {
        AB::BeatTickTime position;
        int32_t note = 0;
        NoteOffPositionLI* prev = nullptr;
        NoteOffPositionLI* next = nullptr;
    };
    using StepPositionSequence = TOOLS::TimeSortedSequence<StepPositionLI>;
    using NoteOffPositionSequence = TOOLS::TimeSortedSequence<NoteOffPositionLI>;

    struct HeldNote {
        int32_t note = 0;
        int32_t velocity = 0;
    };

    MIDIArpeggiator_Engine(AB::ITransportHost* host, AB::MasterClock* masterClock);
    virtual ~MIDIArpeggiator_Engine();
    MIDIArpeggiator_Engine(const MIDIArpeggiator_Engine&) = delete;
    MIDIArpeggiator_Engine& operator=(const MIDIArpeggiator_Engine&) = delete;

    // 1 when the note was captured (the synthesizer must not play it).
    int32_t handleEvent(const AB::MidiEvent& event, int32_t source);
    // The notes of this sample; valid until the next call.
    const TOOLS::MidiEventArray& takeEvents(int32_t sample);
    // Once per block, before the block's first takeEvents.
    void process(AB::Transport& transport, uint32_t frames);
    // Plays from this pattern from now on and rebuilds the step sequence.
    void setData(const MIDIArpeggiator_Data& pattern);
    // Applies a changed pattern header at once (a change made on the audio
    // thread).
    void applySettings();
    // Passes the pattern's tempo and on/off to the master clock (audio
    // thread: the playing pattern; other threads pass the pattern they
    // edit).
    void syncMasterClock();
    void syncMasterClock(const MIDIArpeggiator_Data& from);
    void clearSequences();
    void stop();

    // --- state, for the front and for inspection
    bool isRunning() const { return __atomic_load_n(&clock->playing, __ATOMIC_RELAXED) != 0; }
    int32_t getCurrentStep() const { return currentStep; }
    int32_t getHeldCount() const { return heldCount; }
    const HeldNote& getHeld(int32_t i) const { return heldArray[i]; }
    int32_t getDirectCount() const { return directCount; }
    int32_t getCapturedCount() const { return capturedCount; }
    const AB::BeatTickTime& getPatternLength() const { return patternLength; }
    const StepPositionSequence& getSteps() const { return steps; }
    const NoteOffPositionSequence& getNoteOffs() const { return noteOffs; }
    const MIDIArpeggiator_Clock& getClock() const { return *clock; }
    bool hasOwnTempo() const { return ownTempoMode != 0; }
    // How often the step sequence was rebuilt.
    uint32_t getBuildCount() const { return buildCount; }
    // Items any pool or the event array made after construction.
    uint64_t getGrowthCount() const;

private:
    friend class MIDIArpeggiator_Clock;

    struct KeyRange {
        int32_t low = 0;
        int32_t high = -1;  // empty when high < low
        bool empty() const { return high < low; }
    };
    static KeyRange directRange(bool running, bool splitOn, int32_t splitNote, bool splitBass);
    static KeyRange capturedRange(bool running, bool splitOn, int32_t splitNote, bool splitBass);
    static KeyRange intersect(KeyRange a, KeyRange b);

    void trackNote(const AB::MidiEvent& event, std::array<VelocityList, kNotes>& bank, int32_t& bankCount);
    // Drops every press recorded in a bank.
    static void forgetBank(std::array<VelocityList, kNotes>& bank, int32_t& bankCount);
    void updateHeldNotes(int32_t note, int32_t velocity, bool on, int32_t sample);
    void rebuildHeldArray();
    void clearHeld();
    void captureNotes(TOOLS::MidiEventArray& out, int32_t sample, int32_t low, int32_t high);
    void applyPatternSettings(bool wasRunning);
    void buildSteps();
    void playStepNote(uint32_t n, const StepPositionLI& step);
    void advanceClock();
    int32_t scheduleRange();
    void hostWrap(int32_t sample);
    void keySyncRestart(int32_t sample);
    void patternEnd();
    void afterHostSplit();
    int32_t samplePosition(const AB::BeatTickTime& t) const;
    template <typename Seq>
    void findCursor(Seq& seq);
    template <typename Seq, typename Item>
    void moveCursorOn(Seq& seq, Item* item);
    void setClockPlaying(bool on);
    uint32_t random();

    const MIDIArpeggiator_Data* pattern = nullptr;
    std::array<VelocityList, kNotes> directNotes;
    int32_t directCount = 0;
    std::array<VelocityList, kNotes> capturedNotes;
    int32_t capturedCount = 0;
    std::array<int32_t, kNotes> heldVelocity;  // -1 when the note is not held
    std::array<HeldNote, kNotes> heldArray{};
    int32_t heldCount = 0;
    TOOLS::MidiEventArray events;
    uint8_t splitOn = 0;
    int32_t splitNote = 1;
    uint8_t splitBass = 0;
    uint8_t hold = 0;
    uint8_t playedVelocity = 0;
    uint8_t down = 0;
    uint8_t oneShot = 0;
    int32_t mode = 0;
    uint8_t keySync = 0;
    uint8_t captureDue = 0;
    int32_t captureLow = 0;
    int32_t captureHigh = 0;
    uint8_t flushNoteOffs = 0;
    NoteOffPositionSequence noteOffs;
    StepPositionSequence steps;
    AB::BeatTickTime patternLength;
    int32_t currentStep = -1;
    std::unique_ptr<MIDIArpeggiator_Clock> clock;
    BeatTickTimeRange blockRange;
    BeatTickTimeRange currentRange;
    TransportRangeSplit hostSplit;
    TransportRangeSplit patternSplit;
    int32_t hostWrapSample = -1;
    int32_t patternEndSample = -1;
    int32_t keySyncSample = -1;
    int32_t sampleBase = 0;
    std::unique_ptr<MIDIArpeggiator_Clock> ownClock;
    uint8_t ownTempoMode = 0;
    AB::MasterClock* masterClock = nullptr;
    AB::ITransportHost* host = nullptr;
    uint32_t randomState = 0x2545F491u;
    uint32_t buildCount = 0;
};

// Cursors: the first entry at or after the current range's start, if it
// lies before the range's end, with its sample; else none.
template <typename Seq>
inline void MIDIArpeggiator_Engine::findCursor(Seq& seq) {
    auto* item = seq.first;
    while (item && item->position < currentRange.start) item = item->next;
    if (item && item->position < currentRange.end) {
        seq.cursor = item;
        seq.cursorSample = samplePosition(item->position);
    } else {
        seq.clearCursor();
    }
}

template <typename Seq, typename Item>
inline void MIDIArpeggiator_Engine::moveCursorOn(Seq& seq, Item* item) {
    Item* next = item->next;
    if (next && next->position < currentRange.end) {
        seq.cursor = next;
        seq.cursorSample = samplePosition(next->position);
    } else {
        seq.clearCursor();
    }
}

}  // namespace ZV
