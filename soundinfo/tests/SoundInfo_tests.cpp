/*
 * Checks the SoundInfo record as a plain value: its cleared state and the rules its methods keep
 * while they change the public containers. Each test builds its own record, so nothing passes
 * between tests, but within a test the calls build on one another and their order matters. Answers
 * are checked beside the stored data, because a refused or ineffective change shows up as false.
 */
#include "SoundInfo/SoundInfo_SOUNDINFO.h"

#include "System/String_GP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ZV::SOUND::SoundInfo;

TEST(SoundInfo, NewRecordIsCleared)
{
    SoundInfo info;
    EXPECT_EQ(info.majorVersion, 1u);
    EXPECT_EQ(info.minorVersion, 0u);
    EXPECT_EQ(info.numInputs, 0xFFFFFFFFu);
    EXPECT_EQ(info.numOutputs, 0xFFFFFFFFu);
    EXPECT_EQ(info.tempoTenths + info.cpuUsage + info.memUsage + info.loadTime, 0u);
    EXPECT_EQ(info.deviceType, 0);
    EXPECT_TRUE(info.name.empty() && info.author.empty() && info.vendor.empty() && info.comment.empty() &&
                info.icon.empty());
    EXPECT_TRUE(info.bankPath.empty() && info.attributes.empty() && info.attributeUserSet.empty() &&
                info.properties.empty());

    SoundInfo used = info;
    used.name = u"n";
    used.numInputs = 2;
    used.deviceType = 2;
    used.addAttribute(u"Bass");
    used.setBankPathItem(0, u"Orv");
    used.properties[u"k"] = u"v";
    // The record must differ first; otherwise the equality after clear() would also hold for a
    // comparison that notices nothing.
    ASSERT_NE(used, info);
    used.clear();
    EXPECT_EQ(used, info);
}

TEST(SoundInfo, BankPathGrowsWithoutGapsUpToThreeEntries)
{
    SoundInfo info;
    // An index equal to the current size appends and a smaller one replaces. Index 1 on an empty
    // path would leave entry 0 missing, so it is refused.
    EXPECT_FALSE(info.setBankPathItem(1, u"gap"));
    EXPECT_TRUE(info.setBankPathItem(0, u"A"));
    EXPECT_TRUE(info.setBankPathItem(1, u"B"));
    EXPECT_TRUE(info.setBankPathItem(2, u"C"));
    EXPECT_FALSE(info.setBankPathItem(3, u"D"));
    EXPECT_FALSE(info.setBankPathItem(-1, u"E"));
    // Empty text is refused even for an existing entry; "B" survives in the comparison below.
    EXPECT_FALSE(info.setBankPathItem(1, u""));
    EXPECT_TRUE(info.setBankPathItem(0, u"Z"));
    EXPECT_EQ(info.bankPath, (std::vector<std::u16string>{u"Z", u"B", u"C"}));

    std::u16string out = u"stale";
    EXPECT_TRUE(info.getBankPathItem(2, out));
    EXPECT_EQ(out, u"C");
    for (int32_t outside : {3, -1}) {
        // Refilled on each pass to show that a miss empties the output instead of leaving the old
        // text.
        out = u"stale";
        EXPECT_FALSE(info.getBankPathItem(outside, out));
        EXPECT_EQ(out, u"");
    }
}

TEST(SoundInfo, AttributesAndUserSetTextsStayTogether)
{
    SoundInfo info;
    EXPECT_FALSE(info.addAttribute(u""));
    EXPECT_TRUE(info.addAttribute(u"b"));
    EXPECT_FALSE(info.addAttribute(u"b"));
    EXPECT_TRUE(info.addAttribute(u"B"));
    EXPECT_TRUE(info.addAttribute(u"a"));
    EXPECT_TRUE(info.addAttribute(u"ab"));
    // Order follows the code units, so "B" (0x42) precedes "a" (0x61), and "b" and "B" count as
    // two words.
    EXPECT_EQ(std::vector<std::u16string>(info.attributes.begin(), info.attributes.end()),
              (std::vector<std::u16string>{u"B", u"a", u"ab", u"b"}));

    // Each step with its answer, in order.
    const struct {
        const char16_t* word;
        const char16_t* text;
        bool result;
    } steps[] = {
        {u"Pad", u"mine", true},   // new word
        {u"Pad", u"mine", false},  // same text again
        {u"Pad", u"other", true},  // a different text
        {u"Pad", u"", true},       // erases the text
        {u"Pad", u"", false},      // nothing left to erase
        {u"Lead", u"", true},      // a new word without text
        {u"", u"x", false},        // an empty word
        {u"a", u"t", true},        // a present word without text
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(ZV::GP::String::toUtf8(std::u16string(s.word) + u"/" + s.text));
        EXPECT_EQ(info.setAttributeUserSet(s.word, s.text), s.result);
    }
    EXPECT_TRUE(info.attributes.count(u"Pad") && info.attributes.count(u"Lead"));
    // Erasing a text keeps its word: "Pad" and "Lead" remain attributes, yet only "a" still has an
    // entry here.
    EXPECT_EQ(info.attributeUserSet, (std::map<std::u16string, std::u16string>{{u"a", u"t"}}));

    EXPECT_TRUE(info.removeAttribute(u"a"));
    EXPECT_EQ(info.attributes.count(u"a"), 0u);
    EXPECT_TRUE(info.attributeUserSet.empty());
    EXPECT_FALSE(info.removeAttribute(u"absent"));

    info.properties[u"k"] = u"v";
    EXPECT_TRUE(info.clearProperties());
    EXPECT_TRUE(info.properties.empty());
}
