#pragma once
// The foundation library's identity as the application gives it at library
// initialisation: a four-character product code and the caption of the
// library's message boxes. Both are written once during start-up, before other
// threads run, and only read afterwards.

#include <cstdint>
#include <string_view>

namespace ZV::GP {

// Four-character code, most significant byte first ('????' until set).
extern std::uint32_t productCode;

// NUL-terminated caption of the library's message boxes; empty until set.
constexpr std::size_t LibraryCaptionCapacity = 256;
extern char16_t libraryCaption[LibraryCaptionCapacity];

// Stores a caption, cut to fit the buffer without splitting a surrogate pair.
void setLibraryCaption(std::u16string_view caption);

} // namespace ZV::GP
