#pragma once
// ZV::SOUND::SoundInfoItemData: the record in which a sound-info item keeps
// the metadata of one sound inside a container tree.
//
// Besides the texts and figures of a sound it holds the older attribute model
// of the format: legacy types with their sub-types and values, legacy modes,
// five legacy scalars and the two writer versions. It is never stored field
// by field: the sound-info item converts it to and from the flat SoundInfo
// record for every stored form.
//
// Two figures are derived: the device type from the device-type flags (bit 0
// instrument, else bit 1 effect, else none) and the tempo in tenths from the
// tempo (times ten in single precision, rounded to nearest, ties to even).
// A plain value; sets and maps sort by UTF-16 code unit.

#include "PA/VersionNumber_PA.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ZV::SOUND {

// The icon, versions and figures of a SoundInfo, copied and reset as a unit.
struct SoundInfoFigures {
    std::u16string icon;
    uint32_t majorVersion = 1;
    uint32_t minorVersion = 0;
    int32_t deviceType = 0;
    uint32_t numInputs = 0xFFFFFFFF;   // not given
    uint32_t numOutputs = 0xFFFFFFFF;  // not given
    uint32_t tempoTenths = 0;
    uint32_t cpuUsage = 0;
    uint32_t memUsage = 0;
    uint32_t loadTime = 0;

    bool operator==(const SoundInfoFigures&) const = default;
};

class SoundInfoItemData {
public:
    using TextSet = std::set<std::u16string>;
    using TextMap = std::map<std::u16string, std::u16string>;
    // Type -> sub-type -> values.
    using LegacyTypes = std::map<std::u16string, std::map<std::u16string, TextSet>>;

    SoundInfoItemData();

    void clear();
    void setTempo(float tempo);
    void setDeviceTypeFlags(uint32_t flags);

    // False (out unchanged) outside the list.
    bool getBankPathItem(int32_t index, std::u16string& out) const;
    // Replaces or appends entries 0 to 2; an empty value, an index above 2 or
    // one past the end is ignored.
    void setBankPathItem(int32_t index, const std::u16string& value);

    bool hasType(const std::u16string& type) const;
    bool hasSubType(const std::u16string& type, const std::u16string& subType) const;
    void addType(const std::u16string& type);
    void addSubType(const std::u16string& type, const std::u16string& subType);
    void addSubTypeValue(const std::u16string& type, const std::u16string& subType, const std::u16string& value);
    // True when the word was new.
    bool addMode(const std::u16string& mode);

    bool operator==(const SoundInfoItemData&) const = default;

    std::u16string name;
    std::u16string author;
    std::u16string vendor;
    std::u16string comment;
    std::vector<std::u16string> bankPath;
    TextSet attributes;
    LegacyTypes legacyTypes;
    TextSet legacyModes;
    TextMap tokenProperties;
    TextMap properties;
    uint32_t deviceTypeFlags = 0;
    uint32_t soundType = 0;
    float tempo = 0.0f;
    uint32_t color = 0;
    uint64_t visib = 0;
    PA::VersionNumber writerVersion;
    PA::VersionNumber highestWriterVersion;
    SoundInfoFigures figures;
};

} // namespace ZV::SOUND
