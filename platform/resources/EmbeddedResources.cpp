/*
 * Keeps a linked list of resource tables and finds entries in it. A ResourceModule links itself in
 * when constructed and out when destroyed, both under one mutex. The findResource overloads end in
 * search, which scans the given table or, for a null handle, walks the list from its head under
 * that mutex. Results point into the tables and nothing is copied, so they hold only while the
 * module's entries exist.
 */
#include "resources/EmbeddedResources.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ZV::Platform {

// Function-local statics are created on first use, so a module constructed during another source
// file's static initialisation still finds a ready mutex and list head.
struct ResourceRegistry {
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static ResourceModule*& first()
    {
        static ResourceModule* head = nullptr;
        return head;
    }
};

namespace {

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (upper(*a) != upper(*b))
            return false;
    // True only when both strings ended together: "FRM" against "FR" stops with M facing the
    // terminator and is unequal.
    return *a == *b;
}

// "#123" names an integer identifier.
bool parseIdName(const char* name, std::uint32_t& id)
{
    if (name[0] != '#' || name[1] == 0)
        return false;
    std::uint32_t value = 0;
    for (const char* p = name + 1; *p; ++p) {
        // The limit is tested before each digit is added, so value stays at or below 655359 and
        // cannot wrap. "#65637" passes, and findResource then masks it to 101.
        if (*p < '0' || *p > '9' || value > 0xFFFF)
            return false;
        value = value * 10 + static_cast<std::uint32_t>(*p - '0');
    }
    id = value;
    return true;
}

template <class Match>
const ResourceEntry* search(ModuleHandle module, const char* type, Match match)
{
    if (!type)
        return nullptr;
    auto inModule = [&](const ResourceModule& m) -> const ResourceEntry* {
        for (std::size_t i = 0; i < m.count(); ++i) {
            const ResourceEntry& e = m.entries()[i];
            if (equalNoCase(e.type, type) && match(e))
                return &e;
        }
        return nullptr;
    };
    // A given module is scanned without the lock, so the caller must keep it alive during the
    // call.
    if (module)
        return inModule(*module);
    std::lock_guard lock(ResourceRegistry::mutex());
    for (const ResourceModule* m = ResourceRegistry::first(); m; m = m->next())
        if (const ResourceEntry* e = inModule(*m))
            return e;
    return nullptr;
}

} // namespace

ResourceModule::ResourceModule(const char* name, const ResourceEntry* entries, std::size_t count)
    : name_(name), entries_(entries), count_(count)
{
    std::lock_guard lock(ResourceRegistry::mutex());
    ResourceModule** link = &ResourceRegistry::first();
    // Walking to the last link appends at the tail, which keeps registration order; an empty list
    // needs no special case because link then addresses the head itself.
    while (*link)
        link = &(*link)->next_;
    *link = this;
}

ResourceModule::~ResourceModule()
{
    std::lock_guard lock(ResourceRegistry::mutex());
    for (ResourceModule** link = &ResourceRegistry::first(); *link; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            break;
        }
    }
}

ModuleHandle findResourceModule(const char* name)
{
    if (!name)
        return nullptr;
    std::lock_guard lock(ResourceRegistry::mutex());
    for (const ResourceModule* m = ResourceRegistry::first(); m; m = m->next())
        if (std::strcmp(m->name(), name) == 0)
            return m;
    return nullptr;
}

const ResourceEntry* findResource(ModuleHandle module, std::uint32_t id, const char* type)
{
    const std::uint32_t wanted = id & 0xFFFF;
    return search(module, type, [wanted](const ResourceEntry& e) { return e.hasId && e.id == wanted; });
}

const ResourceEntry* findResource(ModuleHandle module, const char* name, const char* type)
{
    if (!name)
        return nullptr;
    std::uint32_t id = 0;
    if (parseIdName(name, id))
        return findResource(module, id, type);
    return search(module, type,
                  [name](const ResourceEntry& e) { return !e.hasId && equalNoCase(e.name, name); });
}

} // namespace ZV::Platform
