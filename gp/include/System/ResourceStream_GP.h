/*
 * Reads typed values from an embedded resource through a storage that the stream object itself
 * contains.
 */
#pragma once
// A typed stream over an embedded resource.

#include "System/ResourceStorage_GP.h"
#include "System/Stream_GP.h"

namespace ZV::GP {

namespace Detail {
struct ResourceStorageHolder {
    ResourceStorage resourceStorage_;
};
} // namespace Detail

// The holder is the first base, so the storage is constructed before Stream and destroyed after
// it.
class ResourceStream : private Detail::ResourceStorageHolder, public Stream {
public:
    ResourceStream();
    ~ResourceStream() override;

    bool open(ModuleHandle module, std::uint32_t id, const char* type);
    bool open(ModuleHandle module, const char* name, const char* type);
    void close();

    ResourceStorage& resourceStorage() { return resourceStorage_; }
};

} // namespace ZV::GP
