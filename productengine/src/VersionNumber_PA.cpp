// Version values: text forms and ordering; product numbers as text and in
// streams.

#include "PA/VersionNumber_PA.h"

#include "System/Storage_GP.h"
#include "System/Stream_GP.h"

namespace ZV::PA {

namespace {

// Turns version values into dotted decimal text and back, orders them, and converts product
// numbers to and from hex text. Version parts are held as int32_t but printed and compared as
// unsigned, so -1 counts as 4294967295. The stream functions check the storage through usable
// first and then exchange the same hex text that the string functions handle.
void appendUnsigned(std::u16string& out, uint32_t value)
{
    char buf[16];
    int n = 0;
    // Digits come out lowest first, so 120 fills buf with 0, 2, 1 and the second loop reverses
    // them; the do-while makes zero print as one digit.
    do {
        buf[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        out.push_back(char16_t(buf[--n]));
}

// Reads an unsigned decimal at pos; false when no digit is there or the value
// does not fit 32 bits.
bool parseUnsigned(const std::u16string& text, size_t& pos, uint32_t& out)
{
    uint64_t value = 0;
    size_t start = pos;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        value = value * 10 + uint64_t(text[pos] - u'0');
        // Checked after each digit, so value is below 2^32 before the next multiplication and the
        // 64-bit sum cannot wrap.
        if (value > 0xFFFFFFFFull)
            return false;
        ++pos;
    }
    if (pos == start)
        return false;
    out = uint32_t(value);
    return true;
}

} // namespace

std::u16string VersionNumber::toString() const
{
    return toStringParts(4);
}

std::u16string VersionNumber::toStringParts(int n) const
{
    const int32_t parts[4] = {major, minor, bugfix, build};
    // Clamping keeps the loop inside parts and gives at least the major number.
    if (n < 1)
        n = 1;
    if (n > 4)
        n = 4;
    std::u16string out;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out.push_back(u'.');
        appendUnsigned(out, uint32_t(parts[i]));
    }
    return out;
}

// Stops at the first missing dot or unreadable number without reporting it. Parts not reached keep
// their earlier values, so 1.7 changes only major and minor, and hasBuild is set only by a fourth
// number.
VersionNumber& VersionNumber::fromString(const std::u16string& text)
{
    int32_t* parts[4] = {&major, &minor, &bugfix, &build};
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != u'.')
                break;
            ++pos;
        }
        uint32_t value = 0;
        if (!parseUnsigned(text, pos, value))
            break;
        *parts[i] = int32_t(value);
        if (i == 3)
            hasBuild = true;
    }
    return *this;
}

bool VersionNumber::operator<(const VersionNumber& other) const
{
    if (uint32_t(major) != uint32_t(other.major))
        return uint32_t(major) < uint32_t(other.major);
    if (uint32_t(minor) != uint32_t(other.minor))
        return uint32_t(minor) < uint32_t(other.minor);
    if (uint32_t(bugfix) != uint32_t(other.bugfix))
        return uint32_t(bugfix) < uint32_t(other.bugfix);
    // Builds rank only when both hasBuild flags match; otherwise neither value is less than the
    // other.
    return hasBuild == other.hasBuild && uint32_t(build) < uint32_t(other.build);
}

std::u16string snpidToString(uint32_t productNumber)
{
    static const char16_t digits[] = u"0123456789abcdef";
    std::u16string out;
    do {
        out.insert(out.begin(), digits[productNumber & 0xF]);
        productNumber >>= 4;
    } while (productNumber != 0);
    // Pads 2a to 02a; numbers above 0xfff keep all their digits.
    while (out.size() < 3)
        out.insert(out.begin(), u'0');
    return out;
}

uint32_t snpidFromString(const std::u16string& text)
{
    uint32_t value = 0;
    // At most three characters count, and the first one that is not a hex digit ends the number:
    // 2g gives 2.
    for (size_t i = 0; i < text.size() && i < 3; ++i) {
        char16_t c = text[i];
        uint32_t d;
        if (c >= u'0' && c <= u'9')
            d = uint32_t(c - u'0');
        else if (c >= u'a' && c <= u'f')
            d = uint32_t(c - u'a' + 10);
        else if (c >= u'A' && c <= u'F')
            d = uint32_t(c - u'A' + 10);
        else
            return i == 0 ? 0 : value;
        value = value * 16 + d;
    }
    return value;
}

// --- product numbers in streams ------------------------------------------------

namespace {

bool usable(GP::Stream& stream, int32_t modeBit)
{
    GP::IStorage* storage = stream.getStorage();
    // The null test has to come first because the other calls go through the pointer.
    return storage && storage->isOpen() && storage->isGood() && (storage->mode() & modeBit) != 0;
}

} // namespace

bool writeProductNumber(uint32_t productNumber, GP::Stream& stream)
{
    if (!usable(stream, GP::IStorage::ModeWrite))
        return false;
    stream.writeWideString(snpidToString(productNumber));
    return true;
}

bool readProductNumber(uint32_t& productNumber, GP::Stream& stream)
{
    if (!usable(stream, GP::IStorage::ModeRead))
        return false;
    productNumber = snpidFromString(stream.readWideString());
    return true;
}

} // namespace ZV::PA
