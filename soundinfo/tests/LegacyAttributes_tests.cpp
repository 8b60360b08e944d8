/*
 * Checks the word tables themselves and the legacy lookup functions that answer from them. The
 * first tests walk the tables directly for size, repeats and overlap between the two kinds. The
 * later ones ask the lookups whether a word is a Type, SubType or Mode and which Type owns it,
 * under flags where 1 selects instruments, 2 effects and 3 both. The last test makes the same
 * lookups from several threads at once.
 */
#include "SoundInfo/LegacyAttributes_SOUNDINFO.h"
#include "VocabularyTables_SOUNDINFO.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace ZV::SOUNDCONVERTER;

namespace {

// Pairs one table with the sizes expected of it. The table is held by reference, which stays valid
// because the table functions return objects with static lifetime.
struct KindCounts {
    const tables::KindWords& words;
    size_t types, typesWithSubTypes, subTypes, modes;
};

TEST(LegacyVocabulary, TablesHoldTheirWordCountsWithoutRepeats)
{
    for (const KindCounts& kind : {KindCounts{tables::instrumentWords(), 19, 19, 160, 19},
                                   KindCounts{tables::effectWords(), 19, 13, 69, 20}}) {
        // One set for Types, SubTypes and Modes together, so a word used in two roles of the same
        // kind is caught as well as a plain repeat.
        std::set<std::u16string> all;
        size_t withSubTypes = 0, subTypes = 0;
        for (const auto& type : kind.words.types) {
            EXPECT_TRUE(all.insert(type.type).second) << "repeated Type";
            withSubTypes += type.subTypes.empty() ? 0 : 1;
            subTypes += type.subTypes.size();
            for (const auto& sub : type.subTypes)
                EXPECT_TRUE(all.insert(sub).second) << "repeated SubType";
        }
        for (const auto& mode : kind.words.modes)
            EXPECT_TRUE(all.insert(mode).second) << "repeated Mode";
        EXPECT_EQ(kind.words.types.size(), kind.types);
        EXPECT_EQ(withSubTypes, kind.typesWithSubTypes);
        EXPECT_EQ(subTypes, kind.subTypes);
        EXPECT_EQ(kind.words.modes.size(), kind.modes);
        // These three are the names of the roles and must not be values, otherwise a key could be
        // taken for a word.
        for (const char16_t* key : {u"Type", u"SubType", u"Mode"})
            EXPECT_EQ(all.count(key), 0u);
    }
}

// Collects every instrument word, then looks up each effect word in that set whatever its role. A
// new word common to both tables fails here, because with flags 3 it would belong to both kinds.
TEST(LegacyVocabulary, OnlyGranularAndTempoSyncedAreShared)
{
    std::set<std::u16string> instrument;
    for (const auto& type : tables::instrumentWords().types) {
        instrument.insert(type.type);
        instrument.insert(type.subTypes.begin(), type.subTypes.end());
    }
    instrument.insert(tables::instrumentWords().modes.begin(), tables::instrumentWords().modes.end());
    std::set<std::u16string> shared;
    for (const auto& type : tables::effectWords().types) {
        for (const auto& w : type.subTypes)
            if (instrument.count(w)) shared.insert(w);
        if (instrument.count(type.type)) shared.insert(type.type);
    }
    for (const auto& w : tables::effectWords().modes)
        if (instrument.count(w)) shared.insert(w);
    EXPECT_EQ(shared, (std::set<std::u16string>{u"Granular", u"Tempo-synced"}));
}

struct MembershipCase {
    int32_t flags;
    std::u16string word;
    bool type, subType, mode;
    std::u16string owner;  // empty: no owner
};

// Matching is exact, so "bass" and "Bass " with a trailing space both fail. Flags 0 and 4 select
// no table and answer no to everything, while 3 finds words of either kind.
TEST(LegacyVocabulary, AnswersDependOnFlagsAndExactWords)
{
    const std::vector<MembershipCase> cases{
        {1, u"Bass", true, false, false, u""},
        {2, u"Bass", false, false, false, u""},
        {1, u"bass", false, false, false, u""},
        {1, u"Bass ", false, false, false, u""},
        {1, u"Sub Bass", false, true, false, u"Bass"},
        {1, u"Halls", false, false, false, u""},
        {2, u"Halls", false, true, false, u"Reverb"},
        {3, u"Halls", false, true, false, u"Reverb"},
        {3, u"Bass", true, false, false, u""},
        {0, u"Bass", false, false, false, u""},
        {4, u"Sub Bass", false, false, false, u""},
        {0, u"Arpeggiated", false, false, false, u""},
        {2, u"Vocoder", true, false, false, u""},
        {1, u"Piano/Keys", true, false, false, u""},
        {1, u"Granular", false, false, true, u""},
        {2, u"Granular", false, false, true, u""},
        {2, u"Granular Shifter", false, true, false, u"Pitch Shift"},
        {1, u"Rock", false, true, false, u"Multitrack"},
        {1, u"Ethnic/World", false, true, false, u"Multitrack"},
        {2, u"Channelstrip Parallel", false, true, false, u"Combination"},
        {1, u"Surround", false, false, true, u""},
        {2, u"Granular", false, false, true, u""},
        {3, u"", false, false, false, u""},
    };
    for (const auto& c : cases) {
        // Narrows each char16_t to char for the message, which is enough because the words in the
        // cases are ASCII.
        SCOPED_TRACE(std::string(c.word.begin(), c.word.end()) + " flags " + std::to_string(c.flags));
        EXPECT_EQ(isLegacyType(c.flags, c.word), c.type);
        EXPECT_EQ(isLegacySubType(c.flags, c.word), c.subType);
        EXPECT_EQ(isLegacyMode(c.flags, c.word), c.mode);
        // The marker shows that a failed owner lookup leaves the output string alone rather than
        // clearing it. "Sub Bass" under flags 1 replaces it with "Bass"; the Type "Bass" has no
        // owner and leaves it.
        std::u16string owner = u"untouched";
        EXPECT_EQ(getLegacyTypeOfSubType(c.flags, c.word, owner), !c.owner.empty());
        EXPECT_EQ(owner, c.owner.empty() ? u"untouched" : c.owner);
    }
}

TEST(LegacyVocabulary, KeyWordsAreNeverVocabulary)
{
    for (const char16_t* key : {u"Type", u"SubType", u"Mode"}) {
        std::u16string owner;
        EXPECT_FALSE(isLegacyType(3, key));
        EXPECT_FALSE(isLegacySubType(3, key));
        EXPECT_FALSE(isLegacyMode(3, key));
        EXPECT_FALSE(getLegacyTypeOfSubType(3, key, owner));
    }
}

TEST(LegacyVocabulary, EverySubTypeHasItsOwnerUnderTheSameFlags)
{
    for (int32_t flags : {1, 2}) {
        const auto& words = flags == 1 ? tables::instrumentWords() : tables::effectWords();
        for (const auto& type : words.types)
            for (const auto& sub : type.subTypes) {
                // Starts empty for each word, so an owner found for the previous SubType cannot
                // satisfy the comparison.
                std::u16string owner;
                ASSERT_TRUE(isLegacySubType(flags, sub));
                ASSERT_TRUE(getLegacyTypeOfSubType(flags, sub, owner));
                EXPECT_EQ(owner, type.type);
            }
    }
}

TEST(LegacyVocabulary, FirstLookupsFromManyThreadsAgree)
{
    std::vector<std::thread> threads;
    // Elements of type int let each thread write its own result without a data race; a vector of
    // bool may pack neighbours into one byte. The size is fixed before the threads start, so the
    // references to elements stay valid.
    std::vector<int> results(8, 0);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] {
            std::u16string owner;
            results[i] = isLegacyType(1, u"Bass") && getLegacyTypeOfSubType(2, u"Halls", owner) &&
                         owner == u"Reverb";
        });
    // Joining comes before reading the results, and a thread that is still joinable when destroyed
    // would end the program.
    for (auto& t : threads) t.join();
    for (int r : results) EXPECT_EQ(r, 1);
}

} // namespace
