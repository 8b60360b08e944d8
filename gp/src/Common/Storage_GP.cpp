/*
 * Supplies what storages share: the open test on state_ and the 32-bit tell and seek, which
 * forward to the 64-bit ones.
 */
#include "System/Storage_GP.h"

namespace ZV::GP {

IStorage::~IStorage() = default;

bool IStorage::isOpen() const
{
    return state_ != StateClosed;
}

std::int32_t IStorage::tell() const
{
    return static_cast<std::int32_t>(tell64());
}

void IStorage::seek(std::int32_t offset, std::int32_t origin)
{
    seek64(static_cast<std::int64_t>(offset), origin);
}

} // namespace ZV::GP
