#pragma once
// Start and end of the XML library.
//
// The main module starts the XML library last of the fixed start-up order and
// ends it before the toolkit and the foundation. initLibrary checks the
// foundation's version and the caller's, then initialises the Xerces-C
// platform, which every document operation needs; exitLibrary terminates it.
// A version mismatch, or a second start, ends the process through an
// assertion naming this unit and the line of the failed test.

#include <cstdint>

namespace ZV::XML {

// major << 24 | minor << 16 | patch: 2.0.0.
constexpr std::uint32_t libraryVersion = 0x2000000;
// Generation in the high 16 bits, revision in the low 16 bits.
constexpr std::uint32_t buildInterface = 0x70002;

// Returns only when the caller was built against this library.
void checkVersion(std::uint32_t version, std::uint32_t build);
// Answers true; failures are assertions.
bool initLibrary(std::uint32_t version, std::uint32_t build);
// Does nothing when the library is not started.
void exitLibrary();
bool isLibraryInitialised();

} // namespace ZV::XML
