#include "System/LibraryIdentity_GP.h"

namespace ZV::GP {

std::uint32_t productCode = 0x3F3F3F3F; // '????'
char16_t libraryCaption[LibraryCaptionCapacity] = {};

void setLibraryCaption(std::u16string_view caption)
{
    std::size_t count = caption.size();
    if (count > LibraryCaptionCapacity - 1) {
        count = LibraryCaptionCapacity - 1;
        if (caption[count - 1] >= 0xD800 && caption[count - 1] <= 0xDBFF)
            --count;
    }
    for (std::size_t i = 0; i < count; ++i)
        libraryCaption[i] = caption[i];
    libraryCaption[count] = 0;
}

} // namespace ZV::GP
