#pragma once
// Preset (class 101): one sound in a container file.
//
// A Preset is an ExtendedItem whose own payload is the factory flag and the
// application that wrote it (u32 1, u8 factory flag, u32 application id,
// version record). Its children, made by a new Preset in this order:
//
//   key 0  sound-info item (108)           the sound's metadata
//   key 2  ControllerAssignments (121)     the controller pages
//   key 1  PresetContentItem (116)         holding the PresetChunkItem (109)
//                                          with the instrument's state, as
//                                          its visible key-0 child or, when
//                                          packed, as a hidden item
//
// so a new Preset writes its children in the key order 0, 2, 1. A Preset
// read from a file has exactly the stored children. Children are placed by
// key only: addChild refuses every item.

#include <cstdint>

#include "PA/VersionNumber_PA.h"
#include "Sound/Chunk_SOUND.h"
#include "Sound/ItemClass_SOUND.h"
#include "Sound/ExtendedItem_SOUND.h"

namespace ZV::SOUND {

class ControllerPage;
class ControllerPageList;
class PresetChunkItem;
class SoundInfoItemData;

class Preset : public ItemClass<Preset, ExtendedItem> {
public:
    static constexpr uint32_t kClassId = 101;
    static constexpr char16_t kTypeName[] = u"Preset";
    static constexpr uint32_t kSoundInfoKey = 0;
    static constexpr uint32_t kContentKey = 1;
    static constexpr uint32_t kControllersKey = 2;
    static constexpr uint32_t kSoundInfoClassId = 108;

    // The default children and the host application's id and version.
    Preset();
    // The fields and copies of the children; no default children.
    Preset(const Preset& other) = default;

    void writeProperties(ItemProperties& properties) const override;
    void readProperties(const ItemProperties& properties) override;
    bool addChild(ItemPtr& item) override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    // The key-0 sound-info item when it is present and read; null otherwise.
    Item* getSoundInfoItem() const;
    // The sound-info item's record, changed in place by the caller; null when
    // the item is missing or unread.
    SoundInfoItemData* getSoundInfo() const;
    // Copies the record into the sound-info item, when there is one.
    void setSoundInfo(const SoundInfoItemData& data);
    ControllerPageList* getControllerPages() const;
    ControllerPage* addControllerPage();
    // The chunk item, visible under the content item or hidden in it.
    PresetChunkItem* findPresetChunkItem() const;
    bool setContentPacked(bool packed);
    bool setChunkData(const ChunkWriter& writer, bool deferred);
    bool getChunkData(const ChunkReader& reader) const;

    bool isFactory() const { return factory_; }
    void setFactory(bool factory) { factory_ = factory; }
    uint32_t getAuthoringAppId() const { return appId_; }
    const PA::VersionNumber& getAuthoringAppVersion() const { return appVersion_; }
    void setAuthoringApp(uint32_t id, const PA::VersionNumber& version)
    {
        appId_ = id;
        appVersion_ = version;
    }

private:
    bool factory_ = false;
    uint32_t appId_ = 0;
    PA::VersionNumber appVersion_;
};

} // namespace ZV::SOUND
