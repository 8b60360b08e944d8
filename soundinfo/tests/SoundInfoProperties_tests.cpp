/*
 * Tests how a SoundInfo is written to and read from a flat list of named text entries. Writing
 * gives a fixed run of entries followed by numbered series for bank path, attributes and
 * properties. Reading looks entries up by key, keeps a field whose key is absent or does not
 * parse, and follows each series until a number is missing. Tests either write a record and
 * compare the pairs in order, or build a list by hand and check which fields changed.
 */
#include "SoundInfo/SoundInfo_SOUNDINFO.h"

#include "Sound/ItemProperties_SOUND.h"

#include "SampleSoundInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace ZV::SOUND;

namespace {

// Entries go in exactly as given, so a number left out by a test stays a real gap in the series.
ItemProperties listOf(const std::vector<std::pair<std::string, std::u16string>>& entries)
{
    ItemProperties list;
    for (const auto& [key, value] : entries)
        list.appendText(key.c_str(), value);
    return list;
}

} // namespace

// The comparison is ordered, so moving an entry breaks it. Channel counts that are not given are
// empty texts while the other numbers are "0", and the device type has no entry at all.
TEST(SoundInfoProperties, ClearedRecordWritesFourteenEntriesInOrder)
{
    ItemProperties list;
    SoundInfo().writeProperties(list);
    const std::vector<ItemProperties::Pair> expected = {
        {u"sound-info-sound-info-version", u"2"},
        {u"sound-info-major-version", u"1"},
        {u"sound-info-minor-version", u"0"},
        {u"sound-info-sound-name", u""},
        {u"sound-info-author", u""},
        {u"sound-info-vendor", u""},
        {u"sound-info-comment", u""},
        {u"sound-info-icon", u""},
        {u"sound-info-tempo", u"0"},
        {u"sound-info-cpu-usage", u"0"},
        {u"sound-info-mem-usage", u"0"},
        {u"sound-info-load-time", u"0"},
        {u"sound-info-num-inputs", u""},
        {u"sound-info-num-outputs", u""},
    };
    EXPECT_EQ(list.pairs(), expected);
}

TEST(SoundInfoProperties, NumberedSeriesFollowTheFixedEntries)
{
    SoundInfo info;
    info.setBankPathItem(0, u"Orv");
    info.setBankPathItem(1, u"Keys");
    info.addAttribute(u"b");
    // Setting a user-set text also adds "a" to the attributes. It gets number 1 although "b" was
    // added first, because the set is sorted.
    info.setAttributeUserSet(u"a", u"mine");
    info.properties = {{u"y", u"2"}, {u"x", u"1"}};
    ItemProperties list;
    info.writeProperties(list);
    // Two bank levels, then two attributes with one user-set text, then two properties with a key
    // and a value each.
    ASSERT_EQ(list.size(), 14u + 2 + 3 + 4);
    const std::vector<ItemProperties::Pair> tail(list.pairs().begin() + 14, list.pairs().end());
    const std::vector<ItemProperties::Pair> expected = {
        {u"sound-info-bank-path-1-item-1", u"Orv"},
        {u"sound-info-bank-path-1-item-2", u"Keys"},
        {u"sound-info-attribute-1", u"a"},
        {u"sound-info-attribute-user-set-1", u"mine"},
        {u"sound-info-attribute-2", u"b"},
        {u"sound-info-property-1-key", u"x"},
        {u"sound-info-property-1-value", u"1"},
        {u"sound-info-property-2-key", u"y"},
        {u"sound-info-property-2-value", u"2"},
    };
    EXPECT_EQ(tail, expected);
}

TEST(SoundInfoProperties, ChannelCountsOfNotGivenAreEmptyAndKeepTheField)
{
    SoundInfo info;
    info.numInputs = 2;
    ItemProperties list;
    info.writeProperties(list);
    std::u16string text;
    ASSERT_TRUE(list.findText("sound-info-num-inputs", text));
    EXPECT_EQ(text, u"2");
    ASSERT_TRUE(list.findText("sound-info-num-outputs", text));
    EXPECT_EQ(text, u"");

    // The empty text does not parse as a number, so the 6 stays, while the 2 replaces the 5.
    SoundInfo target;
    target.numInputs = 5;
    target.numOutputs = 6;
    target.readProperties(list);
    EXPECT_EQ(target.numInputs, 2u);
    EXPECT_EQ(target.numOutputs, 6u);
}

// Number fields need a text that parses, so "x3" leaves the 9 alone.
TEST(SoundInfoProperties, AbsentOrUnparsableKeysKeepTheFields)
{
    SoundInfo info;
    info.majorVersion = 9;
    info.name = u"kept";
    info.author = u"replaced";
    info.tempoTenths = 50;
    info.readProperties(listOf({
        {"sound-info-major-version", u"x3"},
        {"sound-info-author", u""},
        {"sound-info-cpu-usage", u"12"},
    }));
    EXPECT_EQ(info.majorVersion, 9u);
    EXPECT_EQ(info.name, u"kept");
    EXPECT_EQ(info.author, u"");  // present keys set texts, even empty ones
    EXPECT_EQ(info.tempoTenths, 50u);
    EXPECT_EQ(info.cpuUsage, 12u);
}

TEST(SoundInfoProperties, SeriesEndAtTheirFirstGap)
{
    // Item 3 is missing, so items 4 and 5 are never reached.
    SoundInfo gap;
    gap.readProperties(listOf({
        {"sound-info-bank-path-1-item-1", u"A"},
        {"sound-info-bank-path-1-item-2", u"B"},
        {"sound-info-bank-path-1-item-4", u"D"},
        {"sound-info-bank-path-1-item-5", u"E"},
    }));
    EXPECT_EQ(gap.bankPath, (std::vector<std::u16string>{u"A", u"B"}));

    // No gap here: the series stops at the limit of three levels, and the empty second level
    // counts as one of them.
    SoundInfo five;
    five.readProperties(listOf({
        {"sound-info-bank-path-1-item-1", u"A"},
        {"sound-info-bank-path-1-item-2", u""},
        {"sound-info-bank-path-1-item-3", u"C"},
        {"sound-info-bank-path-1-item-4", u"D"},
        {"sound-info-bank-path-1-item-5", u"E"},
    }));
    EXPECT_EQ(five.bankPath, (std::vector<std::u16string>{u"A", u"", u"C"}));

    // The empty first word is dropped without ending the series. A user-set text belongs to the
    // attribute with the same number, and the missing number 3 cuts off "Lost".
    SoundInfo attributes;
    attributes.readProperties(listOf({
        {"sound-info-attribute-1", u""},
        {"sound-info-attribute-2", u"Bass"},
        {"sound-info-attribute-user-set-2", u"mine"},
        {"sound-info-attribute-4", u"Lost"},
    }));
    EXPECT_EQ(attributes.attributes, std::set<std::u16string>{u"Bass"});
    EXPECT_EQ(attributes.attributeUserSet, (std::map<std::u16string, std::u16string>{{u"Bass", u"mine"}}));

    // An empty key is skipped and an empty value removes "old". Property 3 has a key but no value,
    // which ends the series, so neither "k" nor "late" is stored.
    SoundInfo properties;
    properties.properties[u"old"] = u"o";
    properties.readProperties(listOf({
        {"sound-info-property-1-key", u""},
        {"sound-info-property-1-value", u"skipped"},
        {"sound-info-property-2-key", u"old"},
        {"sound-info-property-2-value", u""},
        {"sound-info-property-3-key", u"k"},
        {"sound-info-property-4-key", u"late"},
        {"sound-info-property-4-value", u"never"},
    }));
    EXPECT_TRUE(properties.properties.empty());
}

TEST(SoundInfoProperties, RoundTripKeepsAllButTheDeviceType)
{
    const SoundInfo info = sampleSoundInfo();
    ItemProperties list;
    info.writeProperties(list);
    SoundInfo back;
    back.readProperties(list);
    EXPECT_EQ(back.deviceType, 0);
    // The list carries no device type, so it is copied over to let the comparison cover all the
    // other fields.
    back.deviceType = info.deviceType;
    EXPECT_EQ(back, info);
}
