#pragma once
// Modules and module banks. This system makes neither itself; the factory
// makes them when a file holds them, and they read and write back intact.
//
// Module (class 122), an ExtendedItem shaped like a preset: its payload is
// u32 1, u32 application id, version record, u32 extra word; a new module
// has a sound-info child under key 0 and a content item under key 1 that
// holds a binary chunk item under key 0.
//
// ModuleBank (class 123): u32 1 and a name; only modules are added to it
// through addChild (a stored bank keeps whatever children the file holds).

#include <cstdint>
#include <string>

#include "PA/VersionNumber_PA.h"
#include "Sound/ExtendedItem_SOUND.h"
#include "Sound/ItemClass_SOUND.h"

namespace ZV::SOUND {

class Module : public ItemClass<Module, ExtendedItem> {
public:
    static constexpr uint32_t kClassId = 122;
    static constexpr char16_t kTypeName[] = u"Module";

    Module();
    Module(const Module& other) = default;

    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    uint32_t getApplicationId() const { return applicationId_; }
    const PA::VersionNumber& getApplicationVersion() const { return applicationVersion_; }
    uint32_t getExtraWord() const { return extraWord_; }

private:
    uint32_t applicationId_;
    PA::VersionNumber applicationVersion_;
    uint32_t extraWord_ = 0;
};

class ModuleBank : public ItemClass<ModuleBank, Item> {
public:
    static constexpr uint32_t kClassId = 123;
    static constexpr char16_t kTypeName[] = u"ModuleBank";

    ModuleBank() = default;
    // The children are copied; the name is not.
    ModuleBank(const ModuleBank& other) : ItemClass(other) {}

    bool addChild(ItemPtr& item) override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    const std::u16string& getName() const { return name_; }
    void setName(const std::u16string& name) { name_ = name; }

private:
    std::u16string name_;
};

} // namespace ZV::SOUND
