// Conversion between the flat SoundInfo and the container's SoundInfoItemData.
//
// The item record keeps the older attribute model (types with sub-types and
// values, modes, five scalars, two writer versions). In a SoundInfo that
// model travels as attribute words and property keys in a small escape
// language: every backslash of a part is doubled, and two-character prefixes
// mark structure:
//   "\:" T [ "\:" S [ "\:" V ] ]   legacy type, sub-type, value
//   "\." M                         legacy mode
//   "\@" name                      one of the seven reserved property keys
// Words the legacy vocabulary knows are written plain instead, and plain
// words read back are sorted into the model through the vocabulary of the
// sound's device type. What cannot be interpreted is kept verbatim.

#include "SoundInfo/SoundInfo_SOUNDINFO.h"

#include "Sound/SoundInfoItemData_SOUND.h"
#include "SoundInfo/LegacyAttributes_SOUNDINFO.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace ZV::SOUND {
namespace {

using namespace ZV::SOUNDCONVERTER;

// Each prefix must be exactly two characters long: startsWithPrefix compares two and skipPrefix
// steps over two.
const std::u16string kTypePrefix = u"\\:";
const std::u16string kModePrefix = u"\\.";
const std::u16string kReservedPrefix = u"\\@";

// Reserved property names, in the order fromItemData adds them.
enum class Reserved { DeviceTypeFlags, SoundType, Tempo, Color, Visib, WriterVersion, HighestWriterVersion };
// A new entry also needs a case in applyReserved and one in reservedText, in matching text
// formats.
const std::pair<Reserved, std::u16string> kReservedNames[] = {
    {Reserved::DeviceTypeFlags, u"devicetypeflags"},
    {Reserved::SoundType, u"soundtype"},
    {Reserved::Tempo, u"tempo"},
    {Reserved::Color, u"color"},
    {Reserved::Visib, u"visib"},
    {Reserved::WriterVersion, u"verl"},
    {Reserved::HighestWriterVersion, u"verm"},
};

// Sampler content types carried as sound types 5 to 9.
const std::u16string kSamplerPrefix = u"Sampra";
// The first marker found in a word decides. The types must stay in step with the word array in
// samplerContentWord.
const std::pair<uint32_t, std::u16string> kSamplerContent[] = {
    {5, u"Multi"}, {6, u"Bank"}, {7, u"Instrument"}, {8, u"Group"}, {9, u"Preset"},
};

// Doubling makes a single backslash free to mark structure: a\b becomes a\\b, and
// WordReader::readPart turns it back.
std::u16string escapeWord(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        out += c;
        if (c == u'\\')
            out += u'\\';
    }
    return out;
}

// Reads the escaped parts of a word back.
class WordReader {
public:
    // Keeps a reference to the text, so the string must outlive the reader; a temporary must not
    // be passed.
    explicit WordReader(const std::u16string& text) : text_(text), length_(static_cast<uint32_t>(text.size())) {}

    // Up to the end, a NUL, or a single backslash (where the position stays).
    std::u16string readPart()
    {
        std::u16string part;
        while (position_ < length_ && text_[position_] != 0) {
            if (text_[position_] == u'\\') {
                // For a\\b\:c the part is a\b and the position stays on the \: behind it. A lone
                // backslash at the very end also stops here, which leaves atEnd() false and lets
                // callers reject the word.
                if (peek(1) != u'\\')
                    break;
                part += u'\\';
                position_ += 2;
            } else {
                part += text_[position_++];
            }
        }
        return part;
    }

    bool atEnd() const { return position_ >= length_ || text_[position_] == 0; }
    char16_t peek(uint32_t ahead) const
    {
        // Beyond the end this gives 0, which matches no prefix, so callers may look ahead without
        // checking the length.
        return position_ + ahead < length_ ? text_[position_ + ahead] : char16_t(0);
    }
    bool startsWithPrefix(const std::u16string& prefix) const
    {
        return peek(0) == prefix[0] && peek(1) == prefix[1];
    }
    void skipPrefix() { position_ = std::min(position_ + 2, length_); }

private:
    const std::u16string& text_;
    uint32_t position_ = 0;
    uint32_t length_;
};

// "SampraBank" leaves "Bank" after the prefix and gives 6. A word with the prefix but no known
// marker gives no type and is handled like any other word.
std::optional<uint32_t> parseSamplerContentWord(const std::u16string& word)
{
    if (word.compare(0, kSamplerPrefix.size(), kSamplerPrefix) != 0)
        return std::nullopt;
    const std::u16string rest = word.substr(kSamplerPrefix.size());
    for (const auto& [type, marker] : kSamplerContent)
        if (rest.find(marker) != std::u16string::npos)
            return type;
    return std::nullopt;
}

const std::u16string* samplerContentWord(uint32_t soundType)
{
    static const std::u16string words[] = {u"SampraMulti", u"SampraBank", u"SampraInstrument", u"SampraGroup",
                                           u"SampraPreset"};
    // Sound type 7 picks words[2], "SampraInstrument". Types outside 5 to 9 have no word and give
    // a null pointer.
    return soundType >= 5 && soundType <= 9 ? &words[soundType - 5] : nullptr;
}

// Whole-text number parsers; false for an empty text, a stray character or
// a value out of range.
bool parseUnsigned(const std::u16string& text, unsigned base, uint64_t limit, uint64_t& out)
{
    if (text.empty())
        return false;
    uint64_t value = 0;
    for (char16_t c : text) {
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else
            return false;
        // Tested before multiplying, so the sum cannot pass the limit or wrap. With base 10, limit
        // 4294967295 and value 429496729, a digit 5 allows up to 429496729 and passes, while a
        // digit 6 allows 429496728 and fails.
        if (value > (limit - digit) / base)
            return false;
        value = value * base + digit;
    }
    // Written only on success; a rejected text leaves the caller's number alone.
    out = value;
    return true;
}

// A 32-bit field written as signed decimal: the unsigned form, or a minus
// sign and a magnitude up to 2^31 taken back to the same bit pattern, so
// values at or above 2^31 survive their own stored text.
bool parseField32(const std::u16string& text, uint32_t& out)
{
    uint64_t value = 0;
    if (!text.empty() && text[0] == u'-') {
        if (!parseUnsigned(text.substr(1), 10, uint64_t(1) << 31, value))
            return false;
        // Unsigned subtraction wraps in a defined way: "-1" gives 4294967295 and "-2147483648"
        // gives 2147483648.
        out = static_cast<uint32_t>(0u - static_cast<uint32_t>(value));
        return true;
    }
    if (!parseUnsigned(text, 10, std::numeric_limits<uint32_t>::max(), value))
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// Widens character by character, which is right for plain ASCII such as the digits passed here.
std::u16string ascii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string hexText(uint32_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // The loop runs at least once so that 0 becomes "0" and not an empty text, which parseUnsigned
    // would reject. Digits come out lowest first and are put in front: 31 gives F, then 1F.
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return ascii(text);
}

// Copies the bit pattern, not the number, so a tempo written as hex text returns exactly through
// bitsToFloat.
uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsToFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Bit 0 wins over bit 1: flags 3 and 5 give 1, flags 2 gives 2, flags 4 gives 0.
int32_t deviceTypeOfFlags(uint32_t flags)
{
    return (flags & 1) ? 1 : (flags & 2) ? 2 : 0;
}

// Sorts a SoundInfo into the item record. A parse method that returns false means the word or key
// was not understood, and run() then stores it verbatim. Both objects are held by reference and
// must outlive this one.
class ToItemData {
public:
    ToItemData(const SoundInfo& info, SoundInfoItemData& data) : info_(info), data_(data) {}

    void run()
    {
        data_.clear();
        data_.name = info_.name;
        data_.author = info_.author;
        data_.vendor = info_.vendor;
        data_.comment = info_.comment;
        data_.bankPath = info_.bankPath;
        auto& f = data_.figures;
        f.icon = info_.icon;
        f.deviceType = info_.deviceType;
        f.numInputs = info_.numInputs;
        f.numOutputs = info_.numOutputs;
        f.tempoTenths = info_.tempoTenths;
        f.cpuUsage = info_.cpuUsage;
        f.memUsage = info_.memUsage;
        f.loadTime = info_.loadTime;
        // Flags and tempo are first derived from the plain figures, and sound type and color start
        // at 0; the reserved properties may then refine them. Device types 1 and 2 are already the
        // matching flag bits. A tempo figure of 1200 gives about 120.
        data_.setDeviceTypeFlags(static_cast<uint32_t>(info_.deviceType));
        data_.setTempo(static_cast<float>(f.tempoTenths) * 0.1f);
        data_.soundType = 0;
        data_.color = 0;

        for (const auto& [key, value] : info_.properties)
            if (!parsePropertyKey(key, value))
                data_.properties.emplace(key, value);
        // Follows the properties on purpose of result: a sampler word found here replaces the
        // sound type taken from its reserved property.
        for (const auto& word : info_.attributes)
            if (!parseAttributeWord(word))
                data_.attributes.insert(word);
    }

private:
    // The plain device type, not data_.deviceTypeFlags, which can hold further bits. fromItemData
    // asks the vocabulary with the same number, so both directions agree on which words are plain.
    int32_t flags() const { return info_.deviceType; }

    bool parseAttributeWord(const std::u16string& word)
    {
        WordReader reader(word);
        if (reader.peek(0) == u'\\') {
            switch (reader.peek(1)) {
            case u'.': {
                reader.skipPrefix();
                const std::u16string mode = reader.readPart();
                // A mode is a single part; with more structure behind it, as in \.a\:b, nothing is
                // added and the word is kept verbatim.
                if (!reader.atEnd())
                    return false;
                data_.addMode(mode);
                return true;
            }
            case u':':
                reader.skipPrefix();
                return parseTypePath(reader);
            case u'\\':
                break;  // a plain word that starts with an escaped backslash
            default:
                return false;  // a lone backslash included
            }
        }
        // Reached by plain words and by those starting with a doubled backslash. A single
        // backslash further in, as in a\b, stops the reader early and the word is kept as it is.
        const std::u16string part = reader.readPart();
        if (!reader.atEnd())
            return false;
        // Both forms are needed: the unescaped part for the vocabulary, the word as stored for
        // keeping it verbatim.
        applyPlainWord(word, part);
        return true;
    }

    // The order of the tests decides for words known in several roles: type before sub-type before
    // mode. Sampler words are recognised with or without a device type.
    void applyPlainWord(const std::u16string& word, const std::u16string& part)
    {
        std::u16string type;
        if (isLegacyType(flags(), part))
            data_.addType(part);
        else if (isLegacySubType(flags(), part)) {
            // A sub-type for which the vocabulary names no type is dropped here.
            if (getLegacyTypeOfSubType(flags(), part, type))
                data_.addSubType(type, part);
        } else if (isLegacyMode(flags(), part))
            data_.addMode(part);
        else if (const auto soundType = parseSamplerContentWord(part))
            data_.soundType = *soundType;
        else if ((flags() & 3) == 0)
            // Without a device type no vocabulary can place the word; it is
            // kept as it stands rather than lost on the next save.
            data_.attributes.insert(word);
        // Otherwise a plain word outside the vocabulary is dropped.
    }

    // Expects the reader behind the first prefix. One part adds a type, two add a sub-type, three
    // a value. Where it returns false nothing has been added yet, so the word can be kept verbatim
    // without being stored twice.
    bool parseTypePath(WordReader& reader)
    {
        const std::u16string type = reader.readPart();
        if (reader.atEnd()) {
            data_.addType(type);
            return true;
        }
        if (!reader.startsWithPrefix(kTypePrefix))
            return false;
        reader.skipPrefix();
        const std::u16string subType = reader.readPart();
        if (reader.startsWithPrefix(kTypePrefix)) {
            reader.skipPrefix();
            const std::u16string value = reader.readPart();
            // The value is added only if its type and sub-type are already in the record, so their
            // words must have been handled earlier. Otherwise the word still counts as handled and
            // is dropped, not kept verbatim.
            if (data_.hasType(type) && data_.hasSubType(type, subType))
                data_.addSubTypeValue(type, subType, value);
            return true;
        }
        if (!reader.atEnd())
            return false;
        data_.addSubType(type, subType);
        return true;
    }

    // A key of the form \@name must match a reserved name in full. A plain key is unescaped into
    // tokenProperties. Anything else returns false, unknown reserved names included, and stays
    // verbatim in properties.
    bool parsePropertyKey(const std::u16string& key, const std::u16string& value)
    {
        WordReader reader(key);
        if (reader.peek(0) == u'\\') {
            if (reader.peek(1) == u'@') {
                reader.skipPrefix();
                const std::u16string name = reader.readPart();
                if (!reader.atEnd())
                    return false;
                for (const auto& [field, reservedName] : kReservedNames)
                    if (name == reservedName) {
                        applyReserved(field, value);
                        return true;
                    }
                return false;
            }
            if (reader.peek(1) != u'\\')
                return false;
        }
        const std::u16string part = reader.readPart();
        if (!reader.atEnd())
            return false;
        data_.tokenProperties.emplace(part, value);
        return true;
    }

    // Text that does not parse leaves the number set by run() in place, except for Visib, which
    // becomes 0.
    void applyReserved(Reserved field, const std::u16string& text)
    {
        uint64_t number = 0;
        uint32_t field32 = 0;
        switch (field) {
        case Reserved::DeviceTypeFlags:
            // Stored flags count only while they agree with the device type. For device type 1,
            // "5" has bit 0 set and is taken; "2" would mean type 2 and is ignored.
            if (parseUnsigned(text, 16, std::numeric_limits<uint32_t>::max(), number) &&
                deviceTypeOfFlags(static_cast<uint32_t>(number)) == info_.deviceType)
                data_.setDeviceTypeFlags(static_cast<uint32_t>(number));
            break;
        case Reserved::SoundType:
            if (parseField32(text, field32))
                data_.soundType = field32;
            break;
        case Reserved::Tempo:
            if (parseUnsigned(text, 16, std::numeric_limits<uint32_t>::max(), number)) {
                // The exact tempo survives while it agrees with the tenths
                // figure; when they disagree the figure wins.
                const float exact = bitsToFloat(static_cast<uint32_t>(number));
                const float tenths = static_cast<float>(data_.figures.tempoTenths);
                // With a figure of 1200, an exact tempo of 120.05 is 0.5 tenths away and is kept;
                // 121 is 10 tenths away, so the tempo becomes about 120 again.
                if (std::fabs(exact * 10.0f - tenths) >= 0.75f)
                    data_.setTempo(tenths * 0.1f);
                else
                    data_.setTempo(exact);
            }
            break;
        case Reserved::Color:
            if (parseField32(text, field32))
                data_.color = field32;
            break;
        case Reserved::Visib:
            // Reset first, so an unreadable text ends as 0.
            data_.visib = 0;
            if (parseUnsigned(text, 10, std::numeric_limits<uint64_t>::max(), number))
                data_.visib = number;
            break;
        case Reserved::WriterVersion:
            data_.writerVersion.fromString(text);
            break;
        case Reserved::HighestWriterVersion:
            data_.highestWriterVersion.fromString(text);
            break;
        }
    }

    const SoundInfo& info_;
    SoundInfoItemData& data_;
};

// Counterpart of applyReserved, and the formats must match: hex for flags and tempo, signed
// decimal for sound type and color, unsigned decimal for Visib.
std::u16string reservedText(Reserved field, const SoundInfoItemData& data)
{
    switch (field) {
    case Reserved::DeviceTypeFlags:
        return hexText(data.deviceTypeFlags);
    case Reserved::SoundType:
        // The signed cast turns 4294967295 into "-1", which parseField32 takes back to the same
        // bits.
        return ascii(std::to_string(static_cast<int32_t>(data.soundType)));
    case Reserved::Tempo:
        // Writes the bits of the float, so no digits are lost to decimal rounding: 120.0 becomes
        // 42F00000.
        return hexText(floatBits(data.tempo));
    case Reserved::Color:
        return ascii(std::to_string(static_cast<int32_t>(data.color)));
    case Reserved::Visib:
        return ascii(std::to_string(data.visib));
    case Reserved::WriterVersion:
        return data.writerVersion.toStringParts(3);
    case Reserved::HighestWriterVersion:
        return data.highestWriterVersion.toStringParts(3);
    }
    return {};
}

} // namespace

void SoundInfo::toItemData(SoundInfoItemData& data) const
{
    ToItemData(*this, data).run();
}

// Turns the record back into words and keys that toItemData can sort again. The flat fields are
// copied first because deviceType selects the vocabulary used for the words below.
void SoundInfo::fromItemData(const SoundInfoItemData& data)
{
    clear();
    name = data.name;
    author = data.author;
    vendor = data.vendor;
    comment = data.comment;
    bankPath = data.bankPath;
    const auto& f = data.figures;
    icon = f.icon;
    majorVersion = f.majorVersion;
    minorVersion = f.minorVersion;
    deviceType = f.deviceType;
    numInputs = f.numInputs;
    numOutputs = f.numOutputs;
    tempoTenths = f.tempoTenths;
    cpuUsage = f.cpuUsage;
    memUsage = f.memUsage;
    loadTime = f.loadTime;

    const int32_t flags = deviceType;
    for (const auto& [type, subTypes] : data.legacyTypes) {
        const bool plainType = isLegacyType(flags, type);
        // Built for plain types too, because escaped sub-types and all values below are written as
        // full paths.
        const std::u16string typePath = kTypePrefix + escapeWord(type);
        attributes.insert(plainType ? type : typePath);
        for (const auto& [subType, values] : subTypes) {
            const std::u16string subTypePath = typePath + kTypePrefix + escapeWord(subType);
            // A sub-type is written plain only under a plain type. On reading, a plain sub-type is
            // filed under the type the vocabulary names, which would lose an unknown owner.
            attributes.insert(plainType && isLegacySubType(flags, subType) ? subType : subTypePath);
            // Values have no plain form and carry the whole path, for example \:T\:S\:V.
            for (const auto& value : values)
                attributes.insert(subTypePath + kTypePrefix + escapeWord(value));
        }
    }
    for (const auto& mode : data.legacyModes)
        attributes.insert(isLegacyMode(flags, mode) ? mode : kModePrefix + escapeWord(mode));
    // These words were kept verbatim and go back unescaped; escaping them would double their
    // backslashes on each round trip.
    attributes.insert(data.attributes.begin(), data.attributes.end());
    if (const std::u16string* word = samplerContentWord(data.soundType))
        attributes.insert(*word);

    // Escaping turns a token key that begins with \@ into \\@, so it cannot be mistaken for a
    // reserved key.
    for (const auto& [key, value] : data.tokenProperties)
        properties.emplace(escapeWord(key), value);
    for (const auto& [key, value] : data.properties)
        properties.emplace(key, value);
    // All seven reserved keys are offered, zero values included. emplace does not overwrite, so a
    // key already present from the loops above keeps its value.
    for (const auto& [field, reservedName] : kReservedNames)
        properties.emplace(kReservedPrefix + reservedName, reservedText(field, data));
}

} // namespace ZV::SOUND
