/*
 * Stores and restores resource items: external file references, audio samples, pictures, internal
 * references and the container that groups resources. A write opens the item's frame, lets the
 * base class write its part, then puts version word 1 and the item's own fields, if it has some. A
 * read starts with beginRead, which deals with the base part and the version word, and then takes
 * the fields in the order they were written. Resources keeps three sub-containers under fixed keys
 * and passes an added item to one of them according to its class.
 */
#include "Sound/Resources_SOUND.h"

#include "FrameIO_SOUND.h"
#include "StreamOps_SOUND.h"

namespace ZV::SOUND {

// ExternalFileReference

void ExternalFileReference::writeProperties(ItemProperties& properties) const
{
    properties.appendText("value", reference_.toText());
}

Result ExternalFileReference::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<ExternalFileReference> frame(stream, kMagicZVSD, kClassId);
    Result r = Item::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    if (!reference_.write(stream))
        return Result::StreamFailed;
    return FrameIO::streamResult(stream);
}

Result ExternalFileReference::readFrames(GP::Stream& stream, ReadContext& context)
{
    // The version word written before the reference is already consumed when this returns, so the
    // reference follows directly.
    Result r = FrameIO::beginRead<Item>(*this, stream, context);
    if (!r.succeeded())
        return r;
    return reference_.read(stream) ? Result::Ok : Result::StreamFailed;
}

// Resources

Resources::Resources()
{
    // The sub-containers are made at construction because addChild only looks them up and does not
    // create a missing one.
    for (uint32_t key : {kSamplesKey, kPicturesKey, kBinariesKey})
        createChildAtKey(Item::kClassId, kMagicZVSD, key);
}

void Resources::writeProperties(ItemProperties& properties) const
{
    // A stored item may lack a sub-container; it then counts 0.
    auto count = [this](uint32_t key) {
        const Item* sub = getChild(key);
        return sub ? sub->getNumChildren() : 0u;
    };
    properties.appendUInt("num-samples", count(kSamplesKey));
    properties.appendUInt("num-pictures", count(kPicturesKey));
    properties.appendUInt("num-generic-binaries", count(kBinariesKey));
}

// Picks the sub-container by class and hands the item on. The picture test must stay ahead of the
// binary test, or pictures would be filed among the binaries. The result is false for a null item,
// for a class that fits none of the three, and when the sub-container is missing or refuses the
// item.
bool Resources::addChild(ItemPtr& item)
{
    if (!item)
        return false;
    uint32_t key;
    if (item->isKindOf(PictureItem::kClassId, kMagicZVSD))
        key = kPicturesKey;  // every picture is also a binary chunk item
    else if (item->isKindOf(BinaryChunkItem::kClassId, kMagicZVSD))
        key = kBinariesKey;
    else if (item->isKindOf(AudioSampleItem::kClassId, kMagicZVSD))
        key = kSamplesKey;
    else
        return false;
    Item* sub = getChild(key);
    return sub && sub->addChild(item);
}

Result Resources::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<Resources> frame(stream, kMagicZVSD, kClassId);
    Result r = Item::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    return FrameIO::streamResult(stream);
}

Result Resources::readFrames(GP::Stream& stream, ReadContext& context)
{
    // This class stores no fields after its version word, so nothing is left to read once the base
    // part is done.
    return FrameIO::beginRead<Item>(*this, stream, context);
}

// AudioSampleItem

AudioSampleItem::AudioSampleItem() : audio_(std::make_unique<AB::AudioBlock>()) {}

// The block has a single owner and cannot be shared, so the copy gets one of its own. It must be
// sized like the source before the frames are copied from frame 0 on.
AudioSampleItem::AudioSampleItem(const AudioSampleItem& other)
    : ItemClass(other), sampleRate_(other.sampleRate_), audio_(std::make_unique<AB::AudioBlock>())
{
    const AB::AudioBlock& source = *other.audio_;
    if (audio_->setSize(source.numChannels, source.frameCount))
        audio_->copyFrom(source, 0, 0, source.frameCount);
}

void AudioSampleItem::writeProperties(ItemProperties& properties) const
{
    properties.appendUInt("sample-rate", sampleRate_);
    // This is the frame count and is not multiplied by the channels: two channels of 1000 frames
    // report 1000.
    properties.appendUInt("num-samples", audio_->frameCount);
    properties.appendUInt("num-channels", audio_->numChannels);
}

Result AudioSampleItem::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<AudioSampleItem> frame(stream, kMagicZVSD, kClassId);
    Result r = Item::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    stream.writeUInt32(sampleRate_);
    if (!audio_->writeToStream(stream))
        return Result::StreamFailed;
    return FrameIO::streamResult(stream);
}

Result AudioSampleItem::readFrames(GP::Stream& stream, ReadContext& context)
{
    Result r = FrameIO::beginRead<Item>(*this, stream, context);
    if (!r.succeeded())
        return r;
    const uint32_t rate = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    sampleRate_ = rate;
    // An unknown block version is refused like every other version word;
    // reading on would take the samples for the child container.
    const int64_t blockAt = StreamOps::tell(stream);
    const uint32_t blockVersion = stream.readUInt32();
    // Checked before the version is judged, so a stream that ends here is reported as StreamFailed
    // and not as UnsupportedVersion.
    if (!stream.isGood())
        return Result::StreamFailed;
    if (blockVersion != 1)
        return Result::UnsupportedVersion;
    // The version word is part of the stored block and is read again with it, so the stream goes
    // back to the start of the block. Without this the block would be read four bytes too late.
    StreamOps::seekAbsolute(stream, blockAt);
    return audio_->readFromStream(stream) ? Result::Ok : Result::StreamFailed;
}

// InternalResourceReferenceItem

void InternalResourceReferenceItem::writeProperties(ItemProperties& properties) const
{
    properties.appendUInt("resource-type", resourceType_);
    // The id is signed but the property is unsigned, so -1 is stored as 4294967295 and turns back
    // into -1 when read.
    properties.appendUInt("ref-id", uint32_t(refId_));
}

void InternalResourceReferenceItem::readProperties(const ItemProperties& properties)
{
    properties.findUInt("resource-type", resourceType_);
    // Starts from the present id, so a list without this key leaves it unchanged.
    uint32_t ref = uint32_t(refId_);
    properties.findUInt("ref-id", ref);
    refId_ = int32_t(ref);
}

Result InternalResourceReferenceItem::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<InternalResourceReferenceItem> frame(stream, kMagicZVSD, kClassId);
    Result r = Item::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    stream.writeUInt32(resourceType_);
    stream.writeInt32(refId_);
    return FrameIO::streamResult(stream);
}

Result InternalResourceReferenceItem::readFrames(GP::Stream& stream, ReadContext& context)
{
    Result r = FrameIO::beginRead<Item>(*this, stream, context);
    if (!r.succeeded())
        return r;
    const uint32_t type = stream.readUInt32();
    const int32_t ref = stream.readInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    // Both fields are set after the stream check, so a short read changes neither.
    resourceType_ = type;
    refId_ = ref;
    return Result::Ok;
}

// PictureItem

void PictureItem::writeProperties(ItemProperties& properties) const
{
    properties.appendUInt("picture-type", pictureType_);
    properties.appendText("filename", filename_.fullPath());
    BinaryChunkItem::writeProperties(properties);
}

Result PictureItem::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<PictureItem> frame(stream, kMagicZVSD, kClassId);
    Result r = BinaryChunkItem::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    stream.writeUInt32(pictureType_);
    if (!filename_.write(stream))
        return Result::StreamFailed;
    return FrameIO::streamResult(stream);
}

Result PictureItem::readFrames(GP::Stream& stream, ReadContext& context)
{
    // The binary chunk's own data comes before the picture fields, so it has to be read completely
    // before the type can be taken.
    Result r = FrameIO::beginRead<BinaryChunkItem>(*this, stream, context);
    if (!r.succeeded())
        return r;
    const uint32_t type = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    // The type is kept even if the file name after it cannot be read.
    pictureType_ = type;
    if (!filename_.read(stream))
        return Result::StreamFailed;
    return FrameIO::streamResult(stream);
}

} // namespace ZV::SOUND
