/*
 * Stores modules and the banks that group them. A module's frame wraps its base class's frame and
 * then adds the authoring application's id and version plus one further word; reading takes the
 * same order. A bank adds only a name and accepts nothing but modules through addChild.
 */
#include "Sound/Module_SOUND.h"

#include "FrameIO_SOUND.h"
#include "Sound/ChunkItem_SOUND.h"
#include "Sound/Init_SOUND.h"
#include "Sound/Preset_SOUND.h"
#include "Sound/SubtreeItem_SOUND.h"
#include "Sound/VersionRecord_SOUND.h"

namespace ZV::SOUND {

Module::Module()
    : applicationId_(getApplicationInfo().getApplicationId()),
      applicationVersion_(getApplicationInfo().getApplicationVersion())
{
    // The fixed keys 0 and 1 tell the children apart. Each exists only if the installed factory
    // can build its class, hence the test before the content item gets its chunk.
    createChildAtKey(Preset::kSoundInfoClassId, kMagicZVSD, 0);
    if (Item* content = createChildAtKey(PresetContentItem::kClassId, kMagicZVSD, 1))
        content->createChild(BinaryChunkItem::kClassId, kMagicZVSD);
}

Result Module::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    // Stays open across the base class's frame and the payload, so the size covers both.
    ItemFrameWriterT<Module> frame(stream, kMagicZVSD, kClassId);
    Result r = ExtendedItem::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    stream.writeUInt32(applicationId_);
    writeVersionRecord(stream, applicationVersion_);
    stream.writeUInt32(extraWord_);
    return FrameIO::streamResult(stream);
}

Result Module::readFrames(GP::Stream& stream, ReadContext& context)
{
    Result r = FrameIO::beginRead<ExtendedItem>(*this, stream, context);
    if (!r.succeeded())
        return r;
    const uint32_t id = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    // Values are taken over one by one: if the version record fails, the new id is already in
    // place while the version and extra word are still the old ones.
    applicationId_ = id;
    PA::VersionNumber version;
    if (!readVersionRecord(stream, version))
        return Result::StreamFailed;
    applicationVersion_ = version;
    const uint32_t extra = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    extraWord_ = extra;
    return Result::Ok;
}

bool ModuleBank::addChild(ItemPtr& item)
{
    // The caller keeps a refused item.
    if (!item || !item->isKindOf(Module::kClassId, kMagicZVSD))
        return false;
    return Item::addChild(item);
}

Result ModuleBank::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    return FrameIO::writeNameFrame(*this, stream, context, name_);
}

Result ModuleBank::readFrames(GP::Stream& stream, ReadContext& context)
{
    return FrameIO::readNameFrame(*this, stream, context, name_);
}

} // namespace ZV::SOUND
