// Conversion between SoundInfo and the container's item record: the legacy
// model as plain and escaped attribute words, the reserved property keys and
// what is kept verbatim.

#include "Sound/SoundInfoItemData_SOUND.h"
#include "SoundInfo/SoundInfo_SOUNDINFO.h"

#include <gtest/gtest.h>

using namespace ZV::SOUND;

namespace {

using Words = std::set<std::u16string>;

// The device type matters to most conversions below, because plain words are sorted by its
// vocabulary; with device type 0 they would stay plain attributes.
SoundInfoItemData instrumentRecord()
{
    SoundInfoItemData data;
    data.setDeviceTypeFlags(1);
    return data;
}

// Together with the overload below, nested calls read as a round trip: converted(converted(x))
// ends in the type it started from. The target is always a fresh record, so nothing can survive
// from an earlier conversion.
SoundInfo converted(const SoundInfoItemData& data)
{
    SoundInfo info;
    info.fromItemData(data);
    return info;
}

SoundInfoItemData converted(const SoundInfo& info)
{
    SoundInfoItemData data;
    info.toItemData(data);
    return data;
}

// The set is assigned directly, so the words reach the conversion exactly as the test spells them.
SoundInfo instrumentInfo(const Words& attributes)
{
    SoundInfo info;
    info.deviceType = 1;
    info.attributes = attributes;
    return info;
}

// Names the vocabulary knows become plain words. Unknown ones are written as paths, with one word
// for each level: Foo, then Foo with Bar, then Foo with Bar and Baz.
TEST(SoundInfoConversion, LegacyModelBecomesPlainAndTypePathWordsAndBack)
{
    SoundInfoItemData data = instrumentRecord();
    data.addSubType(u"Bass", u"Sub Bass");
    data.addSubTypeValue(u"Foo", u"Bar", u"Baz");
    data.addMode(u"Arpeggiated");

    const SoundInfo info = converted(data);
    // Copying the set into a vector checks its sorted order too; capital letters sort before the
    // backslash, so the path words come last.
    const std::vector<std::u16string> words(info.attributes.begin(), info.attributes.end());
    EXPECT_EQ(words, (std::vector<std::u16string>{u"Arpeggiated", u"Bass", u"Sub Bass", u"\\:Foo",
                                                  u"\\:Foo\\:Bar", u"\\:Foo\\:Bar\\:Baz"}));

    const SoundInfoItemData back = converted(info);
    EXPECT_EQ(back.legacyTypes, data.legacyTypes);
    EXPECT_EQ(back.legacyModes, data.legacyModes);
    // Each word found its place in the legacy model, so none is left to be kept verbatim.
    EXPECT_TRUE(back.attributes.empty());
}

TEST(SoundInfoConversion, BackslashesAreDoubledAndComeBackSingle)
{
    SoundInfoItemData data = instrumentRecord();
    // The literals double each backslash once more for the compiler: the type name holds one
    // backslash and is stored with two, the sub-type holds two and is stored with four.
    data.addSubType(u"Odd\\Type", u"Sub\\\\Two");
    data.addMode(u"My\\Mode");
    data.tokenProperties[u"k\\ey"] = u"v";

    const SoundInfo info = converted(data);
    EXPECT_EQ(info.attributes.count(u"\\:Odd\\\\Type"), 1u);
    EXPECT_EQ(info.attributes.count(u"\\:Odd\\\\Type\\:Sub\\\\\\\\Two"), 1u);
    EXPECT_EQ(info.attributes.count(u"\\.My\\\\Mode"), 1u);
    EXPECT_EQ(info.properties.count(u"k\\\\ey"), 1u);

    const SoundInfoItemData back = converted(info);
    EXPECT_EQ(back.legacyTypes, data.legacyTypes);
    EXPECT_EQ(back.legacyModes, data.legacyModes);
    EXPECT_EQ(back.tokenProperties, data.tokenProperties);
}

// With a device type set, a plain word outside the vocabulary is lost, as "Velvety" shows. A word
// whose backslashes form no valid path or mode is carried through unchanged instead.
TEST(SoundInfoConversion, UninterpretableWordsAreKeptAndUnknownPlainWordsDropped)
{
    const SoundInfoItemData data =
        converted(instrumentInfo({u"Velvety", u"a\\b", u"\\", u"\\:T\\x", u"\\.m\\:n", u"Bass"}));
    EXPECT_EQ(data.attributes, (Words{u"a\\b", u"\\", u"\\:T\\x", u"\\.m\\:n"}));
    EXPECT_TRUE(data.hasType(u"Bass"));
    EXPECT_EQ(converted(data).attributes, (Words{u"Bass", u"a\\b", u"\\", u"\\:T\\x", u"\\.m\\:n"}));
}

// On its own the value word creates nothing. The sub-type word creates both Foo and Bar, and it
// comes first in the set because a prefix sorts before the longer word.
TEST(SoundInfoConversion, ValueWordNeedsItsTypeAndSubTypeFirst)
{
    EXPECT_TRUE(converted(instrumentInfo({u"\\:Foo\\:Bar\\:Baz"})).legacyTypes.empty());
    // Sorted after its sub-type word, the value word finds both in place.
    const auto data = converted(instrumentInfo({u"\\:Foo\\:Bar", u"\\:Foo\\:Bar\\:Baz"}));
    EXPECT_EQ(data.legacyTypes.at(u"Foo").at(u"Bar"), (Words{u"Baz"}));
}

// The same two words give opposite results: an instrument keeps "Sub Bass" under Bass and loses
// "Halls", while an effect keeps "Halls" under Reverb and loses "Sub Bass".
TEST(SoundInfoConversion, PlainWordsAreSortedByTheVocabularyOfTheDeviceType)
{
    const auto instrument = converted(instrumentInfo({u"Sub Bass", u"Halls", u"Tempo-synced"}));
    EXPECT_TRUE(instrument.hasSubType(u"Bass", u"Sub Bass"));
    EXPECT_FALSE(instrument.hasType(u"Reverb"));
    EXPECT_EQ(instrument.legacyModes, (Words{u"Tempo-synced"}));

    SoundInfo effect = instrumentInfo({u"Halls", u"Sub Bass"});
    effect.deviceType = 2;
    const auto fx = converted(effect);
    EXPECT_TRUE(fx.hasSubType(u"Reverb", u"Halls"));
    EXPECT_FALSE(fx.hasType(u"Bass"));
    EXPECT_EQ(fx.figures.deviceType, 2);
    EXPECT_EQ(fx.deviceTypeFlags, 2u);
}

// Without a device type there is no vocabulary to sort by, so plain words are kept as attributes.
// "SampraBank" is the exception: it turns into sound type 6 and is made again from that number on
// the way back.
TEST(SoundInfoConversion, WithoutDeviceTypePlainWordsSurviveARoundTrip)
{
    SoundInfo info;
    info.deviceType = 0;
    info.attributes = {u"Bass", u"Warm", u"\\\\x", u"SampraBank"};
    const SoundInfoItemData data = converted(info);
    EXPECT_EQ(data.attributes, (Words{u"Bass", u"Warm", u"\\\\x"}));
    EXPECT_TRUE(data.legacyTypes.empty());
    EXPECT_EQ(data.soundType, 6u);
    EXPECT_EQ(converted(data).attributes, info.attributes);
}

TEST(SoundInfoConversion, SamplerContentWordsAndSoundTypeKey)
{
    SoundInfoItemData data = instrumentRecord();
    data.soundType = 7;
    const SoundInfo info = converted(data);
    EXPECT_EQ(info.attributes, (Words{u"SampraInstrument"}));
    EXPECT_EQ(info.properties.at(u"\\@soundtype"), u"7");

    // The rows show that words match with case, that an unknown ending gives 0 and that a value
    // which does not parse is ignored. "SampraBankPreset" also gives 6, the number that comes back
    // as "SampraBank" in the test above, so the exact word is not always recovered.
    const struct {
        Words words;
        std::map<std::u16string, std::u16string> properties;
        uint32_t soundType;
    } cases[] = {
        {{u"SampraInstrument"}, {}, 7},
        {{}, {{u"\\@soundtype", u"7"}}, 7},
        {{u"SampraXPreset"}, {}, 9},
        {{u"SampraBankPreset"}, {}, 6},
        {{u"SampraMulti"}, {{u"\\@soundtype", u"8"}}, 5},  // words come after keys
        {{u"sampraMulti"}, {}, 0},
        {{u"SampraNothing"}, {}, 0},
        {{}, {{u"\\@soundtype", u"x7"}}, 0},
    };
    for (const auto& c : cases) {
        SoundInfo in = instrumentInfo(c.words);
        in.properties = c.properties;
        EXPECT_EQ(converted(in).soundType, c.soundType);
    }
}

TEST(SoundInfoConversion, TempoTravelsAsFloatBitsAndTheFigureWinsOnDisagreement)
{
    SoundInfoItemData data = instrumentRecord();
    data.setTempo(120.5f);
    SoundInfo info = converted(data);
    // The key holds the hexadecimal bit pattern of the float, which keeps values the tenths cannot
    // express.
    EXPECT_EQ(info.properties.at(u"\\@tempo"), u"42F10000");
    EXPECT_EQ(info.tempoTenths, 1205u);
    EXPECT_EQ(converted(info).tempo, 120.5f);

    // Rebuilding from 1200 tenths would give 120.0, so getting 120.04 back proves that the key was
    // used.
    data.setTempo(120.04f);  // tenths 1200 and the exact value agree
    EXPECT_EQ(converted(converted(data)).tempo, 120.04f);

    // The key still says 120.5, or 1205 tenths. It disagrees with 1300, so the tempo is rebuilt
    // from the figure as 130.0.
    info.tempoTenths = 1300;
    const SoundInfoItemData changed = converted(info);
    EXPECT_EQ(changed.tempo, 130.0f);
    EXPECT_EQ(changed.figures.tempoTenths, 1300u);
}

TEST(SoundInfoConversion, DeviceTypeFlagsApplyOnlyWhenTheyAgreeWithTheDeviceType)
{
    SoundInfoItemData data = instrumentRecord();
    data.setDeviceTypeFlags(5);
    SoundInfo info = converted(data);
    EXPECT_EQ(info.properties.at(u"\\@devicetypeflags"), u"5");
    EXPECT_EQ(converted(info).deviceTypeFlags, 5u);
    // The stored key still says 5, which does not fit device type 2, so the flags are derived from
    // the device type instead.
    info.deviceType = 2;
    EXPECT_EQ(converted(info).deviceTypeFlags, 2u);
    info.deviceType = 3;  // device type 3 becomes flags 3 and figure 1
    // Removing the key makes the next results depend on the device type alone.
    info.properties.clear();
    EXPECT_EQ(converted(info).deviceTypeFlags, 3u);
    EXPECT_EQ(converted(info).figures.deviceType, 1);
}

// A number must parse to its end: "12x" gives 0, not 12. The bad tempo leaves the 100.0 that came
// from 1000 tenths, and reserved keys are used up even when their value is refused.
TEST(SoundInfoConversion, ReservedValuesThatDoNotParseKeepEarlierValues)
{
    SoundInfo info = instrumentInfo({});
    info.properties = {{u"\\@visib", u"12x"}, {u"\\@color", u""}, {u"\\@tempo", u"G"}, {u"\\@verl", u"2.1.0"}};
    info.tempoTenths = 1000;
    const SoundInfoItemData data = converted(info);
    EXPECT_EQ(data.visib, 0u);
    EXPECT_EQ(data.color, 0u);
    EXPECT_EQ(data.tempo, 100.0f);
    EXPECT_EQ(data.writerVersion, ZV::PA::VersionNumber(2, 1, 0, 0, false));
    EXPECT_TRUE(data.properties.empty());
}

TEST(SoundInfoConversion, ScalarsAboveTheSignedRangeSurviveTheirStoredText)
{
    SoundInfoItemData data = instrumentRecord();
    data.color = 0xFF00FF00;
    data.soundType = 0x80000000;
    data.visib = 0xFFFFFFFFFFFFFFFFull;
    const SoundInfo info = converted(data);
    // The 32-bit pattern is written as a signed number: 4278255360 minus 4294967296 is -16711936.
    // Reading has to accept the minus sign and restore the same bits.
    EXPECT_EQ(info.properties.at(u"\\@color"), u"-16711936");
    const SoundInfoItemData back = converted(info);
    EXPECT_EQ(back.color, 0xFF00FF00u);
    EXPECT_EQ(back.soundType, 0x80000000u);
    EXPECT_EQ(back.visib, 0xFFFFFFFFFFFFFFFFull);
}

// A key that unescapes cleanly becomes a token property, so the stored form of "\x" loses one
// backslash. Unknown reserved names, a reserved name with more behind it and broken escapes stay
// verbatim in the general properties.
TEST(SoundInfoConversion, PropertyKeysGoWhereTheirFormSays)
{
    SoundInfo info = instrumentInfo({});
    info.properties = {{u"\\@unknown", u"1"}, {u"a\\b", u"2"}, {u"plain", u"3"},
                       {u"\\\\x", u"4"},      {u"\\@tempo\\@x", u"5"}, {u"\\", u"6"}};
    const SoundInfoItemData data = converted(info);
    EXPECT_EQ(data.properties, (std::map<std::u16string, std::u16string>{
                                   {u"\\@unknown", u"1"}, {u"a\\b", u"2"}, {u"\\@tempo\\@x", u"5"}, {u"\\", u"6"}}));
    EXPECT_EQ(data.tokenProperties,
              (std::map<std::u16string, std::u16string>{{u"plain", u"3"}, {u"\\x", u"4"}}));
    const SoundInfo back = converted(data);
    EXPECT_EQ(back.properties.at(u"\\\\x"), u"4");
    EXPECT_EQ(back.properties.at(u"a\\b"), u"2");
}

// The item record keeps its own default version, so 3.4 turns into 1.0 after a round trip.
TEST(SoundInfoConversion, VersionsAreNotCarriedIntoTheItemRecord)
{
    SoundInfo info;
    info.majorVersion = 3;
    info.minorVersion = 4;
    const SoundInfoItemData data = converted(info);
    EXPECT_EQ(data.figures.majorVersion, 1u);
    EXPECT_EQ(converted(data).majorVersion, 1u);
    EXPECT_EQ(converted(data).minorVersion, 0u);
}

// The reserved keys are written even when their values are zero, and reading them back must change
// nothing in a cleared record.
TEST(SoundInfoConversion, ClearedRecordGivesTheSevenReservedKeys)
{
    const SoundInfo info = converted(SoundInfoItemData());
    EXPECT_TRUE(info.attributes.empty());
    const std::map<std::u16string, std::u16string> expected{
        {u"\\@color", u"0"}, {u"\\@devicetypeflags", u"0"}, {u"\\@soundtype", u"0"}, {u"\\@tempo", u"0"},
        {u"\\@verl", u"0.0.0"}, {u"\\@verm", u"0.0.0"}, {u"\\@visib", u"0"}};
    EXPECT_EQ(info.properties, expected);
    EXPECT_EQ(converted(info), SoundInfoItemData());
}

TEST(SoundInfoConversion, TextsFiguresAndBankPathTravelBothWays)
{
    SoundInfo info;
    info.name = u"N";
    info.author = u"A";
    info.vendor = u"V";
    info.comment = u"C";
    info.icon = u"I";
    info.deviceType = 1;
    info.numInputs = 2;
    info.numOutputs = 4;
    info.tempoTenths = 1205;
    info.cpuUsage = 5;
    info.memUsage = 6;
    info.loadTime = 7;
    // Four levels pass here, unlike in the binary reader, which keeps only three.
    info.bankPath = {u"Orv", u"B", u"C", u"D"};  // a whole list is taken as it is
    SoundInfo back = converted(converted(info));
    // The way back adds the reserved keys, which the source record never had, so they are removed
    // before comparing.
    back.properties.clear();
    EXPECT_EQ(back, info);
}

} // namespace
