// Items of unknown classes pass through a read and a write unchanged.

#include <gtest/gtest.h>

#include "AllocationProbe.h"
#include "Sound/Context_SOUND.h"
#include "Sound/ExtendedItem_SOUND.h"
#include "Sound/GenericItem_SOUND.h"
#include "Sound/ItemFactory_SOUND.h"
#include "Sound/RepositoryFactory_SOUND.h"
#include "Sound/TreeIO_SOUND.h"
#include "System/Stream_GP.h"
#include "TestStreams.h"

using namespace ZV::SOUND;
using namespace SoundTest;

namespace {

// Checks that items of classes the factory does not know survive a read and a write byte for byte,
// and that damaged trees are refused without large allocations. Helpers assemble the stored bytes,
// readRoot reads them into a plain Item, and writeRoot writes the tree back for comparison. The
// children are made by whichever factory is installed, so a FactoryScope must be in place before
// readRoot runs. Grower stands for a known base class whose frame can change length, which forces
// the sizes of the foreign frames around it to be recomputed.
constexpr uint32_t kForeignMagic = 0x464F524E;  // 'FORN'

// A known test class whose frame grows when written: it stores a length-
// prefixed payload and writes `extra` more bytes than it read.
class Grower : public Item {
public:
    static constexpr uint32_t kClassId = 150;
    uint32_t getClassId() const override { return kClassId; }
    const std::u16string& getTypeName() const override
    {
        static const std::u16string name(u"Grower");
        return name;
    }
    // The inherited call makes a Grower count as an Item too.
    bool isKindOf(uint32_t id, uint32_t magic) const override
    {
        return (id == kClassId && magic == kMagicZVSD) || Item::isKindOf(id, magic);
    }
    ItemPtr clone() const override { return ItemPtr(new Grower(*this)); }
    // The order defines the layout: the frame header first, then the nested Item frame, then the
    // own fields. readFrames takes them in the same order, so the two must be changed together.
    Result writeFrames(ZV::GP::Stream& s, WriteContext& c) const override
    {
        ItemFrameWriterT<Grower> frame(s, kMagicZVSD, kClassId);
        Result r = Item::writeFrames(s, c);
        if (!r.succeeded())
            return r;
        s.writeUInt32(1);
        s.writeUInt32(payload + extra);
        // The content of the payload is not kept by a read, only its length, so filler is written.
        // A round trip is therefore exact only when the stored payload is 0xEE throughout.
        for (uint32_t i = 0; i < payload + extra; ++i)
            s.writeUInt8(0xEE);
        return Result::Ok;
    }
    Result readFrames(ZV::GP::Stream& s, ReadContext& c) override
    {
        // The header is read only to move past it; its size, magic and class are not compared with
        // anything.
        FrameHeader h;
        if (!h.read(s))
            return Result::FrameHeaderFailed;
        Result r = Item::readFrames(s, c);
        if (!r.succeeded())
            return r;
        if (s.readUInt32() != 1)
            return Result::UnsupportedVersion;
        payload = s.readUInt32();
        for (uint32_t i = 0; i < payload; ++i)
            s.readUInt8();
        // The single reads are not checked one by one; a stream that ran short shows here.
        return s.isGood() ? Result::Ok : Result::StreamFailed;
    }
    uint32_t payload = 0;
    // Only writing uses this, so a test can set it after a read to make the frame longer.
    uint32_t extra = 0;
};

class GrowerFactory : public ItemFactory {
public:
    ItemPtr createGenericItem(const FrameHeaderChain& chain) override
    {
        // Class 150 may stand anywhere in the chain, so it is found even below several foreign
        // classes.
        if (chainContainsClass(chain, Grower::kClassId))
            return ItemPtr(new GenericItem<Grower>(chain));
        return ItemFactory::createGenericItem(chain);
    }
};

// Installs a factory for one test.
class FactoryScope {
public:
    // The current factory is saved before the new one is installed. The new one is not owned, so a
    // local factory has to be declared ahead of the scope, which then restores the old one before
    // that factory is destroyed.
    explicit FactoryScope(ItemFactory* f) : saved_(getItemFactory()) { setItemFactory(f); }
    ~FactoryScope() { setItemFactory(saved_); }

private:
    ItemFactory* saved_;
};

Bytes ownBytes(size_t n, uint8_t first)
{
    Bytes b;
    // Consecutive values make a lost, moved or swapped byte visible in a comparison.
    for (size_t i = 0; i < n; ++i)
        b.push_back(uint8_t(first + i));
    return b;
}

// Class 200 with magic M over Item, 6 own bytes: the 50 frame bytes of the
// worked example.
Bytes exampleFrames()
{
    Bytes f;
    // The size covers the header itself: 20 + 24 + 6 = 50.
    frameHeader(f, 50, kForeignMagic, 200);
    const Bytes item = itemFrame();
    f.insert(f.end(), item.begin(), item.end());
    const Bytes own = ownBytes(6, 0xA0);
    f.insert(f.end(), own.begin(), own.end());
    return f;
}

// The result is kept beside the root so that a test can also inspect what a failed read left
// behind.
struct ReadTree {
    ItemPtr root;
    Result result;
};

ReadTree readRoot(const Bytes& bytes, ReadContext* context = nullptr)
{
    Reader r(bytes);
    ReadContext own;
    ReadTree out{ItemPtr(new Item()), Result::Ok};
    // Without a context from the caller a default one is used, which sets no class filter.
    out.result = readItem(*out.root, r.stream, context ? *context : own);
    return out;
}

Bytes writeRoot(Item& root)
{
    auto s = writable();
    WriteContext context;
    EXPECT_EQ(writeItem(root, *s, context), Result(Result::Ok));
    return written(*s);
}

} // namespace

TEST(GenericItem, ExampleOverItemReadsAndWritesTheSameFiftyBytes)
{
    // The base factory knows only Item, so class 200 has to become a generic item over it.
    ItemFactory base;
    FactoryScope scope(&base);
    const Bytes stored = rootWith(childEntry(0, kForeignMagic, 200, storedItem(exampleFrames())));

    ReadTree t = readRoot(stored);
    ASSERT_EQ(t.result, Result(Result::Ok));
    Item* child = t.root->getChild(0);
    ASSERT_NE(child, nullptr);
    auto* generic = dynamic_cast<GenericItem<Item>*>(child);
    ASSERT_NE(generic, nullptr);
    // Just the six bytes after the Item frame are retained; the frame itself belongs to the Item
    // part and is written by it.
    EXPECT_EQ(generic->retainedBytes(), ownBytes(6, 0xA0));
    EXPECT_EQ(child->getClassId(), 200u);
    EXPECT_EQ(child->getMagic(), kForeignMagic);
    EXPECT_TRUE(child->isKindOf(200, kForeignMagic));
    EXPECT_TRUE(child->isKindOf(1, kMagicZVSD));
    // Id and magic must both match, so 200 under the ZVSD magic is a different class.
    EXPECT_FALSE(child->isKindOf(200, kMagicZVSD));
    EXPECT_EQ(child->getTypeName(), u"GenericItem");

    ItemProperties props;
    child->writeProperties(props);
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props.pairs()[0].first, u"generic-item-size");
    EXPECT_EQ(props.pairs()[0].second, u"6");

    EXPECT_EQ(writeRoot(*t.root), stored);
}

TEST(GenericItem, NestedForeignClassesKeepOrderAndGetPatchedSizes)
{
    // X (300) over Y (200) over the known Grower (150) over Item. Y's own
    // bytes are stored before X's.
    GrowerFactory factory;
    FactoryScope scope(&factory);
    const Bytes xOwn = ownBytes(3, 0x10);
    const Bytes yOwn = ownBytes(5, 0x20);

    Bytes grower;
    const uint32_t payload = 4;
    // 20 + 24 + 8 + 4 = 56 bytes, where the 8 are the version and the length prefix.
    frameHeader(grower, 20 + 24 + 8 + payload, kMagicZVSD, Grower::kClassId);
    const Bytes item = itemFrame();
    grower.insert(grower.end(), item.begin(), item.end());
    u32(grower, 1);
    u32(grower, payload);
    for (uint32_t i = 0; i < payload; ++i)
        u8(grower, 0xEE);

    // Each foreign size covers its header, the frame inside it and its own bytes: 20 + 56 + 5 = 81
    // for Y and 20 + 81 + 3 = 104 for X.
    const uint64_t ySize = 20 + grower.size() + yOwn.size();
    const uint64_t xSize = 20 + ySize + xOwn.size();
    // Builds the expected bytes for a Grower frame that is longer by the given amount; with 0 it
    // is the stored input.
    auto frames = [&](uint64_t grow) {
        Bytes f;
        frameHeader(f, xSize + grow, kForeignMagic, 300, 9);  // odd header version stays
        frameHeader(f, ySize + grow, 0x11223344, 200);
        Bytes g = grower;
        // Changing only the low byte is enough, since 56 + 10 = 66 and 4 + 10 = 14 both fit in it.
        g[0] = uint8_t(g[0] + grow);
        g[48] = uint8_t(g[48] + grow);  // the payload length
        f.insert(f.end(), g.begin(), g.end());
        // The additional filler belongs to the Grower payload, so it comes before the bytes of Y
        // and X.
        for (uint64_t i = 0; i < grow; ++i)
            f.push_back(0xEE);
        f.insert(f.end(), yOwn.begin(), yOwn.end());
        f.insert(f.end(), xOwn.begin(), xOwn.end());
        return f;
    };
    const Bytes stored = rootWith(childEntry(0, kForeignMagic, 300, storedItem(frames(0))));

    ReadTree t = readRoot(stored);
    ASSERT_EQ(t.result, Result(Result::Ok));
    auto* generic = dynamic_cast<GenericItem<Grower>*>(t.root->getChild(0));
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->getClassId(), 300u);
    EXPECT_TRUE(generic->isKindOf(300, kForeignMagic));
    EXPECT_TRUE(generic->isKindOf(150, kMagicZVSD));
    EXPECT_FALSE(generic->isKindOf(200, 0x11223344));  // the frame in between is not answered for
    EXPECT_EQ(generic->getTypeName(), u"GenericGrower");
    // The own bytes of both foreign classes lie in one buffer in stored order, the inner class
    // first.
    Bytes retained = yOwn;
    retained.insert(retained.end(), xOwn.begin(), xOwn.end());
    EXPECT_EQ(generic->retainedBytes(), retained);

    EXPECT_EQ(writeRoot(*t.root), stored);

    // T's frame comes out 10 bytes longer: every foreign size grows by 10,
    // the own bytes follow unchanged.
    generic->extra = 10;
    EXPECT_EQ(writeRoot(*t.root),
              rootWith(childEntry(0, kForeignMagic, 300, storedItem(frames(10)))));

    // A clone writes the same bytes and owns its retained bytes.
    ItemPtr copy = generic->clone();
    auto* genericCopy = dynamic_cast<GenericItem<Grower>*>(copy.get());
    ASSERT_NE(genericCopy, nullptr);
    // Changing the copy and then checking the source shows that the buffer is not shared.
    genericCopy->retainedBytes()[0] = 0;
    EXPECT_EQ(generic->retainedBytes(), retained);
}

TEST(GenericItem, ChainStartingWithTheKnownClassRetainsNothing)
{
    // The child entry names an unknown class but the frames are ExtendedItem's.
    FactoryScope scope(&RepositoryFactory::getInstance());
    Bytes frames;
    // 52 is 20 + 24 plus the two words below, a version and a mode of 0, with no block after them.
    frameHeader(frames, 52, kMagicZVSD, ExtendedItem::kClassId);
    const Bytes item = itemFrame();
    frames.insert(frames.end(), item.begin(), item.end());
    u32(frames, 1);
    u32(frames, 0);
    const Bytes childItem = storedItem(frames);
    // The entry's id 250 leads to a generic item, but the chain found in the data starts with
    // ExtendedItem, so no foreign frame is left to keep bytes for.
    ReadTree t = readRoot(rootWith(childEntry(0, kMagicZVSD, 250, childItem)));
    ASSERT_EQ(t.result, Result(Result::Ok));
    auto* generic = dynamic_cast<GenericItem<ExtendedItem>*>(t.root->getChild(0));
    ASSERT_NE(generic, nullptr);
    EXPECT_TRUE(generic->retainedBytes().empty());
    // The id comes from the frames, not from the entry, which is why the entry changes when the
    // tree is written.
    EXPECT_EQ(generic->getClassId(), ExtendedItem::kClassId);
    // The rewritten entry carries the frames' own class.
    EXPECT_EQ(writeRoot(*t.root), rootWith(childEntry(0, kMagicZVSD, ExtendedItem::kClassId, childItem)));
}

TEST(GenericItem, ExtendedItemModeOneBlockIsKeptToTheFrameEnd)
{
    FactoryScope scope(&RepositoryFactory::getInstance());
    const Bytes block = ownBytes(7, 0x30);
    Bytes frames;
    // The block has no length field of its own; its 7 bytes follow from the frame size, 59 - 52.
    frameHeader(frames, 52 + block.size(), kMagicZVSD, ExtendedItem::kClassId);
    const Bytes item = itemFrame();
    frames.insert(frames.end(), item.begin(), item.end());
    u32(frames, 1);
    u32(frames, 1);
    frames.insert(frames.end(), block.begin(), block.end());
    const Bytes stored = rootWith(childEntry(3, kMagicZVSD, ExtendedItem::kClassId, storedItem(frames)));

    ReadTree t = readRoot(stored);
    ASSERT_EQ(t.result, Result(Result::Ok));
    // The child is fetched by the index stored in its entry, 3, although it is the only child.
    auto* extended = dynamic_cast<ExtendedItem*>(t.root->getChild(3));
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->getMode(), 1u);
    EXPECT_EQ(extended->getModeBlock(), block);
    EXPECT_EQ(writeRoot(*t.root), stored);
}

// ---- damaged input ----------------------------------------------------------

struct DamagedCase {
    const char* name;
    Bytes bytes;
    uint32_t expected;
};

// GoogleTest finds this through the argument's namespace and prints the name instead of the bytes.
// It has to stay in the same namespace as DamagedCase.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

namespace {

// The outer size is written as given, whatever the content. It is consistent when it equals 44 +
// ownCount, so 50 would be right for six own bytes.
Bytes foreignChild(uint64_t outerSize, size_t ownCount)
{
    Bytes f;
    frameHeader(f, outerSize, kForeignMagic, 200);
    const Bytes item = itemFrame();
    f.insert(f.end(), item.begin(), item.end());
    const Bytes own = ownBytes(ownCount, 1);
    f.insert(f.end(), own.begin(), own.end());
    return rootWith(childEntry(0, kForeignMagic, 200, storedItem(f)));
}

Bytes chainWithoutItemFrame()
{
    // Two foreign headers and then the data ends inside the child.
    Bytes f;
    frameHeader(f, 80, kForeignMagic, 200);
    frameHeader(f, 60, kForeignMagic, 201);
    Bytes child;
    // The item's own size is correct, 40 + 40 = 80; what is lacking is an Item frame after the two
    // foreign headers.
    itemHeader(child, 40 + f.size());
    child.insert(child.end(), f.begin(), f.end());
    return rootWith(childEntry(0, kForeignMagic, 200, child));
}

Bytes manyChildrenNoData()
{
    Bytes b;
    // The header claims 1000 bytes but only 72 follow from its start, and the child count below
    // has no entries behind it.
    itemHeader(b, 1000);
    const Bytes item = itemFrame();
    b.insert(b.end(), item.begin(), item.end());
    u32(b, 1);
    u32(b, 0xFFFFFFFF);
    return b;
}

Bytes nestedTooDeep(int levels)
{
    // The tree is built from the inside out, each round wrapping the previous tree as the only
    // child of a new root.
    Bytes inner = storedItem(itemFrame());
    for (int i = 0; i < levels; ++i)
        inner = rootWith(childEntry(0, kMagicZVSD, 1, inner));
    return inner;
}

std::vector<DamagedCase> damagedCorpus()
{
    // An outer size of 30 leaves 10 bytes for an Item frame of 24. A size of 4050 asks for 4006
    // own bytes where 6 are stored.
    return {
        {"foreign frame smaller than the frame inside it", foreignChild(30, 6), Result::StreamFailed},
        {"retained length past the end", foreignChild(50 + 4000, 6), Result::StreamFailed},
        {"foreign size of 2^40", foreignChild(uint64_t(1) << 40, 6), Result::StreamFailed},
        {"chain without the Item header", chainWithoutItemFrame(), Result::FrameHeaderFailed},
        {"child count beyond the data", manyChildrenNoData(), Result::StreamFailed},
        {"nesting deeper than the bound", nestedTooDeep(int(kMaxNestingDepth) + 5), Result::StreamFailed},
    };
}

} // namespace

class DamagedInput : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedInput, FailsWithoutAllocatingBeyondTheData)
{
    FactoryScope scope(&RepositoryFactory::getInstance());
    const DamagedCase& c = GetParam();
    // The probe starts after the factory is installed and just before the read, so the figure it
    // gives is about reading the damaged bytes.
    AllocationProbe probe;
    ReadTree t = readRoot(c.bytes);
    EXPECT_EQ(t.result, Result(c.expected));
    EXPECT_FALSE(t.result.succeeded());
    // A child that fails to read must not stay attached to the root.
    EXPECT_EQ(t.root->getNumChildren(), 0u);
    // The limit depends on the real input size plus a fixed allowance, so a length field such as
    // 2^40 must be checked before any buffer is sized from it.
    EXPECT_LE(probe.largest(), c.bytes.size() + 4096);
}

INSTANTIATE_TEST_SUITE_P(Corpus, DamagedInput, ::testing::ValuesIn(damagedCorpus()));

TEST(DamagedInput, ASkippedFrameOfHugeSizeFails)
{
    FactoryScope scope(&RepositoryFactory::getInstance());
    Bytes frames;
    // The frame claims 2^40 bytes but only 24 are there, the header and one word.
    frameHeader(frames, uint64_t(1) << 40, kMagicZVSD, 1);
    u32(frames, 1);
    ReadContext context;
    context.setClassFilterMode(ReadContext::ReadListed);  // nothing listed: skip all frames
    AllocationProbe probe;
    ReadTree t = readRoot(storedItem(frames), &context);
    // Skipping must notice that the frame runs past the data; moving on without a check would let
    // the read pass as successful.
    EXPECT_EQ(t.result, Result(Result::StreamFailed));
    EXPECT_LE(probe.largest(), 4096u);
}
