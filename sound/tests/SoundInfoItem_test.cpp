// The sound-info item: its record through a write and a read, the writer
// version stamps, reads that fail and leave the record alone, and the
// key/value view.

#include <gtest/gtest.h>

#include <algorithm>

#include "ContainerFixtures.h"
#include "Sound/ItemProperties_SOUND.h"
#include "Sound/SoundInfoItem_SOUND.h"

using namespace ZV::SOUND;
using namespace SoundTest;
using ZV::PA::VersionNumber;

namespace {

class SoundInfoItems : public FullFactory {};

// Picks values that a careless format would damage: backslashes in names and keys, entries at each
// level of the legacy types, and a tempo whose tenths are a tie (972.5, stored as 972).
SoundInfoItemData sample()
{
    SoundInfoItemData data;
    data.name = u"Wide Pad";
    data.comment = u"slow";
    data.setDeviceTypeFlags(1);
    data.setBankPathItem(0, u"Orv");
    data.addSubType(u"Synth Pad", u"Airy Pad");
    data.addSubTypeValue(u"My\\Type", u"Sub", u"V");
    data.addMode(u"Slow Attack");
    data.tokenProperties[u"token"] = u"t";
    data.properties[u"a\\b"] = u"p";
    data.soundType = 8;
    data.setTempo(97.25f);
    // Bit 40 lies outside the low 32 bits, so a field written or read at half width would come
    // back as 0.
    data.visib = 1ull << 40;
    return data;
}

// Index of the own version word: u32 1 followed by the payload's 2, 1, 0.
size_t ownVersionOffset(const Bytes& bytes)
{
    // Four words are matched together, 16 bytes in all, because a lone 1 would turn up in many
    // places. The offset returned is that of the first word, the item's own version.
    Bytes pattern;
    for (uint32_t v : {1u, 2u, 1u, 0u})
        u32(pattern, v);
    const auto it = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    EXPECT_NE(it, bytes.end());
    return size_t(it - bytes.begin());
}

TEST_F(SoundInfoItems, RecordSurvivesWriteAndReadWithStampedVersions)
{
    SoundInfoItem item;
    item.setData(sample());
    const Bytes bytes = writeTree(item);
    // Writing stamps the item that is written, not just the bytes. That is why the record read
    // back is compared with the item and not with sample().
    EXPECT_EQ(item.getData().writerVersion, VersionNumber(1, 7, 3, 0, false));
    EXPECT_EQ(item.getData().highestWriterVersion, VersionNumber(1, 7, 3, 0, false));

    SoundInfoItem back;
    ASSERT_EQ(readTree(back, bytes).code, Result::Ok);
    EXPECT_EQ(back.getData(), item.getData());
    EXPECT_EQ(back.getTypeName(), u"SoundInfoItem");
    EXPECT_TRUE(back.isKindOf(108, kMagicZVSD));
    // isKindOf also accepts the base class, so a match on Item does not mean that the object is a
    // plain Item.
    EXPECT_TRUE(back.isKindOf(Item::kClassId, kMagicZVSD));
}

TEST_F(SoundInfoItems, HighestWriterVersionOnlyRises)
{
    const struct {
        VersionNumber before, after;
    } cases[] = {
        {VersionNumber(2, 0, 0, 0, false), VersionNumber(2, 0, 0, 0, false)},
        {VersionNumber(1, 6, 9, 0, false), VersionNumber(1, 7, 3, 0, false)},
        {VersionNumber(1, 7, 3, 0, false), VersionNumber(1, 7, 3, 0, false)},
        {VersionNumber(), VersionNumber(1, 7, 3, 0, false)},
    };
    for (const auto& c : cases) {
        SoundInfoItem item;
        item.getData().highestWriterVersion = c.before;
        // The plain writer version follows another rule: it is replaced on every save, even when
        // the earlier one, 9.9.9 here, is higher.
        item.getData().writerVersion = VersionNumber(9, 9, 9, 0, false);
        SoundInfoItem back;
        ASSERT_EQ(readTree(back, writeTree(item)).code, Result::Ok);
        EXPECT_EQ(item.getData().highestWriterVersion, c.after);
        EXPECT_EQ(back.getData().highestWriterVersion, c.after);
        EXPECT_EQ(back.getData().writerVersion, VersionNumber(1, 7, 3, 0, false));
    }
}

TEST_F(SoundInfoItems, UnsupportedVersionsLeaveTheRecordAsItWas)
{
    SoundInfoItem item;
    item.setData(sample());
    const Bytes good = writeTree(item);
    const size_t at = ownVersionOffset(good);
    // Each round spoils one word of a fresh copy, at the first word or 4 bytes on, so the two
    // version checks are tested apart.
    for (size_t word : {at, at + 4}) {  // the item's own version, the payload's
        Bytes bad = good;
        // The words are little-endian, so this low byte alone turns version 1 or 2 into 3.
        bad[word] = 3;
        SoundInfoItem back;
        // The name shows whether a failed read has touched the record. Values may reach it only
        // once both versions are accepted.
        back.getData().name = u"kept";
        EXPECT_EQ(readTree(back, bad).code, Result::UnsupportedVersion);
        EXPECT_EQ(back.getData().name, u"kept");
    }
}

TEST_F(SoundInfoItems, PropertyViewSkipsUnreadItemsAndReadsIntoTheRecord)
{
    SoundInfoItem item;
    item.setData(sample());
    ItemProperties view;
    item.writeProperties(view);
    std::u16string text;
    ASSERT_TRUE(view.findText("sound-info-sound-name", text));
    EXPECT_EQ(text, u"Wide Pad");
    // Numbers in the property names count from 1, while setBankPathItem counts from 0: item-1 is
    // the path item with index 0.
    ASSERT_TRUE(view.findText("sound-info-bank-path-1-item-1", text));
    EXPECT_EQ(text, u"Orv");

    SoundInfoItem unread;
    // An unread item holds no values from its file, so it must offer none rather than pass off
    // defaults as stored ones.
    unread.setUnread(true);
    ItemProperties none;
    unread.writeProperties(none);
    EXPECT_EQ(none.size(), 0u);

    // The view read into an item with another record replaces what it names;
    // the bank path is not doubled.
    SoundInfoItem other;
    other.getData().setDeviceTypeFlags(1);
    // The same path is set beforehand on purpose. If reading appended to it, the result would hold
    // Orv twice.
    other.getData().setBankPathItem(0, u"Orv");
    other.readProperties(view);
    EXPECT_EQ(other.getData().name, u"Wide Pad");
    EXPECT_EQ(other.getData().bankPath, (std::vector<std::u16string>{u"Orv"}));
    EXPECT_TRUE(other.getData().hasSubType(u"Synth Pad", u"Airy Pad"));
    EXPECT_EQ(other.getData().soundType, 8u);
}

TEST_F(SoundInfoItems, FactoryMakesTheRealClassAndCopiesAreDeep)
{
    // Creates the item from class id and magic alone, as a read does. The cast tells the real
    // class from a generic Item.
    ItemPtr made = RepositoryFactory::getInstance().createItem(108, kMagicZVSD);
    auto* item = dynamic_cast<SoundInfoItem*>(made.get());
    ASSERT_NE(item, nullptr);
    item->setData(sample());
    ItemPtr copy = item->clone();
    // Changing the original after the clone shows that the two share no record.
    item->getData().name = u"changed";
    EXPECT_EQ(dynamic_cast<SoundInfoItem&>(*copy).getData().name, u"Wide Pad");
}

} // namespace
