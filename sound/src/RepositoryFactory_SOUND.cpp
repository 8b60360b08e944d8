#include "Sound/RepositoryFactory_SOUND.h"

#include <iterator>

#include "Sound/AppSpecific_SOUND.h"
#include "Sound/AutomationParameters_SOUND.h"
#include "Sound/Bank_SOUND.h"
#include "Sound/ChunkItem_SOUND.h"
#include "Sound/ControllerAssignments_SOUND.h"
#include "Sound/ExtendedItem_SOUND.h"
#include "Sound/GenericItem_SOUND.h"
#include "Sound/Module_SOUND.h"
#include "Sound/Preset_SOUND.h"
#include "Sound/RepositoryRoot_SOUND.h"
#include "Sound/Resources_SOUND.h"
#include "Sound/SoundInfoItem_SOUND.h"
#include "Sound/SubtreeItem_SOUND.h"

namespace ZV::SOUND {

namespace {

struct ClassEntry {
    uint32_t classId;
    ItemPtr (*create)();
    ItemPtr (*createGeneric)(const FrameHeaderChain& chain);
};

template <class T>
ItemPtr makeItem()
{
    return ItemPtr(new T());
}

template <class T>
ItemPtr makeGeneric(const FrameHeaderChain& chain)
{
    return ItemPtr(new GenericItem<T>(chain));
}

template <class T>
constexpr ClassEntry entryFor()
{
    return ClassEntry{T::kClassId, &makeItem<T>, &makeGeneric<T>};
}

// The item classes this factory builds. Each class of the container joins
// this table with its own implementation; a stored class that is listed in
// the priority order below but not here yet is carried as a generic item
// over Item, which keeps all of its bytes.
constexpr ClassEntry kClasses[] = {
    entryFor<ExtendedItem>(),
    entryFor<BinaryChunkItem>(),
    entryFor<PresetChunkItem>(),
    entryFor<SubtreeItem>(),
    entryFor<PresetContentItem>(),
    entryFor<ControllerAssignments>(),
    entryFor<Preset>(),
    entryFor<SoundInfoItem>(),
    entryFor<Bank>(),
    entryFor<BankContainer>(),
    entryFor<PresetContainer>(),
    entryFor<RepositoryRoot>(),
    entryFor<AppSpecific>(),
    entryFor<Module>(),
    entryFor<ModuleBank>(),
    entryFor<AutomationParameters>(),
    entryFor<ExternalFileReference>(),
    entryFor<Resources>(),
    entryFor<AudioSampleItem>(),
    entryFor<InternalResourceReferenceItem>(),
    entryFor<PictureItem>(),
};

// Which known class a generic item stands on when a stored chain names
// several: the first of this list that the chain holds. The order, not the
// nesting, decides.
constexpr uint32_t kGenericPriority[] = {
    101, 100, 102, 103, 109, 104, 106, 108, 110, 111, 113,
    112, 114, 115, 116, 117, 118, 120, 121, 122, 123,
};

const ClassEntry* findClass(uint32_t classId)
{
    for (const ClassEntry& e : kClasses)
        if (e.classId == classId)
            return &e;
    return nullptr;
}

} // namespace

bool chainContainsClass(const FrameHeaderChain& chain, uint32_t classId)
{
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (it->magic == kMagicZVSD && it->classId == classId)
            return true;
    return false;
}

RepositoryFactory& RepositoryFactory::getInstance()
{
    static RepositoryFactory instance;
    return instance;
}

ItemPtr RepositoryFactory::createItem(uint32_t classId, uint32_t magic)
{
    if (magic == kMagicZVSD) {
        if (const ClassEntry* e = findClass(classId))
            return e->create();
    }
    return ItemFactory::createItem(classId, magic);
}

uint32_t RepositoryFactory::genericBaseClassFor(const FrameHeaderChain& chain)
{
    for (uint32_t classId : kGenericPriority)
        if (chainContainsClass(chain, classId))
            return classId;
    return Item::kClassId;
}

ItemPtr RepositoryFactory::createGenericItem(const FrameHeaderChain& chain)
{
    if (const ClassEntry* e = findClass(genericBaseClassFor(chain)))
        return e->createGeneric(chain);
    return ItemFactory::createGenericItem(chain);
}

} // namespace ZV::SOUND
