#pragma once
// Text services of the operating system that the foundation's strings use:
// code-page conversion (through iconv here), locale-aware case mapping and
// collation. UTF-8 is converted by the foundation itself; the code pages
// here are the single-byte ones and UTF-7.
//
// All functions are thread-safe and hold no state beyond lazily created,
// immutable locale handles.

#include <cstdint>
#include <string>
#include <string_view>

namespace ZV::Platform {

enum class CodePage {
    Windows1252,
    MacRoman,
    Utf7,
};

// Converts UTF-16 text into the code page. A unit (or surrogate pair) that a
// single-byte code page cannot hold becomes '?' and sets usedDefault; lone
// surrogates become U+FFFD for UTF-7. usedDefault may be null.
std::string fromUtf16(CodePage page, std::u16string_view text, bool* usedDefault);

// Converts text in the code page into UTF-16. Bytes a single-byte code page
// leaves undefined keep their value as the unit; damaged UTF-7 gives U+FFFD.
std::u16string toUtf16(CodePage page, std::string_view text);

// Locale-aware single-unit case mapping of the BMP; surrogates are unchanged.
char16_t toUpper(char16_t unit);
char16_t toLower(char16_t unit);

// Collates two texts in the user's locale (its LC_COLLATE, else C.UTF-8):
// -1 when a sorts first, 0 when equal, 1 when after. Without caseSensitive
// both sides are upper-cased first.
int compareLocale(std::u16string_view a, std::u16string_view b, bool caseSensitive);

} // namespace ZV::Platform
