/*
 * Exercises a program object through its getters, setters and a few public fields: the starting
 * sound, checked writes, the four morph corners, copying, completing an imported program, category
 * words and the default arpeggiator pattern. The tests build fresh programs and rely on the
 * constructor having already stored the starting sound. The last argument of a setter decides
 * whether the value passes through constrainValue before it is stored, and the result tells
 * whether stored data changed. Corner values are stored four times, and writeAllCorners makes one
 * write reach all four copies.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "OrvProgram.h"

namespace {

TEST(OrvProgramInitSound, GlobalsAndSoundValues) {
    OrvProgram p;
    // Two rows can't come from the parameter info. Index 131 has no info and would read 0.5 like 0
    // and 2, yet must be 1. Index 136 must be 0 although its range starts at 1, so filling the
    // defaults through clamped writes would turn it into 1.
    const std::pair<int32_t, float> globals[] = {
        {5, 20}, {13, 30}, {14, 1}, {17, 10}, {20, 1}, {21, 2}, {23, 0}, {28, 1}, {29, 2}, {31, 0},
        {111, 20}, {112, 0}, {113, 20}, {114, 0}, {115, 100}, {116, 0}, {131, 1},
        // Table defaults of the rest: unknown indices get 0.5.
        {0, 0.5f}, {2, 0.5f}, {22, 50}, {51, 0.4f}, {53, 0.6f}, {71, 1}, {78, 2}, {136, 0}, {37, 0.5f},
    };
    for (const auto& [index, value] : globals) EXPECT_FLOAT_EQ(p.getGlobal(index), value) << "global " << index;

    // Position k holds the value of parameter 138 + k, so 143 is the sixth entry, 50, and 156 the
    // last one, 0. The last differs from its table default of 50, so these values can't be derived
    // from the parameter info.
    const float sound[19] = {0, 100, 100, 0, 0, 50, 10, 0, 50, 50, 80, 50, 0, 90, 75, 0, 0, 0, 0};
    for (int32_t c = 0; c < kCornerCount; ++c)
        for (int32_t k = 0; k < kSoundCount; ++k) EXPECT_EQ(p.getSound(138 + k, c), sound[k]) << 138 + k;
    for (int32_t c = 0; c < kCornerCount; ++c) EXPECT_EQ(p.cornerNames[c], u"init sound");
}

TEST(OrvProgramInitSound, OperatorsEnvelopesCurvesAndMatrix) {
    OrvProgram p;
    for (int32_t c = 0; c < kCornerCount; ++c) {
        EXPECT_EQ(p.getFMCell(5, kMatrixOut, c), 80.0f);
        EXPECT_EQ(p.getOperatorCorner(33, 5, c), 1.0f);   // operator F on
        EXPECT_EQ(p.getOperatorCorner(34, 5, c), 80.0f);  // level 80
        EXPECT_EQ(p.getOperatorCorner(33, 0, c), 0.0f);
        EXPECT_EQ(p.getOperatorCorner(36, 3, c), 1.0f);
        EXPECT_EQ(p.getOperatorCorner(37, 3, c), 0.0f);
    }
    int nonZeroCells = 0;
    for (int32_t s = 0; s < kMatrixSize; ++s)
        for (int32_t d = 0; d < kMatrixSize; ++d)
            for (int32_t c = 0; c < kCornerCount; ++c) nonZeroCells += p.getFMCell(s, d, c) != 0.0f;
    // The count runs over sources, destinations and corners. The single route F to Out, present in
    // four corners, gives 4; any further route in the starting sound would raise it.
    EXPECT_EQ(nonZeroCells, 4);

    // Both rows start at the bottom of their ranges, 1 and 2, not at the table default of 31.
    for (int32_t op = 0; op < kOperatorPositions; ++op) {
        EXPECT_EQ(p.getOperator(1, op), 1.0f);
        EXPECT_EQ(p.getOperator(3, op), 2.0f);
    }
    // Position 8 is the one after the eight operators A to Z. The envelope calls below use the
    // same position for the pitch envelope, and its starting values differ from those of the
    // operators.
    EXPECT_EQ(p.getOperator(8, 8), 2.0f);
    EXPECT_EQ(p.getOperator(9, 8), -2.0f);
    EXPECT_EQ(p.getOperator(18, 8), 20.0f);
    EXPECT_EQ(p.getOperator(18, 0), 0.0f);

    // Envelopes: operators 1/500/1 ms at levels 1, 1, 0; the pitch envelope 100/500/500 at 0.
    EXPECT_EQ(p.getEnvelopePoint(0, 0, 0), 1.0f);
    // The first argument selects the kind of value: 0 is the time, 1 the level, 2 the curve. The
    // second is the operator position, the third the point.
    EXPECT_EQ(p.getEnvelopePoint(0, 0, 1), 500.0f);
    EXPECT_EQ(p.getEnvelopePoint(1, 7, 1), 1.0f);
    EXPECT_EQ(p.getEnvelopePoint(1, 7, 2), 0.0f);
    EXPECT_FLOAT_EQ(p.getEnvelopePoint(2, 4, 2), 0.9f);
    EXPECT_EQ(p.getEnvelopePoint(0, 8, 0), 100.0f);
    EXPECT_EQ(p.getEnvelopePoint(0, 8, 2), 500.0f);
    EXPECT_EQ(p.getEnvelopePoint(1, 8, 0), 0.0f);
    // Point 17 lies beyond the three points that shape the envelope, but still has to hold defined
    // values. Its time is 100, not the table default of 200.
    EXPECT_EQ(p.getEnvelopePoint(0, 3, 17), 100.0f);
    EXPECT_EQ(p.getEnvelopePoint(2, 3, 17), 0.5f);

    // Key scaling: 0, 60, 127 for A..X; 0, 127 with levels -60, 67 for Z.
    EXPECT_EQ(p.getKeyScalingPoint(0, 6, 1), 60.0f);
    EXPECT_EQ(p.getKeyScalingPoint(0, 6, 2), 127.0f);
    EXPECT_EQ(p.getKeyScalingPoint(0, 7, 1), 127.0f);
    EXPECT_EQ(p.getKeyScalingPoint(1, 7, 0), -60.0f);
    EXPECT_EQ(p.getKeyScalingPoint(1, 7, 1), 67.0f);
    EXPECT_EQ(p.getKeyScalingPoint(1, 0, 1), 0.0f);
    EXPECT_EQ(p.getKeyScalingPoint(2, 0, 9), 0.5f);
}

TEST(OrvProgramInitSound, LeavesInstrumentGlobalsLinksAndPattern) {
    OrvProgram p;
    // These writes go straight to the fields, so no clamping or change report is involved. Global
    // 5 and the edit corner are the counterparts to the kept values: they must return to 20 and 0,
    // which shows that initSound really ran.
    p.globals[3] = 16;
    p.globals[12] = 42;
    p.linkTable[2] = 5;
    p.arpeggiatorData->numSteps = 3;
    p.globals[5] = 77;
    p.editCorner = 2;
    p.initSound();
    EXPECT_EQ(p.getGlobal(3), 16.0f);
    EXPECT_EQ(p.getGlobal(12), 42.0f);
    EXPECT_EQ(p.linkTable[2], 5);
    EXPECT_EQ(p.arpeggiatorData->numSteps, 3);
    EXPECT_EQ(p.getGlobal(5), 20.0f);
    EXPECT_EQ(p.editCorner, 0);
}

TEST(OrvProgramSetters, ClampUsesTheParameterInfo) {
    OrvProgram p;
    EXPECT_TRUE(p.setGlobal(131, 7.25f, true));  // no info: stored unchanged
    EXPECT_EQ(p.getGlobal(131), 7.25f);
    // The result is about change, not about success: a valid write of the value already stored
    // returns false.
    EXPECT_FALSE(p.setGlobal(136, 0.0f, false));  // already 0
    // The comparison comes after clamping. The same 0 is raised to the minimum 1, which differs
    // from the stored 0, so this write counts as a change.
    EXPECT_TRUE(p.setGlobal(136, 0.0f, true));
    EXPECT_EQ(p.getGlobal(136), 1.0f);
    EXPECT_TRUE(p.setGlobal(5, 200.0f, false));  // no clamp: stored as given
    EXPECT_EQ(p.getGlobal(5), 200.0f);
    // This row is rounded to four decimals, and only the addressed corner is written while
    // writeAllCorners is off.
    EXPECT_TRUE(p.setOperatorCorner(36, 0, 1, 1.23456f, true));
    EXPECT_FLOAT_EQ(p.getOperatorCorner(36, 0, 1), 1.2346f);
    EXPECT_EQ(p.getOperatorCorner(36, 0, 0), 1.0f);
    // The level range depends on the position. The pitch envelope at 8 goes down to -1, so -5 is
    // stored as -1. Operator 2 stops at 0, which is already stored, so the same input reports no
    // change there.
    EXPECT_TRUE(p.setEnvelopePoint(1, 8, 3, -5.0f, true));
    EXPECT_EQ(p.getEnvelopePoint(1, 8, 3), -1.0f);
    EXPECT_FALSE(p.setEnvelopePoint(1, 2, 3, -5.0f, true));
    EXPECT_EQ(p.getEnvelopePoint(1, 2, 3), 0.0f);
}

TEST(OrvProgramSetters, ReportChangesIncludingNaN) {
    OrvProgram p;
    EXPECT_FALSE(p.setSound(143, 0, 50.0f, false));
    EXPECT_TRUE(p.setSound(143, 0, 51.0f, false));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An equality test decides about change, so writing NaN over NaN still reports one. Code that
    // reacts to the result must expect this repeat.
    EXPECT_TRUE(p.setEasyEdit(3, nan, false));
    EXPECT_TRUE(p.setEasyEdit(3, nan, false));  // NaN never equals itself
    EXPECT_TRUE(p.setEasyEdit(3, 1.0f, false));
}

TEST(OrvProgramSetters, ByteCellsRoundHalfToEven) {
    OrvProgram p;
    const std::pair<float, float> cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {2.6f, 3}, {127.4f, 127}};
    for (const auto& [in, stored] : cases) {
        p.setFMCell(0, 1, 0, in, false);
        EXPECT_EQ(p.getFMCell(0, 1, 0), stored) << in;
        p.setMicrotuning(4, in, false);
        EXPECT_EQ(p.getMicrotuning(4), stored) << in;
    }
    // Without clamp only the low eight bits are kept; with clamp the range holds.
    p.setFMCell(0, 1, 0, 300.0f, false);
    // The cell is a signed byte: 300 = 256 + 44 leaves 44.
    EXPECT_EQ(p.getFMCell(0, 1, 0), 44.0f);
    // Clamping has to come before the narrowing to a byte. In the other order 300 would become 44,
    // which lies inside the range and would be kept instead of 100.
    p.setFMCell(0, 1, 0, 300.0f, true);
    EXPECT_EQ(p.getFMCell(0, 1, 0), 100.0f);
    // The pan column has its own range, -99 to 100, whereas the ordinary cell above cannot go
    // below 0.
    p.setFMCell(0, kMatrixPan, 0, -300.0f, true);
    EXPECT_EQ(p.getFMCell(0, kMatrixPan, 0), -99.0f);
    // Values that are no number are stored as 0, never as an undefined conversion.
    p.setMicrotuning(4, std::numeric_limits<float>::infinity(), false);
    EXPECT_EQ(p.getMicrotuning(4), 0.0f);
}

TEST(OrvProgramSetters, WriteAllCornersWritesEveryCorner) {
    OrvProgram p;
    p.writeAllCorners = true;
    EXPECT_TRUE(p.setSound(143, 2, 70.0f, false));
    for (int32_t c = 0; c < kCornerCount; ++c) EXPECT_EQ(p.getSound(143, c), 70.0f);
    // Corner 1 was already set by the write to corner 2, so nothing changes and the result is
    // false.
    EXPECT_FALSE(p.setSound(143, 1, 70.0f, false));
    EXPECT_TRUE(p.setFMCell(2, 3, 0, 12.0f, false));
    EXPECT_TRUE(p.setOperatorCorner(35, 4, 3, 7.0f, false));
    for (int32_t c = 0; c < kCornerCount; ++c) {
        EXPECT_EQ(p.getFMCell(2, 3, c), 12.0f);
        EXPECT_EQ(p.getOperatorCorner(35, 4, c), 7.0f);
    }
    EXPECT_FALSE(p.cornersDiffer());
}

TEST(OrvProgramSetters, OutOfRangeIndicesWriteNothing) {
    OrvProgram p;
    // Globals end at 137 and sound parameters begin at 138. Each setter refuses the other's
    // neighbouring index, so a caller must choose the setter by index range.
    EXPECT_FALSE(p.setGlobal(138, 1.0f, false));
    EXPECT_FALSE(p.setGlobal(-1, 1.0f, false));
    EXPECT_FALSE(p.setSound(137, 0, 1.0f, false));
    EXPECT_FALSE(p.setSound(157, 0, 1.0f, false));
    EXPECT_FALSE(p.setSound(143, 4, 1.0f, false));
    // Rows 33 to 37 exist once per corner and are reached only through setOperatorCorner;
    // setOperator refuses them, and setOperatorCorner refuses 32 and 38 on either side.
    EXPECT_FALSE(p.setOperator(33, 0, 1.0f, false));
    EXPECT_FALSE(p.setOperator(0, 9, 1.0f, false));
    EXPECT_FALSE(p.setOperatorCorner(32, 0, 0, 1.0f, false));
    EXPECT_FALSE(p.setOperatorCorner(38, 0, 0, 1.0f, false));
    EXPECT_FALSE(p.setEnvelopePoint(3, 0, 0, 1.0f, false));
    EXPECT_FALSE(p.setEnvelopePoint(0, 0, 32, 1.0f, false));
    EXPECT_FALSE(p.setKeyScalingPoint(0, 0, -1, 1.0f, false));
    EXPECT_FALSE(p.setFMCell(11, 0, 0, 1.0f, false));
    EXPECT_FALSE(p.setFMCell(0, 0, -1, 1.0f, false));
    EXPECT_FALSE(p.setMicrotuning(12, 1.0f, false));
    EXPECT_FALSE(p.setEasyEdit(22, 1.0f, false));
    // A getter answers 0 for an index outside its range, which can't be told from a stored 0.
    // Likewise a setter's false means either refused or unchanged.
    EXPECT_EQ(p.getGlobal(500), 0.0f);
    EXPECT_EQ(p.getSound(143, 9), 0.0f);
    EXPECT_EQ(p.getEnvelopePoint(0, 0, 40), 0.0f);
    EXPECT_EQ(p.getFMCell(-1, 0, 0), 0.0f);
}

TEST(OrvProgramSetters, KeyScalingKeysStayIncreasing) {
    OrvProgram p;  // keys 0, 60, 127
    EXPECT_FALSE(p.setKeyScalingPoint(0, 0, 2, 50.0f, true));
    EXPECT_EQ(p.getKeyScalingPoint(0, 0, 2), 127.0f);  // the end point stays at the top
    // A clamped key must stay at least one below the next key: with 127 above it, 130 becomes 126.
    // The limit follows the current neighbour, so key 0 below is then held at 125, under the new
    // 126.
    EXPECT_TRUE(p.setKeyScalingPoint(0, 0, 1, 130.0f, true));
    EXPECT_EQ(p.getKeyScalingPoint(0, 0, 1), 126.0f);
    EXPECT_TRUE(p.setKeyScalingPoint(0, 0, 0, 126.0f, true));
    EXPECT_EQ(p.getKeyScalingPoint(0, 0, 0), 125.0f);
    // The raw write does not look at the neighbours, so the keys now read 125, 50, 127. Whoever
    // writes without clamp has to keep the order.
    EXPECT_TRUE(p.setKeyScalingPoint(0, 0, 1, 50.0f, false));  // without clamp: as given
    EXPECT_EQ(p.getKeyScalingPoint(0, 0, 1), 50.0f);
    // Other kinds only go through the range.
    EXPECT_FALSE(p.setKeyScalingPoint(1, 0, 1, 10.0f, true));
    EXPECT_EQ(p.getKeyScalingPoint(1, 0, 1), 0.0f);
    // Operator Z accepts levels from -80 to 80 with one decimal, so 10.04 becomes 10.0. Operator
    // A, written above, ends at 0, hence 10 was cut to the stored 0.
    EXPECT_TRUE(p.setKeyScalingPoint(1, 7, 1, 10.04f, true));
    EXPECT_FLOAT_EQ(p.getKeyScalingPoint(1, 7, 1), 10.0f);
}

// A derived program that replaces the constraint rule, as the edit buffer may.
class HalvingProgram : public OrvProgram {
public:
    // The address is ignored, so any clamped write is halved. A setter that bound to the base
    // version would store 9 in the matrix cell below instead of 4.
    bool constrainValue(const ParameterAddress&, float value, float& out) const override {
        out = value / 2;
        return true;
    }
};

TEST(OrvProgramSetters, ClampCallsTheVirtualConstraint) {
    HalvingProgram p;
    p.setGlobal(5, 40.0f, true);
    EXPECT_EQ(p.getGlobal(5), 20.0f);
    // The byte rounding runs after the constraint: 9 / 2 = 4.5, then 4.
    p.setFMCell(1, 2, 0, 9.0f, true);
    EXPECT_EQ(p.getFMCell(1, 2, 0), 4.0f);  // 4.5 to even
}

TEST(OrvProgramCorners, CornersDiffer) {
    OrvProgram p;
    EXPECT_FALSE(p.cornersDiffer());
    p.setOperatorCorner(34, 2, 3, 12.0f, false);  // output level is not compared
    EXPECT_FALSE(p.cornersDiffer());
    p.setOperatorCorner(36, 2, 3, 2.0f, false);
    EXPECT_TRUE(p.cornersDiffer());

    // A new program for each case, because one differing corner already makes the answer true and
    // would hide the next case.
    OrvProgram q;
    q.setSound(156, 1, 3.0f, false);
    EXPECT_TRUE(q.cornersDiffer());
    OrvProgram r;
    r.setFMCell(10, 9, 2, 3.0f, false);
    EXPECT_TRUE(r.cornersDiffer());
    OrvProgram n;
    // NaN is unequal to any number, so a single NaN corner counts as a difference.
    n.sound[5][2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(n.cornersDiffer());
}

TEST(OrvProgramAssign, CopiesTheSoundAndKeepsTheTargetsOwnMembers) {
    OrvProgram src;
    src.legacyTexts[1] = "old";
    src.legacyValue = 77;
    src.setGlobal(5, 33.0f, false);
    src.setGlobal(3, 12.0f, false);   // instrument globals are not copied
    src.setGlobal(12, 55.0f, false);
    src.setSound(150, 2, 9.0f, false);
    src.setOperator(16, 4, -12.0f, false);
    src.setOperatorCorner(34, 1, 0, 66.0f, false);  // output level is not copied
    src.setOperatorCorner(37, 1, 2, 25.0f, false);
    // Several writes use the last valid index, such as point 31, microtuning 11 and easy edit 21,
    // so a copy loop that stops one short is noticed.
    src.setEnvelopePoint(2, 8, 31, 0.25f, false);
    src.setKeyScalingPoint(1, 7, 3, -8.0f, false);
    src.setFMCell(3, 4, 1, 22.0f, false);
    src.setMicrotuning(11, -9.0f, false);
    src.setEasyEdit(21, 5.0f, false);
    src.arpeggiatorData->numSteps = 16;
    src.cornerNames[0] = u"source";
    src.linkTable[0] = 3;
    src.editCorner = 3;

    OrvProgram dst;
    dst.setGlobal(3, 4.0f, false);
    dst.linkTable[0] = 7;
    dst.assign(src);
    EXPECT_EQ(dst.legacyTexts[1], "old");
    EXPECT_EQ(dst.legacyValue, 77u);
    EXPECT_EQ(dst.getGlobal(5), 33.0f);
    EXPECT_EQ(dst.getGlobal(3), 4.0f);
    // 80 is the target's own starting value; the 55 of the source must not arrive.
    EXPECT_EQ(dst.getGlobal(12), 80.0f);
    EXPECT_EQ(dst.getSound(150, 2), 9.0f);
    EXPECT_EQ(dst.getSound(150, 1), 0.0f);
    EXPECT_EQ(dst.getOperator(16, 4), -12.0f);
    EXPECT_EQ(dst.getOperatorCorner(34, 1, 0), 0.0f);
    EXPECT_EQ(dst.getOperatorCorner(37, 1, 2), 25.0f);
    EXPECT_EQ(dst.getEnvelopePoint(2, 8, 31), 0.25f);
    EXPECT_EQ(dst.getKeyScalingPoint(1, 7, 3), -8.0f);
    EXPECT_EQ(dst.getFMCell(3, 4, 1), 22.0f);
    EXPECT_EQ(dst.getMicrotuning(11), -9.0f);
    EXPECT_EQ(dst.getEasyEdit(21), 5.0f);
    EXPECT_EQ(dst.arpeggiatorData->numSteps, 16);
    // The pattern is copied by content into the target's own object. With a shared pointer,
    // editing the pattern of one program would change the other.
    EXPECT_NE(dst.arpeggiatorData, src.arpeggiatorData);
    EXPECT_EQ(dst.cornerNames[0], u"init sound");
    EXPECT_EQ(dst.linkTable[0], 7);
    EXPECT_EQ(dst.editCorner, 0);

    // Into itself: nothing changes.
    dst.assign(dst);
    EXPECT_EQ(dst.getGlobal(5), 33.0f);
    EXPECT_EQ(dst.arpeggiatorData->numSteps, 16);
}

TEST(OrvProgramAssign, WriteAllCornersOnTheTargetLetsTheLastCornerWin) {
    OrvProgram src;
    for (int32_t c = 0; c < kCornerCount; ++c) src.setSound(143, c, 10.0f + c, false);
    OrvProgram dst;
    dst.writeAllCorners = true;
    // The copy goes through writes that obey the target's flag. The source corners hold 10, 11, 12
    // and 13; each write fills all four target corners, so the last one, 13, remains. To keep the
    // corners apart, the flag must be off during assign.
    dst.assign(src);
    for (int32_t c = 0; c < kCornerCount; ++c) EXPECT_EQ(dst.getSound(143, c), 13.0f);
}

TEST(OrvProgramImport, CompletesWhatThePredecessorLacks) {
    OrvProgram p;
    p.setGlobal(118, 1.0f, false);
    p.setGlobal(36, 1.0f, false);
    p.setGlobal(131, 0.0f, false);
    p.setGlobal(133, 0.7f, false);
    p.setOperator(29, 3, 1.0f, false);
    p.setOperator(31, 3, 0.0f, false);
    for (int32_t c = 0; c < kCornerCount; ++c) {
        p.setOperatorCorner(36, 2, c, 0.0f, false);  // ratio 0 and negative offset: offset cleared
        p.setOperatorCorner(37, 2, c, -20.0f, false);
        p.setOperatorCorner(36, 4, c, 1.0f, false);  // ratio set: offset kept
        p.setOperatorCorner(37, 4, c, -20.0f, false);
        p.setFMCell(0, kMatrixPan, c, 30.0f, false);  // A not on Out: pan cleared
        p.setFMCell(5, kMatrixPan, c, 30.0f, false);  // F on Out: pan kept
    }
    p.linkTable[4] = 2;
    p.arpeggiatorData->on = 1;
    p.easyEdit[0] = 3.0f;

    // Completion overrides part of what was set above and keeps the rest: 118 stays 1, while 36
    // and 133 go to 0 and 131 to 1. Unlike initSound, it also resets the links and the arpeggiator
    // pattern.
    p.completeImportedProgram();
    EXPECT_EQ(p.cornerNames[2], u"default");
    EXPECT_EQ(p.getGlobal(118), 1.0f);
    EXPECT_EQ(p.getGlobal(36), 0.0f);
    EXPECT_EQ(p.getGlobal(131), 1.0f);
    EXPECT_EQ(p.getGlobal(133), 0.0f);
    EXPECT_EQ(p.getOperator(29, 3), 0.0f);
    EXPECT_EQ(p.getOperator(31, 3), 1.0f);
    for (int32_t c = 0; c < kCornerCount; ++c) {
        // The starting sound has 0 here and the table default is 50, so completion must write 100
        // itself.
        EXPECT_EQ(p.getSound(156, c), 100.0f);
        EXPECT_EQ(p.getOperatorCorner(37, 2, c), 0.0f);
        EXPECT_EQ(p.getOperatorCorner(37, 4, c), -20.0f);
        EXPECT_EQ(p.getFMCell(0, kMatrixPan, c), 0.0f);
        EXPECT_EQ(p.getFMCell(5, kMatrixPan, c), 30.0f);
    }
    EXPECT_EQ(p.linkTable[4], -1);
    EXPECT_EQ(p.arpeggiatorData->on, 0);
    EXPECT_EQ(p.easyEdit[0], 0.0f);
}

TEST(OrvProgram, CategoryWords) {
    EXPECT_STREQ(OrvProgram::getCategoryName(0), "-");
    EXPECT_STREQ(OrvProgram::getCategoryName(14), "Percuss.");
    EXPECT_STREQ(OrvProgram::getCategoryName(20), "---------");
    EXPECT_STREQ(OrvProgram::getCategoryName(43), "Warm");
    // Categories run from 0 to 43. Outside them the answer is an empty string, not a null pointer,
    // so callers may print it directly.
    EXPECT_STREQ(OrvProgram::getCategoryName(44), "");
    EXPECT_STREQ(OrvProgram::getCategoryName(-1), "");
}

TEST(MIDIArpeggiatorData, DefaultPattern) {
    ZV::MIDIArpeggiator_Data d;
    EXPECT_EQ(d.numSteps, 8);
    EXPECT_EQ(d.bpm, 120.0f);
    EXPECT_EQ(d.splitBass, 1);
    for (int32_t i = 0; i < ZV::MIDIArpeggiator_Data::kStepCount; ++i) {
        EXPECT_EQ(d.steps[i].on, 1);
        EXPECT_EQ(d.steps[i].accent, i == 0 ? 1 : 0);
        EXPECT_EQ(d.steps[i].note, i % 8);
    }
    d.steps[1].on = 0;
    d.steps[2].on = 0;
    // Rests don't use up a number. With steps 1 and 2 off, step 3 is the second sounding step and
    // gets 1, although its stored note is 3.
    EXPECT_EQ(d.derivedNote(1), 0);
    EXPECT_EQ(d.derivedNote(3), 1);
    d.reserved = 9;
    d.tempo = 0;
    d.reset();
    EXPECT_EQ(d, ZV::MIDIArpeggiator_Data{});
}

}  // namespace
