// Chunk items: the stored frame, deferred writers with their patched count,
// kept chunk words and subtypes, and damaged chunks.

#include <gtest/gtest.h>

#include <string>

#include "ContainerFixtures.h"
#include "Sound/ChunkItem_SOUND.h"
#include "Sound/Frames_SOUND.h"
#include "System/Stream_GP.h"

using namespace ZV::SOUND;
using namespace SoundTest;

namespace {

// Checks how chunk-carrying items keep their bytes, against frames assembled by hand and through
// write-then-read round trips. chunkFrame builds a frame with a chosen version and count, so that
// a test can damage one field at a time, and storedItem makes a whole item of it. A chunk gets its
// content from setChunkData or from a read, and chunkText fetches it back through getChunkData.
// The fixture installs the full factory before each test; the unknown-subclass test depends on
// that, because its child object is made during the read.
class ChunkItems : public FullFactory {};

// A stored chunk item frame: (104) u32 1, chunk, word; (109) u32 1,
// u32 1, chunk, subtype, word.
Bytes chunkFrame(uint32_t classId, const Bytes& payload, uint32_t subtype, uint32_t word,
                 uint32_t chunkVersion = 1, uint64_t count = ~0ull)
{
    Bytes own;
    u32(own, 1);
    // Class 109 has two version words ahead of the chunk, class 104 only one, so the chunk version
    // sits at own offset 8 or 4.
    if (classId == PresetChunkItem::kClassId)
        u32(own, 1);
    u32(own, chunkVersion);
    // The default ~0 stands for the real payload size; any other count is stored as given, even
    // where it disagrees with the bytes that follow.
    u64(own, count == ~0ull ? payload.size() : count);
    own.insert(own.end(), payload.begin(), payload.end());
    if (classId == PresetChunkItem::kClassId)
        u32(own, subtype);
    u32(own, word);
    Bytes f;
    // The frame size includes its own header: 20 for the header, 24 for the nested Item frame,
    // then the own bytes.
    frameHeader(f, 20 + 24 + own.size(), kMagicZVSD, classId);
    const Bytes item = itemFrame();
    f.insert(f.end(), item.begin(), item.end());
    f.insert(f.end(), own.begin(), own.end());
    return f;
}

ChunkWriter bytesWriter(const std::string& text)
{
    // The text is captured by value, because a deferred writer is called long after the caller's
    // string is gone.
    return [text](ZV::GP::Stream& s) {
        s.writeBytes(text.data(), text.size());
        return true;
    };
}

std::string chunkText(const PresetChunkItem& item)
{
    std::string out;
    const bool ok = item.getChunkData([&](ZV::GP::Stream& s, uint64_t n) {
        out.resize(size_t(n));
        return s.readBytes(out.data(), out.size()) == n;
    });
    return ok ? out : "<none>";
}

TEST_F(ChunkItems, PresetChunkFrameLayout)
{
    PresetChunkItem item;
    ASSERT_TRUE(item.setChunkData(bytesWriter("abc"), false));
    const Bytes b = writeTree(item);
    // Frame: header, Item frame, u32 1, u32 1, u32 1, u64 3, "abc", subtype, word.
    const size_t frameSize = 20 + 24 + 4 + 4 + 4 + 8 + 3 + 4 + 4;
    // With "abc" the frame takes 75 bytes, so the item is 40 + 75 + 8 = 123 bytes long, the last 8
    // being the child container.
    ASSERT_EQ(b.size(), 40 + frameSize + 8);
    EXPECT_EQ(le64(b, 40), frameSize);
    EXPECT_EQ(le32(b, 52), 109u);
    // The own payload follows the 20-byte header and the 24-byte Item frame.
    Bytes own(b.begin() + 84, b.end() - 8);
    Bytes expected;
    u32(expected, 1);
    u32(expected, 1);
    u32(expected, 1);
    u64(expected, 3);
    expected.insert(expected.end(), {'a', 'b', 'c'});
    u32(expected, 0);
    u32(expected, 0);
    EXPECT_EQ(own, expected);
}

TEST_F(ChunkItems, DeferredWriterRunsOnEveryWriteWithPatchedCount)
{
    PresetChunkItem item;
    int runs = 0;
    // The count of 2 after two saves also proves that setChunkData does not run a deferred writer
    // itself.
    ASSERT_TRUE(item.setChunkData(
        [&](ZV::GP::Stream& s) {
            ++runs;
            s.writeBytes("state", 5);
            return true;
        },
        true));
    const Bytes first = writeTree(item);
    // The count follows the payload, preset-chunk and chunk versions.
    EXPECT_EQ(le64(first, 84 + 12), 5u);
    // A second save of the same item writes the state again, not an empty chunk.
    const Bytes second = writeTree(item);
    EXPECT_EQ(first, second);
    EXPECT_EQ(runs, 2);

    // Once read back, the item holds the five bytes themselves and needs no writer.
    PresetChunkItem back;
    ASSERT_EQ(readTree(back, first).code, Result::Ok);
    EXPECT_EQ(chunkText(back), "state");
    EXPECT_EQ(back.chunk().byteCount(), 5u);
}

TEST_F(ChunkItems, FailingDeferredWriterFailsTheWriteAndStaysPending)
{
    PresetChunkItem item;
    bool fail = true;
    // The writer captures the flag by reference, so clearing it later changes the outcome of the
    // writer the item already holds.
    item.setChunkData(
        [&](ZV::GP::Stream& s) {
            s.writeBytes("xy", 2);
            return !fail;
        },
        true);
    // The writer has put out two bytes before it reports failure; the item must still fail the
    // write and keep the writer for another try.
    writeTree(item, Result::StreamFailed);
    EXPECT_TRUE(item.chunk().hasPendingWriter());
    fail = false;
    PresetChunkItem back;
    // Each writeTree starts a new stream, so the retry yields "xy" once, with nothing left over
    // from the failed attempt.
    ASSERT_EQ(readTree(back, writeTree(item)).code, Result::Ok);
    EXPECT_EQ(chunkText(back), "xy");
}

TEST_F(ChunkItems, StoredWordSubtypeAndBytesWriteBackUnchanged)
{
    for (uint32_t classId : {BinaryChunkItem::kClassId, PresetChunkItem::kClassId}) {
        SCOPED_TRACE(classId);
        // For class 104 chunkFrame leaves the subtype out, so 0x70 is only tested with class 109.
        const Bytes stored = storedItem(chunkFrame(classId, {9, 8, 7, 6}, 0x70, 0xDEADBEEF));
        ItemPtr item = RepositoryFactory::getInstance().createItem(classId, kMagicZVSD);
        ASSERT_EQ(readTree(*item, stored).code, Result::Ok);
        EXPECT_EQ(writeTree(*item), stored);
        // A clone carries bytes, subtype and word; only its GUID is new.
        ItemPtr copy = item->clone();
        EXPECT_EQ(from(writeTree(*copy), 40), from(stored, 40));
    }
    PresetChunkItem fresh;
    const Bytes b = writeTree(fresh);
    // The word is the last field of the frame, 4 bytes ahead of the 8-byte child container, hence
    // 12 from the end.
    EXPECT_EQ(le32(b, b.size() - 12), 0u);  // new items store word 0
}

TEST_F(ChunkItems, EmptyAndDamagedChunks)
{
    struct Case {
        const char* name;
        Bytes frame;
        uint32_t result;
    };
    // A wrong chunk version gives StreamFailed, unlike a wrong payload version, which gives
    // UnsupportedVersion further down. The count of 2^40 has just two payload bytes and the
    // closing fields behind it.
    const Case cases[] = {
        {"empty chunk", chunkFrame(109, {}, 0, 0), Result::Ok},
        {"chunk version 2", chunkFrame(109, {1, 2}, 0, 0, 2), Result::StreamFailed},
        {"count beyond the data", chunkFrame(109, {1, 2}, 0, 0, 1, 1ull << 40), Result::StreamFailed},
        {"binary chunk version 0", chunkFrame(104, {1}, 0, 0, 0), Result::StreamFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Offset 12 is the class id in a bare frame, after the 8-byte size and the 4-byte magic.
        ItemPtr item = RepositoryFactory::getInstance().createItem(le32(c.frame, 12), kMagicZVSD);
        EXPECT_EQ(readTree(*item, storedItem(c.frame)).code, c.result);
    }
    PresetChunkItem empty;
    ASSERT_EQ(readTree(empty, storedItem(chunkFrame(109, {}, 0, 0))).code, Result::Ok);
    // An empty chunk is valid to read, yet getChunkData reports that there is nothing to fetch.
    EXPECT_EQ(chunkText(empty), "<none>");

    Bytes badPayload = chunkFrame(109, {1}, 0, 0);
    badPayload[44] = 2;  // own payload version after the Item frame
    PresetChunkItem item;
    EXPECT_EQ(readTree(item, storedItem(badPayload)).code, Result::UnsupportedVersion);
}

TEST_F(ChunkItems, UnreadItemHidesItsChunk)
{
    const Bytes stored = storedItem(chunkFrame(109, {1, 2, 3}, 0, 0));
    PresetChunkItem item;
    Reader r(stored);
    ReadContext context;
    context.setClassFilterMode(ReadContext::ReadListed);
    // Only class 108 is listed, so the 109 frame is passed over: the read succeeds but the item
    // counts as unread.
    context.addFilterClass(108, kMagicZVSD);
    ASSERT_EQ(readItem(item, r.stream, context).code, Result::Ok);
    ASSERT_TRUE(item.isUnread());
    EXPECT_EQ(chunkText(item), "<none>");
    ItemProperties props;
    item.writeProperties(props);
    EXPECT_EQ(props.size(), 0u);

    PresetChunkItem read;
    ASSERT_EQ(readTree(read, stored).code, Result::Ok);
    // The unread item added nothing, so the same property list can serve the second item.
    read.writeProperties(props);
    std::u16string size;
    EXPECT_TRUE(props.findText("binary-chunk-size", size));
    EXPECT_EQ(size, u"3");
}

// A listener that takes chunk bytes at read time.
class Taker : public ReadStreamListener {
public:
    void onBeginItem(Item&, ZV::GP::Stream&) override {}
    void onBeginChildren(Item&, ZV::GP::Stream&) override {}
    void onEndChildren(Item&, ZV::GP::Stream&) override {}
    void onEndItem(Item&, ZV::GP::Stream&) override {}
    bool takesChunkData() override { return true; }
    // Must consume exactly n bytes from the stream; a short read is reported as false.
    bool readChunkData(ZV::GP::Stream& s, uint64_t n) override
    {
        taken.resize(size_t(n));
        return s.readBytes(taken.data(), taken.size()) == n;
    }
    Bytes taken;
};

TEST_F(ChunkItems, HandedOffChunkCannotBeWrittenWithoutNewData)
{
    const Bytes stored = storedItem(chunkFrame(109, {5, 6}, 0, 0));
    PresetChunkItem item;
    Reader r(stored);
    ReadContext context;
    Taker taker;
    // The context holds a plain pointer, so the listener has to stay alive for the whole read.
    context.streamListener = &taker;
    ASSERT_EQ(readItem(item, r.stream, context).code, Result::Ok);
    EXPECT_EQ(taker.taken, (Bytes{5, 6}));
    EXPECT_EQ(chunkText(item), "<none>");
    // The bytes went to the listener and the item kept none, so a write fails rather than storing
    // an empty chunk. New data makes the item writable again.
    writeTree(item, Result::StreamFailed);
    item.setChunkData(bytesWriter("new"), true);
    writeTree(item, Result::Ok);
}

} // namespace

namespace {

// A stored item of an unknown class derived from PresetChunkItem reads as a
// generic chunk item: its chunk is usable and its own bytes go back as read.
TEST_F(ChunkItems, UnknownSubclassKeepsItsBytesAroundTheChunk)
{
    const Bytes inner = chunkFrame(109, {1, 2, 3}, 4, 5);
    Bytes frames;
    // The outer frame encloses the inner one and the six trailing bytes: 20 + 75 + 6 = 101.
    frameHeader(frames, 20 + inner.size() + 6, kMagicZVSD, 250);
    frames.insert(frames.end(), inner.begin(), inner.end());
    frames.insert(frames.end(), {0xA, 0xB, 0xC, 0xD, 0xE, 0xF});
    const Bytes file = rootWith(childEntry(0, kMagicZVSD, 250, storedItem(frames)));

    Item root;
    ASSERT_EQ(readTree(root, file).code, Result::Ok);
    // The factory answers the unknown id 250 with a generic item built on PresetChunkItem, so the
    // cast works while getClassId still gives 250.
    auto* chunk = dynamic_cast<PresetChunkItem*>(root.getChild(0));
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->getClassId(), 250u);
    EXPECT_EQ(chunkText(*chunk), std::string("\x01\x02\x03"));
    EXPECT_EQ(writeTree(root), file);
}

} // namespace
