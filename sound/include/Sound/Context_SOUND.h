#pragma once
// The state of one tree write or read: listeners that follow the walk, and
// for reads the class filter, the depth limit and the registry of items whose
// frames were skipped.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "Sound/Frames_SOUND.h"

namespace ZV::GP { class Stream; }

namespace ZV::SOUND {

class Item;

class WriteStreamListener {
public:
    virtual void onBeginItem(Item& item, GP::Stream& stream) = 0;
    virtual void onBeginChildren(Item& item, GP::Stream& stream) = 0;
    virtual void onEndChildren(Item& item, GP::Stream& stream) = 0;
    virtual void onEndItem(Item& item, GP::Stream& stream) = 0;
    // A listener that takes chunk data writes the bytes of binary chunks in
    // place of the chunk itself.
    virtual bool takesChunkData() { return false; }
    virtual bool writeChunkData(GP::Stream& /*stream*/) { return false; }
    virtual ~WriteStreamListener() = default;
};

class WriteItemListener {
public:
    virtual void onBeginItem(Item& item) = 0;
    virtual void onBeginChildren(Item& item) = 0;
    virtual void onEndChildren(Item& item) = 0;
    virtual void onEndItem(Item& item) = 0;
    virtual ~WriteItemListener() = default;
};

class ReadStreamListener {
public:
    virtual void onBeginItem(Item& item, GP::Stream& stream) = 0;
    virtual void onBeginChildren(Item& item, GP::Stream& stream) = 0;
    virtual void onEndChildren(Item& item, GP::Stream& stream) = 0;
    virtual void onEndItem(Item& item, GP::Stream& stream) = 0;
    virtual bool takesChunkData() { return false; }
    virtual bool readChunkData(GP::Stream& /*stream*/, uint64_t /*byteCount*/) { return false; }
    virtual ~ReadStreamListener() = default;
};

class ReadItemListener {
public:
    virtual void onBeginItem(Item& item) = 0;
    virtual void onBeginChildren(Item& item) = 0;
    virtual void onEndChildren(Item& item) = 0;
    virtual void onEndItem(Item& item) = 0;
    virtual ~ReadItemListener() = default;
};

class WriteContext {
public:
    WriteContext() = default;
    virtual ~WriteContext() = default;

    WriteStreamListener* streamListener = nullptr;
    WriteItemListener* itemListener = nullptr;
};

// Where the frames of a skipped item lie in the stream.
struct SkippedItem {
    uint64_t position = 0;  // first class frame, right after the item header
    uint64_t length = 0;    // bytes skipped after the outer frame header
    ItemHeader header;
    uint32_t depth = 0;     // the item's own level when it was met
};

// Skipped items by identity; the first record of an item is kept.
class SkippedItemRegistry {
public:
    void record(const Item* item, const SkippedItem& entry) { entries_.emplace(item, entry); }
    const SkippedItem* find(const Item* item) const;
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }

private:
    std::map<const Item*, SkippedItem> entries_;
};

class ReadContext {
public:
    enum FilterMode : uint32_t {
        ReadAll = 0,
        SkipListed = 1,   // skip the frames of items of a listed class
        ReadListed = 2,   // read only the frames of items of a listed class
    };

    ReadContext();
    virtual ~ReadContext();
    ReadContext(const ReadContext&) = delete;
    ReadContext& operator=(const ReadContext&) = delete;

    void setClassFilterMode(uint32_t mode) { filterMode_ = mode; }
    uint32_t classFilterMode() const { return filterMode_; }
    // Empties the set and goes back to reading every item.
    void clearClassFilter();
    // Ignored (false) while the mode reads everything.
    bool addFilterClass(uint32_t classId, uint32_t magic);
    // Whether the frames of this item are to be read; a listed class also
    // matches its subclasses through the item's isKindOf.
    bool shouldRead(const Item& item) const;

    // Uses the given registry from now on without owning it (null: none).
    void setSkippedItemRegistry(SkippedItemRegistry* registry);
    SkippedItemRegistry* skippedItemRegistry() const { return registry_; }
    void clearSkippedItems();
    const SkippedItem* findSkippedItem(const Item* item) const;
    void recordSkippedItem(const Item* item, uint64_t position, uint64_t length,
                           const ItemHeader& header, uint32_t depth);

    uint32_t maximumDepth() const { return maxDepth_; }
    void setMaximumDepth(uint32_t depth) { maxDepth_ = depth; }
    uint32_t currentDepth() const { return depth_; }
    void setCurrentDepth(uint32_t depth) { depth_ = depth; }

    ReadStreamListener* streamListener = nullptr;
    ReadItemListener* itemListener = nullptr;

private:
    uint32_t filterMode_ = ReadAll;
    std::set<std::pair<uint32_t, uint32_t>> filter_;
    uint32_t maxDepth_ = 0xFFFFFFFF;
    uint32_t depth_ = 0;
    std::unique_ptr<SkippedItemRegistry> ownedRegistry_;
    SkippedItemRegistry* registry_ = nullptr;
};

} // namespace ZV::SOUND
