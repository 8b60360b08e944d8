// Splitting block ranges at loop ends, beat and bar lines.

#include "arpeggiator/TransportRangeSplit.h"

#include <algorithm>
#include <cmath>

namespace ZV {

using AB::BeatTickTime;

namespace {

// With 240000 ticks to the beat, dividing this by a note value m gives the ticks of one such note:
// 240000 for a quarter, 120000 for an eighth.
constexpr int64_t kTicksPerWholeNote = 4 * AB::kTicksPerBeat;  // 960000

// A signature as the arithmetic can use it: a bar of no beats or a note
// value of zero would divide by zero, so they count as 4/4.
void usableSignature(int32_t& n, int32_t& m) {
    // One unusable half replaces both, so 3/0 becomes 4/4 and not 3/4.
    if (n <= 0 || m <= 0) {
        n = 4;
        m = 4;
    }
}

uint32_t clampFrames(int64_t n, uint32_t frames) {
    return static_cast<uint32_t>(std::clamp<int64_t>(n, 0, frames));
}

}  // namespace

// Infinite and NaN products give 0, and the clamp keeps the value inside the range of int64_t,
// where the cast is defined.
int64_t nearestFrames(double beats, double samplesPerBeat) {
    const double v = std::nearbyint(beats * samplesPerBeat);
    if (!std::isfinite(v)) return 0;
    return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

BeatTickTimeRange BeatTickTimeRange::make(const BeatTickTime& start, const BeatTickTime& end, uint32_t frames) {
    BeatTickTimeRange r;
    r.start = start;
    r.end = end;
    r.frames = frames;
    const double beats = AB::lengthInBeats(end - start);
    // The rate comes from the whole frame count, so a part made by a split has its own slightly
    // different rate. An empty or reversed range gets 0, which makes its frame offsets 0 too.
    r.samplesPerBeat = (frames == 0 || beats <= 0.0) ? 0.0 : double(frames) / beats;
    return r;
}

void TransportRangeSplit::clear() {
    // The transport pointer is set from outside and has to survive the reset to default values.
    AB::Transport* t = transport;
    *this = TransportRangeSplit{};
    transport = t;
}

// Gives the last bar line strictly before the position, so a position on a line gets the line one
// bar earlier. In 4/4 a bar is 960000 ticks: position 960000 gives 0, and position 0 gives
// -960000.
BeatTickTime TransportRangeSplit::previousBarStart(const BeatTickTime& position, int32_t n, int32_t m) {
    usableSignature(n, m);
    const int64_t pos = AB::toTicks(position);
    if ((int64_t(n) * kTicksPerWholeNote) % m == 0) {
        // Exact in ticks (whole beats are a special case of this).
        const int64_t bar = int64_t(n) * kTicksPerWholeNote / m;
        int64_t k = (pos - 1) / bar;
        // Integer division rounds towards zero, while bars before zero need rounding down. For
        // position 0 the quotient is 0 with remainder -1, and k becomes -1.
        if ((pos - 1) % bar < 0) --k;
        return AB::ticksToTime(k * bar);
    }
    const double bar = 4.0 * n / m;
    const double p = AB::lengthInBeats(position);
    BeatTickTime line = AB::beatsToTime((std::ceil(p / bar) - 1.0) * bar);
    // Rounding to ticks can put the line on the position itself, which would break the
    // strictly-before rule, so it steps back one more bar.
    if (!(line < position)) line = AB::beatsToTime(AB::lengthInBeats(line) - bar);
    return line;
}

// Fails on either edge and leaves a and b untouched, so a successful split has length on both
// sides.
bool TransportRangeSplit::splitRange(const BeatTickTimeRange& r, const BeatTickTime& p, BeatTickTimeRange& a,
                                     BeatTickTimeRange& b) {
    if (p <= r.start || p >= r.end) return false;
    // Only the first part is rounded and the second takes the remainder, so no frame is lost or
    // doubled. Two beats of 101 frames cut in the middle give 50 and 51.
    const uint32_t n = clampFrames(nearestFrames(AB::lengthInBeats(p - r.start), r.samplesPerBeat), r.frames);
    a = BeatTickTimeRange::make(r.start, p, n);
    b = BeatTickTimeRange::make(p, r.end, r.frames - n);
    return true;
}

bool TransportRangeSplit::splitAt(const BeatTickTime& p, BeatTickTimeRange& before) {
    // The remainder goes into a local, so a failed split leaves first as it was.
    BeatTickTimeRange rest;
    if (!splitRange(first, p, before, rest)) return false;
    first = rest;
    return true;
}

// Call this once per block range. beatLine, barLine and second are written only when they apply
// and otherwise keep old values: read them only when boundaryKind or wrapped says so.
void TransportRangeSplit::split(const BeatTickTimeRange& r) {
    wrapped = 0;
    boundaryKind = 0;
    beatFrames = 0;
    barFrames = 0;
    int32_t n = transport ? transport->numerator : 4;
    int32_t m = transport ? transport->denominator : 4;
    usableSignature(n, m);
    const BeatTickTime& a = r.start;
    const BeatTickTime& d = r.end;

    // The bar line after the one before the transport's position.
    const BeatTickTime from = transport ? transport->position : a;
    // The previous line is strictly before the position, so one bar more is the first line at or
    // after it, and a bar starting exactly there is found. The three cases keep the sum in whole
    // beats or ticks where the signature allows it and use doubles only for the rest, such as 5/7.
    BeatTickTime bar;
    if ((4 * n) % m == 0)
        bar = previousBarStart(from, n, m) + AB::beatTickTime(4 * n / m, 0);
    else if ((int64_t(n) * kTicksPerWholeNote) % m == 0)
        bar = previousBarStart(from, n, m) + AB::ticksToTime(int64_t(n) * kTicksPerWholeNote / m);
    else
        bar = AB::beatsToTime(AB::lengthInBeats(previousBarStart(from, n, m)) + 4.0 * n / m);

    // The first line of the signature's note value at or after the start.
    const int64_t unit = kTicksPerWholeNote / m > 0 ? kTicksPerWholeNote / m : 1;
    const int64_t at = AB::toTicks(a);
    // The remainder takes the sign of the dividend, so it is made positive for starts before zero.
    // With a unit of 240000, a start at 250000 gives 480000 and one at -10000 gives 0.
    int64_t rem = at % unit;
    if (rem < 0) rem += unit;
    const BeatTickTime beat = AB::ticksToTime(rem == 0 ? at : at - rem + unit);

    // The end is exclusive: a line exactly on it belongs to the next range.
    if (beat < d) {
        beatLine = beat;
        BeatTickTimeRange x, y;
        beatFrames = (beat == a || !splitRange(r, beat, x, y)) ? 0 : x.frames;
        if (bar < d) {
            boundaryKind = 2;
            barLine = bar;
            barFrames = bar == a ? 0 : clampFrames(nearestFrames(AB::lengthInBeats(bar - a), r.samplesPerBeat), r.frames);
        } else {
            boundaryKind = 1;
        }
    }

    // A range that ends exactly on the loop end is not wrapped. For a loop of beats 0 to 4, a
    // range from 3.5 to 4.5 with 100 frames becomes 3.5 to 4 and 0 to 0.5 with 50 frames each.
    if (transport && transport->looping && transport->loopStart <= a && a < transport->loopEnd &&
        transport->loopEnd < d) {
        wrapped = 1;
        const BeatTickTime& loopEnd = transport->loopEnd;
        const uint32_t f1 = clampFrames(nearestFrames(AB::lengthInBeats(loopEnd - a), r.samplesPerBeat), r.frames);
        first = BeatTickTimeRange::make(a, loopEnd, f1);
        second = BeatTickTimeRange::make(transport->loopStart, transport->loopStart + (d - loopEnd), r.frames - f1);
        // Lines past the loop end fall into the wrapped part: move them back
        // by the loop's length.
        const BeatTickTime loopLength = loopEnd - transport->loopStart;
        // Only the musical position moves. beatFrames and barFrames count from the start of the
        // whole range and stay valid.
        if (boundaryKind >= 1 && beatLine >= loopEnd) beatLine = beatLine - loopLength;
        if (boundaryKind == 2 && barLine >= loopEnd) barLine = barLine - loopLength;
    } else {
        first = r;
    }
}

}  // namespace ZV
