// Defaults of the arpeggiator pattern.

#include "MIDIArpeggiator_Data.h"

#include <algorithm>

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
