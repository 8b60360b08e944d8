#pragma once
// Arithmetic on musical time (BeatTickTime).
//
// A time is a signed beat count and 0..239999 ticks; its double `value` is
// kept in step by every operation here. Differences may have negative beats
// (ticks stay non-negative by borrowing), so a difference's length in beats
// is beats + ticks / 240000 whatever its sign. Whole-tick work goes through
// 64-bit tick counts, which cannot overflow for any 32-bit beat count.

#include <cmath>
#include <cstdint>

#include "AB/MidiEvent_AB.h"

namespace ZV::AB {

constexpr int64_t kTicksPerBeat = BeatTickTime::kTicksPerBeat;

inline int64_t toTicks(const BeatTickTime& t) { return int64_t(t.beats) * kTicksPerBeat + int64_t(t.ticks); }

// Floor division, so that negative tick counts borrow whole beats.
inline BeatTickTime ticksToTime(int64_t ticks) {
    int64_t beats = ticks / kTicksPerBeat;
    int64_t rest = ticks % kTicksPerBeat;
    if (rest < 0) {
        rest += kTicksPerBeat;
        --beats;
    }
    BeatTickTime t;
    t.beats = static_cast<int32_t>(beats);
    t.ticks = static_cast<uint32_t>(rest);
    t.value = double(t.beats) + double(t.ticks) / double(kTicksPerBeat);
    return t;
}

inline BeatTickTime beatTickTime(int32_t beats, uint32_t ticks) {
    return ticksToTime(int64_t(beats) * kTicksPerBeat + int64_t(ticks));
}

// Beats truncated toward zero, ticks rounded to nearest (ties to even), and
// whole beats carried or borrowed until the ticks lie in 0..239999.
inline BeatTickTime beatsToTime(double x) {
    if (!std::isfinite(x)) return BeatTickTime{};
    const double whole = std::trunc(x);
    const double ticks = std::nearbyint((x - whole) * double(kTicksPerBeat));
    return ticksToTime(static_cast<int64_t>(whole) * kTicksPerBeat + static_cast<int64_t>(ticks));
}

inline double lengthInBeats(const BeatTickTime& t) { return double(t.beats) + double(t.ticks) / double(kTicksPerBeat); }

inline BeatTickTime operator+(const BeatTickTime& a, const BeatTickTime& b) { return ticksToTime(toTicks(a) + toTicks(b)); }
inline BeatTickTime operator-(const BeatTickTime& a, const BeatTickTime& b) { return ticksToTime(toTicks(a) - toTicks(b)); }
inline bool operator==(const BeatTickTime& a, const BeatTickTime& b) { return a.beats == b.beats && a.ticks == b.ticks; }
inline bool operator<(const BeatTickTime& a, const BeatTickTime& b) {
    return a.beats != b.beats ? a.beats < b.beats : a.ticks < b.ticks;
}
inline bool operator>(const BeatTickTime& a, const BeatTickTime& b) { return b < a; }
inline bool operator<=(const BeatTickTime& a, const BeatTickTime& b) { return !(b < a); }
inline bool operator>=(const BeatTickTime& a, const BeatTickTime& b) { return !(a < b); }

// True when two times lie within `tolerance` ticks of each other and less
// than a whole beat apart: the slack within which a transport counts as
// having continued where it was expected.
inline bool closeTo(const BeatTickTime& a, const BeatTickTime& b, int64_t tolerance) {
    int64_t d = toTicks(a) - toTicks(b);
    if (d < 0) d = -d;
    return d < kTicksPerBeat && d <= tolerance;
}

}  // namespace ZV::AB
