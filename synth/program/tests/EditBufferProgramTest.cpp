// The edit buffer's whole-program operations, morph state, change flags,
// envelope links and engine bridges.

#include <cmath>
#include <limits>

#include "EditBufferFakes.h"
#include "OrvMorphValues.h"
#include "System/MemoryStream_GP.h"

namespace {

using Kind = EngineCall::Kind;
using ZV::GP::IStorage;
using ZV::GP::MemoryStream;

// The calls applyToEngine must make, step by step.
std::vector<EngineCall> expectedApply(const OrvProgram& p)
{
    // The order of these loops is part of the expectation, since the tests compare whole vectors.
    // With global 3 left out there are 137 plain globals, 76 corner values, 297 plus 144 operator
    // calls, 864 envelope points, 768 key scaling points, 484 matrix cells, 12 tunings, global 9
    // once more and 21 easy edits: 2804 calls.
    std::vector<EngineCall> out;
    for (int32_t i = 0; i < 138; ++i)
        if (i != 3)
            out.push_back({Kind::Global, -1, i, 0, 0, p.getGlobal(i)});
    // Indices 138 to 156 are held per corner. They go out as Global calls too, with the corner in
    // the field that is -1 for a plain global.
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t i = 138; i <= 156; ++i)
            out.push_back({Kind::Global, c, i, 0, 0, p.getSound(i, c)});
    for (int32_t row = 0; row <= 32; ++row)
        for (int32_t pos = 0; pos <= 8; ++pos)
            out.push_back({Kind::Operator, -1, row, pos, 0, p.getOperator(row, pos)});
    // Row 34 is not among the corner rows and gets no call. The corner is the outermost loop here,
    // while for the matrix it is the innermost.
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t row : {33, 35, 36, 37})
            for (int32_t pos = 0; pos <= 8; ++pos)
                out.push_back({Kind::Operator, c, row, pos, 0, p.getOperatorCorner(row, pos, c)});
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t pos = 0; pos <= 8; ++pos)
            for (int32_t b = 0; b < 32; ++b)
                out.push_back({Kind::Envelope, k, pos, b, 0, p.getEnvelopePoint(k, pos, b)});
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t pos = 0; pos <= 7; ++pos)
            for (int32_t b = 0; b < 32; ++b)
                out.push_back({Kind::KeyScaling, k, pos, b, 0, p.getKeyScalingPoint(k, pos, b)});
    // The recorded order is corner, source, destination, whereas getFMCell takes source,
    // destination, corner; a mix-up would still compile.
    for (int32_t s = 0; s <= 10; ++s)
        for (int32_t d = 0; d <= 10; ++d)
            for (int32_t c = 0; c < 4; ++c)
                out.push_back({Kind::Matrix, c, s, d, 0, p.getFMCell(s, d, c)});
    for (int32_t n = 0; n < 12; ++n)
        out.push_back({Kind::Microtuning, n, 0, 0, 0, p.getMicrotuning(n)});
    // Global 9 already went out in the first loop and is expected a second time here, between the
    // tunings and the easy edits.
    out.push_back({Kind::Global, -1, 9, 0, 0, p.getGlobal(9)});
    for (int32_t e = 1; e <= 21; ++e)
        out.push_back({Kind::EasyEdit, e, 0, 0, 0, p.getEasyEdit(e)});
    return out;
}

// Writes a program to memory and returns a copy of the bytes, so the result outlives the stream.
// Only the bytes up to the write position are taken, which gives the vector the exact length of
// the written program.
std::vector<uint8_t> streamOf(const OrvProgram& p)
{
    MemoryStream out;
    out.memoryStorage().open(IStorage::ModeReadWrite, 0, 4096);
    EXPECT_TRUE(p.write(out));
    const uint8_t* d = out.memoryStorage().data();
    return std::vector<uint8_t>(d, d + out.memoryStorage().position());
}

TEST_F(EditBufferTest, ApplyToEngineMakesEveryUpdaterCallInOrder)
{
    OrvEditBuffer& eb = make();
    eb.setGlobal(9, 5.0f, false);
    eb.setMicrotuning(2, 30.0f, false);
    eb.setFMMatrixCell(1, 3, 9, -40.0f, false);
    eb.setEasyEdit(21, 7.0f, false);
    // The setters above have already pushed their values; without this clear those calls would
    // stand in front of the apply in the comparison.
    owner.audio.calls.clear();

    eb.applyToEngine();
    // The expectation is read back from the buffer itself, so this checks which parameters go out
    // and in what order, not what values they ought to hold.
    EXPECT_EQ(owner.audio.calls, expectedApply(eb));
    EXPECT_EQ(owner.midi.dumps, std::vector<int32_t>{0});
    // Edits made while applyingAll is set are not counted as changes to the sound, so it has to be
    // clear again once the apply is done.
    EXPECT_FALSE(eb.applyingAll.get());
    for (const EngineCall& c : owner.audio.calls)
        EXPECT_FALSE(c.kind == Kind::Global && c.b == 3) << "the voice count is the instrument's";
}

TEST_F(EditBufferTest, AssignAppliesTheSourceAndStartsAfresh)
{
    OrvEditBuffer& eb = make();
    eb.setGlobal(20, 0.9f, false);
    // Entry 4 is put into group 1 so that the check of the table after the assign sees a real
    // reset.
    eb.setLinkEntry(4, 1);
    eb.setAllChangeFlags(false);
    OrvProgram source;
    source.setGlobal(20, 0.3f, false);
    source.setSound(140, 2, 44.0f, false);
    owner.audio.calls.clear();
    // The first edit above can take a snapshot of its own; the list is emptied so that the last
    // check speaks for the assign alone.
    owner.snapshots.clear();

    eb.assign(source);
    EXPECT_EQ(eb.getGlobal(20), 0.3f);
    std::vector<EngineCall> expected = expectedApply(eb);
    // The Reset comes after the complete apply, not before it.
    expected.push_back({Kind::Reset});
    EXPECT_EQ(owner.audio.calls, expected);
    EXPECT_EQ(owner.arp->setDataCalls, 1);
    // After an assign each position is alone in the group of its own number, so entry 4 goes from
    // 1 to 4. After construction the entries are -1 instead.
    for (int32_t i = 0; i < OrvProgram::kLinkTableSize; ++i)
        EXPECT_EQ(eb.linkTable[i], i);
    EXPECT_FALSE(eb.isModified());
    EXPECT_FALSE(eb.modified.get());
    // Neither program had global 77 set here and its flag was cleared above, so only a wholesale
    // marking by the assign can have raised it.
    EXPECT_TRUE(eb.isGlobalChanged(77));
    EXPECT_TRUE(eb.peakEQRefresh.get());
    EXPECT_TRUE(owner.snapshots.empty());
}

// The edit corner follows globals 132 (x) and 133 (y) of the program just read. A coordinate
// counts as high only above 0.5. Low y gives corner 0 or 1 for low or high x, and high y gives 3
// or 2. So 0.7, 0.9 is corner 2, while exactly 0.5, 0.5 is corner 0.
TEST_F(EditBufferTest, ReadFollowsTheMorphPositionAndApplies)
{
    OrvEditBuffer& eb = make();
    struct Case {
        float x, y;
        int32_t startCorner, corner;
    } cases[] = {
        {0.7f, 0.2f, 0, 1}, {0.5f, 0.2f, 2, 0}, {0.7f, 0.9f, 2, 2}, {0.1f, 0.6f, 0, 3}, {0.5f, 0.5f, 0, 0},
    };
    for (const Case& c : cases) {
        OrvProgram source;
        source.setGlobal(132, c.x, false);
        source.setGlobal(133, c.y, false);
        source.linkTable[2] = 3;
        source.linkTable[5] = 3;
        std::vector<uint8_t> bytes = streamOf(source);

        // Three of the five cases start in a corner other than the expected one, so a read that
        // left editCorner alone would fail them.
        eb.editCorner = c.startCorner;
        eb.setAllChangeFlags(false);
        owner.audio.calls.clear();
        MemoryStream in;
        in.memoryStorage().openExternal(IStorage::ModeRead, bytes.data(), bytes.size());
        ASSERT_TRUE(eb.read(in));
        EXPECT_EQ(eb.editCorner, c.corner) << c.x << "," << c.y;
        EXPECT_TRUE(eb.soundRefresh.get() && eb.filterPlotRefresh.get());
        EXPECT_EQ(owner.audio.calls, expectedApply(eb));
        // The link table travels in the stream and survives the read; an assign would have turned
        // entry 5 into 5.
        EXPECT_EQ(eb.linkTable[5], 3);
    }
}

TEST_F(EditBufferTest, MorphPadMovesTheEditCorner)
{
    OrvEditBuffer& eb = make();
    eb.setGlobal(133, 0.2f, false);
    struct Case {
        float x;
        int32_t corner;
        bool plotsRefreshed;
    } cases[] = {{0.7f, 1, true}, {0.8f, 1, false}, {0.5f, 0, true}, {0.3f, 0, false}};
    // With y at 0.2 the corner depends on x alone, and the plots refresh only when it changes: 0.7
    // moves from corner 0 to 1, 0.8 stays there, 0.5 goes back to 0 and 0.3 stays. The sound
    // refresh comes with each move.
    for (const Case& c : cases) {
        eb.setAllChangeFlags(false);
        ASSERT_TRUE(eb.setGlobal(132, c.x, false));
        EXPECT_EQ(eb.editCorner, c.corner) << c.x;
        EXPECT_TRUE(eb.soundRefresh.get());
        EXPECT_EQ(eb.filterPlotRefresh.get(), c.plotsRefreshed) << c.x;
        EXPECT_EQ(eb.saturationPlotRefresh.get(), c.plotsRefreshed) << c.x;
    }
    // x is still 0.3 from the last case, so raising y past 0.5 leads from corner 0 to corner 3.
    eb.setGlobal(133, 0.6f, false);
    EXPECT_EQ(eb.editCorner, 3);
}

TEST_F(EditBufferTest, FailedReadStillAppliesAndKeepsTheProgram)
{
    OrvEditBuffer& eb = make();
    eb.setGlobal(20, 0.6f, false);
    eb.setLinkEntry(1, 2);
    std::vector<uint8_t> bytes = streamOf(eb);
    bytes.resize(bytes.size() / 2);
    // The stream holds 0.6 for global 20 and the buffer now holds 0.4. A read that stored values
    // before it noticed the short data would leave 0.6 behind.
    eb.setGlobal(20, 0.4f, false);
    owner.audio.calls.clear();
    MemoryStream in;
    in.memoryStorage().openExternal(IStorage::ModeRead, bytes.data(), bytes.size());
    EXPECT_FALSE(eb.read(in));
    EXPECT_EQ(eb.getGlobal(20), 0.4f);
    EXPECT_EQ(eb.linkTable[1], 2);
    EXPECT_TRUE(eb.isModified());
    EXPECT_EQ(owner.audio.calls, expectedApply(eb));
}

TEST_F(EditBufferTest, WriteTakesTheArpeggiatorPatternFirst)
{
    OrvEditBuffer& eb = make();
    MemoryStream out;
    out.memoryStorage().open(IStorage::ModeReadWrite, 0, 4096);
    EXPECT_TRUE(eb.write(out));
    EXPECT_EQ(owner.arp->getDataCalls, 1);
}

TEST_F(EditBufferTest, InitSoundCompletesThroughTheSettersAndApplies)
{
    OrvEditBuffer& eb = make();
    eb.setGlobal(132, 0.9f, false);
    eb.editCorner = 1;
    owner.audio.calls.clear();
    eb.initSound();
    EXPECT_EQ(eb.cornerNames[0], u"default");
    EXPECT_EQ(eb.editCorner, 0);
    EXPECT_EQ(eb.getGlobal(132), 0.0f);
    // The completion's changes were pushed one by one before the whole apply.
    const auto& calls = owner.audio.calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), EngineCall{Kind::Reset});
    // The recording ends with the whole apply and one Reset. Stepping back over the Reset and then
    // over the length of the apply isolates the apply, with the completion's own pushes left in
    // front of it.
    std::vector<EngineCall> tail(calls.end() - 1 - static_cast<long>(expectedApply(eb).size()), calls.end() - 1);
    EXPECT_EQ(tail, expectedApply(eb));
    // Index 156 in corner 2 stands for the completion's pushes. The search must stop before the
    // tail, because the apply pushes the same parameter again and would satisfy it.
    EXPECT_NE(std::find(calls.begin(), calls.end() - 1 - tail.size(), EngineCall{Kind::Global, 2, 156, 0, 0, 100.0f}),
              calls.end() - 1 - tail.size());
    // An init counts as an edit of the sound, unlike an assign, which leaves the buffer
    // unmodified.
    EXPECT_TRUE(eb.isModified());
}

TEST_F(EditBufferTest, ImportConvertsCompletesAndApplies)
{
    OrvEditBuffer& eb = make();
    // The importer's result is handed through to the caller, but a failed import is completed and
    // applied just like a successful one.
    for (bool result : {true, false}) {
        owner.veyResult = result;
        owner.audio.calls.clear();
        MemoryStream in;
        EXPECT_EQ(eb.importVeyProgram(in, 0), result);
        EXPECT_EQ(eb.getGlobal(20), 0.25f);
        EXPECT_EQ(eb.cornerNames[3], u"default");
        const auto expected = expectedApply(eb);
        // This guard keeps the iterator arithmetic below from stepping in front of the first call.
        ASSERT_GE(owner.audio.calls.size(), expected.size());
        // Comparing from the end ignores pushes made before the apply. No Reset follows here, in
        // contrast to initSound.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), owner.audio.calls.end() - expected.size()));
    }
}

TEST_F(EditBufferTest, MorphStateIsRecomputedOnlyWhenDirty)
{
    OrvEditBuffer& eb = make();
    eb.updateMorphState();
    EXPECT_FALSE(eb.cornersDifferent.get());
    eb.setSound(140, 3, 77.0f, false);
    // Cleared by hand, so that the true value seen after the update can only come from a
    // recomputation.
    eb.cornersDifferent.clear();
    EXPECT_TRUE(eb.morphStateDirty.get());
    eb.updateMorphState();
    EXPECT_TRUE(eb.cornersDifferent.get());
    EXPECT_FALSE(eb.morphStateDirty.get());
    // Not dirty: the cached answer stays, even though corners now agree.
    eb.sound[140 - 138][3] = eb.sound[140 - 138][0];
    eb.updateMorphState();
    EXPECT_TRUE(eb.cornersDifferent.get());

    // A NaN position must still give a usable corner index; it is treated like an x that is not
    // above 0.5.
    eb.setGlobal(132, std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ(eb.editCorner, 0);
}

TEST_F(EditBufferTest, ChangeFlagTables)
{
    OrvEditBuffer& eb = make();
    eb.setAllChangeFlags(false);
    EXPECT_FALSE(eb.isGlobalChanged(5) || eb.keyScalingChanged[2][7][31].get() || eb.controllerChanged[7].get());
    // markAllChanged raises the refresh flags but leaves the flags of single parameters alone, as
    // global 5 shows; setAllChangeFlags(true) raises those as well.
    eb.markAllChanged();
    EXPECT_TRUE(eb.soundRefresh.get() && eb.peakEQRefresh.get() && eb.modulationRefresh.get());
    EXPECT_FALSE(eb.isGlobalChanged(5));
    // take() returns the flag and clears it in one step, so a refresh is handed out once.
    EXPECT_TRUE(eb.soundRefresh.take());
    EXPECT_FALSE(eb.soundRefresh.get());

    eb.setOperatorCornerChanged(37, 8, 3, true);
    EXPECT_TRUE(eb.isOperatorCornerChanged(37, 8, 3));
    EXPECT_TRUE(eb.morphStateDirty.get());
    EXPECT_FALSE(eb.isOperatorCornerChanged(32, 0, 0));   // not a corner row
    // Row 33 is a corner row, but positions end at 8. A query outside the table answers false.
    EXPECT_FALSE(eb.isOperatorCornerChanged(33, 9, 0));
    eb.setGlobalChanged(200, true);                        // ignored
    eb.setGlobalChanged(137, true);
    EXPECT_TRUE(eb.isGlobalChanged(137));
    EXPECT_FALSE(eb.isGlobalChanged(-1));
    eb.setAllChangeFlags(true);
    // These are the last elements of their tables, which a fill stopping one short would leave
    // clear.
    EXPECT_TRUE(eb.fmCellChanged[10][10][3].get() && eb.envelopeChanged[2][8][31].get() && eb.microtuningChanged[11].get());
}

// --- envelope links -----------------------------------------------------------------

TEST_F(EditBufferTest, FindFreeLinkGroup)
{
    // An entry of -1 means the position is in no group. The lowest unused group from 0 to 3 is
    // returned, or -1 when those four are taken: the first case uses 0, 1, 2 and 3 and gets -1
    // although 4 is unused. The last case uses 1 to 8, so 0 is free.
    OrvEditBuffer& eb = make();
    struct Case {
        std::array<int32_t, 9> entries;
        int32_t free;
    } cases[] = {
        {{0, 1, 2, -1, -1, 3, -1, -1, -1}, -1},
        {{-1, -1, -1, -1, -1, -1, -1, -1, -1}, 0},
        {{0, 0, 2, -1, 1, -1, -1, -1, -1}, 3},
        {{1, 2, 3, 4, 5, 6, 7, 8, -1}, 0},
    };
    for (const Case& c : cases) {
        for (int32_t i = 0; i < 9; ++i)
            eb.setLinkEntry(i, c.entries[i]);
        EXPECT_EQ(eb.findFreeLinkGroup(), c.free);
    }
}

TEST_F(EditBufferTest, LinkingCopiesLoopPointsAndTheEnvelope)
{
    OrvEditBuffer& eb = make();
    for (int32_t b = 0; b < 32; ++b) {
        eb.setEnvelopePoint(0, 0, b, 10.0f + b, false);
        eb.setEnvelopePoint(1, 0, b, 0.01f * b, false);
        eb.setEnvelopePoint(2, 0, b, 0.2f, false);
    }
    eb.setOperator(1, 0, 6.0f, false);
    eb.setOperator(2, 0, 4.0f, false);
    eb.setOperator(3, 0, 9.0f, false);
    owner.audio.calls.clear();

    eb.linkOperatorEnvelope(0, 3);
    for (int32_t row : {1, 2, 3})
        EXPECT_EQ(eb.getOperator(row, 3), eb.getOperator(row, 0));
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t b = 0; b < 32; ++b)
            EXPECT_EQ(eb.getEnvelopePoint(k, 3, b), eb.getEnvelopePoint(k, 0, b));
    // The three rows are pushed in the order 2, 1, 3, not in row order.
    const auto ops = owner.audio.of(Kind::Operator);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].b, 2);  // loop start, loop end, last breakpoint
    EXPECT_EQ(ops[1].b, 1);
    EXPECT_EQ(ops[2].b, 3);
    EXPECT_EQ(owner.audio.of(Kind::Envelope).size(), 96u);

    owner.audio.calls.clear();
    eb.setOperator(1, 5, 2.0f, false);
    // Linking a position to itself copies nothing. The setOperator call above records only an
    // Operator push, so it does not disturb the envelope count.
    eb.linkOperatorEnvelope(5, 5);
    EXPECT_EQ(owner.audio.of(Kind::Envelope).size(), 0u);
}

TEST_F(EditBufferTest, LinkedChangesReachEachLinkedOperatorOnce)
{
    OrvEditBuffer& eb = make();
    eb.setLinkEntry(0, 2);   // A
    eb.setLinkEntry(1, 2);   // B
    eb.setLinkEntry(2, 2);   // C
    eb.setLinkEntry(3, 1);   // D, another group
    owner.audio.calls.clear();

    ASSERT_TRUE(eb.setEnvelopePoint(1, 0, 4, 0.75f, false));
    // Counts pushes per position. Comparing the whole map checks both that each linked position
    // got exactly one push and that no other position got any.
    std::map<int32_t, int32_t> perPosition;
    for (const EngineCall& c : owner.audio.of(Kind::Envelope))
        ++perPosition[c.b];
    EXPECT_EQ(perPosition, (std::map<int32_t, int32_t>{{0, 1}, {1, 1}, {2, 1}}));
    for (int32_t p : {0, 1, 2})
        EXPECT_EQ(eb.getEnvelopePoint(1, p, 4), 0.75f);
    EXPECT_NE(eb.getEnvelopePoint(1, 3, 4), 0.75f);

    owner.audio.calls.clear();
    ASSERT_TRUE(eb.setOperator(3, 1, 7.0f, false));   // last breakpoint from B
    perPosition.clear();
    for (const EngineCall& c : owner.audio.of(Kind::Operator))
        ++perPosition[c.c];
    EXPECT_EQ(perPosition, (std::map<int32_t, int32_t>{{0, 1}, {1, 1}, {2, 1}}));

    // A value that never compares equal still reaches each linked position
    // once, instead of bouncing between them.
    owner.audio.calls.clear();
    // NaN differs even from itself, so a setter's test for an unchanged value cannot end the
    // passing on from one linked position to the next.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(eb.setEnvelopePoint(2, 1, 9, nan, false));
    EXPECT_TRUE(eb.setOperator(2, 2, nan, false));
    EXPECT_EQ(owner.audio.of(Kind::Envelope).size(), 3u);
    EXPECT_EQ(owner.audio.of(Kind::Operator).size(), 3u);
    for (int32_t p : {0, 1, 2})
        EXPECT_TRUE(std::isnan(eb.getEnvelopePoint(2, p, 9)));

    // Other rows are not shared.
    owner.audio.calls.clear();
    ASSERT_TRUE(eb.setOperator(12, 0, 5.0f, false));
    EXPECT_EQ(owner.audio.of(Kind::Operator).size(), 1u);
}

// --- bridges -------------------------------------------------------------------------

TEST_F(EditBufferTest, DelaySettingsTakeGlobals111To122)
{
    OrvEditBuffer& eb = make();
    // Each value echoes its index, 11 for global 111 up to 20 for global 120, so a field filled
    // from the wrong global shows up by its number.
    const float floats[] = {11, 12, 13, 14, 15, 16};
    for (int32_t i = 0; i < 6; ++i)
        eb.setGlobal(111 + i, floats[i], false);
    eb.setGlobal(117, 1.0f, false);
    eb.setGlobal(118, 1.0f, false);
    eb.setGlobal(119, 19.0f, false);
    eb.setGlobal(120, 20.0f, false);
    eb.setGlobal(121, 0.0f, false);
    eb.setGlobal(122, 1.0f, false);
    eb.pushDelaySettings();
    const OrvDelaySettings& d = owner.audio.delay;
    EXPECT_EQ(d.delayTime, 11.0f);
    EXPECT_EQ(d.diffusion, 12.0f);
    EXPECT_EQ(d.modulationDepth, 13.0f);
    EXPECT_EQ(d.feedback, 14.0f);
    EXPECT_EQ(d.highCut, 15.0f);
    EXPECT_EQ(d.lowCut, 16.0f);
    EXPECT_EQ(d.dryWet, 19.0f);
    EXPECT_EQ(d.modulationRate, 20.0f);
    EXPECT_EQ(d.invert, 1);
    EXPECT_EQ(d.on, 1);
    EXPECT_EQ(d.syncDelays, 0);
    EXPECT_EQ(d.midiTempoSync, 1);
}

TEST_F(EditBufferTest, BridgesForwardToTheEngineAndHost)
{
    OrvEditBuffer& eb = make();
    int32_t a[4] = {-1, -1, -1, -1}, b[4] = {-1, -1, -1, -1};
    eb.getSaturationCurve(a, 4, 10);
    eb.getFilterResponse(a, 4, 10);
    eb.getWaveformCurve(a, 3, 4, 10, 1, 0);
    eb.getPeakEQCurve(a, 4, 10);
    eb.getShelfEQCurve(a, 4, 10);
    eb.analyseSpectrumAndWave(a, 4, 10, b, 3, 10, 16, 2048);
    // Six bridge calls give seven counted plots, so the two are not one to one; the analysis call
    // is the one with two output arrays.
    EXPECT_EQ(owner.audio.plotCalls, 7);
    EXPECT_EQ(b[2], 2);
    // b has four elements but a width of 3 was passed; the -1 left in the last one shows that
    // nothing was written past that width.
    EXPECT_EQ(b[3], -1);
    eb.callHostUpdate();
    EXPECT_EQ(owner.host.updates, 1);
}

// --- read-back of morphed values ----------------------------------------------------------

TEST(MorphValues, SoundParametersFromEngineValues)
{
    // The table runs from engine value to parameter value, so 0.5 for index 139 reads back as 50.
    // Only 138 to 156 are converted; the neighbours 137 and 157 give 0 whatever the engine value.
    struct Case {
        int32_t index;
        float e, value;
    } cases[] = {
        {138, 0.3f, 0.3f},         {139, 0.5f, 50.0f},         {142, 0.5f, 25.0f},   {143, 30.0f, 6.0f},
        {144, 1.0f, 3.9863136f},   {145, 2.0f, 3.9863136f},    {146, 0.99f, 100.0f}, {147, 0.0f, 0.0f},
        {148, 5.0f, 27.272727f},   {150, 0.9f, 3.0f},          {151, 0.0f, 50.0f},   {152, 10.0f, 100.0f},
        {153, -3.0f, 10.0f},       {154, 0.25f, 25.0f},        {155, 0.7f, 0.7f},    {156, 1.0f, 100.0f},
        {137, 5.0f, 0.0f},         {157, 5.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(globalValueFromMorph(c.index, c.e), c.value, 1e-3f) << c.index;
    // Above 0.99 the square root has nothing left to take.
    for (int32_t index : {146, 147, 149})
        for (float e : {0.995f, 1.0f, 3.0f}) {
            // A root of a negative number would be NaN, so engine values past 0.99 have to be
            // limited first and then give exactly 100.
            EXPECT_FALSE(std::isnan(globalValueFromMorph(index, e))) << index << " " << e;
            EXPECT_EQ(globalValueFromMorph(index, e), 100.0f);
        }
}

TEST(MorphValues, MatrixCellsFromEngineValues)
{
    // Pan cells are linear around 0.5: 0.75 gives 50, and 0 would give -100 but stops at the lower
    // limit of -99. The other cells follow a square root, so 0.25 gives 50. Out or pan as a
    // source, the cells 6->6 and 7->7, and a source of 11 give 0.
    struct Case {
        int32_t source, destination;
        float e, value;
    } cases[] = {
        {0, kMatrixPan, 0.5f, 0.0f}, {0, kMatrixPan, 1.0f, 100.0f}, {0, kMatrixPan, 0.0f, -99.0f},
        {3, kMatrixPan, 0.75f, 50.0f}, {1, 2, 0.25f, 50.0f},        {kMatrixIn, kMatrixOut, 1.0f, 100.0f},
        {kMatrixOut, 0, 1.0f, 0.0f}, {kMatrixPan, 0, 1.0f, 0.0f},   {6, 6, 1.0f, 0.0f},
        {7, 7, 1.0f, 0.0f},          {6, 7, 1.0f, 100.0f},          {11, 0, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fmValueFromMorph(c.source, c.destination, c.e), c.value, 1e-4f) << c.source << "->" << c.destination;
}

} // namespace
