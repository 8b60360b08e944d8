#pragma once
// UTF-8 <-> UTF-16 conversion of whole texts, for the readers and writers of
// stored formats and for the text catalogs.
//
// Malformed input never fails: an invalid or cut-off UTF-8 sequence becomes
// U+FFFD, and so does a lone surrogate of the UTF-16 side.

#include <string>
#include <string_view>

namespace ZV::GP {

// The text up to its first zero byte (or all of it), converted to UTF-16.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

} // namespace ZV::GP
