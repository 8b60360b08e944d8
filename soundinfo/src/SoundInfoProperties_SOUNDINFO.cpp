// The key/value view of a sound-info item: entries under keys that begin
// with "sound-info-". Numbered series (bank-path entries, attributes,
// properties) count from 1 and end at the first gap.

#include "SoundInfo/SoundInfo_SOUNDINFO.h"

#include "Sound/ItemProperties_SOUND.h"

#include <string>

namespace ZV::SOUND {

namespace {

// The path number is fixed at 1 and only the item number varies, so the second entry goes under
// "sound-info-bank-path-1-item-2".
constexpr char bankPathKey[] = "sound-info-bank-path-1-item-";
constexpr char attributeKey[] = "sound-info-attribute-";
constexpr char userSetKey[] = "sound-info-attribute-user-set-";
constexpr char propertyKey[] = "sound-info-property-";

// For propertyKey, 2 and "-key" this gives "sound-info-property-2-key". Callers pass on the
// c_str() of a temporary, which lives only until the end of the full expression.
std::string numbered(const char* prefix, uint32_t n, const char* suffix = "")
{
    return prefix + std::to_string(n) + suffix;
}

struct NamedText {
    const char* key;
    std::u16string SoundInfo::*field;
};

struct NamedFigure {
    const char* key;
    uint32_t SoundInfo::*field;
};

// Writing and reading loop over the same tables, so a row added to one of them takes effect in
// both directions.
constexpr NamedFigure versionFields[] = {
    {"sound-info-major-version", &SoundInfo::majorVersion},
    {"sound-info-minor-version", &SoundInfo::minorVersion},
};

constexpr NamedText textFields[] = {
    {"sound-info-sound-name", &SoundInfo::name},
    {"sound-info-author", &SoundInfo::author},
    {"sound-info-vendor", &SoundInfo::vendor},
    {"sound-info-comment", &SoundInfo::comment},
    {"sound-info-icon", &SoundInfo::icon},
};

constexpr NamedFigure figureFields[] = {
    {"sound-info-tempo", &SoundInfo::tempoTenths},
    {"sound-info-cpu-usage", &SoundInfo::cpuUsage},
    {"sound-info-mem-usage", &SoundInfo::memUsage},
    {"sound-info-load-time", &SoundInfo::loadTime},
};

// Written as the empty text when not given.
constexpr NamedFigure channelFields[] = {
    {"sound-info-num-inputs", &SoundInfo::numInputs},
    {"sound-info-num-outputs", &SoundInfo::numOutputs},
};

} // namespace

void SoundInfo::writeProperties(ItemProperties& list) const
{
    list.appendUInt("sound-info-sound-info-version", payloadVersion);
    for (const NamedFigure& f : versionFields)
        list.appendUInt(f.key, this->*f.field);
    for (const NamedText& t : textFields)
        list.appendText(t.key, this->*t.field);
    for (const NamedFigure& f : figureFields)
        list.appendUInt(f.key, this->*f.field);
    for (const NamedFigure& f : channelFields) {
        // notGiven is a marker within the range of uint32_t, so it must be caught here or it would
        // be written as a real count.
        if (this->*f.field == notGiven)
            list.appendText(f.key, std::u16string());
        else
            list.appendUInt(f.key, this->*f.field);
    }

    uint32_t n = 1;
    for (const std::u16string& entry : bankPath)
        list.appendText(numbered(bankPathKey, n++).c_str(), entry);

    n = 1;
    for (const std::u16string& word : attributes) {
        list.appendText(numbered(attributeKey, n).c_str(), word);
        // The user-set text shares the number of its attribute, so this series may have gaps: with
        // three attributes and a text for the second only, just number 2 is written.
        if (const auto found = attributeUserSet.find(word); found != attributeUserSet.end())
            list.appendText(numbered(userSetKey, n).c_str(), found->second);
        ++n;
    }

    n = 1;
    for (const auto& [key, value] : properties) {
        list.appendText(numbered(propertyKey, n, "-key").c_str(), key);
        list.appendText(numbered(propertyKey, n, "-value").c_str(), value);
        ++n;
    }
}

// Nothing is cleared first: bank-path entries are appended to those present, while attributes and
// properties merge. Call clear() beforehand for a fresh item.
void SoundInfo::readProperties(const ItemProperties& list)
{
    std::u16string text;
    // The view's own version is not checked.
    for (const NamedFigure& f : versionFields)
        list.findUInt(f.key, this->*f.field);
    for (const NamedText& t : textFields)
        list.findText(t.key, this->*t.field);
    for (const NamedFigure& f : figureFields)
        list.findUInt(f.key, this->*f.field);
    for (const NamedFigure& f : channelFields) {
        // Empty text stands for a count that was not given. The number is then not looked up, and
        // the field keeps the value it had.
        if (list.findText(f.key, text) && !text.empty())
            list.findUInt(f.key, this->*f.field);
    }

    for (uint32_t n = 1; list.findText(numbered(bankPathKey, n).c_str(), text); ++n) {
        // At most three entries are taken per call, matching the limit in setBankPathItem. Later
        // ones are still looked up until the gap but dropped.
        if (n <= 3)
            bankPath.push_back(text);
    }

    for (uint32_t i = 1; list.findText(numbered(attributeKey, i).c_str(), text); ++i) {
        addAttribute(text);
        std::u16string userSet;
        // The lookup uses the attribute's own number, so a missing user-set text does not end the
        // loop. A text that is present but empty removes one stored earlier for the word.
        if (list.findText(numbered(userSetKey, i).c_str(), userSet))
            setAttributeUserSet(text, userSet);
    }

    std::u16string key;
    // A pair needs both halves: a key without a value ends the series just as a missing key does.
    // An empty key is passed over and counting goes on.
    for (uint32_t i = 1; list.findText(numbered(propertyKey, i, "-key").c_str(), key) &&
                         list.findText(numbered(propertyKey, i, "-value").c_str(), text);
         ++i) {
        if (key.empty())
            continue;
        // An empty value deletes, so with "a" = "x" as pair 1 and "a" = "" as pair 2, "a" is gone
        // at the end. Otherwise the later duplicate wins.
        if (text.empty())
            properties.erase(key);
        else
            properties[key] = text;
    }
}

} // namespace ZV::SOUND
