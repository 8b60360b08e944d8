#pragma once
// Number texts and Base64 for XML documents.
//
// Numbers are written as standard stream insertion writes them (no grouping,
// a minus sign for negative values) and read by standard stream extraction
// from the 7-bit form of the text: a text that is empty, holds a unit outside
// 1..127 or does not start with a number reads as 0, and characters after the
// number are ignored ("12abc" is 12).
//
// Base64 follows RFC 2045 through Xerces' coder, but the encoded text is one
// line: the coder's line feeds are dropped. A text that does not decode
// (including one with units outside 1..127) gives no bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZV::XML {

std::u16string intToText(std::int32_t value);
std::u16string uintToText(std::uint32_t value);
std::int32_t textToInt(std::u16string_view text);
std::uint32_t textToUInt(std::u16string_view text);

std::u16string base64Encode(const std::uint8_t* bytes, std::uint32_t length);
void base64Decode(std::u16string_view text, std::vector<std::uint8_t>& out);

} // namespace ZV::XML
