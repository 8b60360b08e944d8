#pragma once
// Text helpers private to the file services: UTF-8 to and from UTF-16 for
// handing paths to the system, and the case-blind comparison of extensions.
#include <string>
#include <string_view>

namespace ZV::GP::PathText {

// Invalid sequences become U+FFFD; unpaired surrogates likewise on the way out.
std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

std::u16string widenAscii(std::string_view text);
char16_t upper(char16_t c);
bool equalNoCase(std::u16string_view a, std::u16string_view b);

} // namespace ZV::GP::PathText
