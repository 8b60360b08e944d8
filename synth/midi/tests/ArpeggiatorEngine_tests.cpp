// The arpeggiator engine and front: step lengths, held notes, split, hold,
// capture on start, the pattern hand-over, own tempo, and that playing never
// allocates.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "AllocationCounter.h"
#include "ArpeggiatorHarness.h"

namespace {

using arptest::Input;
using arptest::Note;
using arptest::only;
using arptest::pitches;
using ZV::MIDIArpeggiator_Data;
using ZV::AB::MidiEvent;

// MIDI status bytes for note-on and note-off on the first channel.
constexpr uint8_t kOn = 0x90;
constexpr uint8_t kOff = 0x80;

MIDIArpeggiator_Data onPattern() {
    MIDIArpeggiator_Data p;
    p.on = 1;
    return p;
}

// Members are built in the order they are declared: the arpeggiator takes pointers into the host,
// and the player takes references to both, so the host has to stay first.
struct Rig {
    arptest::TestHost host;
    ZV::MIDIArpeggiator arp;
    arptest::Player player{arp, host};

    explicit Rig(const MIDIArpeggiator_Data& pattern, bool masterClock = true)
        : arp(&host, masterClock ? &host.clock : nullptr) {
        // A new pattern otherwise waits for the next block. The direct rebuild lets a test look at
        // the engine before it has played anything.
        arp.setData(pattern);
        arp.rebuildEngineFromData();
        if (masterClock) host.play();
    }
    const ZV::MIDIArpeggiator_Engine& engine() const { return arp.getEngine(); }
};

// --- step sequence ------------------------------------------------------------------------

struct StepCase {
    // This becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    int32_t tempo, rhythm, shuffle, numSteps, noteLength;
    std::vector<int64_t> stepTicks;  // the first steps' lengths
    // -1 skips the check, for patterns whose only step is step 0.
    int64_t noteTicks;               // note length of step 1
    // Covers the whole pattern, including steps past the end of stepTicks.
    int64_t patternTicks;
};

class StepLengths : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepLengths, FromTempoRhythmShuffleAndGate) {
    const StepCase& c = GetParam();
    MIDIArpeggiator_Data p;
    p.tempo = c.tempo;
    p.rhythm = c.rhythm;
    p.shuffle = c.shuffle;
    p.numSteps = c.numSteps;
    p.noteLength = c.noteLength;
    Rig rig(p);
    std::vector<int64_t> lengths;
    int64_t position = 0;
    int64_t note1 = -1;
    for (auto* s = rig.engine().getSteps().first; s; s = s->next) {
        // Each step has to begin where the one before it ended, so the positions are compared with
        // a running sum of the lengths.
        EXPECT_EQ(ZV::AB::toTicks(s->position), position);
        position += ZV::AB::toTicks(s->stepLength);
        // Collects no more lengths than the case lists, so a case can describe just the beginning
        // of a long pattern. A pattern with too few steps still fails the comparison.
        if (lengths.size() < c.stepTicks.size()) lengths.push_back(ZV::AB::toTicks(s->stepLength));
        if (s->index == 1) note1 = ZV::AB::toTicks(s->noteLength);
    }
    EXPECT_EQ(lengths, c.stepTicks);
    if (c.noteTicks >= 0) {
        EXPECT_EQ(note1, c.noteTicks);
    }
    EXPECT_EQ(ZV::AB::toTicks(rig.engine().getPatternLength()), c.patternTicks);
}

// A sixteenth is 60000 ticks. Full shuffle divides a pair of 120000 into 80000 and 40000, and with
// a gate of 50 the note of step 1 is half of its own 40000. In an odd count the last step has no
// partner and keeps 60000, which makes 300000 for five steps. Shuffle past 100 acts as 100.
INSTANTIATE_TEST_SUITE_P(
    Patterns, StepLengths,
    ::testing::Values(
        StepCase{"Default", 3, 0, 0, 8, 50, {60000, 60000}, 30000, 480000},
        StepCase{"Shuffle100", 3, 0, 100, 8, 50, {80000, 40000, 80000, 40000}, 20000, 480000},
        StepCase{"ShuffleOddCount", 3, 0, 100, 5, 50, {80000, 40000, 80000, 40000, 60000}, 20000, 300000},
        StepCase{"NegativeShuffle", 3, 0, -100, 2, 50, {40000, 80000}, 40000, 120000},
        StepCase{"TripletThirtySeconds", 4, 1, 0, 2, 50, {20000, 20000}, 10000, 40000},
        StepCase{"DottedHalves", 0, 2, 0, 2, 50, {720000, 720000}, 360000, 1440000},
        StepCase{"UnknownTempoIsASixteenth", 9, 0, 0, 1, 50, {60000}, -1, 60000},
        StepCase{"NoStepsPlayOne", 3, 0, 0, 0, 50, {60000}, -1, 60000},
        StepCase{"TooManyStepsPlay32", 3, 0, 0, 99, 50, {60000}, 30000, 32 * 60000},
        StepCase{"NegativeCountPlays32", 3, 0, 0, -1, 50, {60000}, 30000, 32 * 60000},
        // Values a file can carry that must not run time backwards.
        StepCase{"NegativeGateIsFull", 3, 0, 0, 2, -5, {60000, 60000}, 60000, 120000},
        StepCase{"ShuffleBeyondRange", 3, 0, 120, 2, 50, {80000, 40000}, 20000, 120000}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

TEST(ArpeggiatorEngine, StepFieldsFromThePattern) {
    MIDIArpeggiator_Data p;
    p.numSteps = 3;
    p.playedVelocity = 1;
    p.velocity = 70;
    // Notes outside the range are pulled to its nearest end: 40 becomes 9, and the -9 below
    // becomes -2.
    p.steps[0].note = 40;  // out of range in a damaged file
    p.steps[1].on = 0;
    p.steps[2].tie = 1;
    // An octave down is -12, and 5 semitones up make the transpose -7.
    p.steps[2].octave = -1;
    p.steps[2].semitone = 5;
    p.steps[2].note = -9;
    Rig rig(p);
    const auto* s0 = rig.engine().getSteps().first;
    const auto* s1 = s0->next;
    const auto* s2 = s1->next;
    EXPECT_EQ(s0->note, 9);
    EXPECT_EQ(s0->velocity, 70 - 64 + 50);  // relative to the played velocity, plus the accent
    EXPECT_EQ(s1->playing, 0);
    EXPECT_EQ(ZV::AB::toTicks(s1->noteLength), 0);
    EXPECT_EQ(s2->note, -2);
    EXPECT_EQ(s2->transpose, -7);
    EXPECT_EQ(s2->tie, 1);
    // Step 1 is off, so step 0 is not lengthened by step 2's tie; the last
    // step is followed by step 0, which is not tied.
    EXPECT_EQ(ZV::AB::toTicks(s0->noteLength), 30000);
    EXPECT_EQ(ZV::AB::toTicks(s2->noteLength), 30000);
    // The pattern repeats, so a tie on step 0 lengthens the last step's note. It grows from 30000
    // to 60100 ticks and reaches 100 ticks into the step that follows.
    p.steps[0].tie = 1;
    rig.arp.setData(p);
    rig.arp.processBlock(64);
    // The steps are walked again from the first one, because the pointers above were read before
    // the rebuild.
    EXPECT_EQ(ZV::AB::toTicks(rig.engine().getSteps().first->next->next->noteLength), 60100);
}

// --- held notes, split and hold ------------------------------------------------------------

TEST(ArpeggiatorEngine, SplitDecidesWhichNotesAreCaptured) {
    struct Case {
        bool splitBass;
        int32_t note;
        int32_t taken;
    };
    // The split note itself belongs to the upper side: with splitBass off, 60 is taken and 59 is
    // not, and with it on the other way round.
    for (const Case& c : {Case{false, 59, 0}, Case{false, 60, 1}, Case{true, 59, 1}, Case{true, 60, 0}}) {
        MIDIArpeggiator_Data p = onPattern();
        p.splitOn = 1;
        p.splitNote = 60;
        p.splitBass = c.splitBass;
        Rig rig(p);
        // The note-off has to go the same way as its note-on, or the synthesizer and the
        // arpeggiator would disagree about the key. That is why both entries of taken are
        // compared.
        rig.player.run(64, 64, {{10, kOn, uint8_t(c.note), 90}, {20, kOff, uint8_t(c.note), 0}});
        EXPECT_EQ(rig.player.taken, (std::vector<int32_t>{c.taken, c.taken})) << c.splitBass << " " << c.note;
    }
}

TEST(ArpeggiatorEngine, InactiveArpeggiatorRecordsButPassesEverything) {
    Rig rig(MIDIArpeggiator_Data{});  // pattern off, and the transport stands still
    rig.host.clock.playing = 0;
    // The same key pressed twice counts as two direct notes. The last note-off carries 200, which
    // is 72 once masked to seven bits, so it matches neither press.
    rig.player.run(64, 64, {{0, kOn, 60, 90}, {0, kOn, 60, 80}, {1, 0xB0, 123, 0}, {2, kOff, 200, 0}});
    EXPECT_EQ(rig.player.taken, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_FALSE(rig.engine().isRunning());
    EXPECT_EQ(rig.engine().getDirectCount(), 2);  // controller 123 leaves them; note byte masked to 72
}

TEST(ArpeggiatorEngine, KeysHeldAtTheStartAreTakenOver) {
    MIDIArpeggiator_Data p = onPattern();
    Rig rig(p);
    // Setting a pattern that is on asks the clock to start. The request is used up here, before
    // playing is cleared, so that it cannot start the clock in the next block.
    rig.host.clock.applyRequests();
    rig.host.clock.playing = 0;
    // Two keys down while the transport stands still: the synthesizer plays them.
    rig.player.run(128, 64, {{3, kOn, 64, 70}, {5, kOn, 60, 90}});
    EXPECT_EQ(rig.player.taken, (std::vector<int32_t>{0, 0}));
    rig.host.play();
    const std::vector<Note> out = rig.player.run(5000, 64);
    // First sample of the block: a note-off for each direct note, then the
    // steps play them with their recorded velocities.
    ASSERT_GE(out.size(), 3u);
    // The note-offs come before the first step's note-on on the same sample. In the other order,
    // the note-off for 60 would end the note that the step has just begun.
    EXPECT_EQ(out[0], (Note{128, kOff, 60, 0}));
    EXPECT_EQ(out[1], (Note{128, kOff, 64, 0}));
    EXPECT_EQ(out[2], (Note{128, kOn, 60, 114}));
    EXPECT_EQ(rig.engine().getDirectCount(), 0);
    EXPECT_EQ(rig.engine().getCapturedCount(), 2);
    ASSERT_EQ(rig.engine().getHeldCount(), 2);
    // Index 1 is key 64, although it was pressed first, and 70 is the velocity it had while the
    // transport stood still.
    EXPECT_EQ(rig.engine().getHeld(1).velocity, 70);
}

TEST(ArpeggiatorEngine, HoldKeepsTheChordUntilTheNextKey) {
    MIDIArpeggiator_Data p = onPattern();
    p.hold = 1;
    Rig rig(p);
    // Both keys are up from sample 100, but the chord stays held. Key 67 then starts a new chord
    // and does not join the old one, which leaves one held note.
    rig.player.run(1000, 64,
                   {{0, kOn, 60, 90}, {0, kOn, 64, 90}, {100, kOff, 60, 0}, {100, kOff, 64, 0}, {500, kOn, 67, 90}});
    ASSERT_EQ(rig.engine().getHeldCount(), 1);
    EXPECT_EQ(rig.engine().getHeld(0).note, 67);
    // Releasing hold while a key is down silences the arpeggiator.
    p.hold = 0;
    // The change is picked up by the next block, so a block has to run before the held notes are
    // checked.
    rig.arp.setData(p);
    rig.player.run(64, 64);
    EXPECT_EQ(rig.engine().getHeldCount(), 0);
}

TEST(ArpeggiatorEngine, SameKeyTwiceAndUnmatchedNoteOffs) {
    Rig rig(onPattern());
    // Held notes and captured presses are counted apart: two presses of 60 make one held note and
    // two captures. The note-off for 61 matches nothing but is still taken, since its key lies in
    // the arpeggiated range.
    rig.player.run(64, 64, {{0, kOn, 60, 90}, {1, kOn, 60, 80}, {2, kOff, 60, 0}, {3, kOff, 61, 0}});
    EXPECT_EQ(rig.player.taken, (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(rig.engine().getHeldCount(), 0);      // the first note-off ends the held note
    EXPECT_EQ(rig.engine().getCapturedCount(), 1);  // one press is still recorded
    // Sample positions go on from the run before, so 64 is the first sample of this run.
    rig.player.run(64, 64, {{64, kOff, 60, 0}});
    EXPECT_EQ(rig.engine().getCapturedCount(), 0);
}

TEST(ArpeggiatorEngine, OneShotPlaysOncePerChord) {
    MIDIArpeggiator_Data p = onPattern();
    p.oneShot = 1;
    p.numSteps = 2;
    Rig rig(p);
    // At 120 BPM and 44100 Hz a sixteenth lasts 5512.5 samples. One second holds eight of them,
    // enough for the two-step pattern to come round four times, yet each step sounds once.
    const std::vector<Note> out = rig.player.run(44100, 256, {{0, kOn, 60, 90}, {0, kOn, 64, 90}});
    EXPECT_EQ(pitches(only(out, kOn)), (std::vector<int32_t>{60, 64}));
}

TEST(ArpeggiatorEngine, StepsAdvanceWithNothingHeld) {
    Rig rig(onPattern());
    // Step 1 begins after 5512.5 samples, so 5600 frames reach it and stop well before step 2.
    rig.player.run(5600, 64);
    EXPECT_EQ(rig.engine().getCurrentStep(), 1);
}

// --- split-note learning and the hand-over ---------------------------------------------------

TEST(ArpeggiatorFront, SplitLearnTakesTheNextPlayedNote) {
    struct Case {
        uint8_t note, velocity;
        int32_t split;
        bool stillArmed;
    };
    // A learned split stays between 1 and 126, so neither side of it is ever empty: key 0 gives 1
    // and key 127 gives 126. A note-on with velocity 0 is a note-off in MIDI, so it is not learned
    // and learning stays armed.
    for (const Case& c : {Case{0, 90, 1, false}, Case{127, 90, 126, false}, Case{50, 0, 60, true}}) {
        Rig rig(onPattern());
        rig.player.run(64, 64);
        rig.arp.setLearnSplitNote(true);
        rig.player.run(64, 64, {{64, kOn, c.note, c.velocity}});
        EXPECT_EQ(rig.arp.getLearnSplitNote(), c.stillArmed);
        MIDIArpeggiator_Data now;
        rig.arp.getData(now);
        EXPECT_EQ(now.splitNote, c.split) << int(c.note);
    }
    // Learning the split note it already has changes nothing.
    Rig rig(onPattern());
    rig.player.run(64, 64);
    rig.arp.setLearnSplitNote(true);
    rig.player.run(64, 64, {{64, kOn, 60, 90}});
    EXPECT_FALSE(rig.arp.getLearnSplitNote());
    // Learning ends as usual, but an unchanged split note does not count as a change to the
    // pattern.
    EXPECT_EQ(rig.arp.getChangeCount(), 0u);
}

TEST(ArpeggiatorFront, OnlyNotesAndAllOffControllersReachTheEngine) {
    Rig rig(onPattern());
    rig.player.run(64, 64);
    // Volume, pitch bend, both kinds of pressure and the sustain pedal. They are sent straight to
    // the arpeggiator, and a result of 0 leaves them to the synthesizer.
    for (const Input& in : {Input{0, 0xB0, 7, 100}, Input{0, 0xE0, 0, 64}, Input{0, 0xD0, 50, 0},
                            Input{0, 0xA0, 60, 50}, Input{0, 0xB0, 64, 127}})
        EXPECT_EQ(rig.arp.handleEvent(MidiEvent::shortMessage(0, in.status, in.data1, in.data2), 2), 0);
    EXPECT_EQ(rig.engine().getCapturedCount(), 0);
    EXPECT_EQ(rig.arp.handleEvent(MidiEvent::parameterChange(0, 3, 0.5f), 2), 0);
}

TEST(ArpeggiatorFront, SeveralPatternsBeforeABlockGiveOneRebuildFromTheLast) {
    Rig rig(onPattern());
    rig.player.run(64, 64);
    const uint32_t builds = rig.engine().getBuildCount();
    MIDIArpeggiator_Data p = onPattern();
    std::vector<uint32_t> previous;
    // setData returns how many earlier patterns no block has picked up yet: 0 for the first, then
    // 1 and 2. The block below takes only the last of the three, and the count starts again from
    // 0.
    for (int32_t steps : {3, 5, 7}) {
        p.numSteps = steps;
        previous.push_back(rig.arp.setData(p));
    }
    EXPECT_EQ(previous, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(rig.engine().getBuildCount(), builds);  // nothing reaches the audio side early
    rig.player.run(64, 64);
    EXPECT_EQ(rig.engine().getBuildCount(), builds + 1);
    EXPECT_EQ(ZV::AB::toTicks(rig.engine().getPatternLength()), 7 * 60000);
    EXPECT_EQ(rig.arp.setData(p), 0u);
    MIDIArpeggiator_Data back;
    // Reads back the pattern set last, even though no block has run since.
    rig.arp.getData(back);
    EXPECT_EQ(back, p);
}

TEST(ArpeggiatorFront, ABlockWithoutAChangeRebuildsNothingAndAChangeActsInTheNextBlock) {
    Rig rig(onPattern());
    rig.player.run(64, 64, {{0, kOn, 60, 90}, {0, kOn, 67, 90}});
    const uint32_t builds = rig.engine().getBuildCount();
    rig.player.run(64, 64);
    EXPECT_EQ(rig.engine().getBuildCount(), builds);
    MIDIArpeggiator_Data p = onPattern();
    // Step 0 has already played in the first block. The 6000 samples that follow contain the start
    // of step 1 at 5512.5 but not that of step 2 at 11025, so exactly one note-on is expected.
    p.down = 1;
    rig.arp.setData(p);
    // Step 1 (index 1 of two held notes) now plays the lower note.
    const std::vector<Note> ons = only(rig.player.run(6000, 64), kOn);
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].note, 60);
}

// Small differences between the host's position and the expected one are tolerated, while larger
// ones end the sounding notes at once. The cases put the limit for forward moves between 5000 and
// 20000 ticks.
TEST(ArpeggiatorEngine, HostJumpsFlushButJitterDoesNot) {
    struct Case {
        int64_t moveTicks;
        bool flushed;
    };
    for (const Case& c : {Case{5000, false}, Case{-5000, false}, Case{240000, true}, Case{20000, true}}) {
        MIDIArpeggiator_Data p = onPattern();
        // With a full gate the note lasts 5512.5 samples, so in the cases with small moves it
        // could not end by itself in the second run.
        p.noteLength = 100;
        Rig rig(p);
        rig.player.run(1024, 256, {{0, kOn, 60, 90}});  // a note sounds from sample 0
        // At 120 BPM a second has 480000 ticks, so 20000 ticks are 1837 samples. That takes the
        // host from 1024 to 2861, still inside the first step, and a note-off there can only come
        // from the flush.
        rig.host.played += c.moveTicks * 44100 / 480000;  // the host moves on by that much
        const std::vector<Note> out = rig.player.run(256, 256);
        const bool flushed = !out.empty() && out[0] == Note{1024, kOff, 60, 0};
        EXPECT_EQ(flushed, c.flushed) << c.moveTicks;
    }
}

TEST(ArpeggiatorEngine, ABlockOfNoFramesStopsIt) {
    Rig rig(onPattern());
    rig.player.run(1024, 256, {{0, kOn, 60, 90}});
    ASSERT_TRUE(rig.engine().isRunning());
    // The clock and the call have to agree on the block's length, so both are set to 0 here.
    rig.host.clock.blockFrames = 0;
    rig.arp.processBlock(0);
    EXPECT_FALSE(rig.engine().isRunning());
    EXPECT_EQ(rig.engine().getHeldCount(), 0);
    EXPECT_EQ(rig.arp.takeEvents(0).size(), 1u);  // the sounding note ends
}

TEST(ArpeggiatorEngine, MovingTheSplitHandsKeysOver) {
    MIDIArpeggiator_Data p = onPattern();
    p.splitOn = 1;
    p.splitNote = 60;
    p.splitBass = 1;  // below 60 is arpeggiated
    Rig rig(p);
    // Key 55 is arpeggiated and 62 goes to the synthesizer. The change below reverses both while
    // the keys stay down.
    rig.player.run(256, 256, {{0, kOn, 55, 90}, {0, kOn, 62, 80}});
    EXPECT_EQ(rig.player.taken, (std::vector<int32_t>{1, 0}));
    p.splitNote = 58;  // 55 becomes direct, 62 stays direct
    p.splitBass = 0;   // now from 58 up is arpeggiated: 62 is taken over
    rig.arp.setData(p);
    const std::vector<Note> out = rig.player.run(256, 256);
    ASSERT_FALSE(out.empty());
    // The synthesizer is still playing 62, so it gets a note-off before the steps take the key
    // over. The key keeps the velocity of its original press.
    EXPECT_EQ(out[0], (Note{256, kOff, 62, 0}));
    ASSERT_EQ(rig.engine().getHeldCount(), 1);
    EXPECT_EQ(rig.engine().getHeld(0).note, 62);
    EXPECT_EQ(rig.engine().getHeld(0).velocity, 80);
}

TEST(ArpeggiatorFront, MasterClockFollowsThePattern) {
    // Built by hand, because Rig starts the host itself and would hide which requests come from
    // setData.
    arptest::TestHost host;
    ZV::MIDIArpeggiator arp(&host, &host.clock);
    MIDIArpeggiator_Data p = onPattern();
    p.bpm = 90.0f;
    arp.setData(p);
    EXPECT_TRUE(host.clock.startRequested());
    EXPECT_TRUE(host.clock.tempoRequested());
    EXPECT_EQ(host.clock.requestedTempo(), 90.0f);
    arp.rebuildEngineFromData();
    // Requests only take effect when the host begins a block, so this has to come before
    // processBlock for the engine to find a running clock.
    host.beginBlock(64);
    EXPECT_TRUE(host.clock.playing);
    EXPECT_EQ(host.clock.tempo, 90.0f);
    arp.processBlock(64);
    EXPECT_TRUE(arp.getEngine().isRunning());
    p.on = 0;
    arp.setData(p);
    // Switching the pattern off stops and rewinds the clock through requests that setData makes at
    // once, with no block in between.
    EXPECT_TRUE(host.clock.stopRequested());
    EXPECT_TRUE(host.clock.rewindRequested());
}

// --- own tempo ---------------------------------------------------------------------------------

TEST(ArpeggiatorEngine, OwnTempoRunsWhileTheHostStandsStill) {
    MIDIArpeggiator_Data p = onPattern();
    p.bpmSync = 0;
    p.bpm = 240.0f;
    // Without a master clock nothing starts the host, so the steps can only be driven by the
    // pattern's own tempo.
    Rig rig(p, false);
    EXPECT_TRUE(rig.engine().hasOwnTempo());
    // Half a second holds eight steps, from sample 0 to about 19294. The ninth would fall on
    // 22050, just past the end.
    const std::vector<Note> ons = only(rig.player.run(22050, 256, {{0, kOn, 60, 90}}), kOn);
    // 240 against the host's 120: sixteenths every 2756.25 samples.
    ASSERT_EQ(ons.size(), 8u);
    EXPECT_EQ(ons[0].sample, 0);
    // Events sit on whole samples, so a distance may be off by up to one.
    for (size_t k = 1; k < ons.size(); ++k)
        EXPECT_LE(std::abs(double(ons[k].sample - ons[k - 1].sample) - 2756.25), 1.0) << k;
    p.on = 0;
    rig.arp.setData(p);
    rig.player.run(64, 64);
    EXPECT_FALSE(rig.engine().isRunning());
}

TEST(ArpeggiatorEngine, UnusableTimingValuesDoNotStopThePlayer) {
    // A host without a sample rate, a transport without tempo or signature,
    // and a key-sync restart in a range of no length.
    MIDIArpeggiator_Data p = onPattern();
    p.keySync = 1;
    Rig rig(p);
    // These are spoiled only after Rig has built the engine, so they are met while playing and not
    // during the rebuild.
    rig.host.clock.numerator = 0;
    rig.host.clock.denominator = 0;
    rig.host.clock.tempo = 0.0f;
    rig.host.sampleRate = 0;
    const std::vector<Note> out = rig.player.run(2000, 64, {{100, kOn, 60, 90}});
    // Getting here is half of the test: a player that stopped moving forward in time would hang in
    // the run above.
    EXPECT_TRUE(rig.engine().isRunning());
    for (const Note& n : out) EXPECT_LT(n.sample, 2000);
}

TEST(ArpeggiatorEngine, AnUnusableOwnTempoPlaysAtTheNearestUsableOne) {
    for (float bpm : {std::numeric_limits<float>::quiet_NaN(), 0.0f, -90.0f, 9000.0f}) {
        MIDIArpeggiator_Data p = onPattern();
        p.bpmSync = 0;
        p.bpm = bpm;
        Rig rig(p, false);
        // At 10 BPM (the slowest) a sixteenth takes 66150 samples.
        const std::vector<Note> ons = only(rig.player.run(140000, 512, {{0, kOn, 60, 90}}), kOn);
        // At the slowest tempo notes start at 0, 66150 and 132300, so two is a lower bound that
        // faster tempos meet as well.
        EXPECT_GE(ons.size(), 2u) << bpm;  // the clock still runs forward
        EXPECT_GT(rig.engine().getClock().tempo, 0.0f);
    }
    // The same lower limit holds for the tempo asked of a master clock, and setData applies it
    // without any block.
    arptest::TestHost host;
    ZV::MIDIArpeggiator arp(&host, &host.clock);
    MIDIArpeggiator_Data p = onPattern();
    p.bpm = -5.0f;
    arp.setData(p);
    EXPECT_EQ(host.clock.requestedTempo(), 10.0f);
}

// --- pools ---------------------------------------------------------------------------------------

TEST(ArpeggiatorPools, VelocityListGrowsPastItsStockAndGivesEverythingBack) {
    ZV::MIDIArpeggiator_Engine::VelocityList list;
    EXPECT_EQ(list.getObjectCount(), 128u);
    // The list starts with 128 items, so the 129th press is the one that has to allocate.
    for (int i = 0; i < 129; ++i) list.push(uint8_t(i));
    EXPECT_EQ(list.getObjectCount(), 129u);
    EXPECT_EQ(list.getGrowthCount(), 1u);
    EXPECT_EQ(list.oldest(), 0);
    // Items leave in the order they came, and popping an empty list reports false.
    for (int i = 0; i < 129; ++i) EXPECT_TRUE(list.popOldest());
    EXPECT_FALSE(list.popOldest());
    // Everything is back: another 129 presses need no new item.
    for (int i = 0; i < 129; ++i) list.push(1);
    EXPECT_EQ(list.getObjectCount(), 129u);
}

TEST(ArpeggiatorPools, SequenceKeepsEqualPositionsInInsertionOrder) {
    // The stock of four matches the four insertions below, so the growth count at the end has to
    // be 0.
    ZV::MIDIArpeggiator_Engine::NoteOffPositionSequence seq(4);
    int32_t tag = 0;
    // Tags follow the order of insertion. Sorted by beat they read 3, 1, 0, 2: the two entries at
    // beat 2 keep their order, 0 before 2.
    for (int32_t beat : {2, 1, 2, 0}) seq.insertNew(ZV::AB::beatTickTime(beat, 0))->note = tag++;
    std::vector<int32_t> order;
    for (auto* e = seq.first; e; e = e->next) order.push_back(e->note);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 0, 2}));
    // Removing the item under the cursor has to reset the cursor and its sample, or the next walk
    // would start from an item already given back.
    seq.cursor = seq.first;
    seq.cursorSample = 5;
    seq.remove(seq.first);
    EXPECT_EQ(seq.cursor, nullptr);
    EXPECT_EQ(seq.cursorSample, -1);
    seq.giveAll();
    EXPECT_TRUE(seq.empty());
    EXPECT_EQ(seq.getGrowthCount(), 0u);
}

TEST(ArpeggiatorPools, EventArrayGrowsBy32AndKeepsItsEvents) {
    ZV::TOOLS::MidiEventArray events(32);
    // The 33rd event passes the capacity of 32. The check below makes sure that the first 32 were
    // carried over into the larger array.
    for (int i = 0; i < 33; ++i) events.append(0x90, uint8_t(i), 100);
    EXPECT_EQ(events.getCapacity(), 64u);
    for (uint32_t i = 0; i < 33; ++i) EXPECT_EQ(events[i].midi.data1, i);
    events.clear();
    // This reuses a slot that already held an event, so the header fields are checked as well as
    // the size.
    events.append(0x80, 60, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].size, 40u);
    EXPECT_EQ(events[0].kind, 1u);
    EXPECT_EQ(events[0].time, 0);
}

TEST(ArpeggiatorPools, PlayingAllocatesNothingAfterConstruction) {
    // Without the hooks the count would stay at 0 and the test would pass without having measured
    // anything.
    if (!AllocationCounter::available()) GTEST_SKIP() << "allocation hooks need the sanitizer runtime";
    MIDIArpeggiator_Data p = onPattern();
    p.noteLength = 100;
    p.steps[3].note = -2;
    p.keySync = 1;
    Rig rig(p);
    rig.host.loop(0, 4);
    std::vector<Input> in;
    // Ten keys from 48 to 75 go down 700 samples apart with no note-offs. Controller 123 at 9000
    // releases them together, and two new keys then stay down until the end.
    for (int k = 0; k < 10; ++k) in.push_back({int64_t(k * 700), kOn, uint8_t(48 + 3 * k), uint8_t(60 + k)});
    in.push_back({9000, 0xB0, 123, 0});
    in.push_back({9100, kOn, 60, 90});
    in.push_back({9100, kOn, 67, 90});
    uint64_t allocations = 0;
    // The player's own bookkeeping allocates; count only the arpeggiator.
    for (int64_t block = 0; block < 800; ++block) {
        rig.host.beginBlock(256);
        {
            // The inner scope ends the counting before setData and the next beginBlock, which are
            // free to allocate. The count has to be read inside it, and each counter starts from
            // zero, so the blocks are added up.
            AllocationCounter counter;
            rig.arp.processBlock(256);
            for (int32_t i = 0; i < 256; ++i) {
                // Positions in the input list count from the start of the run, so the frame is
                // converted before it is compared. Events go in before takeEvents asks for the
                // same frame.
                const int64_t at = block * 256 + i;
                for (const Input& e : in)
                    if (e.sample == at) rig.arp.handleEvent(MidiEvent::shortMessage(i, e.status, e.data1, e.data2), 2);
                rig.arp.takeEvents(i);
            }
            allocations += counter.count();
        }
        if (block == 400) {
            p.mode = 3;
            // Handing the pattern over is not counted, but picking it up in the next block is.
            rig.arp.setData(p);  // a hand-over while playing
        }
    }
    EXPECT_EQ(allocations, 0u);
    // The pools never ran past their stock, which the allocation count alone would not explain if
    // it failed.
    EXPECT_EQ(rig.engine().getGrowthCount(), 0u);
}

}  // namespace
