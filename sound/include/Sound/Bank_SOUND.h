#pragma once
// Banks of presets: a BankContainer (class 102) holds Banks (100), each Bank
// holds a PresetContainer (103) under key 0 that holds the Presets. Banks
// and presets in their containers take keys from 100 up, filling gaps first.

#include <cstdint>
#include <string>

#include "Sound/Item_SOUND.h"
#include "Sound/ItemClass_SOUND.h"

namespace ZV::SOUND {

class Preset;

// First key of banks and presets in their containers.
constexpr uint32_t kFirstCollectionKey = 100;

class PresetContainer : public ItemClass<PresetContainer, Item> {
public:
    static constexpr uint32_t kClassId = 103;
    static constexpr char16_t kTypeName[] = u"PresetContainer";

    PresetContainer() = default;
    PresetContainer(const PresetContainer& other) = default;

    // Only Presets, under the first free key from 100.
    bool addChild(ItemPtr& item) override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    uint32_t getNumPresets() const { return getNumChildren(); }
    // A new Preset under the first free key from 100; null when none is free.
    Preset* createPreset();
};

class Bank : public ItemClass<Bank, Item> {
public:
    static constexpr uint32_t kClassId = 100;
    static constexpr char16_t kTypeName[] = u"Bank";

    // Makes its PresetContainer under key 0.
    Bank();
    Bank(const Bank& other) = default;

    void writeProperties(ItemProperties& properties) const override;
    void readProperties(const ItemProperties& properties) override;
    // A Preset goes into the key-0 PresetContainer; anything else is refused.
    bool addChild(ItemPtr& item) override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    Preset* createPreset();
    const std::u16string& getName() const { return name_; }
    void setName(const std::u16string& name) { name_ = name; }

private:
    PresetContainer* presetContainer() const;

    std::u16string name_;
};

class BankContainer : public ItemClass<BankContainer, Item> {
public:
    static constexpr uint32_t kClassId = 102;
    static constexpr char16_t kTypeName[] = u"BankContainer";

    BankContainer() = default;
    BankContainer(const BankContainer& other) = default;

    // Only Banks, under the first free key from 100.
    bool addChild(ItemPtr& item) override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    // A new Bank under the first free key from 100; null when none is free.
    Bank* createBank();
    uint32_t getWord() const { return word_; }

private:
    uint32_t word_ = 0xFFFFFFFF;
};

} // namespace ZV::SOUND
