#pragma once
// A MIDI event placed in musical time, and a list of them in order of
// arrival. Sequenced material (MIDI files, player tracks) keeps its events in
// this form; the player turns the musical time into sample positions.

#include <cstdint>
#include <vector>

#include "AB/MidiEvent_AB.h"

namespace ZV::AB {

// Musical time from a beat count and a tick count; carries whole beats out
// of the ticks and sets the double value.
inline BeatTickTime makeBeatTickTime(int64_t beats, uint64_t ticks) {
    BeatTickTime t;
    beats += static_cast<int64_t>(ticks / BeatTickTime::kTicksPerBeat);
    t.beats = static_cast<int32_t>(beats);
    t.ticks = static_cast<uint32_t>(ticks % BeatTickTime::kTicksPerBeat);
    t.value = static_cast<double>(t.ticks) * (1.0 / BeatTickTime::kTicksPerBeat) + static_cast<double>(t.beats);
    return t;
}

struct BeatTickTimeEvent {
    BeatTickTime time;
    MidiEvent event;
};

class BeatTickTimeEventList {
public:
    virtual ~BeatTickTimeEventList() = default;
    std::vector<BeatTickTimeEvent>& events() { return events_; }
    const std::vector<BeatTickTimeEvent>& events() const { return events_; }
    bool empty() const { return events_.empty(); }

private:
    std::vector<BeatTickTimeEvent> events_;
};

}  // namespace ZV::AB
