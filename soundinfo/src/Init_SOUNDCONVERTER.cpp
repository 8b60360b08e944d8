// The sound converter's versioned vocabularies: set-up, build and lookups.

#include "SoundInfo/Vocabularies_SOUNDINFO.h"

#include "System/Assertion_GP.h"
#include "System/Init_GP.h"
#include "VocabularyTables_SOUNDINFO.h"

#include <algorithm>
#include <array>
#include <map>

namespace ZV::SOUNDCONVERTER {
namespace {

// The unit under which set-up failures are reported, with the lines of its
// checks.
constexpr const char* kInitSource = "Init_SOUNDCONVERTER";
constexpr int32_t kLineInitTwice = 57;
constexpr int32_t kLineVersion = 99;
constexpr int32_t kLineInterfaceRevision = 102;
constexpr int32_t kLineInterfaceGeneration = 105;

using CategoryValues = std::map<std::u16string, AttributeList>;
using ValueCategories = std::map<std::u16string, std::u16string>;
template <typename T>
using PerKind = std::array<T, 2>;

// All state of the library. Each map goes from version to a two-element array indexed by kind, so
// a kind has to be checked before it is used as an index.
struct Vocabularies {
    std::map<int32_t, PerKind<CategoryValues>> categoryValues;
    // Reverse index from a value to one category, filled by indexCategoryValues; it is separate
    // from categoryValues, where a value may stand in several lists.
    std::map<int32_t, PerKind<ValueCategories>> valueCategories;
    std::map<int32_t, PerKind<AttributeSet>> categoryNames;
    // Filled for version 3 only.
    std::map<int32_t, PerKind<AttributeSet>> retiredValues;
    bool initialised = false;
};

Vocabularies& vocabularies()
{
    static Vocabularies v;
    return v;
}

// Guards the lookups that index a PerKind array, which has only the elements 0 and 1.
bool validKind(AttributeKind kind)
{
    return kind == 0 || kind == 1;
}

// Because an existing entry is kept, the order of the calls decides which category owns a value
// listed more than once. Reordering the calls in buildVocabularies therefore changes what
// getAttributeCategory answers.
void indexCategoryValues(int32_t version, AttributeKind kind, const std::u16string& category,
                         const AttributeList& values)
{
    auto& index = vocabularies().valueCategories[version][kind];
    for (const auto& value : values)
        index.emplace(value, category);  // the first entry stays
}

// Version 2 of one kind: Type, the per-Type lists and the joined SubType
// list, then Mode. Returns the Types whose lists are not empty, in order.
std::vector<std::u16string> buildTypeLists(CategoryValues& kind, const tables::KindWords& words)
{
    // This reference stays valid while further categories are added, since inserting into a
    // std::map does not move its elements.
    auto& types = kind[u"Type"];
    std::vector<std::u16string> withSubTypes;
    for (const auto& entry : words.types) {
        types.push_back(entry.type);
        if (!entry.subTypes.empty()) {
            kind[entry.type] = entry.subTypes;
            withSubTypes.push_back(entry.type);
        }
    }
    auto& subTypes = kind[u"SubType"];
    for (const auto& type : kind[u"Type"]) {
        // For a Type without SubTypes this access creates an empty list, so the Type still becomes
        // a category of its own and later appears among the category names.
        const auto& own = kind[type];
        subTypes.insert(subTypes.end(), own.begin(), own.end());
    }
    kind[u"Mode"] = words.modes;
    return withSubTypes;
}

// Type words are indexed ahead of the SubTypes, so a word that is both is answered with "Type".
// The joined "SubType" list is left out, as its values already belong to their Types.
void indexTypeLists(int32_t version, AttributeKind kind, const std::vector<std::u16string>& types)
{
    auto& categories = vocabularies().categoryValues[version][kind];
    indexCategoryValues(version, kind, u"Type", categories[u"Type"]);
    for (const auto& type : types)
        indexCategoryValues(version, kind, type, categories[type]);
}

// Fills the tables in dependency order: version 3 is copied from the finished version 2, and the
// category names are gathered last from the keys of all versions. The tables must be empty at the
// start, because buildTypeLists appends to the lists it finds.
bool buildVocabularies()
{
    auto& v = vocabularies();
    namespace t = tables;

    // Version 1.
    auto& v1 = v.categoryValues[1];
    v1[0] = {{u"Instrument", t::v1Instrument()},
             {u"Source", t::v1Source()},
             {u"Timbre", t::v1Timbre()},
             {u"Articulation", t::v1Articulation()},
             {u"Genre", t::v1Genre()}};
    v1[1] = {{u"Type", t::v1EffectType()},
             {u"Mode", t::v1EffectMode()},
             {u"Characteristic", t::v1Characteristic()},
             {u"Application", t::v1Application()}};
    // Both kinds share one genre list in version 1, copied here after the instrument side has been
    // set.
    v1[1][u"Genre"] = v1[0][u"Genre"];
    for (const char16_t* c : {u"Instrument", u"Source", u"Timbre", u"Articulation", u"Genre"})
        indexCategoryValues(1, 0, c, v1[0][c]);
    for (const char16_t* c : {u"Type", u"Mode", u"Characteristic", u"Application", u"Genre"})
        indexCategoryValues(1, 1, c, v1[1][c]);

    // Version 2.
    auto& v2 = v.categoryValues[2];
    const auto instrumentTypes = buildTypeLists(v2[0], t::instrumentWords());
    v2[0][u"Timbre"] = t::v2Timbre();
    v2[0][u"Genre"] = t::v1Genre();
    const auto effectTypes = buildTypeLists(v2[1], t::effectWords());
    v2[1][u"Characteristic"] = t::v2Characteristic();
    v2[1][u"Application"] = t::v2Application();
    // The Types and their lists go in before Mode, Timbre and Genre, so a word that a Type already
    // claims keeps that Type as its category.
    indexTypeLists(2, 0, instrumentTypes);
    for (const char16_t* c : {u"Mode", u"Timbre", u"Genre"})
        indexCategoryValues(2, 0, c, v2[0][c]);
    indexTypeLists(2, 1, effectTypes);
    for (const char16_t* c : {u"Mode", u"Characteristic", u"Application"})
        indexCategoryValues(2, 1, c, v2[1][c]);

    // Version 3: retired values, then version 2 cut down.
    auto& retired = v.retiredValues[3];
    retired[0] = AttributeSet(t::v3RetiredInstrument().begin(), t::v3RetiredInstrument().end());
    retired[1] = AttributeSet(t::v3RetiredEffect().begin(), t::v3RetiredEffect().end());
    auto& v3 = v.categoryValues[3];
    v3[0] = v2[0];
    v3[0].erase(u"Timbre");
    v3[0].erase(u"Genre");
    v3[1] = v2[1];
    for (const char16_t* c : {u"Characteristic", u"Application", u"Mode"})
        v3[1].erase(c);
    // Version 3 has no effect category "Application": its words are found under "Mode", and the
    // version 2 mode words are gone from that list.
    v3[1][u"Mode"] = v2[1][u"Application"];
    // The Type lists are unchanged from version 2, so the same Type order serves again.
    indexTypeLists(3, 0, instrumentTypes);
    indexCategoryValues(3, 0, u"Mode", v3[0][u"Mode"]);
    indexTypeLists(3, 1, effectTypes);
    indexCategoryValues(3, 1, u"Mode", v3[1][u"Mode"]);

    // Names come from the map keys, so they include "SubType" and each Type, even one whose list
    // is empty.
    for (const auto& [version, kinds] : v.categoryValues)
        for (AttributeKind kind = 0; kind < 2; ++kind)
            for (const auto& entry : kinds[kind])
                v.categoryNames[version][kind].insert(entry.first);
    return true;
}

// Empties the maps but keeps the static object, so init can build again afterwards. Pointers
// handed out by the lookups dangle from here on.
void freeVocabularies()
{
    auto& v = vocabularies();
    v.categoryValues.clear();
    v.valueCategories.clear();
    v.categoryNames.clear();
    v.retiredValues.clear();
}

} // namespace

// The library version must match exactly, while the interface word is checked in halves: 0x70002
// splits into generation 7 (upper 16 bits) and revision 2 (lower 16 bits). A value of 0x70003
// fails the revision check only.
void checkVersion(uint32_t libraryVersion, uint32_t buildInterface)
{
    if (libraryVersion != kLibraryVersion)
        GP::Assertion::fail(kInitSource, kLineVersion);
    if ((buildInterface & 0xFFFF) != 2)
        GP::Assertion::fail(kInitSource, kLineInterfaceRevision);
    if ((buildInterface >> 16) != 7)
        GP::Assertion::fail(kInitSource, kLineInterfaceGeneration);
}

bool init(uint32_t libraryVersion, uint32_t buildInterface)
{
    // Building over filled tables would append each Type to the version 2 lists a second time.
    if (vocabularies().initialised)
        GP::Assertion::fail(kInitSource, kLineInitTwice);
    GP::checkVersion(GP::libraryVersion, GP::buildInterface);
    checkVersion(libraryVersion, buildInterface);
    if (!buildVocabularies())
        return false;
    // Set only after a successful build.
    vocabularies().initialised = true;
    return true;
}

void exit()
{
    freeVocabularies();
    vocabularies().initialised = false;
}

// Null means an unknown version, kind or category, which is also the answer before init. A Type
// without SubTypes gives a pointer to an empty list instead, so callers must tell the two apart.
const AttributeList* findAttributeCategory(int32_t version, AttributeKind kind, const std::u16string& category)
{
    const auto& v = vocabularies().categoryValues;
    const auto it = v.find(version);
    if (it == v.end() || !validKind(kind))
        return nullptr;
    const auto found = it->second[kind].find(category);
    return found == it->second[kind].end() ? nullptr : &found->second;
}

// Searches the category's own list rather than the reverse index. A value listed in several
// categories is found in each of them, and "SubType" works here although getAttributeCategory
// never returns it.
bool isAttributeInCategory(int32_t version, AttributeKind kind, const std::u16string& category,
                           const std::u16string& value)
{
    const AttributeList* list = findAttributeCategory(version, kind, category);
    return list && std::find(list->begin(), list->end(), value) != list->end();
}

bool isAttributeInCategoryOfAnyKind(int32_t version, const std::u16string& category, const std::u16string& value)
{
    return isAttributeInCategory(version, 0, category, value) || isAttributeInCategory(version, 1, category, value);
}

bool getAttributeCategory(int32_t version, AttributeKind kind, const std::u16string& value,
                          std::u16string& category)
{
    const auto& v = vocabularies().valueCategories;
    const auto it = v.find(version);
    if (it == v.end() || !validKind(kind))
        return false;
    const auto found = it->second[kind].find(value);
    if (found == it->second[kind].end())
        return false;
    category = found->second;
    return true;
}

// The instrument index is asked first, so it decides for a value that both kinds hold.
bool getAttributeCategoryOfAnyKind(int32_t version, const std::u16string& value, std::u16string& category)
{
    return getAttributeCategory(version, 0, value, category) || getAttributeCategory(version, 1, value, category);
}

const AttributeSet* getCategoryNames(int32_t version, AttributeKind kind)
{
    const auto& v = vocabularies().categoryNames;
    const auto it = v.find(version);
    return it == v.end() || !validKind(kind) ? nullptr : &it->second[kind];
}

// True means that the retired list was applied, not that something was erased. On false the set is
// unchanged.
bool removeRetiredAttributes(int32_t version, AttributeKind kind, AttributeSet& attributes)
{
    const auto& v = vocabularies().retiredValues;
    const auto it = v.find(version);
    if (version != 3 || it == v.end() || !validKind(kind))
        return false;
    for (const auto& value : it->second[kind])
        attributes.erase(value);
    return true;
}

} // namespace ZV::SOUNDCONVERTER
