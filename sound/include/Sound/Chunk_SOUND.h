#pragma once
// Opaque byte payloads of container items.
//
// A BinaryChunk gets its bytes in one of three ways: from a file, from a
// writer callback run at once into memory, or from a writer callback kept
// pending and run while the item is written, streaming its bytes straight
// into the output behind a back-patched count. Readers get the bytes back
// through a reader callback.
//
// A pending writer stays with the chunk after it has run, so every save of
// the item writes the bytes again (a second save of an unchanged preset must
// not store an empty chunk). Setting new data replaces it.
//
// Stored form: u32 1, u64 N (not counting itself), N bytes. A PresetChunk
// wraps it as u32 1, the BinaryChunk, u32 subtype.

#include <cstdint>
#include <functional>
#include <vector>

#include "Sound/ItemProperties_SOUND.h"

namespace ZV::GP { class Stream; }

namespace ZV::SOUND {

class ReadContext;
class WriteContext;

// Writes the chunk's bytes to the stream; false fails the write.
using ChunkWriter = std::function<bool(GP::Stream& stream)>;
// Receives a stream positioned at the first held byte and the byte count.
using ChunkReader = std::function<bool(GP::Stream& stream, uint64_t byteCount)>;

class BinaryChunk {
public:
    BinaryChunk() = default;
    // The bytes and their count; no pending writer, no handed-off mark.
    BinaryChunk(const BinaryChunk& other);
    BinaryChunk& operator=(const BinaryChunk&) = delete;
    virtual ~BinaryChunk() = default;

    virtual bool write(GP::Stream& stream, WriteContext& context) const;
    virtual bool read(GP::Stream& stream, ReadContext& context);

    // Deferred: drops the held bytes and keeps the writer for the next
    // writes. Immediate: runs the writer into memory now and holds what it
    // wrote; false for an empty writer.
    bool setData(const ChunkWriter& writer, bool deferred);
    // False, without calling the reader, when no bytes are held.
    bool getData(const ChunkReader& reader) const;

    void writeProperties(ItemProperties& properties) const;

    uint64_t byteCount() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    bool hasPendingWriter() const { return bool(pending_); }
    bool isHandedOff() const { return handedOff_; }

private:
    std::vector<uint8_t> bytes_;
    ChunkWriter pending_;
    bool handedOff_ = false;
};

class PresetChunk : public BinaryChunk {
public:
    PresetChunk() = default;
    PresetChunk(const PresetChunk& other) = default;

    bool write(GP::Stream& stream, WriteContext& context) const override;
    bool read(GP::Stream& stream, ReadContext& context) override;

    uint32_t getSubtype() const { return subtype_; }

private:
    uint32_t subtype_ = 0;
};

} // namespace ZV::SOUND
