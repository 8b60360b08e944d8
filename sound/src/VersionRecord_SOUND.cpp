/*
 * Stores a version number as a form word of 1 followed by its text, and reads back only that form.
 * A separate helper builds wide strings from raw pointers.
 */
#include "Sound/VersionRecord_SOUND.h"

#include "System/Stream_GP.h"

namespace ZV::SOUND {

bool writeVersionNumber(GP::Stream& stream, const PA::VersionNumber& version)
{
    stream.writeUInt32(1);
    stream.writeWideString(version.toString());
    return stream.isGood();
}

// A false return leaves version unchanged.
bool readVersionNumber(GP::Stream& stream, PA::VersionNumber& version)
{
    const uint32_t form = stream.readUInt32();
    if (!stream.isGood() || form != 1)
        return false;
    const std::u16string text = stream.readWideString();
    if (!stream.isGood())
        return false;
    version.fromString(text);
    return true;
}

} // namespace ZV::SOUND

namespace ZV::GP {

std::u16string makeWideString(const char16_t* text, size_t length)
{
    if (!text)
        return {};
    // Here npos means the text runs up to its terminating zero.
    if (length == std::u16string::npos)
        return std::u16string(text);
    return std::u16string(text, length);
}

} // namespace ZV::GP
