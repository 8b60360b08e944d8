#pragma once
// ExtendedItem (class 106): the base frame of presets, modules and the
// repository root. Its payload is a mode word; a stored mode of 1 carries a
// further block up to the frame's end, kept as opaque bytes and written back
// unchanged. New items get mode 0.

#include <cstdint>
#include <vector>

#include "Sound/Item_SOUND.h"

namespace ZV::SOUND {

class ExtendedItem : public Item {
public:
    static constexpr uint32_t kClassId = 106;

    ExtendedItem() = default;
    ExtendedItem(const ExtendedItem& other) = default;

    uint32_t getClassId() const override { return kClassId; }
    const std::u16string& getTypeName() const override;
    bool isKindOf(uint32_t classId, uint32_t magic) const override;
    ItemPtr clone() const override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    uint32_t getMode() const { return mode_; }
    const std::vector<uint8_t>& getModeBlock() const { return block_; }

private:
    uint32_t mode_ = 0;
    std::vector<uint8_t> block_;
};

} // namespace ZV::SOUND
