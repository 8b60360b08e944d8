#pragma once
// The item tree of the sound container.
//
// A container file holds one tree of items. Every item is an object of a
// class derived from Item; the class decides what the item stores. An item
// owns its children through its Container, a list of (key, child) entries
// kept in insertion order with unique keys; a child knows its parent.
//
// On disk an item is an item header, a chain of class frames and its child
// container (see Frames_SOUND.h). Each class writes one frame: a header, the
// whole frame of its base class, then its own payload. Reading mirrors that:
// a class's readFrames reads its header, calls its base's readFrames and then
// its own fields. The tree walk (TreeIO_SOUND.h) writes and reads the header
// and the child container around the frames and calls the item's hooks so
// that listeners can follow a walk.
//
// Items are made from a (class id, magic) pair by the installed ItemFactory
// (ItemFactory_SOUND.h). A stored item whose class the factory does not know
// becomes a GenericItem<T> over the nearest known base class T: T's part is
// read and edited as usual, and the unknown outer frames are kept as bytes
// and written back with patched sizes, so foreign files survive a load and a
// save unchanged.
//
// A reader may skip the frames of some items (a class filter); such an item
// carries the unread bit until its frames are loaded from the recorded stream
// range, and writing a tree with an unread item fails.
//
// Nothing here is synchronised: one thread works on a tree at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Sound/Guid_SOUND.h"
#include "Sound/ItemProperties_SOUND.h"
#include "Sound/Result_SOUND.h"

namespace ZV::GP { class Stream; }

namespace ZV::SOUND {

class Item;
class ReadContext;
class WriteContext;

using ItemPtr = std::unique_ptr<Item>;

// The key that key-returning operations use to say "none".
constexpr uint32_t kNoKey = 0xFFFFFFFF;

// Keyed child list of one item. Entries stay in insertion order; the order,
// not the key, decides positions, the writing order and the unread scan.
class Container {
public:
    Container() = default;
    // Clones every child through its own clone and keeps the keys; the
    // caller sets the clones' parent links.
    Container(const Container& other);
    Container& operator=(const Container&) = delete;
    virtual ~Container();

    uint32_t count() const { return uint32_t(entries_.size()); }
    Item* find(uint32_t key) const;
    uint32_t keyOf(const Item* item) const;
    // False when the key is taken; otherwise appends and takes ownership.
    // On false the item is handed back to the caller through the pointer.
    bool insert(uint32_t key, ItemPtr& item);
    // Unlinks without destroying; the caller owns the returned item.
    ItemPtr remove(const Item* item);
    Item* itemAt(uint32_t position) const;
    uint32_t keyAt(uint32_t position) const;
    void clear();

    Result write(GP::Stream& stream, WriteContext& context) const;
    Result read(GP::Stream& stream, ReadContext& context);

private:
    std::vector<std::pair<uint32_t, ItemPtr>> entries_;
};

class Item {
public:
    static constexpr uint32_t kClassId = 1;

    // No parent, no children, state 0 and a fresh GUID.
    Item();
    // Deep copy: a fresh GUID, the state word, and a clone of every child
    // under the same key. The copy is detached (no parent link).
    Item(const Item& other);
    Item& operator=(const Item&) = delete;

    // Slots in the order every item class keeps.
    virtual uint32_t getMagic() const;
    virtual uint32_t getClassId() const;
    virtual const std::u16string& getTypeName() const;
    virtual bool isKindOf(uint32_t classId, uint32_t magic) const;
    virtual ItemPtr clone() const;
    virtual void writeProperties(ItemProperties& properties) const;
    virtual void readProperties(const ItemProperties& properties);
    virtual bool addChild(ItemPtr& item);
    virtual uint32_t getNumChildren() const;
    virtual ~Item();
    virtual Result writeFrames(GP::Stream& stream, WriteContext& context) const;
    virtual Result readFrames(GP::Stream& stream, ReadContext& context);
    virtual void onBeginWrite(GP::Stream& stream, WriteContext& context);
    virtual void onEndWrite(GP::Stream& stream, WriteContext& context);
    virtual void onBeginRead(GP::Stream& stream, ReadContext& context);
    virtual void onEndRead(GP::Stream& stream, ReadContext& context);
    virtual void onBeginWriteChildren(GP::Stream& stream, WriteContext& context);
    virtual void onEndWriteChildren(GP::Stream& stream, WriteContext& context);
    virtual void onBeginReadChildren(GP::Stream& stream, ReadContext& context);
    virtual void onEndReadChildren(GP::Stream& stream, ReadContext& context);

    Item* getParent() const { return parent_; }
    Item* getChild(uint32_t key) const { return children_.find(key); }
    Item* getChildAt(uint32_t position) const { return children_.itemAt(position); }
    uint32_t getChildKey(const Item* child) const { return children_.keyOf(child); }
    Container& children() { return children_; }
    const Container& children() const { return children_; }

    // Made by the installed factory and added under the first free key (or
    // the given key); null when the factory makes none or the key is taken.
    Item* createChild(uint32_t classId, uint32_t magic);
    Item* createChildAtKey(uint32_t classId, uint32_t magic, uint32_t key);
    // The first key >= start that no child uses; kNoKey when none is free.
    uint32_t findFreeKey(uint32_t start) const;
    // False when the key is taken (the item stays with the caller).
    bool insertChildAtKey(ItemPtr& item, uint32_t key);
    // Detaches the item from its parent and, with a new parent, inserts it
    // there under its old key (through the new parent's addChild when it had
    // no parent). hand is the caller's hold on a detached item: it must hold
    // this item when the item has no parent, receives it when it is taken out
    // of its parent, and still holds it when the insert fails. False when the
    // item is not found in its parent or the key is taken in the new one.
    bool moveTo(Item* newParent, ItemPtr& hand);

    // The unread bit alone, or also any descendant's (depth first).
    bool hasUnreadContent(bool recursive) const;
    bool isUnread() const { return (state_ & kUnreadBit) != 0; }
    void setUnread(bool unread);
    uint32_t getState() const { return state_; }

    const Guid& getGuid() const { return guid_; }
    void setGuid(const Guid& guid) { guid_ = guid; }

    static void destroyItem(Item* item) { delete item; }

    static constexpr uint32_t kUnreadBit = 1;

protected:
    // Used by the tree reader to hand children their parent.
    friend class Container;
    friend Result readChildren(Item& item, GP::Stream& stream, ReadContext& context);

    Item* parent_ = nullptr;

private:
    Container children_;
    uint32_t state_ = 0;
    Guid guid_;
};

} // namespace ZV::SOUND
