/*
 * Checks the mapping between automation slot numbers and parameter addresses in both directions.
 * automationSlot turns a slot into an address and toAutomationIndex turns an address back into a
 * slot, and both depend on a shared table that buildAutomationTable must fill first. A full round
 * trip shows that the two directions agree, fixed pairs pin the order itself, and further cases
 * cover addresses and slots that have no partner. The last test frees and rebuilds the table to
 * check its lifetime.
 */
#include <gtest/gtest.h>

#include "AutomationMap.h"

namespace {

// Builds the table before each test, so no test depends on another one having run first.
class AutomationMap : public testing::Test {
protected:
    void SetUp() override { buildAutomationTable(); }
};

TEST_F(AutomationMap, EverySlotRoundTripsExceptTheReservedOnes) {
    int reserved = 0;
    for (int32_t s = 0; s < kAutomationSlotCount; ++s) {
        const ParameterAddress& a = automationSlot(s);
        ASSERT_NE(a.group, kGroupNone) << "slot " << s;
        // These seven slots hold one and the same address, so the way back cannot tell them apart
        // and gives -1.
        if (s >= 158 && s <= 164) {
            // The parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ(a, (ParameterAddress{kGroupReserved, 0, 0, 0, -1}));
            EXPECT_EQ(a.toAutomationIndex(), -1);
            ++reserved;
            continue;
        }
        EXPECT_EQ(a.toAutomationIndex(), s) << "slot " << s;
    }
    // Slots 158 to 164 make seven, which shows that the loop reached the whole block.
    EXPECT_EQ(reserved, 7);
}

struct SpotCase {
    int32_t slot;
    ParameterAddress address;
};

// Inherits the table setup from the fixture and adds the parameter, so each pair runs as a test of
// its own.
class AutomationSpot : public AutomationMap, public testing::WithParamInterface<SpotCase> {};

TEST_P(AutomationSpot, SlotHoldsAddress) {
    EXPECT_EQ(automationSlot(GetParam().slot), GetParam().address);
}

// Leaves `sub` at 0, which suits the groups listed below. For the matrix, `op` carries the column.
ParameterAddress g(int32_t group, int32_t index, int32_t op = 0, int32_t corner = -1) {
    return {group, index, op, 0, corner};
}

// Mostly the first and last slots of each run, so a missing or extra entry shifts a later pair. In
// the matrix a full row takes 11 columns times 4 corners, 44 slots: rows 0 to 5 fill 178 to 441,
// and six columns of row 6 end at 465. Slot 466 is then column 7, because cell 6/6 has no slot.
INSTANTIATE_TEST_SUITE_P(
    Order, AutomationSpot,
    testing::Values(SpotCase{0, g(kGroupEasyEdit, 1)}, SpotCase{20, g(kGroupEasyEdit, 21)},
                    SpotCase{21, g(kGroupGlobal, 132)}, SpotCase{25, g(kGroupGlobal, 136)},
                    SpotCase{26, g(kGroupSound, 156, 0, 0)}, SpotCase{29, g(kGroupSound, 156, 0, 3)},
                    SpotCase{30, g(kGroupGlobal, 36)}, SpotCase{100, g(kGroupGlobal, 106)},
                    SpotCase{101, g(kGroupGlobal, 108)}, SpotCase{115, g(kGroupGlobal, 122)},
                    SpotCase{116, g(kGroupGlobal, 12)}, SpotCase{123, g(kGroupGlobal, 131)},
                    SpotCase{127, g(kGroupGlobal, 13)}, SpotCase{128, g(kGroupSound, 154, 0, 0)},
                    SpotCase{135, g(kGroupSound, 155, 0, 3)}, SpotCase{136, g(kGroupArpeggiator, 0)},
                    SpotCase{157, g(kGroupArpeggiator, 14)}, SpotCase{165, g(kGroupGlobal, 137)},
                    SpotCase{166, g(kGroupMicrotuning, 0)}, SpotCase{177, g(kGroupMicrotuning, 11)},
                    SpotCase{178, g(kGroupFMMatrix, 0, 0, 0)}, SpotCase{465, g(kGroupFMMatrix, 6, 5, 3)},
                    SpotCase{466, g(kGroupFMMatrix, 6, 7, 0)}, SpotCase{509, g(kGroupFMMatrix, 7, 6, 3)},
                    SpotCase{510, g(kGroupFMMatrix, 7, 8, 0)}, SpotCase{521, g(kGroupFMMatrix, 7, 10, 3)},
                    SpotCase{522, g(kGroupFMMatrix, 10, 0, 0)}, SpotCase{565, g(kGroupFMMatrix, 10, 10, 3)},
                    SpotCase{566, g(kGroupGlobal, 18)}, SpotCase{570, g(kGroupGlobal, 8)},
                    SpotCase{571, g(kGroupSound, 138, 0, 0)}, SpotCase{575, g(kGroupOperator, 0, 0)},
                    SpotCase{583, g(kGroupOperator, 0, 8)}, SpotCase{584, g(kGroupOperator, 4, 0)},
                    SpotCase{619, g(kGroupOperator, 7, 8)}, SpotCase{620, g(kGroupOperator, 29, 0)},
                    SpotCase{655, g(kGroupOperator, 32, 8)}, SpotCase{656, g(kGroupOperatorCorner, 33, 0, 0)},
                    SpotCase{835, g(kGroupOperatorCorner, 37, 8, 3)}, SpotCase{836, g(kGroupSound, 139, 0, 0)},
                    SpotCase{895, g(kGroupSound, 153, 0, 3)}, SpotCase{896, g(kGroupOperator, 8, 0)},
                    SpotCase{1075, g(kGroupOperator, 27, 8)}, SpotCase{1076, g(kGroupGlobal, 128)},
                    SpotCase{1077, g(kGroupGlobal, 129)}, SpotCase{1078, g(kGroupGlobal, 20)},
                    SpotCase{1093, g(kGroupGlobal, 35)}));

TEST_F(AutomationMap, AddressesWithoutSlot) {
    // Valid-looking addresses come first: parameters left out of the order, matrix cells without a
    // slot, groups that are not automated, and a sound parameter with corner -1, which names none
    // of its four slots.
    const ParameterAddress none[] = {
        g(kGroupEasyEdit, 0), g(kGroupGlobal, 107), g(kGroupGlobal, 3), g(kGroupOperator, 28, 4),
        g(kGroupOperator, 1, 0), g(kGroupFMMatrix, 6, 6, 0), g(kGroupFMMatrix, 7, 7, 2),
        g(kGroupFMMatrix, 8, 0, 0), g(kGroupFMMatrix, 9, 10, 3), g(kGroupArpeggiator, 13),
        g(kGroupArpeggiator, 100), g(kGroupSound, 155, 0, -1),
        {kGroupEnvelope, 0, 0, 0, -1}, {kGroupKeyScaling, 1, 2, 3, -1}, g(kGroupController, 0),
        g(kGroupReserved, 0), noParameterAddress,
        // Fields outside their group's ranges never read outside a table.
        g(kGroupGlobal, 138), g(kGroupGlobal, -1), g(kGroupSound, 157, 0, 0), g(kGroupSound, 140, 0, 4),
        g(kGroupArpeggiator, 296), g(kGroupOperator, 33, 0), g(kGroupOperator, 0, 9),
        g(kGroupOperator, 0, -1), g(kGroupOperatorCorner, 38, 0, 0), g(kGroupOperatorCorner, 33, 9, 0),
        g(kGroupFMMatrix, 11, 0, 0), g(kGroupFMMatrix, 0, 11, 0), g(kGroupFMMatrix, 0, 0, 4),
        g(kGroupMicrotuning, 12), g(kGroupEasyEdit, 22), g(-5, 0), g(1000, 0),
    };
    for (const ParameterAddress& a : none)
        EXPECT_EQ(a.toAutomationIndex(), -1) << a.group << "/" << a.index << "/" << a.op << "/" << a.sub2;
}

TEST_F(AutomationMap, SlotsOutsideTheTableGiveTheEmptyAddress) {
    // The values just outside both ends catch an off-by-one limit, and the two integer extremes
    // catch an index used before it is checked.
    for (int32_t s : {-1, kAutomationSlotCount, kAutomationSlotCount + 1, INT32_MIN, INT32_MAX}) {
        const ParameterAddress& a = automationSlot(s);
        // Compares object addresses, not contents: the call must return the shared empty object
        // itself.
        EXPECT_EQ(&a, &noParameterAddress);
        EXPECT_EQ(a, (ParameterAddress{kGroupNone, 0, 0, 0, -1}));
    }
}

// Uses plain TEST under another suite name, since GoogleTest does not allow TEST and TEST_F in one
// suite. It ends with the table built again.
TEST(AutomationMapLifecycle, FreeClearsTheBuiltMarkAndRebuildRestores) {
    buildAutomationTable();
    EXPECT_TRUE(automationTableBuilt());
    freeAutomationTable();
    EXPECT_FALSE(automationTableBuilt());
    // Without the table a valid address finds no slot, although the same address gives slot 0
    // after the rebuild.
    EXPECT_EQ((ParameterAddress{kGroupEasyEdit, 1, 0, 0, -1}.toAutomationIndex()), -1);
    buildAutomationTable();
    EXPECT_EQ((ParameterAddress{kGroupEasyEdit, 1, 0, 0, -1}.toAutomationIndex()), 0);
}

}  // namespace
