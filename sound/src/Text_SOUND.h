#pragma once
#include <cstdint>
#include <string>

namespace ZV::SOUND::Text {

// Unsigned decimal digits, as the container prints every number.
inline std::u16string decimal(uint64_t value)
{
    char16_t buf[24];
    int n = 0;
    do {
        buf[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::u16string out;
    while (n > 0)
        out.push_back(buf[--n]);
    return out;
}

} // namespace ZV::SOUND::Text
