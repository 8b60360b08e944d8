/*
 * Defines the constructor and destructor of FileStream with default behaviour.
 */
#include "System/FileStream_GP.h"

namespace ZV::GP {

FileStream::FileStream() = default;
FileStream::~FileStream() = default;

} // namespace ZV::GP
