// What the arpeggiator plays: step timing, play orders, ties, transposition,
// host loops, key sync and the flush of sounding notes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ArpeggiatorHarness.h"

namespace {

using arptest::Input;
using arptest::Note;
using arptest::only;
using arptest::pitches;
using ZV::MIDIArpeggiator_Data;

constexpr double kStepSamples = 5512.5;  // a sixteenth at 120 BPM and 44.1 kHz
constexpr uint8_t kOn = 0x90;
constexpr uint8_t kOff = 0x80;

std::vector<Input> press(std::vector<int32_t> keys, int64_t at = 0) {
    std::vector<Input> in;
    for (int32_t k : keys) in.push_back({at, kOn, uint8_t(k), 100});
    return in;
}

// An arpeggiator on the host's master clock, the transport playing.
struct Rig {
    arptest::TestHost host;
    ZV::MIDIArpeggiator arp{&host, &host.clock};
    arptest::Player player{arp, host};

    explicit Rig(const MIDIArpeggiator_Data& pattern) {
        arp.setData(pattern);
        arp.rebuildEngineFromData();
        host.play();
    }
};

MIDIArpeggiator_Data onPattern() {
    MIDIArpeggiator_Data p;
    p.on = 1;
    return p;
}

std::vector<Note> play(const MIDIArpeggiator_Data& p, const std::vector<int32_t>& keys, int64_t samples,
                       uint32_t block = 256) {
    Rig rig(p);
    return rig.player.run(samples, block, press(keys));
}

TEST(ArpeggiatorOutput, ChordAt120BpmPlaysSixteenthsWithHalfLengthNotes) {
    std::vector<Note> streams[2];
    const uint32_t blocks[2] = {64, 512};
    for (int b = 0; b < 2; ++b) {
        Rig rig(onPattern());
        const std::vector<Note> out = rig.player.run(88200, blocks[b], press({60, 64, 67}));
        EXPECT_EQ(rig.player.taken, (std::vector<int32_t>{1, 1, 1}));
        const std::vector<Note> ons = only(out, kOn);
        const std::vector<Note> offs = only(out, kOff);
        ASSERT_EQ(ons.size(), 16u);
        ASSERT_EQ(offs.size(), 16u);
        const int32_t order[8] = {60, 64, 67, 60, 64, 67, 60, 64};
        for (size_t k = 0; k < ons.size(); ++k) {
            EXPECT_LE(std::abs(double(ons[k].sample) - k * kStepSamples), 1.0) << "step " << k;
            EXPECT_EQ(ons[k].note, order[k % 8]) << k;
            EXPECT_EQ(ons[k].velocity, k % 8 == 0 ? 114 : 64) << k;  // step 0 carries the accent
            EXPECT_EQ(offs[k].note, ons[k].note) << k;
            EXPECT_LE(std::abs(double(offs[k].sample) - (k + 0.5) * kStepSamples), 1.0) << k;
        }
        streams[b] = out;
    }
    // The same events in the same order. A block starts on a whole tick (a
    // sample is 10.9 ticks here), so a time halfway between two samples may
    // round to either of them depending on where the block began.
    ASSERT_EQ(streams[0].size(), streams[1].size());
    for (size_t i = 0; i < streams[0].size(); ++i) {
        Note a = streams[0][i], b = streams[1][i];
        EXPECT_LE(std::abs(a.sample - b.sample), 1) << i;
        a.sample = b.sample = 0;
        EXPECT_EQ(a, b) << i;
    }
}

struct OrderCase {
    const char* name;
    int32_t mode;
    bool down;
    std::vector<int32_t> held;
    std::vector<int32_t> stepNotes;
    std::vector<int32_t> expected;
};

class PlayOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PlayOrder, NoteOnsInOrder) {
    const OrderCase& c = GetParam();
    MIDIArpeggiator_Data p = onPattern();
    p.mode = c.mode;
    p.down = c.down;
    p.numSteps = int32_t(c.stepNotes.size());
    for (size_t i = 0; i < c.stepNotes.size(); ++i) p.steps[i].note = c.stepNotes[i];
    const std::vector<Note> out = play(p, c.held, int64_t(c.stepNotes.size()) * 5512);
    EXPECT_EQ(pitches(only(out, kOn)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PlayOrder,
    ::testing::Values(
        OrderCase{"OctaveUp", 1, false, {60, 64}, {0, 1, 2, 3}, {60, 64, 72, 76}},
        OrderCase{"OctaveDown", 8, false, {60, 64}, {0, 1, 2, 3}, {60, 64, 48, 52}},
        OrderCase{"BeyondHeldIsSilent", 7, false, {60, 64}, {0, 1, 2, 3}, {60, 64}},
        OrderCase{"BeyondHeldRepeatsLast", 4, false, {60, 64}, {0, 1, 2, 3}, {60, 64, 64, 64}},
        OrderCase{"BeyondHeldRepeatsFirst", 5, false, {60, 64}, {0, 1, 2, 3}, {60, 64, 60, 60}},
        OrderCase{"UpDown", 2, false, {60, 64, 67}, {0, 1, 2, 3, 4, 5, 6, 7}, {60, 64, 67, 64, 60, 64, 67, 64}},
        OrderCase{"UpDownEndsTwice", 3, false, {60, 64, 67}, {0, 1, 2, 3, 4, 5, 6, 7},
                  {60, 64, 67, 67, 64, 60, 60, 64}},
        OrderCase{"UpDownTwoNotes", 2, false, {60, 64}, {0, 1, 2}, {60, 64, 60}},
        OrderCase{"Down", 0, true, {60, 64, 67}, {0}, {67}},
        OrderCase{"AllHeldLowestFirst", 0, false, {67, 60, 64}, {-2}, {60, 64, 67}},
        OrderCase{"AllHeldDown", 0, true, {60, 64, 67}, {-2}, {67, 64, 60}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

TEST(ArpeggiatorOutput, AllHeldNotesStartInTheSameSample) {
    MIDIArpeggiator_Data p = onPattern();
    p.numSteps = 1;
    p.steps[0].note = -2;
    const std::vector<Note> ons = only(play(p, {60, 64, 67}, 5000), kOn);
    ASSERT_EQ(ons.size(), 3u);
    EXPECT_EQ(ons[0].sample, ons[2].sample);
}

TEST(ArpeggiatorOutput, RandomSelectorsPickHeldNotes) {
    MIDIArpeggiator_Data p = onPattern();
    p.numSteps = 32;
    p.mode = 6;
    for (auto& s : p.steps) s.note = -1;
    const std::vector<Note> ons = only(play(p, {60, 64, 67}, 32 * 5512), kOn);
    ASSERT_EQ(ons.size(), 32u);
    for (const Note& n : ons) EXPECT_TRUE(n.note == 60 || n.note == 64 || n.note == 67) << int(n.note);
}

TEST(ArpeggiatorOutput, TiedStepContinuesTheSoundingNote) {
    // One held key, every step on it, step 0 tied: the last step's note runs
    // into step 0 of the next pass and goes on there.
    MIDIArpeggiator_Data p = onPattern();
    for (auto& s : p.steps) s.note = 0;
    p.steps[0].tie = 1;
    const std::vector<Note> out = play(p, {60}, 88200);
    const std::vector<Note> ons = only(out, kOn);
    const std::vector<Note> offs = only(out, kOff);
    ASSERT_EQ(ons.size(), 15u);  // 8 in the first pass, 7 in the second
    for (const Note& n : ons) EXPECT_FALSE(std::abs(double(n.sample) - 44100.0) <= 1.0) << "retriggered at " << n.sample;
    // The continued note ends at step 0's own end, half a step in.
    bool endedAtStep0 = false;
    for (const Note& n : offs) endedAtStep0 |= std::abs(double(n.sample) - (44100.0 + kStepSamples / 2)) <= 1.0;
    EXPECT_TRUE(endedAtStep0);
    // The last note runs on into the next pass.
    EXPECT_EQ(offs.size(), ons.size() - 1);
}

TEST(ArpeggiatorOutput, TransposedNotesOutsideTheKeyRangeAreSkipped) {
    MIDIArpeggiator_Data p = onPattern();
    p.numSteps = 4;
    for (auto& s : p.steps) s.note = 0;
    p.steps[1].octave = 1;     // 132
    p.steps[2].semitone = 7;   // 127
    p.steps[3].semitone = 8;   // 128
    const std::vector<Note> out = play(p, {120}, 4 * 5512);
    EXPECT_EQ(pitches(only(out, kOn)), (std::vector<int32_t>{120, 127}));
    EXPECT_EQ(pitches(only(out, kOff)), (std::vector<int32_t>{120, 127}));

    MIDIArpeggiator_Data q = onPattern();
    q.numSteps = 2;
    for (auto& s : q.steps) s.note = 0;
    q.steps[1].octave = -2;    // 5 - 24
    EXPECT_EQ(pitches(only(play(q, {5}, 2 * 5512), kOn)), (std::vector<int32_t>{5}));
}

TEST(ArpeggiatorOutput, ZeroNoteLengthGivesOnAndOffInOneSample) {
    MIDIArpeggiator_Data p = onPattern();
    p.noteLength = 0;
    p.numSteps = 2;
    const std::vector<Note> out = play(p, {60}, 2 * 5512);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].status, kOn);
    EXPECT_EQ(out[1].status, kOff);
    EXPECT_EQ(out[0].sample, out[1].sample);
}

TEST(ArpeggiatorOutput, HostLoopFromBeat4To8ContinuesWithoutAJump) {
    // A tied step 0 shows a jump: a flush at the loop point would end the
    // sounding note there and step 0 would start a new one.
    MIDIArpeggiator_Data p = onPattern();
    for (auto& s : p.steps) s.note = 0;
    p.steps[0].tie = 1;
    // 441 frames end a block exactly on beat 8; 512 frames cross it.
    for (uint32_t block : {441u, 512u}) {
        Rig rig(p);
        rig.host.loop(4, 8);
        const std::vector<Note> out = rig.player.run(12 * 22050, block, press({60}));
        const std::vector<Note> ons = only(out, kOn);
        const std::vector<Note> offs = only(out, kOff);
        EXPECT_EQ(ons.size(), 1u + 6u * 7u) << "block " << block;
        for (size_t k = 1; k < ons.size(); ++k) {
            const double steps = double(ons[k].sample) / kStepSamples;
            EXPECT_LE(std::abs(steps - std::round(steps)) * kStepSamples, 1.0) << "block " << block;
        }
        // Every note lasts half a step, the tied ones one step and a half.
        for (size_t k = 0; k < offs.size(); ++k) {
            const double length = double(offs[k].sample - ons[k].sample);
            EXPECT_TRUE(std::abs(length - kStepSamples / 2) <= 1.0 || std::abs(length - 1.5 * kStepSamples) <= 1.0)
                << "block " << block << " note " << k << " lasted " << length;
        }
    }
}

TEST(ArpeggiatorOutput, KeySyncStartsStepZeroAtTheFirstKey) {
    MIDIArpeggiator_Data p = onPattern();
    p.keySync = 1;
    Rig rig(p);
    rig.player.run(20000, 512);  // the transport runs on, nothing held
    const std::vector<Note> out = rig.player.run(20000, 512, press({60, 64}, 20000 + 3333));
    const std::vector<Note> ons = only(out, kOn);
    ASSERT_GE(ons.size(), 2u);
    EXPECT_EQ(ons[0].sample, 20000 + 3333);
    EXPECT_EQ(ons[0].velocity, 114);  // step 0, accented
    EXPECT_EQ(ons[0].note, 60);
    EXPECT_LE(std::abs(double(ons[1].sample - ons[0].sample) - kStepSamples), 1.0);
}

TEST(ArpeggiatorOutput, AllSoundOffFlushesEveryNoteOffInTheSameSample) {
    MIDIArpeggiator_Data p = onPattern();
    p.numSteps = 1;
    p.steps[0].note = -2;
    p.noteLength = 100;
    Rig rig(p);
    std::vector<Input> in = press({60, 64, 67});
    in.push_back({1000, 0xB0, 120, 0});
    const std::vector<Note> out = rig.player.run(44100, 256, in);
    EXPECT_EQ(rig.player.taken.back(), 0);  // the synthesizer sees the controller too
    const std::vector<Note> offs = only(out, kOff);
    ASSERT_EQ(offs.size(), 3u);
    for (const Note& n : offs) EXPECT_EQ(n.sample, 1000);
    EXPECT_EQ(only(out, kOn).size(), 3u);  // nothing held any more
    EXPECT_EQ(rig.arp.getEngine().getHeldCount(), 0);
}

}  // namespace
