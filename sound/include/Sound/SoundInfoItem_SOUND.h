#pragma once
// SoundInfoItem (class 108): the metadata of one sound in a container tree;
// every Preset holds one under key 0.
//
// The item keeps a SoundInfoItemData of its own but never stores it field by
// field: its frame carries the sound-info payload (u32 1, then the payload of
// a SoundInfo), and its key/value view is the SoundInfo's "sound-info-" keys.
// Both go through the conversions between the two records, which carry the
// older attribute model as escaped attribute words and reserved property
// keys. Every write stamps the record with the library's writer version
// (1.7.3) and raises the highest writer version to it when that is lower.

#include <cstdint>

#include "Sound/Item_SOUND.h"
#include "Sound/ItemClass_SOUND.h"
#include "Sound/SoundInfoItemData_SOUND.h"

namespace ZV::SOUND {

class SoundInfoItem : public ItemClass<SoundInfoItem, Item> {
public:
    static constexpr uint32_t kClassId = 108;
    static constexpr char16_t kTypeName[] = u"SoundInfoItem";
    // The version this library stamps into every record it writes.
    static PA::VersionNumber writerVersion() { return PA::VersionNumber(1, 7, 3, 0, false); }

    SoundInfoItem() = default;
    SoundInfoItem(const SoundInfoItem& other) = default;

    SoundInfoItemData& getData() { return data_; }
    const SoundInfoItemData& getData() const { return data_; }
    void setData(const SoundInfoItemData& data) { data_ = data; }

    // Nothing for an unread item.
    void writeProperties(ItemProperties& properties) const override;
    // Applies the "sound-info-" keys found in the list to the record; a bank
    // path in the list replaces the record's.
    void readProperties(const ItemProperties& properties) override;
    // Stamps the record's writer versions, also when the write then fails.
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    // A failed read leaves the record as it was.
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

private:
    mutable SoundInfoItemData data_;  // written frames re-stamp the versions
};

} // namespace ZV::SOUND
