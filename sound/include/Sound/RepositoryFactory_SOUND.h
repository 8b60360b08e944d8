#pragma once
// The full item factory: every item class of the container by class id, and
// generic items over the first known class of a stored chain in a fixed
// priority order.

#include <cstdint>

#include "Sound/ItemFactory_SOUND.h"

namespace ZV::SOUND {

class RepositoryFactory : public ItemFactory {
public:
    // The one instance, built on the first call, destroyed at process exit.
    static RepositoryFactory& getInstance();

    ItemPtr createItem(uint32_t classId, uint32_t magic) override;
    ItemPtr createGenericItem(const FrameHeaderChain& chain) override;

    // The class of the priority list that createGenericItem builds on for
    // this chain; 1 (Item) when the chain names none of them.
    static uint32_t genericBaseClassFor(const FrameHeaderChain& chain);
};

// True when the chain holds a header with magic 'ZVSD' and this class id.
bool chainContainsClass(const FrameHeaderChain& chain, uint32_t classId);

} // namespace ZV::SOUND
