// Conversion between sound documents and SoundInfo. On the way into a
// SoundInfo the attribute set is brought to the current vocabulary (version
// 3) and the kind word ("Instrument" or "Effect") becomes the device type.

#include "SoundInfo/SoundDocumentInfo_SOUNDINFO.h"

#include "SoundInfo/SoundInfo_SOUNDINFO.h"
#include "SoundInfo/Vocabularies_SOUNDINFO.h"

#include <limits>

namespace ZV::SND {
namespace {

constexpr int32_t kCurrentVocabulary = 3;
const std::u16string kInstrumentWord = u"Instrument";
const std::u16string kEffectWord = u"Effect";

// An unsigned decimal count; 0 when the text is not one (the presence mark
// "s" of the header form included).
uint32_t countOf(const std::u16string& text)
{
    // The 64-bit sum leaves room for one digit beyond the 32-bit range, so the check after each
    // digit sees the excess before anything can wrap: "4294967295" is returned as it is,
    // "4294967296" gives 0.
    uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
        if (value > std::numeric_limits<uint32_t>::max())
            return 0;
    }
    return static_cast<uint32_t>(value);
}

// A count that is not given becomes an empty text, which toSoundInfo skips, while a real zero
// becomes "0". The two stay distinct on the way back.
std::u16string countText(uint32_t count)
{
    if (count == SOUND::SoundInfo::notGiven)
        return {};
    const std::string digits = std::to_string(count);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

// Works on a copy in out. When the removal fails, out is left half changed, so callers must not
// use it after a failed result.
SOUND::Result mapSubTypes(const SoundDocumentInfo::TextSet& in, SoundDocumentInfo::TextSet& out)
{
    using namespace SOUNDCONVERTER;
    out = in;
    // Instrument is tested first, so a set holding both kind words is treated as an instrument; a
    // set with neither skips the removal altogether.
    if (out.count(kInstrumentWord)) {
        if (!removeRetiredAttributes(kCurrentVocabulary, 0, out))
            return SOUND::Result(kConversionFailed);
    } else if (out.count(kEffectWord)) {
        if (!removeRetiredAttributes(kCurrentVocabulary, 1, out))
            return SOUND::Result(kConversionFailed);
    }
    // Genre words count only under their Type.
    if (!out.count(u"Multitrack"))
        if (const AttributeList* genres = findAttributeCategory(kCurrentVocabulary, 0, u"Multitrack"))
            for (const auto& genre : *genres)
                out.erase(genre);
    // Every sub-type brings the Type that owns it.
    SoundDocumentInfo::TextSet owners;
    // The owners are gathered aside so that the loop does not walk over words it has just added.
    for (const auto& value : out) {
        std::u16string category;
        if (isAttributeInCategoryOfAnyKind(kCurrentVocabulary, u"SubType", value) &&
            getAttributeCategoryOfAnyKind(kCurrentVocabulary, value, category))
            owners.insert(category);
    }
    out.insert(owners.begin(), owners.end());
    return SOUND::Result(SOUND::Result::Ok);
}

// On failure info already holds the texts, counts and banks but neither device type nor
// attributes, so a failed result must be thrown away.
SOUND::Result SoundDocumentInfo::toSoundInfo(SOUND::SoundInfo& info) const
{
    info.clear();
    info.name = name;
    info.author = author;
    info.vendor = vendor;
    info.comment = comment;
    // An empty text leaves the count as clear() set it. The presence mark "s" is not empty and is
    // stored as 0.
    if (!inputs.empty())
        info.numInputs = countOf(inputs);
    if (!outputs.empty())
        info.numOutputs = countOf(outputs);
    // The banks fill path levels 0 to 2 in the order of the set; a fourth bank is dropped.
    int32_t index = 0;
    for (auto it = banks.begin(); it != banks.end() && index < 3; ++it)
        info.setBankPathItem(index++, *it);

    TextSet words;
    const SOUND::Result result = mapSubTypes(attributes, words);
    if (!result.succeeded())
        return result;
    // The kind words leave the set here because deviceType now carries them; fromSoundInfo adds
    // them again from the number.
    info.deviceType = words.count(kInstrumentWord) ? 1 : words.count(kEffectWord) ? 2 : 0;
    words.erase(kInstrumentWord);
    words.erase(kEffectWord);
    info.addAttributes(words.begin(), words.end());
    for (const auto& [word, text] : userSets)
        info.setAttributeUserSet(word, text);
    return SOUND::Result(SOUND::Result::Ok);
}

// There is no clear() here: color, modules, components and the legacy flag keep what the record
// held before.
SOUND::Result SoundDocumentInfo::fromSoundInfo(const SOUND::SoundInfo& info)
{
    name = info.name;
    author = info.author;
    vendor = info.vendor;
    comment = info.comment;
    inputs = countText(info.numInputs);
    outputs = countText(info.numOutputs);
    banks.clear();
    for (int32_t index = 0; index < 3; ++index) {
        std::u16string entry;
        if (info.getBankPathItem(index, entry))
            banks.insert(entry);
    }
    TextSet words = info.attributes;
    if (info.deviceType == 1)
        words.insert(kInstrumentWord);
    else if (info.deviceType == 2)
        words.insert(kEffectWord);
    // removeAttribute erases from attributes, so the walk needs its own copy. It also drops the
    // user set stored for each word.
    const TextSet previous = attributes;
    for (const auto& value : previous)
        removeAttribute(value);
    for (const auto& word : words)
        addAttribute(word);
    // This overload inserts the word too, so a user set brings its word along even if the
    // attribute set lacked it.
    for (const auto& [word, text] : info.attributeUserSet)
        addAttribute(word, text);
    return SOUND::Result(SOUND::Result::Ok);
}

// out is assigned on success only; after a failure it still owns whatever it held.
SOUND::Result newSoundInfo(const SoundDocumentInfo& document, std::unique_ptr<SOUND::SoundInfo>& out)
{
    auto info = std::make_unique<SOUND::SoundInfo>();
    const SOUND::Result result = document.toSoundInfo(*info);
    if (result.succeeded())
        out = std::move(info);
    return result;
}

// Appends to out without emptying it and stops at the first failure, leaving the earlier results
// in place. The document pointers must not be null.
SOUND::Result convertDocuments(const std::vector<std::unique_ptr<SoundDocumentInfo>>& documents,
                               std::vector<std::unique_ptr<SOUND::SoundInfo>>& out)
{
    for (const auto& document : documents) {
        std::unique_ptr<SOUND::SoundInfo> info;
        const SOUND::Result result = newSoundInfo(*document, info);
        if (!result.succeeded())
            return result;
        out.push_back(std::move(info));
    }
    return SOUND::Result(SOUND::Result::Ok);
}

} // namespace ZV::SND
