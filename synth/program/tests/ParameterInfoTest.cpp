/*
 * Checks the range, default, rounding and flags that a parameter address reports, and how
 * constrainValue applies them to a value. Two tables of cases drive the parameterized tests: the
 * first compares the record filled by getInfo, the second the constrained value under each
 * floating-point rounding mode. The small helpers build the addresses for both tables. A plain
 * test covers the fresh record and groups that have no info at all.
 */
#include <cfenv>
#include <cmath>

#include <gtest/gtest.h>

#include "ArpeggiatorParameters.h"
#include "OrvProgram.h"
#include "ParameterAddress.h"

namespace {

// An address and the full record expected for it. The field known is the return value of getInfo;
// the other fields are compared even when it is false, because an unknown index in a known group
// still gets fallback values.
struct InfoCase {
    ParameterAddress address;
    bool known;
    float minimum;
    float maximum;
    float defaultValue;
    int32_t decimals;
    bool isSwitch;
    bool assignable;
};

// The last field is the corner, -1 for parameters that have none.
ParameterAddress global(int32_t i) { return {kGroupGlobal, i, 0, 0, -1}; }
ParameterAddress sound(int32_t i, int32_t c) { return {kGroupSound, i, 0, 0, c}; }
// Rows from 33 up are stored per corner and get the corner group with corner 0. An address such as
// operator row 131 in the plain group can't be built with this helper, so the table spells it out.
ParameterAddress row(int32_t r, int32_t op) { return {r >= 33 ? kGroupOperatorCorner : kGroupOperator, r, op, 0, r >= 33 ? 0 : -1}; }
ParameterAddress point(int32_t group, int32_t kind, int32_t op, int32_t sub) { return {group, kind, op, sub, -1}; }
ParameterAddress cell(int32_t src, int32_t dst) { return {kGroupFMMatrix, src, dst, 0, 0}; }

class ParameterInfoTable : public testing::TestWithParam<InfoCase> {};

TEST_P(ParameterInfoTable, FillsRangeDefaultAndFlags) {
    const InfoCase& c = GetParam();
    ParameterInfo info;
    EXPECT_EQ(c.address.getInfo(info), c.known);
    // The flag filled and the return value mean different things: filled says that the record was
    // written, the return value that the index is known. Global 1 gives true and false.
    EXPECT_TRUE(info.filled);
    EXPECT_FLOAT_EQ(info.minimum, c.minimum);
    EXPECT_FLOAT_EQ(info.maximum, c.maximum);
    EXPECT_FLOAT_EQ(info.defaultValue, c.defaultValue);
    EXPECT_EQ(info.decimals, c.decimals);
    EXPECT_EQ(info.isSwitch, c.isSwitch);
    EXPECT_EQ(info.assignable, c.assignable);
}

// The fallback for unknown indices depends on the group: the default is 0.5 for globals and
// controllers, but 0 for operator rows and the arpeggiator. Decimals of 0 stand for whole numbers;
// -1 appears on globals such as 51, whose default 0.4 would not survive rounding to a whole
// number. A default may lie outside its range, as for 136, so it must not be assumed to pass a
// clamp unchanged.
INSTANTIATE_TEST_SUITE_P(
    Groups, ParameterInfoTable,
    testing::Values(
        // Unison dynamic has no entry of its own and answers as an unknown index.
        InfoCase{global(131), false, 0, 1, 0.5f, 0, false, false},
        InfoCase{global(1), false, 0, 1, 0.5f, 0, false, false},
        InfoCase{global(157), false, 0, 1, 0.5f, 0, false, false},
        InfoCase{global(-1), false, 0, 1, 0.5f, 0, false, false},
        // Morph random seed: the default lies below the minimum.
        InfoCase{global(136), true, 1, 100, 0, 0, false, true},
        InfoCase{global(3), true, 1, 64, 1, 0, false, false},
        InfoCase{global(6), true, -99, 100, 0, 0, false, true},
        InfoCase{global(107), true, 0, 1, 0, 0, true, true},
        InfoCase{global(12), true, 0, 100, 80, 0, false, true},
        InfoCase{global(51), true, 0, 1, 0.4f, -1, false, true},
        InfoCase{global(60), true, 0, 1, 0.6f, -1, false, true},
        InfoCase{global(78), true, 1, 5, 2, 0, false, true},
        InfoCase{global(125), true, 0, 1, 0, 0, false, false},
        InfoCase{global(133), true, 0, 1, 0, -1, false, true},
        InfoCase{sound(145, 2), true, -99, 100, 0, 0, false, true},
        InfoCase{sound(138, 0), true, 0, 1, 0, 0, true, true},
        InfoCase{sound(156, 3), true, 0, 100, 50, 0, false, true},
        // Operator rows.
        InfoCase{row(1, 0), true, 1, 31, 31, 0, false, false},
        InfoCase{row(3, 4), true, 2, 31, 31, 0, false, false},
        InfoCase{row(5, 0), true, -99, 100, 50, 0, false, true},
        InfoCase{row(28, 0), false, 0, 1, 0, 0, false, false},
        InfoCase{row(31, 8), true, 0, 1, 1, 0, true, true},
        InfoCase{row(34, 2), true, 0, 100, 50, 0, false, true},
        InfoCase{row(36, 0), true, 0, 64, 0, 4, false, true},
        InfoCase{row(37, 0), true, -999, 9999, 0, 2, false, true},
        InfoCase{{kGroupOperator, 131, 0, 0, -1}, true, 0, 1, 1, 0, true, true},
        InfoCase{{kGroupOperator, 500, 0, 0, -1}, false, 0, 1, 0, 0, false, false},
        // Envelope levels reach -1 only on the pitch envelope.
        InfoCase{point(kGroupEnvelope, 1, 8, 0), true, -1, 1, 0, 3, false, true},
        InfoCase{point(kGroupEnvelope, 1, 0, 0), true, 0, 1, 0, 3, false, true},
        InfoCase{point(kGroupEnvelope, 0, 3, 5), true, 1, 999999, 200, 0, false, true},
        InfoCase{point(kGroupEnvelope, 2, 3, 5), true, 0.05f, 0.999f, 0.5f, 3, false, true},
        // Key-scaling levels of the filter operator Z are bipolar.
        InfoCase{point(kGroupKeyScaling, 1, 7, 0), true, -80, 80, 0, 1, false, true},
        InfoCase{point(kGroupKeyScaling, 1, 0, 0), true, -80, 0, -40, 1, false, true},
        InfoCase{point(kGroupKeyScaling, 0, 2, 1), true, 0, 127, 60, 0, false, true},
        InfoCase{cell(0, kMatrixPan), true, -99, 100, 0, 0, false, true},
        InfoCase{cell(0, kMatrixOut), true, 0, 100, 50, 0, false, true},
        InfoCase{{kGroupMicrotuning, 4, 0, 0, -1}, true, -99, 100, 0, 0, false, true},
        InfoCase{{kGroupEasyEdit, 0, 0, 0, -1}, true, 0, 14, 0, 0, false, true},
        InfoCase{{kGroupEasyEdit, 7, 0, 0, -1}, true, -99, 100, 0, 0, false, true},
        InfoCase{{kGroupController, 0, 0, 0, -1}, true, -8192, 8191, 0, 0, false, false},
        InfoCase{{kGroupController, 5, 0, 0, -1}, true, 0, 127, 0, 0, false, false},
        InfoCase{{kGroupController, 6, 0, 0, -1}, false, 0, 1, 0.5f, 0, false, false},
        InfoCase{{kGroupReserved, 0, 0, 0, -1}, true, 0, 1, 0, 0, false, false},
        // The arpeggiator answers its own group.
        InfoCase{{kGroupArpeggiator, 1, 0, 0, -1}, true, 1, 32, 8, 0, false, true},
        InfoCase{{kGroupArpeggiator, 23, 0, 0, -1}, true, 10, 500, 120, 1, false, true},
        InfoCase{{kGroupArpeggiator, 30, 0, 0, -1}, false, 0, 1, 0, 0, false, false},
        InfoCase{{kGroupArpeggiator, 39 + 8 + 4, 0, 0, -1}, true, -2, 2, 0, 0, false, false},
        InfoCase{{kGroupArpeggiator, 39 + 6, 0, 0, -1}, false, 0, 1, 0, 0, false, false}));

TEST(ParameterInfo, FreshRecordAndUnknownGroupsLeaveItUntouched) {
    ParameterInfo info;
    EXPECT_EQ(info.decimals, 0);
    EXPECT_FALSE(info.isSwitch);
    EXPECT_FALSE(info.assignable);
    EXPECT_FALSE(info.filled);
    EXPECT_EQ(info.minimum, 0.0f);
    EXPECT_EQ(info.maximum, 1.0f);
    EXPECT_EQ(info.defaultValue, 0.5f);

    // The probe starts with values unlike those of a fresh record, so a getInfo that merely reset
    // the record for an unknown group would be noticed too.
    for (int32_t group : {12, 13, 99, -1}) {
        ParameterInfo probe;
        probe.minimum = -7.0f;
        probe.maximum = 7.0f;
        probe.defaultValue = 3.0f;
        probe.decimals = 5;
        probe.isSwitch = true;
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of macro arguments.
        EXPECT_FALSE((ParameterAddress{group, 0, 0, 0, -1}.getInfo(probe)));
        EXPECT_FALSE(probe.filled);
        EXPECT_EQ(probe.minimum, -7.0f);
        EXPECT_EQ(probe.maximum, 7.0f);
        EXPECT_EQ(probe.defaultValue, 3.0f);
        EXPECT_EQ(probe.decimals, 5);
        EXPECT_TRUE(probe.isSwitch);
    }
}

// The input, the value expected after rounding and clamping, and whether the address has info.
// Without info the input itself is expected back.
struct ConstrainCase {
    ParameterAddress address;
    float in;
    float out;
    bool known;
};

class ConstrainValue : public testing::TestWithParam<ConstrainCase> {};

TEST_P(ConstrainValue, RoundsHalfToEvenThenClampsInEveryRoundingMode) {
    const ConstrainCase& c = GetParam();
    OrvProgram program;
    // This first call runs in the default mode and supplies the reference for the loop.
    float nearest = 0;
    EXPECT_EQ(program.constrainValue(c.address, c.in, nearest), c.known);
    EXPECT_FLOAT_EQ(nearest, c.out) << "input " << c.in;
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        // A value that no case expects, so a call that leaves the output unwritten fails the
        // comparison.
        float out = -12345.0f;
        const bool known = program.constrainValue(c.address, c.in, out);
        // The mode has to be read before the next line resets it, otherwise the check for the
        // caller's mode would see only the reset.
        const int modeAfter = std::fegetround();
        // Back to the default before the checks, so that neither they nor later tests run in a
        // changed mode.
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(known, c.known) << "mode " << mode;
        // Compared exactly, not within a tolerance: the result may not depend on the mode even in
        // the last bit.
        EXPECT_EQ(out, nearest) << "input " << c.in << " mode " << mode;
        EXPECT_EQ(modeAfter, mode) << "the caller's rounding mode is restored";
    }
}

// Rounding to the decimals of the parameter comes first, then the range. Ties go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4, on the negative side as well. Global 131 shows that
// the return value of getInfo decides: its fallback record says 0 to 1, yet 7.25 and -3 pass
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConstrainValue,
    testing::Values(ConstrainCase{global(5), 2.5f, 2.0f, true},       // whole numbers: ties to even
                    ConstrainCase{global(5), 3.5f, 4.0f, true},
                    ConstrainCase{global(6), -2.5f, -2.0f, true},
                    ConstrainCase{global(6), -3.5f, -4.0f, true},
                    ConstrainCase{global(5), 2.4999f, 2.0f, true},
                    ConstrainCase{global(5), 2.5001f, 3.0f, true},
                    ConstrainCase{global(136), 0.0f, 1.0f, true},     // below the minimum
                    ConstrainCase{global(5), 250.0f, 100.0f, true},
                    ConstrainCase{row(36, 0), 1.23456f, 1.2346f, true},
                    ConstrainCase{row(36, 0), 0.00004f, 0.0f, true},  // rounding before clamping
                    ConstrainCase{row(37, 0), 20000.0f, 9999.0f, true},
                    ConstrainCase{global(40), 0.123456f, 0.123456f, true},  // continuous: not rounded
                    ConstrainCase{global(131), 7.25f, 7.25f, false},        // no info: passes unchanged
                    ConstrainCase{global(131), -3.0f, -3.0f, false},
                    ConstrainCase{{kGroupNone, 0, 0, 0, -1}, 42.5f, 42.5f, false}));

}  // namespace
