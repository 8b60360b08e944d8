// Block ranges split at loop ends, and the beat and bar lines inside them.

#include <gtest/gtest.h>

#include "arpeggiator/TransportRangeSplit.h"

namespace {

using ZV::BeatTickTimeRange;
using ZV::TransportRangeSplit;
using ZV::AB::beatTickTime;
using ZV::AB::BeatTickTime;
using ZV::AB::toTicks;

// Flattens a position into one tick count at 240000 ticks per beat, so ticks(2, 120000) is 600000.
int64_t ticks(int32_t beats, uint32_t t = 0) { return toTicks(beatTickTime(beats, t)); }

TEST(BeatTickTime, ArithmeticCarriesAndBorrows) {
    const BeatTickTime a = beatTickTime(1, 200000);
    const BeatTickTime b = beatTickTime(0, 100000);
    EXPECT_EQ(toTicks(a + b), ticks(2, 60000));
    const BeatTickTime d = b - a;
    // The tick part stays within 0..239999 and the beat part carries the sign: -1 beat and -100000
    // ticks becomes -2 beats and +140000 ticks.
    EXPECT_EQ(d.beats, -2);
    EXPECT_EQ(d.ticks, 140000u);
    EXPECT_DOUBLE_EQ(ZV::AB::lengthInBeats(d), -1.0 - 100000.0 / 240000.0);
    EXPECT_EQ(toTicks(ZV::AB::beatsToTime(2.5)), ticks(2, 120000));
    EXPECT_EQ(toTicks(ZV::AB::beatsToTime(-0.25)), -60000);
    EXPECT_EQ(ZV::AB::beatsToTime(0.25).value, 0.25);
}

TEST(TransportRangeSplit, PreviousBarStart) {
    struct Case {
        int64_t position;
        int32_t n, m;
        int64_t expected;
    };
    // The result lies strictly before the position, so a position on a bar line gives the bar
    // before it: 4 in 4/4 gives 0, and 0 gives -4. Bars are counted in quarter-note beats, so a
    // 6/8 bar is 3 beats long and 7 gives 6. A 0/0 signature must still give an answer, though its
    // bar length cannot be computed by division.
    for (const Case& c : {Case{ticks(0), 4, 4, -ticks(4)}, Case{ticks(5), 4, 4, ticks(4)}, Case{ticks(4), 4, 4, 0},
                          Case{ticks(7), 6, 8, ticks(6)}, Case{ticks(1), 3, 4, 0}, Case{ticks(3), 3, 4, 0},
                          Case{ticks(2), 0, 0, 0}}) {
        EXPECT_EQ(toTicks(TransportRangeSplit::previousBarStart(ZV::AB::ticksToTime(c.position), c.n, c.m)), c.expected)
            << c.position << " " << c.n << "/" << c.m;
    }
}

TEST(TransportRangeSplit, WrapsAtTheLoopEnd) {
    ZV::AB::SyncedClock t(nullptr, 120.0f);
    t.looping = 1;
    t.loopStart = beatTickTime(4, 0);
    t.loopEnd = beatTickTime(8, 0);
    t.position = beatTickTime(7, 120000);
    TransportRangeSplit s;
    s.bind(&t);
    // 7.5 .. 8.5 beats in 22050 samples.
    s.split(BeatTickTimeRange::make(beatTickTime(7, 120000), beatTickTime(8, 120000), 22050));
    EXPECT_TRUE(s.wrapped);
    // The loop end lies halfway through the range, so each part gets half of the 22050 frames.
    EXPECT_EQ(s.first.frames, 11025u);
    EXPECT_EQ(toTicks(s.first.end), ticks(8));
    EXPECT_EQ(toTicks(s.second.start), ticks(4));
    EXPECT_EQ(toTicks(s.second.end), ticks(4, 120000));
    EXPECT_EQ(s.second.frames, 11025u);
    // The rate survives the split: 11025 frames over half a beat is still 22050 per beat.
    EXPECT_DOUBLE_EQ(s.second.samplesPerBeat, 22050.0);
    // The beat line at 8 and the bar line at 8 fall into the wrapped part.
    EXPECT_EQ(s.boundaryKind, 2);
    EXPECT_EQ(s.beatFrames, 11025u);
    // The line is given in wrapped time, as the loop start 4, not as 8.
    EXPECT_EQ(toTicks(s.beatLine), ticks(4));

    // A range ending exactly at the loop end does not wrap.
    s.split(BeatTickTimeRange::make(beatTickTime(7, 0), beatTickTime(8, 0), 22050));
    EXPECT_FALSE(s.wrapped);
    EXPECT_EQ(toTicks(s.first.end), ticks(8));
}

TEST(TransportRangeSplit, SplitRangeAndRangesWithoutLength) {
    const BeatTickTimeRange r = BeatTickTimeRange::make(beatTickTime(0, 0), beatTickTime(1, 0), 100);
    BeatTickTimeRange a, b;
    // A cut at either edge would leave one part empty, so it is refused.
    EXPECT_FALSE(TransportRangeSplit::splitRange(r, beatTickTime(0, 0), a, b));
    EXPECT_FALSE(TransportRangeSplit::splitRange(r, beatTickTime(1, 0), a, b));
    ASSERT_TRUE(TransportRangeSplit::splitRange(r, beatTickTime(0, 60000), a, b));
    // 60000 ticks is a quarter of a beat, hence 25 of the 100 frames; the other part takes the
    // remaining 75, so no frame is lost.
    EXPECT_EQ(a.frames, 25u);
    EXPECT_EQ(b.frames, 75u);
    EXPECT_DOUBLE_EQ(b.samplesPerBeat, 100.0);
    // No frames, or an end before the start: no rate, and nothing to divide by.
    EXPECT_EQ(BeatTickTimeRange::make(beatTickTime(2, 0), beatTickTime(1, 0), 100).samplesPerBeat, 0.0);
    EXPECT_EQ(BeatTickTimeRange::make(beatTickTime(1, 0), beatTickTime(1, 0), 100).samplesPerBeat, 0.0);
    EXPECT_EQ(BeatTickTimeRange::make(beatTickTime(1, 0), beatTickTime(2, 0), 0).samplesPerBeat, 0.0);
}

}  // namespace
