#pragma once
// Whole-file locks on an open C stream. On Linux these are flock() locks:
// advisory, held per open file description, so a second open of the same file
// (in this process or another) sees the lock as taken.
#include <cstdio>

namespace ZV::Platform {

// Takes an exclusive lock over the whole file. With wait false the call fails
// at once when someone else holds a lock; with wait true it blocks until the
// lock is granted.
bool lockWholeFile(std::FILE* file, bool wait);

// Releases a lock taken by lockWholeFile; harmless when none is held.
void unlockWholeFile(std::FILE* file);

} // namespace ZV::Platform
