#pragma once
// A read-only storage over a resource embedded in the executable (see
// platform/resources and orv_embed_resources in cmake/Orv.cmake). A null
// module stands for the executable itself: every embedded table is searched.
// Writing is refused and fails the storage: the bytes are read-only.

#include "System/MemoryStorage_GP.h"
#include "resources/EmbeddedResources.h"

#include <memory>

namespace ZV::GP {

using ModuleHandle = ZV::Platform::ModuleHandle;

class ResourceStorage : public IStorage {
public:
    ResourceStorage() = default;
    ~ResourceStorage() override;

    // By integer identifier (id & 0xFFFF) or by name; type names compare
    // without regard to case. False, with nothing changed, when missing.
    bool open(ModuleHandle module, std::uint32_t id, const char* type);
    bool open(ModuleHandle module, const char* name, const char* type);
    void close();

    std::size_t read(void* buffer, std::size_t count) override;
    std::size_t write(const void* buffer, std::size_t count) override;
    std::int64_t tell64() const override;
    void seek64(std::int64_t offset, std::int32_t origin) override;

    // The resource's bytes while open.
    const std::uint8_t* data() const { return inner_ ? inner_->data() : nullptr; }
    std::uint64_t size() const { return inner_ ? inner_->size() : 0; }

private:
    bool openEntry(const ZV::Platform::ResourceEntry* entry);

    std::unique_ptr<MemoryStorage> inner_;
};

} // namespace ZV::GP
