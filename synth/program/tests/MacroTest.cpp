// Page macros: what each one copies from a program and back into the edit
// buffer, and their stream forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "OrvMacros.h"
#include "StreamFakes.h"

namespace {

// Takes the macro by non-const reference because write() changes it: a successful write clears the
// modified flag.
template <typename Macro>
std::string written(Macro& macro)
{
    ByteWriter w;
    EXPECT_TRUE(macro.write(*w));
    return w.bytes();
}

TEST(MacroStreamTest, InitMacrosHaveTheirStreamSizes)
{
    OrvEnvelopeMacro envelope;
    OrvFMMatrixMacro matrix;
    OrvMicrotuneMacro microtune;
    OrvEffectMacro effects;
    EXPECT_EQ(written(envelope).size(), 424u);
    // 161 bytes are the header (4 + 16), the name (4 + 4), two dimension bytes, 121 cells, the
    // operator count, eight switches and the input switch. A longer name adds its extra bytes to
    // the total.
    EXPECT_EQ(written(matrix).size(), 161u);
    EXPECT_EQ(written(microtune).size(), 42u);
    // 381 bytes are the header (4 + 17), the name (4 + 4) and 88 floats: 87 effect values and the
    // effects amount.
    EXPECT_EQ(written(effects).size(), 381u);
    // Header text with its length first, then the name.
    const std::string bytes = written(matrix);
    EXPECT_EQ(bytes.substr(0, 20), std::string("\x10\0\0\0FMMatrixMacro V2", 20));
    EXPECT_EQ(bytes.substr(20, 8), std::string("\x04\0\0\0init", 8));
}

TEST(MacroStreamTest, NamesTravelAsUtf8AndReadingClearsModified)
{
    OrvEnvelopeMacro a;
    a.points[1][31] = 0.5f;
    a.lastBreakpoint = 7.0f;
    a.setName(u"Bäss");
    EXPECT_TRUE(a.isModified());
    ByteWriter w;
    ASSERT_TRUE(a.write(*w));
    EXPECT_FALSE(a.isModified());
    // The name is UTF-16 in memory and UTF-8 in the stream, so its four characters take five
    // bytes.
    EXPECT_NE(w.bytes().find("B\xC3\xA4ss"), std::string::npos);

    OrvEnvelopeMacro b;
    // The rename leaves b modified beforehand, so the check after reading proves that read()
    // clears the flag and doesn't merely leave it as it was.
    b.setName(u"other");
    ByteReader r(w.bytes());
    ASSERT_TRUE(b.read(*r));
    EXPECT_EQ(b.name, u"Bäss");
    EXPECT_FALSE(b.isModified());
    EXPECT_EQ(b.points[1][31], 0.5f);
    EXPECT_EQ(b.lastBreakpoint, 7.0f);
    // Renaming a freshly read macro to its own name changes nothing.
    b.setName(u"Bäss");
    EXPECT_FALSE(b.isModified());
    // A null name is taken as an empty one. It differs from the current name, so it counts as a
    // change.
    b.setName(nullptr);
    EXPECT_EQ(b.name, u"");
    EXPECT_TRUE(b.isModified());
}

TEST(MacroStreamTest, MatrixRoundTripAndVersionOneKeepsLaterOperatorSwitches)
{
    OrvFMMatrixMacro a;
    for (int r = 0; r < kMatrixSize; ++r)
        for (int c = 0; c < kMatrixSize; ++c) a.cells[r][c] = static_cast<int8_t>(r * 11 + c - 60);
    for (int i = 0; i < 8; ++i) a.operatorOn[i] = 1;
    a.inputOn = 1;
    OrvFMMatrixMacro b;
    ByteReader r(written(a));
    ASSERT_TRUE(b.read(*r));
    EXPECT_EQ(std::memcmp(a.cells, b.cells, sizeof a.cells), 0);
    EXPECT_EQ(std::memcmp(a.operatorOn, b.operatorOn, sizeof a.operatorOn), 0);
    EXPECT_EQ(b.inputOn, 1);

    // Version 1: 121 cells, the switches of A, B and C, the input switch.
    ByteWriter v1;
    // Version 1 has no dimension bytes and no operator count, so the reader has to know the fixed
    // 121 and 3 from the header alone.
    v1->writeString("FMMatrixMacro V1");
    v1->writeString("old");
    for (int i = 0; i < 121; ++i) v1->writeUInt8(static_cast<uint8_t>(i));
    for (int i = 0; i < 3; ++i) v1->writeUInt8(0);
    v1->writeUInt8(0);
    ByteReader r1(v1.bytes());
    // b is reused on purpose: its eight switches are on from the first read. The three stored
    // zeros turn off A, B and C, and the other five must keep their 1 because this version says
    // nothing about them.
    ASSERT_TRUE(b.read(*r1));
    EXPECT_EQ(b.name, u"old");
    EXPECT_EQ(b.cells[10][10], 120);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b.operatorOn[i], 0) << i;
    for (int i = 3; i < 8; ++i) EXPECT_EQ(b.operatorOn[i], 1) << i;
    EXPECT_EQ(b.inputOn, 0);
}

TEST(MacroStreamTest, MatrixVersionTwoDropsSurplusRowsAndOperatorsInStep)
{
    ByteWriter w;
    w->writeString("FMMatrixMacro V2");
    w->writeString("big");
    // The stream declares 12 by 12 cells and nine operators, more than the macro holds. The
    // surplus has to be read and discarded, not left in the stream, or what follows would be read
    // from the wrong place.
    w->writeUInt8(12);
    w->writeUInt8(12);
    for (int i = 0; i < 144; ++i) w->writeUInt8(static_cast<uint8_t>(i));
    w->writeUInt8(9);
    for (int i = 0; i < 9; ++i) w->writeUInt8(static_cast<uint8_t>(i + 1));
    w->writeUInt8(1);
    OrvFMMatrixMacro m;
    ByteReader r(w.bytes());
    ASSERT_TRUE(m.read(*r));
    EXPECT_EQ(m.cells[0][10], 10);
    EXPECT_EQ(m.cells[1][0], 12);  // the twelfth column of row 0 was dropped
    // Switch values 1 to 8 are kept and the ninth is skipped. If it were left unread, the input
    // switch would come out as 9 and not 1.
    EXPECT_EQ(m.operatorOn[7], 8);
    EXPECT_EQ(m.inputOn, 1);
}

TEST(MacroStreamTest, EffectMacroOtherThanVersionTwoKeepsItsAmount)
{
    // The header is compared exactly, including case: "v2" is not version 2. An unknown header is
    // still no error; the 87 values are read and only the amount is left out.
    for (const char* header : {"OrvEffectmacro V1", "OrvEffectmacro v2", "Something"}) {
        ByteWriter w;
        w->writeString(header);
        w->writeString("fx");
        for (int i = 0; i < 87; ++i) w->writeFloat32(static_cast<float>(i));
        // Sits where version 2 keeps its amount, so a reader that wrongly took it would replace
        // the 0.25 set below.
        w->writeFloat32(99.0f);
        OrvEffectMacro m;
        m.effectsAmount = 0.25f;
        ByteReader r(w.bytes());
        ASSERT_TRUE(m.read(*r)) << header;
        EXPECT_EQ(m.effectsAmount, 0.25f) << header;
        EXPECT_EQ(m.values[11][11], 86.0f) << header;  // the last delay value
        // The values are stored row after row without gaps, and the first row takes five of them,
        // so the second starts with value 5.
        EXPECT_EQ(m.values[1][0], 5.0f) << header;
    }
}

TEST(MacroStreamTest, ArpeggiatorMacroWithAnotherHeaderReadsOnlyItsName)
{
    OrvArpeggiatorMacro a;
    a.pattern->numSteps = 16;
    a.setName(u"Run");
    std::string bytes = written(a);
    // Length and text of the header, length and text of the name, then the pattern's fixed size.
    EXPECT_EQ(bytes.size(), 4 + 22 + 4 + 3 + ZV::MIDIArpeggiator_Data::kStreamBytes);

    OrvArpeggiatorMacro b;
    ByteReader r(bytes);
    ASSERT_TRUE(b.read(*r));
    EXPECT_EQ(b.pattern->numSteps, 16);

    // Index 25 is the header's last character, after the 4 length bytes and 21 others. Unlike the
    // effect macro, this one fails on a foreign header, but the name has been taken over by then
    // and the pattern keeps its default of 8 steps.
    bytes[4 + 21] = '2';  // "OrvArpeggiatorMacro V2"
    OrvArpeggiatorMacro c;
    ByteReader r2(bytes);
    EXPECT_FALSE(c.read(*r2));
    EXPECT_EQ(c.name, u"Run");
    EXPECT_EQ(c.pattern->numSteps, 8);
}

TEST(MacroStreamTest, ResetClearsDataButTheArpeggiatorKeepsItsPattern)
{
    OrvMicrotuneMacro m;
    m.noteOffsets[5] = 9;
    m.stretchOctaves = 3;
    m.setName(u"x");
    // Restores the name and the values but doesn't touch the modified flag, which the rename above
    // had set.
    m.reset();
    EXPECT_EQ(m.name, u"init");
    EXPECT_EQ(m.noteOffsets[5], 0);
    EXPECT_EQ(m.stretchOctaves, 0);
    EXPECT_TRUE(m.isModified());  // reset leaves the flag alone

    OrvArpeggiatorMacro a;
    a.pattern->bpm = 90.0f;
    a.reset();
    EXPECT_EQ(a.pattern->bpm, 90.0f);

    // Newly built tables must count as unmodified; otherwise a run without stores would write
    // files.
    OrvMacroTables tables;
    EXPECT_FALSE(tables.envelope.anyModified());
    EXPECT_FALSE(tables.arpeggiator.anyModified());
    EXPECT_EQ(tables.effects[63].name, u"init");
    EXPECT_EQ(*tables.arpeggiator[0].pattern, ZV::MIDIArpeggiator_Data());
}

// ---------------------------------------------------------------------------
// Copies between programs and macros

class MacroCopyTest : public EditBufferTest {};

TEST_F(MacroCopyTest, MicrotuneValuesAreTruncatedTowardZero)
{
    OrvProgram program;
    program.microtuning[0] = 12;
    program.globals[10] = 2.0f;
    OrvMicrotuneMacro m;
    m.copyFromProgram(program);
    EXPECT_TRUE(m.isModified());
    EXPECT_EQ(m.noteOffsets[0], 12);
    EXPECT_EQ(m.stretchOctaves, 2);

    // Values taken from an FM-matrix program cell and a sound value.
    OrvFMMatrixMacro f;
    // A negative fraction tells truncation from the alternatives: -3.9 becomes -3, where rounding
    // or flooring would give -4. Likewise 12.7 below becomes 12 and not 13.
    program.sound[0][2] = -3.9f;        // input switch of corner 2
    program.operatorCornerRows[0][1][2] = 12.7f;
    f.copyFromProgram(2, program);
    EXPECT_EQ(f.inputOn, -3);
    EXPECT_EQ(f.operatorOn[1], 12);
}

TEST_F(MacroCopyTest, EnvelopeRecallReachesEngineAndEndsWithOneHostUpdate)
{
    OrvEditBuffer& eb = make();
    OrvProgram program;
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 32; ++b) program.envelopes[k][4][b] = program.getEnvelopePoint(k, 4, b);
    program.envelopes[0][4][3] = 250.0f;
    // The macro carries operator rows as well as breakpoints; row 2 is the loop start. Three
    // different values reveal rows that get mixed up.
    program.operatorRows[2][4] = 2.0f;
    program.operatorRows[1][4] = 5.0f;
    program.operatorRows[3][4] = 6.0f;
    OrvEnvelopeMacro m;
    m.copyFromProgram(4, program);
    EXPECT_EQ(m.points[0][3], 250.0f);
    EXPECT_EQ(m.loopStart, 2.0f);

    // Flags and the update counter are cleared after the setup, so that the checks below see the
    // effects of the recall alone.
    clearFlags();
    owner.host.updates = 0;
    m.copyToProgram(1, eb);  // recalled onto another operator
    EXPECT_EQ(eb.getEnvelopePoint(0, 1, 3), 250.0f);
    EXPECT_EQ(eb.getOperator(2, 1), 2.0f);
    EXPECT_EQ(eb.getOperator(1, 1), 5.0f);
    EXPECT_EQ(eb.getOperator(3, 1), 6.0f);
    // The macro holds 96 points, but a single engine call is expected: points that already match
    // the buffer are not sent again. The call names envelope 0, operator 1 and breakpoint 3.
    EXPECT_EQ(owner.audio.of(EngineCall::Envelope), (std::vector<EngineCall>{{EngineCall::Envelope, 0, 1, 3, 0, 250.0f}}));
    // The host gets one summary update at the end, with no report per parameter and no MIDI
    // output, however many values the recall touches.
    EXPECT_EQ(owner.host.updates, 1);
    EXPECT_TRUE(owner.host.changes.empty());
    EXPECT_TRUE(owner.midi.sent.empty());
}

TEST_F(MacroCopyTest, MatrixRecallWritesOneCorner)
{
    OrvEditBuffer& eb = make();
    OrvFMMatrixMacro m;
    m.cells[0][8] = 77;  // A to Out
    m.operatorOn[7] = 1;
    m.inputOn = 1;
    clearFlags();
    // The macro holds no corner of its own; the argument picks the target. Corner 2 is checked as
    // well, value and change flag, to show that neighbouring corners are left alone.
    m.copyToProgram(3, eb);
    EXPECT_EQ(eb.getFMCell(0, 8, 3), 77.0f);
    EXPECT_EQ(eb.getOperatorCorner(33, 7, 3), 1.0f);
    EXPECT_EQ(eb.getSound(138, 3), 1.0f);
    EXPECT_EQ(eb.getFMCell(0, 8, 2), 0.0f);
    EXPECT_TRUE(eb.fmCellChanged[0][8][3].get());
    EXPECT_FALSE(eb.fmCellChanged[0][8][2].get());
    for (const EngineCall& c : owner.audio.of(EngineCall::Matrix)) EXPECT_EQ(c.a, 3);
}

TEST_F(MacroCopyTest, EffectRecallSetsEveryEffectValueAndTheEqRefreshes)
{
    OrvEditBuffer& eb = make();
    OrvProgram program;
    program.globals[107] = 1.0f;  // the delay's tap-tempo trigger
    program.globals[122] = 1.0f;  // the last effect value
    // The effects amount is a sound value kept per corner, and the copy takes it from the
    // program's edit corner. Sound values are numbered from 138, hence the subtraction for direct
    // access to the array.
    program.editCorner = 1;
    program.sound[156 - 138][1] = 40.0f;
    OrvEffectMacro m;
    m.copyFromProgram(program);
    EXPECT_EQ(m.values[10][6], 1.0f);
    EXPECT_EQ(m.values[11][11], 1.0f);
    EXPECT_EQ(m.effectsAmount, 40.0f);

    // The recall goes to the edit buffer's own edit corner: the 40 taken from corner 1 has to
    // arrive in corner 2.
    eb.editCorner = 2;
    clearFlags();
    m.copyToProgram(eb);
    EXPECT_EQ(eb.getGlobal(122), 1.0f);
    EXPECT_EQ(eb.getSound(156, 2), 40.0f);
    // The tap-tempo trigger is set like any other value: it taps.
    ASSERT_NE(owner.tap, nullptr);
    EXPECT_EQ(owner.tap->taps, 1);
    // The recall has to raise both EQ refresh flags, which clearFlags() had just lowered.
    EXPECT_TRUE(eb.shelvingEQRefresh.get());
    EXPECT_TRUE(eb.peakEQRefresh.get());
}

TEST_F(MacroCopyTest, ArpeggiatorMacroGoesThroughThePatternHandOver)
{
    OrvEditBuffer& eb = make();
    OrvArpeggiatorMacro m;
    m.pattern->numSteps = 12;
    // The pattern goes to the arpeggiator through its hand-over call, made exactly once and with
    // mode 1.
    m.copyToProgram(eb);
    ASSERT_EQ(owner.arp->patternModes, std::vector<int32_t>{1});
    EXPECT_EQ(owner.arp->pattern.numSteps, 12);
    // In the other direction the pattern is fetched from the running arpeggiator, as the call
    // count shows, and the macro becomes modified as with the other copies.
    m.copyFromProgram(eb);
    EXPECT_EQ(owner.arp->getDataCalls, 1);
    EXPECT_TRUE(m.isModified());
}

}  // namespace
