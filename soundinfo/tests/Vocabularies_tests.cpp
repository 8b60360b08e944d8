/*
 * Checks the attribute vocabularies, which are looked up by version (1 to 3) and kind (0
 * instrument, 1 effect), and the separate version-one value sets. Version and kind select the
 * category names, a name selects a list of values, and the reverse lookup leads from a value back
 * to one category. The vocabularies are shared state that answers between init() and exit(). The
 * fixture pairs these two calls around each of its tests, while the VocabularySetUp tests make
 * them by hand because the set-up itself is what they examine.
 */
#include "SoundInfo/AttributeValueSets_SOUNDINFO.h"
#include "SoundInfo/Vocabularies_SOUNDINFO.h"
#include "System/Assertion_GP.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ZV::SOUNDCONVERTER;

namespace {

class Vocabularies : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no lookup runs on vocabularies
    // that were not set up.
    void SetUp() override { ASSERT_TRUE(init(kLibraryVersion, kBuildInterface)); }
    // Without an argument this resolves to the vocabularies' exit(), not to the C library's
    // exit(int), which would end the test process.
    void TearDown() override { exit(); }
};

// The line of the assertion that `call` ends in, or -1 when it returns.
int32_t assertionLine(const std::function<void()>& call)
{
    // Lets a failed assertion arrive in the catch block below as an exception. The flag is shared
    // by the whole program, so it is set to false again before the line is returned.
    ZV::GP::Assertion::throwsExceptions = true;
    int32_t line = -1;
    try {
        call();
    } catch (const ZV::GP::Assertion::exception& e) {
        // The file is compared as well, since a matching line number from another source file
        // would prove nothing.
        EXPECT_STREQ(e.file(), "Init_SOUNDCONVERTER");
        line = e.line();
    }
    ZV::GP::Assertion::throwsExceptions = false;
    return line;
}

TEST_F(Vocabularies, CategoryListsAndMisses)
{
    // A known category may hold no values: "Enhancer" gives a pointer to an empty list. Null is
    // the answer for a name, version or kind that does not exist, so callers must tell the two
    // apart.
    const AttributeList* enhancer = findAttributeCategory(3, 1, u"Enhancer");
    ASSERT_NE(enhancer, nullptr);
    EXPECT_TRUE(enhancer->empty());
    EXPECT_EQ(findAttributeCategory(3, 0, u"Timbre"), nullptr);
    ASSERT_NE(findAttributeCategory(2, 0, u"Timbre"), nullptr);
    EXPECT_EQ(findAttributeCategory(2, 0, u"Timbre")->size(), 19u);
    EXPECT_EQ(findAttributeCategory(4, 0, u"Type"), nullptr);
    EXPECT_EQ(findAttributeCategory(3, 2, u"Type"), nullptr);

    const AttributeList* effectMode = findAttributeCategory(3, 1, u"Mode");
    ASSERT_NE(effectMode, nullptr);
    ASSERT_EQ(effectMode->size(), 15u);
    EXPECT_EQ(effectMode->front(), u"Acoustic Piano");
    EXPECT_EQ(effectMode->back(), u"Lead");

    const AttributeList* subTypes = findAttributeCategory(2, 0, u"SubType");
    ASSERT_NE(subTypes, nullptr);
    EXPECT_EQ(subTypes->size(), 160u);
    EXPECT_EQ(subTypes->front(), u"Grand Piano");
    EXPECT_EQ(findAttributeCategory(3, 1, u"SubType")->size(), 69u);
    EXPECT_EQ(*findAttributeCategory(1, 1, u"Genre"), *findAttributeCategory(1, 0, u"Genre"));
}

TEST_F(Vocabularies, ValuesAreFiledUnderTheirFirstCategory)
{
    struct Case {
        int32_t version;
        AttributeKind kind;
        std::u16string value;
        std::u16string category;  // empty: a miss
    };
    // The same value can move between versions: "Wooden" is filed under "Timbre" in version 1,
    // under "Percussion" in version 2 and nowhere in version 3 (see the retired values below).
    const Case cases[] = {
        {2, 0, u"Wooden", u"Percussion"}, {2, 0, u"House", u"Multitrack"}, {1, 0, u"House", u"Genre"},
        {1, 0, u"Wooden", u"Timbre"},     {3, 0, u"Grand Piano", u"Piano/Keys"}, {3, 0, u"Bass", u"Type"},
        {3, 1, u"Halls", u"Reverb"},      {3, 1, u"Lead", u"Mode"},        {3, 0, u"Warm", u""},
        {4, 0, u"Bass", u""},             {1, 0, u"Synth", u"Instrument"}, {2, 0, u"Synth", u""},
        {2, 1, u"Other", u""},            {3, 0, u"Granular", u"Mode"},    {3, 1, u"Granular", u""},
    };
    for (const auto& c : cases) {
        // Copying char16_t units into char keeps the text intact only for ASCII, which all values
        // in this table are.
        SCOPED_TRACE(std::string(c.value.begin(), c.value.end()));
        // The preset text shows that a miss leaves the output as it was, unlike getBankPathItem,
        // which empties it.
        std::u16string category = u"untouched";
        EXPECT_EQ(getAttributeCategory(c.version, c.kind, c.value, category), !c.category.empty());
        EXPECT_EQ(category, c.category.empty() ? u"untouched" : c.category);
    }
    // No value of any version and kind is filed under "SubType".
    for (int32_t version = 1; version <= 3; ++version)
        for (AttributeKind kind = 0; kind < 2; ++kind)
            for (const auto& name : *getCategoryNames(version, kind))
                for (const auto& value : *findAttributeCategory(version, kind, name)) {
                    std::u16string category;
                    // The walk includes the "SubType" lists themselves where the names contain it,
                    // as for version 3 effects, so their values must also be found under some
                    // other category.
                    ASSERT_TRUE(getAttributeCategory(version, kind, value, category));
                    EXPECT_NE(category, u"SubType");
                }
}

TEST_F(Vocabularies, AnyKindAsksInstrumentFirst)
{
    std::u16string category;
    EXPECT_TRUE(getAttributeCategoryOfAnyKind(3, u"Organ", category));
    EXPECT_EQ(category, u"Type");
    // The string still holds "Type" from the lookup before, so a hit has to overwrite it.
    EXPECT_TRUE(getAttributeCategoryOfAnyKind(3, u"Mastering", category));
    EXPECT_EQ(category, u"Mode");
    EXPECT_TRUE(isAttributeInCategoryOfAnyKind(3, u"Mode", u"Mastering"));
    EXPECT_FALSE(isAttributeInCategoryOfAnyKind(3, u"Mode", u"Warm"));
}

TEST_F(Vocabularies, MembershipIsExact)
{
    EXPECT_TRUE(isAttributeInCategory(3, 0, u"SubType", u"Ethnic/World"));
    EXPECT_FALSE(isAttributeInCategory(3, 0, u"Type", u"Synth"));
    EXPECT_TRUE(isAttributeInCategory(3, 0, u"Type", u"Bass"));
    EXPECT_FALSE(isAttributeInCategory(3, 0, u"Type", u"bass"));
    EXPECT_FALSE(isAttributeInCategory(4, 0, u"Type", u"Bass"));
    // "Granular" changes place with version and kind: "Source" for version 1 instruments, "Mode"
    // for version 2 effects, and "Mode" for version 3 instruments in the table above.
    EXPECT_TRUE(isAttributeInCategory(2, 1, u"Mode", u"Granular"));
    EXPECT_TRUE(isAttributeInCategory(1, 0, u"Source", u"Granular"));
}

TEST_F(Vocabularies, CategoryNamesPerVersionAndKind)
{
    // Rows are versions 1 to 3, hence the version - 1 below, and columns are kinds; version 3
    // effects read expected[2][1], which is 22.
    const size_t expected[3][2] = {{5, 5}, {24, 24}, {22, 22}};
    for (int32_t version = 1; version <= 3; ++version)
        for (AttributeKind kind = 0; kind < 2; ++kind) {
            const AttributeSet* names = getCategoryNames(version, kind);
            ASSERT_NE(names, nullptr);
            EXPECT_EQ(names->size(), expected[version - 1][kind]) << version << "/" << kind;
        }
    const AttributeSet& effect3 = *getCategoryNames(3, 1);
    for (const char16_t* name : {u"SubType", u"Enhancer", u"Vocoder", u"Resonator", u"Re-Sampler",
                                 u"Amp Simulator", u"Speaker Simulator", u"Mode"})
        EXPECT_EQ(effect3.count(name), 1u);
    EXPECT_EQ(effect3.count(u"Application"), 0u);
    EXPECT_EQ(getCategoryNames(4, 0), nullptr);
}

TEST_F(Vocabularies, RetiredValuesAreStrippedInVersionThreeOnly)
{
    AttributeSet set{u"Warm", u"Bass"};
    // False goes with a set that did not change; version 3 drops "Warm" from the same set and
    // answers true.
    EXPECT_FALSE(removeRetiredAttributes(2, 0, set));
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(removeRetiredAttributes(3, 0, set));
    EXPECT_EQ(set, (AttributeSet{u"Bass"}));

    // The retired values depend on the kind: here "Granular" stays and "Lead" goes, while for
    // effects below "Lead" stays and "Granular" goes.
    AttributeSet instrument{u"Wooden", u"Lead", u"Granular", u"Acoustic", u"Arpeggiated"};
    EXPECT_TRUE(removeRetiredAttributes(3, 0, instrument));
    EXPECT_EQ(instrument, (AttributeSet{u"Arpeggiated", u"Granular"}));
    AttributeSet effect{u"Granular", u"Lead", u"House", u"Metallic", u"Reverb"};
    EXPECT_TRUE(removeRetiredAttributes(3, 1, effect));
    EXPECT_EQ(effect, (AttributeSet{u"Lead", u"Reverb"}));
}

TEST_F(Vocabularies, SecondInitAsserts)
{
    // SetUp has already called init(), so this is the second call. The number is a line of the
    // asserting source file and has to follow when code there moves; the same holds for the
    // version checks below.
    EXPECT_EQ(assertionLine([] { init(kLibraryVersion, kBuildInterface); }), 57);
}

// Uses no fixture, so no earlier init() is in effect and the version checks are what asserts. The
// two wrong interface values stop at different lines, which shows that they fail separate checks.
TEST(VocabularySetUp, WrongVersionsAssertAtTheirLines)
{
    EXPECT_EQ(assertionLine([] { init(0x1000001, kBuildInterface); }), 99);
    EXPECT_EQ(assertionLine([] { init(kLibraryVersion, 0x70003); }), 102);
    EXPECT_EQ(assertionLine([] { init(kLibraryVersion, 0x80002); }), 105);
    EXPECT_EQ(assertionLine([] { checkVersion(kLibraryVersion, kBuildInterface); }), -1);
}

TEST(VocabularySetUp, ExitThenInitAnswersAsBefore)
{
    ASSERT_TRUE(init(kLibraryVersion, kBuildInterface));
    // A copy and not a pointer, because the contents are still needed after exit(), when the
    // lookup answers null.
    const AttributeList before = *findAttributeCategory(3, 0, u"SubType");
    exit();
    EXPECT_EQ(findAttributeCategory(3, 0, u"SubType"), nullptr);
    ASSERT_TRUE(init(kLibraryVersion, kBuildInterface));
    EXPECT_EQ(*findAttributeCategory(3, 0, u"SubType"), before);
    std::u16string category;
    // Asks the reverse lookup too, so that both directions are known to work after the second
    // init().
    EXPECT_TRUE(getAttributeCategory(2, 0, u"Wooden", category));
    EXPECT_EQ(category, u"Percussion");
    // Needed even at the end: a later fixture test calls init() in SetUp, and that would assert if
    // the vocabularies were still set up.
    exit();
}

TEST(AttributeValueSets, HoldTheVersionOneCategories)
{
    using namespace ZV::SOUND;
    initAttributeValueSets();
    initAttributeValueSets();  // no guard: the second call changes nothing
    // Sizes are taken after the second call, so values added twice would show up as larger counts.
    const std::pair<const AttributeValueSet*, size_t> sizes[] = {
        {&instrumentValues, 18}, {&effectTypeValues, 20},     {&sourceValues, 19},
        {&modeValues, 20},       {&timbreValues, 19},         {&characteristicValues, 19},
        {&articulationValues, 19}, {&applicationValues, 15}, {&genreValues, 18},
    };
    for (const auto& [set, size] : sizes)
        EXPECT_EQ(set->size(), size);
    EXPECT_EQ(instrumentValues.count(u"Synth"), 1u);
    EXPECT_EQ(genreValues.count(u"House"), 1u);
    EXPECT_EQ(modeValues.count(u"Granular"), 1u);
}

} // namespace
