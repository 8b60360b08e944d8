/*
 * Checks the text that parameterName produces for a parameter address and a requested length. The
 * sample table pins exact strings for a spread of parameter groups, and separate tests cover the
 * snapping of lengths, failing lookups and the bounded copy into a char array. One test walks the
 * automation table instead of fixed addresses, so it calls buildAutomationTable before asking for
 * slots. Failures come in two kinds that a caller can tell apart: a length below 4 empties the
 * text, while an address without a parameter leaves it untouched.
 */
#include <gtest/gtest.h>

#include "ArpeggiatorParameters.h"
#include "AutomationMap.h"
#include "ParameterNames.h"

namespace {

struct NameCase {
    ParameterAddress address;
    // Requested length before snapping, so a case with 12 expects an 8-character name such as
    // "UnisonVo".
    int32_t length;
    const char* name;
};

class ParameterNameSample : public testing::TestWithParam<NameCase> {};

TEST_P(ParameterNameSample, GivesTheForm) {
    // No case expects this text, so a name that is appended or not written at all fails the
    // comparison, even where the expected name is empty.
    std::string out = "previous";
    EXPECT_TRUE(parameterName(out, GetParam().length, GetParam().address));
    EXPECT_EQ(out, GetParam().name);
}

// sub2 picks the corner, shown in the names as 0 BL, 1 BR, 2 TR and 3 TL; it stays -1 for
// parameters without corners.
ParameterAddress a(int32_t group, int32_t index, int32_t op = 0, int32_t sub = 0, int32_t sub2 = -1) {
    return {group, index, op, sub, sub2};
}

// Length 24 snaps to 23, which just holds "Number of Unison Voices"; 16 snaps to 15 and needs the
// shorter "Unison Voices". Reserved entries still succeed, but read "----" at length 4, where
// eight characters do not fit. In the FM cases index is the source and op the destination, so (7,
// 0, 1) reads A->B. Length 10 giving "Controller" shows that group 10 skips the snapping, which
// would have cut it to 8.
INSTANTIATE_TEST_SUITE_P(
    Groups, ParameterNameSample,
    testing::Values(
        // Globals and the length rule.
        NameCase{a(0, 3), 4, "Vocs"}, NameCase{a(0, 3), 15, "No. of Voices"},
        NameCase{a(0, 3), 40, "Number of Voices"}, NameCase{a(0, 3), 100, "Number of Voices"},
        NameCase{a(0, 4), 24, "Number of Unison Voices"}, NameCase{a(0, 4), 16, "Unison Voices"},
        NameCase{a(0, 4), 12, "UnisonVo"}, NameCase{a(0, 4), 5, "UniV"},
        NameCase{a(0, 0), 8, "Reserved"}, NameCase{a(0, 2), 32, "Reserved"}, NameCase{a(0, 138), 4, "----"},
        NameCase{a(0, 107), 32, ""}, NameCase{a(0, 125), 4, ""},
        NameCase{a(0, 109), 15, "Dl Tempo Sync"}, NameCase{a(0, 122), 15, "Dl Tempo Sync"},
        NameCase{a(0, 109), 32, "DiduzeVorid: MIDI Tempo Sync"}, NameCase{a(0, 122), 32, "Delay: MIDI Tempo Sync"},
        NameCase{a(0, 110), 4, "DlSt"}, NameCase{a(0, 46), 4, "CbSz"},
        // Sound values carry the corner suffix.
        NameCase{a(1, 155, 0, 0, 3), 15, "Digital Qual.TL"}, NameCase{a(1, 155, 0, 0, 3), 4, "DQTL"},
        NameCase{a(1, 143, 0, 0, 2), 32, "Filter Cutoff TR"}, NameCase{a(1, 143, 0, 0, 2), 4, "ZCTR"},
        NameCase{a(1, 160, 0, 0, 0), 32, "Reserved"},
        // Operator rows.
        NameCase{a(3, 16, 1), 32, "Op. B Modulation LFO 1"}, NameCase{a(3, 16, 1), 4, "ML1B"},
        NameCase{a(3, 30, 8), 32, "Pitch Pitch Envelope"}, NameCase{a(3, 30, 8), 4, "PEnP"},
        NameCase{a(3, 28, 3), 32, "Reserved"}, NameCase{a(3, 28, 3), 4, "----"},
        NameCase{a(3, 13, 0), 8, "ModCT1 A"}, NameCase{a(3, 13, 2), 4, "MC1C"},
        NameCase{a(4, 35, 0, 0, 0), 32, "Op. A WaveformBL"}, NameCase{a(4, 34, 0, 0, 0), 8, "LevelABL"},
        NameCase{a(4, 33, 8, 0, 1), 4, "P BR"}, NameCase{a(4, 34, 2, 0, 0), 15, "C Out Level BL"},
        // Envelopes and key scaling count from 1.
        NameCase{a(5, 1, 2, 11), 32, "Op. C Env. Level Breakpoint: 12"},
        NameCase{a(5, 1, 2, 11), 15, "OpC Level BP 12"}, NameCase{a(5, 1, 2, 11), 8, "EL12 OpC"},
        NameCase{a(5, 1, 2, 11), 4, "L12C"}, NameCase{a(5, 0, 8, 0), 15, "OpP Time BP 1 "},
        NameCase{a(6, 1, 0, 0), 4, "L1A"}, NameCase{a(6, 0, 7, 31), 23, "Op. Z Keysc. Pitch 32"},
        NameCase{a(6, 0, 8, 0), 32, "Reserved"},
        // FM matrix.
        NameCase{a(7, 0, 1, 0, 0), 32, "FM-Matrix Op. A -> Op. B BL"},
        NameCase{a(7, 0, 1, 0, 0), 23, "FM-Matrix A -> B BL"}, NameCase{a(7, 0, 1, 0, 0), 15, "FM-Mtrx A->B BL"},
        NameCase{a(7, 0, 1, 0, 0), 8, "A->B BL"}, NameCase{a(7, 0, 1, 0, 0), 4, "ABBL"},
        NameCase{a(7, 10, 8, 0, 0), 32, "FM-Matrix In    -> Out   BL"},
        NameCase{a(7, 6, 7, 0, 1), 4, "XZBR"}, NameCase{a(7, 7, 6, 0, 1), 4, "ZXBR"},
        NameCase{a(7, 6, 6, 0, 1), 32, "Reserved"}, NameCase{a(7, 7, 7, 0, 0), 4, "----"},
        NameCase{a(7, 8, 0, 0, 0), 32, "Reserved"}, NameCase{a(7, 9, 9, 0, 3), 32, "Reserved"},
        // Microtuning.
        NameCase{a(8, 11), 8, "MTuneH "}, NameCase{a(8, 11), 15, "MH "}, NameCase{a(8, 1), 15, "MC#"},
        NameCase{a(8, 1), 8, "MTuneC#"}, NameCase{a(8, 1), 4, "MTC#"}, NameCase{a(8, 0), 32, "Microtuning of Note C "},
        // Easy edit.
        NameCase{a(9, 0), 32, "Easy Edit Effect Type"}, NameCase{a(9, 18), 15, "Easy VolEnv Att"},
        NameCase{a(9, 22), 32, "Reserved"},
        // Controllers are cut to the request without snapping.
        NameCase{a(10, 4), 32, "Controller 1"}, NameCase{a(10, 4), 8, "Controll"}, NameCase{a(10, 5), 10, "Controller"},
        NameCase{a(11, 0), 4, "----"}, NameCase{a(11, 0), 23, "Reserved"},
        // Arpeggiator.
        NameCase{a(2, 17), 23, "Arpeggiator Rotate Righ"}, NameCase{a(2, 23), 4, "ArB"},
        NameCase{a(2, 20), 32, "Reserved"}, NameCase{a(2, 20), 4, "----"}, NameCase{a(2, 13), 32, "Arpeggiator Split Learn"}));

TEST(ParameterNames, LengthRule) {
    // Pairs of request and result. The steps are 32, 23, 15, 8 and 4, rounded down, so 31 gives 23
    // and 7 gives 4. Below 4 the value comes back unchanged, and parameterName then refuses it.
    const std::pair<int32_t, int32_t> cases[] = {{32, 32}, {100, 32}, {33, 32}, {31, 23}, {24, 23}, {23, 23},
                                                 {22, 15}, {16, 15}, {14, 8},  {9, 8},   {7, 4},   {5, 4},
                                                 {4, 4},   {3, 3},   {0, 0},   {-1, -1}};
    for (const auto& [in, out] : cases) EXPECT_EQ(snapNameLength(in), out) << in;
}

TEST(ParameterNames, ShortLengthsEmptyTheNameAndFail) {
    for (int32_t length : {3, 0, -1}) {
        // The length alone must cause the failure: an address such as (0, 3) or (0, 107) succeeds
        // with a longer request.
        for (const ParameterAddress& addr : {a(0, 3), a(0, 107), a(1, 143, 0, 0, 0), a(3, 5, 0), a(7, 0, 1, 0, 0),
                                             a(11, 0), a(2, 0)}) {
            std::string out = "previous";
            EXPECT_FALSE(parameterName(out, length, addr)) << addr.group << " " << length;
            EXPECT_EQ(out, "");
        }
    }
}

TEST(ParameterNames, NoParameterLeavesTheTextAlone) {
    // Index 3 of group 10 lies just below the first controller, which is index 4, so a known group
    // is not enough to get a name.
    for (const ParameterAddress& addr : {noParameterAddress, a(13, 0), a(-1, 0), a(10, 3)}) {
        std::string out = "previous";
        EXPECT_FALSE(parameterName(out, 32, addr));
        EXPECT_EQ(out, "previous");
    }
    buildAutomationTable();
    // Slots just outside both ends of the table must give an address that names nothing, not a
    // neighbouring entry.
    for (int32_t slot : {-1, kAutomationSlotCount, kAutomationSlotCount + 5}) {
        std::string out = "previous";
        EXPECT_FALSE(parameterName(out, 32, automationSlot(slot)));
        EXPECT_EQ(out, "previous");
    }
}

TEST(ParameterNames, EverySlotHasAnAsciiNameThatFitsEachLength) {
    buildAutomationTable();
    for (int32_t slot = 0; slot < kAutomationSlotCount; ++slot) {
        const ParameterAddress& addr = automationSlot(slot);
        for (int32_t length : {kNameLengthLong, kNameLengthMedium, kNameLengthShort, kNameLengthEight, kNameLengthFour}) {
            std::string out;
            ASSERT_TRUE(parameterName(out, length, addr)) << "slot " << slot;
            EXPECT_FALSE(out.empty()) << "slot " << slot << " length " << length;
            EXPECT_LE(out.size(), static_cast<size_t>(length)) << "slot " << slot << ": " << out;
            // Where char is signed, a byte from 0x80 up is negative and fails the first half of
            // the test; where it is unsigned, it fails the second half.
            for (char ch : out) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "slot " << slot << ": " << out;
        }
        // Slots 158 to 164 may carry the reserved name; they have already passed the length and
        // character checks above.
        if (slot >= 158 && slot <= 164) continue;
        // Named slots never fall back to the reserved name.
        std::string longName;
        // The result can be ignored because the same call succeeded in the loop above.
        parameterName(longName, kNameLengthLong, addr);
        EXPECT_NE(longName, "Reserved") << "slot " << slot;
    }
}

TEST(ParameterNames, CopyTruncated) {
    char buffer[8];
    // The size counts the terminator: 5 leaves room for four characters and the zero. The return
    // value is the number of characters copied, not the length of the source.
    EXPECT_EQ(copyTruncated(buffer, "Number of Voices", 5), 4u);
    EXPECT_STREQ(buffer, "Numb");
    EXPECT_EQ(copyTruncated(buffer, "ab", 8), 2u);
    EXPECT_STREQ(buffer, "ab");
    // The marker makes the written terminator visible: size 1 has room for nothing else, so the
    // text must become empty.
    buffer[0] = 'x';
    EXPECT_EQ(copyTruncated(buffer, "ab", 1), 0u);
    EXPECT_STREQ(buffer, "");
    // With size 0 not even the terminator fits, so the marker must survive.
    buffer[0] = 'x';
    EXPECT_EQ(copyTruncated(buffer, "ab", 0), 0u);
    EXPECT_EQ(buffer[0], 'x');
}

}  // namespace
