// Transports: change flags, and the master clock's requests.

#include <gtest/gtest.h>

#include "AB/BeatTickTimeMath_AB.h"
#include "AB/Transport_AB.h"

namespace {

using ZV::AB::MasterClock;
using ZV::AB::Transport;

// Checks that a transport raises a change flag only for a real change, and that a master clock
// holds requests back until they are applied. Both tests drive the clocks on one thread with a
// null host, so they cover the logic and not the memory ordering. The flags accumulate, so they
// are zeroed between steps to let EXPECT_EQ test for exactly one bit.
TEST(Transport, ChangesSetTheirFlags) {
    ZV::AB::SyncedClock t(nullptr, 100.0f);
    EXPECT_EQ(t.tempo, 100.0f);
    EXPECT_EQ(t.numerator, 4);
    EXPECT_EQ(t.changeFlags, 0u);
    t.setTempo(100.0f);
    EXPECT_EQ(t.changeFlags, 0u);
    t.setTempo(90.0f);
    EXPECT_EQ(t.changeFlags, Transport::kTempoChanged);
    t.changeFlags = 0;
    t.start();
    // The repeated start must return early and add nothing.
    t.start();
    EXPECT_EQ(t.changeFlags, Transport::kPlayingChanged);
    t.setPosition(ZV::AB::beatTickTime(3, 5));
    // Drops the kPositionChanged bit left by setPosition, which would otherwise show up in the
    // next comparison.
    t.changeFlags = 0;
    t.stop(false);
    EXPECT_EQ(t.changeFlags, Transport::kPlayingChanged);
    EXPECT_EQ(t.position.beats, 3);
    t.changeFlags = 0;
    t.stop(true);  // already stopped: only the rewind
    EXPECT_EQ(t.changeFlags, Transport::kPositionChanged);
    EXPECT_EQ(ZV::AB::toTicks(t.position), 0);
    t.changeFlags = 0;
    t.setLooping(false);
    EXPECT_EQ(t.changeFlags, 0u);
    t.setLooping(true);
    EXPECT_EQ(t.changeFlags, Transport::kLoopingChanged);
}

// Follows requests from posting to applying: first a tempo and a start together, then a start
// cancelled by a stop with rewind before either is applied.
TEST(MasterClock, RequestsTakeEffectOnTheAudioThread) {
    MasterClock c(nullptr, 120.0f);
    c.requestTempo(120.0f);
    EXPECT_FALSE(c.tempoRequested());  // no change asked
    c.requestTempo(140.0f);
    c.requestStart();
    EXPECT_EQ(c.tempo, 120.0f);  // nothing moves before the audio thread applies
    c.applyRequests();
    EXPECT_EQ(c.tempo, 140.0f);
    EXPECT_EQ(c.currentTempo(), 140.0f);
    EXPECT_TRUE(c.playing);
    EXPECT_FALSE(c.startRequested());

    // Gives the rewind something to undo, 9 * 240000 = 2160000 ticks.
    c.position = ZV::AB::beatTickTime(9, 0);
    c.requestStart();
    c.requestStop(true);  // the later request wins
    c.applyRequests();
    EXPECT_FALSE(c.playing);
    EXPECT_EQ(ZV::AB::toTicks(c.position), 0);
}

}  // namespace
