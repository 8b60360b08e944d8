// Note handling: dispatch, velocity curve, voice-slot choice and stealing,
// unison, mono glide, pedals, all notes off and the performance controllers.

#include <algorithm>

#include "MidiFakes.h"

// Each test sends channel messages to a MidiTest fixture and reads the results from the engine,
// host, settings and edit buffer attached to `owner`, and from the slot table in `midi`. The fake
// engine's `started` and `released` lists grow in call order, so tests clear them before the step
// they judge; its polyphony, unison and mono settings are plain fields set before the notes are
// played. Calling make() between scenarios gives the next one fresh slots and held keys. Slot
// numbers matter throughout: polyphonic voices fill from the highest slot down, while mono uses
// slot 0 upwards.
TEST_F(MidiTest, DispatchOfChannelMessages) {
    struct Case {
        const char* what;
        bool dx7;
        uint8_t status, d1, d2;
        // Velocity as the engine must receive it. Outside DX7 mode it is scaled by 100/127 to the
        // nearest integer: 64 gives 50.4, so 50, and 1 gives 0.8, so 1, which keeps the softest
        // note from becoming 0.
        int startedVelocity;  // -1: no voice started
        bool activity;
    };
    const Case cases[] = {
        {"velocity 127", false, 0x90, 60, 127, 100, true},
        {"velocity 64", false, 0x91, 60, 64, 50, true},  // any channel
        {"velocity 1", false, 0x9F, 60, 1, 1, true},
        {"DX7 mode keeps 127", true, 0x90, 60, 127, 127, true},
        {"DX7 mode keeps 64", true, 0x90, 60, 64, 64, true},
        {"data bytes masked", false, 0x90, 60 | 0x80, 127 | 0x80, 100, true},
        {"active sensing", false, 0xFE, 0, 0, -1, false},
        {"timing clock", false, 0xF8, 0, 0, -1, false},
        {"other system message", false, 0xFA, 0, 0, -1, true},
        {"polyphonic pressure", false, 0xA0, 60, 10, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored before make(), so that the object built for this case can pick the preference up.
        owner.settings.stored["Pref Velocity Mode DX7"] = c.dx7 ? 1 : 0;
        make();
        owner.engine.clear();
        send(c.status, c.d1, c.d2);
        if (c.startedVelocity < 0) {
            EXPECT_TRUE(owner.engine.started.empty());
        } else {
            // An ASSERT, because the lines below index the list; a failure here ends the whole
            // test, not just this case.
            ASSERT_EQ(owner.engine.started.size(), 1u);
            EXPECT_EQ(owner.engine.started[0].key, 60);
            EXPECT_EQ(owner.engine.started[0].velocity, c.startedVelocity);
            // The held velocity is the scaled value, not the raw data byte. The mono glide reuses
            // it when a key is released.
            EXPECT_EQ(midi->getHeldVelocity(60), c.startedVelocity);
        }
        // Ignored system messages must leave the indicator at 0, while a message that starts no
        // voice may still raise it.
        EXPECT_EQ(midi->midiActivity.load(), c.activity ? 3 : 0);
    }
}

TEST_F(MidiTest, NoteOnWithVelocityZeroIsANoteOff) {
    for (uint8_t offStatus : {uint8_t{0x90}, uint8_t{0x80}}) {
        SCOPED_TRACE(offStatus);
        make();
        owner.engine.clear();
        on(60);
        const int32_t slot = owner.engine.started.at(0).slot;
        // The real note-off carries velocity 64 and the note-on form carries 0; both must end the
        // same way, so the release velocity has no influence here.
        send(offStatus, 60, offStatus == 0x80 ? 64 : 0);
        EXPECT_EQ(owner.engine.released, std::vector<int32_t>{slot});
        EXPECT_FALSE(midi->slot(slot).active);
        EXPECT_EQ(midi->slot(slot).note, 60);  // a released slot keeps its note
        EXPECT_EQ(midi->getHeldVelocity(60), 0);
        EXPECT_FALSE(midi->keyShown(60));
    }
}

TEST_F(MidiTest, PerformanceControllersAndProgramChange) {
    // The first data byte is the low seven bits: 0x10 + 128 * 0x40 = 8208, the raw bend value
    // expected below.
    send(0xE0, 0x10, 0x40);
    send(0xD0, 33);
    cc(1, 70);
    cc(2, 71);
    cc(4, 72);   // controller 1
    cc(11, 73);  // controller 2
    send(0xC5, 9);
    const std::vector<std::pair<int32_t, float>> expected = {{0, 16.0f + 128.0f * 64}, {1, 33}, {2, 70},
                                                             {3, 71},                  {4, 72}, {5, 73}};
    // Compares order as well as values, so each message must cause exactly one controller write,
    // in the order sent.
    EXPECT_EQ(owner.editBuffer.realtimeSet, expected);
    EXPECT_EQ(owner.programChanges, (std::vector<std::pair<int32_t, int32_t>>{{9, 3}}));
    // Exactly one write of the modified state across all seven messages, and it clears the state.
    EXPECT_EQ(owner.editBuffer.modifiedSet, std::vector<bool>{false});
}

TEST_F(MidiTest, RelativePerformanceControllersInIncrementalMode) {
    owner.settings.stored["Pref Incremental Mode"] = 1;
    make();
    owner.editBuffer.realtime[4] = 100;
    // The offset is the data value minus 64, so 64 itself would mean no change.
    cc(4, 66);   // +2
    EXPECT_FLOAT_EQ(owner.editBuffer.realtime[4], 102.0f);
    // 102 + 63 would be 165; the result stops at the controller's upper limit. The next step then
    // counts down from 127, not from the unlimited sum.
    cc(4, 127);  // +63, limited
    EXPECT_FLOAT_EQ(owner.editBuffer.realtime[4], 127.0f);
    cc(4, 0);    // -64
    EXPECT_FLOAT_EQ(owner.editBuffer.realtime[4], 63.0f);
}

TEST_F(MidiTest, FreshSlotsFillFromTheTopAndAFreeSlotBeatsStealing) {
    owner.engine.voices = 8;
    for (int k = 0; k < 8; ++k) on(60 + k);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(owner.engine.started[k].slot, 7 - k);
        EXPECT_FALSE(owner.engine.started[k].retrigger);
    }
    // Key 63 was the fourth note, k = 3, so it sits in slot 7 - 3 = 4.
    off(63);  // slot 4 becomes free
    owner.engine.clear();
    on(80);
    ASSERT_EQ(owner.engine.started.size(), 1u);
    // The fields are slot, key, scaled velocity, unison index and retrigger. Retrigger is false
    // because the slot was free, even though key 60's slot 7 is older.
    EXPECT_EQ(owner.engine.started[0], (StartedVoice{4, 80, 79, 0, false}));
}

TEST_F(MidiTest, NinthNoteStealsTheSlotUnchangedLongest) {
    owner.engine.voices = 8;
    for (int k = 0; k < 8; ++k) on(60 + k);
    owner.engine.clear();
    on(90);
    ASSERT_EQ(owner.engine.started.size(), 1u);
    EXPECT_EQ(owner.engine.started[0], (StartedVoice{7, 90, 79, 0, true}));  // key 60's slot
    EXPECT_FALSE(midi->keyShown(60));                                         // stolen
    EXPECT_TRUE(midi->keyShown(90));
    // The next steal takes key 61's slot, which is now the oldest.
    on(91);
    // Slot 7 became the youngest when key 90 took it, so age moves the choice on; a rule based on
    // index alone would take the same slot again.
    EXPECT_EQ(owner.engine.started[1].slot, 6);
}

TEST_F(MidiTest, StealingTieGoesToTheLowerIndex) {
    // Slots outside the polyphony do not age, which lets two sounding slots
    // share an age: key 60 in slot 2 and key 61 in slot 1 both reach age 2.
    owner.engine.voices = 3;
    on(60);  // slot 2
    on(61);  // slot 1
    owner.engine.voices = 2;
    on(62);  // slot 0; slot 2 keeps its age
    // Guards the setup: without equal ages the steal below would be decided by age and would say
    // nothing about the tie.
    ASSERT_EQ(midi->slot(1).age, midi->slot(2).age);
    owner.engine.voices = 3;
    owner.engine.clear();
    on(63);
    ASSERT_EQ(owner.engine.started.size(), 1u);
    // Slot 0 holds the newest note and is not a candidate; slots 1 and 2 tie.
    EXPECT_EQ(owner.engine.started[0].slot, 1);
    EXPECT_TRUE(owner.engine.started[0].retrigger);
}

TEST_F(MidiTest, UnisonStartsOneVoicePerUnisonIndex) {
    owner.engine.voices = 8;
    owner.engine.unison = 3;
    on(60, 127);
    const std::vector<StartedVoice> expected = {{7, 60, 100, 0, false}, {6, 60, 100, 1, false}, {5, 60, 100, 2, false}};
    EXPECT_EQ(owner.engine.started, expected);
    // Slots run downwards while unison indices run upwards, so slot 7 has index 0 and slot 5 has
    // index 2.
    for (int s = 5; s <= 7; ++s) EXPECT_EQ(midi->slot(s).unisonIndex, 7 - s);
    EXPECT_TRUE(midi->keyShown(60));
    // Releasing the key releases all three.
    off(60);
    EXPECT_EQ(owner.engine.released.size(), 3u);
}

TEST_F(MidiTest, DynamicUnisonStealsTheHighestUnisonIndexNotBelowTheVoice) {
    owner.engine.voices = 4;
    owner.engine.unison = 2;
    owner.engine.dynamic = true;
    on(60);  // slots 3 (unison 0), 2 (unison 1)
    on(62);  // slots 1, 0
    owner.engine.clear();
    on(64);
    // Unison voice 0 steals the oldest slot of unison index 1 (slot 2); voice 1
    // takes the remaining unison-1 slot (slot 0).
    ASSERT_EQ(owner.engine.started.size(), 2u);
    // Slot 2 now carries unison index 0, so voice 1 no longer finds it among the index-1 slots.
    // The outcome is that keys 60 and 62 each keep one voice, in slots 3 and 1, instead of one key
    // falling silent.
    EXPECT_EQ(owner.engine.started[0].slot, 2);
    EXPECT_EQ(owner.engine.started[1].slot, 0);
}

TEST_F(MidiTest, MonoGlidesBackToTheNearestHeldKeyWithTheReleasedVelocity) {
    owner.engine.mono = true;
    owner.engine.unison = 2;
    on(60, 50);
    on(64, 127);
    owner.engine.clear();
    off(64);
    // Velocity 100 is the scaled 127 of the released key 64, not the 39 that key 60 was struck
    // with. Both unison voices move, and retrigger is true because they were already sounding.
    const std::vector<StartedVoice> back = {{0, 60, 100, 0, true}, {1, 60, 100, 1, true}};
    EXPECT_EQ(owner.engine.started, back);
    EXPECT_TRUE(owner.engine.released.empty());
    EXPECT_TRUE(midi->keyShown(60));
    EXPECT_FALSE(midi->keyShown(64));

    // Equal distance: the lower key.
    make();
    owner.engine.clear();
    on(60);
    on(68);
    on(64);
    owner.engine.clear();
    // Key 64 is four semitones from both 60 and 68.
    off(64);
    ASSERT_FALSE(owner.engine.started.empty());
    EXPECT_EQ(owner.engine.started[0].key, 60);

    // The last key up releases the voice.
    owner.engine.clear();
    // This key-up only moves the voices to 68, which is still held; the release of slots 0 and 1
    // comes from the next one.
    off(60);
    off(68);
    EXPECT_EQ(owner.engine.released, (std::vector<int32_t>{0, 1}));
}

TEST_F(MidiTest, SustainPedalHoldsUntilValueBelow64) {
    on(60);
    const int32_t slot = owner.engine.started[0].slot;
    cc(64, 64);
    off(60);
    EXPECT_TRUE(owner.engine.released.empty());
    // The engine is asked for the slot's bend mode once, when the key goes up under the pedal.
    EXPECT_EQ(owner.engine.bendModeAsked, std::vector<int32_t>{slot});
    EXPECT_TRUE(midi->slot(slot).sustained);
    // Repeated values of 64 or more must not count as the pedal going up, nor release what it
    // holds.
    cc(64, 64);  // still down
    cc(64, 100);
    EXPECT_TRUE(owner.engine.released.empty());
    cc(64, 63);
    EXPECT_EQ(owner.engine.released, std::vector<int32_t>{slot});
    EXPECT_FALSE(midi->slot(slot).active);
    EXPECT_FALSE(midi->keyShown(60));
}

TEST_F(MidiTest, SostenutoHoldsOnlyWhatSoundedWhenPressed) {
    on(60);
    const int32_t s60 = owner.engine.started[0].slot;
    cc(66, 127);
    off(60);
    on(62);
    const int32_t s62 = owner.engine.started[1].slot;
    off(62);  // released at once: the pedal did not catch it
    EXPECT_EQ(owner.engine.released, std::vector<int32_t>{s62});
    on(64);   // key still down when the pedal goes up
    // A second pedal-down value without a pedal-up between them also catches key 64, which started
    // after the first one.
    cc(66, 127);
    const int32_t s64 = owner.engine.started[2].slot;
    owner.engine.clear();
    cc(66, 0);
    // Key 60's voice, and key 64's although its key is still down.
    std::vector<int32_t> released = owner.engine.released;
    // Sorted because the order in which the pedal releases its voices is not part of the rule.
    std::sort(released.begin(), released.end());
    std::vector<int32_t> expected = {std::min(s60, s64), std::max(s60, s64)};
    EXPECT_EQ(released, expected);
    EXPECT_FALSE(midi->slot(s60).active);
    EXPECT_FALSE(midi->slot(s64).active);
}

TEST_F(MidiTest, VoiceHeldByBothPedalsStopsWhenBothAreUp) {
    for (bool sustainFirst : {true, false}) {
        SCOPED_TRACE(sustainFirst);
        make();
        owner.engine.clear();
        on(60);
        const int32_t slot = owner.engine.started[0].slot;
        cc(66, 127);
        cc(64, 127);
        off(60);
        EXPECT_TRUE(midi->slot(slot).sustained && midi->slot(slot).sostenuto);
        // Lifting one pedal clears only its own hold; the voice stops when neither is left, in
        // either order.
        cc(sustainFirst ? 64 : 66, 0);
        EXPECT_TRUE(owner.engine.released.empty());  // the other pedal still holds it
        cc(sustainFirst ? 66 : 64, 0);
        EXPECT_EQ(owner.engine.released, std::vector<int32_t>{slot});
    }
}

TEST_F(MidiTest, AllNotesOffAndAllSoundOff) {
    on(60);
    on(61);
    cc(123, 0);
    EXPECT_EQ(owner.engine.released.size(), 2u);

    // In mono mode a note moves to another key still down.
    make();
    owner.engine.clear();
    owner.engine.mono = true;
    on(60);
    on(64);
    owner.engine.clear();
    // Key 60 is not the one sounding, so its release only removes it from the held keys.
    midi->noteOff(60);  // key 60 up: the voice stays on 64
    EXPECT_TRUE(owner.engine.released.empty());
    on(60);
    owner.engine.clear();
    cc(123, 0);  // slot 0 plays 60; key 64 is still held
    ASSERT_EQ(owner.engine.started.size(), 1u);
    EXPECT_EQ(owner.engine.started[0].key, 64);
    EXPECT_TRUE(owner.engine.released.empty());

    owner.engine.mono = false;
    on(70);
    cc(120, 0);
    EXPECT_EQ(owner.engine.resets, 1);
    // Stronger than a release, which leaves the note number in its slot: here every slot forgets
    // its note.
    for (int s = 0; s < OrvMidi::kSlotCount; ++s) EXPECT_EQ(midi->slot(s).note, -1);
    EXPECT_EQ(midi->getHeldVelocity(70), 0);
}

TEST_F(MidiTest, SwitchingMonoOnReleasesAndForgetsSoundingKeys) {
    on(60);
    on(64);
    midi->releaseSoundingNotes();  // the engine does this before mono takes effect
    EXPECT_EQ(owner.engine.released.size(), 2u);
    owner.engine.mono = true;
    owner.engine.clear();
    // Key 60 was never released by hand. If it still counted as held, this key-up in mono mode
    // would glide to it and start a voice.
    off(64);
    EXPECT_TRUE(owner.engine.started.empty());
    EXPECT_TRUE(owner.engine.released.empty());
    on(67);
    ASSERT_EQ(owner.engine.started.size(), 1u);
    EXPECT_FALSE(owner.engine.started[0].retrigger);  // from a silent instrument
}

TEST_F(MidiTest, NearestHeldKeyAndSlotSwaps) {
    on(60);  // slot 7
    on(66);  // slot 6
    on(54);  // slot 5
    // The result is a slot index, not a key.
    EXPECT_EQ(midi->findNearestHeldKey(63), 6);  // 60 and 66 equally near: lower slot index
    EXPECT_EQ(midi->findNearestHeldKey(60), 5);  // its own key does not count
    midi->swapVoiceSlots(7, 2);
    EXPECT_EQ(midi->slot(2).note, 60);
    EXPECT_TRUE(midi->slot(2).active);
    // The swap works both ways: slot 7 receives the unused state of slot 2, and the later key-up
    // must find key 60 in its new slot.
    EXPECT_FALSE(midi->slot(7).active);
    off(60);
    EXPECT_EQ(owner.engine.released, std::vector<int32_t>{2});
}

TEST_F(MidiTest, ArpeggiatorSeesEventsFirst) {
    struct Arp : IOrvMidiArpeggiator {
        std::vector<ZV::AB::MidiEvent> queued;
        bool capture = true;
        int seen = 0;
        // Returning true takes the event away from the note handling; false lets it pass through.
        bool handleEvent(const ZV::AB::MidiEvent&, int32_t source) override {
            EXPECT_EQ(source, 2);
            ++seen;
            return capture;
        }
        // Hands out a pointer into `queued` without emptying it, so the vector must not change
        // while the events are being played.
        int32_t takeEvents(int32_t, const ZV::AB::MidiEvent*& events) override {
            events = queued.data();
            return static_cast<int32_t>(queued.size());
        }
    } arp;
    owner.arpeggiator = &arp;
    on(60);
    EXPECT_EQ(arp.seen, 1);
    EXPECT_TRUE(owner.engine.started.empty());
    arp.queued = {ZV::AB::MidiEvent::shortMessage(0, 0x90, 48, 127), ZV::AB::MidiEvent::shortMessage(0, 0x90, 52, 127)};
    // `capture` is still true, yet both notes sound: events coming from the arpeggiator are not
    // swallowed by it again.
    midi->playArpeggiatorEvents(2, 17);
    ASSERT_EQ(owner.engine.started.size(), 2u);
    EXPECT_EQ(owner.engine.started[1].key, 52);
    arp.capture = false;
    on(62);
    EXPECT_EQ(owner.engine.started.size(), 3u);
}

TEST_F(MidiTest, KeyboardDisplayIsHandedOverThroughFlags) {
    EXPECT_TRUE(midi->takeKeyboardChange());  // the reset cleared the keys
    // Reading the flag also clears it, so one change is reported once.
    EXPECT_FALSE(midi->takeKeyboardChange());
    on(60);
    EXPECT_TRUE(midi->takeKeyboardChange());
    EXPECT_TRUE(midi->keyShown(60));
    // An injected message goes to the host's queue instead of straight to the voices.
    midi->injectShortMessage(0x90, 61, 100);
    ASSERT_EQ(owner.host.pushed.size(), 1u);
    EXPECT_EQ(owner.host.pushed[0].midi.port, 0);
    EXPECT_EQ(owner.host.pushed[0].midi.data1, 61);
    EXPECT_FALSE(midi->keyShown(61));  // not played until the host delivers it
}
