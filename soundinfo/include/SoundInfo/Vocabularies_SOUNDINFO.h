#pragma once
// The versioned attribute vocabularies of the sound converter.
//
// For each vocabulary version (1, 2 and 3, the current one) and each kind
// (0 instrument, 1 effect) the library holds named categories, each an
// ordered list of values:
//   version 1  instrument: Instrument, Source, Timbre, Articulation, Genre
//              effect: Type, Mode, Characteristic, Application, Genre
//   version 2  Type, one category per Type (its SubTypes), SubType (all of
//              them joined in Type order), Mode - the legacy words - plus
//              Timbre and Genre (instrument) or Characteristic and
//              Application (effect)
//   version 3  Type, the per-Type lists, SubType and Mode; the effect Mode
//              list holds the former application words
// A value is indexed under the first category that lists it, so in version 2
// "Wooden" belongs to "Percussion" and the genres to "Multitrack"; no value
// is ever indexed under "SubType".
//
// init builds the tables on the main thread during start-up; the lookups only
// read them and hand out pointers that stay valid until exit. Lookups for a
// version or kind the library does not hold miss.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ZV::SOUNDCONVERTER {

using AttributeKind = int32_t;  // 0 instrument, 1 effect
using AttributeList = std::vector<std::u16string>;
using AttributeSet = std::set<std::u16string>;

constexpr uint32_t kLibraryVersion = 0x1000000;
constexpr uint32_t kBuildInterface = 0x70002;

// Builds the vocabularies; a second init without exit, or a version or
// interface word other than the ones above, is an assertion failure.
bool init(uint32_t libraryVersion, uint32_t buildInterface);
void exit();
void checkVersion(uint32_t libraryVersion, uint32_t buildInterface);

const AttributeList* findAttributeCategory(int32_t version, AttributeKind kind, const std::u16string& category);
bool isAttributeInCategory(int32_t version, AttributeKind kind, const std::u16string& category,
                           const std::u16string& value);
bool isAttributeInCategoryOfAnyKind(int32_t version, const std::u16string& category, const std::u16string& value);
// The category the value is indexed under; a miss leaves `category` alone.
bool getAttributeCategory(int32_t version, AttributeKind kind, const std::u16string& value,
                          std::u16string& category);
bool getAttributeCategoryOfAnyKind(int32_t version, const std::u16string& value, std::u16string& category);
const AttributeSet* getCategoryNames(int32_t version, AttributeKind kind);
// Version 3 only: erases the kind's retired values from the set.
bool removeRetiredAttributes(int32_t version, AttributeKind kind, AttributeSet& attributes);

} // namespace ZV::SOUNDCONVERTER
