#pragma once
// Event and musical-time records of the audio host.
//
// A block's input events reach the instrument as a list of fixed-size MIDI
// event records ordered by sample position; the instrument hands events it
// sends out in the same record. The record is a plain value: it is copied
// field by field, never written to a stream as a memory image.

#include <cstdint>

namespace ZV::AB {

// One event of 40 bytes. Kind 1 carries a MIDI short message, kind 3 a host
// automation change; the rest of the record is zero.
struct MidiEvent {
    static constexpr uint32_t kShortMessage = 1;
    static constexpr uint32_t kParameterChange = 3;

    uint32_t size = 40;  // the record's own size
    uint32_t kind = 0;
    int32_t time = 0;    // sample index within the block (0 for output events)
    union {
        struct {
            int32_t port;    // -1 for output, 0 for the computer keyboard
            uint8_t status;
            uint8_t data1;
            uint8_t data2;
            uint8_t pad;
        } midi;
        struct {
            int32_t index;   // host automation index
            float value;     // 0 to 1
        } param;
        uint32_t words[7];
    };

    MidiEvent() : words{} {}

    static MidiEvent shortMessage(int32_t time, uint8_t status, uint8_t d1, uint8_t d2, int32_t port = 0) {
        MidiEvent e;
        e.kind = kShortMessage;
        e.time = time;
        e.midi.port = port;
        e.midi.status = status;
        e.midi.data1 = d1;
        e.midi.data2 = d2;
        return e;
    }
    static MidiEvent parameterChange(int32_t time, int32_t index, float value) {
        MidiEvent e;
        e.kind = kParameterChange;
        e.time = time;
        e.param.index = index;
        e.param.value = value;
        return e;
    }
};
static_assert(sizeof(MidiEvent) == 40, "the host's event record is 40 bytes");

// Musical time: 240000 ticks to the beat.
struct BeatTickTime {
    static constexpr uint32_t kTicksPerBeat = 240000;
    int32_t beats = 0;
    uint32_t ticks = 0;   // 0 to 239999
    double value = 0.0;   // beats + ticks / 240000
};

}  // namespace ZV::AB
