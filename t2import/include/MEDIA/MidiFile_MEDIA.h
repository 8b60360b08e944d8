#pragma once
// ZV::MEDIA::MidiFile: a Standard MIDI File (format 0, 1 or 2) read into
// memory.
//
// Each track becomes a list of channel messages in file order, every event
// time converted from the file's ticks per quarter note to musical time of
// 240000 ticks to the beat. Tempo and time-signature changes go to one shared
// list (`meterEvents`, one entry per instant), the text meta events to their
// own lists. System exclusive and unknown meta events are skipped.
//
// The reader trusts nothing in the file: every length is checked against the
// bytes its chunk has left, variable-length quantities stop after four bytes,
// and data is read in small pieces, so that a header claiming gigabytes of
// track or text costs no more memory than the bytes really present. A failed
// read answers false and leaves what was read up to the failure.
//
// Everything runs on the caller's thread; no locks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AB/BeatTickTimeEvent_AB.h"

namespace ZV::GP {
class Stream;
class FilePath;
}  // namespace ZV::GP

namespace ZV::MEDIA {

class MidiTrack : public ZV::AB::BeatTickTimeEventList {
public:
    ~MidiTrack() override = default;
    std::u16string name;            // meta event 3
    std::u16string instrumentName;  // meta event 4
    int32_t number = -1;
    ZV::AB::BeatTickTime endTime;   // End of Track, or just past the last event
};

// A tempo or time-signature change. One record per instant: a tempo and a
// signature at the same time share it.
struct MeterEvent {
    ZV::AB::BeatTickTime time;
    uint8_t numerator = 4;
    uint8_t denominator = 4;
    float tempo = 0.0f;  // beats per minute; 0 when the record sets no tempo
};

struct TimedText {
    ZV::AB::BeatTickTime time;
    std::u16string text;
};

class MidiFile {
public:
    static constexpr uint32_t kHeaderId = 0x4D546864;  // "MThd"
    static constexpr uint32_t kTrackId = 0x4D54726B;   // "MTrk"

    MidiFile() = default;
    MidiFile(const MidiFile&) = delete;
    MidiFile& operator=(const MidiFile&) = delete;
    virtual ~MidiFile() = default;

    // Opens a plain file for reading and reads it; false for a path that is
    // not a file, a file that cannot be opened, or a read that fails.
    bool load(const ZV::GP::FilePath& path);
    // Reads a whole file from the stream, which must be good. The stream's
    // byte order is restored afterwards.
    bool read(ZV::GP::Stream& stream);
    void reset();
    // Reads one track chunk; creates the track in `slot` with its first
    // event or name.
    bool readTrack(ZV::GP::Stream& stream, std::unique_ptr<MidiTrack>& slot);

    uint32_t format = 0;
    uint32_t division = 240000;   // ticks per quarter note; 240000 while empty
    std::vector<MeterEvent> meterEvents;
    std::vector<std::unique_ptr<MidiTrack>> tracks;  // tracks without events left out
    std::u16string notice;                           // meta event 2
    std::vector<TimedText> lyrics, markers, cuePoints, texts;
    uint32_t trackCount = 0;
    bool endOfTrackSeen = false;

private:
    MeterEvent& meterAt(const ZV::AB::BeatTickTime& time);
};

}  // namespace ZV::MEDIA
