/*
 * Keeps data that belongs to one application inside a sound tree, tagged with that application's
 * id and version. Children move into the inherited hidden tree before a write, so they are stored
 * inside this item's own frame. They come back as ordinary children only when the running
 * application's id matches; otherwise they stay hidden and are still written back.
 */
#include "Sound/AppSpecific_SOUND.h"

#include "FrameIO_SOUND.h"
#include "Sound/Init_SOUND.h"

namespace ZV::SOUND {

AppSpecific::AppSpecific()
    : applicationId_(getApplicationInfo().getApplicationId()),
      applicationVersion_(getApplicationInfo().getApplicationVersion())
{
    // The base class starts with the packed flag set; clearing it stores the hidden tree as a
    // plain item.
    setPackedFlag(false);
}

AppSpecific::AppSpecific(const AppSpecific& other)
    : ItemClass(other),
      applicationId_(other.applicationId_),
      applicationVersion_(other.applicationVersion_)
{
    setPackedFlag(false);
}

bool AppSpecific::ownedByRunningApplication() const
{
    return getApplicationInfo().getApplicationId() == applicationId_;
}

void AppSpecific::onBeginWrite(GP::Stream& stream, WriteContext& context)
{
    SubtreeItem::onBeginWrite(stream, context);
    hideChildren();
}

void AppSpecific::onEndWrite(GP::Stream& stream, WriteContext& context)
{
    SubtreeItem::onEndWrite(stream, context);
    if (ownedByRunningApplication())
        unhideChildren();
}

void AppSpecific::onEndRead(GP::Stream& stream, ReadContext& context)
{
    SubtreeItem::onEndRead(stream, context);
    if (ownedByRunningApplication())
        unhideChildren();
}

Result AppSpecific::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<AppSpecific> frame(stream, kMagicZVSD, kClassId);
    Result r = SubtreeItem::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    stream.writeUInt32(applicationId_);
    stream.writeWideString(applicationVersion_.toString());
    return FrameIO::streamResult(stream);
}

Result AppSpecific::readFrames(GP::Stream& stream, ReadContext& context)
{
    // Any failure of the sub-tree frame, the hidden tree included, is 8.
    Result r = FrameIO::beginRead<SubtreeItem>(*this, stream, context, Result::StreamFailed);
    if (!r.succeeded())
        return r;
    const uint32_t id = stream.readUInt32();
    std::u16string text = stream.readWideString();
    if (!stream.isGood())
        return Result::StreamFailed;
    // Assigned only after both values arrived, so a truncated stream leaves the old id and version
    // in place.
    applicationId_ = id;
    applicationVersion_ = PA::VersionNumber().fromString(text);
    return Result::Ok;
}

} // namespace ZV::SOUND
