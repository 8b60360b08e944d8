#pragma once
// ZV::SND::SoundDocumentInfo: a sound's descriptive document, the record the
// sound-info XML is read into and written from.
//
// Two XML forms exist. The plain form has the root "soundinfo" (version
// 400; 321 and below are legacy, where "components" lists what later
// versions call modules):
//   soundinfo version=400
//     properties: name, vendor, author, comment, color, inputs, outputs
//     banks/bank*, components/component*, modules/module* (modules that are
//     not components), attributes/attribute*(value, user-set?)
// The document-header form has the root "ZV_DOC_HEADER" (doc_version 305
// written, below 307 read) and groups the metadata into commonAttr,
// TechnicalAttr and MusicalAttr; attribute values are sorted into the five
// musical elements by the version-1 value sets (initAttributeValueSets
// must have run), as lettered attributes A, B, C, ..., and values of no
// category go to a trailing second "info" element.
//
// read() tells the forms apart by the root's name; write() by a flag. Parsing
// goes through the XML wrapper, which refuses document type declarations, so
// no entity of a document is ever resolved or expanded.

#include "Sound/Result_SOUND.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ZV::GP {
class Stream;
}
namespace ZV::XML {
class Node;
}
namespace ZV::SOUND {
class SoundInfo;
}

namespace ZV::SND {

class SoundDocumentInfo {
public:
    using TextSet = std::set<std::u16string>;

    void clear();
    // Ignores an empty value; true when the value is new.
    bool addAttribute(const std::u16string& value);
    // Adds the value and sets its user-set text (an empty text leaves the
    // user sets alone); true when anything changed.
    bool addAttribute(const std::u16string& value, const std::u16string& userSet);
    bool removeAttribute(const std::u16string& value);

    // Header form (with the XML block header) when headerForm is set, else
    // the plain form without it.
    bool write(GP::Stream& stream, bool headerForm) const;
    // byteCount 0: an XML block with its header; otherwise that many bytes.
    // Clears the record first; a failed read leaves what was read so far.
    bool read(GP::Stream& stream, uint32_t byteCount);

    bool writePlain(GP::Stream& stream) const;
    bool fillPlainElement(XML::Node root) const;
    bool readPlainElement(XML::Node root);
    bool readBanks(XML::Node element);
    bool readModules(XML::Node element);
    bool readAttributes(XML::Node element);

    bool writeHeaderForm(GP::Stream& stream) const;
    bool readHeaderBody(XML::Node root);
    std::u16string firstBank() const;

    // Clears and fills the SoundInfo; the attribute set is brought to the
    // current vocabulary and the kind word becomes the device type. Result 7
    // when the upgrade fails.
    SOUND::Result toSoundInfo(SOUND::SoundInfo& info) const;
    // Overwrites the texts, counts, banks, attributes and user sets from the
    // SoundInfo; modules, components and color stay. Always 0.
    SOUND::Result fromSoundInfo(const SOUND::SoundInfo& info);

    bool operator==(const SoundDocumentInfo&) const = default;

    std::u16string name;
    std::u16string vendor;
    std::u16string author;
    std::u16string comment;
    std::u16string inputs;
    std::u16string outputs;
    std::u16string color;
    TextSet banks;
    TextSet modules;
    TextSet components;
    TextSet attributes;
    std::map<std::u16string, std::u16string> userSets;
    bool legacy = false;

private:
    bool readCommonAttr(XML::Node element);
    bool readTechnicalAttr(XML::Node element, bool& instrument);
    bool readPlugins(XML::Node element);
    bool readMusicalAttr(XML::Node element, bool instrument);
    bool readCategory(XML::Node& element, const char* name, const TextSet& values);
};

// The result of a failed vocabulary upgrade.
constexpr uint32_t kConversionFailed = 7;

// The attribute set brought to vocabulary version 3: retired values of the
// kind dropped, genre words dropped unless "Multitrack" is present, and the
// owning Type added for every sub-type.
SOUND::Result mapSubTypes(const SoundDocumentInfo::TextSet& in, SoundDocumentInfo::TextSet& out);
// toSoundInfo into a new record; none on failure.
SOUND::Result newSoundInfo(const SoundDocumentInfo& document, std::unique_ptr<SOUND::SoundInfo>& out);
// Converts the documents in order, appending to `out`; stops at the first
// failure, keeping the records made so far.
SOUND::Result convertDocuments(const std::vector<std::unique_ptr<SoundDocumentInfo>>& documents,
                               std::vector<std::unique_ptr<SOUND::SoundInfo>>& out);

// Appends "components" with one "component" per member; false, writing
// nothing, for an empty set.
bool writeComponents(XML::Node parent, const SoundDocumentInfo::TextSet& components);
// Reads a "components" element into the set, empty texts included.
bool readComponents(XML::Node element, SoundDocumentInfo::TextSet& components);

} // namespace ZV::SND
