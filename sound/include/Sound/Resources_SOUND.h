#pragma once
// Resource items: what a sound can carry or point to. This system makes
// them only when it reads them from a file; it keeps them, copies them,
// shows their properties and writes them back.
//
//   ExternalFileReference (110)   a reference record to another repository
//   Resources (111)               three plain sub-containers by key:
//                                 100 audio samples, 101 pictures,
//                                 102 other binary chunk items
//   AudioSampleItem (112)         sample rate and an audio block
//   InternalResourceReferenceItem (113)  resource type and reference id
//   PictureItem (114)             a binary chunk item with a picture type
//                                 and a file name
//
// Each frame holds, after its base frame, u32 1 and the class's fields.

#include <cstdint>
#include <memory>

#include "Sound/AudioBlock_SOUND.h"
#include "Sound/ItemClass_SOUND.h"
#include "Sound/ChunkItem_SOUND.h"
#include "Sound/RepositoryReference_SOUND.h"
#include "System/FilePath_GP.h"

namespace ZV::SOUND {

class ExternalFileReference : public ItemClass<ExternalFileReference, Item> {
public:
    static constexpr uint32_t kClassId = 110;
    static constexpr char16_t kTypeName[] = u"ExternalFileReference";

    ExternalFileReference() = default;
    ExternalFileReference(const ExternalFileReference& other) = default;

    void writeProperties(ItemProperties& properties) const override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    const RepositoryReference& getReference() const { return reference_; }

private:
    RepositoryReference reference_;
};

class Resources : public ItemClass<Resources, Item> {
public:
    static constexpr uint32_t kClassId = 111;
    static constexpr char16_t kTypeName[] = u"Resources";
    static constexpr uint32_t kSamplesKey = 100;
    static constexpr uint32_t kPicturesKey = 101;
    static constexpr uint32_t kBinariesKey = 102;

    // Makes the three sub-containers through the installed factory.
    Resources();
    Resources(const Resources& other) = default;

    void writeProperties(ItemProperties& properties) const override;
    // Pictures, other binary chunk items and audio samples go into their
    // sub-container; anything else is refused.
    bool addChild(ItemPtr& item) override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;
};

class AudioSampleItem : public ItemClass<AudioSampleItem, Item> {
public:
    static constexpr uint32_t kClassId = 112;
    static constexpr char16_t kTypeName[] = u"AudioSampleItem";

    AudioSampleItem();
    // The sample rate and an owned copy of every sample.
    AudioSampleItem(const AudioSampleItem& other);

    void writeProperties(ItemProperties& properties) const override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    uint32_t getSampleRate() const { return sampleRate_; }
    void setSampleRate(uint32_t rate) { sampleRate_ = rate; }
    AB::AudioBlock& audio() { return *audio_; }
    const AB::AudioBlock& audio() const { return *audio_; }

private:
    uint32_t sampleRate_ = 0;
    std::unique_ptr<AB::AudioBlock> audio_;
};

class InternalResourceReferenceItem : public ItemClass<InternalResourceReferenceItem, Item> {
public:
    static constexpr uint32_t kClassId = 113;
    static constexpr char16_t kTypeName[] = u"InternalResourceReferenceItem";

    InternalResourceReferenceItem() = default;
    InternalResourceReferenceItem(const InternalResourceReferenceItem& other) = default;

    void writeProperties(ItemProperties& properties) const override;
    void readProperties(const ItemProperties& properties) override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    uint32_t getResourceType() const { return resourceType_; }
    int32_t getRefId() const { return refId_; }

private:
    uint32_t resourceType_ = 0;
    int32_t refId_ = -1;
};

class PictureItem : public ItemClass<PictureItem, BinaryChunkItem> {
public:
    static constexpr uint32_t kClassId = 114;
    static constexpr char16_t kTypeName[] = u"PictureItem";

    PictureItem() = default;
    PictureItem(const PictureItem& other) = default;

    void writeProperties(ItemProperties& properties) const override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    uint32_t getPictureType() const { return pictureType_; }
    const GP::FilePath& getFilename() const { return filename_; }
    void setFilename(const GP::FilePath& path) { filename_ = path; }

private:
    uint32_t pictureType_ = 0;
    GP::FilePath filename_;
};

} // namespace ZV::SOUND
