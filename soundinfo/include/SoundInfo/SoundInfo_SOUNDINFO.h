#pragma once
// ZV::SOUND::SoundInfo: the program's working record of one sound's metadata.
//
// Every metadata channel reads and writes this one flat record: the binary
// payload of a container's sound-info item (writeBinary/readBinary), the
// item's key/value view under keys that begin with "sound-info-"
// (writeProperties/readProperties), the conversions to and from the item's
// own record (SoundInfoItemData), the sound-info XML forms, and the preset
// database and browser, which store, load and edit records.
//
// The record is a plain value copied member by member; it does not interpret
// its attribute words or property keys. Sets and maps sort ordinally by
// UTF-16 code unit (a prefix first), and every stored form follows that
// order. Invariants kept by the operations and readers: no empty attribute
// word, every user-set key is also an attribute, no empty property key or
// value, and at most three bank-path entries when built by setBankPathItem or
// read into a cleared record.
//
// The binary payload, in the stream's byte order (little-endian in every
// container); a text is a u32 count of UTF-16 units and the units:
//
//   u32 payload version 2, u32 majorVersion, u32 minorVersion,
//   texts name, author, vendor, comment, icon,
//   u32 numInputs, numOutputs, tempoTenths, cpuUsage, memUsage, loadTime,
//   i32 deviceType,
//   u32 bank-path count (written 1), per bank path u32 n and n texts,
//   u32 n and n attribute words,
//   u32 n and n pairs (word, user-set text),
//   u32 n and n pairs (property key, value).
//
// A cleared record is 80 bytes. Only the first bank path is kept on reading,
// with at most three entries; the payload has no length of its own and ends
// with the item's frame.

#include "Sound/Result_SOUND.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ZV::GP {
class Stream;
}

namespace ZV::SOUND {

class ItemProperties;
class ReadContext;
class SoundInfoItemData;
class WriteContext;

class SoundInfo {
public:
    static constexpr uint32_t payloadVersion = 2;
    static constexpr uint32_t notGiven = 0xFFFFFFFF;

    SoundInfo() { clear(); }

    void clear();

    // False (and an empty out text) outside the list, a negative index
    // included.
    bool getBankPathItem(int32_t index, std::u16string& out) const;
    // Replaces an entry or appends one at the end, for indexes 0 to 2; false
    // for an empty value or an index above 2 or past the end.
    bool setBankPathItem(int32_t index, const std::u16string& value);

    // True when the word is new; an empty word is refused.
    bool addAttribute(const std::u16string& word);
    // Removes the word and its user-set text; true when either was there.
    bool removeAttribute(const std::u16string& word);
    // Adds the word and sets its user-set text (an empty text removes it);
    // true when anything changed.
    bool setAttributeUserSet(const std::u16string& word, const std::u16string& text);
    bool clearProperties();
    // addAttribute for every word of the range, in order.
    template <typename Iterator>
    void addAttributes(Iterator first, Iterator last)
    {
        for (; first != last; ++first)
            addAttribute(*first);
    }

    // Always result 0; stream failures show in the stream.
    Result writeBinary(GP::Stream& stream, WriteContext& context) const;
    // 6 for a payload version other than 2 (nothing else read), 8 when the
    // data ends inside the payload, else 0. Adds to the record without
    // clearing it; meant for a fresh record.
    Result readBinary(GP::Stream& stream, ReadContext& context);

    // Appends the "sound-info-" entries of the record.
    void writeProperties(ItemProperties& properties) const;
    // Sets the fields whose keys are present; absent keys keep the fields.
    void readProperties(const ItemProperties& properties);

    // The container's item record from this one: the legacy model is parsed
    // out of the attribute words and reserved property keys, plain words are
    // placed through the legacy vocabulary of the device type, and what
    // cannot be interpreted is kept verbatim. The record is cleared first.
    void toItemData(SoundInfoItemData& data) const;
    // This record from the item record (cleared first): the legacy model as
    // plain or escaped words, the sampler sound type as a content word and
    // the five scalars and two writer versions under reserved keys.
    void fromItemData(const SoundInfoItemData& data);

    bool operator==(const SoundInfo&) const = default;

    uint32_t majorVersion;
    uint32_t minorVersion;
    std::u16string name;
    std::u16string author;
    std::u16string vendor;
    std::u16string comment;
    std::u16string icon;
    uint32_t numInputs;
    uint32_t numOutputs;
    uint32_t tempoTenths;  // 1205 stands for 120.5
    uint32_t cpuUsage;
    uint32_t memUsage;
    uint32_t loadTime;
    int32_t deviceType;    // 0 none, 1 instrument, 2 effect
    std::vector<std::u16string> bankPath;
    std::set<std::u16string> attributes;
    std::map<std::u16string, std::u16string> attributeUserSet;
    std::map<std::u16string, std::u16string> properties;
};

} // namespace ZV::SOUND
