/*
 * Checks the conversions between text and numbers and between text and Base64, mainly at their
 * edges: range limits, trailing characters, text outside ASCII, long input and malformed input.
 */
#include "XML/Text_XML.h"

#include "XmlSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace ZV::XML;

// Reading stops at the first character that does not fit, so 3.9 gives 3 and 0x1F gives 0, as only
// decimal is read. One character outside ASCII spoils the whole text: a 7 followed by U+00E9 gives
// 0, not 7.
TEST(Text, NumbersReadFromTheStartOfTheText)
{
    const struct {
        const char16_t* text;
        std::int32_t value;
    } cases[] = {
        {u"12abc", 12},  {u"abc", 0},     {u"", 0},         {u"  42", 42},
        {u"-17", -17},   {u"+5", 5},      {u"0x1F", 0},     {u"2147483647", INT_MAX},
        {u"3.9", 3},     {u"\u00e97", 0}, {u"7\u00e9", 0},  {u"-2147483648", INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::u16string(c.text).size());
        EXPECT_EQ(textToInt(c.text), c.value);
    }
    EXPECT_EQ(textToUInt(u"4294967295"), 4294967295u);
    EXPECT_EQ(textToUInt(u"12abc"), 12u);
    EXPECT_EQ(textToUInt(u"x"), 0u);
}

TEST(Text, NumbersWrittenWithoutGrouping)
{
    EXPECT_EQ(intToText(0), u"0");
    EXPECT_EQ(intToText(-1234567), u"-1234567");
    EXPECT_EQ(intToText(INT_MIN), u"-2147483648");
    EXPECT_EQ(uintToText(4294967295u), u"4294967295");
    // Writing and reading back must return the same value, including both ends of the range.
    for (std::int32_t v : {INT_MIN, -1, 0, 1, 1000000, INT_MAX})
        EXPECT_EQ(textToInt(intToText(v)), v);
}

TEST(Text, Base64KnownValuesOnOneLine)
{
    const struct {
        const char* bytes;
        const char16_t* text;
    } cases[] = {
        {"", u""}, {"f", u"Zg=="}, {"fo", u"Zm8="}, {"foo", u"Zm9v"}, {"foobar", u"Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        const std::string in = c.bytes;
        EXPECT_EQ(base64Encode(reinterpret_cast<const std::uint8_t*>(in.data()), std::uint32_t(in.size())), c.text);
        // Starts with two stray bytes, so the comparison also shows that decoding replaces the old
        // content.
        std::vector<std::uint8_t> out{9, 9};
        base64Decode(c.text, out);
        EXPECT_EQ(std::string(out.begin(), out.end()), in);
    }

    // The coder breaks lines after 76 characters (57 bytes): the result is
    // still one line.
    std::vector<std::uint8_t> many(200);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<std::uint8_t>(i * 31);
    const std::u16string text = base64Encode(many.data(), std::uint32_t(many.size()));
    // Each started group of three bytes gives four characters: for 200 bytes that is 202 / 3 = 67
    // groups and 268 characters, long enough for several line breaks.
    EXPECT_EQ(text.size(), (many.size() + 2) / 3 * 4);
    EXPECT_EQ(text.find(u'\n'), std::u16string::npos);
    std::vector<std::uint8_t> back;
    base64Decode(text, back);
    EXPECT_EQ(back, many);
}

TEST(Text, InvalidBase64DecodesToNothing)
{
    // Wrong padding, a single character, a foreign character, padding alone, text after the
    // padding, and letters outside ASCII.
    for (const char16_t* bad : {u"Zg=", u"Z", u"Zm9v!", u"====", u"Zg==Zg==x", u"\u0141\u0141\u0141\u0141"}) {
        SCOPED_TRACE(std::u16string(bad).size());
        // The old bytes must be gone even though decoding fails.
        std::vector<std::uint8_t> out{1, 2, 3};
        base64Decode(bad, out);
        EXPECT_TRUE(out.empty());
    }
    // Line breaks and blanks inside are allowed.
    std::vector<std::uint8_t> out;
    base64Decode(u"Zm9v\nYmFy", out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "foobar");
}
