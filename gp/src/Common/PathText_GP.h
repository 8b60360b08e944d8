#pragma once
// Text helpers of the file services, on the foundation's String: the
// case-blind comparison of extensions and drive names.
#include <string_view>

#include "System/String_GP.h"

namespace ZV::GP::PathText {

inline char16_t upper(char16_t c) { return String(1, c).charAt(0, true); }

inline bool equalNoCase(std::u16string_view a, std::u16string_view b)
{
    return String::compareLocale(a, b, false) == 0;
}

} // namespace ZV::GP::PathText
