#pragma once
#include <cstdint>
#include <string>

namespace ZV::GP { class Stream; }

namespace ZV::SOUND {

// Item identity, 16 bytes in the Windows GUID field layout. Stored as u32,
// u16, u16 and eight bytes in index order, each through the stream's byte order.
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    // A fresh random (version 4) GUID from the platform's generator.
    static Guid create();

    bool write(GP::Stream& stream) const;
    // False when the stream failed while reading.
    bool read(GP::Stream& stream);

    // Eleven unsigned decimals separated by blanks: Data1, Data2, Data3 and
    // the eight Data4 bytes.
    std::u16string toText() const;

    bool isNull() const;
    bool operator==(const Guid& other) const;
    bool operator!=(const Guid& other) const { return !(*this == other); }
};

} // namespace ZV::SOUND
