#pragma once
// One arpeggiator pattern: the play settings and 32 steps.
//
// A plain value type, copied field by field wherever it travels: every
// program carries one, the arpeggiator front keeps the live copy, and the
// arpeggiator macros store one each. The program model holds the pattern's
// data, defaults and stream form; the arpeggiator engine adds its edits.

#include <array>
#include <cstdint>

namespace ZV {

namespace GP {
class Stream;
}

struct MIDIArpeggiator_Step {
    uint8_t on = 1;
    uint8_t tie = 0;
    uint8_t accent = 0;
    int32_t note = 0;     // -2 all held notes, -1 random, 0..9 the n-th held note
    int8_t octave = 0;    // -2..2
    int8_t semitone = 0;  // -11..11

    friend bool operator==(const MIDIArpeggiator_Step&, const MIDIArpeggiator_Step&) = default;
};

struct MIDIArpeggiator_Data {
    static constexpr int32_t kStepCount = 32;
    static constexpr uint32_t kStreamVersion = 4;
    static constexpr uint32_t kStepStreamVersion = 2;
    static constexpr uint32_t kStreamBytes = 346;

    uint8_t on = 0;
    int32_t numSteps = 8;
    int32_t noteLength = 50;
    int32_t tempo = 3;       // 0 half note .. 4 thirty-second
    int32_t rhythm = 0;      // 0 straight, 1 triplets, 2 dotted
    uint8_t playedVelocity = 0;
    int32_t velocity = 64;
    int32_t accent = 50;
    uint8_t down = 0;
    int32_t mode = 0;
    uint8_t splitOn = 0;
    int32_t splitNote = 60;
    uint8_t splitBass = 1;
    int32_t shuffle = 0;
    int32_t reserved = 0;    // not streamed
    uint8_t hold = 0;
    uint8_t keySync = 0;
    uint8_t bpmSync = 1;
    float bpm = 120.0f;
    uint8_t oneShot = 0;
    std::array<MIDIArpeggiator_Step, kStepCount> steps;

    MIDIArpeggiator_Data();

    // Overwrites every field, `reserved` included, with the defaults.
    void reset();

    // The note a cleared step i gets from the on flags of the steps before it.
    int32_t derivedNote(int32_t step) const;

    // Writes the stream form (version 4, 346 bytes); always true.
    bool write(GP::Stream& stream) const;
    // Reads stream versions 1..4 as they are, without limits; `reserved`
    // keeps its value. Always true: a failed read shows in the stream.
    bool read(GP::Stream& stream);

    // Pattern edits. Field kinds of the step operations: 0 on, 1 tie,
    // 2 accent, 3 note, 4 octave, 5 semitone.
    enum StepField : int32_t { kFieldOn, kFieldTie, kFieldAccent, kFieldNote, kFieldOctave, kFieldSemitone };

    // Rotates the first numSteps steps by one place; nothing below 2 steps.
    void rotate(bool right);
    // Inserts a cleared step at `position` (the last step falls off).
    void insertStep(int32_t position);
    // Removes the step at `position`; the last step comes back cleared.
    void deleteStep(int32_t position);
    // Clears one field of every step, in step order.
    void clearField(int32_t kind);
    void clearStepField(int32_t kind, int32_t step);
    // Randomises one field of every step; seeded from the clock in seconds.
    void randomizeField(int32_t kind);
    // The same with a given seed, so that the outcome can be reproduced.
    void randomizeField(int32_t kind, uint32_t seed);

    // Limits every field to its range (flags to 0 or 1, a negative count or
    // note to its upper bound), as a pattern must be before it is played.
    void limitToRanges();

    friend bool operator==(const MIDIArpeggiator_Data&, const MIDIArpeggiator_Data&) = default;
};

}  // namespace ZV
