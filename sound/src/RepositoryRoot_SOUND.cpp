/*
 * Saves and restores the top item of a sound repository, both as binary frames and as named
 * properties. In the binary form the base class's part comes first, then library version, magic,
 * type, the repository reference and a GUID, and reading follows that order. The property form is
 * narrower on the way in: this class takes back only the magic, the repository version and the
 * type, and leaves the library version and the references as they were.
 */
#include "Sound/RepositoryRoot_SOUND.h"

#include "FrameIO_SOUND.h"

namespace ZV::SOUND {

RepositoryRoot::RepositoryRoot(const RepositoryRoot& other)
    : ItemClass(other),
      libraryVersion_(other.libraryVersion_),
      repositoryMagic_(other.repositoryMagic_),
      repositoryVersion_(other.repositoryVersion_),
      repositoryType_(other.repositoryType_)
{
}

void RepositoryRoot::writeProperties(ItemProperties& properties) const
{
    ExtendedItem::writeProperties(properties);
    // The version is packed with 8 bits for major, 8 for minor and 12 for patch: 0x01203004 gives
    // 18, 3 and 4.
    properties.appendUInt("zvsound-major-version", (libraryVersion_ >> 20) & 0xFF);
    properties.appendUInt("zvsound-minor-version", (libraryVersion_ >> 12) & 0xFF);
    properties.appendUInt("zvsound-patch-version", libraryVersion_ & 0xFFF);
    properties.appendUInt("repository-magic", repositoryMagic_);
    properties.appendUInt("repository-version", repositoryVersion_);
    properties.appendUInt("repository-type", repositoryType_);
    properties.appendText("referenced-repository", referencedRepository_.toText());
    if (!referencedItemUuid_.isNull())
        properties.appendText("referenced-item-uuid", referencedItemUuid_.toText());
}

void RepositoryRoot::readProperties(const ItemProperties& properties)
{
    ExtendedItem::readProperties(properties);
    properties.findUInt("repository-magic", repositoryMagic_);
    properties.findUInt("repository-version", repositoryVersion_);
    // A missing key or a value that is not a number gives type 0.
    uint32_t type = 0;
    properties.findUInt("repository-type", type);
    repositoryType_ = type;
}

Result RepositoryRoot::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<RepositoryRoot> frame(stream, kMagicZVSD, kClassId);
    Result r = ExtendedItem::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    stream.writeUInt32(ZV::SOUND::getLibraryVersion());  // this library, not the field
    stream.writeUInt32(repositoryMagic_);
    stream.writeUInt32(repositoryType_);
    if (!referencedRepository_.write(stream))
        return Result::StreamFailed;
    referencedItemUuid_.write(stream);
    return FrameIO::streamResult(stream);
}

Result RepositoryRoot::readFrames(GP::Stream& stream, ReadContext& context)
{
    Result r = FrameIO::beginRead<ExtendedItem>(*this, stream, context);
    if (!r.succeeded())
        return r;
    const uint32_t library = stream.readUInt32();
    const uint32_t magic = stream.readUInt32();
    const uint32_t type = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    // The three words are kept only after all of them were read, so a stream that ends among them
    // changes nothing. If the reference or the GUID after them fails, the new words stay.
    libraryVersion_ = library;
    repositoryMagic_ = magic;
    repositoryType_ = type;
    if (!referencedRepository_.read(stream))
        return Result::StreamFailed;
    Guid guid;
    if (!guid.read(stream))
        return Result::StreamFailed;
    referencedItemUuid_ = guid;
    return Result::Ok;
}

} // namespace ZV::SOUND
