// Range tables of the global, sound and operator parameters.

#include "ParameterInfoTables.h"

#include <array>
#include <initializer_list>

namespace {

// Entry for indices that no row names: known is false, and the placeholder matches what
// globalParameterInfo gives for an index outside the table.
constexpr RangeEntry kUnknownGlobal{false, 0.0f, 1.0f, 0.5f, 0, false, false};

// One range shared by several indices, named singly, as spans or both.
struct RangeRow {
    std::initializer_list<int> indices;  // single indices
    std::initializer_list<std::array<int, 2>> spans;  // inclusive ranges
    RangeEntry entry;
};

// Assignable whole-number and continuous rows.
constexpr RangeEntry whole(float lo, float hi, float def) { return {true, lo, hi, def, 0, false, true}; }
// Differs from whole in the last flag alone: the parameter can't be assigned.
constexpr RangeEntry fixedWhole(float lo, float hi, float def) { return {true, lo, hi, def, 0, false, false}; }
constexpr RangeEntry toggle(float def) { return {true, 0.0f, 1.0f, def, 0, true, true}; }
// Decimals of -1 make roundToDecimals return the value unrounded.
constexpr RangeEntry continuous(float def) { return {true, 0.0f, 1.0f, def, -1, false, true}; }

// Fills the table with the fallback, then applies the rows in order, so a later row wins when two
// name the same index. Both tables are built as constants, so an index outside N fails to compile.
template <int N>
constexpr std::array<RangeEntry, N> buildTable(std::initializer_list<RangeRow> rows, RangeEntry fallback) {
    std::array<RangeEntry, N> table{};
    for (auto& e : table) e = fallback;
    for (const RangeRow& row : rows) {
        for (int i : row.indices) table[i] = row.entry;
        // Both ends belong to the span: {111, 116} sets six entries.
        for (auto span : row.spans)
            for (int i = span[0]; i <= span[1]; ++i) table[i] = row.entry;
    }
    return table;
}

constexpr auto kGlobalTable = buildTable<157>({
    // 0-2 and 131 answer as an unknown index does.
    {{3, 4}, {}, fixedWhole(1, 64, 1)},
    {{5, 13, 17, 22, 23, 26, 27, 30, 31, 34, 35}, {{111, 116}, {119, 120}, {139, 144}, {146, 156}},
     whole(0, 100, 50)},
    {{6, 145}, {}, whole(-99, 100, 0)},
    {{7, 14, 15, 18, 19, 20, 24, 25, 28, 32, 33, 36, 41, 44, 50, 56, 64, 66, 68, 69, 75, 77, 79, 81,
      85, 86, 88, 91, 92, 96, 101, 104, 107, 109, 117, 118, 121, 122, 128, 129, 138},
     {},
     toggle(0)},
    {{8}, {}, whole(0, 3, 0)},
    {{9}, {}, whole(-24, 24, 0)},
    {{10, 46, 48, 49, 72, 84, 105}, {}, whole(-50, 50, 0)},
    {{11, 12}, {}, whole(0, 100, 80)},
    {{16}, {}, whole(0, 12, 0)},
    {{21, 29}, {}, whole(0, 32, 0)},
    {{37, 38, 39, 40, 42, 43, 47, 52, 54, 55, 58, 59, 61, 62, 63, 65, 67, 70, 73, 74, 76, 80, 82, 83,
      87, 89, 90, 93, 94, 95, 97, 98, 99, 100, 102, 103, 106, 110},
     {},
     continuous(0.5f)},
    {{45}, {}, whole(0, 9, 0)},
    {{51, 57}, {}, continuous(0.4f)},
    {{53, 60}, {}, continuous(0.6f)},
    {{71}, {}, whole(0, 4, 1)},
    {{78}, {}, whole(1, 5, 2)},
    {{108}, {}, whole(-12, 12, 0)},
    {{}, {{123, 127}}, fixedWhole(0, 1, 0)},
    {{130}, {}, whole(0, 100, 0)},
    {{}, {{132, 135}}, continuous(0)},
    // The default 0 lies below the minimum 1: the seed is stored as 0 until set.
    {{136}, {}, whole(1, 100, 0)},
    {{137}, {}, whole(0, 11, 0)},
}, kUnknownGlobal);

// Unlike the global fallback the default is 0, in line with what operatorRowInfo answers for a row
// outside the table.
constexpr RangeEntry kNoRow{false, 0.0f, 1.0f, 0.0f, 0, false, false};

// Row 131 is the highest one named, hence 132 entries. Row 28 and rows 38 to 130 keep kNoRow and
// are reported as unknown although they pass the bounds check.
constexpr auto kRowTable = buildTable<132>({
    {{0, 4, 29, 33}, {}, toggle(0)},
    {{1}, {}, fixedWhole(1, 31, 31)},
    {{2}, {}, fixedWhole(0, 31, 0)},
    {{3}, {}, fixedWhole(2, 31, 31)},
    {{5}, {}, whole(-99, 100, 50)},
    {{6, 34}, {}, whole(0, 100, 50)},
    {{}, {{7, 27}}, whole(-99, 100, 0)},
    {{30, 31, 32, 131}, {}, toggle(1)},
    {{35}, {}, whole(0, 31, 0)},
    {{36}, {}, {true, 0.0f, 64.0f, 0.0f, 4, false, true}},
    {{37}, {}, {true, -999.0f, 9999.0f, 0.0f, 2, false, true}},
}, kNoRow);

}  // namespace

// Copied from constants, so both tables are ready before dynamic initialisers in other source
// files run. The sizes must equal those given to buildTable, or the copy doesn't compile.
const std::array<RangeEntry, 157> kGlobalRanges = kGlobalTable;
const std::array<RangeEntry, 132> kOperatorRowRanges = kRowTable;
