#pragma once
// RepositoryRoot (class 118): the root item of every container file.
//
// Its payload, after the ExtendedItem frame: u32 1, u32 library version
// (always this library's when written), u32 repository magic, u32 repository
// type, the referenced repository record and the referenced item's GUID. The
// library version read from a file is kept and published, so callers can
// tell which library wrote it; the repository version travels only through
// the property list. A Repository holds the root through its use count.

#include <cstdint>

#include "Sound/ExtendedItem_SOUND.h"
#include "Sound/ItemClass_SOUND.h"
#include "Sound/Guid_SOUND.h"
#include "Sound/Init_SOUND.h"
#include "Sound/RepositoryReference_SOUND.h"

namespace ZV::SOUND {

class RepositoryRoot : public ItemClass<RepositoryRoot, ExtendedItem> {
public:
    static constexpr uint32_t kClassId = 118;
    static constexpr char16_t kTypeName[] = u"RepositoryRoot";

    RepositoryRoot() = default;
    // The numbers; a null referenced GUID, a new reference, use count 0.
    RepositoryRoot(const RepositoryRoot& other);

    void writeProperties(ItemProperties& properties) const override;
    void readProperties(const ItemProperties& properties) override;
    Result writeFrames(GP::Stream& stream, WriteContext& context) const override;
    Result readFrames(GP::Stream& stream, ReadContext& context) override;

    void addReference() { ++useCount_; }
    void releaseReference() { --useCount_; }
    bool isReferenced() const { return useCount_ != 0; }

    uint32_t getLibraryVersion() const { return libraryVersion_; }
    const Guid& getReferencedItemUuid() const { return referencedItemUuid_; }
    const RepositoryReference& getReferencedRepository() const { return referencedRepository_; }

private:
    uint32_t libraryVersion_ = kLibraryVersion;
    uint32_t repositoryMagic_ = 0;
    uint32_t repositoryVersion_ = 0;
    uint32_t repositoryType_ = 1;
    Guid referencedItemUuid_;
    RepositoryReference referencedRepository_;
    uint32_t useCount_ = 0;
};

} // namespace ZV::SOUND
