// The edit buffer's setters: bookkeeping, engine pushes, notifications,
// controllers and tap tempo.

#include <cmath>
#include <functional>

#include "AllocationProbe.h"
#include "EditBufferFakes.h"

namespace {

using Kind = EngineCall::Kind;

TEST_F(EditBufferTest, ConstructionSetsInstrumentGlobalsAndAppliesTheProgram)
{
    // Built directly instead of through make(), because the calls recorded during construction are
    // what is examined here.
    buffer = std::make_unique<OrvEditBuffer>(&owner);
    // One whole-program apply, after the instrument's globals were set.
    EXPECT_EQ(owner.audio.of(Kind::Envelope).size(), 3u * 9 * 32);
    EXPECT_EQ(owner.audio.of(Kind::Microtuning).size(), 12u);
    EXPECT_EQ(buffer->getGlobal(12), 80.0f);
    EXPECT_EQ(buffer->getGlobal(11), 80.0f);
    EXPECT_EQ(buffer->getGlobal(3), 8.0f);
    EXPECT_EQ(owner.midi.dumps, std::vector<int32_t>{0});
    EXPECT_FALSE(buffer->isModified());
    // Setting the instrument's globals and applying the program are not edits, so no snapshot is
    // due and the buffer starts out unmodified.
    EXPECT_TRUE(owner.snapshots.empty());
    EXPECT_TRUE(buffer->isGlobalChanged(40));
    EXPECT_TRUE(buffer->soundRefresh.get());
    EXPECT_EQ(owner.tempoTapMinimum, 40);
    EXPECT_EQ(owner.arp->rebuilds, 1);
    for (int32_t p = 0; p < kOperatorPositions; ++p)
        EXPECT_EQ(buffer->linkTable[p], -1);

    int32_t destroyed = 0;
    // The counter lives in the test, so it can still be read after the arpeggiator is gone. A
    // count of 1 shows that the arpeggiator is destroyed together with the buffer, and only once;
    // owner.arp must not be used after this.
    owner.arp->destroyed = &destroyed;
    buffer.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(EditBufferTest, ConstructionReadsCompareModeAndAuthor)
{
    // The preferences are read during construction, so they have to be written before make().
    ASSERT_TRUE(ZV::GP::Registry::setUInt("Pref Compare Mode", 1, ZV::GP::Registry::scopeUser));
    ASSERT_TRUE(ZV::GP::Registry::setString("Pref Author", u"Kim", ZV::GP::Registry::scopeUser));
    OrvEditBuffer& eb = make();
    // The flag is the inverse of the preference: a stored 1 gives false, and a stored 0 gives
    // true.
    EXPECT_FALSE(eb.compareModeOff.get());
    EXPECT_EQ(eb.author, u"Kim");

    ASSERT_TRUE(ZV::GP::Registry::setUInt("Pref Compare Mode", 0, ZV::GP::Registry::scopeUser));
    EXPECT_TRUE(make().compareModeOff.get());
}

// Each setter in turn, writing the value a parameter already holds.
TEST_F(EditBufferTest, WritingTheCurrentValueChangesNothing)
{
    OrvEditBuffer& eb = make();
    // Each entry reads the current value and writes it back through the matching setter. The
    // microtuning and matrix setters are left out because they count an edit even when the value
    // stays the same.
    const std::vector<std::pair<const char*, std::function<bool()>>> setters = {
        {"global", [&] { return eb.setGlobal(40, eb.getGlobal(40), true); }},
        {"voices", [&] { return eb.setGlobal(3, eb.getGlobal(3), true); }},
        {"sound", [&] { return eb.setSound(140, 2, eb.getSound(140, 2), true); }},
        {"operator", [&] { return eb.setOperator(2, 4, eb.getOperator(2, 4), true); }},
        {"corner", [&] { return eb.setOperatorCorner(36, 1, 3, eb.getOperatorCorner(36, 1, 3), true); }},
        {"envelope", [&] { return eb.setEnvelopePoint(1, 0, 0, eb.getEnvelopePoint(1, 0, 0), true); }},
        {"key scaling", [&] { return eb.setKeyScalingPoint(1, 2, 0, eb.getKeyScalingPoint(1, 2, 0), true); }},
        {"easy edit", [&] { return eb.setEasyEdit(4, eb.getEasyEdit(4), true); }},
        {"notify", [&] { return eb.setGlobalParameterAndNotify(40, eb.getGlobal(40), true); }},
    };
    for (const auto& [name, set] : setters) {
        // Resets the flags and the recorded pushes before each setter, so that a failure is
        // reported under the name of the setter that caused it.
        clearFlags();
        owner.host.changes.clear();
        EXPECT_FALSE(set()) << name;
        EXPECT_TRUE(owner.audio.calls.empty()) << name;
        EXPECT_TRUE(owner.snapshots.empty()) << name;
        EXPECT_FALSE(eb.isModified()) << name;
        EXPECT_FALSE(eb.isGlobalChanged(40)) << name;
        EXPECT_FALSE(eb.morphStateDirty.get()) << name;
        EXPECT_TRUE(owner.host.changes.empty()) << name;
    }
}

TEST_F(EditBufferTest, SettersStoreFlagAndPushTheStoredValue)
{
    OrvEditBuffer& eb = make();
    clearFlags();

    // Clamped and rounded before it is stored and pushed.
    EXPECT_TRUE(eb.setGlobal(40, 7.0f, true));
    // 7 is above the range of global 40 and is stored as 1. The push carries that stored value,
    // not the one passed in.
    EXPECT_EQ(eb.getGlobal(40), 1.0f);
    EXPECT_TRUE(eb.isGlobalChanged(40));
    EXPECT_TRUE(eb.isModified());
    EXPECT_EQ(owner.audio.calls, (std::vector<EngineCall>{{Kind::Global, -1, 40, 0, 0, 1.0f}}));

    clearFlags();
    EXPECT_TRUE(eb.setSound(141, 2, 12.0f, false));
    // The first index of the table counts from 138, so 141 is entry 3. Only the corner written is
    // flagged, and the push carries that corner.
    EXPECT_TRUE(eb.soundValueChanged[141 - 138][2].get());
    EXPECT_FALSE(eb.soundValueChanged[141 - 138][0].get());
    EXPECT_TRUE(eb.morphStateDirty.get());
    EXPECT_TRUE(eb.filterPlotRefresh.get());
    EXPECT_EQ(owner.audio.calls, (std::vector<EngineCall>{{Kind::Global, 2, 141, 0, 0, 12.0f}}));

    clearFlags();
    EXPECT_TRUE(eb.setOperatorCorner(36, 4, 1, 3.0f, false));
    EXPECT_TRUE(eb.isOperatorCornerChanged(36, 4, 1));
    EXPECT_TRUE(eb.soundRefresh.get());
    EXPECT_EQ(owner.audio.calls, (std::vector<EngineCall>{{Kind::Operator, 1, 36, 4, 0, 3.0f}}));

    clearFlags();
    EXPECT_TRUE(eb.setKeyScalingPoint(1, 3, 0, 5.0f, false));
    EXPECT_TRUE(eb.keyScalingChanged[1][3][0].get());
    // One key scaling point refreshes both plots as well as the sound.
    EXPECT_TRUE(eb.saturationPlotRefresh.get() && eb.filterPlotRefresh.get() && eb.soundRefresh.get());
    EXPECT_EQ(owner.audio.calls, (std::vector<EngineCall>{{Kind::KeyScaling, 1, 3, 0, 0, 5.0f}}));

    clearFlags();
    // The tuning is rounded to a whole number, 12.4 to 12, just as 40.6 becomes 41 in the matrix
    // cell below.
    EXPECT_TRUE(eb.setMicrotuning(5, 12.4f, true));
    EXPECT_TRUE(eb.microtuningChanged[5].get());
    EXPECT_EQ(owner.audio.calls, (std::vector<EngineCall>{{Kind::Microtuning, 5, 0, 0, 0, 12.0f}}));

    clearFlags();
    // The corner comes first in this setter, but last in the flag table: corner 3, source 1,
    // destination 0 is flagged at [1][0][3].
    EXPECT_TRUE(eb.setFMMatrixCell(3, 1, 0, 40.6f, true));
    EXPECT_TRUE(eb.fmCellChanged[1][0][3].get());
    EXPECT_EQ(owner.audio.calls, (std::vector<EngineCall>{{Kind::Matrix, 3, 1, 0, 0, 41.0f}}));
    clearFlags();
    EXPECT_TRUE(eb.setFMMatrixCellAllCorners(2, 0, 10.0f, false));
    EXPECT_EQ(owner.audio.of(Kind::Matrix).size(), 4u);
}

TEST_F(EditBufferTest, RefreshFlagsFollowTheIndexSet)
{
    OrvEditBuffer& eb = make();
    // Each case names the flag that the index has to raise, as a pointer to a member of the edit
    // buffer.
    struct Case {
        int32_t index;
        float value;
        OrvFlag OrvEditBuffer::*flag;
    } cases[] = {
        {18, 1.0f, &OrvEditBuffer::soundRefresh},     {52, 0.3f, &OrvEditBuffer::shelvingEQRefresh},
        {62, 0.3f, &OrvEditBuffer::peakEQRefresh},    {143, 3.0f, &OrvEditBuffer::filterPlotRefresh},
        {150, 0.5f, &OrvEditBuffer::saturationPlotRefresh},
    };
    for (const Case& c : cases) {
        clearFlags();
        // Indices below kGlobalCount go to setGlobal and the others to setSound. The assertion
        // also makes sure that the value differs from the stored one, since an unchanged write
        // would raise no flag.
        ASSERT_TRUE(c.index < kGlobalCount ? eb.setGlobal(c.index, c.value, false)
                                           : eb.setSound(c.index, 0, c.value, false))
            << c.index;
        EXPECT_TRUE((eb.*c.flag).get()) << c.index;
    }

    clearFlags();
    // Global 128 affects the flags of two other globals: 21 and 29 are marked although they were
    // not written.
    ASSERT_TRUE(eb.setGlobal(128, 1.0f, false));
    EXPECT_TRUE(eb.isGlobalChanged(21) && eb.isGlobalChanged(29));

    clearFlags();
    // Only corner 1 of index 155 is written, yet row 35 is marked at each position and in each
    // corner, along with globals 21 and 29.
    ASSERT_TRUE(eb.setSound(155, 1, 0.25f, false));
    for (int32_t p = 0; p < kOperatorPositions; ++p)
        for (int32_t c = 0; c < kCornerCount; ++c)
            EXPECT_TRUE(eb.isOperatorCornerChanged(35, p, c));
    EXPECT_TRUE(eb.isGlobalChanged(21) && eb.isGlobalChanged(29));

    clearFlags();
    // Row 29 has no corners of its own, so its effect on row 35 is marked in the corner being
    // edited: position 5, corner 2, and not corner 0.
    eb.editCorner = 2;
    ASSERT_TRUE(eb.setOperator(29, 5, 1.0f, false));
    EXPECT_TRUE(eb.isOperatorCornerChanged(35, 5, 2));
    EXPECT_FALSE(eb.isOperatorCornerChanged(35, 5, 0));
    clearFlags();
    ASSERT_TRUE(eb.setOperator(12, 0, 5.0f, false));
    EXPECT_TRUE(eb.modulationRefresh.get());
}

TEST_F(EditBufferTest, InstrumentGlobalsAreNotEditsOfTheSound)
{
    OrvEditBuffer& eb = make();
    // These four are stored, flagged and pushed like other globals, but they neither mark the
    // sound as modified nor take a snapshot. Global 3 is pushed here when it is written directly,
    // although a whole-program apply leaves it out.
    for (int32_t index : {3, 6, 11, 12}) {
        clearFlags();
        ASSERT_TRUE(eb.setGlobal(index, eb.getGlobal(index) + 1.0f, false)) << index;
        EXPECT_TRUE(eb.isGlobalChanged(index));
        EXPECT_EQ(owner.audio.calls.size(), 1u);
        EXPECT_FALSE(eb.isModified()) << index;
        EXPECT_TRUE(owner.snapshots.empty()) << index;
    }
}

TEST_F(EditBufferTest, CompareSnapshotIsTakenOnceAfterEachAssign)
{
    // Has to be set before make(), which is when the buffer reads it.
    ASSERT_TRUE(ZV::GP::Registry::setUInt("Pref Compare Mode", 1, ZV::GP::Registry::scopeUser));
    OrvEditBuffer& eb = make();
    OrvProgram other;
    other.setGlobal(20, 0.125f, false);
    // The assign gets the next snapshot ready without taking it; it is taken at the first edit
    // that follows.
    eb.assign(other);
    EXPECT_TRUE(owner.snapshots.empty());

    eb.setGlobal(20, 0.5f, false);
    eb.setGlobal(20, 0.75f, false);
    eb.setOperator(12, 1, 3.0f, false);
    // One snapshot, of the sound before the first change.
    EXPECT_EQ(owner.snapshots, std::vector<float>{0.125f});
    EXPECT_TRUE(eb.isModified());

    eb.assign(other);
    EXPECT_FALSE(eb.isModified());
    // The second assign made a new snapshot due, so this edit adds one. It holds 0.125 again, the
    // value from the assign, and not the 0.75 reached by the earlier edits.
    eb.setGlobal(20, 0.25f, false);
    EXPECT_EQ(owner.snapshots, (std::vector<float>{0.125f, 0.125f}));
}

TEST_F(EditBufferTest, WithoutCompareModeOnlyTheFirstEditTakesASnapshot)
{
    OrvEditBuffer& eb = make();
    ASSERT_TRUE(eb.compareModeOff.get());
    // Read before the first edit, because the snapshot has to hold the sound as it was before that
    // edit.
    const float initial = eb.getGlobal(20);
    eb.setGlobal(20, 0.5f, false);
    eb.setGlobal(20, 0.75f, false);
    OrvProgram other;
    // With compare mode off an assign does not make a new snapshot due, so the edit after it adds
    // nothing to the list.
    eb.assign(other);
    eb.setGlobal(20, 0.3f, false);
    EXPECT_EQ(owner.snapshots, std::vector<float>{initial});
}

TEST_F(EditBufferTest, EditsDuringAWholeProgramOperationAreNotCounted)
{
    OrvEditBuffer& eb = make();
    // Set by hand to imitate a whole-program operation. The setter still stores and pushes its
    // value, but the sound is not marked as modified and no snapshot is taken.
    eb.applyingAll.set();
    EXPECT_TRUE(eb.setGlobal(20, 0.5f, false));
    EXPECT_EQ(owner.audio.calls.size(), 1u);
    EXPECT_FALSE(eb.modified.get());
    EXPECT_TRUE(owner.snapshots.empty());
    eb.applyingAll.clear();
    eb.setModified(true);
    EXPECT_TRUE(eb.isModified());
}

TEST_F(EditBufferTest, MicrotuningAndMatrixCountTheEditEvenWithoutAChange)
{
    OrvEditBuffer& eb = make();
    // The setter returns false and pushes nothing, as for any unchanged value, and still marks the
    // sound as modified.
    EXPECT_FALSE(eb.setMicrotuning(3, eb.getMicrotuning(3), false));
    EXPECT_TRUE(eb.isModified());
    EXPECT_TRUE(owner.audio.calls.empty());
    // Cleared in between so that the matrix setter is seen to mark the edit by itself.
    eb.setModified(false);
    EXPECT_FALSE(eb.setFMMatrixCell(0, 1, 2, eb.getFMCell(1, 2, 0), false));
    EXPECT_TRUE(eb.isModified());
}

TEST_F(EditBufferTest, EasyEditCountsOnlyRealSteps)
{
    OrvEditBuffer& eb = make();
    clearFlags();
    // The square of 0.00001 is 1e-10, below the limit. The value is still stored and pushed and
    // the sound refreshed; only the marks of an edit stay clear.
    EXPECT_TRUE(eb.setEasyEdit(3, 0.00001f, false));  // square below 1e-9: stored, not an edit
    EXPECT_FALSE(eb.isModified());
    EXPECT_FALSE(eb.easyEditChanged.get());
    EXPECT_TRUE(eb.soundRefresh.get());
    EXPECT_EQ(owner.audio.calls, (std::vector<EngineCall>{{Kind::EasyEdit, 3, 0, 0, 0, 0.00001f}}));
    // The step from 0.00001 to 20 has a square of about 400, far above the limit, so this one
    // counts as an edit.
    EXPECT_TRUE(eb.setEasyEdit(3, 20.0f, false));
    EXPECT_TRUE(eb.isModified());
    EXPECT_TRUE(eb.easyEditChanged.get());
}

TEST_F(EditBufferTest, AllCornersWriteReachesTheEngineForEachCorner)
{
    OrvEditBuffer& eb = make();
    clearFlags();
    // With this set, the corner passed to a setter no longer selects the target: the value goes to
    // the four corners in the order 0 to 3, with one push for each.
    eb.writeAllCorners = true;
    ASSERT_TRUE(eb.setSound(140, 1, 30.0f, false));
    ASSERT_TRUE(eb.setOperatorCorner(36, 2, 0, 4.0f, false));
    ASSERT_TRUE(eb.setFMMatrixCell(2, 0, 1, 25.0f, false));
    const std::vector<EngineCall> expected = {
        {Kind::Global, 0, 140, 0, 0, 30.0f},   {Kind::Global, 1, 140, 0, 0, 30.0f},
        {Kind::Global, 2, 140, 0, 0, 30.0f},   {Kind::Global, 3, 140, 0, 0, 30.0f},
        {Kind::Operator, 0, 36, 2, 0, 4.0f},   {Kind::Operator, 1, 36, 2, 0, 4.0f},
        {Kind::Operator, 2, 36, 2, 0, 4.0f},   {Kind::Operator, 3, 36, 2, 0, 4.0f},
        {Kind::Matrix, 0, 0, 1, 0, 25.0f},     {Kind::Matrix, 1, 0, 1, 0, 25.0f},
        {Kind::Matrix, 2, 0, 1, 0, 25.0f},     {Kind::Matrix, 3, 0, 1, 0, 25.0f},
    };
    EXPECT_EQ(owner.audio.calls, expected);
    for (int32_t c = 0; c < kCornerCount; ++c) {
        // Entry 2 is index 140 counted from 138.
        EXPECT_TRUE(eb.soundValueChanged[2][c].get());
        EXPECT_TRUE(eb.isOperatorCornerChanged(36, 2, c));
        EXPECT_TRUE(eb.fmCellChanged[0][1][c].get());
    }
}

// --- tap tempo -----------------------------------------------------------------

TEST_F(EditBufferTest, TapTempoSetsTheDiduzeVoridTime)
{
    OrvEditBuffer& eb = make();
    const float before = eb.getGlobal(103);
    // A tap returns true even when there is no interval to work from yet; global 103 keeps its
    // value and the engine hears nothing.
    EXPECT_TRUE(eb.setGlobal(107, 1.0f, false));  // a single tap: nothing stored
    EXPECT_EQ(eb.getGlobal(103), before);
    EXPECT_TRUE(owner.audio.calls.empty());

    // The interval maps to 0..1 as (ms - 10) / 1990, so 10 ms is 0 and 2000 ms is 1. 500 ms gives
    // 490 / 1990, about 0.246. 5 ms would fall below 0 and 3000 ms above 1, and both are held at
    // the ends.
    struct Case {
        uint32_t intervalMs;
        float expected;
    } cases[] = {{500, 490.0f / 1990.0f}, {5, 0.0f}, {3000, 1.0f}, {1000, 990.0f / 1990.0f}};
    for (const Case& c : cases) {
        owner.tap->interval = c.intervalMs;
        eb.setGlobal(107, 1.0f, false);
        EXPECT_FLOAT_EQ(eb.getGlobal(103), c.expected) << c.intervalMs;
        // Global 107 acts as a trigger: it reads 0 after each tap, so the next write of 1 is again
        // a change.
        EXPECT_EQ(eb.getGlobal(107), 0.0f);
    }
    EXPECT_NEAR(490.0f / 1990.0f, 0.24623f, 1e-5f);
    EXPECT_EQ(owner.audio.calls.back(), (EngineCall{Kind::Global, -1, 103, 0, 0, 990.0f / 1990.0f}));

    // A value of 0 is no tap.
    const int32_t taps = owner.tap->taps;
    eb.setGlobal(107, 0.0f, false);
    EXPECT_EQ(owner.tap->taps, taps);
}

TEST_F(EditBufferTest, MicrotuningForKeyCountsFromTheEngineRoot)
{
    OrvEditBuffer& eb = make();
    // The note is the distance from root to key, wrapped into 0 to 11. Key 59 with root 60 is -1
    // and becomes 11; key 0 with root 11 is -11 and becomes 1; key 64 with root 2 is 62 and
    // becomes 2. A plain % would leave the first two negative.
    struct Case {
        int32_t key, root, note;
    } cases[] = {{59, 60, 11}, {72, 0, 0}, {64, 2, 2}, {0, 11, 1}};
    for (const Case& c : cases) {
        owner.audio.microtuneRoot = c.root;
        owner.audio.calls.clear();
        owner.host.changes.clear();
        // The value is 10 plus the note, so it differs from case to case and a push to the wrong
        // note cannot pass by its value.
        ASSERT_TRUE(eb.setMicrotuningForKey(c.key, float(10 + c.note), false, true)) << c.key;
        EXPECT_EQ(owner.audio.calls, (std::vector<EngineCall>{{Kind::Microtuning, c.note, 0, 0, 0, float(10 + c.note)}}));
        ASSERT_EQ(owner.host.changes.size(), 1u);
        EXPECT_EQ(owner.host.changes[0].slot, (ParameterAddress{kGroupMicrotuning, c.note, 0, 0, -1}).toAutomationIndex());
    }
}

// --- notification ---------------------------------------------------------------------

TEST_F(EditBufferTest, HostHearsTheValueNormalisedToItsRange)
{
    OrvEditBuffer& eb = make();
    // The host gets (value - minimum) / (maximum - minimum). A pan cell ranges from -99 to 100, so
    // 10 becomes 109 / 199. A negative entry is no expected value; it tells the loop to work the
    // number out from the stored value and the address's own range.
    struct Case {
        const char* name;
        std::function<bool()> set;
        ParameterAddress address;
        float normalised;
    } cases[] = {
        {"0..1 global", [&] { return eb.setGlobalParameterAndNotify(40, 0.25f, true); },
         {kGroupGlobal, 40, 0, 0, -1}, 0.25f},
        {"pan cell", [&] { return eb.setFMMatrixCellAndNotify(1, 0, kMatrixPan, 10.0f, true); },
         {kGroupFMMatrix, 0, kMatrixPan, 0, 1}, 109.0f / 199.0f},
        {"microtuning", [&] { return eb.setMicrotuningAndNotify(4, 50.0f, true); },
         {kGroupMicrotuning, 4, 0, 0, -1}, 149.0f / 199.0f},
        {"morphed", [&] { return eb.setMorphedGlobalParameterAndNotify(139, 3, 0.5f, true); },
         {kGroupSound, 139, 0, 0, 3}, -1.0f},
        {"ratio", [&] { return eb.setMorphedOperatorParameterAndNotify(36, 2, 0, 3.0f, true); },
         {kGroupOperatorCorner, 36, 2, 0, 0}, -1.0f},
        {"easy edit", [&] { return eb.setEasyEditValueAndNotify(5, 50.0f, true); },
         {kGroupEasyEdit, 5, 0, 0, -1}, 149.0f / 199.0f},
    };
    for (Case& c : cases) {
        owner.host.changes.clear();
        ASSERT_TRUE(c.set()) << c.name;
        ASSERT_EQ(owner.host.changes.size(), 1u) << c.name;
        const int32_t slot = c.address.toAutomationIndex();
        // Parameters without a slot are not announced, so the comparison below only makes sense
        // for a slot of 0 or more.
        ASSERT_GE(slot, 0) << c.name;
        EXPECT_EQ(owner.host.changes[0].slot, slot) << c.name;
        ParameterInfo info;
        c.address.getInfo(info);
        const float expected = c.normalised >= 0.0f
                                   ? c.normalised
                                   : (eb.getParameterByAddress(c.address) - info.minimum) / (info.maximum - info.minimum);
        EXPECT_FLOAT_EQ(owner.host.changes[0].normalised, expected) << c.name;
    }
    // An unchanged value is not announced, except for easy edit.
    owner.host.changes.clear();
    EXPECT_FALSE(eb.setGlobalParameterAndNotify(40, 0.25f, true));
    EXPECT_TRUE(owner.host.changes.empty());
    // Easy edit announces even when the setter reports no change, so the return value does not
    // tell whether the host was called.
    EXPECT_FALSE(eb.setEasyEditValueAndNotify(5, 50.0f, true));
    EXPECT_EQ(owner.host.changes.size(), 1u);
}

TEST_F(EditBufferTest, ParameterWithoutSlotIsNotAnnounced)
{
    OrvEditBuffer& eb = make();
    // Data entry is switched on so that a parameter with a slot would send something; the silence
    // checked below is then due to the negative slot.
    owner.midi.dataEntry = true;
    const ParameterAddress envelope{kGroupEnvelope, 1, 0, 0, -1};
    ASSERT_LT(envelope.toAutomationIndex(), 0);
    eb.notifyParameterChanged(0.5f, envelope);
    EXPECT_TRUE(owner.host.changes.empty());
    EXPECT_TRUE(owner.midi.sent.empty());
}

TEST_F(EditBufferTest, ControllerOutputRouting)
{
    OrvEditBuffer& eb = make();
    RecordingMidi& midi = owner.midi;
    const ParameterAddress ratioA{kGroupOperatorCorner, 36, 0, 0, 0};
    const ParameterAddress ratioC{kGroupOperatorCorner, 36, 2, 0, 0};
    const ParameterAddress cellCtoB{kGroupFMMatrix, 2, 1, 0, 0};
    const ParameterAddress cellAtoB{kGroupFMMatrix, 0, 1, 0, 0};
    const ParameterAddress cellCtoA{kGroupFMMatrix, 2, 0, 0, 0};
    const int32_t slotA = ratioA.toAutomationIndex(), slotC = ratioC.toAutomationIndex();
    using Sent = RecordingMidi::Sent;

    // An expected entry is a controller number and 3 + 1000 * slot, which packs the value 3 and
    // the slot into one number and so shows whose slot was sent. An operator's page is 32 plus its
    // position, so 34 belongs to C and 33 to B, while -1 means no editor.
    struct Case {
        const char* name;
        bool useOpA, dataEntry;
        int32_t page;
        std::map<int32_t, int32_t> assigned;
        ParameterAddress address;
        std::vector<Sent> expected;
    } cases[] = {
        {"own controller", false, false, -1, {{slotC, 21}}, ratioC, {{21, 3 + 1000 * slotC}}},
        {"nothing assigned", false, false, -1, {}, ratioC, {}},
        {"A stands for C on C's page", true, false, 34, {{slotA, 20}, {slotC, 21}}, ratioC, {{20, 3 + 1000 * slotA}}},
        {"A unassigned: C's own", true, false, 34, {{slotC, 21}}, ratioC, {{21, 3 + 1000 * slotC}}},
        {"another page: C's own", true, false, 33, {{slotA, 20}, {slotC, 21}}, ratioC, {{21, 3 + 1000 * slotC}}},
        {"no editor: C's own", true, false, -1, {{slotA, 20}, {slotC, 21}}, ratioC, {{21, 3 + 1000 * slotC}}},
        {"data entry first", false, true, -1, {{slotC, 21}}, ratioC, {{6, 3 + 1000 * slotC}, {21, 3 + 1000 * slotC}}},
        {"matrix row on the source's page", true, false, 34,
         {{cellAtoB.toAutomationIndex(), 31}, {cellCtoB.toAutomationIndex(), 32}}, cellCtoB,
         {{31, 3 + 1000 * cellAtoB.toAutomationIndex()}}},
    };
    // When operator A's option is on and the page belongs to the changed operator, A's controller
    // is used if it has one; otherwise the parameter's own is. Data entry goes out in addition and
    // first, as controller 6.
    for (const Case& c : cases) {
        midi.useOperatorA = c.useOpA;
        midi.dataEntry = c.dataEntry;
        midi.assigned = c.assigned;
        midi.sent.clear();
        owner.editorPage = c.page;
        eb.notifyParameterChanged(3.0f, c.address);
        EXPECT_EQ(midi.sent, c.expected) << c.name;
    }

    // On B's page, the cell C->B is sent as C->A when that one is assigned.
    midi.useOperatorA = true;
    midi.dataEntry = false;
    // Only C->A has a controller here. The page is that of the destination B, so the destination
    // is replaced by A, whereas on C's page it was the source.
    midi.assigned = {{cellCtoA.toAutomationIndex(), 30}};
    midi.sent.clear();
    owner.editorPage = 33;
    eb.notifyParameterChanged(3.0f, cellCtoB);
    EXPECT_EQ(midi.sent, (std::vector<Sent>{{30, 3 + 1000 * cellCtoA.toAutomationIndex()}}));
}

TEST_F(EditBufferTest, RealtimeControllersReachTheEngineInItsForm)
{
    OrvEditBuffer& eb = make();
    // Controller 0 is centred: raw / 8192 - 1 turns 0 into -1, 8192 into 0 and 16383 into just
    // under 1. Controller 1 starts from 0, and its top value 127 ends a little short of 1.
    struct Case {
        int32_t n;
        float raw, engine;
    } cases[] = {{0, 8192, 0.0f}, {0, 0, -1.0f}, {0, 16383, 16383.0f / 8192.0f - 1.0f}, {1, 127, 0.999998f},
                 {5, 0, 0.0f}};
    for (const Case& c : cases) {
        owner.audio.calls.clear();
        eb.controllerChanged[c.n].clear();
        eb.setRealtimeController(c.n, c.raw);
        ASSERT_EQ(owner.audio.calls.size(), 1u);
        EXPECT_EQ(owner.audio.calls[0].a, c.n);
        EXPECT_NEAR(owner.audio.calls[0].value, c.engine, 1e-6f) << c.n << " " << c.raw;
        // The buffer keeps the raw value; only the push to the engine is converted.
        EXPECT_EQ(eb.getRealtimeController(c.n), c.raw);
        EXPECT_TRUE(eb.controllerChanged[c.n].get());
    }
    owner.audio.calls.clear();
    // Controllers run from 0 to 7, and a number outside that range is dropped without a push.
    eb.setRealtimeController(8, 1.0f);
    eb.setRealtimeController(-1, 1.0f);
    EXPECT_TRUE(owner.audio.calls.empty());
}

TEST_F(EditBufferTest, ResetEasyEditAnnouncesOnlyPositiveValues)
{
    // One negative value sits between two positive ones. The plain setter does not announce, so
    // the host's list starts empty without being cleared.
    OrvEditBuffer& eb = make();
    eb.setEasyEdit(2, 40.0f, false);
    eb.setEasyEdit(3, -30.0f, false);
    eb.setEasyEdit(7, 1.0f, false);
    owner.audio.calls.clear();
    eb.resetEasyEditValues();
    std::vector<int32_t> announced;
    for (const auto& change : owner.host.changes)
        announced.push_back(automationSlot(change.slot).index);
    // Value 3 was -30 and is set back to 0 like the others, but the host is not told about it.
    EXPECT_EQ(announced, (std::vector<int32_t>{2, 7}));
    for (int32_t i = 1; i < kEasyEditCount; ++i)
        EXPECT_EQ(eb.getEasyEdit(i), 0.0f);
    // One push for each of the values 1 to 21, including those that were 0 already.
    EXPECT_EQ(owner.audio.of(Kind::EasyEdit).size(), 21u);
    EXPECT_FALSE(eb.easyEditChanged.get());
    EXPECT_TRUE(eb.soundRefresh.get());
}

TEST_F(EditBufferTest, ByAddressReachesEachGroupsSetter)
{
    OrvEditBuffer& eb = make();
    struct Case {
        ParameterAddress address;
        float value;
        // The one engine call that a write to this address has to cause. The last field of an
        // address is the corner, with -1 for a parameter that has none.
        EngineCall push;
    } cases[] = {
        {{kGroupGlobal, 40, 0, 0, -1}, 0.37f, {Kind::Global, -1, 40, 0, 0, 0.37f}},
        {{kGroupSound, 140, 0, 0, 2}, 20.0f, {Kind::Global, 2, 140, 0, 0, 20.0f}},
        {{kGroupOperator, 12, 3, 0, -1}, 4.0f, {Kind::Operator, -1, 12, 3, 0, 4.0f}},
        {{kGroupOperatorCorner, 37, 1, 0, 3}, 0.5f, {Kind::Operator, 3, 37, 1, 0, 0.5f}},
        {{kGroupEnvelope, 1, 2, 5, -1}, 0.5f, {Kind::Envelope, 1, 2, 5, 0, 0.5f}},
        {{kGroupKeyScaling, 1, 2, 0, -1}, -6.0f, {Kind::KeyScaling, 1, 2, 0, 0, -6.0f}},
        {{kGroupFMMatrix, 3, 4, 0, 1}, 17.0f, {Kind::Matrix, 1, 3, 4, 0, 17.0f}},
        {{kGroupMicrotuning, 9, 0, 0, -1}, -5.0f, {Kind::Microtuning, 9, 0, 0, 0, -5.0f}},
        {{kGroupEasyEdit, 6, 0, 0, -1}, 8.0f, {Kind::EasyEdit, 6, 0, 0, 0, 8.0f}},
    };
    for (const Case& c : cases) {
        owner.audio.calls.clear();
        EXPECT_TRUE(eb.setParameterByAddress(c.value, c.address, 0, true)) << c.address.group;
        EXPECT_EQ(owner.audio.calls, std::vector<EngineCall>{c.push}) << c.address.group;
        EXPECT_EQ(eb.getParameterByAddress(c.address), c.value) << c.address.group;
        const int32_t slot = c.address.toAutomationIndex();
        // Envelope points have no automation slot, so they can be reached by address only.
        if (slot >= 0) {
            EXPECT_EQ(eb.getParameterByAutomationIndex(slot), c.value) << c.address.group;
        }
    }
    EXPECT_TRUE(eb.setParameterByAddress(3.0f, {kGroupArpeggiator, 5, 0, 0, -1}, 0, true));
    EXPECT_EQ(eb.getParameterByAddress({kGroupArpeggiator, 5, 0, 0, -1}), 3.0f);
    // These groups have no setter behind them. Writing returns false and reading gives 0, also for
    // 40, which is not a group.
    for (int32_t group : {int32_t(kGroupController), int32_t(kGroupReserved), int32_t(kGroupNone), 40}) {
        EXPECT_FALSE(eb.setParameterByAddress(1.0f, {group, 0, 0, 0, -1}, 0, true));
        EXPECT_EQ(eb.getParameterByAddress({group, 0, 0, 0, -1}), 0.0f);
    }
    // By slot, through the automation map; nothing is announced.
    owner.host.changes.clear();
    const int32_t slot = ParameterAddress{kGroupGlobal, 41, 0, 0, -1}.toAutomationIndex();
    EXPECT_TRUE(eb.setParameterByAutomationIndex(slot, 1.0f, 0, true));
    EXPECT_EQ(eb.getGlobal(41), 1.0f);
    // A change that arrives by slot is not reported back to the host, so it cannot come round as
    // an echo.
    EXPECT_TRUE(owner.host.changes.empty());
    EXPECT_FALSE(eb.setParameterByAutomationIndex(5000, 1.0f, 0, true));
}

TEST_F(EditBufferTest, AudioThreadSettersDoNotAllocate)
{
    if (!AllocationProbe::available())
        GTEST_SKIP() << "allocation hooks need the sanitizer runtime";
    OrvEditBuffer& eb = make();
    // The recording vectors would grow while the probe is running and be counted against the
    // setters, so their room is reserved beforehand. The snapshot list needs it too, because the
    // first edit takes a snapshot.
    owner.audio.calls.reserve(64);
    owner.snapshots.reserve(8);
    // Worked out before the probe starts, so that only the setters are measured.
    const int32_t slot = ParameterAddress{kGroupOperatorCorner, 36, 2, 0, 1}.toAutomationIndex();
    AllocationProbe probe;
    eb.setParameterByAutomationIndex(slot, 5.0f, 0, true);
    eb.setParameterByAddress(0.75f, {kGroupGlobal, 40, 0, 0, -1}, 0, true);
    eb.setParameterByAddress(30.0f, {kGroupFMMatrix, 1, 0, 0, 2}, 0, true);
    eb.setParameterByAddress(0.5f, {kGroupEnvelope, 1, 3, 2, -1}, 0, true);
    eb.setRealtimeController(0, 9000.0f);
    eb.setRealtimeController(2, 64.0f);
    EXPECT_EQ(probe.largestRequest(), 0u);
    // One push for each of the six calls shows that none of them returned early, which would have
    // made the allocation check empty.
    EXPECT_EQ(owner.audio.calls.size(), 6u);
}

} // namespace
