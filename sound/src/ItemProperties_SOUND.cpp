/*
 * Keeps an item's properties as an ordered list of key and value texts, with numbers and flags
 * turned into text on the way in and parsed on the way out. Appending does not look for an
 * existing key, and lookup scans from the front, so the earliest of several equal keys wins.
 */
#include "Sound/ItemProperties_SOUND.h"

#include <cstdio>

#include "Text_SOUND.h"

namespace ZV::SOUND {

namespace {

std::u16string widenAscii(const char* text)
{
    std::u16string out;
    for (; text && *text; ++text)
        out.push_back(char16_t(static_cast<unsigned char>(*text)));
    return out;
}

} // namespace

std::u16string widenKey(const char* key)
{
    return widenAscii(key);
}

void ItemProperties::appendUInt(const std::u16string& key, uint32_t value)
{
    pairs_.emplace_back(key, Text::decimal(value));
}

void ItemProperties::appendUInt(const char* key, uint32_t value)
{
    appendUInt(widenKey(key), value);
}

void ItemProperties::appendUInt64(const std::u16string& key, uint64_t value)
{
    pairs_.emplace_back(key, Text::decimal(value));
}

void ItemProperties::appendBool(const std::u16string& key, bool value)
{
    pairs_.emplace_back(key, value ? u"1" : u"0");
}

void ItemProperties::appendFloat(const std::u16string& key, float value)
{
    char buf[48];
    // %g keeps six significant digits, so 0.1234567 is stored as 0.123457.
    std::snprintf(buf, sizeof buf, "%g", double(value));
    pairs_.emplace_back(key, widenAscii(buf));
}

void ItemProperties::appendText(const std::u16string& key, const std::u16string& value)
{
    pairs_.emplace_back(key, value);
}

void ItemProperties::appendText(const char* key, const std::u16string& value)
{
    appendText(widenKey(key), value);
}

bool ItemProperties::findText(const char* key, std::u16string& out) const
{
    const std::u16string wide = widenKey(key);
    for (const Pair& p : pairs_) {
        if (p.first == wide) {
            out = p.second;
            return true;
        }
    }
    return false;
}

// The result says whether the key exists, not whether a number was found. Out changes only for a
// value that fits: " 42abc" gives 42, while "abc" and "4294967296" return true and leave it alone.
bool ItemProperties::findUInt(const char* key, uint32_t& out) const
{
    std::u16string text;
    if (!findText(key, text))
        return false;
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        value = value * 10 + uint64_t(text[i] - u'0');
        // Checked after each digit, so the 64-bit value cannot wrap however long the text is.
        if (value > 0xFFFFFFFFull)
            return true;
    }
    if (digits > 0)
        out = uint32_t(value);
    return true;
}

} // namespace ZV::SOUND
