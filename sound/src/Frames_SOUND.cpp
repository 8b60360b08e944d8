/*
 * Reads and writes the size-prefixed headers that wrap an item and each class layer within it.
 * Looking ahead is done by reading and then seeking back to the remembered start. Writing relies
 * on scope: a writer puts down a provisional size when it is constructed, the caller adds the
 * payload, and the destructor returns to patch in the real length. Nested writers must end
 * innermost first, which local objects do by themselves.
 */
#include "Sound/Frames_SOUND.h"

#include "StreamOps_SOUND.h"
#include "System/Stream_GP.h"

namespace ZV::SOUND {

bool FrameHeader::write(GP::Stream& stream) const
{
    stream.writeUInt64(size);
    stream.writeUInt32(magic);
    stream.writeUInt32(classId);
    stream.writeUInt32(version);
    return stream.isGood();
}

bool FrameHeader::read(GP::Stream& stream)
{
    FrameHeader h;
    h.size = stream.readUInt64();
    h.magic = stream.readUInt32();
    h.classId = stream.readUInt32();
    h.version = stream.readUInt32();
    if (!stream.isGood())
        return false;
    *this = h;
    return true;
}

// A failed read gives back a default header, so the caller has to ask the stream whether it
// worked.
FrameHeader readFrameHeader(GP::Stream& stream)
{
    FrameHeader h;
    h.read(stream);
    return h;
}

ItemHeader readItemHeader(GP::Stream& stream)
{
    ItemHeader h;
    h.size = stream.readUInt64();
    h.version = stream.readUInt32();
    const uint32_t tag = stream.readUInt32();
    // With a wrong tag only 16 bytes have been consumed and valid is not set, though size and
    // version are already filled in.
    if (!stream.isGood() || tag != kItemTag)
        return h;
    h.reserved = stream.readUInt32();
    h.flags = stream.readUInt32();
    Guid guid;
    if (!guid.read(stream))
        return h;
    h.guid = guid;
    h.valid = true;
    return h;
}

bool peekItemHeader(GP::Stream& stream)
{
    const int64_t start = StreamOps::tell(stream);
    const bool valid = readItemHeader(stream).valid;
    // Back by what was consumed; an absolute seek also clears the failed
    // state a short stream may have left.
    if (start >= 0)
        StreamOps::seekAbsolute(stream, start);
    return valid;
}

// Frame headers lie back to back, since each frame opens with its header followed by its base
// class's frame. The chain runs from the outermost class inwards and ends at the Item frame or at
// the first failed read.
FrameHeaderChain readFrameHeaderChain(GP::Stream& stream)
{
    FrameHeaderChain chain;
    const int64_t start = StreamOps::tell(stream);
    const ItemHeader item = readItemHeader(stream);
    FrameHeader r;
    while (item.valid && stream.isGood() && !r.isItemFrame()) {
        if (!r.read(stream))
            break;
        chain.push_back(r);
    }
    if (start >= 0)
        StreamOps::seekAbsolute(stream, start);
    return chain;
}

// Writes nothing itself; the derived writer must put down the 8-byte size field as its first
// output.
StreamSizePatcher::StreamSizePatcher(GP::Stream& stream)
    : stream_(stream), start_(StreamOps::tell(stream)), includesField_(true)
{
}

StreamSizePatcher::StreamSizePatcher(GP::Stream& stream, uint64_t initialValue, bool includesField)
    : stream_(stream), start_(StreamOps::tell(stream)), includesField_(includesField)
{
    stream_.writeUInt64(initialValue);
}

StreamSizePatcher::~StreamSizePatcher()
{
    const int64_t end = StreamOps::tell(stream_);
    if (start_ < 0 || end < start_ + 8 || !stream_.isGood())
        return;
    // With start 100 and end 160, n is 60: step back to 100, write 60 (52 without the field
    // itself), which leads to 108, then go 52 forward to 160 again.
    const int64_t n = end - start_;
    StreamOps::seekRelative(stream_, -n);
    stream_.writeUInt64(uint64_t(includesField_ ? n : n - 8));
    StreamOps::seekRelative(stream_, n - 8);
}

ItemFrameWriter::ItemFrameWriter(GP::Stream& stream, uint32_t magic, uint32_t classId)
    : StreamSizePatcher(stream)
{
    stream.writeUInt64(0);
    stream.writeUInt32(magic);
    stream.writeUInt32(classId);
    stream.writeUInt32(1);
}

ItemHeaderWriter::ItemHeaderWriter(GP::Stream& stream, const Guid& guid, WriteContext*)
    : StreamSizePatcher(stream)
{
    stream.writeUInt64(0);
    stream.writeUInt32(1);
    stream.writeUInt32(kItemTag);
    stream.writeUInt32(1);
    stream.writeUInt32(0);
    guid.write(stream);
}

} // namespace ZV::SOUND
