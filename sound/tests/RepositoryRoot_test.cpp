// The repository root's payload and properties, and application-specific
// items seen by their own and by another application.

#include <gtest/gtest.h>

#include <string>

#include "ContainerFixtures.h"
#include "Sound/AppSpecific_SOUND.h"
#include "Sound/ChunkItem_SOUND.h"
#include "Sound/Init_SOUND.h"
#include "Sound/RepositoryRoot_SOUND.h"
#include "System/Stream_GP.h"

using namespace ZV::SOUND;
using namespace SoundTest;

namespace {

// Own payload of a stored root: after the header (40), its frame header
// (20) and the ExtendedItem frame (20 + 24 + 8).
constexpr size_t kRootPayloadAt = 112;

class Roots : public FullFactory {
protected:
    void SetUp() override
    {
        FullFactory::SetUp();
        savedApp_ = getApplicationInfo();
    }
    void TearDown() override
    {
        getApplicationInfo() = savedApp_;
        FullFactory::TearDown();
    }
    void runAs(uint32_t id) { getApplicationInfo().set(id, ZV::PA::VersionNumber(2, 0, 1, 0, false)); }

private:
    ApplicationInfo savedApp_;
};

std::u16string property(const Item& item, const char* key)
{
    ItemProperties props;
    item.writeProperties(props);
    std::u16string value = u"<absent>";
    props.findText(key, value);
    return value;
}

TEST_F(Roots, NewRootPayload)
{
    RepositoryRoot root;
    const Bytes b = writeTree(root);
    Bytes expected;
    u32(expected, 1);
    u32(expected, 1077251);
    u32(expected, 0);  // repository magic
    u32(expected, 1);  // repository type
    u32(expected, 1);  // the reference record: version, kind, two empty texts
    u32(expected, 0);
    u32(expected, 0);
    u32(expected, 0);
    wide(expected, u"000");
    expected.resize(expected.size() + 16, 0);
    EXPECT_EQ(Bytes(b.begin() + kRootPayloadAt, b.end() - 8), expected);
    EXPECT_EQ(property(root, "referenced-repository"), u"0,000,,");
    EXPECT_EQ(property(root, "referenced-item-uuid"), u"<absent>");
    EXPECT_EQ(property(root, "zvsound-minor-version"), u"7");
}

TEST_F(Roots, RootWrittenByAnOlderLibraryIsSavedAsThisOne)
{
    RepositoryRoot source;
    Bytes stored = writeTree(source);
    const uint32_t v152 = 1u << 20 | 5u << 12 | 2u;
    for (int i = 0; i < 4; ++i)
        stored[kRootPayloadAt + 4 + i] = uint8_t(v152 >> (8 * i));
    RepositoryRoot root;
    ASSERT_EQ(readTree(root, stored).code, Result::Ok);
    EXPECT_EQ(property(root, "zvsound-major-version"), u"1");
    EXPECT_EQ(property(root, "zvsound-minor-version"), u"5");
    EXPECT_EQ(property(root, "zvsound-patch-version"), u"2");
    EXPECT_EQ(le32(writeTree(root), kRootPayloadAt + 4), 1077251u);
}

TEST_F(Roots, RepositoryNumbersThroughProperties)
{
    RepositoryRoot root;
    ItemProperties in;
    in.appendText("repository-magic", u"77");
    in.appendText("repository-version", u"5");
    root.readProperties(in);
    EXPECT_EQ(property(root, "repository-magic"), u"77");
    EXPECT_EQ(property(root, "repository-version"), u"5");
    EXPECT_EQ(property(root, "repository-type"), u"0");  // absent key: type 0
    // The version is not stored in the frame.
    RepositoryRoot back;
    ASSERT_EQ(readTree(back, writeTree(root)).code, Result::Ok);
    EXPECT_EQ(property(back, "repository-magic"), u"77");
    EXPECT_EQ(property(back, "repository-version"), u"0");

    // A copy keeps the numbers but not the reference or the use count.
    root.addReference();
    ItemPtr copy = root.clone();
    auto& c = static_cast<RepositoryRoot&>(*copy);
    EXPECT_FALSE(c.isReferenced());
    EXPECT_TRUE(root.isReferenced());
    EXPECT_EQ(property(c, "repository-magic"), u"77");
}

// An application-specific item of application 8 with two children.
Bytes appSpecificOf8()
{
    AppSpecific item;
    for (const char* text : {"one", "two"}) {
        ItemPtr chunk(new PresetChunkItem());
        static_cast<PresetChunkItem&>(*chunk).setChunkData(
            [text](ZV::GP::Stream& s) {
                s.writeBytes(text, 3);
                return true;
            },
            false);
        EXPECT_TRUE(item.addChild(chunk));
    }
    const Bytes b = writeTree(item);
    // The children went inside the frame; the own container is empty, and
    // the owning application sees them again after the write.
    EXPECT_EQ(le32(b, b.size() - 4), 0u);
    EXPECT_EQ(item.getNumChildren(), 2u);
    return b;
}

TEST_F(Roots, AppSpecificChildrenShowOnlyForTheirApplication)
{
    runAs(8);
    const Bytes stored = appSpecificOf8();

    AppSpecific own;
    ASSERT_EQ(readTree(own, stored).code, Result::Ok);
    EXPECT_EQ(own.getApplicationId(), 8u);
    EXPECT_EQ(own.getNumChildren(), 2u);
    EXPECT_TRUE(own.getChild(1)->isKindOf(PresetChunkItem::kClassId, kMagicZVSD));

    runAs(9);
    AppSpecific other;
    ASSERT_EQ(readTree(other, stored).code, Result::Ok);
    EXPECT_EQ(other.getNumChildren(), 0u);
    EXPECT_EQ(property(other, "num-hidden-items"), u"2");
    EXPECT_EQ(writeTree(other), stored);
    EXPECT_EQ(other.getNumChildren(), 0u);
}

TEST_F(Roots, AppSpecificFailuresOfItsSubtreeFrameGive8)
{
    runAs(8);
    Bytes stored = appSpecificOf8();
    stored[40 + 20 + 20 + 24] = 2;  // the sub-tree payload version
    AppSpecific item;
    EXPECT_EQ(readTree(item, stored).code, Result::StreamFailed);
}

} // namespace
