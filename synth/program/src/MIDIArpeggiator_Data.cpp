// Defaults of the arpeggiator pattern.

#include "MIDIArpeggiator_Data.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "System/Stream_GP.h"

namespace ZV {

MIDIArpeggiator_Data::MIDIArpeggiator_Data() { reset(); }

void MIDIArpeggiator_Data::reset() {
    on = 0;
    numSteps = 8;
    noteLength = 50;
    tempo = 3;
    rhythm = 0;
    playedVelocity = 0;
    velocity = 64;
    accent = 50;
    down = 0;
    mode = 0;
    splitOn = 0;
    splitNote = 60;
    splitBass = 1;
    shuffle = 0;
    reserved = 0;
    hold = 0;
    keySync = 0;
    bpmSync = 1;
    bpm = 120.0f;
    oneShot = 0;
    for (int32_t i = 0; i < kStepCount; ++i) {
        MIDIArpeggiator_Step& s = steps[i];
        s.on = 1;
        s.tie = 0;
        s.accent = i == 0 ? 1 : 0;
        s.octave = 0;
        s.semitone = 0;
    }
    for (int32_t i = 0; i < kStepCount; ++i) steps[i].note = derivedNote(i);
}

// Default note of a step. An on step counts the on steps before it, modulo 8; an off step borrows
// the note of the nearest on step before it, or gets 0 when there is none. With the on flags 1, 0,
// 1, 1, step 3 gets 2 and step 1 takes the note of step 0. The index is used unchecked.
int32_t MIDIArpeggiator_Data::derivedNote(int32_t step) const {
    if (steps[step].on) {
        int32_t before = 0;
        for (int32_t i = 0; i < step; ++i) before += steps[i].on ? 1 : 0;
        return before & 7;
    }
    for (int32_t i = step - 1; i >= 0; --i)
        if (steps[i].on) return std::clamp(steps[i].note, -2, 9);
    return 0;
}

}  // namespace ZV

// --- stream form -------------------------------------------------------------

namespace ZV {

namespace {

// Keeps the low eight bits, which signedByte turns back into the same number for -128 to 127: -2
// is written as 254 and read as -2. Outside that range 200 would come back as -56.
int8_t lowByte(int32_t v) { return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF)); }
uint8_t flag(GP::Stream& s) { return s.readUInt8() != 0 ? 1 : 0; }
int32_t signedByte(GP::Stream& s) { return static_cast<int8_t>(s.readUInt8()); }

}  // namespace

bool MIDIArpeggiator_Data::write(GP::Stream& s) const {
    s.writeUInt32(kStreamVersion);
    // The order of this list is the layout that read() takes apart byte by byte, so the two must
    // change together. `reserved` is left out.
    for (int32_t v : {int32_t(on), numSteps, noteLength, tempo, rhythm, int32_t(playedVelocity), velocity, accent,
                      int32_t(down), mode, int32_t(splitOn), splitNote, int32_t(splitBass), shuffle, int32_t(hold),
                      int32_t(keySync), int32_t(bpmSync)})
        s.writeUInt8(static_cast<uint8_t>(lowByte(v)));
    s.writeFloat32(bpm);
    s.writeUInt8(oneShot);
    for (const MIDIArpeggiator_Step& step : steps) {
        s.writeUInt32(kStepStreamVersion);
        for (int32_t v : {int32_t(step.on), int32_t(step.tie), int32_t(step.accent), step.note, int32_t(step.octave),
                          int32_t(step.semitone)})
            s.writeUInt8(static_cast<uint8_t>(lowByte(v)));
    }
    return true;
}

// Apart from shuffle and old notes, the numbers are kept as the stream gives them; limitToRanges
// is the step that forces them into range, and read does not call it.
bool MIDIArpeggiator_Data::read(GP::Stream& s) {
    const uint32_t version = s.readUInt32();
    on = flag(s);
    numSteps = signedByte(s);
    noteLength = signedByte(s);
    tempo = signedByte(s);
    rhythm = signedByte(s);
    playedVelocity = flag(s);
    velocity = signedByte(s);
    accent = signedByte(s);
    down = flag(s);
    mode = signedByte(s);
    splitOn = flag(s);
    splitNote = signedByte(s);
    splitBass = flag(s);
    // In the older form 50 becomes 0 and 60 stays 60; 20 gives 6 * 20 - 300 = -180, which the
    // clamp turns into -100.
    const int32_t shuffleByte = signedByte(s);
    // Before version 4 the shuffle was stored as 0..100 with 50 in the middle.
    shuffle = std::clamp(version >= 4 ? shuffleByte : 6 * shuffleByte - 300, -100, 100);
    hold = flag(s);
    keySync = flag(s);
    bpmSync = flag(s);
    if (version >= 3) {
        bpm = s.readFloat32();
    } else {
        // The older tempo is one signed byte, so 0 to 127 are whole bpm values and a negative byte
        // falls back to the 120 that reset() uses.
        const int32_t b = signedByte(s);
        bpm = b < 0 ? 120.0f : static_cast<float>(b);
    }
    oneShot = flag(s);
    for (MIDIArpeggiator_Step& step : steps) {
        const uint32_t stepVersion = s.readUInt32();
        step.on = flag(s);
        step.tie = flag(s);
        step.accent = flag(s);
        step.note = signedByte(s);
        step.octave = static_cast<int8_t>(signedByte(s));
        step.semitone = static_cast<int8_t>(signedByte(s));
        // Old steps may hold notes from 10 up; keeping the last digit turns 12 into 2, while
        // negative notes stay as they are.
        if (stepVersion <= 1 && step.note >= 10) step.note %= 10;
    }
    return true;
}

void MIDIArpeggiator_Data::limitToRanges() {
    // Counts and notes compare as unsigned numbers: a negative value gives the
    // upper bound.
    auto unsignedLimit = [](int32_t v, int32_t lo, int32_t hi) {
        // -1 becomes 4294967295 here, so a numSteps of -1 ends as kStepCount while 0 ends as 1.
        const auto u = static_cast<uint32_t>(v);
        return u > static_cast<uint32_t>(hi) ? hi : (u < static_cast<uint32_t>(lo) ? lo : v);
    };
    numSteps = unsignedLimit(numSteps, 1, kStepCount);
    noteLength = unsignedLimit(noteLength, 0, 100);
    splitNote = unsignedLimit(splitNote, 1, 126);
    tempo = std::clamp(tempo, 0, 4);
    rhythm = std::clamp(rhythm, 0, 2);
    velocity = std::clamp(velocity, 0, 127);
    accent = std::clamp(accent, 0, 127);
    mode = std::clamp(mode, 0, 8);
    shuffle = std::clamp(shuffle, -100, 100);
    // A NaN fails the comparisons inside clamp and would pass through it, hence the test first.
    bpm = std::isnan(bpm) ? 120.0f : std::clamp(bpm, 10.0f, 500.0f);
    for (uint8_t* f : {&on, &playedVelocity, &down, &splitOn, &splitBass, &hold, &keySync, &bpmSync, &oneShot})
        *f = *f != 0 ? 1 : 0;
    for (MIDIArpeggiator_Step& step : steps) {
        step.on = step.on != 0 ? 1 : 0;
        step.tie = step.tie != 0 ? 1 : 0;
        step.accent = step.accent != 0 ? 1 : 0;
        step.note = std::clamp(step.note, -2, 9);
        step.octave = std::clamp<int8_t>(step.octave, -2, 2);
        step.semitone = std::clamp<int8_t>(step.semitone, -11, 11);
    }
}

}  // namespace ZV

// --- pattern edits -----------------------------------------------------------

namespace ZV {

namespace {

// A small generator of our own: the same draws on every platform, and no
// shared state with anybody else's random numbers.
class PatternRandom {
public:
    explicit PatternRandom(uint32_t seed) : state(seed) {}
    // 0..32767
    uint32_t next() {
        // Unsigned overflow wraps, which the sequence relies on. The low bits of such a generator
        // repeat soon, so the result is taken from higher ones: seed 1 gives 16838 first.
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7FFF;
    }
    uint32_t below(uint32_t n) { return next() % n; }

private:
    uint32_t state;
};

bool validStep(int32_t step) { return step >= 0 && step < MIDIArpeggiator_Data::kStepCount; }

}  // namespace

// Turns whole steps within the first numSteps ones; the steps behind them stay. With four steps A
// B C D, right gives D A B C and left gives B C D A.
void MIDIArpeggiator_Data::rotate(bool right) {
    const int32_t n = std::clamp(numSteps, 0, kStepCount);
    if (n < 2) return;
    if (right)
        std::rotate(steps.begin(), steps.begin() + (n - 1), steps.begin() + n);
    else
        std::rotate(steps.begin(), steps.begin() + 1, steps.begin() + n);
}

// Shifts the steps from `position` on one place up over the whole array, so the last one drops
// out; numSteps is unchanged.
void MIDIArpeggiator_Data::insertStep(int32_t position) {
    if (!validStep(position)) return;
    // The ranges overlap, so the move runs from the back; from the front it would overwrite steps
    // not yet moved.
    std::move_backward(steps.begin() + position, steps.end() - 1, steps.end());
    // kFieldOn comes first, so the step is on by the time its note is derived from the on steps
    // before it.
    for (int32_t kind = kFieldOn; kind <= kFieldSemitone; ++kind) clearStepField(kind, position);
}

void MIDIArpeggiator_Data::deleteStep(int32_t position) {
    if (!validStep(position)) return;
    std::move(steps.begin() + position + 1, steps.end(), steps.begin() + position);
    for (int32_t kind = kFieldOn; kind <= kFieldSemitone; ++kind) clearStepField(kind, kStepCount - 1);
}

// Goes upwards because an off step takes its default note from an earlier step, which must have
// its new note by then.
void MIDIArpeggiator_Data::clearField(int32_t kind) {
    for (int32_t i = 0; i < kStepCount; ++i) clearStepField(kind, i);
}

void MIDIArpeggiator_Data::clearStepField(int32_t kind, int32_t step) {
    if (!validStep(step)) return;
    MIDIArpeggiator_Step& s = steps[step];
    switch (kind) {
    case kFieldOn: s.on = 1; break;
    case kFieldTie: s.tie = 0; break;
    case kFieldAccent: s.accent = step == 0 ? 1 : 0; break;
    case kFieldNote: s.note = derivedNote(step); break;
    case kFieldOctave: s.octave = 0; break;
    case kFieldSemitone: s.semitone = 0; break;
    default: break;
    }
}

void MIDIArpeggiator_Data::randomizeField(int32_t kind) {
    // The clock counts in seconds, so two calls within one second use the same seed and make the
    // same draws.
    randomizeField(kind, static_cast<uint32_t>(std::time(nullptr) % 32767));
}

// The same seed repeats the result for the same kind, except that notes also depend on the on
// flags, since an off step uses up no draw.
void MIDIArpeggiator_Data::randomizeField(int32_t kind, uint32_t seed) {
    PatternRandom random(seed);
    static constexpr int8_t kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
    static constexpr int8_t kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    const int8_t* scale = kind == kFieldSemitone ? (random.below(2) == 0 ? kMinor : kMajor) : nullptr;
    for (int32_t i = 0; i < kStepCount; ++i) {
        MIDIArpeggiator_Step& s = steps[i];
        switch (kind) {
        case kFieldOn: s.on = static_cast<uint8_t>(random.below(2)); break;
        case kFieldTie: s.tie = static_cast<uint8_t>(random.below(2)); break;
        case kFieldAccent: s.accent = static_cast<uint8_t>(random.below(2)); break;
        case kFieldNote:
            if (s.on) {
                s.note = static_cast<int32_t>(random.below(8));
            } else if (i > 0) {
                // Earlier steps already hold their new notes, so an off step follows those. An off
                // step 0 does not come here and keeps its note.
                s.note = 0;
                for (int32_t j = i - 1; j >= 0; --j)
                    if (steps[j].on) {
                        s.note = std::clamp(steps[j].note, -2, 9);
                        break;
                    }
            }
            break;
        case kFieldOctave: s.octave = static_cast<int8_t>(static_cast<int32_t>(random.below(3)) - 1); break;
        case kFieldSemitone: s.semitone = scale[random.below(7)]; break;
        default: return;
        }
    }
}

}  // namespace ZV
