// The pattern's stream round trip and the pattern edits.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "MIDIArpeggiator_Data.h"
#include "System/MemoryStream_GP.h"
#include "System/Storage_GP.h"

namespace {

using ZV::MIDIArpeggiator_Data;
using ZV::GP::IStorage;
using ZV::GP::MemoryStream;

// Returns the bytes that write produces for p. The stream position after writing is taken as the
// length, so the 1024 passed to open does not show in the result, and the bytes are copied out
// before the stream goes away.
std::vector<uint8_t> bytesOf(const MIDIArpeggiator_Data& p) {
    MemoryStream s;
    s.memoryStorage().open(IStorage::ModeReadWrite, 0, 1024);
    p.write(s);
    const uint8_t* d = s.memoryStorage().data();
    return std::vector<uint8_t>(d, d + s.memoryStorage().tell64());
}

// Reads a pattern from bytes. The vector is taken by value, which gives openExternal a writable
// pointer even when the caller's vector is const, and it outlives the local stream that points
// into it.
MIDIArpeggiator_Data readBack(std::vector<uint8_t> bytes) {
    MemoryStream s;
    s.memoryStorage().openExternal(IStorage::ModeRead, bytes.data(), bytes.size());
    MIDIArpeggiator_Data p;
    p.read(s);
    // read must consume the whole input. A field that is written but not read would leave the
    // position short of the end.
    EXPECT_EQ(static_cast<size_t>(s.memoryStorage().tell64()), bytes.size());
    return p;
}

// Collects the notes of the first count steps for comparison in one expression. count is not
// checked against the step array.
std::vector<int32_t> notes(const MIDIArpeggiator_Data& p, int32_t count) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(p.steps[i].note);
    return out;
}

TEST(ArpeggiatorPattern, StreamRoundTripOverATableOfPatterns) {
    // Each edit is applied to a fresh default pattern, so the cases do not build on one another.
    // The first one leaves the defaults as they are.
    const std::vector<std::function<void(MIDIArpeggiator_Data&)>> edits = {
        [](MIDIArpeggiator_Data&) {},
        [](MIDIArpeggiator_Data& p) {
            p.on = 1;
            p.numSteps = 32;
            p.noteLength = 100;
            p.tempo = 0;
            p.rhythm = 2;
            p.playedVelocity = 1;
            p.velocity = 127;
            p.accent = 0;
        },
        [](MIDIArpeggiator_Data& p) {
            p.down = 1;
            p.mode = 8;
            p.splitOn = 1;
            p.splitNote = 126;
            p.splitBass = 0;
            p.shuffle = -100;
            p.hold = 1;
            p.keySync = 1;
            p.bpmSync = 0;
            p.bpm = 487.25f;
            p.oneShot = 1;
        },
        [](MIDIArpeggiator_Data& p) {
            // The differing periods keep the step fields from moving in lockstep, so two fields
            // swapped in the stream would show. The signed fields go below zero too: note runs
            // from -2 to 9, octave from -2 to 2 and semitone from -11 to 11.
            for (int32_t i = 0; i < MIDIArpeggiator_Data::kStepCount; ++i) {
                p.steps[i].on = i % 3 != 0;
                p.steps[i].tie = i % 2;
                p.steps[i].accent = i % 5 == 0;
                p.steps[i].note = i % 12 - 2;
                p.steps[i].octave = static_cast<int8_t>(i % 5 - 2);
                p.steps[i].semitone = static_cast<int8_t>(i % 23 - 11);
            }
            p.shuffle = 100;
            p.bpm = 10.0f;
        },
    };
    for (size_t i = 0; i < edits.size(); ++i) {
        MIDIArpeggiator_Data p;
        edits[i](p);
        const std::vector<uint8_t> bytes = bytesOf(p);
        // The stream has one fixed size, whatever the pattern holds.
        EXPECT_EQ(bytes.size(), MIDIArpeggiator_Data::kStreamBytes) << i;
        EXPECT_EQ(readBack(bytes), p) << "pattern " << i;
    }
}

TEST(ArpeggiatorPattern, ReadKeepsReservedAndTheStreamNeverCarriesIt) {
    MIDIArpeggiator_Data p;
    p.reserved = 77;
    const std::vector<uint8_t> bytes = bytesOf(p);
    // A pattern that differs from the default only in reserved writes the same bytes as the
    // default.
    EXPECT_EQ(bytes, bytesOf(MIDIArpeggiator_Data{}));
    MIDIArpeggiator_Data q;
    // readBack would not do here: it reads into a pattern of its own, while this check needs
    // reserved set before the read to see that 5 survives it.
    q.reserved = 5;
    std::vector<uint8_t> copy = bytes;
    MemoryStream s;
    s.memoryStorage().openExternal(IStorage::ModeRead, copy.data(), copy.size());
    q.read(s);
    EXPECT_EQ(q.reserved, 5);
}

TEST(ArpeggiatorPattern, RotateMovesOnlyTheStepsInUse) {
    MIDIArpeggiator_Data p;
    // Neighbouring steps get different semitones, so a shift by one place is visible.
    for (int32_t i = 0; i < MIDIArpeggiator_Data::kStepCount; ++i) p.steps[i].semitone = static_cast<int8_t>(i % 12);
    const MIDIArpeggiator_Data before = p;
    p.rotate(true);
    // With the default step count, steps 0 to 7 are in use. rotate(true) moves each one place up
    // and wraps step 7 round to step 0, while steps 8 to 31 stay put.
    EXPECT_EQ(p.steps[0], before.steps[7]);
    for (int32_t i = 1; i < 8; ++i) EXPECT_EQ(p.steps[i], before.steps[i - 1]) << i;
    for (int32_t i = 8; i < 32; ++i) EXPECT_EQ(p.steps[i], before.steps[i]) << i;
    p.rotate(false);
    EXPECT_EQ(p, before);

    // A single step in use has nowhere to go. Only the steps are compared, since numSteps now
    // differs from the earlier copy.
    p.numSteps = 1;
    p.rotate(true);
    p.rotate(false);
    EXPECT_EQ(p.steps, before.steps);
    // A count outside the step array must not reach past it.
    p.numSteps = 400;
    p.rotate(true);
    // The step expected to wrap round is 31, the last one in the array.
    EXPECT_EQ(p.steps[0], before.steps[31]);
}

// Inserting at 3 moves steps 3 to 30 up by one and drops step 31. Deleting at 3 moves them back
// down, but the dropped step is lost, so the last place is left cleared.
TEST(ArpeggiatorPattern, InsertAndDeleteStep) {
    MIDIArpeggiator_Data p;
    for (int32_t i = 0; i < 32; ++i) {
        // These values differ from those of a cleared step, so a step that was merely moved cannot
        // pass for a cleared one.
        p.steps[i].tie = 1;
        p.steps[i].octave = 1;
        p.steps[i].semitone = static_cast<int8_t>(i % 10);
    }
    // With step 1 off, the note derived at step 3 counts two earlier steps that are on, giving 2
    // where three would give 3.
    p.steps[1].on = 0;
    const MIDIArpeggiator_Data before = p;
    p.insertStep(3);
    // The inserted step is cleared; its note is derived from the steps before.
    EXPECT_EQ(p.steps[3].on, 1);
    EXPECT_EQ(p.steps[3].tie, 0);
    EXPECT_EQ(p.steps[3].accent, 0);
    EXPECT_EQ(p.steps[3].octave, 0);
    EXPECT_EQ(p.steps[3].semitone, 0);
    EXPECT_EQ(p.steps[3].note, 2);  // steps 0 and 2 are on before it
    for (int32_t i = 4; i < 32; ++i) EXPECT_EQ(p.steps[i], before.steps[i - 1]) << i;

    p.deleteStep(3);
    for (int32_t i = 0; i < 31; ++i) EXPECT_EQ(p.steps[i], before.steps[i]) << i;
    // A tie of 0 shows that step 31 was cleared and is not a copy of step 30, whose tie is 1.
    EXPECT_EQ(p.steps[31].tie, 0);
    EXPECT_EQ(p.steps[31].semitone, 0);
    EXPECT_EQ(p.steps[31].on, 1);

    // Positions outside the steps change nothing.
    const MIDIArpeggiator_Data now = p;
    // 32 is one past the last step and -1 is one before the first.
    p.insertStep(32);
    p.deleteStep(-1);
    EXPECT_EQ(p, now);
}

TEST(ArpeggiatorPattern, ClearingNotesFollowsTheOnFlags) {
    MIDIArpeggiator_Data p;
    for (auto& s : p.steps) s.note = 9;
    p.steps[1].on = 0;
    p.steps[2].on = 0;
    p.clearField(MIDIArpeggiator_Data::kFieldNote);
    // Clearing notes numbers the steps that are on from 0, and an off step repeats the number
    // before it. Steps 1 and 2 are off, so they repeat step 0's note 0, and step 3 goes on with 1.
    EXPECT_EQ(notes(p, 6), (std::vector<int32_t>{0, 0, 0, 1, 2, 3}));

    p.steps[0].accent = 0;
    p.steps[4].accent = 1;
    // Clearing brings back the default, which is not zero everywhere: step 0 is accented and step
    // 4 is not. In the same way, clearing the on flags below turns the steps on.
    p.clearField(MIDIArpeggiator_Data::kFieldAccent);
    EXPECT_EQ(p.steps[0].accent, 1);
    EXPECT_EQ(p.steps[4].accent, 0);
    p.clearField(MIDIArpeggiator_Data::kFieldOn);
    EXPECT_EQ(p.steps[1].on, 1);
}

TEST(ArpeggiatorPattern, RandomisedFieldsStayInTheirRanges) {
    std::set<int32_t> semitones, octaves, noteValues;
    bool sawOn = false, sawOff = false;
    for (uint32_t seed = 0; seed < 200; ++seed) {
        MIDIArpeggiator_Data p;
        p.randomizeField(MIDIArpeggiator_Data::kFieldSemitone, seed);
        p.randomizeField(MIDIArpeggiator_Data::kFieldOctave, seed);
        // The on flags are drawn before the notes, because the notes of off steps depend on them.
        p.randomizeField(MIDIArpeggiator_Data::kFieldOn, seed);
        p.randomizeField(MIDIArpeggiator_Data::kFieldNote, seed + 1);
        for (int32_t i = 0; i < 32; ++i) {
            const auto& s = p.steps[i];
            semitones.insert(s.semitone);
            octaves.insert(s.octave);
            (s.on ? sawOn : sawOff) = true;
            if (s.on) {
                noteValues.insert(s.note);
            } else if (i > 0) {
                // An off step repeats the nearest step before it that is on.
                int32_t expect = 0;
                // The search runs backwards and stops at the nearest step that is on. With steps 0
                // and 3 on, step 5 expects the note of step 3. If no earlier step is on, the
                // expected note stays 0.
                for (int32_t j = i - 1; j >= 0; --j)
                    if (p.steps[j].on) {
                        expect = p.steps[j].note;
                        break;
                    }
                EXPECT_EQ(s.note, expect) << "seed " << seed << " step " << i;
            }
        }
    }
    // Degrees of a major or a natural minor scale, upwards only.
    for (int32_t v : semitones) EXPECT_TRUE(v == 0 || v == 2 || v == 3 || v == 4 || v == 5 || v == 7 || v == 8 ||
                                            v == 9 || v == 10 || v == 11)
        << v;
    // Comparing whole sets asks for two things at once: no octave outside -1 to 1, and each of the
    // three drawn at least once over the 200 seeds. The note values below are held to the same.
    EXPECT_EQ(octaves, (std::set<int32_t>{-1, 0, 1}));
    EXPECT_EQ(noteValues, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(sawOn && sawOff);
    // The same seed draws the same pattern.
    MIDIArpeggiator_Data a, b;
    a.randomizeField(MIDIArpeggiator_Data::kFieldTie, 1234);
    b.randomizeField(MIDIArpeggiator_Data::kFieldTie, 1234);
    EXPECT_EQ(a, b);
}

}  // namespace
