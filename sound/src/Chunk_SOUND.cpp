/*
 * Holds a block of bytes that callers fill and read through callbacks, and encodes it with a
 * version and a 64-bit count. The content can be stored at once, produced by a kept writer when
 * the chunk is written, or passed straight to a stream listener. PresetChunk wraps that encoding
 * in a version of its own and a trailing subtype.
 */
#include "Sound/Chunk_SOUND.h"

#include "Sound/Context_SOUND.h"
#include "Sound/Frames_SOUND.h"
#include "StreamOps_SOUND.h"
#include "System/MemoryStream_GP.h"
#include "System/Stream_GP.h"

namespace ZV::SOUND {

// Only the stored bytes are copied. A deferred writer and the handed-off mark stay with the
// source.
BinaryChunk::BinaryChunk(const BinaryChunk& other) : bytes_(other.bytes_) {}

bool BinaryChunk::setData(const ChunkWriter& writer, bool deferred)
{
    bytes_.clear();
    bytes_.shrink_to_fit();
    // A deferred writer runs later, inside write(), so whatever it refers to must still exist
    // then. Until that time getData() returns false and the size property is 0.
    if (deferred) {
        pending_ = writer;
        return true;
    }
    pending_ = nullptr;
    if (!writer)
        return false;
    GP::MemoryStream memory;
    if (!memory.memoryStorage().openWithGrowthFactor(GP::IStorage::ModeReadWrite, 1024, 1.0f))
        return false;
    memory.setByteOrder(GP::Stream::LittleEndian);
    writer(memory);
    // The length is the position where the writer stops, so bytes beyond a final backward seek are
    // not kept.
    const int64_t written = memory.memoryStorage().tell64();
    if (written > 0)
        bytes_.assign(memory.memoryStorage().data(), memory.memoryStorage().data() + written);
    return true;
}

bool BinaryChunk::getData(const ChunkReader& reader) const
{
    if (bytes_.empty() || !reader)
        return false;
    GP::MemoryStream memory;
    // The memory stream works directly on bytes_ without a copy. The cast only satisfies the
    // parameter type, since the storage is opened for reading.
    memory.memoryStorage().openExternal(GP::IStorage::ModeRead, const_cast<uint8_t*>(bytes_.data()),
                                        bytes_.size());
    memory.setByteOrder(GP::Stream::LittleEndian);
    return reader(memory, bytes_.size());
}

void BinaryChunk::writeProperties(ItemProperties& properties) const
{
    properties.appendUInt64(u"binary-chunk-size", bytes_.size());
}

bool BinaryChunk::write(GP::Stream& stream, WriteContext& context) const
{
    stream.writeUInt32(1);
    // The sources are tried in a fixed order: a listener that takes chunk data wins over a
    // deferred writer, and that wins over stored bytes.
    if (context.streamListener && context.streamListener->takesChunkData()) {
        StreamSizePatcher count(stream, 0, false);
        return context.streamListener->writeChunkData(stream) && stream.isGood();
    }
    if (pending_) {
        StreamSizePatcher count(stream, 0, false);
        return pending_(stream) && stream.isGood();
    }
    if (handedOff_)
        return false;  // the bytes went to a listener when they were read
    stream.writeUInt64(bytes_.size());
    if (!bytes_.empty())
        stream.writeBytes(bytes_.data(), bytes_.size());
    return stream.isGood();
}

bool BinaryChunk::read(GP::Stream& stream, ReadContext& context)
{
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood() || version != 1)
        return false;
    const uint64_t count = stream.readUInt64();
    if (!stream.isGood())
        return false;
    if (context.streamListener && context.streamListener->takesChunkData()) {
        // The listener consumes the count bytes itself. The mark lets a later write() fail instead
        // of storing an empty chunk as if it were the real content.
        handedOff_ = true;
        bytes_.clear();
        return context.streamListener->readChunkData(stream, count);
    }
    // A damaged count is refused before anything is allocated for it.
    return StreamOps::readExactly(stream, count, bytes_);
}

bool PresetChunk::write(GP::Stream& stream, WriteContext& context) const
{
    // Two version words follow each other, this one and the base's. With 3 stored bytes the whole
    // record takes 4 + 4 + 8 + 3 + 4 = 23 bytes.
    stream.writeUInt32(1);
    if (!BinaryChunk::write(stream, context))
        return false;
    stream.writeUInt32(subtype_);
    return stream.isGood();
}

bool PresetChunk::read(GP::Stream& stream, ReadContext& context)
{
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood() || version != 1)
        return false;
    if (!BinaryChunk::read(stream, context))
        return false;
    const uint32_t subtype = stream.readUInt32();
    if (!stream.isGood())
        return false;
    subtype_ = subtype;
    return true;
}

} // namespace ZV::SOUND
