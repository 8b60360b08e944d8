#pragma once
// The operating system's side of the foundation's threads: creating a detached
// thread with a chosen stack size, the calling thread's id, its name as shown
// by debuggers and task lists, and its scheduling priority.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ZV::Platform::Threads {

using Entry = void* (*)(void*);

// Starts `entry(argument)` on a new detached thread; a stack size of 0 takes
// the system's default, others are raised to the least the system allows and
// rounded up to whole pages. False when the thread cannot be created.
bool startDetached(Entry entry, void* argument, std::size_t stackSize);

// The system-wide id of the calling thread.
uint32_t currentId();

// Names the calling thread; the system keeps the first 15 bytes.
void nameCurrent(const std::string& name);

// Best effort: sets the nice level (-20 highest .. 19 lowest) of the thread
// with the given id. Raising a priority needs privileges the program does not
// ask for, so a refused change leaves the thread as it is.
void setNiceLevel(uint32_t threadId, int nice);

// The nice level of the calling thread.
int currentNiceLevel();

} // namespace ZV::Platform::Threads
