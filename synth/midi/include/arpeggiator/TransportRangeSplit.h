#pragma once
// Ranges of musical time covered by audio blocks, and their split at a
// transport's loop end.
//
// A BeatTickTimeRange is a span of musical time played in `frames` samples;
// samplesPerBeat converts positions inside it to sample offsets. A
// TransportRangeSplit cuts one block's range where the transport loops: the
// part up to the loop end (`first`) and the rest, moved back to the loop
// start (`second`). It also finds the first beat line and bar line inside
// the range, which a MIDI clock needs to send its pulses.

#include <cstdint>

#include "AB/BeatTickTimeMath_AB.h"
#include "AB/Transport_AB.h"

namespace ZV {

struct BeatTickTimeRange {
    AB::BeatTickTime start;
    AB::BeatTickTime end;
    uint32_t frames = 0;
    double samplesPerBeat = 0.0;

    // A range with samplesPerBeat from its length (0 when it has no frames
    // or no positive length).
    static BeatTickTimeRange make(const AB::BeatTickTime& start, const AB::BeatTickTime& end, uint32_t frames);
    double lengthInBeats() const { return AB::lengthInBeats(end - start); }
};

class TransportRangeSplit {
public:
    uint8_t wrapped = 0;
    BeatTickTimeRange first;
    BeatTickTimeRange second;
    int32_t boundaryKind = 0;  // 0 none, 1 a beat line, 2 a beat and a bar line inside the range
    AB::BeatTickTime beatLine;
    uint32_t beatFrames = 0;
    AB::BeatTickTime barLine;
    uint32_t barFrames = 0;
    AB::Transport* transport = nullptr;

    void bind(AB::Transport* t) { transport = t; }
    void clear();
    void split(const BeatTickTimeRange& range);
    // Cuts `first` at `p`: the part before goes to `before`, `first` keeps
    // the rest. False when p is not strictly inside `first`.
    bool splitAt(const AB::BeatTickTime& p, BeatTickTimeRange& before);
    static bool splitRange(const BeatTickTimeRange& r, const AB::BeatTickTime& p, BeatTickTimeRange& a,
                           BeatTickTimeRange& b);
    // The last bar line strictly before `position`; bars of 4n/m beats from 0.
    static AB::BeatTickTime previousBarStart(const AB::BeatTickTime& position, int32_t numerator,
                                             int32_t denominator);
};

// Samples for a span of beats at a rate, rounded to nearest (ties to even).
int64_t nearestFrames(double beats, double samplesPerBeat);

}  // namespace ZV
