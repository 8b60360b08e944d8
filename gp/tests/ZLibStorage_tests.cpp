/*
 * Checks a storage that compresses onto another storage and inflates from it, using zlib itself as
 * the reference. What it writes must unpack with uncompress(), and what compress2() made must read
 * back whole, in pieces and after seeks. The stream begins where the base stands when open() is
 * called, and positions count uncompressed bytes. Ending the storage finishes the compressed
 * stream, so tests look at the written base after that point, and failures are read from state().
 */
#include "System/MemoryStorage_GP.h"
#include "System/Stream_GP.h"
#include "System/ZLibStorage_GP.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

using ZV::GP::IStorage;
using ZV::GP::MemoryStorage;
using ZV::GP::ZLibStorage;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Compressible but not trivially so: the compressed form spans several of
// the storage's 32 KiB input buffers.
Bytes sample(std::size_t size)
{
    Bytes data(size);
    // The fixed seed gives the same bytes on each run.
    std::mt19937 random(1234);
    // About one byte in seven is random, and the others repeat a value that changes after 64
    // positions: at i = 6400 it is 100.
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>((random() % 7 == 0) ? random() : i / 64);
    return data;
}

Bytes systemCompress(const Bytes& data)
{
    // compressBound() gives the largest size the result can need. compress2() then stores the real
    // size in the same variable, and the vector is cut to it.
    uLongf size = compressBound(data.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 6), Z_OK);
    out.resize(size);
    return out;
}

// Records the size of every read asked of the storage.
struct RecordingZLib : ZLibStorage {
    // A forward seek skips data by calling this virtual read, so the list also shows the pieces in
    // which a seek advances.
    std::size_t read(void* buffer, std::size_t count) override
    {
        if (buffer) // not the closing call that ends an inflate run
            reads.push_back(count);
        return ZLibStorage::read(buffer, count);
    }
    std::vector<std::size_t> reads;
};

} // namespace

TEST(ZLibStorage, WhatItWritesInflatesWithTheSystemZlib)
{
    const Bytes data = sample(200000);
    MemoryStorage base;
    ASSERT_TRUE(base.open(IStorage::ModeWrite, 0, 4096));
    // Four plain bytes come first, so the compressed stream has to start at position 4 and leave
    // them alone.
    base.write("HEAD", 4);
    ZLibStorage z;
    ASSERT_TRUE(z.open(&base, 0));
    EXPECT_EQ(z.mode(), IStorage::ModeWrite);
    // Uneven pieces, one of them empty.
    std::size_t at = 0;
    // The pieces add up to the 200000 bytes of data. Two of them are larger than one 32 KiB
    // buffer, and the empty one must neither fail nor end the stream.
    for (std::size_t piece : {1u, 0u, 70000u, 5u, 129994u}) {
        EXPECT_EQ(z.write(data.data() + at, piece), piece);
        at += piece;
    }
    EXPECT_EQ(z.tell64(), 200000);
    // Closing finishes the compressed stream; uncompress() would reject the base's contents
    // without its end.
    z.close();
    ASSERT_TRUE(base.isGood());

    Bytes out(data.size());
    uLongf outSize = out.size();
    ASSERT_EQ(uncompress(out.data(), &outSize, base.data() + 4, base.tell64() - 4), Z_OK);
    EXPECT_EQ(outSize, data.size());
    EXPECT_EQ(out, data);
}

TEST(ZLibStorage, AnEmptyStreamIsStillAZlibStream)
{
    MemoryStorage base;
    ASSERT_TRUE(base.open(IStorage::ModeWrite, 0, 64));
    ZLibStorage z;
    ASSERT_TRUE(z.open(&base, 0));
    z.close();
    std::uint8_t out[1];
    uLongf outSize = sizeof out;
    // Even with no data, a zlib stream has a header and a checksum, so the base must have received
    // some bytes.
    ASSERT_GT(base.tell64(), 0);
    EXPECT_EQ(uncompress(out, &outSize, base.data(), base.tell64()), Z_OK);
    EXPECT_EQ(outSize, 0u);
}

TEST(ZLibStorage, ReadsWhatCompress2MadeInOneCallOrInPieces)
{
    const Bytes data = sample(300000);
    Bytes packed = systemCompress(data);
    // Makes sure that the input buffer has to be refilled more than once in the reads below.
    ASSERT_GT(packed.size(), 2 * ZLibStorage::BufferSize);

    // One call for the whole known size: the final-flush path.
    {
        MemoryStorage base;
        base.openExternal(IStorage::ModeRead, packed.data(), packed.size());
        ZLibStorage z;
        ASSERT_TRUE(z.open(&base, data.size()));
        Bytes out(data.size());
        EXPECT_EQ(z.read(out.data(), out.size()), data.size());
        EXPECT_TRUE(z.isGood());
        EXPECT_EQ(out, data);
    }
    // Small uneven reads, expected size unknown.
    {
        MemoryStorage base;
        base.openExternal(IStorage::ModeRead, packed.data(), packed.size());
        ZLibStorage z;
        ASSERT_TRUE(z.open(&base, 0));
        Bytes out;
        std::uint8_t piece[777];
        while (out.size() < data.size()) {
            // The last request must not go past the data, since a short read counts as a failure.
            // With 300000 bytes there are 386 full pieces of 777, and the last read asks for 78.
            std::size_t want = std::min(sizeof piece, data.size() - out.size());
            ASSERT_EQ(z.read(piece, want), want);
            out.insert(out.end(), piece, piece + want);
        }
        EXPECT_TRUE(z.isGood());
        EXPECT_EQ(out, data);
    }
}

TEST(ZLibStorage, SeeksForwardInPiecesAndBackwardFromTheStart)
{
    const Bytes data = sample(400000);
    // Three foreign bytes stand before the stream. The base is moved past them before open(), so a
    // storage that started at position 0 would meet a bad header.
    Bytes packed = {0xEE, 0xEE, 0xEE};
    const Bytes compressed = systemCompress(data);
    packed.insert(packed.end(), compressed.begin(), compressed.end());
    MemoryStorage base;
    base.openExternal(IStorage::ModeRead, packed.data(), packed.size());
    base.seek64(3, IStorage::SeekBegin);

    RecordingZLib z;
    ASSERT_TRUE(z.open(&base, 0));
    z.seek64(250000, IStorage::SeekBegin);
    // Inflated data can be skipped only by reading it, here in steps of at most 102400 bytes:
    // 102400 + 102400 + 45200 = 250000.
    EXPECT_EQ(z.reads, (std::vector<std::size_t>{102400, 102400, 45200}));
    EXPECT_EQ(z.tell64(), 250000);
    std::uint8_t b[4];
    ASSERT_EQ(z.read(b, 4), 4u);
    EXPECT_EQ(Bytes(b, b + 4), Bytes(data.begin() + 250000, data.begin() + 250004));

    z.reads.clear();
    // The position is 250004 after the four bytes read, so the target is 4. Inflating cannot run
    // backward, so it starts over and reads the first four bytes again.
    z.seek64(-250000, IStorage::SeekCurrent);
    EXPECT_EQ(z.tell64(), 4);
    EXPECT_EQ(z.reads, (std::vector<std::size_t>{4})) << "a backward seek restarts at the base's start";
    ASSERT_EQ(z.read(b, 4), 4u);
    EXPECT_EQ(Bytes(b, b + 4), Bytes(data.begin() + 4, data.begin() + 8));

    z.seek64(0, IStorage::SeekEnd);
    EXPECT_EQ(z.state(), IStorage::StateFailed) << "no seek from the end";
}

TEST(ZLibStorage, DamagedOrShortInputFails)
{
    const Bytes data = sample(50000);
    Bytes packed = systemCompress(data);

    Bytes damaged = packed;
    damaged[0] ^= 0xFF; // header check fails
    Bytes truncated(packed.begin(), packed.begin() + packed.size() / 2);

    for (const Bytes* input : {&damaged, &truncated}) {
        MemoryStorage base;
        base.openExternal(IStorage::ModeRead, const_cast<std::uint8_t*>(input->data()), input->size());
        ZLibStorage z;
        ASSERT_TRUE(z.open(&base, 0));
        Bytes out(data.size());
        // The count is not checked, because the truncated input can yield some bytes before it
        // runs out; the state has to tell.
        z.read(out.data(), out.size());
        EXPECT_EQ(z.state(), IStorage::StateFailed);
    }

    // More asked than the stream holds: the short read shows in the state.
    MemoryStorage base;
    base.openExternal(IStorage::ModeRead, packed.data(), packed.size());
    ZLibStorage z;
    ASSERT_TRUE(z.open(&base, 0));
    Bytes out(data.size() + 10);
    // Ten bytes more than exist are requested: the 50000 real ones are delivered, yet the state
    // reports failure.
    EXPECT_EQ(z.read(out.data(), out.size()), data.size());
    EXPECT_EQ(z.state(), IStorage::StateFailed);
}

TEST(ZLibStorage, BaseThatRefusesCompressedBytesFails)
{
    const Bytes data = sample(100000);
    std::uint8_t small[100];
    MemoryStorage base;
    base.openExternal(IStorage::ModeWrite, small, sizeof small);
    ZLibStorage z;
    ASSERT_TRUE(z.open(&base, 0));
    // The random share of the sample keeps its compressed form far above the 100 bytes the base
    // can hold, so the base must refuse part of it during this call.
    EXPECT_EQ(z.write(data.data(), data.size()), 0u);
    EXPECT_EQ(z.state(), IStorage::StateFailed);
}

TEST(ZLibStorage, OpenNeedsAnOpenBase)
{
    MemoryStorage closed;
    ZLibStorage z;
    EXPECT_FALSE(z.open(&closed, 0));
    EXPECT_EQ(z.state(), IStorage::StateFailed);
    EXPECT_FALSE(z.open(nullptr, 0));
}

TEST(ZLibStorage, TypedStreamRoundTripThroughCompression)
{
    MemoryStorage base;
    ASSERT_TRUE(base.open(IStorage::ModeReadWrite, 0, 256));
    {
        // The end of this scope finishes the compressed stream without an explicit close(), before
        // the base is rewound for reading. The typed stream uses z and is declared after it, so it
        // is destroyed first.
        ZLibStorage z;
        ASSERT_TRUE(z.open(&base, 0));
        ZV::GP::Stream s(&z);
        s.writeString("compressed");
        s.writeUInt32(0xDEADBEEF);
    }
    base.seek64(0, IStorage::SeekBegin);
    ZLibStorage z;
    ASSERT_TRUE(z.open(&base, 0));
    ZV::GP::Stream s(&z);
    EXPECT_EQ(s.readString(), "compressed");
    EXPECT_EQ(s.readUInt32(), 0xDEADBEEFu);
    EXPECT_TRUE(s.isGood());
}
