// Presets, banks and their containers: the default children and their
// order, the chunk found visible or packed, the stored factory flag and
// authoring application, and the key rules of the collections.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ContainerFixtures.h"
#include "Sound/AppSpecific_SOUND.h"
#include "Sound/Bank_SOUND.h"
#include "Sound/ChunkItem_SOUND.h"
#include "Sound/ControllerAssignments_SOUND.h"
#include "Sound/Init_SOUND.h"
#include "Sound/Preset_SOUND.h"
#include "Sound/RepositoryRoot_SOUND.h"
#include "Sound/SoundInfoItem_SOUND.h"
#include "Sound/SubtreeItem_SOUND.h"
#include "System/Stream_GP.h"

using namespace ZV::SOUND;
using namespace SoundTest;

namespace {

// Swaps two pieces of process-wide state for each test: the item factory, so that reads build the
// real repository classes, and the running application's identity. Both are saved before they are
// changed and put back in TearDown, or later tests in the same process would inherit them.
class Presets : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = getItemFactory();
        setItemFactory(&RepositoryFactory::getInstance());
        savedApp_ = getApplicationInfo();
        // A new Preset takes its authoring application from here, which is why tests below expect
        // id 8 and the text 1.3.2.1362 without setting either.
        getApplicationInfo().set(8, ZV::PA::VersionNumber(1, 3, 2, 1362, true));
    }
    void TearDown() override
    {
        setItemFactory(saved_);
        getApplicationInfo() = savedApp_;
    }

private:
    ItemFactory* saved_ = nullptr;
    ApplicationInfo savedApp_;
};

// The text is captured by value because a deferred writer runs at save time, long after the
// argument has gone. A capture by reference would dangle there.
ChunkWriter textWriter(const std::string& text)
{
    return [text](ZV::GP::Stream& s) {
        s.writeBytes(text.data(), text.size());
        return true;
    };
}

std::string chunkText(const Preset& preset)
{
    std::string out;
    const bool ok = preset.getChunkData([&](ZV::GP::Stream& s, uint64_t n) {
        // The buffer must have its full size before readBytes fills it in place. A read that
        // returns fewer than n bytes counts as a failure.
        out.resize(size_t(n));
        return s.readBytes(out.data(), out.size()) == n;
    });
    return ok ? out : "<none>";
}

// Keys come in the order in which the children are held, not sorted, so the tests can check order
// and keys together.
std::vector<uint32_t> keys(const Item& item)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < item.getNumChildren(); ++i)
        out.push_back(item.children().keyAt(i));
    return out;
}

TEST_F(Presets, NewPresetWritesChildrenZeroTwoOneAndReadsBack)
{
    Preset preset;
    ASSERT_TRUE(preset.setChunkData(textWriter("state bytes"), false));
    Item root;
    // The container takes ownership through an ItemPtr, which the preset on the stack cannot
    // provide. A clone goes in instead, so this also shows that a copy carries the chunk.
    ItemPtr hold = preset.clone();
    ASSERT_TRUE(root.insertChildAtKey(hold, 0));

    Item back;
    ASSERT_EQ(readTree(back, writeTree(root)).code, Result::Ok);
    // Reading the preset as a child makes the factory create it from its stored class. The cast
    // fails if only a plain Item was made.
    auto* read = dynamic_cast<Preset*>(back.getChild(0));
    ASSERT_NE(read, nullptr);
    // The order is 0, 2, 1, while getChild takes a key and not a position: getChild(2) is the
    // second child held, and getChild(1) the third.
    EXPECT_EQ(keys(*read), (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_TRUE(read->getChild(0)->isKindOf(108, kMagicZVSD));
    EXPECT_NE(dynamic_cast<SoundInfoItem*>(read->getSoundInfoItem()), nullptr);
    EXPECT_TRUE(read->getChild(2)->isKindOf(ControllerAssignments::kClassId, kMagicZVSD));
    Item* content = read->getChild(1);
    ASSERT_TRUE(content->isKindOf(PresetContentItem::kClassId, kMagicZVSD));
    ASSERT_EQ(keys(*content), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(content->getChild(0)->isKindOf(PresetChunkItem::kClassId, kMagicZVSD));
    EXPECT_EQ(chunkText(*read), "state bytes");
    EXPECT_FALSE(read->isFactory());
    EXPECT_EQ(read->getAuthoringAppId(), 8u);
    EXPECT_EQ(read->getAuthoringAppVersion().toString(), u"1.3.2.1362");
}

TEST_F(Presets, PackedContentStillFindsTheChunk)
{
    std::string state;
    // Forty repeats of 13 characters give 520 bytes, which compress well. The full text could
    // therefore only turn up in the stored bytes if it had been written uncompressed.
    for (int i = 0; i < 40; ++i)
        state += "packed state ";
    Preset preset;
    ASSERT_TRUE(preset.setChunkData(textWriter(state), true));
    ASSERT_TRUE(preset.setContentPacked(true));
    // Packing hides the chunk from the content item's visible children, yet findPresetChunkItem
    // still reaches it. Code that walks the children alone would miss the state.
    EXPECT_EQ(preset.getChild(1)->getNumChildren(), 0u);
    ASSERT_NE(preset.findPresetChunkItem(), nullptr);

    const Bytes stored = writeTree(preset);
    // The repetitive state is stored compressed, not as it stands.
    const std::string s(stored.begin(), stored.end());
    EXPECT_EQ(s.find(state), std::string::npos);

    Preset back;
    ASSERT_EQ(readTree(back, stored).code, Result::Ok);
    EXPECT_EQ(back.getChild(1)->getNumChildren(), 0u);
    EXPECT_EQ(chunkText(back), state);
    // And once more: the deferred writer runs for every save.
    Preset again;
    ASSERT_EQ(readTree(again, writeTree(preset)).code, Result::Ok);
    EXPECT_EQ(chunkText(again), state);
}

TEST_F(Presets, StoredFactoryFlagIsKept)
{
    Preset preset;
    preset.setFactory(true);
    Bytes stored = writeTree(preset);
    Preset read;
    ASSERT_EQ(readTree(read, stored).code, Result::Ok);
    EXPECT_TRUE(read.isFactory());
    ItemProperties props;
    read.writeProperties(props);
    std::u16string flag;
    ASSERT_TRUE(props.findText("zv_factory_flag", flag));
    EXPECT_EQ(flag, u"1");
    // Saving what was read must give the same bytes, so the flag is kept in its stored form and
    // not only in memory.
    EXPECT_EQ(writeTree(read), stored);
}

TEST_F(Presets, PropertiesRoundTripTheAuthoringApplication)
{
    Preset preset;
    ItemProperties props;
    preset.writeProperties(props);
    ASSERT_EQ(props.size(), 3u);
    Preset other;
    // Clears the values that the constructor took from the running application. Without this the
    // checks below would pass even if readProperties did nothing.
    other.setAuthoringApp(0, ZV::PA::VersionNumber());
    other.readProperties(props);
    EXPECT_EQ(other.getAuthoringAppId(), 8u);
    EXPECT_EQ(other.getAuthoringAppVersion(), preset.getAuthoringAppVersion());
}

TEST_F(Presets, OpaqueContentYieldsNoChunkButKeepsTheRest)
{
    Preset preset;
    preset.setChunkData(textWriter("opaque"), false);
    preset.setContentPacked(true);
    preset.addControllerPage()->setName(u"Main");
    Bytes stored = writeTree(preset);
    // Set the content item's own flag (the byte in front of its empty child
    // container), finding the item's bytes inside the Preset's.
    Preset read;
    ASSERT_EQ(readTree(read, stored).code, Result::Ok);
    auto* content = static_cast<PresetContentItem*>(read.getChild(1));
    // The search works because the content item written alone has the same bytes as inside its
    // preset, header included.
    Bytes contentBytes = writeTree(*content);
    const size_t at = std::search(stored.begin(), stored.end(), contentBytes.begin(),
                                  contentBytes.end()) - stored.begin();
    // A failed search gives the end of the buffer, so at would equal stored.size() and the write
    // below would land outside it.
    ASSERT_LT(at, stored.size());
    // The empty child container takes the last 8 bytes of the item, so the flag is the ninth from
    // the end. In an item of 100 bytes the container fills offsets 92 to 99 and the flag is at 91.
    stored[at + contentBytes.size() - 9] = 1;

    Preset opaque;
    ASSERT_EQ(readTree(opaque, stored).code, Result::Ok);
    EXPECT_EQ(opaque.findPresetChunkItem(), nullptr);
    EXPECT_EQ(chunkText(opaque), "<none>");
    EXPECT_NE(opaque.getSoundInfoItem(), nullptr);
    ASSERT_NE(opaque.getControllerPages(), nullptr);
    EXPECT_EQ(opaque.getControllerPages()->getPage(0)->getName(), u"Main");
    // Content that cannot be opened is still written back byte for byte, so saving such a preset
    // loses nothing.
    EXPECT_EQ(writeTree(opaque), stored);
}

TEST_F(Presets, CollectionKeysStartAt100)
{
    BankContainer banks;
    Bank* b0 = banks.createBank();
    Bank* b1 = banks.createBank();
    ASSERT_TRUE(b0 && b1);
    EXPECT_EQ(keys(banks), (std::vector<uint32_t>{100, 101}));

    ItemPtr preset(new Preset());
    // The bank passes the preset on to its PresetContainer, the child at key 0. It does not become
    // a direct child of the bank.
    ASSERT_TRUE(b0->addChild(preset));
    Item* presets = b0->getChild(0);
    ASSERT_TRUE(presets->isKindOf(PresetContainer::kClassId, kMagicZVSD));
    EXPECT_EQ(keys(*presets), (std::vector<uint32_t>{100}));
    EXPECT_NE(b0->createPreset(), nullptr);
    EXPECT_EQ(keys(*presets), (std::vector<uint32_t>{100, 101}));

    // A gap is filled first.
    ItemPtr hand;
    // Moving to no parent hands the preset over to hand, which frees key 100 while 101 stays in
    // use.
    ASSERT_TRUE(presets->getChild(100)->moveTo(nullptr, hand));
    EXPECT_NE(static_cast<PresetContainer*>(presets)->createPreset(), nullptr);
    // The new preset takes the freed key 100 but goes to the end, so key order and position differ
    // from here on.
    EXPECT_EQ(keys(*presets), (std::vector<uint32_t>{101, 100}));

    // Wrong classes are refused and stay with the caller.
    ItemPtr bank(new Bank());
    EXPECT_FALSE(presets->addChild(bank));
    // A refused addChild leaves the pointer filled, which is what lets the same bank be offered to
    // b0 next.
    ASSERT_NE(bank, nullptr);
    EXPECT_FALSE(b0->addChild(bank));
    ItemPtr plain(new Item());
    EXPECT_FALSE(banks.addChild(plain));
    ItemPtr child(new Item());
    Preset p;
    EXPECT_FALSE(p.addChild(child));
    // A preset accepts no further children through addChild and keeps its fixed three.
    EXPECT_EQ(p.getNumChildren(), 3u);
}

TEST_F(Presets, BankNameAndContainerWordRoundTrip)
{
    BankContainer banks;
    Bank* bank = banks.createBank();
    bank->setName(u"Leads");
    BankContainer back;
    ASSERT_EQ(readTree(back, writeTree(banks)).code, Result::Ok);
    EXPECT_EQ(back.getWord(), 0xFFFFFFFFu);
    // Keys are stored with the children, so the first bank is again found under 100, not under 0.
    auto* read = dynamic_cast<Bank*>(back.getChild(100));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getName(), u"Leads");
    ItemProperties props;
    read->writeProperties(props);
    std::u16string name;
    EXPECT_TRUE(props.findText("bankname", name));
    EXPECT_EQ(name, u"Leads");
}

} // namespace

namespace {

// Each class's frame writer reports a stream that fails inside its own
// payload, instead of claiming success for a cut-off file.
TEST_F(Presets, WritersReportAFailingStream)
{
    std::vector<ItemPtr> items;
    items.emplace_back(new Preset());
    items.emplace_back(new Bank());
    items.emplace_back(new BankContainer());
    items.emplace_back(new PresetContainer());
    items.emplace_back(new RepositoryRoot());
    items.emplace_back(new AppSpecific());
    auto* pages = new ControllerAssignments();
    // The page is filled through the raw pointer before the list takes ownership, so that this
    // class too has a payload of some size to cut off.
    pages->addPage()->addAssignment()->name = u"Volume";
    items.emplace_back(pages);
    for (ItemPtr& item : items) {
        SCOPED_TRACE(std::string(item->getTypeName().begin(), item->getTypeName().end()));
        // Room for everything but the last byte of the outermost frame.
        const Bytes full = writeTree(*item);
        // The frame's length stands right after the 40-byte header. If it reads 100, the buffer
        // gets 99 bytes, and the write fails only at the very end of the frame.
        Bytes room(size_t(le64(full, 40) - 1));
        ZV::GP::MemoryStream out;
        out.memoryStorage().openExternal(ZV::GP::IStorage::ModeWrite, room.data(), room.size());
        WriteContext context;
        // writeFrames starts at the frame itself, without the header that writeTree puts in front,
        // so the frame length alone is the right measure for the buffer.
        EXPECT_FALSE(item->writeFrames(out, context).succeeded());
    }
}

} // namespace
