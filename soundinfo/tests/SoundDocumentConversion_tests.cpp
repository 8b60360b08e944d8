// Sound documents to and from SoundInfo: the upgrade of attribute sets to the
// current vocabulary, the kind word as device type, counts and banks.

#include "SoundInfo/SoundDocumentInfo_SOUNDINFO.h"
#include "SoundInfo/SoundInfo_SOUNDINFO.h"
#include "SoundInfo/Vocabularies_SOUNDINFO.h"

#include <gtest/gtest.h>

using namespace ZV;
using Words = std::set<std::u16string>;

namespace {

// Loads the library's vocabularies once for the whole suite, not per test. A test that shuts them
// down must therefore load them again before it ends.
class DocumentConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(SOUNDCONVERTER::init(SOUNDCONVERTER::kLibraryVersion, SOUNDCONVERTER::kBuildInterface));
    }
    static void TearDownTestSuite() { SOUNDCONVERTER::exit(); }
};

// The kind word leaves the attributes and becomes the device type: 1 for instrument, 2 for effect,
// 0 when there is none, and instrument wins when both are present. Retired words of that kind are
// dropped, so "Warm" goes from an instrument but stays without a kind. A SubType brings its Type
// along, as "Halls" adds "Reverb", yet "Rock" is removed unless "Multitrack" is there too.
TEST_F(DocumentConversion, AttributeSetsAreBroughtToTheCurrentVocabulary)
{
    const struct {
        Words document;
        int32_t deviceType;
        Words attributes;
    } cases[] = {
        {{u"Instrument", u"Warm", u"Bass"}, 1, {u"Bass"}},
        {{u"Effect", u"Instrument", u"Lead", u"Stereo"}, 1, {u"Stereo"}},
        {{u"Effect", u"Lead", u"Stereo", u"Halls"}, 2, {u"Lead", u"Halls", u"Reverb"}},
        {{u"Instrument", u"Rock"}, 1, {}},
        {{u"Instrument", u"Rock", u"Multitrack"}, 1, {u"Rock", u"Multitrack"}},
        {{u"Grand Piano"}, 0, {u"Grand Piano", u"Piano/Keys"}},
        {{u"Warm", u"Sound"}, 0, {u"Warm", u"Sound"}},
    };
    for (const auto& c : cases) {
        SND::SoundDocumentInfo document;
        document.attributes = c.document;
        SOUND::SoundInfo info;
        ASSERT_EQ(document.toSoundInfo(info).code, 0u);
        EXPECT_EQ(info.deviceType, c.deviceType);
        EXPECT_EQ(info.attributes, c.attributes);
    }
}

TEST_F(DocumentConversion, UpgradeFailsWhenTheVocabularyIsMissing)
{
    SOUNDCONVERTER::exit();
    SND::SoundDocumentInfo document;
    document.name = u"N";
    document.attributes = {u"Instrument", u"Bass"};
    SOUND::SoundInfo info;
    EXPECT_EQ(document.toSoundInfo(info).code, SND::kConversionFailed);
    // The plain fields are filled even though the call reports failure, so a caller must check the
    // code and not judge by the content.
    EXPECT_EQ(info.name, u"N");
    std::unique_ptr<SOUND::SoundInfo> made;
    EXPECT_EQ(SND::newSoundInfo(document, made).code, SND::kConversionFailed);
    EXPECT_EQ(made, nullptr);
    // Restores the state the rest of the suite and its teardown rely on.
    ASSERT_TRUE(SOUNDCONVERTER::init(SOUNDCONVERTER::kLibraryVersion, SOUNDCONVERTER::kBuildInterface));
}

TEST_F(DocumentConversion, CountsBanksAndUserSets)
{
    SND::SoundDocumentInfo document;
    document.inputs = u"12";
    document.outputs = u"s";
    document.banks = {u"C", u"A", u"B", u"D"};
    document.addAttribute(u"Bass", u"mine");
    SOUND::SoundInfo info;
    ASSERT_EQ(document.toSoundInfo(info).code, 0u);
    EXPECT_EQ(info.numInputs, 12u);
    EXPECT_EQ(info.numOutputs, 0u);
    // The banks are a sorted set, so "C", "A", "B", "D" become the path A, B, C; the path takes
    // three and "D" is left out.
    EXPECT_EQ(info.bankPath, (std::vector<std::u16string>{u"A", u"B", u"C"}));
    EXPECT_EQ(info.attributeUserSet.at(u"Bass"), u"mine");
    SND::SoundDocumentInfo none;
    // Reuses the record that held 12 inputs, which shows that an empty count is written as "not
    // given" and does not leave the old value.
    ASSERT_EQ(none.toSoundInfo(info).code, 0u);
    EXPECT_EQ(info.numInputs, SOUND::SoundInfo::notGiven);
}

TEST_F(DocumentConversion, FromSoundInfoReplacesAttributesAndKeepsModules)
{
    SOUND::SoundInfo info;
    info.name = u"N";
    info.numInputs = 2;
    info.deviceType = 2;
    info.setBankPathItem(0, u"Z");
    info.setBankPathItem(1, u"Y");
    // Setting a user set also adds "Delay" as an attribute, which is why it appears in the
    // document below.
    info.setAttributeUserSet(u"Delay", u"u");

    SND::SoundDocumentInfo document;
    document.modules = {u"m"};
    document.addAttribute(u"Old", u"x");
    ASSERT_EQ(document.fromSoundInfo(info).code, 0u);
    EXPECT_EQ(document.name, u"N");
    EXPECT_EQ(document.inputs, u"2");
    EXPECT_EQ(document.outputs, u"");
    // The path order Z, Y is lost here, because the document keeps its banks in a sorted set.
    EXPECT_EQ(document.banks, (Words{u"Y", u"Z"}));
    // The previous attribute "Old" and its user set are gone, and device type 2 comes back as the
    // word "Effect". Modules have no source in SoundInfo and so stay as they were.
    EXPECT_EQ(document.attributes, (Words{u"Delay", u"Effect"}));
    EXPECT_EQ(document.userSets, (std::map<std::u16string, std::u16string>{{u"Delay", u"u"}}));
    EXPECT_EQ(document.modules, (Words{u"m"}));

    std::vector<std::unique_ptr<SND::SoundDocumentInfo>> documents;
    documents.push_back(std::make_unique<SND::SoundDocumentInfo>(document));
    documents.push_back(std::make_unique<SND::SoundDocumentInfo>());
    std::vector<std::unique_ptr<SOUND::SoundInfo>> infos;
    ASSERT_EQ(SND::convertDocuments(documents, infos).code, 0u);
    // The empty second document still yields a record, so results line up with the inputs by
    // index.
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0]->deviceType, 2);
    EXPECT_EQ(infos[0]->attributes, (Words{u"Delay"}));
}

} // namespace
