#pragma once
// Transcribed range data of the program model, kept apart from the logic.

#include <array>
#include <cstdint>

struct RangeEntry {
    bool known;
    float minimum;
    float maximum;
    float defaultValue;
    int8_t decimals;
    bool isSwitch;
    bool assignable;
};

// One entry per global index 0..156 (groups 0 and 1).
extern const std::array<RangeEntry, 157> kGlobalRanges;

// Operator rows of groups 3 and 4, indexed by row 0..131; rows from 132 on
// answer as row 28 does (no parameter).
extern const std::array<RangeEntry, 132> kOperatorRowRanges;
