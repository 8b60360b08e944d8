// Defaults of the arpeggiator pattern.

#include "MIDIArpeggiator_Data.h"

#include <algorithm>
#include <cmath>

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

int8_t lowByte(int32_t v) { return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF)); }
uint8_t flag(GP::Stream& s) { return s.readUInt8() != 0 ? 1 : 0; }
int32_t signedByte(GP::Stream& s) { return static_cast<int8_t>(s.readUInt8()); }

}  // namespace

bool MIDIArpeggiator_Data::write(GP::Stream& s) const {
    s.writeUInt32(kStreamVersion);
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
    const int32_t shuffleByte = signedByte(s);
    // Before version 4 the shuffle was stored as 0..100 with 50 in the middle.
    shuffle = std::clamp(version >= 4 ? shuffleByte : 6 * shuffleByte - 300, -100, 100);
    hold = flag(s);
    keySync = flag(s);
    bpmSync = flag(s);
    if (version >= 3) {
        bpm = s.readFloat32();
    } else {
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
        if (stepVersion <= 1 && step.note >= 10) step.note %= 10;
    }
    return true;
}

void MIDIArpeggiator_Data::limitToRanges() {
    // Counts and notes compare as unsigned numbers: a negative value gives the
    // upper bound.
    auto unsignedLimit = [](int32_t v, int32_t lo, int32_t hi) {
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
