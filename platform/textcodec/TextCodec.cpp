/*
 * Converts text between UTF-16 and a code page through iconv, and maps case and collates through C
 * library locales. Both conversions loop around Converter::run, which stops at input it cannot
 * convert; the caller then writes a substitute, steps over the bad input and resumes with the same
 * handle. Case mapping works on single units, and compareLocale reuses it through toUtf32 before
 * collating. The two locale handles are created on first use and then shared by all callers.
 */
#include "textcodec/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <iconv.h>
#include <locale.h>
#include <vector>
#include <wchar.h>
#include <wctype.h>

namespace ZV::Platform {

namespace {

const char* iconvName(CodePage page)
{
    switch (page) {
    case CodePage::Windows1252: return "CP1252";
    case CodePage::MacRoman: return "MACINTOSH";
    case CodePage::Utf7: return "UTF-7";
    }
    // Reached only by a value that matches none of the enumerators.
    return "CP1252";
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Owns one iconv handle; copying is deleted because two owners would close it twice. The handle
// keeps the shift state between calls of run, so a conversion can go on after a skipped character.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open reports failure as -1 cast to the handle type, so a null test would not detect
    // it.
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as possible; returns false with errno set at a byte
    // sequence that cannot be converted.
    bool run(const char*& in, std::size_t& inLeft, std::string& out)
    {
        char buffer[1024];
        for (;;) {
            char* next = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t result = iconv(handle_, const_cast<char**>(&in), &inLeft, &next, &room);
            // Appended before the result is examined, because iconv may have written output before
            // it stopped; otherwise the text ahead of a full buffer or a bad character would be
            // lost.
            out.append(buffer, static_cast<std::size_t>(next - buffer));
            if (result != static_cast<std::size_t>(-1)) {
                if (inLeft == 0)
                    return true;
                continue;
            }
            // The buffer was full, and in and inLeft have already moved past what was converted.
            // An output of 3000 single bytes takes three rounds: 1024, 1024 and 952.
            if (errno == E2BIG)
                continue;
            return false;
        }
    }

    // Writes the shift sequence that ends the output (UTF-7 closes a run).
    void finish(std::string& out)
    {
        char buffer[64];
        char* next = buffer;
        std::size_t room = sizeof buffer;
        // With null input iconv only writes what returns the output to its initial state, so this
        // belongs after the last input.
        iconv(handle_, nullptr, nullptr, &next, &room);
        out.append(buffer, static_cast<std::size_t>(next - buffer));
    }

private:
    iconv_t handle_;
};

locale_t utf8Locale()
{
    // A static local is initialised once even when several threads arrive together, and the handle
    // is kept for the life of the program.
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

locale_t userCollation()
{
    static const locale_t locale = [] {
        locale_t base = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (!base)
            return utf8Locale();
        // On success newlocale takes over base, which must not be used or freed afterwards; on
        // failure base is untouched and still valid to return.
        locale_t l = newlocale(LC_COLLATE_MASK, "", base);
        if (l)
            return l;
        return base;
    }();
    return locale;
}

std::wstring toUtf32(std::u16string_view text, bool upper)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (isHigh(text[i]) && i + 1 < text.size() && isLow(text[i + 1])) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. Pairs are never upper-cased, since toUpper takes a single unit.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (upper) {
            c = toUpper(text[i]);
        }
        // wcscoll_l reads up to the first terminator, so nothing after a zero unit could take part
        // in the comparison.
        if (c == 0)
            break;
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

} // namespace

std::string fromUtf16(CodePage page, std::u16string_view text, bool* usedDefault)
{
    // Cleared before the early returns, so the caller's flag is defined on every path.
    if (usedDefault)
        *usedDefault = false;
    std::string out;
    if (text.empty())
        return out;

    // The units are written low byte first to match the UTF-16LE name given to iconv, whatever the
    // byte order of the machine.
    std::vector<char> bytes;
    bytes.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        // Only UTF-7 can carry a pair; a lone surrogate has no character.
        const bool pair = isHigh(u) && i + 1 < text.size() && isLow(text[i + 1]);
        // For the single-byte pages a lone surrogate stays as it is; iconv rejects it below and it
        // becomes '?'.
        if (page == CodePage::Utf7 && (isHigh(u) || isLow(u)) && !pair)
            u = 0xFFFD;
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
        if (pair) {
            bytes.push_back(static_cast<char>(text[i + 1] & 0xFF));
            bytes.push_back(static_cast<char>(text[i + 1] >> 8));
            ++i;
        }
    }

    Converter converter(iconvName(page), "UTF-16LE");
    if (!converter.ok())
        return out;
    const char* in = bytes.data();
    std::size_t left = bytes.size();
    while (!converter.run(in, left, out)) {
        // EILSEQ marks a character that cannot be converted, EINVAL an input that ends inside one,
        // such as a high surrogate in last place. Other errors end the loop with the text
        // converted so far.
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A character the code page lacks: the default character in its
        // place, one for a whole surrogate pair.
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(in[0]) |
                                                static_cast<unsigned char>(in[1]) << 8);
        // Each round drops at least one unit, so the loop ends. For Windows-1252, the units 0061
        // 4E2D 0062 give "a?b".
        std::size_t skip = 2;
        if (isHigh(unit) && left >= 4) {
            const auto next = static_cast<char16_t>(static_cast<unsigned char>(in[2]) |
                                                    static_cast<unsigned char>(in[3]) << 8);
            if (isLow(next))
                skip = 4;
        }
        out += '?';
        if (usedDefault)
            *usedDefault = true;
        in += std::min(skip, left);
        left -= std::min(skip, left);
        if (left == 0)
            break;
    }
    converter.finish(out);
    return out;
}

std::u16string toUtf16(CodePage page, std::string_view text)
{
    std::u16string out;
    if (text.empty())
        return out;
    Converter converter("UTF-16LE", iconvName(page));
    if (!converter.ok())
        return out;
    std::string bytes;
    const char* in = text.data();
    std::size_t left = text.size();
    while (!converter.run(in, left, bytes)) {
        if (errno != EILSEQ && errno != EINVAL)
            break;
        const auto byte = static_cast<unsigned char>(*in);
        // A byte 0x81 that Windows-1252 leaves undefined becomes the unit 0x0081, appended as the
        // bytes 81 00 to stay in step with iconv's little-endian output.
        const char16_t unit = page == CodePage::Utf7 ? char16_t(0xFFFD) : char16_t(byte);
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
        // Only one byte is skipped, so damaged input gives one substitute for each rejected byte
        // and conversion is retried right after it.
        ++in;
        --left;
        if (left == 0)
            break;
    }
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8));
    return out;
}

char16_t toUpper(char16_t unit)
{
    // ASCII is mapped without consulting the locale.
    if (unit < 0x80)
        return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
    if (isHigh(unit) || isLow(unit))
        return unit;
    const wint_t mapped = towupper_l(static_cast<wint_t>(unit), utf8Locale());
    // A mapping outside 16 bits would not fit the result, so the unit is returned unchanged.
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

char16_t toLower(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit;
    if (isHigh(unit) || isLow(unit))
        return unit;
    const wint_t mapped = towlower_l(static_cast<wint_t>(unit), utf8Locale());
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

int compareLocale(std::u16string_view a, std::u16string_view b, bool caseSensitive)
{
    const std::wstring wa = toUtf32(a, !caseSensitive);
    const std::wstring wb = toUtf32(b, !caseSensitive);
    const int result = wcscoll_l(wa.c_str(), wb.c_str(), userCollation());
    // wcscoll_l promises only the sign of its result, which is reduced here to -1, 0 or 1.
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

} // namespace ZV::Platform
