/*
 * Keeps the editable state of a sound-info item consistent. The bank path grows without gaps to at
 * most three entries through its setter, and a word given user-set text is also put among the
 * attributes. The attribute methods return whether something changed.
 */
#include "SoundInfo/SoundInfo_SOUNDINFO.h"

namespace ZV::SOUND {

void SoundInfo::clear()
{
    // The defaults are version 1.0 and notGiven for the channel counts, which keeps an unknown
    // count apart from 0.
    majorVersion = 1;
    minorVersion = 0;
    name.clear();
    author.clear();
    vendor.clear();
    comment.clear();
    icon.clear();
    numInputs = notGiven;
    numOutputs = notGiven;
    tempoTenths = 0;
    cpuUsage = 0;
    memUsage = 0;
    loadTime = 0;
    deviceType = 0;
    bankPath.clear();
    attributes.clear();
    attributeUserSet.clear();
    properties.clear();
}

bool SoundInfo::getBankPathItem(int32_t index, std::u16string& out) const
{
    // A negative index wraps to a huge value, -1 to 4294967295, so one comparison covers both
    // ends.
    const uint32_t at = static_cast<uint32_t>(index);
    if (at >= bankPath.size()) {
        out.clear();
        return false;
    }
    out = bankPath[at];
    return true;
}

bool SoundInfo::setBankPathItem(int32_t index, const std::u16string& value)
{
    const uint32_t at = static_cast<uint32_t>(index);
    if (value.empty() || at > 2)
        return false;
    if (at < bankPath.size()) {
        bankPath[at] = value;
        return true;
    }
    // Only the next free place may be added: with one entry, index 1 appends and index 2 is
    // refused.
    if (at == bankPath.size()) {
        bankPath.push_back(value);
        return true;
    }
    return false;
}

bool SoundInfo::addAttribute(const std::u16string& word)
{
    return !word.empty() && attributes.insert(word).second;
}

bool SoundInfo::removeAttribute(const std::u16string& word)
{
    // Both erases run before the results are joined; a direct || could skip the second.
    const bool inSet = attributes.erase(word) != 0;
    const bool inUserSet = attributeUserSet.erase(word) != 0;
    return inSet || inUserSet;
}

bool SoundInfo::setAttributeUserSet(const std::u16string& word, const std::u16string& text)
{
    if (word.empty())
        return false;
    const bool isNew = attributes.insert(word).second;
    const auto found = attributeUserSet.find(word);
    // Empty text removes the stored text but keeps the word as an attribute.
    if (text.empty()) {
        if (found == attributeUserSet.end())
            return isNew;
        attributeUserSet.erase(found);
        return true;
    }
    // Compared before the assignment below, which would make old and new text equal.
    const bool changed = isNew || found == attributeUserSet.end() || found->second != text;
    attributeUserSet[word] = text;
    return changed;
}

bool SoundInfo::clearProperties()
{
    properties.clear();
    return true;
}

} // namespace ZV::SOUND
