/*
 * Builds the nesting of banks and presets and moves their frames to and from a stream. A Bank
 * creates its PresetContainer at child key 0 in the constructor and passes added or newly created
 * presets on to it, so presets sit one level below the bank. Both containers use the same helpers,
 * which check the class of a child and pick its key. When a container is written, the Item frame
 * goes first and the container's own payload follows; reading keeps that order.
 */
#include "Sound/Bank_SOUND.h"

#include "FrameIO_SOUND.h"
#include "Sound/ItemFactory_SOUND.h"
#include "Sound/Preset_SOUND.h"

namespace ZV::SOUND {

namespace {

// Inserts an item of the given class under the first free key from 100.
bool addCollectionMember(Item& parent, ItemPtr& item, uint32_t classId)
{
    // A null or wrong-class item is refused before the parent is touched, so the caller still
    // holds it.
    if (!item || !item->isKindOf(classId, kMagicZVSD))
        return false;
    const uint32_t key = parent.findFreeKey(kFirstCollectionKey);
    return key != kNoKey && parent.insertChildAtKey(item, key);
}

template <class T>
T* createCollectionMember(Item& parent)
{
    // A missing factory, a failed creation and an object of another C++ type all leave raw null
    // and end in the same nullptr result.
    ItemFactory* factory = getItemFactory();
    ItemPtr item = factory ? factory->createItem(T::kClassId, kMagicZVSD) : nullptr;
    // The raw pointer is taken before addChild gets the item by reference, so the return value
    // does not depend on what item holds afterwards.
    T* raw = dynamic_cast<T*>(item.get());
    if (!raw || !parent.addChild(item))
        return nullptr;  // an item that was not added is destroyed here
    return raw;
}

} // namespace

bool PresetContainer::addChild(ItemPtr& item)
{
    return addCollectionMember(*this, item, Preset::kClassId);
}

Result PresetContainer::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<PresetContainer> frame(stream, kMagicZVSD, kClassId);
    Result r = Item::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    return FrameIO::streamResult(stream);
}

Result PresetContainer::readFrames(GP::Stream& stream, ReadContext& context)
{
    return FrameIO::beginRead<Item>(*this, stream, context);
}

Preset* PresetContainer::createPreset()
{
    return createCollectionMember<Preset>(*this);
}

Bank::Bank()
{
    createChildAtKey(PresetContainer::kClassId, kMagicZVSD, 0);
}

void Bank::writeProperties(ItemProperties& properties) const
{
    if (!isUnread())
        properties.appendText("bankname", name_);
}

void Bank::readProperties(const ItemProperties& properties)
{
    properties.findText("bankname", name_);
}

PresetContainer* Bank::presetContainer() const
{
    // The child is looked up on each call instead of being cached. The result is null when key 0
    // holds nothing or another type, which is why callers test it.
    return dynamic_cast<PresetContainer*>(getChild(0));
}

bool Bank::addChild(ItemPtr& item)
{
    if (!item || !item->isKindOf(Preset::kClassId, kMagicZVSD))
        return false;
    PresetContainer* presets = presetContainer();
    return presets && presets->addChild(item);
}

Preset* Bank::createPreset()
{
    PresetContainer* presets = presetContainer();
    return presets ? presets->createPreset() : nullptr;
}

Result Bank::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    return FrameIO::writeNameFrame(*this, stream, context, name_);
}

Result Bank::readFrames(GP::Stream& stream, ReadContext& context)
{
    return FrameIO::readNameFrame(*this, stream, context, name_);
}

bool BankContainer::addChild(ItemPtr& item)
{
    return addCollectionMember(*this, item, Bank::kClassId);
}

Bank* BankContainer::createBank()
{
    return createCollectionMember<Bank>(*this);
}

Result BankContainer::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<BankContainer> frame(stream, kMagicZVSD, kClassId);
    Result r = Item::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    stream.writeUInt32(word_);
    return FrameIO::streamResult(stream);
}

Result BankContainer::readFrames(GP::Stream& stream, ReadContext& context)
{
    Result r = FrameIO::beginRead<Item>(*this, stream, context);
    if (!r.succeeded())
        return r;
    // The word goes through a local so that a stream that ends early leaves word_ unchanged.
    const uint32_t word = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    word_ = word;
    return Result::Ok;
}

} // namespace ZV::SOUND
