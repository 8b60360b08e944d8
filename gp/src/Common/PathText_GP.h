#pragma once
// Text helpers of the file services, on the foundation's String: UTF-8 to and
// from UTF-16 for handing paths to the system, and the case-blind comparison
// of extensions and drive names.
#include <string>
#include <string_view>

#include "System/String_GP.h"

namespace ZV::GP::PathText {

inline std::string toUtf8(std::u16string_view text) { return String::toUtf8(text); }
inline std::u16string fromUtf8(std::string_view text) { return String::fromUtf8(text); }
inline std::u16string widenAscii(std::string_view text) { return String::widen(text); }

inline char16_t upper(char16_t c) { return String(1, c).charAt(0, true); }

inline bool equalNoCase(std::u16string_view a, std::u16string_view b)
{
    return String::compareLocale(a, b, false) == 0;
}

} // namespace ZV::GP::PathText
