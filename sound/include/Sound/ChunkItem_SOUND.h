#pragma once
// Items that carry a chunk: BinaryChunkItem (class 104, also the base of
// pictures) and PresetChunkItem (class 109, the preset state below a
// Preset's content item). Their frame holds, after the Item frame, u32 1,
// the chunk and a u32 chunk word that is kept as read and written back.

#include <cstdint>

#include "Sound/Chunk_SOUND.h"
#include "Sound/ItemClass_SOUND.h"
#include "Sound/Item_SOUND.h"

namespace ZV::SOUND {

class BinaryChunkItem : public ItemClass<BinaryChunkItem, Item> {
public:
    static constexpr uint32_t kClassId = 104;
    static constexpr char16_t kTypeName[] = u"BinaryChunkItem";

    BinaryChunkItem() = default;
    BinaryChunkItem(const BinaryChunkItem& other) = default;

    void writeProperties(ItemProperties& properties) const override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    BinaryChunk& chunk() { return chunk_; }
    const BinaryChunk& chunk() const { return chunk_; }
    uint32_t getChunkWord() const { return chunkWord_; }

private:
    BinaryChunk chunk_;
    uint32_t chunkWord_ = 0;
};

class PresetChunkItem : public ItemClass<PresetChunkItem, Item> {
public:
    static constexpr uint32_t kClassId = 109;
    static constexpr char16_t kTypeName[] = u"PresetChunkItem";

    PresetChunkItem() = default;
    PresetChunkItem(const PresetChunkItem& other) = default;

    void writeProperties(ItemProperties& properties) const override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    bool setChunkData(const ChunkWriter& writer, bool deferred);
    // False, without calling the reader, while the item's frames are unread.
    bool getChunkData(const ChunkReader& reader) const;

    PresetChunk& chunk() { return chunk_; }
    const PresetChunk& chunk() const { return chunk_; }
    uint32_t getChunkWord() const { return chunkWord_; }

private:
    PresetChunk chunk_;
    uint32_t chunkWord_ = 0;
};

} // namespace ZV::SOUND
