/*
 * Holds the descriptive data of a sound and keeps some derived figures in step with it. The
 * constructor relies on clear() for the starting state. Tempo and device flags should be changed
 * through their setters, since these also update the figures. Legacy types form nested maps from
 * type to subtype to a set of values, and adding a deeper level creates the missing ones above it.
 */
#include "Sound/SoundInfoItemData_SOUND.h"

#include <cmath>
#include <limits>

namespace ZV::SOUND {

SoundInfoItemData::SoundInfoItemData()
{
    clear();
}

void SoundInfoItemData::clear()
{
    name.clear();
    author.clear();
    vendor.clear();
    comment.clear();
    bankPath.clear();
    attributes.clear();
    legacyTypes.clear();
    legacyModes.clear();
    tokenProperties.clear();
    properties.clear();
    soundType = 0;
    color = 0;
    visib = 0;
    writerVersion = PA::VersionNumber().fromString(u"0.0.0");
    highestWriterVersion = PA::VersionNumber().fromString(u"0.0.0");
    // The figures are reset before the two setters run, because these write their derived values
    // into them.
    figures = SoundInfoFigures();
    setDeviceTypeFlags(0);
    setTempo(0.0f);
}

void SoundInfoItemData::setTempo(float value)
{
    tempo = value;
    // The product is taken in single precision on purpose: 120.35 gives
    // 1203.5 there and rounds to 1204.
    const float product = value * 10.0f;
    const double wide = product;
    int32_t tenths = std::numeric_limits<int32_t>::min();  // what the processor gives out of range
    // In the default rounding mode halves go to the even neighbour, so 1202.5 gives 1202. NaN
    // fails both comparisons and keeps the minimum.
    if (wide >= -2147483648.0 && wide <= 2147483647.0)
        tenths = static_cast<int32_t>(std::nearbyint(wide));
    figures.tempoTenths = static_cast<uint32_t>(tenths);
}

void SoundInfoItemData::setDeviceTypeFlags(uint32_t flags)
{
    deviceTypeFlags = flags;
    // Bit 0 wins over bit 1: flags 3 give device type 1, flags 2 give 2 and flags 4 give 0.
    figures.deviceType = (flags & 1) ? 1 : (flags & 2) ? 2 : 0;
}

bool SoundInfoItemData::getBankPathItem(int32_t index, std::u16string& out) const
{
    if (index < 0 || static_cast<size_t>(index) >= bankPath.size())
        return false;
    out = bankPath[static_cast<size_t>(index)];
    return true;
}

void SoundInfoItemData::setBankPathItem(int32_t index, const std::u16string& value)
{
    // A negative index becomes a large unsigned number, so the one upper limit rejects it too.
    const uint32_t at = static_cast<uint32_t>(index);
    if (value.empty() || at > 2)
        return;
    // An entry is replaced or appended, but no gap is made: with one entry present, index 2 is
    // ignored.
    if (at < bankPath.size())
        bankPath[at] = value;
    else if (at == bankPath.size())
        bankPath.push_back(value);
}

bool SoundInfoItemData::hasType(const std::u16string& type) const
{
    return legacyTypes.count(type) != 0;
}

bool SoundInfoItemData::hasSubType(const std::u16string& type, const std::u16string& subType) const
{
    const auto found = legacyTypes.find(type);
    return found != legacyTypes.end() && found->second.count(subType) != 0;
}

void SoundInfoItemData::addType(const std::u16string& type)
{
    legacyTypes.try_emplace(type);
}

void SoundInfoItemData::addSubType(const std::u16string& type, const std::u16string& subType)
{
    legacyTypes[type].try_emplace(subType);
}

void SoundInfoItemData::addSubTypeValue(const std::u16string& type, const std::u16string& subType,
                                        const std::u16string& value)
{
    legacyTypes[type][subType].insert(value);
}

bool SoundInfoItemData::addMode(const std::u16string& mode)
{
    return legacyModes.insert(mode).second;
}

} // namespace ZV::SOUND
