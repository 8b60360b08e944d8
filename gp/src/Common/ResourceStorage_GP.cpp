/*
 * Makes an embedded resource readable through the storage and stream interfaces. Opening finds the
 * entry and wraps its bytes in an inner MemoryStorage, which does the reading and seeking. Its
 * state is copied outward after each of these steps, so the state tests on the outer object follow
 * it. The stream only forwards to the storage it was given.
 */
#include "System/ResourceStorage_GP.h"
#include "System/ResourceStream_GP.h"

namespace ZV::GP {

ResourceStorage::~ResourceStorage()
{
    close();
}

bool ResourceStorage::openEntry(const ZV::Platform::ResourceEntry* entry)
{
    // Tested before close, so a failed lookup leaves an entry that is already open untouched.
    if (!entry)
        return false;
    close();
    inner_ = std::make_unique<MemoryStorage>();
    // The inner storage never writes: write() below refuses before it.
    inner_->openExternal(ModeRead, const_cast<std::uint8_t*>(entry->data), entry->size);
    setMode(ModeRead);
    setState(inner_->state());
    return true;
}

bool ResourceStorage::open(ModuleHandle module, std::uint32_t id, const char* type)
{
    return openEntry(ZV::Platform::findResource(module, id, type));
}

bool ResourceStorage::open(ModuleHandle module, const char* name, const char* type)
{
    return openEntry(ZV::Platform::findResource(module, name, type));
}

void ResourceStorage::close()
{
    inner_.reset();
    setMode(ModeClosed);
    setState(StateClosed);
}

std::size_t ResourceStorage::read(void* buffer, std::size_t count)
{
    if (!inner_ || !isGood())
        return 0;
    const std::size_t done = inner_->read(buffer, count);
    setState(inner_->state());
    return done;
}

std::size_t ResourceStorage::write(const void*, std::size_t)
{
    // Only a good storage turns failed; a closed one stays closed.
    if (isGood())
        setState(StateFailed);
    return 0;
}

std::int64_t ResourceStorage::tell64() const
{
    return inner_ && isOpen() ? inner_->tell64() : -1;
}

void ResourceStorage::seek64(std::int64_t offset, std::int32_t origin)
{
    if (!inner_)
        return;
    // A relative seek needs a good state to start from. Other origins go through even after a
    // failure, and the inner storage decides the resulting state.
    if (origin == SeekCurrent && !isGood())
        return;
    inner_->seek64(offset, origin);
    setState(inner_->state());
}

ResourceStream::ResourceStream() : Stream(&resourceStorage_) {}

ResourceStream::~ResourceStream() = default;

bool ResourceStream::open(ModuleHandle module, std::uint32_t id, const char* type)
{
    return resourceStorage_.open(module, id, type);
}

bool ResourceStream::open(ModuleHandle module, const char* name, const char* type)
{
    return resourceStorage_.open(module, name, type);
}

void ResourceStream::close()
{
    resourceStorage_.close();
}

} // namespace ZV::GP
