/*
 * Decides during a read which items are loaded and remembers where skipped ones lie in the stream.
 * The class filter answers shouldRead(), while the registry maps an item to its recorded position,
 * length, header and depth. A context starts with a registry of its own, which can be replaced by
 * one from outside.
 */
#include "Sound/Context_SOUND.h"

#include "Sound/Item_SOUND.h"

namespace ZV::SOUND {

const SkippedItem* SkippedItemRegistry::find(const Item* item) const
{
    auto it = entries_.find(item);
    return it == entries_.end() ? nullptr : &it->second;
}

ReadContext::ReadContext()
    : ownedRegistry_(std::make_unique<SkippedItemRegistry>()), registry_(ownedRegistry_.get())
{
}

ReadContext::~ReadContext() = default;

void ReadContext::clearClassFilter()
{
    filter_.clear();
    filterMode_ = ReadAll;
}

bool ReadContext::addFilterClass(uint32_t classId, uint32_t magic)
{
    // Classes can be listed only after a filter mode has been set; in ReadAll mode the entry is
    // refused.
    if (filterMode_ == ReadAll)
        return false;
    filter_.emplace(classId, magic);
    return true;
}

bool ReadContext::shouldRead(const Item& item) const
{
    if (filterMode_ != SkipListed && filterMode_ != ReadListed)
        return true;
    bool matched = false;
    for (const auto& [classId, magic] : filter_) {
        if (item.isKindOf(classId, magic)) {
            matched = true;
            break;
        }
    }
    // With an empty list nothing matches, so ReadListed reads no item and SkipListed reads every
    // one.
    return filterMode_ == ReadListed ? matched : !matched;
}

void ReadContext::setSkippedItemRegistry(SkippedItemRegistry* registry)
{
    // Records in the context's own registry are lost here. The new registry is not owned and must
    // outlive its use by this context; null turns recording off.
    ownedRegistry_.reset();
    registry_ = registry;
}

void ReadContext::clearSkippedItems()
{
    if (registry_)
        registry_->clear();
}

const SkippedItem* ReadContext::findSkippedItem(const Item* item) const
{
    return registry_ ? registry_->find(item) : nullptr;
}

void ReadContext::recordSkippedItem(const Item* item, uint64_t position, uint64_t length,
                                    const ItemHeader& header, uint32_t depth)
{
    if (registry_)
        registry_->record(item, SkippedItem{position, length, header, depth});
}

} // namespace ZV::SOUND
