// Start and end of the foundation library.
//
// The application calls initLibrary first of all library initialisations and
// exitLibrary last at shutdown, both on the main thread. Every other library
// checks the foundation's version with checkVersion when it starts; a
// mismatch ends the process through an assertion naming this unit and the
// line of the failed test.
//
// initLibrary: version check, identity (product code, caption), thread-state
// slot, system information, lock pool, atomic mode, main thread, built-in
// file types, device notifications, volumes, registry keys and the registry
// lock. exitLibrary undoes what exists, in reverse
// dependency order, and may run on a partly started library.
#pragma once

#include <cstdint>

namespace ZV::GP {

// major << 24 | minor << 16 | patch: 2.3.0.
constexpr uint32_t libraryVersion = 0x2030000;
// Generation in the high 16 bits, revision in the low 16 bits.
constexpr uint32_t buildInterface = 0x70002;

// Returns only when both match.
void checkVersion(uint32_t version, uint32_t build);
// False when a part of the library could not be started; it is then torn
// down again. A second call while started is an assertion.
bool initLibrary(uint32_t productCode, const char16_t* caption, uint32_t version, uint32_t build);
void exitLibrary();
bool isLibraryInitialised();

} // namespace ZV::GP
