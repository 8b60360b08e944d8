/*
 * Stores a chunk, plus one extra 32-bit word, as the payload of an item. BinaryChunkItem and
 * PresetChunkItem differ in the chunk type they hold, so both pass their members to the same pair
 * of templates, which fix the frame layout. The chunk does its own encoding and buffering; the
 * items add the frame around it and the check for an unread item.
 */
#include "Sound/ChunkItem_SOUND.h"

#include "FrameIO_SOUND.h"
#include "Sound/Frames_SOUND.h"
#include "System/Stream_GP.h"

namespace ZV::SOUND {

namespace {

// The frame both chunk items share: the Item frame, u32 1, the chunk and the
// chunk word.
template <class Owner, class Chunk>
Result writeChunkFrame(const Owner& owner, const Chunk& chunk, uint32_t chunkWord,
                       GP::Stream& stream, WriteContext& context)
{
    // The frame writer is created before the Item frame is written, so that frame lands inside
    // this one.
    ItemFrameWriterT<Owner> frame(stream, kMagicZVSD, Owner::kClassId);
    // The qualified call bypasses virtual dispatch. A plain writeFrames call would come back to
    // the owner's override and recurse without end.
    Result r = owner.Item::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    if (!chunk.write(stream, context))
        return Result::StreamFailed;
    stream.writeUInt32(chunkWord);
    return stream.isGood() ? Result::Ok : Result::StreamFailed;
}

template <class Owner, class Chunk>
Result readChunkFrame(Owner& owner, Chunk& chunk, uint32_t& chunkWord, GP::Stream& stream,
                      ReadContext& context)
{
    Result r = FrameIO::beginRead<Item>(owner, stream, context);
    if (!r.succeeded())
        return r;
    if (!chunk.read(stream, context))
        return Result::StreamFailed;
    // The caller's word changes only after a good read, but the chunk has already been read into
    // by then, so a failure here can leave new chunk data beside the old word.
    const uint32_t word = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    chunkWord = word;
    return Result::Ok;
}

} // namespace

void BinaryChunkItem::writeProperties(ItemProperties& properties) const
{
    if (!isUnread())
        chunk_.writeProperties(properties);
}

Result BinaryChunkItem::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    return writeChunkFrame(*this, chunk_, chunkWord_, stream, context);
}

Result BinaryChunkItem::readFrames(GP::Stream& stream, ReadContext& context)
{
    return readChunkFrame(*this, chunk_, chunkWord_, stream, context);
}

void PresetChunkItem::writeProperties(ItemProperties& properties) const
{
    if (!isUnread())
        chunk_.writeProperties(properties);
}

Result PresetChunkItem::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    return writeChunkFrame(*this, chunk_, chunkWord_, stream, context);
}

Result PresetChunkItem::readFrames(GP::Stream& stream, ReadContext& context)
{
    return readChunkFrame(*this, chunk_, chunkWord_, stream, context);
}

bool PresetChunkItem::setChunkData(const ChunkWriter& writer, bool deferred)
{
    return chunk_.setData(writer, deferred);
}

bool PresetChunkItem::getChunkData(const ChunkReader& reader) const
{
    // An unread item reports false here, just as an empty chunk does.
    if (isUnread())
        return false;
    return chunk_.getData(reader);
}

} // namespace ZV::SOUND
