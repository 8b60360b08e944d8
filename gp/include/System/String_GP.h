#pragma once
// ZV::GP::String: text as UTF-16 code units, with the foundation's string
// operations and its conversions to and from the narrow encodings of files,
// registry values, URLs and catalogs.
//
// String is a std::u16string with extra operations; it converts to and from
// one freely. Narrow strings are byte strings whose meaning is given by the
// encoding named at each conversion:
//
//   0, 3   Windows code page 1252
//   1      the system's ANSI code page (1252 on this platform)
//   2      the system's Macintosh code page (Mac Roman)
//   4      UTF-8 with percent escapes into UTF-16, plain UTF-8 out of it
//   5      UTF-7
//   other  UTF-8 (the system passes 6)
//
// Conversions read texts up to their terminating 0 and never past the length
// given with them. Invalid input becomes U+FFFD (or the code page's default
// character '?'); no operation throws or reports errors beyond its result.
// Positions that operations return are -1 when there is none.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZV::GP {

class String : public std::u16string {
public:
    enum Encoding : std::int32_t {
        EncodingWindows1252 = 0,
        EncodingAnsi = 1,
        EncodingMac = 2,
        EncodingWindows1252Too = 3,
        EncodingUtf8Escaped = 4,
        EncodingUtf7 = 5,
        EncodingUtf8 = 6,
    };

    using std::u16string::basic_string;
    using std::u16string::compare;
    String() = default;
    String(const std::u16string& text) : std::u16string(text) {}
    String(std::u16string&& text) : std::u16string(std::move(text)) {}

    // Conversions.
    static std::string toNarrow(std::u16string_view text, std::int32_t encoding, bool* usedDefault = nullptr);
    // length < 0: up to the terminating 0.
    static String toWide(const char* text, std::ptrdiff_t length, std::int32_t encoding);
    static String toWide(std::string_view text, std::int32_t encoding);
    static std::string toUtf8(std::u16string_view text);
    static String fromUtf8(std::string_view text);
    // Appends the first length bytes (length < 0: up to the terminating 0).
    void appendUtf8(const char* text, std::ptrdiff_t length = -1);
    // One unit per byte; bytes from 0x80 up become U+0080..U+00FF (Latin-1).
    static String widen(const char* text, std::size_t length);
    static String widen(std::string_view text) { return widen(text.data(), text.size()); }
    // The units as bytes when all lie in 1..127, else empty.
    static std::string toAscii(std::u16string_view text);

    // Case and comparison.
    void toLower();
    void toUpper();
    void toUpperRange(std::size_t position, std::size_t count);
    char16_t charAt(std::size_t index, bool upper) const;
    static std::int32_t compareLocale(std::u16string_view a, std::u16string_view b, bool caseSensitive);
    static std::int32_t compare(const char16_t* a, const char16_t* b);
    static std::int32_t compareBounded(const char16_t* a, const char16_t* b, std::size_t count);
    // Bytes count as units, 0x80..0xFF as U+0080..U+00FF.
    static std::int32_t compareNarrow(const char16_t* a, const char* b);
    static std::int32_t compareAscii(const char16_t* a, const char* b, bool caseSensitive);
    static std::ptrdiff_t findNoCase(std::u16string_view haystack, std::u16string_view needle, std::size_t start);
    std::size_t matchLength(std::u16string_view other, std::size_t position, bool caseSensitive) const;

    // Editing.
    void replaceChar(char16_t from, char16_t to);
    void replaceCharByString(char16_t unit, std::u16string_view replacement);
    void replaceAll(std::u16string_view from, std::u16string_view to);
    void trimLeft(char16_t unit, std::size_t position = 0);
    void trimRight(char16_t unit);
    void trim(std::u16string_view units, bool left, bool right);
    void trimWhitespace(bool lineBreaks, bool tabs, bool left, bool right);
    void appendHex(std::uint32_t value, std::uint32_t minimumDigits);
    // Copies the terminated source into a buffer of capacity units (the
    // terminator included) without splitting a surrogate pair; returns the
    // units kept. A capacity of 0 writes nothing.
    static std::size_t copyBounded(char16_t* destination, const char16_t* source, std::size_t capacity);
    // The token from position up to the next delimiter; returns that
    // delimiter's position, or -1 when the token ran to the end.
    std::ptrdiff_t nextToken(std::u16string_view delimiters, String& token, std::size_t position,
                             bool skipEmpty) const;

    // Number parsing: the position after the number, or -1. Leading white
    // space is skipped; unsigned kinds refuse a minus sign; hexadecimal may
    // carry a 0x prefix.
    static std::ptrdiff_t parseDecimalInt(std::u16string_view text, std::int32_t& value, std::size_t start = 0);
    static std::ptrdiff_t parseDecimalUInt(std::u16string_view text, std::uint32_t& value, std::size_t start = 0);
    static std::ptrdiff_t parseDecimalUInt64(std::u16string_view text, std::uint64_t& value,
                                             std::size_t start = 0);
    static std::ptrdiff_t parseHexUInt(std::u16string_view text, std::uint32_t& value, std::size_t start = 0);
};

} // namespace ZV::GP
