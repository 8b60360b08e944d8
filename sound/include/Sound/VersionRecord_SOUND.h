#pragma once
// Stream form of a version value: u32 1, then the wide text of its four
// numbers ("1.3.2.1362"). The flag byte is not stored.

#include <cstddef>
#include <string>

#include "PA/VersionNumber_PA.h"

namespace ZV::GP { class Stream; }

namespace ZV::SOUND {

// True when the stream is still good afterwards.
bool writeVersionNumber(GP::Stream& stream, const PA::VersionNumber& version);
// False on a form version other than 1 (only that u32 is consumed) and when
// the stream failed while reading the text.
bool readVersionNumber(GP::Stream& stream, PA::VersionNumber& version);

inline bool writeVersionRecord(GP::Stream& stream, const PA::VersionNumber& version)
{
    return writeVersionNumber(stream, version);
}
inline bool readVersionRecord(GP::Stream& stream, PA::VersionNumber& version)
{
    return readVersionNumber(stream, version);
}

} // namespace ZV::SOUND

namespace ZV::GP {

// A wide string from a UTF-16 text: empty for a null text; with length
// npos up to the terminating NUL, else exactly length units.
std::u16string makeWideString(const char16_t* text, size_t length);

} // namespace ZV::GP
