/*
 * Implements an item that carries a mode word and, in mode 1 only, a raw block of bytes. The block
 * has no length of its own: reading derives it from the frame size, so readFrames parses the frame
 * header itself and tracks positions.
 */
#include "Sound/ExtendedItem_SOUND.h"

#include "Sound/Frames_SOUND.h"
#include "StreamOps_SOUND.h"
#include "System/Stream_GP.h"

namespace ZV::SOUND {

const std::u16string& ExtendedItem::getTypeName() const
{
    static const std::u16string name(u"ExtendedItem");
    return name;
}

bool ExtendedItem::isKindOf(uint32_t classId, uint32_t magic) const
{
    return (classId == kClassId && magic == kMagicZVSD) || Item::isKindOf(classId, magic);
}

ItemPtr ExtendedItem::clone() const
{
    return ItemPtr(new ExtendedItem(*this));
}

Result ExtendedItem::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<ExtendedItem> frame(stream, kMagicZVSD, kClassId);
    Result r = Item::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    stream.writeUInt32(mode_);
    // The block must stay the last thing in the frame, because anything written after it would be
    // read back as part of it. In other modes the block is left out.
    if (mode_ == 1 && !block_.empty())
        stream.writeBytes(block_.data(), block_.size());
    return stream.isGood() ? Result::Ok : Result::StreamFailed;
}

Result ExtendedItem::readFrames(GP::Stream& stream, ReadContext& context)
{
    // The start is noted before the header is read, since header.size is measured from this point.
    const int64_t frameStart = StreamOps::tell(stream);
    FrameHeader header;
    if (!header.read(stream))
        return Result::FrameHeaderFailed;
    Result r = Item::readFrames(stream, context);
    if (!r.succeeded())
        return r;
    const uint32_t version = stream.readUInt32();
    // Testing the stream before the version makes a truncated frame report StreamFailed and not
    // UnsupportedVersion.
    if (!stream.isGood())
        return Result::StreamFailed;
    if (version != 1)
        return Result::UnsupportedVersion;
    const uint32_t mode = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    mode_ = mode;
    block_.clear();
    if (mode_ == 1) {
        // The mode-1 block runs to the frame's end.
        const int64_t here = StreamOps::tell(stream);
        // These tests keep the unsigned subtraction below from wrapping. With a frame size of 60
        // and 40 bytes already consumed, the block is 20 bytes long; a size of 30 is refused.
        if (frameStart < 0 || here < frameStart || header.size < uint64_t(here - frameStart))
            return Result::StreamFailed;
        const uint64_t length = header.size - uint64_t(here - frameStart);
        if (!StreamOps::readExactly(stream, length, block_))
            return Result::StreamFailed;
    }
    return Result::Ok;
}

} // namespace ZV::SOUND
