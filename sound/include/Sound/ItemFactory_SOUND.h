#pragma once
// The one place where item objects are made from a (class id, magic) pair.
// The base factory knows only Item; the full RepositoryFactory knows every
// item class of the container and falls back on the base for the rest.

#include <cstdint>

#include "Sound/Frames_SOUND.h"
#include "Sound/Item_SOUND.h"

namespace ZV::SOUND {

class ItemFactory {
public:
    // (1, 'ZVSD') gives a plain Item; every other pair null.
    virtual ItemPtr createItem(uint32_t classId, uint32_t magic);
    // A GenericItem<Item> over a copy of the chain, whatever it holds.
    virtual ItemPtr createGenericItem(const FrameHeaderChain& chain);
    virtual ~ItemFactory() = default;
};

// Installs the factory that readers, createChild and repositories use; the
// library does not own it.
void setItemFactory(ItemFactory* factory);
// The installed factory; null while none was installed.
ItemFactory* getItemFactory();

} // namespace ZV::SOUND
