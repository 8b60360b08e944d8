// Sub-tree items: hidden trees inline and packed, the stored sizes of the
// packed form, damaged packed bytes, content items whose packed bytes stay
// opaque, and hidden trees that the outer read's filter or depth limit does
// not reach into.

#include <gtest/gtest.h>

#include <string>

#include "ContainerFixtures.h"
#include "Sound/ChunkItem_SOUND.h"
#include "Sound/FastLZ_SOUND.h"
#include "Sound/Frames_SOUND.h"
#include "Sound/SubtreeItem_SOUND.h"
#include "System/Stream_GP.h"

using namespace ZV::SOUND;
using namespace SoundTest;

namespace {

// Exercises sub-tree items by building them in memory, storing them with writeTree and reading the
// bytes back into fresh items. Children are added first and then moved into the hidden tree, by
// hideChildren on a SubtreeItem or by setPacked on a PresetContentItem, before the item is
// written. Several tests patch the stored bytes at fixed offsets, so they depend on the exact
// layout of headers and frames. Damaged input is judged twice: by the result code of the read and
// by what the item still holds afterwards.
class Subtrees : public FullFactory {};

// Offsets in a stored SubtreeItem root: the Item frame ends at 84.
constexpr size_t kFlagAt = 88;
// The one-byte flag at 88 puts this four-byte field at an unaligned offset. The packed size
// follows at 93 and the block itself at 97.
constexpr size_t kUnpackedAt = 89;
constexpr size_t kPackedAt = 93;
constexpr size_t kBlockAt = 97;

// The text is captured by value, so the callback does not depend on the caller's string staying
// alive.
ItemPtr chunkItem(const std::string& text)
{
    ItemPtr item(new PresetChunkItem());
    static_cast<PresetChunkItem&>(*item).setChunkData(
        [text](ZV::GP::Stream& s) {
            s.writeBytes(text.data(), text.size());
            return true;
        },
        false);
    return item;
}

std::string chunkText(const Item* item)
{
    // A null item also fails this cast, so a hidden item that is not there gives a text mismatch
    // in the calling test instead of a crash.
    auto* chunk = dynamic_cast<const PresetChunkItem*>(item);
    if (!chunk)
        return "<no chunk item>";
    std::string out;
    chunk->getChunkData([&](ZV::GP::Stream& s, uint64_t n) {
        out.resize(size_t(n));
        return s.readBytes(out.data(), out.size()) == n;
    });
    return out;
}

uint32_t hiddenCount(const Item& item)
{
    ItemProperties props;
    item.writeProperties(props);
    // The start value is one that none of the tests expects, so a property that was not found
    // cannot pass for a real count.
    uint32_t n = 999;
    EXPECT_TRUE(props.findUInt("num-hidden-items", n));
    return n;
}

TEST_F(Subtrees, EmptyPackedTreeStoresTheHiddenRootCompressed)
{
    SubtreeItem item;
    ASSERT_TRUE(item.isPacked());
    const Bytes b = writeTree(item);
    EXPECT_EQ(b[kFlagAt], 1);
    // An empty Item takes 72 bytes: 40 for the item header, 24 for its frame and 8 for a child
    // container with version and count.
    ASSERT_EQ(le32(b, kUnpackedAt), 72u);
    const uint32_t packed = le32(b, kPackedAt);
    // The 8 bytes after the block are the outer item's own child container, which is stored even
    // though it has no children.
    ASSERT_EQ(b.size(), kBlockAt + packed + 8);
    Bytes tree(72);
    ASSERT_EQ(FastLZ::decompress(b.data() + kBlockAt, packed, tree.data(), tree.size()), 72u);
    EXPECT_EQ(tree, writeTree(item.hiddenRoot()));

    SubtreeItem back;
    ASSERT_EQ(readTree(back, b).code, Result::Ok);
    EXPECT_FALSE(back.hasPackedBytes());
    EXPECT_EQ(back.hiddenRoot().getGuid(), item.hiddenRoot().getGuid());
}

TEST_F(Subtrees, HiddenItemsRoundTripInlineAndPacked)
{
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed);
        SubtreeItem item;
        item.setPacked(packed);
        ItemPtr child = chunkItem("hidden state");
        // Key 5 is not the key a first child would get by default, so the later lookups show that
        // hiding, storing and unhiding keep the key.
        ASSERT_TRUE(item.insertChildAtKey(child, 5));
        ASSERT_TRUE(item.hideChildren());
        EXPECT_EQ(item.getNumChildren(), 0u);
        EXPECT_EQ(hiddenCount(item), 1u);

        const Bytes b = writeTree(item);
        EXPECT_EQ(b[kFlagAt], packed ? 1 : 0);
        SubtreeItem back;
        ASSERT_EQ(readTree(back, b).code, Result::Ok);
        EXPECT_EQ(back.isPacked(), packed);
        EXPECT_EQ(back.getNumChildren(), 0u);
        EXPECT_EQ(chunkText(back.getHiddenItem(0)), "hidden state");
        // Position 0 and key 5 must lead to the same object: getHiddenItem goes by index, getChild
        // by key.
        EXPECT_EQ(back.hiddenRoot().getChild(5), back.getHiddenItem(0));
        ASSERT_TRUE(back.unhideChildren());
        EXPECT_EQ(chunkText(back.getChild(5)), "hidden state");
    }
}

TEST_F(Subtrees, DamagedPackedBytesGive13AndAreKept)
{
    SubtreeItem source;
    ItemPtr child = chunkItem("x");
    source.addChild(child);
    source.hideChildren();
    const Bytes good = writeTree(source);

    // One damaged byte: its offset in the stored item and the value that replaces it.
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    };
    // The first case changes the upper three bits of the block's first byte, where FastLZ keeps
    // its level. The third sets the top byte of the little-endian unpacked size, which makes it at
    // least 0x7F000000, far more than so small a block can unfold to.
    const Case cases[] = {
        {"level bits of the first block byte", kBlockAt, uint8_t(good[kBlockAt] | 0x40)},
        {"unpacked size one more", kUnpackedAt, uint8_t(good[kUnpackedAt] + 1)},
        {"unpacked size beyond any block", kUnpackedAt + 3, 0x7F},
        {"first literal run longer than the block", kBlockAt, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh copy, so exactly one byte differs from the good data.
        Bytes bad = good;
        bad[c.at] = c.value;
        SubtreeItem item;
        EXPECT_EQ(readTree(item, bad).code, Result::UnpackSizeMismatch);
        EXPECT_TRUE(item.hasPackedBytes());
        EXPECT_EQ(item.getNumHiddenItems(), 0u);
        EXPECT_EQ(item.getPackedSize(), item.packedBytes().size());
    }
}

TEST_F(Subtrees, ContentItemMovesChildrenWithThePackedFlag)
{
    PresetContentItem item;
    EXPECT_FALSE(item.isPacked());
    ItemPtr child = chunkItem("abc");
    ASSERT_TRUE(item.insertChildAtKey(child, 3));
    // Unlike SubtreeItem, no separate hideChildren call is needed here: changing the flag moves
    // the children, and clearing it further down moves them back under the same key.
    ASSERT_TRUE(item.setPacked(true));
    EXPECT_EQ(item.getNumChildren(), 0u);
    EXPECT_EQ(hiddenCount(item), 1u);

    const Bytes b = writeTree(item);
    PresetContentItem back;
    ASSERT_EQ(readTree(back, b).code, Result::Ok);
    EXPECT_TRUE(back.isPacked());
    EXPECT_EQ(chunkText(back.getHiddenItem(0)), "abc");
    ASSERT_TRUE(back.setPacked(false));
    EXPECT_EQ(chunkText(back.getChild(3)), "abc");
    EXPECT_EQ(back.getNumHiddenItems(), 0u);

    // A packed block of no bytes holds no tree: the read fails.
    PresetContentItem empty;
    empty.setPacked(true);
    const Bytes e = writeTree(empty);
    // The sum is 113, the offset of the packed size. Everything in front of it is kept, including
    // the unpacked size of the real tree, so only the block is missing.
    const size_t pAt = 40 + 20 + 20 + 24 + 4 + 1 + 4;  // content, sub-tree, Item frames; version, flag, U
    Bytes noBlock(e.begin(), e.begin() + long(pAt));
    u32(noBlock, 0);
    // These 13 bytes are 4 for the content version, 1 for the content flag and 8 for the child
    // container.
    noBlock.insert(noBlock.end(), e.end() - 13, e.end());  // content payload and child container
    for (int i = 0; i < 8; ++i) {
        // Three nested sizes must match the shorter data. With 130 bytes in total, the item size
        // is 130, the content frame at 40 is 82 (without the 40-byte header and the 8-byte
        // container), and the sub-tree frame at 60 is 57 (also without the 20-byte content frame
        // header and its 5 payload bytes).
        noBlock[size_t(i)] = uint8_t(uint64_t(noBlock.size()) >> (8 * i));
        noBlock[40 + size_t(i)] = uint8_t(uint64_t(noBlock.size() - 48) >> (8 * i));
        noBlock[60 + size_t(i)] = uint8_t(uint64_t(noBlock.size() - 48 - 20 - 5) >> (8 * i));
    }
    PresetContentItem none;
    EXPECT_EQ(readTree(none, noBlock).code, Result::StreamFailed);
}

TEST_F(Subtrees, ContentItemWithNonzeroFlagKeepsItsPackedBytes)
{
    PresetContentItem source;
    ItemPtr child = chunkItem("opaque");
    source.addChild(child);
    source.setPacked(true);
    Bytes stored = writeTree(source);
    // Nine from the end is the 8-byte child container plus the flag byte itself.
    stored[stored.size() - 9] = 1;  // the content flag, in front of the child container

    PresetContentItem item;
    ASSERT_EQ(readTree(item, stored).code, Result::Ok);
    EXPECT_EQ(item.getContentFlag(), 1);
    EXPECT_EQ(item.getNumChildren(), 0u);
    EXPECT_EQ(item.getNumHiddenItems(), 0u);
    EXPECT_TRUE(item.hasPackedBytes());
    // Writing gives back the stored bytes exactly, although the item exposes no hidden items to
    // build them from.
    EXPECT_EQ(writeTree(item), stored);

    // The bytes survive a refused attempt to clear the flag, and a copy.
    EXPECT_FALSE(item.setPacked(false));
    EXPECT_TRUE(item.isPacked());
    EXPECT_EQ(writeTree(item), stored);
    ItemPtr copy = item.clone();
    // The comparison starts behind the 40-byte item header, which holds the GUID, so it covers
    // only frames and children.
    EXPECT_EQ(from(writeTree(*copy), 40), from(stored, 40));
}

// A root holding a packed content item (key 0) and an inline sub-tree item
// (key 1), each with a hidden chunk item.
Bytes twoHiddenTrees()
{
    Item root;
    ItemPtr content(new PresetContentItem());
    ItemPtr c1 = chunkItem("packed");
    content->addChild(c1);
    // The child has to be added before this call, because setting the flag is what moves it into
    // the hidden tree.
    static_cast<PresetContentItem&>(*content).setPacked(true);
    ItemPtr inline_(new SubtreeItem());
    // A new SubtreeItem is packed by default, so the inline form has to be chosen explicitly.
    static_cast<SubtreeItem&>(*inline_).setPacked(false);
    ItemPtr c2 = chunkItem("inline");
    inline_->addChild(c2);
    static_cast<SubtreeItem&>(*inline_).hideChildren();
    root.addChild(content);
    root.addChild(inline_);
    return writeTree(root);
}

TEST_F(Subtrees, HiddenTreesAreReadWholeWhateverTheOuterRead)
{
    const Bytes stored = twoHiddenTrees();
    struct Case {
        const char* name;
        uint32_t mode;
        uint32_t listed;
        uint32_t maxDepth;
    };
    // The root counts as depth 1, so a limit of 2 ends at the sub-tree items. In the second case
    // the content item is read as well, because the filter also accepts classes derived from the
    // listed one.
    const Case cases[] = {
        {"depth limit at the sub-tree items", ReadContext::ReadAll, 0, 2},
        {"only sub-tree items listed", ReadContext::ReadListed, SubtreeItem::kClassId, 0xFFFFFFFF},
        {"chunk items skipped", ReadContext::SkipListed, PresetChunkItem::kClassId, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Item root;
        Reader r(stored);
        ReadContext context;
        // The mode has to be set before the class is added; a class added earlier is not taken
        // into the filter.
        context.setClassFilterMode(c.mode);
        context.addFilterClass(c.listed, kMagicZVSD);
        context.setMaximumDepth(c.maxDepth);
        ASSERT_TRUE(readItem(root, r.stream, context).succeeded());
        auto* content = dynamic_cast<SubtreeItem*>(root.getChild(0));
        auto* inline_ = dynamic_cast<SubtreeItem*>(root.getChild(1));
        ASSERT_TRUE(content && inline_);
        EXPECT_EQ(chunkText(content->getHiddenItem(0)), "packed");
        EXPECT_EQ(chunkText(inline_->getHiddenItem(0)), "inline");
    }
}

} // namespace

namespace {

// A stored unpacked size beyond what one read may unfold is refused before
// anything is allocated for it.
TEST_F(Subtrees, UnpackedSizeBeyondTheReadBudgetIsRefused)
{
    SubtreeItem source;
    Bytes b = writeTree(source);
    const uint32_t packed = 1400000;
    // 1400000 times 255 is 357000000, and 300 MiB is 314572800, so the ratio alone does not rule
    // this size out. That is why StreamFailed is expected below and not the size mismatch of the
    // damaged-bytes test.
    const uint32_t unpacked = 300u << 20;  // within 255 times the packed bytes
    Bytes stored(b.begin(), b.begin() + long(kUnpackedAt));
    u32(stored, unpacked);
    u32(stored, packed);
    stored.resize(stored.size() + packed, 0);
    // The outer item's child container: version 1 and no children.
    u32(stored, 1);
    u32(stored, 0);
    for (int i = 0; i < 8; ++i)
        stored[size_t(i)] = uint8_t(uint64_t(stored.size()) >> (8 * i));
    // The frame at 40 covers everything but the 40-byte item header and the 8-byte child
    // container: 1400105 bytes in total give a frame size of 1400057.
    for (int i = 0; i < 8; ++i)
        stored[40 + size_t(i)] = uint8_t(uint64_t(stored.size() - 48) >> (8 * i));

    SubtreeItem item;
    EXPECT_EQ(readTree(item, stored).code, Result::StreamFailed);
    EXPECT_TRUE(item.hasPackedBytes());
    EXPECT_EQ(item.getUnpackedSize(), unpacked);
}

} // namespace
