// The stored form of items: headers, frames, sizes, GUIDs and references.

#include <gtest/gtest.h>

#include "Sound/Context_SOUND.h"
#include "Sound/ExtendedItem_SOUND.h"
#include "Sound/Frames_SOUND.h"
#include "Sound/Item_SOUND.h"
#include "Sound/RepositoryReference_SOUND.h"
#include "Sound/TreeIO_SOUND.h"
#include "TestStreams.h"

using namespace ZV::SOUND;
using namespace SoundTest;

namespace {

// Uses EXPECT because ASSERT cannot return from a function with a result. After a failed write the
// caller still gets the bytes produced so far.
Bytes writeTree(Item& item)
{
    auto s = writable();
    WriteContext context;
    EXPECT_EQ(writeItem(item, *s, context), Result(Result::Ok));
    return written(*s);
}

} // namespace

TEST(ByteLayout, ChildlessItemWithNullGuidIsTheSeventyTwoByteExample)
{
    Item item;
    // A fixed GUID makes the whole output comparable byte for byte.
    item.setGuid(Guid{});
    // The 72 bytes are a 40-byte item header, a 24-byte frame and 8 bytes for the empty child
    // container. Both stored sizes count their own size field, and the item size also covers the
    // children.
    const Bytes expected = {
        0x48, 0, 0, 0, 0, 0, 0, 0,  // item size 72
        1, 0, 0, 0,                 // header version
        0x68, 0x73, 0x76, 0x7A,     // 'zvsh'
        1, 0, 0, 0,                 // reserved word
        0, 0, 0, 0,                 // header flags
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // GUID
        0x18, 0, 0, 0, 0, 0, 0, 0,  // frame size 24
        0x44, 0x53, 0x56, 0x5A,     // 'ZVSD'
        1, 0, 0, 0,                 // class id 1
        1, 0, 0, 0,                 // frame-header version
        1, 0, 0, 0,                 // payload version
        1, 0, 0, 0,                 // child-container version
        0, 0, 0, 0,                 // no children
    };
    EXPECT_EQ(writeTree(item), expected);
}

TEST(ByteLayout, PeekItemHeaderAcceptsOnlyTheItemTagAndKeepsThePosition)
{
    Item item;
    Bytes bytes = writeTree(item);
    {
        Reader r(bytes);
        EXPECT_TRUE(peekItemHeader(r.stream));
        EXPECT_EQ(r.position(), 0);
    }
    // The tag follows the 8-byte size and the 4-byte version, hence offset 12. Flipping one bit
    // leaves the length and the other fields intact, so only the tag can cause the refusal.
    bytes[12] ^= 0x01;  // first byte of the tag
    {
        Reader r(bytes);
        EXPECT_FALSE(peekItemHeader(r.stream));
        EXPECT_EQ(r.position(), 0);
    }
    {
        // Too short to hold a header at all.
        Reader r(Bytes(bytes.begin(), bytes.begin() + 10));
        EXPECT_FALSE(peekItemHeader(r.stream));
        EXPECT_EQ(r.position(), 0);
    }
}

TEST(ByteLayout, RootSizeIsStreamLengthAndDerivedFrameNestsItsBase)
{
    Item root;
    ItemPtr child(new ExtendedItem());
    ASSERT_TRUE(root.addChild(child));
    const Bytes bytes = writeTree(root);
    Reader r(bytes);
    const ItemHeader header = readItemHeader(r.stream);
    ASSERT_TRUE(header.valid);
    // The root's size includes the child's complete stored form, not just its own frames.
    EXPECT_EQ(header.size, bytes.size());

    // The child starts after the root's 72 bytes minus its empty child
    // list's count, the count itself and the key, magic and class id.
    const size_t childAt = 40 + 24 + 8 + 12;
    // The offset is 84: item header 40, frame 24, container version and count 8, then key, magic
    // and class id 12.
    Reader c(Bytes(bytes.begin() + childAt, bytes.end()));
    // Lists the derived frame first and its nested base second, and leaves the stream where it was
    // so the item can still be read normally.
    const FrameHeaderChain chain = readFrameHeaderChain(c.stream);
    EXPECT_EQ(c.position(), 0);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].classId, ExtendedItem::kClassId);
    EXPECT_EQ(chain[1].classId, 1u);
    // 20 header bytes + the 24-byte Item frame + payload version and mode.
    EXPECT_EQ(chain[0].size, 20u + 24u + 8u);
}

TEST(ByteLayout, FrameHeaderReadReportsATruncatedHeader)
{
    Bytes b;
    frameHeader(b, 24, kMagicZVSD, 1);
    Reader whole(b);
    FrameHeader h;
    EXPECT_TRUE(h.read(whole.stream));
    EXPECT_EQ(h.size, 24u);

    // A frame header takes 20 bytes, so this cut lacks only the last one. The failed read must
    // leave the target at its defaults, not partly filled.
    Reader cut(Bytes(b.begin(), b.begin() + 19));
    FrameHeader untouched;
    EXPECT_FALSE(untouched.read(cut.stream));
    EXPECT_EQ(untouched, FrameHeader{});
}

TEST(ByteLayout, GuidTextIsElevenUnsignedDecimals)
{
    Guid g;
    g.data1 = 0xFFFFFFFF;
    g.data2 = 65535;
    g.data3 = 2;
    // The last two values, 256 and 257, are stored as 0 and 1. Printing the bytes as signed would
    // turn 250 into -6.
    for (int i = 0; i < 8; ++i)
        g.data4[i] = uint8_t(250 + i);  // wraps past 255 to show bytes stay unsigned
    EXPECT_EQ(g.toText(), u"4294967295 65535 2 250 251 252 253 254 255 0 1");
}

TEST(ByteLayout, FreshGuidsAreRandomVersionFour)
{
    const Guid a = Guid::create();
    const Guid b = Guid::create();
    EXPECT_NE(a, b);
    for (const Guid& g : {a, b}) {
        // Version 4 sits in the top four bits of data3. The top two bits of data4[0] must be
        // binary 10, so that byte lies between 0x80 and 0xBF.
        EXPECT_EQ(g.data3 & 0xF000, 0x4000);
        EXPECT_EQ(g.data4[0] & 0xC0, 0x80);
    }
}

TEST(ByteLayout, RepositoryReferenceRoundTripsAndPrints)
{
    RepositoryReference ref;
    ref.kind = 7;
    ref.productNumber = 0x2a;
    ref.text1 = u"Bank";
    ref.text2 = u"";
    auto s = writable();
    ASSERT_TRUE(ref.write(*s));
    const Bytes bytes = written(*s);
    // Strings are stored as a character count followed by two bytes per character, low byte first,
    // so the empty text is just a zero count. The product number is stored last, as the
    // hexadecimal text 02a padded to three digits.
    Bytes expected;
    u32(expected, 1);
    u32(expected, 7);
    u32(expected, 4);
    for (char16_t c : std::u16string(u"Bank")) {
        u8(expected, uint8_t(c));
        u8(expected, 0);
    }
    u32(expected, 0);
    u32(expected, 3);
    for (char c : std::string("02a")) {
        u8(expected, uint8_t(c));
        u8(expected, 0);
    }
    EXPECT_EQ(bytes, expected);

    Reader r(bytes);
    RepositoryReference back;
    ASSERT_TRUE(back.read(r.stream));
    EXPECT_EQ(back, ref);
    // The printed order differs from the stored one: the product number comes before the texts.
    // The empty second text leaves the trailing comma.
    EXPECT_EQ(ref.toText(), u"7,02a,Bank,");

    Bytes wrongVersion = bytes;
    wrongVersion[0] = 2;
    Reader w(wrongVersion);
    EXPECT_FALSE(back.read(w.stream));
}

TEST(ByteLayout, SizePatcherCountsItsFieldOnlyWhenAsked)
{
    // The scope writes 4 + 1 = 5 bytes after the size field. With the 8-byte field included the
    // patched value is 13, otherwise 5.
    for (bool includesField : {true, false}) {
        auto s = writable();
        s->writeUInt32(0xAABBCCDD);  // something before the patched field
        {
            // The size is patched when this object leaves its scope, so the block must close
            // before the next byte is written.
            StreamSizePatcher patch(*s, 0xFFFF, includesField);
            s->writeUInt32(1);
            s->writeUInt8(2);
        }
        s->writeUInt8(3);  // the stream stands at the end again
        const Bytes bytes = written(*s);
        ASSERT_EQ(bytes.size(), 4u + 8u + 5u + 1u);
        // The field begins after the leading four-byte word, so it fills bytes 4 to 11, and the
        // patched size must have replaced the 0xFFFF given at the start.
        Bytes size(bytes.begin() + 4, bytes.begin() + 12);
        Bytes expected;
        u64(expected, includesField ? 13 : 5);
        EXPECT_EQ(size, expected) << includesField;
        EXPECT_EQ(bytes.back(), 3);
    }
}
