/*
 * Moves a sound's descriptive record between item data, properties and binary frames, with a
 * temporary SoundInfo doing the format work in each direction.
 */
#include "Sound/SoundInfoItem_SOUND.h"

#include "FrameIO_SOUND.h"
#include "Sound/ItemProperties_SOUND.h"
#include "SoundInfo/SoundInfo_SOUNDINFO.h"

namespace ZV::SOUND {

void SoundInfoItem::writeProperties(ItemProperties& properties) const
{
    if (!isUnread()) {
        SoundInfo info;
        info.fromItemData(data_);
        info.writeProperties(properties);
    }
    Item::writeProperties(properties);
}

void SoundInfoItem::readProperties(const ItemProperties& properties)
{
    Item::readProperties(properties);
    SoundInfo info;
    // The present record is loaded first, so values that the property list does not name are
    // carried through.
    info.fromItemData(data_);
    // The property reader appends bank-path entries; a list that names a
    // bank path replaces the record's instead of doubling it.
    std::u16string firstEntry;
    if (properties.findText("sound-info-bank-path-1-item-1", firstEntry))
        info.bankPath.clear();
    info.readProperties(properties);
    info.toItemData(data_);
}

Result SoundInfoItem::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<SoundInfoItem> frame(stream, kMagicZVSD, kClassId);
    Result r = Item::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);

    // Saving stamps the writer version into the record itself, although the method is const, so
    // the item's own data changes too.
    data_.writerVersion = writerVersion();
    // The highest version is only raised here, so data once saved by a newer writer keeps that
    // mark. It takes the first three parts of the version.
    if (data_.highestWriterVersion < data_.writerVersion)
        data_.highestWriterVersion = PA::VersionNumber().fromString(data_.writerVersion.toStringParts(3));
    SoundInfo info;
    info.fromItemData(data_);
    return info.writeBinary(stream, context);
}

Result SoundInfoItem::readFrames(GP::Stream& stream, ReadContext& context)
{
    Result r = FrameIO::beginRead<Item>(*this, stream, context);
    if (!r.succeeded())
        return r;
    SoundInfo info;
    r = info.readBinary(stream, context);
    // The record is replaced only after the binary read has succeeded.
    if (r.succeeded())
        info.toItemData(data_);
    return r;
}

} // namespace ZV::SOUND
