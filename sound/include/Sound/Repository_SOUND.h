#pragma once
// Repository: a sound container file in memory.
//
// A Repository owns the tree below one RepositoryRoot, writes and reads it
// to and from streams and files, and offers the preset operations through
// which the rest of the program handles a sound without touching items:
// create a Preset, set and get its state bytes, controller pages and
// authoring application, pack its content, and load content that a
// filtered read skipped. Items are named through handles, small value
// objects that carry an item pointer and do not keep the item alive.
//
// Saving to a plain file writes a temporary file beside it and renames it
// over the old one only when the whole tree was written, so a failed save
// never empties or truncates the user's existing file.

#include <cstdint>
#include <deque>
#include <utility>

#include "PA/VersionNumber_PA.h"
#include "Sound/Chunk_SOUND.h"
#include "Sound/Context_SOUND.h"
#include "Sound/Guid_SOUND.h"
#include "Sound/Result_SOUND.h"
#include "System/FilePath_GP.h"

namespace ZV::GP { class Stream; }

namespace ZV::SOUND {

class ControllerPage;
class ControllerPageList;
class Item;
class Preset;
class SoundInfoItemData;
class RepositoryRoot;

class ItemAccessor {
public:
    virtual ~ItemAccessor() = default;
};

class ItemHandle {
public:
    ItemHandle() = default;
    explicit ItemHandle(Item* item) : item_(item) {}
    virtual ~ItemHandle() = default;
    bool isValid() const { return item_ != nullptr; }
    Item* get() const { return item_; }

protected:
    Item* item_ = nullptr;
};

class HItem : public ItemHandle {
public:
    using ItemHandle::ItemHandle;
};

class HPreset : public ItemHandle {
public:
    HPreset() = default;
    // Takes the pointer without a kind test.
    explicit HPreset(Item* item) : ItemHandle(item) {}
    // Valid only when the other handle is valid and names a Preset.
    explicit HPreset(const ItemHandle& other);
    Preset* preset() const;
    // Whether an item is one that this kind of handle stands for.
    static bool matches(const Item& item);
};

// Breadth-first walk from a start item that stops at each item a handle of
// type H stands for (for HPreset: each Preset). Children are queued down to
// the depth limit (-1: no limit) below the start item.
template <class H>
class ItemIterator : public ItemAccessor {
public:
    ItemIterator() = default;
    ItemIterator(Item* start, int32_t depthLimit) { reset(start, depthLimit); }

    void reset(Item* start, int32_t depthLimit);
    H getCurrent() const { return current_; }
    void next();

private:
    std::deque<std::pair<Item*, int32_t>> queue_;
    int32_t depthLimit_ = -1;
    H current_;
};

// A stored reference to an item in some container file.
struct ItemLocation {
    GP::FilePath path;
    Guid guid = Guid::create();

    // False when the version word is not 1.
    bool read(GP::Stream& stream);
};

class Repository : public ItemAccessor {
public:
    Repository();
    ~Repository() override;
    Repository(const Repository&) = delete;
    Repository& operator=(const Repository&) = delete;

    HItem getRoot() const;
    RepositoryRoot& root() { return *root_; }

    virtual Result write(GP::Stream& stream, WriteContext& context);
    virtual Result save(const GP::FilePath& path, WriteContext& context);
    virtual Result write(GP::Stream& stream);
    virtual Result save(const GP::FilePath& path);
    // Reserved; they do nothing and answer 8.
    virtual Result reserved1();
    virtual Result reserved2();
    virtual Result read(GP::Stream& stream, ReadContext& context);
    virtual Result load(const GP::FilePath& path, ReadContext& context);
    virtual Result read(GP::Stream& stream);
    virtual Result load(const GP::FilePath& path);
    virtual bool loadPresetContent(HPreset preset, GP::Stream& stream, ReadContext& context,
                                   uint32_t depth);
    virtual bool loadPresetContent(HPreset preset, GP::Stream& stream,
                                   const SkippedItemRegistry& registry, uint32_t depth);
    virtual bool loadPresetContent(HPreset preset, const GP::FilePath& path, ReadContext& context,
                                   uint32_t depth);
    virtual bool loadPresetContent(HPreset preset, const GP::FilePath& path,
                                   const SkippedItemRegistry& registry, uint32_t depth);

    bool hasUnreadContent(HItem item, bool recursive) const;
    // A new Preset with its default children under the parent; invalid when
    // the parent is invalid, unread, or refuses a Preset.
    HPreset createPreset(HItem parent);
    void presets(ItemIterator<HPreset>& iterator, int32_t depthLimit) const;

    bool setPresetContentPacked(HPreset preset, bool packed);
    bool setAuthoringApp(HPreset preset, uint32_t applicationId, const PA::VersionNumber& version);
    ControllerPage* addControllerPage(HPreset preset);
    ControllerPageList* getControllerPages(HPreset preset);
    bool getPresetChunkData(HPreset preset, const ChunkReader& reader);
    // The Preset's sound-info record (null for an invalid handle or a
    // missing or unread item), and its replacement.
    SoundInfoItemData* getSoundInfo(HPreset preset);
    void setSoundInfo(HPreset preset, const SoundInfoItemData& data);
    // Refuses only an invalid handle.
    bool setPresetChunkData(HPreset preset, const ChunkWriter& writer, bool deferred);

private:
    RepositoryRoot* root_;
};

extern template class ItemIterator<HPreset>;

} // namespace ZV::SOUND
