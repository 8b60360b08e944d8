/*
 * Converts between UTF-16 text and numbers or Base64 bytes. Numbers pass through narrow string
 * streams, Base64 through the Xerces coder, whose memory manager exists only while Xerces is
 * initialised. Unusable input gives zero or an empty result, not an error.
 */
#include "XML/Text_XML.h"

#include "System/String_GP.h"

#include <xercesc/util/Base64.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <sstream>

using namespace xercesc;

namespace ZV::XML {

namespace {

template <class T>
std::u16string numberText(T value)
{
    std::ostringstream out;
    out << value;
    return GP::String::widen(out.str());
}

template <class T>
T numberOf(std::u16string_view text)
{
    const std::string ascii = GP::String::toAscii(text);
    if (ascii.empty())
        return 0;
    // Extraction skips leading blanks and stops at the first character that does not fit, so 12abc
    // gives 12 and abc gives 0.
    std::istringstream in(ascii);
    T value = 0;
    in >> value;
    return value;
}

} // namespace

std::u16string intToText(std::int32_t value)
{
    return numberText(value);
}

std::u16string uintToText(std::uint32_t value)
{
    return numberText(value);
}

std::int32_t textToInt(std::u16string_view text)
{
    return numberOf<std::int32_t>(text);
}

std::uint32_t textToUInt(std::u16string_view text)
{
    return numberOf<std::uint32_t>(text);
}

std::u16string base64Encode(const std::uint8_t* bytes, std::uint32_t length)
{
    std::u16string result;
    if (bytes == nullptr && length != 0)
        return result;
    MemoryManager* memory = XMLPlatformUtils::fgMemoryManager;
    XMLSize_t encodedLength = 0;
    XMLByte* encoded = Base64::encode(bytes, length, &encodedLength, memory);
    if (encoded == nullptr)
        return result;
    result.reserve(encodedLength);
    // The encoder breaks its output into lines with newlines; dropping them leaves one unbroken
    // run.
    for (XMLSize_t i = 0; i < encodedLength; ++i) {
        if (encoded[i] != '\n')
            result.push_back(static_cast<char16_t>(encoded[i]));
    }
    // The buffer came from this manager and must go back to it.
    memory->deallocate(encoded);
    return result;
}

void base64Decode(std::u16string_view text, std::vector<std::uint8_t>& out)
{
    // Cleared first, so each early return leaves out empty and no old bytes remain.
    out.clear();
    // Only 7-bit units can be Base64; anything else would decode as the low
    // byte of a foreign character.
    std::string ascii = GP::String::toAscii(text);
    if (ascii.size() != text.size() || ascii.empty())
        return;
    MemoryManager* memory = XMLPlatformUtils::fgMemoryManager;
    XMLSize_t decodedLength = 0;
    // Decode takes no length and relies on the terminating zero of c_str. The RFC 2045 mode
    // tolerates line breaks inside the text.
    XMLByte* decoded = Base64::decode(reinterpret_cast<const XMLByte*>(ascii.c_str()), &decodedLength, memory,
                                      Base64::Conf_RFC2045);
    if (decoded == nullptr)
        return;
    out.assign(decoded, decoded + decodedLength);
    memory->deallocate(decoded);
}

} // namespace ZV::XML
