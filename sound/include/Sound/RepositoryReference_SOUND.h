#pragma once
// A reference to another repository, stored by the repository root and by
// external file references. This system stores, copies and prints the kind
// and the two texts without interpreting them.

#include <cstdint>
#include <string>

namespace ZV::GP { class Stream; }

namespace ZV::SOUND {

struct RepositoryReference {
    uint32_t kind = 0;
    uint32_t productNumber = 0;
    std::u16string text1;
    std::u16string text2;

    // u32 1, u32 kind, text1, text2, the product number's three-digit text.
    bool write(GP::Stream& stream) const;
    // False on a record version other than 1 or a failed read.
    bool read(GP::Stream& stream);
    // "kind,product,text1,text2".
    std::u16string toText() const;

    bool operator==(const RepositoryReference&) const = default;
};

} // namespace ZV::SOUND
