/*
 * Checks how typed values become bytes in a memory stream and how they come back. A table-driven
 * test writes values in both byte orders, compares the raw bytes, then rewinds the same storage
 * and reads the values again. Further tests use fixed buffers, or no storage at all, to show that
 * short, failed or damaged input ends in a bad state. The byte order is set on the stream while
 * position and state are those of its storage, so a test must rewind the storage itself between
 * writing and reading.
 */
#include "System/MemoryStream_GP.h"

#include "AllocationProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using ZV::GP::IStorage;
using ZV::GP::MemoryStream;
using ZV::GP::Stream;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes a stream wrote into its growing memory storage.
Bytes written(MemoryStream& s)
{
    // The current position marks the end of the copy, so this must be called before any seek back:
    // after a rewind to 0 it would return nothing.
    const auto& storage = s.memoryStorage();
    return Bytes(storage.data(), storage.data() + storage.position());
}

void openForWriting(MemoryStream& s)
{
    // A failed ASSERT leaves just this helper; the calling test goes on, so it still needs its own
    // check of the stream.
    ASSERT_TRUE(s.memoryStorage().open(IStorage::ModeReadWrite, 0, 64));
}

} // namespace

// One row of the table. The first byte list is expected under order 1, least significant byte
// first, and the second under order 2. The reversal applies within a number, not across the whole
// output: a string keeps its characters in sequence while its count is reversed.
struct EncodingCase {
    const char* name;
    std::function<void(Stream&)> write;
    Bytes order1;
    Bytes order2;
    // Reads the value back and tells whether it is the one written.
    std::function<bool(Stream&)> readsBack;
};

class StreamEncoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(StreamEncoding, BytesInBothOrdersAndRoundTrip)
{
    const EncodingCase& c = GetParam();
    for (std::int32_t order : {1, 2}) {
        SCOPED_TRACE(order);
        MemoryStream s;
        openForWriting(s);
        s.setByteOrder(order);
        c.write(s);
        ASSERT_TRUE(s.isGood());
        EXPECT_EQ(written(s), order == 1 ? c.order1 : c.order2);

        // Taken before the rewind, as the mark the reader has to reach again.
        const auto length = s.memoryStorage().tell64();
        s.memoryStorage().seek64(0, IStorage::SeekBegin);
        EXPECT_TRUE(c.readsBack(s));
        EXPECT_TRUE(s.isGood());
        EXPECT_EQ(s.memoryStorage().tell64(), length) << "the reader consumes exactly what was written";
    }
}

// The byte lists follow from the bit patterns: 1.0f is 0x3F800000 and -2.5 is 0xC004000000000000.
// Strings start with a 32-bit count and carry no terminator. The wide count is in UTF-16 units,
// not characters or bytes: U+4E00 takes one unit and U+1F600 takes the pair D83D DE00, so the
// count is 3 and six bytes follow. Each unit is reversed on its own, so the pair keeps its order.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamEncoding,
    testing::Values(
        EncodingCase{"UInt32", [](Stream& s) { s.writeUInt32(0x01020304); }, {4, 3, 2, 1}, {1, 2, 3, 4},
                     [](Stream& s) { return s.readUInt32() == 0x01020304u; }},
        EncodingCase{"Int32", [](Stream& s) { s.writeInt32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFE},
                     [](Stream& s) { return s.readInt32() == -2; }},
        EncodingCase{"UInt16", [](Stream& s) { s.writeUInt16(0xA1B2); }, {0xB2, 0xA1}, {0xA1, 0xB2},
                     [](Stream& s) { return s.readUInt16() == 0xA1B2; }},
        EncodingCase{"UInt64", [](Stream& s) { s.writeUInt64(0x0102030405060708ull); },
                     {8, 7, 6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6, 7, 8},
                     [](Stream& s) { return s.readUInt64() == 0x0102030405060708ull; }},
        EncodingCase{"Float32", [](Stream& s) { s.writeFloat32(1.0f); }, {0, 0, 0x80, 0x3F}, {0x3F, 0x80, 0, 0},
                     [](Stream& s) { return s.readFloat32() == 1.0f; }},
        EncodingCase{"Float64", [](Stream& s) { s.writeFloat64(-2.5); }, {0, 0, 0, 0, 0, 0, 4, 0xC0},
                     {0xC0, 4, 0, 0, 0, 0, 0, 0}, [](Stream& s) { return s.readFloat64() == -2.5; }},
        EncodingCase{"BoolAndByte", [](Stream& s) { s.writeBool(true); s.writeBool(false); s.writeUInt8(0xAB); },
                     {1, 0, 0xAB}, {1, 0, 0xAB},
                     [](Stream& s) { return s.readUInt8() == 1 && s.readUInt8() == 0 && s.readUInt8() == 0xAB; }},
        EncodingCase{"RawBytesNeverReversed", [](Stream& s) { s.writeBytes("\x01\x02\x03", 3); }, {1, 2, 3},
                     {1, 2, 3},
                     [](Stream& s) {
                         char b[3];
                         return s.readBytes(b, 3) == 3 && std::memcmp(b, "\x01\x02\x03", 3) == 0;
                     }},
        EncodingCase{"NarrowString", [](Stream& s) { s.writeString("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c'},
                     {0, 0, 0, 3, 'a', 'b', 'c'}, [](Stream& s) { return s.readString() == "abc"; }},
        EncodingCase{"EmptyNarrowString", [](Stream& s) { s.writeString(""); }, {0, 0, 0, 0}, {0, 0, 0, 0},
                     [](Stream& s) { return s.readString().empty(); }},
        EncodingCase{"WideString", [](Stream& s) { s.writeWideString(u"ab"); }, {2, 0, 0, 0, 'a', 0, 'b', 0},
                     {0, 0, 0, 2, 0, 'a', 0, 'b'}, [](Stream& s) { return s.readWideString() == u"ab"; }},
        EncodingCase{"WideStringBeyondLatin", [](Stream& s) { s.writeWideString(u"\u4E00\U0001F600"); },
                     {3, 0, 0, 0, 0x00, 0x4E, 0x3D, 0xD8, 0x00, 0xDE},
                     {0, 0, 0, 3, 0x4E, 0x00, 0xD8, 0x3D, 0xDE, 0x00},
                     [](Stream& s) { return s.readWideString() == u"\u4E00\U0001F600"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Stream, ByteOrderChangeTakesEffectWithTheNextValue)
{
    MemoryStream s;
    openForWriting(s);
    s.writeUInt16(0x0102);
    s.setByteOrder(Stream::BigEndian);
    s.writeUInt16(0x0102);
    // The first value stays as written, 2 then 1; only the second follows the new order.
    EXPECT_EQ(written(s), (Bytes{2, 1, 1, 2}));

    s.memoryStorage().seek64(0, IStorage::SeekBegin);
    s.setByteOrder(Stream::LittleEndian);
    EXPECT_EQ(s.readUInt16(), 0x0102);
    s.setByteOrder(Stream::BigEndian);
    EXPECT_EQ(s.readUInt16(), 0x0102);
}

TEST(Stream, ShortStringIsTerminated)
{
    // One length byte, three characters, then a non-zero byte. If the reader relied on the buffer
    // for a terminator, the 0xFF would show up in the text. The position ends at 1 + 3 = 4, before
    // that byte.
    std::uint8_t data[] = {3, 'x', 'y', 'z', 0xFF};
    MemoryStream s;
    s.memoryStorage().openExternal(IStorage::ModeRead, data, sizeof data);
    auto text = s.readShortString();
    EXPECT_STREQ(text.get(), "xyz");
    EXPECT_EQ(s.memoryStorage().tell64(), 4);
}

TEST(Stream, ValueCutShortFailsTheStorage)
{
    std::uint8_t data[] = {1, 2};
    MemoryStream s;
    s.memoryStorage().openExternal(IStorage::ModeRead, data, sizeof data);
    // Four bytes are wanted and two are there. The returned value is not checked; callers learn of
    // the shortfall from the state.
    s.readUInt32();
    EXPECT_TRUE(s.isBad());
    EXPECT_EQ(s.memoryStorage().state(), IStorage::StateFailed);
}

TEST(Stream, WithoutStorageNothingHappens)
{
    Stream s;
    EXPECT_TRUE(s.isBad());
    EXPECT_EQ(s.writeUInt32(1), 0u);
    EXPECT_EQ(s.readUInt32(), 0u);
    EXPECT_EQ(s.readString(), "");
}

TEST(Stream, FailedStorageRefusesReadsAndWrites)
{
    std::uint8_t data[8] = {};
    MemoryStream s;
    s.memoryStorage().openExternal(IStorage::ModeReadWrite, data, sizeof data);
    // Position 9 lies beyond the eight bytes, which puts the storage in the failed state. The
    // write that follows uses all ones, so that a stray byte would stand out against the zeros.
    s.memoryStorage().seek64(9, IStorage::SeekBegin);
    ASSERT_TRUE(s.isBad());
    EXPECT_EQ(s.writeUInt32(0xFFFFFFFF), 0u);
    EXPECT_EQ(data[0], 0);
}

// A count read from damaged data must not drive an allocation: the readers
// end failed, and the heap sees nothing near the claimed size.
struct HostileCount {
    const char* name;
    bool wide;
};

class StreamHostileCount : public testing::TestWithParam<HostileCount> {};

TEST_P(StreamHostileCount, FailsWithoutAllocatingTheCount)
{
    // Count 0xFFFFFFFF followed by six bytes: ten bytes in all.
    std::uint8_t data[10] = {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f'};
    MemoryStream s;
    s.memoryStorage().openExternal(IStorage::ModeRead, data, sizeof data);
    std::size_t largest = 0;
    bool empty = false;
    {
        // The probe lives just for the read, and its result is taken before it goes away, so
        // allocations made by the checks below are not counted.
        AllocationProbe probe;
        if (GetParam().wide)
            empty = s.readWideString().empty();
        else
            empty = s.readString().empty();
        largest = probe.largestRequest();
    }
    EXPECT_TRUE(empty);
    EXPECT_EQ(s.memoryStorage().state(), IStorage::StateFailed);
    // Skipping ends the test here, so the checks of result and state come first and run in every
    // build.
    if (!AllocationProbe::available())
        GTEST_SKIP() << "allocations are watched only in the sanitized test build";
    EXPECT_LE(largest, 64u) << "largest heap request while reading: " << largest;
}

INSTANTIATE_TEST_SUITE_P(Both, StreamHostileCount,
                         testing::Values(HostileCount{"Narrow", false}, HostileCount{"Wide", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Stream, LongStringsCrossTheReadPieces)
{
    // The marked characters sit on both sides of byte 4096 of the text: narrow bytes 4095 and
    // 4096, and wide units 2047 and 2048 at two bytes each. A piece lost, repeated or left in the
    // wrong byte order at that border would change them.
    std::string text(10000, 'q');
    text[4095] = 'A';
    text[4096] = 'B';
    std::u16string wide(5000, u'w');
    wide[2047] = u'\u00E9';
    wide[2048] = u'\u4E00';
    MemoryStream s;
    openForWriting(s);
    s.setByteOrder(Stream::BigEndian);
    s.writeString(text);
    s.writeWideString(wide);
    s.memoryStorage().seek64(0, IStorage::SeekBegin);
    EXPECT_EQ(s.readString(), text);
    EXPECT_EQ(s.readWideString(), wide);
    EXPECT_TRUE(s.isGood());
}
