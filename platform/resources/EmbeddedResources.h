#pragma once
// Resources embedded in the executable at build time.
//
// The build step orv_embed_resources(<target> <folder>) (cmake/Orv.cmake)
// turns every file <folder>/<TYPE>/<name>.<ext> into one entry of a table that
// is linked into <target> and registers itself at start-up as a module named
// after the target. A file whose name (without extension) is a decimal number
// gets that integer identifier; any other file is found by its name.
//
// Lookups compare type names and resource names without regard to ASCII case,
// as the resource loader of the original platform does; "#123" names the
// integer identifier 123. A null module searches every registered module in
// the order they registered.
//
// Tables are immutable once registered; lookups may run on any thread.

#include <cstddef>
#include <cstdint>

namespace ZV::Platform {

struct ResourceEntry {
    const char* type;          // upper-case type name, e.g. "FRM"
    const char* name;          // the file name without extension
    std::uint32_t id;          // the integer identifier when hasId
    bool hasId;
    const std::uint8_t* data;  // read-only bytes
    std::size_t size;
};

// One embedded table. Generated code defines one static instance per target.
class ResourceModule {
public:
    ResourceModule(const char* name, const ResourceEntry* entries, std::size_t count);
    ~ResourceModule();
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    const char* name() const { return name_; }
    const ResourceEntry* entries() const { return entries_; }
    std::size_t count() const { return count_; }
    // The module registered after this one.
    const ResourceModule* next() const { return next_; }

private:
    friend struct ResourceRegistry;
    const char* name_;
    const ResourceEntry* entries_;
    std::size_t count_;
    ResourceModule* next_ = nullptr;
};

using ModuleHandle = const ResourceModule*;

// The registered module of that name (the target name), or null.
ModuleHandle findResourceModule(const char* name);

// The entry with the identifier (id & 0xFFFF) or name and the type; null when
// missing.
const ResourceEntry* findResource(ModuleHandle module, std::uint32_t id, const char* type);
const ResourceEntry* findResource(ModuleHandle module, const char* name, const char* type);

} // namespace ZV::Platform
