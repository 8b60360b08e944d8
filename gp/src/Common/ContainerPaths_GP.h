#pragma once
// The bridge from path operations to container items: a file path with a sub
// path names an item inside a container file.
#include <cstdint>

namespace ZV::GP {

class FilePath;

// Whether the container file opens for reading and its sub path names an item.
bool containerItemExists(const FilePath& path);
// The size of the item the sub path names; 0 when there is none.
uint64_t containerItemSize(const FilePath& path);

} // namespace ZV::GP
