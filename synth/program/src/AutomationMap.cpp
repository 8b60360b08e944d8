// Slot order of the host-automation map and its reverse tables.

#include "AutomationMap.h"

#include <array>

namespace {

const ParameterAddress kEmpty{kGroupNone, 0, 0, 0, -1};

// Starting with empty addresses lets automationSlot answer correctly before the table is built,
// without a look at `built`.
std::array<ParameterAddress, kAutomationSlotCount> slots = [] {
    std::array<ParameterAddress, kAutomationSlotCount> a;
    a.fill(kEmpty);
    return a;
}();

// Reverse tables, -1 = no slot. Positions as in reversePosition below.
std::array<int32_t, kGlobalCount> globalSlots;
std::array<int32_t, kSoundCount * kCornerCount> soundSlots;
std::array<int32_t, kArpParameterCount> arpSlots;
std::array<int32_t, kOperatorRowCount * kOperatorPositions> operatorSlots;
std::array<int32_t, kCornerRowCount * kOperatorPositions * kCornerCount> cornerRowSlots;
std::array<int32_t, kMatrixSize * kMatrixSize * kCornerCount> matrixSlots;
std::array<int32_t, kMicrotuneNotes> microtuneSlots;
std::array<int32_t, kEasyEditCount> easyEditSlots;
// Guards the reverse tables, which start zeroed: without it a lookup before the build would answer
// slot 0 instead of -1.
bool built = false;

// The order in these three lists decides the slot: slot 119 takes entry 119 - 116 = 3, which is
// global 9. Inserting or swapping entries moves parameters to other slots.
constexpr int32_t kMainSettings[12] = {12, 11, 6, 9, 4, 5, 7, 131, 130, 15, 14, 13};
constexpr int32_t kArpSettings[22] = {0, 2, 6, 7, 8, 15, 16, 17, 18, 1, 10, 9, 24, 3, 4, 5, 21, 22, 23, 11, 12, 14};
constexpr int32_t kVoiceSettings[5] = {18, 19, 17, 10, 8};

ParameterAddress simple(int32_t group, int32_t index) { return {group, index, 0, 0, -1}; }
ParameterAddress perCorner(int32_t group, int32_t index, int32_t op, int32_t corner) {
    return {group, index, op, 0, corner};
}
// `a` counts row * 9 + position, so nine consecutive values cover one row: 38 is row 4, position
// 2.
ParameterAddress operatorRow(int32_t a) { return {kGroupOperator, a / 9, a % 9, 0, -1}; }

// The address of slot s in the fixed slot order.
ParameterAddress slotAddress(int32_t s) {
    // Easy-edit index 0 gets no slot, so its reverse entry stays -1.
    if (s <= 20) return simple(kGroupEasyEdit, s + 1);
    if (s <= 25) return simple(kGroupGlobal, s + 111);
    if (s <= 29) return perCorner(kGroupSound, 156, 0, s - 26);
    if (s <= 100) return simple(kGroupGlobal, s + 6);
    if (s <= 115) return simple(kGroupGlobal, s + 7);  // skips the tap-tempo trigger 107
    if (s <= 127) return simple(kGroupGlobal, kMainSettings[s - 116]);
    if (s <= 131) return perCorner(kGroupSound, 154, 0, s - 128);
    if (s <= 135) return perCorner(kGroupSound, 155, 0, s - 132);
    if (s <= 157) return simple(kGroupArpeggiator, kArpSettings[s - 136]);
    // These seven slots share one placeholder address. reverseEntry has no table for its group, so
    // the address does not lead back to a slot.
    if (s <= 164) return simple(kGroupReserved, 0);
    if (s == 165) return simple(kGroupGlobal, 137);
    if (s <= 177) return simple(kGroupMicrotuning, s - 166);
    if (s <= 565) {
        // The offsets skip X->X, Z->Z and the rows of Out and Pan.
        int32_t u = s - 178;
        // Each source takes 44 values, 11 destinations of 4 corners, and the offsets are
        // cumulative: 4 for X->X, 4 more for Z->Z, then 88 for the rows of Out and Pan. Slot 522
        // gives 344 + 96 = 440, which is source 10, destination 0, corner 0.
        if (s >= 522)
            u += 96;
        else if (s >= 510)
            u += 8;
        else if (s >= 466)
            u += 4;
        return perCorner(kGroupFMMatrix, u / 44, (u % 44) / 4, u % 4);
    }
    if (s <= 570) return simple(kGroupGlobal, kVoiceSettings[s - 566]);
    if (s <= 574) return perCorner(kGroupSound, 138, 0, s - 571);
    // The operator rows are spread over four ranges: row 0 here, then rows 4..7, 29..32 and, from
    // slot 896, 8..27. Rows 1..3 and 28 have no slot.
    if (s <= 583) return operatorRow(s - 575);
    if (s <= 619) return operatorRow(s - 548);
    if (s <= 655) return operatorRow(s - 359);
    if (s <= 835) {
        const int32_t u = s - 656;
        // Each row takes 36 values, 9 positions of 4 corners: slot 700 gives 44, so row 34,
        // position 2, corner 0.
        return perCorner(kGroupOperatorCorner, u / 36 + 33, (u % 36) / 4, u % 4);
    }
    if (s <= 895) {
        const int32_t u = s - 836;
        return perCorner(kGroupSound, u / 4 + 139, 0, u % 4);
    }
    if (s <= 1075) return operatorRow(s - 896 + 72);
    if (s == 1076) return simple(kGroupGlobal, 128);
    if (s == 1077) return simple(kGroupGlobal, 129);
    return simple(kGroupGlobal, s - 1058);
}

bool inRange(int32_t v, int32_t lo, int32_t count) { return v >= lo && v < lo + count; }

// The entry of the address's reverse table, or null when its group has none
// or a field lies outside the group's ranges.
int32_t* reverseEntry(const ParameterAddress& a) {
    switch (a.group) {
    case kGroupGlobal:
        return inRange(a.index, 0, kGlobalCount) ? &globalSlots[a.index] : nullptr;
    case kGroupSound:
        if (!inRange(a.index, kFirstSoundIndex, kSoundCount) || !inRange(a.sub2, 0, kCornerCount)) return nullptr;
        // The corner varies fastest: index 156 with corner 3 lands on 18 * 4 + 3 = 75, the last
        // entry. Fields a group does not use are ignored in the lookup.
        return &soundSlots[(a.index - kFirstSoundIndex) * 4 + a.sub2];
    case kGroupArpeggiator:
        return inRange(a.index, 0, kArpParameterCount) ? &arpSlots[a.index] : nullptr;
    case kGroupOperator:
        if (!inRange(a.index, 0, kOperatorRowCount) || !inRange(a.op, 0, kOperatorPositions)) return nullptr;
        return &operatorSlots[a.index * 9 + a.op];
    case kGroupOperatorCorner:
        if (!inRange(a.index, kFirstCornerRow, kCornerRowCount) || !inRange(a.op, 0, kOperatorPositions) ||
            !inRange(a.sub2, 0, kCornerCount))
            return nullptr;
        return &cornerRowSlots[(a.index - kFirstCornerRow) * 36 + a.op * 4 + a.sub2];
    case kGroupFMMatrix:
        if (!inRange(a.index, 0, kMatrixSize) || !inRange(a.op, 0, kMatrixSize) || !inRange(a.sub2, 0, kCornerCount))
            return nullptr;
        // Pairs without a slot, such as X->X, still have an entry here; it keeps the -1 from the
        // build.
        return &matrixSlots[a.index * 44 + a.op * 4 + a.sub2];
    case kGroupMicrotuning:
        return inRange(a.index, 0, kMicrotuneNotes) ? &microtuneSlots[a.index] : nullptr;
    case kGroupEasyEdit:
        return inRange(a.index, 0, kEasyEditCount) ? &easyEditSlots[a.index] : nullptr;
    default:
        return nullptr;
    }
}

}  // namespace

const ParameterAddress noParameterAddress = kEmpty;

// Fills both directions in one pass: slotAddress gives each slot its address, and reverseEntry
// finds where to note the slot for the way back. The reverse tables are cleared first because 0 is
// a real slot and cannot mean "none".
void buildAutomationTable() {
    globalSlots.fill(-1);
    soundSlots.fill(-1);
    arpSlots.fill(-1);
    operatorSlots.fill(-1);
    cornerRowSlots.fill(-1);
    matrixSlots.fill(-1);
    microtuneSlots.fill(-1);
    easyEditSlots.fill(-1);
    for (int32_t s = 0; s < kAutomationSlotCount; ++s) {
        slots[s] = slotAddress(s);
        if (int32_t* entry = reverseEntry(slots[s])) *entry = s;
    }
    built = true;
}

// Only the reverse lookup is switched off; the slots keep their addresses, so automationSlot goes
// on answering as before.
void freeAutomationTable() { built = false; }

bool automationTableBuilt() { return built; }

const ParameterAddress& automationSlot(int32_t automationIndex) {
    if (automationIndex < 0 || automationIndex >= kAutomationSlotCount) return noParameterAddress;
    const ParameterAddress& a = slots[automationIndex];
    // Empty slots and indices out of range answer the same static object, so the returned
    // reference stays valid after the call.
    if (a.group == kGroupNone) return noParameterAddress;
    return a;
}

int32_t ParameterAddress::toAutomationIndex() const {
    if (!built) return -1;
    const int32_t* entry = reverseEntry(*this);
    // A null entry means the address fits no reverse table; an entry of -1 means it fits one but
    // has no slot. Both answer -1.
    return entry ? *entry : -1;
}
