#pragma once
// ZV::GP::CompressedStorage: the storage over a compressed document.
//
// A document is an optional 60-byte document header (magic '-zv-', header
// version 2, the signature "#ZV#CS#Document#", a 32-byte document type and a
// document version) followed by chunks. Each chunk has a 24-byte header
// (magic 'data', version 2, content type, compression 'none' or 'zlib', data
// size, raw size) and its data; old documents also hold 20-byte version 1
// headers (magic '-ZV-'). The storage presents the raw bytes of all chunks
// one after the other. Four-character codes and sizes follow the document's
// byte order, which only the magics tell: a reversed magic means big-endian.
//
// Writing starts a new chunk with the first byte after open, after a change
// of content type or compression, and after a seek or read; the chunk's
// header is written last, when the chunk is closed. Reading stops at the end
// of the last chunk; a read that asks for more than the document holds
// leaves the storage failed, so truncated data never passes for complete.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "System/RangeLimitingStorage_GP.h"
#include "System/Storage_GP.h"
#include "System/ZLibStorage_GP.h"

namespace ZV::GP {

constexpr uint32_t fourCC(const char (&c)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint8_t>(c[3]);
}

class CompressedStorage : public IStorage {
public:
    static constexpr uint32_t kNone = fourCC("none");
    static constexpr uint32_t kZlib = fourCC("zlib");
    static constexpr uint32_t kGeneric = fourCC("gnrc");
    static constexpr uint32_t kData = fourCC("data");
    static constexpr uint32_t kDocument = fourCC("-zv-");
    static constexpr uint32_t kOldChunk = fourCC("-ZV-");

    CompressedStorage() = default;
    ~CompressedStorage() override;

    bool open(IStorage* base, std::string_view documentType, uint32_t documentVersion, bool ownsBase);
    void close();

    std::size_t read(void* buffer, std::size_t count) override;
    std::size_t write(const void* buffer, std::size_t count) override;
    std::int64_t tell64() const override;
    void seek64(std::int64_t offset, std::int32_t origin) override;

    // 1 accepted (version in `version`), 0 header version 1, -1 no header or
    // a wrong signature, -2 another header version, -3 another document type,
    // -4 a newer document version.
    int32_t checkDocumentHeader(uint32_t& version);
    int32_t byteOrder();
    uint32_t chunkType();
    uint32_t chunkRawSize();
    void skipChunk();
    bool setChunkType(uint32_t code);
    uint32_t setCompression(uint32_t code);
    void setCompressionLevel(int32_t level) { level_ = level; }

private:
    struct Magic {
        uint32_t code = 0;
        uint32_t version = 0;
        int32_t order = 1;
    };
    bool readBase(void* buffer, std::size_t count);
    bool readMagic(Magic& magic);
    bool readChunkHeader();
    bool openFilter(bool forWriting);
    void dropFilter();
    bool closeWriteChunk();
    bool baseReadable() const;
    uint32_t fromOrder(uint32_t v, int32_t order) const;
    void put32(uint8_t* p, uint32_t v) const;

    IStorage* base_ = nullptr;
    bool ownsBase_ = false;
    RangeLimitingStorage window_;
    std::unique_ptr<ZLibStorage> zlib_;
    IStorage* filter_ = nullptr;
    bool chunkOpen_ = false;
    bool chunkLoaded_ = false;
    bool documentHeaderDone_ = false;
    int64_t headerPosition_ = 0;
    int64_t dataPosition_ = 0;
    int64_t chunkStart_ = 0;
    uint32_t type_ = kGeneric;
    uint32_t compression_ = kZlib;
    uint32_t dataSize_ = 0;
    uint32_t rawSize_ = 0;
    uint32_t writeCompression_ = kZlib;
    int32_t level_ = 9;
    uint64_t written_ = 0;
    int64_t logical_ = 0;
    uint32_t writeType_ = kGeneric;
    // The document header: as prepared for writing, or as read.
    uint32_t headerVersion_ = 2;
    std::array<char, 16> signature_{};
    std::array<char, 32> documentType_{};
    uint32_t documentVersion_ = 0;
    int32_t byteOrder_ = 1;
    std::array<char, 32> expectedType_{};
    uint32_t highestVersion_ = 0;
};

} // namespace ZV::GP
