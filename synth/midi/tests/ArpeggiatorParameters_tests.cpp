// The arpeggiator's parameters: the read and write columns, actions, the
// saved pattern, step access, whole-pattern replacement and notifications.

#include <gtest/gtest.h>

#include <vector>

#include "ArpeggiatorHarness.h"
#include "arpeggiator/OrvMIDIArpeggiator.h"

namespace {

using ZV::MIDIArpeggiator_Data;

struct Notification {
    float value;
    ParameterAddress address;
};

// Records what would go to the edit buffer.
class RecordingArpeggiator : public OrvMIDIArpeggiator {
public:
    using OrvMIDIArpeggiator::OrvMIDIArpeggiator;
    std::vector<Notification> notifications;
    int32_t hostUpdates = 0;

protected:
    // Replaces the notification hook, so a test can check both how often it ran and in what order.
    // The tests reach it through setParameter; setParameterValue is used where the return value or
    // the stored pattern is what counts.
    void notifyParameterChanged(float value, const ParameterAddress& address) override {
        notifications.push_back({value, address});
    }
    void callHostUpdate() override { ++hostUpdates; }
};

// Gives every test a fresh arpeggiator on its own clock settings; a test that needs the host's
// master clock calls build(true) itself. The host is declared before the arpeggiator, so it is
// destroyed after the object that holds pointers to it.
struct Fixture : ::testing::Test {
    arptest::TestHost host;
    std::unique_ptr<RecordingArpeggiator> arp;

    // A second call replaces the arpeggiator, so its pattern, recorded notifications and change
    // count start again, while the host and its clock carry on as they were.
    void build(bool masterClock) {
        arp = std::make_unique<RecordingArpeggiator>(nullptr, &host, masterClock ? &host.clock : nullptr);
        arp->rebuildEngineFromData();
    }
    void SetUp() override { build(false); }
    // Returns a copy of the editing pattern, so a result kept in a variable does not follow later
    // writes; call it again after each change.
    MIDIArpeggiator_Data pattern() {
        MIDIArpeggiator_Data p;
        arp->getData(p);
        return p;
    }
};

// The changed field is the expected return value, judged against the default pattern after
// limiting. Writing 8.9 to parameter 1 becomes 8, which is already the default, so it reports no
// change.
struct WriteCase {
    int32_t index;
    float value;
    float readBack;
    bool changed;
};

// Fixture already derives from ::testing::Test, so the parameter interface is mixed in by itself;
// TestWithParam would bring in a second Test base.
class ParameterWrite : public Fixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ParameterWrite, LimitsAndReadsBack) {
    const WriteCase& c = GetParam();
    EXPECT_EQ(arp->setParameterValue(c.index, c.value, 0), c.changed);
    EXPECT_EQ(arp->getParameter(c.index), c.readBack);
}

// Negative input is not handled alike everywhere: parameters 1, 2 and 12 go to their maximum (-3
// steps gives 32), while 3, 8 and 15 stop at their minimum. NaN ends at the minimum of parameter 1
// and must not reach the pattern. Indices 19, 20, 40 and 296 take no write and read 0.
INSTANTIATE_TEST_SUITE_P(
    Columns, ParameterWrite,
    ::testing::Values(WriteCase{0, 0.7f, 1, true}, WriteCase{0, 0.2f, 0, false},
                      WriteCase{1, 0.0f, 1, true}, WriteCase{1, 40.0f, 32, true}, WriteCase{1, -3.0f, 32, true},
                      WriteCase{1, 8.9f, 8, false}, WriteCase{2, 120.0f, 100, true}, WriteCase{2, -1.0f, 100, true},
                      WriteCase{3, 7.0f, 4, true}, WriteCase{3, -2.0f, 0, true}, WriteCase{6, 0.0f, 0, true},
                      WriteCase{6, 1.0f, 1, false}, WriteCase{7, 200.0f, 127, true}, WriteCase{8, -5.0f, 0, true},
                      WriteCase{10, 11.0f, 8, true}, WriteCase{12, 127.0f, 126, true}, WriteCase{12, 0.0f, 1, true},
                      WriteCase{12, -4.0f, 126, true}, WriteCase{15, -300.0f, -100, true},
                      WriteCase{15, 55.5f, 55, true}, WriteCase{19, 5.0f, 0, false}, WriteCase{20, 5.0f, 0, false},
                      WriteCase{40, 1.0f, 0, false}, WriteCase{296, 1.0f, 0, false},
                      WriteCase{1, std::numeric_limits<float>::quiet_NaN(), 1, true}));

TEST_F(Fixture, TripletsAndDottedShareTheRhythm) {
    arp->setParameterValue(4, 1.0f, 0);
    EXPECT_EQ(pattern().rhythm, 1);
    arp->setParameterValue(5, 1.0f, 0);
    EXPECT_EQ(pattern().rhythm, 2);
    EXPECT_EQ(arp->getParameter(4), 0.0f);
    // Switching triplets off clears the shared field even though it holds the dotted value 2 at
    // this point, so the dotted setting is lost as well.
    arp->setParameterValue(4, 0.0f, 0);
    EXPECT_EQ(pattern().rhythm, 0);
}

TEST_F(Fixture, RotateActsOnEveryWrite) {
    MIDIArpeggiator_Data p;
    for (int32_t i = 0; i < 8; ++i) p.steps[i].semitone = static_cast<int8_t>(i);
    arp->setData(p);
    EXPECT_TRUE(arp->setParameterValue(17, 0.0f, 0));
    EXPECT_TRUE(arp->setParameterValue(17, 0.0f, 0));
    // Each write moves the 8 active steps one place later and wraps the last one round: step 0
    // holds 7 after the first write and 6 after the second. Parameter 18 turns them back by one,
    // which gives 7 again.
    EXPECT_EQ(pattern().steps[0].semitone, 6);
    EXPECT_TRUE(arp->setParameterValue(18, 1.0f, 0));
    EXPECT_EQ(pattern().steps[0].semitone, 7);
    EXPECT_EQ(arp->getParameter(17), 0.0f);
}

TEST_F(Fixture, ClearAndRandomiseActions) {
    MIDIArpeggiator_Data p;
    for (auto& s : p.steps) s.semitone = 3;
    arp->setData(p);
    EXPECT_TRUE(arp->setParameterValue(32, 0.0f, 0));  // clear semitones
    EXPECT_EQ(pattern().steps[5].semitone, 0);
    EXPECT_TRUE(arp->setParameterValue(37, 0.0f, 0));  // randomise octaves
    for (const auto& s : pattern().steps) EXPECT_TRUE(s.octave >= -1 && s.octave <= 1);
    EXPECT_EQ(arp->getParameter(37), 0.0f);
}

TEST_F(Fixture, SavedPatternStoresAndRestores) {
    EXPECT_FALSE(arp->setParameterValue(26, 1.0f, 0));  // nothing saved yet
    EXPECT_EQ(arp->getParameter(26), 0.0f);
    const uint32_t count = arp->getChangeCount();
    EXPECT_EQ(count, 0u);

    arp->setParameterValue(1, 5.0f, 0);
    // Storing leaves the playing pattern as it is, so the write returns false; what shows that it
    // worked is parameter 26 reading 1 afterwards.
    EXPECT_FALSE(arp->setParameterValue(25, 1.0f, 0));
    EXPECT_EQ(arp->getParameter(26), 1.0f);
    arp->setParameterValue(1, 12.0f, 0);
    const uint32_t before = arp->getChangeCount();
    // A restore also returns false although it replaces the pattern, so callers cannot rely on the
    // return value here. The change count going up by one shows that the restored pattern is
    // handed on.
    EXPECT_FALSE(arp->setParameterValue(26, 1.0f, 0));
    EXPECT_EQ(pattern().numSteps, 5);
    EXPECT_EQ(arp->getChangeCount(), before + 1);
    arp->setParameterValue(1, 12.0f, 0);
    arp->setParameterValue(26, 1.0f, 0);
    EXPECT_EQ(pattern().numSteps, 5);  // any number of times
}

TEST_F(Fixture, TempoParametersFollowTheClock) {
    // Own tempo: both are live.
    EXPECT_TRUE(arp->setParameterValue(22, 0.0f, 0));
    EXPECT_EQ(arp->getParameter(22), 0.0f);
    EXPECT_TRUE(arp->setParameterValue(23, 133.0f, 0));
    EXPECT_EQ(arp->getParameter(23), 133.0f);
    // The own tempo is held between 10 and 500 BPM, so 1000 reads back as 500 and 1 as 10.
    arp->setParameterValue(23, 1000.0f, 0);
    EXPECT_EQ(arp->getParameter(23), 500.0f);
    arp->setParameterValue(23, 1.0f, 0);
    EXPECT_EQ(arp->getParameter(23), 10.0f);
    arp->setParameterValue(22, 1.0f, 0);
    EXPECT_FALSE(arp->setParameterValue(23, 90.0f, 0));  // synced: nothing written
    EXPECT_EQ(arp->getParameter(23), 120.0f);            // the host's tempo

    // On the host's master clock: sync reads 0 and cannot be written; the
    // tempo reads the clock's.
    build(true);
    // A requested tempo takes effect in applyRequests, which beginBlock would otherwise call;
    // without that step the clock would still be at its old tempo.
    host.clock.requestTempo(97.0f);
    host.clock.applyRequests();
    EXPECT_EQ(arp->getParameter(22), 0.0f);
    EXPECT_FALSE(arp->setParameterValue(22, 0.0f, 0));
    EXPECT_EQ(arp->getParameter(23), 97.0f);
    EXPECT_TRUE(arp->setParameterValue(23, 140.0f, 0));
    // On the master clock the write becomes a request to the clock, so the test looks at the
    // requested tempo and not at the current one.
    EXPECT_EQ(host.clock.requestedTempo(), 140.0f);
}

TEST_F(Fixture, NotificationsOnlyForChanges) {
    // 50 is the default note length, so this write changes nothing and must stay silent.
    EXPECT_FALSE(arp->setParameter(2, 50.0f, 0));
    EXPECT_TRUE(arp->notifications.empty());
    EXPECT_TRUE(arp->setParameter(2, 70.0f, 0));
    EXPECT_TRUE(arp->setParameter(17, 0.0f, 0));
    EXPECT_TRUE(arp->setParameter(28, 0.0f, 0));
    ASSERT_EQ(arp->notifications.size(), 3u);
    EXPECT_EQ(arp->notifications[0].value, 70.0f);
    EXPECT_EQ(arp->notifications[0].address, (ParameterAddress{kGroupArpeggiator, 2, 0, 0, -1}));
    EXPECT_EQ(arp->notifications[1].value, 0.0f);  // an action reports its default
    EXPECT_EQ(arp->notifications[2].address.index, 28);
}

TEST_F(Fixture, SplitLearnIsAFlagOfTheFront) {
    EXPECT_TRUE(arp->setParameterValue(13, 1.0f, 0));
    EXPECT_TRUE(arp->getLearnSplitNote());
    // 0.9 counts as on, and the flag is on already, so this is no change.
    EXPECT_FALSE(arp->setParameterValue(13, 0.9f, 0));
    EXPECT_EQ(arp->getParameter(13), 1.0f);
    EXPECT_EQ(arp->getChangeCount(), 1u);  // only the change was handed on
}

TEST_F(Fixture, StepParameters) {
    EXPECT_TRUE(arp->setStepParameter(4, 43, 3.0f));  // octave
    EXPECT_EQ(arp->getStepParameter(4, 43), 2.0f);
    EXPECT_TRUE(arp->setStepParameter(4, 42, -5.0f));  // note
    EXPECT_EQ(arp->getStepParameter(4, 42), -2.0f);
    EXPECT_TRUE(arp->setStepParameter(4, 44, -20.0f));  // semitone
    EXPECT_EQ(arp->getStepParameter(4, 44), -11.0f);
    EXPECT_FALSE(arp->setStepParameter(4, 39, 1.0f));  // already on
    EXPECT_TRUE(arp->setStepParameter(4, 40, 1.0f));   // tie
    EXPECT_EQ(arp->getStepParameter(4, 40), 1.0f);
    EXPECT_EQ(arp->getStepParameter(0, 41), 1.0f);     // accent of step 0
    EXPECT_EQ(arp->getStepParameter(4, 45), 0.0f);     // not a field: its info default

    // As a write, 45 inserts a step at the given position and moves the later ones up, so the
    // octave set on step 4 is found on step 5. Deleting at the same position with 46 brings it
    // back to step 4.
    EXPECT_TRUE(arp->setStepParameter(2, 45, 0.0f));  // insert
    EXPECT_EQ(arp->getStepParameter(5, 43), 2.0f);
    EXPECT_TRUE(arp->setStepParameter(2, 46, 0.0f));  // delete
    EXPECT_EQ(arp->getStepParameter(4, 43), 2.0f);
    EXPECT_FALSE(arp->setStepParameter(32, 43, 1.0f));
    // Six writes returned true: octave, note, semitone, tie, insert and delete. The repeated 39
    // and the out-of-range step 32 add nothing, and no block runs in between to reset the count.
    EXPECT_EQ(arp->getChangeCount(), 6u);
}

TEST_F(Fixture, SetPatternLimitsEveryFieldButKeepsReserved) {
    MIDIArpeggiator_Data p;
    p.reserved = 9;
    arp->setData(p);
    MIDIArpeggiator_Data wild;
    wild.numSteps = -4;
    wild.noteLength = 300;
    wild.tempo = 11;
    wild.mode = -3;
    wild.bpm = 2.0f;
    wild.down = 7;
    wild.splitNote = 0;
    wild.reserved = 55;
    wild.steps[3].note = 17;
    wild.steps[3].octave = 9;
    wild.steps[3].tie = 3;
    // Goes through the same kind of limits as single writes, so -4 steps becomes 32, not 1. The
    // reserved value 9 put there by setData survives the 55 in the new pattern, and the whole
    // replacement causes one host update.
    arp->setPattern(wild, 0);
    const MIDIArpeggiator_Data now = pattern();
    EXPECT_EQ(now.numSteps, 32);
    EXPECT_EQ(now.noteLength, 100);
    EXPECT_EQ(now.tempo, 4);
    EXPECT_EQ(now.mode, 0);
    EXPECT_EQ(now.bpm, 10.0f);
    EXPECT_EQ(now.down, 1);
    EXPECT_EQ(now.splitNote, 1);
    EXPECT_EQ(now.reserved, 9);
    EXPECT_EQ(now.steps[3].note, 9);
    EXPECT_EQ(now.steps[3].octave, 2);
    EXPECT_EQ(now.steps[3].tie, 1);
    EXPECT_EQ(arp->hostUpdates, 1);
    EXPECT_EQ(arp->getRhythm(), 0);
}

TEST_F(Fixture, AudioThreadChangesActAtOnceAndReachTheEditor) {
    // Source kind 2: a controller applied during rendering.
    build(true);
    host.play();
    host.beginBlock(64);
    arp->processBlock(64);
    // Read after the first block, so that a build made by that block is not counted as the
    // parameter's.
    const uint32_t builds = arp->getEngine().getBuildCount();
    EXPECT_TRUE(arp->setParameterValue(1, 3.0f, 2));
    EXPECT_EQ(arp->getEngine().getBuildCount(), builds + 1);  // rebuilt at once
    // A step of the default pattern lasts 60000 ticks, so three steps make 180000.
    EXPECT_EQ(ZV::AB::toTicks(arp->getEngine().getPatternLength()), 3 * 60000);
    EXPECT_EQ(arp->getChangeCount(), 0u);
    EXPECT_EQ(pattern().numSteps, 3);  // the editor sees it
    // Randomising on the audio thread draws the same steps in both copies.
    EXPECT_TRUE(arp->setParameterValue(38, 0.0f, 2));
    const MIDIArpeggiator_Data edited = pattern();
    // The engine keeps one combined transposition per step, so octave -1 with semitone 4 must
    // appear as -8. Separate random draws for the two copies would make them differ here.
    for (auto* s = arp->getEngine().getSteps().first; s; s = s->next)
        EXPECT_EQ(s->transpose, edited.steps[s->index].semitone + 12 * edited.steps[s->index].octave);
}

// The lookup is static and needs no arpeggiator. The range 1 to 126 matches the limits that the
// write cases expect for parameter 12, and an index without an entry returns false.
TEST(ArpeggiatorParameterInfo, RangesFromTheProgramModel) {
    ParameterInfo info;
    EXPECT_TRUE(OrvMIDIArpeggiator::getParameterInfo(12, info));
    EXPECT_EQ(info.minimum, 1.0f);
    EXPECT_EQ(info.maximum, 126.0f);
    EXPECT_FALSE(OrvMIDIArpeggiator::getParameterInfo(33, info));
}

}  // namespace
