/*
 * Fixes the behaviour of the UTF-16 string class through tables of inputs and expected results.
 * The first part converts between UTF-16 and narrow encodings chosen by a number, and back. The
 * rest covers number parsing, bounded copying, comparison, case, searching, editing in place and
 * splitting into tokens. Conversions, parsers and comparisons are static and take their input as
 * arguments, while the editing calls change the string they are called on. Many rows sit right at
 * a limit, so a changed expectation usually means changed behaviour for callers.
 */
#include "System/String_GP.h"

#include <gtest/gtest.h>

#include <cstring>

using ZV::GP::String;

namespace {

// Turns bytes into text such as "80 E9 ", so that a failed comparison stays readable in any
// encoding. The loop variable is unsigned because a negative char would be widened and no longer
// print as two digits. The buffer holds two digits, a blank and the terminator.
std::string hex(const std::string& bytes)
{
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

} // namespace

// A conversion from UTF-16 to bytes. The flag tells whether a character had no counterpart and was
// replaced by the default one.
struct NarrowCase {
    const char* name;
    std::u16string wide;
    std::int32_t encoding;
    std::string narrow;
    bool usedDefault;
};

class StringToNarrow : public testing::TestWithParam<NarrowCase> {};

TEST_P(StringToNarrow, ConvertsAndReportsTheDefaultCharacter)
{
    const NarrowCase& c = GetParam();
    bool usedDefault = !c.usedDefault; // must be overwritten
    EXPECT_EQ(hex(String::toNarrow(c.wide, c.encoding, &usedDefault)), hex(c.narrow));
    EXPECT_EQ(usedDefault, c.usedDefault);
}

// As the rows show, selectors 0, 1 and 3 give code page 1252, 2 gives Mac Roman, 5 gives UTF-7,
// and 4, 6 and 9 give UTF-8. A surrogate pair missing from the code page yields one question mark,
// not two. A lone surrogate in UTF-8 becomes the replacement character EF BF BD without setting
// the flag. For UTF-7, 0x00E9 splits into the six-bit groups 0, 14 and 36, which are the letters
// A, O and k.
INSTANTIATE_TEST_SUITE_P(
    Table, StringToNarrow,
    testing::Values(
        NarrowCase{"Cp1252Euro", u"\u20AC\u00E9", 0, "\x80\xE9", false},
        NarrowCase{"Cp1252Missing", u"a\u4E00b", 0, "a?b", true},
        NarrowCase{"AnsiIs1252", u"\u00FC", 1, "\xFC", false},
        NarrowCase{"Selector3Is1252", u"\u2122", 3, "\x99", false},
        NarrowCase{"Cp1252PairIsOneDefault", u"\U0001F600!", 0, "?!", true},
        NarrowCase{"MacRoman", u"\u00E9\u2020", 2, "\x8E\xA0", false},
        NarrowCase{"MacMissing", u"\u4E00", 2, "?", true},
        NarrowCase{"Utf8", u"a\u4E00", 6, "a\xE4\xB8\x80", false},
        NarrowCase{"Utf8FromSelector4", u"\u00E9", 4, "\xC3\xA9", false},
        NarrowCase{"Utf8Pair", u"\U0001F600", 9, "\xF0\x9F\x98\x80", false},
        NarrowCase{"Utf8LoneSurrogate", std::u16string(1, char16_t(0xD800)), 6, "\xEF\xBF\xBD", false},
        NarrowCase{"Utf7PercentStaysPlain", u"100%", 5, "100%", false},
        NarrowCase{"Utf7PercentsAndText", u"%a%", 5, "%a%", false},
        NarrowCase{"Utf7NonAscii", u"\u00E9", 5, "+AOk-", false},
        NarrowCase{"StopsAtTerminator", std::u16string(u"ab\0cd", 5), 0, "ab", false},
        NarrowCase{"Empty", u"", 0, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(String, ToNarrowWithoutFlag)
{
    // The flag may be left out; the default character is still put in.
    EXPECT_EQ(String::toNarrow(u"x\u4E00", 0), "x?");
    EXPECT_EQ(String::toUtf8(u"\u00E9"), "\xC3\xA9");
}

struct WideCase {
    const char* name;
    std::string narrow;
    std::int32_t encoding;
    std::u16string wide;
};

class StringToWide : public testing::TestWithParam<WideCase> {};

TEST_P(StringToWide, Converts)
{
    const WideCase& c = GetParam();
    // The length is passed explicitly, so an embedded terminator reaches the converter, which must
    // stop there by itself: five bytes "ab\0cd" give two units.
    EXPECT_EQ(String::toWide(c.narrow.data(), static_cast<std::ptrdiff_t>(c.narrow.size()), c.encoding), c.wide);
}

// Selector 4 decodes percent escapes first and then reads the bytes as UTF-8, so %C3%a9 becomes
// one character. Malformed or cut-off escapes such as %zz and %4 stay as text. Broken UTF-8 turns
// into U+FFFD: the five overlong bytes give three of them, while the three bytes of an encoded
// surrogate give one. The literal "a\xFF" "b" is split because the hexadecimal escape would
// otherwise swallow the b.
INSTANTIATE_TEST_SUITE_P(
    Table, StringToWide,
    testing::Values(
        WideCase{"PercentEscapes", "a%20b%zz%4", 4, u"a b%zz%4"},
        WideCase{"PercentUtf8", "%C3%a9", 4, u"\u00E9"},
        WideCase{"PercentAtEnd", "x%", 4, u"x%"},
        WideCase{"PercentEmpty", "", 4, u""},
        WideCase{"Cp1252", "\x80\xE9", 0, u"\u20AC\u00E9"},
        WideCase{"Cp1252Undefined", "\x81", 0, u"\u0081"},
        WideCase{"MacRoman", "\x8E", 2, u"\u00E9"},
        WideCase{"Utf7", "+AOk-x", 5, u"\u00E9x"},
        WideCase{"Utf8", "\xE4\xB8\x80\xF0\x9F\x98\x80", 6, u"\u4E00\U0001F600"},
        WideCase{"Utf8Invalid", "a\xFF" "b\xE4\xB8", 6, u"a\uFFFDb\uFFFD"},
        WideCase{"Utf8Overlong", "\xC0\xAF\xE0\x80\xAF", 6, u"\uFFFD\uFFFD\uFFFD"},
        WideCase{"Utf8Surrogate", "\xED\xA0\x80", 6, u"\uFFFD"},
        WideCase{"StopsAtTerminator", std::string("ab\0cd", 5), 0, u"ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(String, ToWideNeverReadsPastTheLength)
{
    // No terminator in the buffer: the length bounds the conversion.
    const char buffer[3] = {'x', 'y', 'z'};
    EXPECT_EQ(String::toWide(buffer, 2, 6), u"xy");
    EXPECT_EQ(String::toWide(buffer, 2, 0), u"xy");
    // A length of -1 means the text ends at its terminator. A null pointer gives an empty string
    // even with a positive length.
    EXPECT_EQ(String::toWide("abc", -1, 6), u"abc");
    EXPECT_EQ(String::toWide(nullptr, 3, 6), u"");
}

TEST(String, Utf8HelpersAndWidening)
{
    EXPECT_EQ(String::fromUtf8("\xC3\xA9t\xC3\xA9"), u"\u00E9t\u00E9");
    EXPECT_EQ(String::fromUtf8(std::string("ab\0cd", 5)), u"ab") << "up to the terminator";
    String s = u"x";
    // The length limits the input to the two bytes of one character, so the z's are left out.
    // Without a length the terminator decides, and null appends nothing.
    s.appendUtf8("\xC3\xA9zz", 2);
    s.appendUtf8("!");
    s.appendUtf8(nullptr);
    EXPECT_EQ(s, u"x\u00E9!");
    // Widening maps each byte to the unit of the same value and goes by the length, so it keeps an
    // embedded zero where the UTF-8 conversion stops.
    EXPECT_EQ(String::widen("a\xE9", 2), u"a\u00E9");
    EXPECT_EQ(String::widen(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));

    // The result is all or nothing: one unit beyond ASCII, or an embedded zero, empties the whole
    // result instead of being replaced.
    EXPECT_EQ(String::toAscii(u"Help 1"), "Help 1");
    EXPECT_EQ(String::toAscii(u"caf\u00E9"), "");
    EXPECT_EQ(String::toAscii(std::u16string(u"a\0b", 3)), "");
}

// The end is the index just after the last unit used, counted from the beginning of the text and
// not from the start position; -1 means that nothing was parsed.
struct ParseCase {
    const char* text;
    std::size_t start;
    char kind; // i signed, u unsigned, l unsigned 64, x hexadecimal
    std::ptrdiff_t end;
    std::uint64_t value;
};

TEST(String, ParsesNumbersAsTheTableSays)
{
    // Leading white space is skipped and trailing text ends the number: "abc 42xyz" from 3 skips
    // the blank, reads 42 and ends at 6. In "0xg" no digit follows the prefix, so just the 0
    // counts and the end is 1. Values out of range fail instead of being clamped: 2147483647 fits
    // a signed number and 3000000000 does not, though it fits an unsigned one. An unsigned number
    // takes no minus sign.
    const ParseCase cases[] = {
        {"abc 42xyz", 3, 'i', 6, 42},
        {"-5", 0, 'i', 2, static_cast<std::uint64_t>(-5)},
        {"+7", 0, 'i', 2, 7},
        {"1F", 0, 'x', 2, 31},
        {"0x1f!", 0, 'x', 4, 31},
        {"0xg", 0, 'x', 1, 0},
        {"ffffffff", 0, 'x', 8, 0xFFFFFFFF},
        {"100000000", 0, 'x', -1, 0},
        {"3000000000", 0, 'i', -1, 0},
        {"2147483647", 0, 'i', 10, 2147483647},
        {"-2147483648", 0, 'i', 11, static_cast<std::uint64_t>(-2147483648ll)},
        {"-2147483649", 0, 'i', -1, 0},
        {"3000000000", 0, 'u', 10, 3000000000u},
        {"4294967296", 0, 'u', -1, 0},
        {"-1", 0, 'u', -1, 0},
        {"18446744073709551615", 0, 'l', 20, 18446744073709551615ull},
        {"18446744073709551616", 0, 'l', -1, 0},
        {" \t\n12", 0, 'u', 5, 12},
        {"abc", 0, 'i', -1, 0},
        {"", 0, 'i', -1, 0},
        {"12", 5, 'i', -1, 0},
        {"-", 0, 'i', -1, 0},
    };
    for (const ParseCase& c : cases) {
        const String text = String::widen(c.text, std::strlen(c.text));
        std::ptrdiff_t end = 0;
        std::uint64_t value = 0;
        switch (c.kind) {
        case 'i': {
            std::int32_t v = 0;
            end = String::parseDecimalInt(text, v, c.start);
            value = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
            break;
        }
        case 'u': {
            std::uint32_t v = 0;
            end = String::parseDecimalUInt(text, v, c.start);
            value = v;
            break;
        }
        case 'l':
            end = String::parseDecimalUInt64(text, value, c.start);
            break;
        default: {
            std::uint32_t v = 0;
            end = String::parseHexUInt(text, v, c.start);
            value = v;
            break;
        }
        }
        EXPECT_EQ(end, c.end) << c.kind << " '" << c.text << "' from " << c.start;
        // After a failure the value carries no meaning for the table, so it is compared for
        // successful rows alone.
        if (c.end >= 0) {
            EXPECT_EQ(value, c.value) << c.kind << " '" << c.text << "'";
        }
    }
    // A failed parse must leave the caller's variable alone, so a default put there beforehand
    // survives.
    std::int32_t untouched = 99;
    EXPECT_EQ(String::parseDecimalInt(u"4\u00E92", untouched), -1) << "a unit beyond ASCII parses nothing";
    EXPECT_EQ(untouched, 99);
}

TEST(String, CopyBoundedNeverSplitsASurrogatePair)
{
    char16_t out[8];
    // The size counts the terminator: room for 6 units takes 5 of text. The result is the number
    // of units copied, without the terminator.
    EXPECT_EQ(String::copyBounded(out, u"0123456789", 6), 5u);
    EXPECT_EQ(std::u16string(out), u"01234");

    const std::u16string withPair = u"0123\U0001F600" u"789"; // units 4 and 5 are the pair
    // Five units would fit, but the fifth is the first half of the pair. The copy therefore stops
    // at 4 and drops the pair whole.
    EXPECT_EQ(String::copyBounded(out, withPair.c_str(), 6), 4u);
    EXPECT_EQ(std::u16string(out), u"0123");

    EXPECT_EQ(String::copyBounded(out, u"abc", 6), 3u);
    EXPECT_EQ(std::u16string(out), u"abc");
    EXPECT_EQ(String::copyBounded(out, u"", 6), 0u);
    EXPECT_EQ(out[0], 0);
    // Room for one unit holds just the terminator, so the output becomes an empty string.
    EXPECT_EQ(String::copyBounded(out, u"abc", 1), 0u);
    EXPECT_EQ(out[0], 0);
    out[0] = u'q';
    EXPECT_EQ(String::copyBounded(out, u"abc", 0), 0u);
    EXPECT_EQ(out[0], u'q') << "no room at all: nothing written";
}

TEST(String, Comparisons)
{
    EXPECT_EQ(String::compare(u"abc", u"abc"), 0);
    EXPECT_LT(String::compare(u"ab", u"abc"), 0);
    // The result is the difference between the first unequal units, not just a sign.
    EXPECT_EQ(String::compare(u"\uFFFF", u"a"), 0xFFFF - 'a') << "units compare unsigned";
    EXPECT_EQ(String::compareBounded(u"abcX", u"abcY", 3), 0);
    EXPECT_NE(String::compareBounded(u"abcX", u"abcY", 4), 0);
    EXPECT_EQ(String::compareNarrow(u"abc", "abc"), 0);
    EXPECT_GT(String::compareNarrow(u"abd", "abc"), 0);
    // The narrow side is compared as unsigned bytes; a sign-extended 0xE9 would not equal U+00E9.
    EXPECT_EQ(String::compareNarrow(u"\u00E9", "\xE9"), 0);

    EXPECT_EQ(String::compareAscii(u"Help", "HELP", false), 0);
    EXPECT_NE(String::compareAscii(u"Help", "HELP", true), 0);
    // Text with a unit beyond ASCII compares as 1, even against an empty string. Callers can test
    // for equality but should not sort by this result.
    EXPECT_EQ(String::compareAscii(u"caf\u00E9", "cafe", false), 1);
    EXPECT_EQ(String::compareAscii(u"\u00E9t\u00E9", "", true), 1);
    EXPECT_LT(String::compareAscii(u"ab", "abc", false), 0);

    // Here the result is -1, 0 or 1, and ignoring case also covers accented letters.
    EXPECT_EQ(String::compareLocale(u"abc", u"ABC", false), 0);
    EXPECT_NE(String::compareLocale(u"abc", u"ABC", true), 0);
    EXPECT_EQ(String::compareLocale(u"a", u"b", true), -1);
    EXPECT_EQ(String::compareLocale(u"b", u"a", false), 1);
    EXPECT_EQ(String::compareLocale(u"\u00E9t\u00E9", u"\u00C9T\u00C9", false), 0);
}

TEST(String, CaseAndSearch)
{
    // Case mapping works unit by unit: the sharp s has no single-unit capital here and stays, so
    // the length does not change.
    String s = u"Stra\u00DFe \u00E9t\u00E9 \u0434\u043E\u043C";
    s.toUpper();
    EXPECT_EQ(s, u"STRA\u00DFE \u00C9T\u00C9 \u0414\u041E\u041C");
    s.toLower();
    EXPECT_EQ(s, u"stra\u00DFe \u00E9t\u00E9 \u0434\u043E\u043C");

    String r = u"abcdef";
    // The arguments are start and count. A count beyond the end is cut to the text, and a start
    // beyond it changes nothing.
    r.toUpperRange(2, 2);
    EXPECT_EQ(r, u"abCDef");
    r.toUpperRange(4, 100);
    EXPECT_EQ(r, u"abCDEF");
    r.toUpperRange(7, 1);
    EXPECT_EQ(r, u"abCDEF");
    // The flag returns the capital form without changing the string. An index at the length gives
    // 0.
    EXPECT_EQ(r.charAt(0, true), u'A');
    EXPECT_EQ(r.charAt(0, false), u'a');
    EXPECT_EQ(r.charAt(6, false), 0);

    // The result counts from the beginning of the text, not from the start position. An empty
    // pattern is found right at the start position.
    EXPECT_EQ(String::findNoCase(u"xABCx", u"abc", 0), 1);
    EXPECT_EQ(String::findNoCase(u"xABCx", u"abc", 2), -1);
    EXPECT_EQ(String::findNoCase(u"xABCx", u"", 3), 3);
    EXPECT_EQ(String::findNoCase(u"ab", u"abc", 0), -1);

    const String hello = u"Hello";
    // Counts how many units match from the given position, stopping at the first difference or at
    // either end. "LOx" against "Hello" from 3 matches l and o, then the text runs out: 2.
    EXPECT_EQ(hello.matchLength(u"help", 0, true), 0u);
    EXPECT_EQ(hello.matchLength(u"help", 0, false), 3u);
    EXPECT_EQ(hello.matchLength(u"LOx", 3, false), 2u);
    EXPECT_EQ(hello.matchLength(u"o", 5, false), 0u);
}

struct EditCase {
    const char* name;
    std::u16string input;
    std::function<void(String&)> edit;
    std::u16string expected;
};

TEST(String, EditingTable)
{
    // Replaced text is not searched again: "aaaa" with aa to a gives "aa", and a to aa ends after
    // one pass. An empty search text changes nothing. Trimming one unit on the right keeps the
    // first unit even if it matches, while trimming by a set can empty the string. With both white
    // space flags off, the outer tab and line ends shield the blank inside. The second argument
    // for hexadecimal is a minimum width: 291 is 0x123 and keeps three digits although 2 are asked
    // for.
    const EditCase cases[] = {
        {"replaceChar", u"a.b.c", [](String& s) { s.replaceChar(u'.', u'/'); }, u"a/b/c"},
        {"replaceCharByString", u"a%b%", [](String& s) { s.replaceCharByString(u'%', u"%%"); }, u"a%%b%%"},
        {"replaceCharByEmpty", u"a%b%", [](String& s) { s.replaceCharByString(u'%', u""); }, u"ab"},
        {"replaceAllShrinks", u"aaaa", [](String& s) { s.replaceAll(u"aa", u"a"); }, u"aa"},
        {"replaceAllGrows", u"ab", [](String& s) { s.replaceAll(u"a", u"aa"); }, u"aab"},
        {"replaceAllErase", u"xaxbx", [](String& s) { s.replaceAll(u"x", u""); }, u"ab"},
        {"replaceAllEmptyFrom", u"ab", [](String& s) { s.replaceAll(u"", u"z"); }, u"ab"},
        {"trimLeft", u"  ab ", [](String& s) { s.trimLeft(u' '); }, u"ab "},
        {"trimLeftInside", u"a  b", [](String& s) { s.trimLeft(u' ', 1); }, u"ab"},
        {"trimLeftOtherUnit", u"ab", [](String& s) { s.trimLeft(u' ', 0); }, u"ab"},
        {"trimLeftPastEnd", u"ab", [](String& s) { s.trimLeft(u' ', 9); }, u"ab"},
        {"trimRightTwo", u"ab  ", [](String& s) { s.trimRight(u' '); }, u"ab"},
        {"trimRightKeepsFirst", u"   ", [](String& s) { s.trimRight(u' '); }, u" "},
        {"trimRightSingle", u" ", [](String& s) { s.trimRight(u' '); }, u" "},
        {"trimBoth", u" \t xy\t ", [](String& s) { s.trim(u" \t", true, true); }, u"xy"},
        {"trimAllGone", u"   ", [](String& s) { s.trim(u" \t", true, true); }, u""},
        {"trimRightOnly", u" x ", [](String& s) { s.trim(u" ", false, true); }, u" x"},
        {"trimEmptySet", u" x ", [](String& s) { s.trim(u"", true, true); }, u" x "},
        {"whitespaceBlanksOnly", u"\t x\r\n", [](String& s) { s.trimWhitespace(false, false, true, true); },
         u"\t x\r\n"},
        {"whitespaceAll", u"\t\v x\r\n\x1F", [](String& s) { s.trimWhitespace(true, true, true, true); }, u"x"},
        {"whitespaceNoSide", u" x ", [](String& s) { s.trimWhitespace(true, true, false, false); }, u" x "},
        {"hexPadded", u"", [](String& s) { s.appendHex(255, 4); }, u"00FF"},
        {"hexLonger", u"", [](String& s) { s.appendHex(291, 2); }, u"123"},
        {"hexZero", u"", [](String& s) { s.appendHex(0, 0); }, u"0"},
        {"hexMax", u"#", [](String& s) { s.appendHex(0xFFFFFFFF, 0); }, u"#FFFFFFFF"},
    };
    for (const EditCase& c : cases) {
        String s = c.input;
        c.edit(s);
        EXPECT_EQ(s, c.expected) << c.name;
    }
}

TEST(String, NextTokenSplitsLists)
{
    const String list = u"a,,b";
    // Old content shows that the token is replaced, not appended to, even when the new one is
    // empty.
    String token = u"stale";
    // Returns the index of the delimiter that ended the token, or -1 when the text ended it. The
    // last argument skips leading delimiters: from 2 in "a,,b" the token is empty without it and
    // "b" with it.
    EXPECT_EQ(list.nextToken(u",", token, 0, false), 1);
    EXPECT_EQ(token, u"a");
    EXPECT_EQ(list.nextToken(u",", token, 2, false), 2);
    EXPECT_EQ(token, u"");
    EXPECT_EQ(list.nextToken(u",", token, 2, true), -1);
    EXPECT_EQ(token, u"b");
    EXPECT_EQ(list.nextToken(u",", token, 4, true), -1);
    EXPECT_EQ(token, u"");

    // The usual caller loop.
    std::vector<std::u16string> parts;
    const String csv = u"x;y,,z,";
    // The delimiters that end the tokens are at 1, 3 and 6, so the calls start at 0, 2, 4 and 7.
    // The last one starts at the end of the text and gives an empty token and -1, which is why
    // empty tokens are filtered out.
    for (std::ptrdiff_t at = 0; at >= 0;) {
        at = csv.nextToken(u",;", token, static_cast<std::size_t>(at), true);
        if (!token.empty())
            parts.push_back(token);
        // Step over the delimiter just found. The -1 must stay as it is: raised to 0 it would
        // start the list again.
        if (at >= 0)
            ++at;
    }
    EXPECT_EQ(parts, (std::vector<std::u16string>{u"x", u"y", u"z"}));
}
