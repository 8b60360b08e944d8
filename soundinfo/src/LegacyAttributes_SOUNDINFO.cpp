// Legacy vocabulary lookups over two key -> word-list tables built once.

#include "SoundInfo/LegacyAttributes_SOUNDINFO.h"

#include "VocabularyTables_SOUNDINFO.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace ZV::SOUNDCONVERTER {
namespace {

// Keys "Type", "SubType" and "Mode" hold the kind's lists; every other key is
// a Type and holds its SubTypes.
using LegacyAttributeTable = std::map<std::u16string, std::vector<std::u16string>>;

// These keys share the map with the Type names, so code that walks the table has to skip them.
const std::u16string kTypeKey = u"Type";
const std::u16string kSubTypeKey = u"SubType";
const std::u16string kModeKey = u"Mode";

LegacyAttributeTable& instrumentTable()
{
    static LegacyAttributeTable table;
    return table;
}

LegacyAttributeTable& effectTable()
{
    static LegacyAttributeTable table;
    return table;
}

// Expects an empty table, since the Types are appended to whatever list is there. The SubTypes are
// joined in the order of the Types, not in key order.
void fill(LegacyAttributeTable& table, const tables::KindWords& words)
{
    auto& types = table[kTypeKey];
    for (const auto& entry : words.types)
        types.push_back(entry.type);
    for (const auto& entry : words.types)
        if (!entry.subTypes.empty())
            table[entry.type] = entry.subTypes;
    // The joined list; Types without SubTypes get their empty entry here.
    auto& subTypes = table[kSubTypeKey];
    // Looking up a Type may add a map entry during this loop; that is harmless, because std::map
    // insertion leaves the list being walked and the subTypes reference valid.
    for (const auto& type : table[kTypeKey]) {
        const auto& own = table[type];
        subTypes.insert(subTypes.end(), own.begin(), own.end());
    }
    table[kModeKey] = words.modes;
}

void buildLegacyAttributeTables()
{
    fill(instrumentTable(), tables::instrumentWords());
    fill(effectTable(), tables::effectWords());
}

// Threads that arrive during the build wait in call_once until it is done, so none sees a
// half-filled table.
void ensureBuilt()
{
    static std::once_flag built;
    std::call_once(built, buildLegacyAttributeTables);
}

// Runs the visitor on the selected tables and stops at the first true. With flags 3 the effect
// table is visited only if the instrument table gave false; with flags 0 or 4 neither is visited
// and the answer is false.
template <typename Visit>
bool anySelected(int32_t flags, Visit visit)
{
    ensureBuilt();
    if ((flags & 1) && visit(instrumentTable()))
        return true;
    return (flags & 2) && visit(effectTable());
}

bool listHolds(const LegacyAttributeTable& table, const std::u16string& key, const std::u16string& word)
{
    // Uses find, not operator[], so a lookup never adds a key and concurrent readers need no lock.
    const auto it = table.find(key);
    return it != table.end() && std::find(it->second.begin(), it->second.end(), word) != it->second.end();
}

bool isIn(int32_t flags, const std::u16string& key, const std::u16string& word)
{
    return anySelected(flags, [&](const LegacyAttributeTable& t) { return listHolds(t, key, word); });
}

} // namespace

bool isLegacyType(int32_t deviceTypeFlags, const std::u16string& word)
{
    return isIn(deviceTypeFlags, kTypeKey, word);
}

bool isLegacySubType(int32_t deviceTypeFlags, const std::u16string& word)
{
    // The joined list answers this directly; finding the owner needs the walk in
    // getLegacyTypeOfSubType.
    return isIn(deviceTypeFlags, kSubTypeKey, word);
}

bool isLegacyMode(int32_t deviceTypeFlags, const std::u16string& word)
{
    return isIn(deviceTypeFlags, kModeKey, word);
}

bool getLegacyTypeOfSubType(int32_t deviceTypeFlags, const std::u16string& word, std::u16string& type)
{
    return anySelected(deviceTypeFlags, [&](const LegacyAttributeTable& table) {
        // Keys are walked in ordinal order, so a word listed under two Types is credited to the
        // one that sorts first, whatever the order of the Type list.
        for (const auto& [key, list] : table) {
            // The joined list repeats the SubTypes; without this skip, a word whose Type sorts
            // after "SubType" would be reported as owned by "SubType".
            if (key == kTypeKey || key == kSubTypeKey || key == kModeKey || list.empty())
                continue;
            if (std::find(list.begin(), list.end(), word) != list.end()) {
                type = key;
                return true;
            }
        }
        return false;
    });
}

} // namespace ZV::SOUNDCONVERTER
