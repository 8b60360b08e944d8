/*
 * Exercises the sound-info record on its own, without items, streams or a factory. The setters do
 * more than store: tempo and device flags also update derived figures, and the bank path and
 * legacy types refuse or merge what they are given. Each test therefore sets values through the
 * methods and compares both the plain fields and what follows from them. The last one fills a
 * record and checks that clear brings it back to a fresh one.
 */
#include "Sound/SoundInfoItemData_SOUND.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ZV::SOUND::SoundInfoFigures;
using ZV::SOUND::SoundInfoItemData;

TEST(SoundInfoItemData, TempoTenthsRoundInSinglePrecisionTiesToEven)
{
    const struct {
        float tempo;
        uint32_t tenths;
    } cases[] = {
        {0.0f, 0}, {0.05f, 0}, {0.15f, 2}, {0.25f, 2}, {120.25f, 1202}, {120.35f, 1204},
        {120.5f, 1205}, {999.99f, 10000}, {-0.15f, static_cast<uint32_t>(-2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tempo);
        SoundInfoItemData data;
        data.setTempo(c.tempo);
        EXPECT_EQ(data.tempo, c.tempo);
        EXPECT_EQ(data.figures.tempoTenths, c.tenths);
    }
    // Out of the integer range it gives the processor's indefinite value,
    // without undefined behaviour.
    SoundInfoItemData huge;
    huge.setTempo(1e30f);
    EXPECT_EQ(huge.figures.tempoTenths, 0x80000000u);
}

// Bit 0 decides first and gives 1, then bit 1 gives 2, and other bits count for nothing. So 3
// gives 1, 4 gives 0, and 0xFFFFFFFE, with bit 0 clear, gives 2.
TEST(SoundInfoItemData, DeviceTypeFollowsTheFlags)
{
    const struct {
        uint32_t flags;
        int32_t deviceType;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 0}, {6, 2}, {0xFFFFFFFE, 2}};
    for (const auto& c : cases) {
        SoundInfoItemData data;
        data.setDeviceTypeFlags(c.flags);
        EXPECT_EQ(data.deviceTypeFlags, c.flags);
        EXPECT_EQ(data.figures.deviceType, c.deviceType) << c.flags;
    }
}

// An index below the current size replaces an item and one equal to it appends, up to three items.
// Gaps, negative indexes and empty text change nothing.
TEST(SoundInfoItemData, BankPathIgnoresBadRequests)
{
    SoundInfoItemData data;
    data.setBankPathItem(1, u"gap");
    EXPECT_TRUE(data.bankPath.empty());
    data.setBankPathItem(0, u"A");
    data.setBankPathItem(1, u"B");
    data.setBankPathItem(2, u"C");
    // Index 3 would be the next free place, but the path is already full.
    data.setBankPathItem(3, u"D");
    data.setBankPathItem(-1, u"E");
    data.setBankPathItem(0, u"");
    data.setBankPathItem(1, u"b");
    EXPECT_EQ(data.bankPath, (std::vector<std::u16string>{u"A", u"b", u"C"}));

    std::u16string out = u"unchanged";
    EXPECT_FALSE(data.getBankPathItem(3, out));
    EXPECT_FALSE(data.getBankPathItem(-1, out));
    EXPECT_EQ(out, u"unchanged");
    EXPECT_TRUE(data.getBankPathItem(2, out));
    EXPECT_EQ(out, u"C");
}

TEST(SoundInfoItemData, LegacyTypesNestWithoutLosingEntries)
{
    SoundInfoItemData data;
    data.addSubTypeValue(u"T", u"S", u"V");
    data.addSubTypeValue(u"T", u"S", u"V");
    // Adding a type or subtype that exists must keep what is nested below it. An insert that
    // overwrote the entry would lose S and V here.
    data.addType(u"T");
    data.addSubType(u"T", u"S");
    EXPECT_EQ(data.legacyTypes, (SoundInfoItemData::LegacyTypes{{u"T", {{u"S", {u"V"}}}}}));
    EXPECT_TRUE(data.hasType(u"T"));
    EXPECT_TRUE(data.hasSubType(u"T", u"S"));
    EXPECT_FALSE(data.hasSubType(u"T", u"X"));
    EXPECT_FALSE(data.hasSubType(u"U", u"S"));
    EXPECT_FALSE(data.hasType(u"U"));
    // hasSubType on an absent type does not create it.
    EXPECT_EQ(data.legacyTypes.size(), 1u);

    data.addSubType(u"U", u"S2");
    data.addType(u"W");
    data.addSubTypeValue(u"T", u"S", u"V2");
    EXPECT_EQ(data.legacyTypes, (SoundInfoItemData::LegacyTypes{
                                    {u"T", {{u"S", {u"V", u"V2"}}}}, {u"U", {{u"S2", {}}}}, {u"W", {}}}));

    EXPECT_TRUE(data.addMode(u"Arpeggiated"));
    EXPECT_FALSE(data.addMode(u"Arpeggiated"));
}

TEST(SoundInfoItemData, ClearResetsEverythingAndRederivesFigures)
{
    SoundInfoItemData fresh;
    EXPECT_EQ(fresh.figures, SoundInfoFigures());
    EXPECT_EQ(fresh.writerVersion, ZV::PA::VersionNumber());
    EXPECT_FALSE(fresh.writerVersion.hasBuild);

    SoundInfoItemData used;
    used.name = u"n";
    used.setBankPathItem(0, u"A");
    used.attributes.insert(u"x");
    used.addSubTypeValue(u"T", u"S", u"V");
    used.addMode(u"M");
    used.tokenProperties[u"a"] = u"b";
    used.properties[u"c"] = u"d";
    used.setDeviceTypeFlags(2);
    used.setTempo(120.0f);
    used.soundType = 3;
    used.color = 4;
    used.visib = 5;
    used.writerVersion = ZV::PA::VersionNumber(1, 2, 3, 4, true);
    // Written directly, past the setters, so clear has to reset the whole of figures and not just
    // the parts derived from tempo and flags.
    used.figures.icon = u"i";
    used.figures.numInputs = 2;
    // Confirms that the comparison sees the changes; otherwise the final check would prove
    // nothing.
    ASSERT_NE(used, fresh);
    used.clear();
    EXPECT_EQ(used, fresh);
}
