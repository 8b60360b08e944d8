/*
 * Creates, stores, compares and prints 16-byte identifiers. The integer fields go through the
 * stream's typed calls while the last eight bytes are copied raw, and reading uses the same order
 * as writing.
 */
#include "Sound/Guid_SOUND.h"

#include <cstring>

#include "System/Stream_GP.h"
#include "Text_SOUND.h"
#include "guid/RandomBytes.h"

namespace ZV::SOUND {

Guid Guid::create()
{
    uint8_t bytes[16] = {};
    platform::guid::fillRandom(bytes, sizeof bytes);
    Guid g;
    // The fields are put together byte by byte, lowest first, so the result does not depend on the
    // machine's byte order.
    g.data1 = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
              uint32_t(bytes[3]) << 24;
    g.data2 = uint16_t(bytes[4] | bytes[5] << 8);
    g.data3 = uint16_t(bytes[6] | bytes[7] << 8);
    std::memcpy(g.data4, bytes + 8, 8);
    // Random GUID: version 4 in the top nibble of Data3, the RFC 4122
    // variant in the top bits of Data4[0].
    g.data3 = uint16_t((g.data3 & 0x0FFF) | 0x4000);
    g.data4[0] = uint8_t((g.data4[0] & 0x3F) | 0x80);
    return g;
}

bool Guid::write(GP::Stream& stream) const
{
    stream.writeUInt32(data1);
    stream.writeUInt16(data2);
    stream.writeUInt16(data3);
    stream.writeBytes(data4, sizeof data4);
    return stream.isGood();
}

bool Guid::read(GP::Stream& stream)
{
    // Read into a local so that a short stream leaves the present value as it was.
    Guid g;
    g.data1 = stream.readUInt32();
    g.data2 = stream.readUInt16();
    g.data3 = stream.readUInt16();
    if (stream.readBytes(g.data4, sizeof g.data4) != sizeof g.data4 || !stream.isGood())
        return false;
    *this = g;
    return true;
}

// Gives eleven decimal numbers parted by single spaces: the three integer fields, then the eight
// bytes.
std::u16string Guid::toText() const
{
    std::u16string out = Text::decimal(data1);
    for (uint32_t v : {uint32_t(data2), uint32_t(data3)})
        out += u' ' + Text::decimal(v);
    for (uint8_t b : data4)
        out += u' ' + Text::decimal(b);
    return out;
}

bool Guid::isNull() const
{
    return *this == Guid{};
}

bool Guid::operator==(const Guid& other) const
{
    return data1 == other.data1 && data2 == other.data2 && data3 == other.data3 &&
           std::memcmp(data4, other.data4, sizeof data4) == 0;
}

} // namespace ZV::SOUND
