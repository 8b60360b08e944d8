/*
 * Serves as the fallback factory: it builds a plain Item for Item's own id, gives null for others,
 * and carries a chain as a generic item over Item.
 */
#include "Sound/ItemFactory_SOUND.h"

#include "Sound/GenericItem_SOUND.h"

namespace ZV::SOUND {

ItemPtr ItemFactory::createItem(uint32_t classId, uint32_t magic)
{
    if (classId == Item::kClassId && magic == kMagicZVSD)
        return ItemPtr(new Item());
    return nullptr;
}

ItemPtr ItemFactory::createGenericItem(const FrameHeaderChain& chain)
{
    return ItemPtr(new GenericItem<Item>(chain));
}

} // namespace ZV::SOUND
