#include "ContainerPaths_GP.h"

#include "System/FilePath_GP.h"

namespace ZV::GP {

// Container files cannot be read yet, so no sub path resolves to an item.
bool containerItemExists(const FilePath&) { return false; }
uint64_t containerItemSize(const FilePath&) { return 0; }

} // namespace ZV::GP
