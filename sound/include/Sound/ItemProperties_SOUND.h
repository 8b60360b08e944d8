#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ZV::SOUND {

// Ordered key/value list of wide texts in which items publish their fields.
// Appending never replaces; a lookup finds the first pair of a key.
class ItemProperties {
public:
    using Pair = std::pair<std::u16string, std::u16string>;

    void appendUInt(const std::u16string& key, uint32_t value);
    void appendUInt(const char* key, uint32_t value);
    void appendUInt64(const std::u16string& key, uint64_t value);
    void appendBool(const std::u16string& key, bool value);
    // Six significant digits, fixed or exponent form as printf's %g chooses.
    void appendFloat(const std::u16string& key, float value);
    void appendText(const std::u16string& key, const std::u16string& value);
    void appendText(const char* key, const std::u16string& value);

    // Exact, case-sensitive match of the byte-widened key; out is unchanged
    // when the key is absent.
    bool findText(const char* key, std::u16string& out) const;
    // True whenever the key is present; out is set only when its value is an
    // unsigned decimal number.
    bool findUInt(const char* key, uint32_t& out) const;

    const std::vector<Pair>& pairs() const { return pairs_; }
    size_t size() const { return pairs_.size(); }
    void clear() { pairs_.clear(); }

private:
    std::vector<Pair> pairs_;
};

// A narrow literal widened byte by byte.
std::u16string widenKey(const char* key);

} // namespace ZV::SOUND
