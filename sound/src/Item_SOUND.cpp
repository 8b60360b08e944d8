/*
 * Implements the tree of items and the innermost frame that the stored classes build upon. A
 * container owns the children as key and item pairs in insertion order, and each child holds a
 * plain pointer back to its parent, which the insertion paths set. Ownership passes through
 * ItemPtr references that are emptied only when an insertion succeeds, so a refused item stays
 * with the caller. Creating children by class id goes through the installed factory, and the event
 * hooks pass reading and writing progress on to the context's listeners.
 */
#include "Sound/Item_SOUND.h"

#include "Sound/Context_SOUND.h"
#include "Sound/Frames_SOUND.h"
#include "Sound/ItemFactory_SOUND.h"
#include "System/Stream_GP.h"

namespace ZV::SOUND {

// ---- Container ------------------------------------------------------------

Container::Container(const Container& other)
{
    entries_.reserve(other.entries_.size());
    // clone makes a deep copy of each child under its old key; the parent pointers are left to the
    // Item copy constructor.
    for (const auto& [key, child] : other.entries_)
        entries_.emplace_back(key, child->clone());
}

Container::~Container() = default;

Item* Container::find(uint32_t key) const
{
    for (const auto& e : entries_)
        if (e.first == key)
            return e.second.get();
    return nullptr;
}

uint32_t Container::keyOf(const Item* item) const
{
    for (const auto& e : entries_)
        if (e.second.get() == item)
            return e.first;
    return kNoKey;
}

// Refuses a null item or a key already in use, and then leaves the item with the caller.
bool Container::insert(uint32_t key, ItemPtr& item)
{
    if (!item || find(key))
        return false;
    entries_.emplace_back(key, std::move(item));
    return true;
}

// Hands ownership back to the caller and closes the gap, so later children move down one position
// but keep their keys.
ItemPtr Container::remove(const Item* item)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.get() == item) {
            ItemPtr out = std::move(it->second);
            entries_.erase(it);
            return out;
        }
    }
    return nullptr;
}

// Positions count from 0 in insertion order and are unrelated to keys; one past the end gives
// null.
Item* Container::itemAt(uint32_t position) const
{
    return position < entries_.size() ? entries_[position].second.get() : nullptr;
}

uint32_t Container::keyAt(uint32_t position) const
{
    return position < entries_.size() ? entries_[position].first : kNoKey;
}

void Container::clear()
{
    // Children go one by one so that a child's destructor never sees a
    // half-cleared list.
    while (!entries_.empty()) {
        // Held in a local so that the child is destroyed only after its entry has left the list.
        ItemPtr last = std::move(entries_.back().second);
        entries_.pop_back();
    }
}

// ---- Item -----------------------------------------------------------------

Item::Item() : guid_(Guid::create()) {}

// The copy is a detached item with an identifier of its own. The state bits are taken over, so a
// copy of an unread item is unread too.
Item::Item(const Item& other)
    : parent_(nullptr), children_(other.children_), state_(other.state_), guid_(Guid::create())
{
    for (uint32_t i = 0; i < children_.count(); ++i)
        children_.itemAt(i)->parent_ = this;
}

Item::~Item() = default;

uint32_t Item::getMagic() const
{
    return kMagicZVSD;
}

uint32_t Item::getClassId() const
{
    return kClassId;
}

const std::u16string& Item::getTypeName() const
{
    static const std::u16string name(u"Item");
    return name;
}

bool Item::isKindOf(uint32_t classId, uint32_t magic) const
{
    return classId == kClassId && magic == kMagicZVSD;
}

ItemPtr Item::clone() const
{
    return ItemPtr(new Item(*this));
}

void Item::writeProperties(ItemProperties&) const {}

void Item::readProperties(const ItemProperties&) {}

bool Item::addChild(ItemPtr& item)
{
    if (!item)
        return false;
    // The search starts at the child count, not at 0. With keys 0 and 2 the count is 2, which is
    // taken, so the new child gets 3 and the gap at 1 stays.
    uint32_t k = getNumChildren();
    while (children_.find(k)) {
        ++k;
        if (k == kNoKey)
            return false;
    }
    if (k == kNoKey)
        return false;
    // Taken before the insertion, which empties item when it succeeds.
    Item* raw = item.get();
    if (!children_.insert(k, item))
        return false;
    raw->parent_ = this;
    return true;
}

uint32_t Item::getNumChildren() const
{
    return children_.count();
}

Result Item::writeFrames(GP::Stream& stream, WriteContext&) const
{
    ItemFrameWriterT<Item> frame(stream, kMagicZVSD, kClassId);
    stream.writeUInt32(1);
    return stream.isGood() ? Result::Ok : Result::StreamFailed;
}

// Derived classes reach this through their base calls before reading their own payload. The
// header's contents are not compared with anything, and the unread mark goes only once the version
// is accepted.
Result Item::readFrames(GP::Stream& stream, ReadContext&)
{
    FrameHeader header;
    if (!header.read(stream))
        return Result::FrameHeaderFailed;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    if (version != 1)
        return Result::UnsupportedVersion;
    setUnread(false);
    return Result::Ok;
}

namespace {

// The hooks' base forms pass the event on to the context's stream listener
// and then to its item listener.
template <class Context, class StreamListener, class ItemListener>
void forward(Item& item, GP::Stream& stream, Context& context,
             void (StreamListener::*toStream)(Item&, GP::Stream&),
             void (ItemListener::*toItem)(Item&))
{
    if (context.streamListener)
        (context.streamListener->*toStream)(item, stream);
    if (context.itemListener)
        (context.itemListener->*toItem)(item);
}

} // namespace

// An override that leaves out this base form also leaves both listeners without the event; the
// same holds for the hooks below.
void Item::onBeginWrite(GP::Stream& stream, WriteContext& context)
{
    forward(*this, stream, context, &WriteStreamListener::onBeginItem, &WriteItemListener::onBeginItem);
}

void Item::onEndWrite(GP::Stream& stream, WriteContext& context)
{
    forward(*this, stream, context, &WriteStreamListener::onEndItem, &WriteItemListener::onEndItem);
}

void Item::onBeginRead(GP::Stream& stream, ReadContext& context)
{
    forward(*this, stream, context, &ReadStreamListener::onBeginItem, &ReadItemListener::onBeginItem);
}

void Item::onEndRead(GP::Stream& stream, ReadContext& context)
{
    forward(*this, stream, context, &ReadStreamListener::onEndItem, &ReadItemListener::onEndItem);
}

void Item::onBeginWriteChildren(GP::Stream& stream, WriteContext& context)
{
    forward(*this, stream, context, &WriteStreamListener::onBeginChildren,
            &WriteItemListener::onBeginChildren);
}

void Item::onEndWriteChildren(GP::Stream& stream, WriteContext& context)
{
    forward(*this, stream, context, &WriteStreamListener::onEndChildren,
            &WriteItemListener::onEndChildren);
}

void Item::onBeginReadChildren(GP::Stream& stream, ReadContext& context)
{
    forward(*this, stream, context, &ReadStreamListener::onBeginChildren,
            &ReadItemListener::onBeginChildren);
}

void Item::onEndReadChildren(GP::Stream& stream, ReadContext& context)
{
    forward(*this, stream, context, &ReadStreamListener::onEndChildren,
            &ReadItemListener::onEndChildren);
}

namespace {

// Without an installed factory this gives null, and the creating methods then return null as well.
ItemPtr makeWithInstalledFactory(uint32_t classId, uint32_t magic)
{
    ItemFactory* factory = getItemFactory();
    return factory ? factory->createItem(classId, magic) : nullptr;
}

} // namespace

Item* Item::createChild(uint32_t classId, uint32_t magic)
{
    ItemPtr item = makeWithInstalledFactory(classId, magic);
    Item* raw = item.get();
    // If the child is refused, the local pointer still owns it and destroys it on return, so raw
    // is handed out only for an item in the tree.
    return item && addChild(item) ? raw : nullptr;
}

Item* Item::createChildAtKey(uint32_t classId, uint32_t magic, uint32_t key)
{
    ItemPtr item = makeWithInstalledFactory(classId, magic);
    Item* raw = item.get();
    return item && insertChildAtKey(item, key) ? raw : nullptr;
}

uint32_t Item::findFreeKey(uint32_t start) const
{
    for (uint32_t k = start; k != kNoKey; ++k)
        if (!children_.find(k))
            return k;
    return kNoKey;
}

// The caller chooses the key, and nothing is searched: a key in use makes this fail with item
// unchanged.
bool Item::insertChildAtKey(ItemPtr& item, uint32_t key)
{
    Item* raw = item.get();
    if (!children_.insert(key, item))
        return false;
    raw->parent_ = this;
    return true;
}

// Afterwards the item belongs either to newParent or to hand. An attached item is first moved into
// hand, replacing what that held; a detached one must already be there. With a null newParent it
// simply stays in hand.
bool Item::moveTo(Item* newParent, ItemPtr& hand)
{
    uint32_t key = kNoKey;
    bool hadParent = false;
    if (parent_) {
        key = parent_->children_.keyOf(this);
        ItemPtr removed = parent_->children_.remove(this);
        if (!removed)
            return false;
        hand = std::move(removed);
        parent_ = nullptr;
        hadParent = true;
    }
    if (hand.get() != this)
        return false;  // the caller does not hold this detached item
    if (!newParent)
        return true;
    if (!hadParent)
        return newParent->addChild(hand);
    // An item that had a parent keeps its key: one from key 5 arrives at key 5, and if that is
    // taken the call fails with the item left in hand.
    return newParent->insertChildAtKey(hand, key);
}

bool Item::hasUnreadContent(bool recursive) const
{
    if (isUnread())
        return true;
    if (!recursive)
        return false;
    for (uint32_t i = 0; i < children_.count(); ++i)
        if (children_.itemAt(i)->hasUnreadContent(true))
            return true;
    return false;
}

void Item::setUnread(bool unread)
{
    if (unread)
        state_ |= kUnreadBit;
    else
        state_ &= ~kUnreadBit;
}

} // namespace ZV::SOUND
