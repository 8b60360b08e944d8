/*
 * Checks the chunked, compressed document format from both sides: documents written through the
 * typed streams are compared byte by byte or read back, and hand-built byte strings stand for the
 * layouts the writer does not produce here. Data passes from a typed stream through its compressed
 * storage, which cuts it into typed chunks, to memory, a file or an item inside a container file.
 * A writer has to be closed or destroyed before its bytes are examined, because the pending chunk
 * is only complete then. Readers open on the first chunk header, and the document's type and
 * version are compared separately by checkDocumentHeader.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

#include "ContainerFixture.h"
#include "System/CompressedStream_GP.h"
#include "System/FileType_GP.h"
#include "System/MemoryStorage_GP.h"
#include "TempFolder.h"

using namespace ZV::GP;

namespace {

const char* const kType = "#ZV#Hullcase#Sound#";

// Takes the current position as the length, so it fits a storage that was just written from the
// start and not moved since.
std::string bytesOf(const MemoryStorage& m)
{
    return std::string(reinterpret_cast<const char*>(m.data()), static_cast<size_t>(m.position()));
}

// Each char conversion keeps the low 8 bits of the shifted value, so le32(325) gives the bytes 45
// 01 00 00 and be32(325) the same bytes reversed.
std::string le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string be32(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string zlibOf(const std::string& raw)
{
    // compress2 reads size as the room available and overwrites it with the bytes produced.
    // compressBound gives the worst case, so the buffer cannot be too small and is cut down
    // afterwards.
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
    out.resize(size);
    return out;
}

// raw is the room for the output and has to be at least the true size; with less, uncompress does
// not return Z_OK and the expectation fails.
std::string inflated(const std::string& z, size_t raw)
{
    std::string out(raw, '\0');
    uLongf size = raw;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(z.data()), z.size()), Z_OK);
    out.resize(size);
    return out;
}

// Writes a document through the typed stream and answers its bytes.
template <class Body>
std::string document(Body body, const char* type = kType, uint32_t version = 325)
{
    MemoryStorage mem;
    mem.open(IStorage::ModeReadWrite, 0, 1024);
    {
        CompressedStream s;
        EXPECT_TRUE(s.openOnStorage(type, version, &mem));
        body(s);
        // Closing finishes the chunk still being collected; bytesOf would otherwise miss it.
        s.compressedStorage().close();
    }
    return bytesOf(mem);
}

// Opens a document held in memory for reading. The outcome is kept in opened instead of being
// asserted, since one test needs an open that fails.
class Reader {
public:
    Reader(std::string bytes, const char* type = kType, uint32_t version = 325) : bytes_(std::move(bytes))
    {
        mem_.openExternal(IStorage::ModeRead, bytes_.data(), bytes_.size());
        opened = stream.openOnStorage(type, version, &mem_);
    }
    CompressedStorage& storage() { return stream.compressedStorage(); }
    CompressedStream stream;
    bool opened = false;

private:
    std::string bytes_;
    MemoryStorage mem_;
};

TEST(CompressedDocument, BytesOfAOneChunkDocument)
{
    const std::string raw = "0123456789";
    const std::string bytes = document([&](CompressedStream& s) { s.writeBytes(raw.data(), raw.size()); });
    // Chunk codes are stored as little-endian numbers, so their letters appear reversed: data as
    // atad, gnrc as crng, zlib as bilz. The type name is padded with zeros to 32 bytes, and 45 01
    // 00 00 is version 325.
    std::string expected = "-vz-" + le32(2) + "#ZV#CS#Document#" + std::string(kType) +
                           std::string(32 - std::strlen(kType), '\0') + std::string("\x45\x01\0\0", 4) + "atad" +
                           le32(2) + "crng" + "bilz";
    ASSERT_GE(bytes.size(), expected.size() + 8);
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
    // The fixed part is 76 bytes long: 8 for marker and format number, 16 for the document mark,
    // 32 for the type, 4 for the version and 16 for the chunk's codes. The compressed size follows
    // at 76, the raw size at 80 and the data at 84. Two bytes of the compressed size are enough
    // for ten characters of input.
    const uint32_t dataSize = static_cast<uint8_t>(bytes[76]) | static_cast<uint8_t>(bytes[77]) << 8;
    EXPECT_EQ(bytes.substr(80, 4), le32(10));
    EXPECT_EQ(bytes.size(), 84 + dataSize);
    EXPECT_EQ(inflated(bytes.substr(84), 10), raw);
    EXPECT_EQ(bytes.substr(84), zlibOf(raw)); // level 9, zlib format
}

TEST(CompressedDocument, NothingWrittenMeansNoBytes)
{
    // Even the document header waits for the first data, so an unused stream leaves the storage
    // empty.
    EXPECT_EQ(document([](CompressedStream&) {}), "");
}

TEST(CompressedDocument, CheckDocumentHeaderComparesTypeAndVersion)
{
    const std::string bytes = document([](CompressedStream& s) { s.writeUInt32(1); });
    struct Case {
        const char* type;
        uint32_t highest;
        int32_t result;
        uint32_t version;
    };
    // The given version is the highest one accepted: 325 passes against 325 and 400 but gives -4
    // against 324. A different type gives -3. The stored version is reported in the refused cases
    // too, replacing the 99.
    const Case cases[] = {
        {kType, 325, 1, 325}, {kType, 400, 1, 325}, {kType, 324, -4, 325}, {"#ZV#Other#", 325, -3, 325},
    };
    for (const Case& c : cases) {
        Reader r(bytes, c.type, c.highest);
        // Opening succeeds even with the wrong type or version, because only checkDocumentHeader
        // compares them.
        ASSERT_TRUE(r.opened);
        uint32_t version = 99;
        EXPECT_EQ(r.storage().checkDocumentHeader(version), c.result);
        EXPECT_EQ(version, c.version);
    }
    Reader junk("not a document at all");
    uint32_t version = 99;
    EXPECT_FALSE(junk.opened); // no readable chunk header
    EXPECT_EQ(junk.storage().checkDocumentHeader(version), -1);
}

TEST(CompressedDocument, ChunkTypesSplitTheDocument)
{
    const std::string bytes = document([](CompressedStream& s) {
        s.writeUInt32(0xAAAA); // before any type: a generic chunk
        s.compressedStorage().setChunkType(fourCC("misc"));
        s.compressedStorage().setChunkType(fourCC("info")); // twice before writing: one chunk
        s.writeUInt32(0xBBBB);
        s.compressedStorage().setChunkType(fourCC("bank"));
        s.compressedStorage().setCompression(CompressedStorage::kNone);
        s.writeUInt32(0xCCCC);
        s.writeUInt32(0xDDDD);
    });
    Reader r(bytes);
    CompressedStorage& c = r.storage();
    EXPECT_EQ(c.chunkType(), CompressedStorage::kGeneric);
    EXPECT_EQ(c.chunkRawSize(), 4u);
    EXPECT_EQ(r.stream.readUInt32(), 0xAAAAu);
    // Reading the generic chunk's last byte already moves on to the next header, so the type
    // changes before anything more is read. No misc chunk appears, as nothing was written under
    // that type.
    EXPECT_EQ(c.chunkType(), fourCC("info"));
    c.skipChunk();
    EXPECT_EQ(c.chunkType(), fourCC("bank"));
    EXPECT_EQ(c.chunkRawSize(), 8u);
    EXPECT_EQ(r.stream.readUInt32(), 0xCCCCu);
    EXPECT_EQ(r.stream.readUInt32(), 0xDDDDu);
    EXPECT_TRUE(r.stream.isGood());
    // With the last chunk used up there is no current one: type and size read as zero values, yet
    // the stream stays good until more is requested.
    EXPECT_EQ(c.chunkType(), CompressedStorage::kNone);
    EXPECT_EQ(c.chunkRawSize(), 0u);
}

TEST(CompressedDocument, SeeksRestartOrMoveWithinTheChunk)
{
    const std::string bytes = document([](CompressedStream& s) {
        for (uint32_t chunk = 0; chunk < 3; ++chunk) {
            // The code's last letter sits in its lowest byte, so adding 0, 1 or 2 gives three
            // different types and thereby three chunks of 16 raw bytes.
            s.compressedStorage().setChunkType(fourCC("c000") + chunk);
            for (uint32_t i = 0; i < 4; ++i)
                s.writeUInt32(chunk * 100 + i);
        }
    });
    Reader r(bytes);
    CompressedStorage& c = r.storage();
    // Positions count uncompressed bytes across chunks. 36 is 2 * 16 + 4, which skips two chunks
    // and one value and lands on 201.
    c.seek64(36, IStorage::SeekBegin); // third chunk, third value
    EXPECT_EQ(r.stream.readUInt32(), 201u);
    c.seek64(0, IStorage::SeekEnd); // does nothing
    EXPECT_EQ(c.tell64(), 40);
    c.seek64(0, IStorage::SeekBegin);
    EXPECT_EQ(r.stream.readUInt32(), 0u);
    // The position is 4 after one value, so this moves to 12, the last value of the first chunk.
    // The read after it crosses into the second chunk and gives 100.
    c.seek64(8, IStorage::SeekCurrent); // forward inside the chunk
    EXPECT_EQ(r.stream.readUInt32(), 3u);
    EXPECT_EQ(r.stream.readUInt32(), 100u);
    EXPECT_TRUE(r.stream.isGood());
}

TEST(CompressedDocument, ReadingPastTheLastChunkFailsTheStorage)
{
    const std::string bytes = document([](CompressedStream& s) { s.writeUInt16(7); });
    Reader r(bytes);
    EXPECT_EQ(r.stream.readUInt16(), 7u);
    EXPECT_TRUE(r.stream.isGood());
    Reader whole(bytes);
    char buf[8];
    // Asking for 8 bytes delivers the 2 that exist and marks the storage failed, so a caller has
    // to look at the state as well as the count.
    EXPECT_EQ(whole.storage().read(buf, sizeof buf), 2u);
    EXPECT_EQ(whole.storage().state(), IStorage::StateFailed); // truncated data never reads as valid

    // A chunk whose zlib data is damaged stops the read and fails it too.
    std::string damaged = bytes;
    // The chunk's data starts at byte 84, so byte 90 lies inside the zlib stream and the headers
    // remain intact.
    damaged[90] ^= 0x55;
    Reader d(damaged);
    d.stream.readUInt16();
    EXPECT_FALSE(d.stream.isGood());
}

TEST(CompressedDocument, BigEndianDocumentsReadWithByteOrderTwo)
{
    const std::string data = be32(0x01020304);
    // In big-endian order the marker and codes read forwards. The chunk is stored uncompressed, so
    // its stored and raw sizes are both 4.
    const std::string bytes = "-zv-" + be32(2) + "#ZV#CS#Document#" + std::string(kType) +
                              std::string(32 - std::strlen(kType), '\0') + be32(300) + "data" + be32(2) + "gnrc" +
                              "none" + be32(4) + be32(4) + data;
    Reader r(bytes);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.storage().byteOrder(), 2);
    EXPECT_EQ(r.stream.getByteOrder(), 2);
    uint32_t version = 0;
    EXPECT_EQ(r.storage().checkDocumentHeader(version), 1);
    // Version 300 is below the reader's 325 and is therefore accepted and reported unchanged.
    EXPECT_EQ(version, 300u);
    EXPECT_EQ(r.stream.readUInt32(), 0x01020304u);
    EXPECT_TRUE(r.stream.isGood());
}

TEST(CompressedDocument, VersionOneChunksReadAsGenericZlibChunks)
{
    const std::string hello = zlibOf("hello");
    // The first chunk has the old header, which carries no type or compression code and no
    // document header; a version 2 chunk follows it, so one document mixes both.
    const std::string bytes = "-VZ-" + std::string("\x01\0\0\0\x01\0\0\0", 8) + le32(uint32_t(hello.size())) + le32(5) +
                              hello + "atad" + le32(2) + "txen" + "enon" + le32(4) + le32(4) + "next";
    Reader r(bytes);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.storage().chunkType(), CompressedStorage::kGeneric);
    EXPECT_EQ(r.storage().chunkRawSize(), 5u);
    char buf[5];
    EXPECT_EQ(r.stream.readBytes(buf, 5), 5u);
    EXPECT_EQ(std::string(buf, 5), "hello");
    // Going back to the start makes the old chunk current again, so the skip has to pass over its
    // compressed bytes to find the next header.
    r.storage().seek64(0, IStorage::SeekBegin);
    r.storage().skipChunk(); // lands on the next header
    EXPECT_EQ(r.storage().chunkType(), fourCC("next"));
    EXPECT_EQ(r.stream.readBytes(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "next");
}

class CompressedFiles : public ::testing::Test {
protected:
    // Runs once before the tests of this fixture, which look up a builtin file type.
    static void SetUpTestSuite() { FileType::registerBuiltinTypes(); }
    TempFolder tmp;
};

TEST_F(CompressedFiles, DocumentsInFilesAndContainerItems)
{
    FilePath file = tmp.at("Sound.orv");
    file.setFileType(FileType::builtin(FileType::AllFiles));
    {
        CompressedFileStream out;
        ASSERT_TRUE(out.open(file, IStorage::ModeWrite, kType, 325));
        out.writeWideString(u"Bass");
        out.writeFloat32(0.5f);
    }
    // The writer has gone out of scope by now, which completed the file; the same bytes are reused
    // below as a container item.
    const std::string doc = tmp.readFile("Sound.orv");
    {
        CompressedFileStream in;
        ASSERT_TRUE(in.open(file, IStorage::ModeRead, kType, 325));
        uint32_t version = 0;
        EXPECT_EQ(in.compressedStorage().checkDocumentHeader(version), 1);
        EXPECT_EQ(in.readWideString(), u"Bass");
        EXPECT_EQ(in.readFloat32(), 0.5f);
        EXPECT_TRUE(in.isGood());
    }

    fixture::Toc t;
    t.items = {{u"Other", 1, 1, "xxxx"}, {u"Sound", 2, 1, doc}};
    tmp.writeFile("Pack.orv", fixture::container({{}}, {t}));
    CompressedFileStream item;
    // The part after < names an item in the container, and the document is read from that item's
    // data as if it were a file of its own.
    ASSERT_TRUE(item.open(FilePath::fromString(tmp.at("Pack.orv").fullPath() + u"<Sound"), IStorage::ModeRead, kType, 325));
    EXPECT_EQ(item.readWideString(), u"Bass");
    EXPECT_EQ(item.readFloat32(), 0.5f);
    EXPECT_TRUE(item.isGood());
    // The same stream object is opened again here, and a name that is not in the container makes
    // open return false.
    EXPECT_FALSE(item.open(FilePath::fromString(tmp.at("Pack.orv").fullPath() + u"<Missing"), IStorage::ModeRead, kType, 325));
    item.close();

    // A document written into an item stays inside it.
    fixture::Toc room;
    // The 84 bytes before the data and a tiny zlib stream fit well within the 200 bytes of the
    // slot.
    room.items = {{u"Slot", 1, 1, std::string(200, '\0')}, {u"After", 2, 1, "keep"}};
    tmp.writeFile("Slots.orv", fixture::container({{}}, {room}));
    const FilePath slot = FilePath::fromString(tmp.at("Slots.orv").fullPath() + u"<Slot");
    {
        CompressedFileStream out;
        ASSERT_TRUE(out.open(slot, IStorage::ModeReadWrite, kType, 326));
        out.writeUInt32(0xC0FFEE);
        EXPECT_TRUE(out.isGood());
    }
    CompressedFileStream back;
    ASSERT_TRUE(back.open(slot, IStorage::ModeRead, kType, 326));
    uint32_t version = 0;
    EXPECT_EQ(back.compressedStorage().checkDocumentHeader(version), 1);
    EXPECT_EQ(version, 326u);
    EXPECT_EQ(back.readUInt32(), 0xC0FFEEu);
    const std::string slots = tmp.readFile("Slots.orv");
    // The second item's data ends the file, so a write running past the slot would show up here.
    EXPECT_EQ(slots.substr(slots.size() - 4), "keep");
}

} // namespace

namespace {

TEST(CompressedDocument, MemoryStreamsReadWhatASourceStreamHolds)
{
    MemoryStream source;
    source.memoryStorage().open(IStorage::ModeReadWrite, 0, 256);
    {
        CompressedMemoryStream out;
        ASSERT_TRUE(out.open(source, kType, 7));
        out.writeString("patch");
        out.compressedStorage().close();
    }
    // The position after closing is the length of the finished document; the storage itself was
    // opened with 256 bytes.
    const uint64_t length = source.memoryStorage().position();
    std::string copy(reinterpret_cast<const char*>(source.memoryStorage().data()), length);
    MemoryStream readBack;
    readBack.memoryStorage().openExternal(IStorage::ModeRead, copy.data(), copy.size());
    CompressedMemoryStream in;
    ASSERT_TRUE(in.open(readBack, kType, 7));
    uint32_t version = 0;
    EXPECT_EQ(in.compressedStorage().checkDocumentHeader(version), 1);
    EXPECT_EQ(in.readString(), "patch");
    EXPECT_TRUE(in.isGood());
}

} // namespace
