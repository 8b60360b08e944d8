#pragma once
// Version values and product-number texts of the product engine's client
// interface. The sound container and the sound metadata store both in their
// records, so their text forms must read back to the same numbers.

#include <cstdint>
#include <string>

namespace ZV::GP { class Stream; }

namespace ZV::PA {

// A four-part version (major.minor.bugfix.build). hasBuild tells that a build
// number was given; it is not shown in the text forms.
struct VersionNumber {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t bugfix = 0;
    int32_t build = 0;
    bool hasBuild = false;

    VersionNumber() = default;
    VersionNumber(int32_t ma, int32_t mi, int32_t bf, int32_t bu, bool withBuild)
        : major(ma), minor(mi), bugfix(bf), build(bu), hasBuild(withBuild) {}

    // All four numbers as unsigned decimals joined by dots: "1.3.2.1362".
    std::u16string toString() const;
    // The first n numbers (1 to 4) in the same form: n = 3 gives "1.7.3".
    std::u16string toStringParts(int n) const;
    // Parses one to four dot-separated unsigned decimals into this value;
    // a fourth number sets the build and the flag. Parsing stops at the first
    // part that is not a number; the parts before it are kept.
    VersionNumber& fromString(const std::u16string& text);

    // Major, minor and bugfix compare as unsigned numbers; with those equal the
    // value is less only when both flags agree and its build is smaller.
    bool operator<(const VersionNumber& other) const;
    bool operator==(const VersionNumber& other) const = default;
};

// Product numbers as three lower-case hexadecimal digits ("%03x").
std::u16string snpidToString(uint32_t productNumber);
// The first three characters as a hexadecimal number; 0 when they are none.
uint32_t snpidFromString(const std::u16string& text);

// Stream forms of a product number (a wide string of its text). Both refuse a
// stream without an open storage in a good state, and one that was not opened
// for the direction asked.
bool writeProductNumber(uint32_t productNumber, GP::Stream& stream);
bool readProductNumber(uint32_t& productNumber, GP::Stream& stream);

} // namespace ZV::PA
