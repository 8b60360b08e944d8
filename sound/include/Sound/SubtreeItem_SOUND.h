#pragma once
// SubtreeItem (class 115): an item that carries a second item tree, the
// hidden tree, inside its own frame.
//
// The hidden tree hangs below a hidden root (a plain Item) that the sub-tree
// item owns. hideChildren moves the ordinary children under the hidden root
// (same keys), unhideChildren moves them back; hidden items are out of reach
// of code that walks children. The frame holds, after the Item frame:
//
//   u32 1, u8 packed flag, then
//   not packed:  the hidden root as one complete item
//   packed:      u32 U, u32 P, P bytes: the hidden root serialised (U bytes)
//                and FastLZ-compressed
//
// Packed bytes read from a file and not unpacked (a content item whose own
// flag says they are in a form this system keeps opaque) are written back as
// they were. They are never dropped silently: a copy takes them over, and
// clearing the packed flag is refused while they are held.
//
// PresetContentItem (class 116), the key-1 child of every Preset, adds a u8
// flag of its own and moves its children when the packed flag changes.

#include <cstdint>
#include <vector>

#include "Sound/Item_SOUND.h"
#include "Sound/ItemClass_SOUND.h"

namespace ZV::SOUND {

class SubtreeItem : public ItemClass<SubtreeItem, Item> {
public:
    static constexpr uint32_t kClassId = 115;
    static constexpr char16_t kTypeName[] = u"SubtreeItem";

    SubtreeItem();
    // The flag, U, P, held packed bytes and a copy of the hidden tree.
    SubtreeItem(const SubtreeItem& other);
    ~SubtreeItem() override;

    void writeProperties(ItemProperties& properties) const override;
    void readProperties(const ItemProperties& properties) override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    virtual bool hideChildren();
    virtual bool unhideChildren();
    // False, with nothing changed, when clearing the flag would drop packed
    // bytes that were never unpacked.
    virtual bool setPacked(bool packed);
    virtual bool isPacked() const { return packed_; }
    virtual bool unpackOnRead(const ReadContext& context) const;
    // FastLZ: level 1 up to 65535 bytes, level 2 above; 0 when the output
    // does not fit in capacity.
    virtual size_t compress(const uint8_t* input, size_t length, uint8_t* output,
                            size_t capacity) const;
    virtual size_t decompress(const uint8_t* input, size_t length, uint8_t* output,
                              size_t capacity) const;

    Item* getHiddenItem(uint32_t position) const;
    uint32_t getNumHiddenItems() const;
    Item& hiddenRoot() { return *hiddenRoot_; }
    const Item& hiddenRoot() const { return *hiddenRoot_; }

    // Unpacks the held packed bytes into the hidden tree; 8 without bytes,
    // 13 when they do not decompress to exactly U bytes (the bytes are then
    // kept and the hidden tree is unchanged).
    Result unpack(ReadContext& context);
    bool hasPackedBytes() const { return !packedBytes_.empty(); }
    void releasePackedBytes();
    const std::vector<uint8_t>& packedBytes() const { return packedBytes_; }
    uint32_t getUnpackedSize() const { return unpackedSize_; }
    uint32_t getPackedSize() const { return packedSize_; }

protected:
    void setPackedFlag(bool packed) { packed_ = packed; }

private:
    Result writePacked(GP::Stream& stream, WriteContext& context) const;
    Result readPacked(GP::Stream& stream, ReadContext& context);

    ItemPtr hiddenRoot_;
    bool packed_ = true;
    std::vector<uint8_t> packedBytes_;
    uint32_t unpackedSize_ = 0;
    uint32_t packedSize_ = 0;
};

class PresetContentItem : public ItemClass<PresetContentItem, SubtreeItem> {
public:
    static constexpr uint32_t kClassId = 116;
    static constexpr char16_t kTypeName[] = u"PresetContentItem";

    PresetContentItem();
    PresetContentItem(const PresetContentItem& other) = default;

    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    // Sets the packed flag and hides (set) or shows (cleared) the children.
    bool setPacked(bool packed) override;
    bool unpackOnRead(const ReadContext& context) const override;

    uint8_t getContentFlag() const { return contentFlag_; }

private:
    uint8_t contentFlag_ = 0;
};

} // namespace ZV::SOUND
