/*
 * Implements a preset as an item with a fixed set of children under known keys: sound info,
 * controller assignments and a content item holding the chunk. The constructor builds them through
 * the installed factory, and the accessors find them again by key and check the class before use.
 * The preset's own frame adds the factory flag and the authoring application's id and version,
 * which the property list also carries. Chunk access works whether the content's child is live or
 * kept hidden by the subtree.
 */
#include "Sound/Preset_SOUND.h"
#include "Sound/SoundInfoItem_SOUND.h"

#include "FrameIO_SOUND.h"
#include "Sound/ChunkItem_SOUND.h"
#include "Sound/ControllerAssignments_SOUND.h"
#include "Sound/Init_SOUND.h"
#include "Sound/SubtreeItem_SOUND.h"
#include "Sound/VersionRecord_SOUND.h"

namespace ZV::SOUND {

Preset::Preset()
    : appId_(getApplicationInfo().getApplicationId()),
      appVersion_(getApplicationInfo().getApplicationVersion())
{
    // These calls insert by key and do not go through addChild, which refuses everything for a
    // preset.
    createChildAtKey(kSoundInfoClassId, kMagicZVSD, kSoundInfoKey);
    createChildAtKey(ControllerAssignments::kClassId, kMagicZVSD, kControllersKey);
    if (Item* content = createChildAtKey(PresetContentItem::kClassId, kMagicZVSD, kContentKey))
        content->createChild(PresetChunkItem::kClassId, kMagicZVSD);
}

void Preset::writeProperties(ItemProperties& properties) const
{
    properties.appendBool(u"zv_factory_flag", factory_);
    properties.appendUInt("authoring-app", appId_);
    properties.appendText("authoring-app-version", appVersion_.toString());
}

void Preset::readProperties(const ItemProperties& properties)
{
    // A missing or unusable number leaves the id as it was, whereas the version below is replaced
    // in any case. The factory flag is not taken back from the properties.
    properties.findUInt("authoring-app", appId_);
    std::u16string version;
    properties.findText("authoring-app-version", version);
    appVersion_ = PA::VersionNumber().fromString(version);
}

// Keeps the set of children fixed; the refused item stays with the caller.
bool Preset::addChild(ItemPtr&)
{
    return false;
}

Result Preset::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<Preset> frame(stream, kMagicZVSD, kClassId);
    Result r = ExtendedItem::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    // The stored flag goes back as it was: a factory preset stays one when
    // this system saves the file again.
    stream.writeUInt8(factory_ ? 1 : 0);
    stream.writeUInt32(appId_);
    // The record's own result is checked here, in addition to the stream's state at the end.
    if (!writeVersionRecord(stream, appVersion_))
        return Result::StreamFailed;
    return FrameIO::streamResult(stream);
}

Result Preset::readFrames(GP::Stream& stream, ReadContext& context)
{
    Result r = FrameIO::beginRead<ExtendedItem>(*this, stream, context);
    if (!r.succeeded())
        return r;
    const uint8_t factory = stream.readUInt8();
    const uint32_t id = stream.readUInt32();
    // One check covers both reads, and no member has changed until it passes.
    if (!stream.isGood())
        return Result::StreamFailed;
    // Any nonzero byte counts as set, so a stored 7 is written back as 1.
    factory_ = factory != 0;
    appId_ = id;
    PA::VersionNumber version;
    if (!readVersionRecord(stream, version))
        return Result::StreamFailed;
    appVersion_ = version;
    return Result::Ok;
}

Item* Preset::getSoundInfoItem() const
{
    Item* item = getChild(kSoundInfoKey);
    // An item still marked unread counts as absent, so callers do not take its initial values for
    // stored ones.
    if (!item || item->isUnread() || !item->isKindOf(kSoundInfoClassId, kMagicZVSD))
        return nullptr;
    return item;
}

SoundInfoItemData* Preset::getSoundInfo() const
{
    // dynamic_cast turns null into null, so the single test below covers a missing item and one of
    // another type. The result points into the child and must not outlive it.
    auto* item = dynamic_cast<SoundInfoItem*>(getSoundInfoItem());
    return item ? &item->getData() : nullptr;
}

void Preset::setSoundInfo(const SoundInfoItemData& data)
{
    // Unlike the getter this accepts an unread item; without a matching child the data is dropped
    // silently.
    if (auto* item = dynamic_cast<SoundInfoItem*>(getChild(kSoundInfoKey)))
        item->setData(data);
}

ControllerPageList* Preset::getControllerPages() const
{
    auto* item = dynamic_cast<ControllerAssignments*>(getChild(kControllersKey));
    return item ? &item->getPageList() : nullptr;
}

ControllerPage* Preset::addControllerPage()
{
    ControllerPageList* pages = getControllerPages();
    return pages ? pages->addPage() : nullptr;
}

PresetChunkItem* Preset::findPresetChunkItem() const
{
    Item* content = getChild(kContentKey);
    if (!content)
        return nullptr;
    Item* found = nullptr;
    // A live child comes first. Only when the content has none, and is a subtree, is its first
    // hidden item tried.
    if (content->getNumChildren() > 0)
        found = content->getChildAt(0);
    else if (auto* subtree = dynamic_cast<SubtreeItem*>(content))
        found = subtree->getHiddenItem(0);
    if (!found || !found->isKindOf(PresetChunkItem::kClassId, kMagicZVSD))
        return nullptr;
    return dynamic_cast<PresetChunkItem*>(found);
}

bool Preset::setContentPacked(bool packed)
{
    auto* content = dynamic_cast<SubtreeItem*>(getChild(kContentKey));
    // False also when the content child is missing or is no subtree.
    return content && content->setPacked(packed);
}

bool Preset::setChunkData(const ChunkWriter& writer, bool deferred)
{
    PresetChunkItem* chunk = findPresetChunkItem();
    // Without a chunk item the writer is not called from here and the result is false;
    // getChunkData treats its reader alike.
    return chunk && chunk->setChunkData(writer, deferred);
}

bool Preset::getChunkData(const ChunkReader& reader) const
{
    const PresetChunkItem* chunk = findPresetChunkItem();
    return chunk && chunk->getChunkData(reader);
}

} // namespace ZV::SOUND
