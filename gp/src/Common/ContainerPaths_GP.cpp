/*
 * Answers existence and size for an item inside a container file by handing the path to the
 * container storage.
 */
#include "ContainerPaths_GP.h"

#include "System/FileContainer_GP.h"
#include "System/FilePath_GP.h"

namespace ZV::GP {

bool containerItemExists(const FilePath& path) { return FileContainerStorage::itemExists(path, path.subPath()); }

uint64_t containerItemSize(const FilePath& path)
{
    FileContainerStorage storage;
    if (!storage.open(path, 0))
        return 0;
    const FileContainerParser* item = storage.innermostItem();
    // An empty item also gives 0.
    return item ? item->item().size : 0;
}

} // namespace ZV::GP
