/*
 * Converts text between UTF-16 and narrow encodings, and gives String its comparing, searching,
 * editing, token and number functions. Conversions ask codePageOf for a platform code page and
 * otherwise use the UTF-8 code here, which puts U+FFFD in place of malformed input. The number
 * parsers share parseNumber, which works on an ASCII copy whose positions match the UTF-16 text.
 * Editing changes the string in place, and comparisons that take pointers treat null as empty
 * text.
 */
#include "System/String_GP.h"

#include "textcodec/TextCodec.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace ZV::GP {

namespace {

using ZV::Platform::CodePage;

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The text up to its first 0 unit.
std::u16string_view terminated(std::u16string_view text)
{
    const auto end = text.find(u'\0');
    return end == std::u16string_view::npos ? text : text.substr(0, end);
}

std::string_view terminated(const char* text, std::ptrdiff_t length)
{
    if (!text)
        return {};
    // A negative length means the text ends at its zero byte. With a given length the search stays
    // inside it, so the text needs no terminator.
    if (length < 0)
        return std::string_view(text);
    const void* zero = std::memchr(text, 0, static_cast<std::size_t>(length));
    return std::string_view(text, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text)
                                       : static_cast<std::size_t>(length));
}

void appendCodePoint(std::string& out, char32_t c)
{
    // The ranges follow the payload of each form: 7, 11, 16 and 21 bits. U+20AC falls in the third
    // and becomes E2 82 AC.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // Joins the ten payload bits of each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra step of i keeps the low half from being read again.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
            // A surrogate without its partner has no UTF-8 form, so it is replaced.
            c = 0xFFFD;
        }
        appendCodePoint(out, c);
    }
    return out;
}

// UTF-8 into UTF-16; every ill-formed sequence (overlong, surrogate, beyond
// U+10FFFF, cut short) becomes one U+FFFD.
void appendUtf8To(std::u16string& out, std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        std::size_t length;
        char32_t c;
        char32_t minimum;
        // Leads C0 and C1 could only start overlong forms, and those from F5 up would exceed
        // U+10FFFF, so they fall to the last branch together with stray continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2; c = lead & 0x1F; minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3; c = lead & 0x0F; minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4; c = lead & 0x07; minimum = 0x10000;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        std::size_t k = 1;
        // Stops at the first byte that is no continuation, so that byte is decoded afresh: E2 82
        // 41 gives one U+FFFD and then "A".
        for (; k < length && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k)
            c = (c << 6) | (p[i + k] & 0x3F);
        // The minimum catches overlong forms that the lead byte lets through: E0 80 80 decodes to
        // 0, below 0x800.
        if (k < length || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += u'\uFFFD';
            i += std::max<std::size_t>(k, 1);
            continue;
        }
        if (c >= 0x10000) {
            // Splits the 20 bits left after the subtraction: U+1F600 leaves 0xF600, which gives
            // D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
}

// The code page of an encoding selector; false for the UTF-8 kinds.
bool codePageOf(std::int32_t encoding, CodePage& page)
{
    switch (encoding) {
    case String::EncodingWindows1252:
    case String::EncodingAnsi:
    case String::EncodingWindows1252Too:
        page = CodePage::Windows1252;
        return true;
    case String::EncodingMac:
        page = CodePage::MacRoman;
        return true;
    case String::EncodingUtf7:
        page = CodePage::Utf7;
        return true;
    // Unknown selectors land here too and are treated as UTF-8. The page is not set in this case,
    // so callers must test the result before using it.
    default:
        return false;
    }
}

int hexDigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isSpace(char c)
{
    // A fixed list, so the result does not depend on the C locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads an unsigned number of the given base and limit from text at start,
// after white space and an optional sign. Returns the position after it or -1.
std::ptrdiff_t parseNumber(std::u16string_view wide, std::size_t start, unsigned base, bool allowMinus,
                           std::uint64_t limitPositive, std::uint64_t limitNegative, std::uint64_t& magnitude,
                           bool& negative)
{
    // One unit outside 1 to 127 anywhere in the text empties the copy and fails the parse, even
    // when it stands after the number. Otherwise each unit gives one character, so an index into
    // the copy is also valid in the original.
    const std::string text = String::toAscii(wide);
    if (text.empty() || start >= text.size())
        return -1;
    std::size_t i = start;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        if (negative && !allowMinus)
            return -1;
        ++i;
    }
    // A 0x prefix counts only when a digit follows; "0x" alone is the number 0.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hexDigit(text[i + 2]) >= 0)
        i += 2;
    // The two limits differ because a signed type reaches one further below zero than above it.
    const std::uint64_t limit = negative ? limitNegative : limitPositive;
    std::uint64_t value = 0;
    const std::size_t first = i;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base)
            break;
        // Tests value * base + digit against the limit without computing it, since it could
        // overflow. With limit 2147483647 and value 214748364, a 7 passes, but an 8 gives
        // (2147483647 - 8) / 10 = 214748363 and is refused.
        if (value > (limit - static_cast<unsigned>(digit)) / base)
            return -1;
        value = value * base + static_cast<unsigned>(digit);
    }
    // No digit was read, as after a lone sign or white space only.
    if (i == first)
        return -1;
    magnitude = value;
    // Text after the number is no error: "12ab" in base 10 returns 2, where the caller can read
    // on.
    return static_cast<std::ptrdiff_t>(i);
}

} // namespace

std::string String::toNarrow(std::u16string_view text, std::int32_t encoding, bool* usedDefault)
{
    if (usedDefault)
        *usedDefault = false;
    // Text behind an embedded zero unit is dropped in every encoding.
    text = terminated(text);
    CodePage page;
    if (!codePageOf(encoding, page))
        return utf16ToUtf8(text);
    bool defaulted = false;
    // UTF-7 is converted without asking about default characters, so usedDefault stays false for
    // it, as it does for UTF-8.
    std::string out = ZV::Platform::fromUtf16(page, text, page == CodePage::Utf7 ? nullptr : &defaulted);
    if (page == CodePage::Utf7) {
        // UTF-7 writes the percent sign as "+ACU-"; texts of this system keep
        // it plain so that escapes in them survive.
        static constexpr std::string_view percent = "+ACU-";
        // Each match shrinks to a single percent sign, so the search goes on one position later.
        for (std::size_t at = out.find(percent); at != std::string::npos; at = out.find(percent, at + 1))
            out.replace(at, percent.size(), "%");
    }
    if (usedDefault)
        *usedDefault = defaulted;
    return out;
}

String String::toWide(std::string_view text, std::int32_t encoding)
{
    return toWide(text.data(), static_cast<std::ptrdiff_t>(text.size()), encoding);
}

String String::toWide(const char* text, std::ptrdiff_t length, std::int32_t encoding)
{
    String out;
    if (!text)
        return out;
    if (encoding == EncodingUtf8Escaped) {
        // With a given length, zero bytes in the text are converted as well; the other encodings
        // stop at the first one.
        const std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
        std::string decoded;
        decoded.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Two more characters must follow the percent sign. A cut escape such as "%4", or one
            // without hex digits, is kept as written.
            if (text[i] == '%' && i + 2 < n) {
                const int high = hexDigit(static_cast<unsigned char>(text[i + 1]));
                const int low = hexDigit(static_cast<unsigned char>(text[i + 2]));
                if (high >= 0 && low >= 0) {
                    decoded += static_cast<char>(high * 16 + low);
                    i += 2;
                    continue;
                }
            }
            decoded += text[i];
        }
        // Escapes are turned into bytes first and decoded together, because one character may span
        // several: "%C3%A9" becomes the single unit U+00E9.
        appendUtf8To(out, decoded);
        return out;
    }
    const std::string_view narrow = terminated(text, length);
    CodePage page;
    if (codePageOf(encoding, page))
        out = ZV::Platform::toUtf16(page, narrow);
    else
        appendUtf8To(out, narrow);
    return out;
}

std::string String::toUtf8(std::u16string_view text)
{
    return toNarrow(text, EncodingUtf8);
}

String String::fromUtf8(std::string_view text)
{
    String out;
    // Stops at the first zero byte, whereas appendUtf8 with an explicit length converts zeros too.
    appendUtf8To(out, terminated(text.data(), static_cast<std::ptrdiff_t>(text.size())));
    return out;
}

void String::appendUtf8(const char* text, std::ptrdiff_t length)
{
    if (!text)
        return;
    appendUtf8To(*this, length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(length)));
}

String String::widen(const char* text, std::size_t length)
{
    String out;
    out.resize(text ? length : 0);
    // Bytes map one to one onto U+0000 to U+00FF, so 0xE9 becomes U+00E9. Zeros do not end the
    // copy, and text must hold at least length bytes.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    return out;
}

std::string String::toAscii(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t u : text) {
        // All or nothing: one unit out of range gives an empty result, which looks the same as
        // that of empty input.
        if (u < 1 || u > 127)
            return {};
        out += static_cast<char>(u);
    }
    return out;
}

void String::toLower()
{
    for (char16_t& u : *this)
        u = ZV::Platform::toLower(u);
}

void String::toUpper()
{
    for (char16_t& u : *this)
        u = ZV::Platform::toUpper(u);
}

void String::toUpperRange(std::size_t position, std::size_t count)
{
    if (position > size())
        return;
    // The count is cut before it is added, so a huge one such as npos can't overflow the sum.
    const std::size_t end = position + std::min(count, size() - position);
    for (std::size_t i = position; i < end; ++i)
        (*this)[i] = ZV::Platform::toUpper((*this)[i]);
}

char16_t String::charAt(std::size_t index, bool upper) const
{
    if (index >= size())
        return 0;
    return upper ? ZV::Platform::toUpper((*this)[index]) : (*this)[index];
}

std::int32_t String::compareLocale(std::u16string_view a, std::u16string_view b, bool caseSensitive)
{
    return ZV::Platform::compareLocale(a, b, caseSensitive);
}

std::int32_t String::compare(const char16_t* a, const char16_t* b)
{
    // The bound is never reached in practice, so the terminators end the comparison.
    return compareBounded(a, b, std::numeric_limits<std::size_t>::max());
}

std::int32_t String::compareBounded(const char16_t* a, const char16_t* b, std::size_t count)
{
    static const char16_t empty = 0;
    a = a ? a : &empty;
    b = b ? b : &empty;
    for (std::size_t i = 0; i < count; ++i, ++a, ++b) {
        // The zero test ends the loop when both texts finish together; if one ends earlier, the
        // units already differ. "ab" against "a" gives 98 - 0 = 98.
        if (*a != *b || *a == 0)
            return static_cast<std::int32_t>(*a) - static_cast<std::int32_t>(*b);
    }
    return 0;
}

std::int32_t String::compareNarrow(const char16_t* a, const char* b)
{
    static const char16_t emptyWide = 0;
    a = a ? a : &emptyWide;
    b = b ? b : "";
    for (;; ++a, ++b) {
        // The byte is taken as unsigned, so 0xE9 equals U+00E9 instead of turning negative.
        const auto unit = static_cast<std::int32_t>(static_cast<unsigned char>(*b));
        if (*a != unit || *a == 0)
            return static_cast<std::int32_t>(*a) - unit;
    }
}

std::int32_t String::compareAscii(const char16_t* a, const char* b, bool caseSensitive)
{
    static const char16_t emptyWide = 0;
    a = a ? a : &emptyWide;
    b = b ? b : "";
    for (;; ++a, ++b) {
        // A unit beyond ASCII ranks above whatever b holds. Leaving here also keeps the argument
        // of toupper within the range it accepts.
        if (*a >= 128)
            return 1;
        int wide = *a;
        int narrow = static_cast<unsigned char>(*b);
        if (!caseSensitive) {
            wide = std::toupper(wide);
            narrow = std::toupper(narrow);
        }
        if (wide != narrow)
            return wide - narrow;
        if (wide == 0)
            return 0;
    }
}

std::ptrdiff_t String::findNoCase(std::u16string_view haystack, std::u16string_view needle, std::size_t start)
{
    if (start > haystack.size())
        return -1;
    // An empty needle matches at start, even when start is the very end of the text.
    if (needle.empty())
        return static_cast<std::ptrdiff_t>(start);
    // The first test has made sure that this subtraction can't wrap.
    if (haystack.size() - start < needle.size())
        return -1;
    for (std::size_t at = start; at + needle.size() <= haystack.size(); ++at) {
        std::size_t k = 0;
        while (k < needle.size() &&
               ZV::Platform::toUpper(haystack[at + k]) == ZV::Platform::toUpper(needle[k]))
            ++k;
        if (k == needle.size())
            return static_cast<std::ptrdiff_t>(at);
    }
    return -1;
}

std::size_t String::matchLength(std::u16string_view other, std::size_t position, bool caseSensitive) const
{
    if (position >= size())
        return 0;
    // Compares only as far as both texts reach. The result is a count of equal units: "abcx" at
    // position 0 against "abd" gives 2.
    const std::size_t limit = std::min(other.size(), size() - position);
    std::size_t k = 0;
    for (; k < limit; ++k) {
        char16_t mine = (*this)[position + k];
        char16_t theirs = other[k];
        if (!caseSensitive) {
            mine = ZV::Platform::toUpper(mine);
            theirs = ZV::Platform::toUpper(theirs);
        }
        if (mine != theirs)
            break;
    }
    return k;
}

void String::replaceChar(char16_t from, char16_t to)
{
    std::replace(begin(), end(), from, to);
}

void String::replaceCharByString(char16_t unit, std::u16string_view replacement)
{
    // The search resumes behind the inserted text. If "a" is replaced by "aa", the new units are
    // not found again and the loop ends.
    for (std::size_t at = find(unit); at != npos; at = find(unit, at + replacement.size())) {
        erase(at, 1);
        insert(at, replacement);
    }
}

void String::replaceAll(std::u16string_view from, std::u16string_view to)
{
    // An empty pattern would match at every position, so the loop below would not end.
    if (from.empty())
        return;
    for (std::size_t at = find(from); at != npos; at = find(from, at + to.size())) {
        erase(at, from.size());
        insert(at, to);
    }
}

void String::trimLeft(char16_t unit, std::size_t position)
{
    // Only a run that begins exactly at position is removed; the text before it stays.
    if (position >= size() || (*this)[position] != unit)
        return;
    std::size_t end = position;
    while (end < size() && (*this)[end] == unit)
        ++end;
    erase(position, end - position);
}

void String::trimRight(char16_t unit)
{
    std::size_t end = size();
    // The first unit is kept even when it matches, so "///" becomes "/".
    while (end > 1 && (*this)[end - 1] == unit)
        --end;
    erase(end);
}

void String::trim(std::u16string_view units, bool left, bool right)
{
    if (empty() || units.empty() || (!left && !right))
        return;
    const auto inSet = [&](char16_t u) { return units.find(u) != std::u16string_view::npos; };
    if (left) {
        std::size_t first = 0;
        while (first < size() && inSet((*this)[first]))
            ++first;
        // The front is erased before the end is measured, so the right side works on the new size.
        // A text made up only of units from the set becomes empty.
        erase(0, first);
    }
    if (right) {
        std::size_t end = size();
        while (end > 0 && inSet((*this)[end - 1]))
            --end;
        erase(end);
    }
}

void String::trimWhitespace(bool lineBreaks, bool tabs, bool left, bool right)
{
    if (!left && !right)
        return;
    std::u16string units = u" ";
    if (lineBreaks)
        units += u"\n\f\r\x1C\x1D\x1E\x1F";
    if (tabs)
        units += u"\t\v";
    trim(units, left, right);
}

void String::appendHex(std::uint32_t value, std::uint32_t minimumDigits)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    char16_t buffer[8];
    std::size_t count = 0;
    // Digits come out lowest first and are pushed back in reverse. The loop runs at least once, so
    // 0 yields "0". The value 0x2F with four minimum digits appends "002F".
    do {
        buffer[count++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (std::uint32_t pad = static_cast<std::uint32_t>(count); pad < minimumDigits; ++pad)
        push_back(u'0');
    while (count != 0)
        push_back(buffer[--count]);
}

std::size_t String::copyBounded(char16_t* destination, const char16_t* source, std::size_t capacity)
{
    if (!destination || capacity == 0)
        return 0;
    // The source is read for at most capacity units, so it needs no terminator within that length.
    std::size_t length = 0;
    if (source)
        while (length < capacity && source[length] != 0)
            ++length;
    std::size_t kept = length;
    // One place is reserved for the terminator: with capacity 4, "abcdef" measures 4 and keeps 3
    // units.
    if (kept > capacity - 1) {
        kept = capacity - 1;
        // Cutting right after a high surrogate would leave half a character, so that unit is
        // dropped too.
        if (kept != 0 && isHighSurrogate(source[kept - 1]))
            --kept;
    }
    std::copy(source, source + kept, destination);
    destination[kept] = 0;
    return kept;
}

std::ptrdiff_t String::nextToken(std::u16string_view delimiters, String& token, std::size_t position,
                                 bool skipEmpty) const
{
    token.clear();
    for (;;) {
        // The end of the text gives -1 with an empty token, also when a delimiter was the last
        // unit.
        if (position >= size())
            return -1;
        const std::size_t delimiter = find_first_of(delimiters.data(), position, delimiters.size());
        const std::size_t end = delimiter == npos ? size() : delimiter;
        if (end > position) {
            token.assign(*this, position, end - position);
            // Returns the index of the delimiter itself, so the caller resumes one after it. The
            // last token comes together with -1, so it must be used before the loop is left: "a,b"
            // gives "a" with 1, then "b" with -1.
            return delimiter == npos ? -1 : static_cast<std::ptrdiff_t>(delimiter);
        }
        // A delimiter stands right at position here, so its index is valid. In "a,,b" from
        // position 2 this returns 2 with an empty token; with skipEmpty the search moves on and
        // finds "b".
        if (!skipEmpty)
            return static_cast<std::ptrdiff_t>(delimiter);
        position = delimiter + 1;
    }
}

std::ptrdiff_t String::parseDecimalInt(std::u16string_view text, std::int32_t& value, std::size_t start)
{
    std::uint64_t magnitude = 0;
    bool negative = false;
    // The larger negative limit admits "-2147483648". The magnitude is then negated in 64 bits,
    // because 2147483648 does not fit the signed 32-bit type. On failure value keeps its old
    // content.
    const std::ptrdiff_t end = parseNumber(text, start, 10, true, 0x7FFFFFFF, 0x80000000u, magnitude, negative);
    if (end >= 0)
        value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                         : static_cast<std::int32_t>(magnitude);
    return end;
}

std::ptrdiff_t String::parseDecimalUInt(std::u16string_view text, std::uint32_t& value, std::size_t start)
{
    std::uint64_t magnitude = 0;
    bool negative = false;
    // A minus sign is refused before the limits are used, so the zero given for negative numbers
    // has no effect; "-1" fails instead of wrapping.
    const std::ptrdiff_t end = parseNumber(text, start, 10, false, 0xFFFFFFFFu, 0, magnitude, negative);
    if (end >= 0)
        value = static_cast<std::uint32_t>(magnitude);
    return end;
}

std::ptrdiff_t String::parseDecimalUInt64(std::u16string_view text, std::uint64_t& value, std::size_t start)
{
    std::uint64_t magnitude = 0;
    bool negative = false;
    const std::ptrdiff_t end = parseNumber(text, start, 10, false, std::numeric_limits<std::uint64_t>::max(), 0,
                                           magnitude, negative);
    if (end >= 0)
        value = magnitude;
    return end;
}

std::ptrdiff_t String::parseHexUInt(std::u16string_view text, std::uint32_t& value, std::size_t start)
{
    std::uint64_t magnitude = 0;
    bool negative = false;
    // The prefix is optional: "0x1F" and "1F" both give 31, returning 4 and 2.
    const std::ptrdiff_t end = parseNumber(text, start, 16, false, 0xFFFFFFFFu, 0, magnitude, negative);
    if (end >= 0)
        value = static_cast<std::uint32_t>(magnitude);
    return end;
}

} // namespace ZV::GP
