// Sound documents in their two XML forms: the plain "soundinfo" form and the
// "ZV_DOC_HEADER" form, through memory streams, plus hand-written documents
// for the reader's rules and refusals.

#include "SoundInfo/AttributeValueSets_SOUNDINFO.h"
#include "SoundInfo/SoundDocumentInfo_SOUNDINFO.h"
#include "TestStreams.h"
#include "XML/Document_XML.h"
#include "XML/Init_XML.h"
#include "XML/Node_XML.h"

#include <gtest/gtest.h>

using ZV::SND::SoundDocumentInfo;
using namespace SoundTest;

namespace {

// Prepares the XML library and the value sets before the first test runs, since the tests below
// read and write documents without setting anything up themselves.
class XmlAndValueSets : public ::testing::Environment {
public:
    void SetUp() override
    {
        ZV::XML::initLibrary(ZV::XML::libraryVersion, ZV::XML::buildInterface);
        ZV::SOUND::initAttributeValueSets();
    }
    void TearDown() override { ZV::XML::exitLibrary(); }
};
// Registered during static initialisation, ahead of the test run. Googletest takes ownership and
// deletes the object, so nothing here may free it.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new XmlAndValueSets);

using Set = SoundDocumentInfo::TextSet;

// Writes into a fresh memory stream and returns its bytes. A failed write is recorded without
// stopping the test, so the caller still gets whatever was written.
Bytes writtenForm(const SoundDocumentInfo& info, bool headerForm)
{
    auto stream = writable();
    EXPECT_TRUE(info.write(*stream, headerForm));
    return written(*stream);
}

// Reads a plain document (no block header) or, with headerForm, a block.
bool readBack(const Bytes& bytes, SoundDocumentInfo& out, bool headerForm)
{
    // A plain document has no header to tell its length, so the byte count is passed in. Zero
    // stands for a block that carries its own header.
    Reader reader(bytes);
    return out.read(reader.stream, headerForm ? 0 : uint32_t(bytes.size()));
}

bool readText(const std::string& xml, SoundDocumentInfo& out)
{
    return readBack(Bytes(xml.begin(), xml.end()), out, false);
}

// A parsed copy of a written header-form block, for looking at its tree.
struct Parsed {
    // Skips the 12 header bytes, three 32-bit values, so that only the XML text reaches the
    // parser. The size check is an EXPECT because a fatal googletest assertion cannot be used in a
    // constructor.
    explicit Parsed(const Bytes& block)
    {
        EXPECT_GT(block.size(), 12u);
        document.parse(Bytes(block.begin() + 12, block.end()));
        document.childElement(root, -1);
    }
    // The element at a path of names below the root, taking the n-th match
    // of the last name; null when it is missing.
    ZV::XML::Node at(std::initializer_list<const char*> path, int nth = 0) const
    {
        // Works on a copy, since the child and sibling calls move the node they are called on;
        // root has to stay put for the next lookup.
        ZV::XML::Node node = root;
        size_t depth = 0;
        for (const char* name : path) {
            const bool last = ++depth == path.size();
            // Only the last name may skip matches; the names before it always take the first one.
            int skip = last ? nth : 0;
            if (!node.firstChildElement())
                return {};
            // The counter goes down only when the name matches, because the right-hand side is not
            // evaluated otherwise. With nth = 1 and the path "info", the first match uses up the
            // skip and the search stops at the second.
            while (!node.nameEquals(name) || skip-- > 0)
                if (!node.nextSiblingElement())
                    return {};
        }
        return node;
    }
    std::u16string attribute(std::initializer_list<const char*> path, const char* name) const
    {
        // The marker survives when the attribute is missing, which sets an absent attribute apart
        // from one that is present but empty.
        std::u16string value = u"<none>";
        at(path).getAttribute(name, value);
        return value;
    }
    // Declared before root, so the document is destroyed after the node taken from it.
    ZV::XML::Document document;
    ZV::XML::Node root;
};

// Fills every text field and gives components a strict subset of modules, so a round trip that
// mixed up the two sets would show. One attribute has a user set and one has none.
SoundDocumentInfo fullRecord()
{
    SoundDocumentInfo info;
    info.name = u"Glass";
    info.vendor = u"V";
    info.author = u"A";
    info.comment = u"C";
    info.inputs = u"2";
    info.outputs = u"4";
    info.color = u"blue";
    info.banks = {u"B1", u"B2"};
    info.modules = {u"a", u"b", u"c"};
    info.components = {u"b"};
    info.addAttribute(u"Bass", u"mine");
    info.addAttribute(u"Warm");
    return info;
}

TEST(PlainSoundXml, RecordRoundTripsWithModulesAndComponentsApart)
{
    const SoundDocumentInfo info = fullRecord();
    SoundDocumentInfo back;
    ASSERT_TRUE(readBack(writtenForm(info, false), back, false));
    EXPECT_EQ(back, info);
    EXPECT_FALSE(back.legacy);
}

// Without a version, with an unreadable one or below 322, component entries are read as modules
// and the record is marked legacy. From 322 to 400 they fill both sets. 401 is refused and leaves
// the record in its cleared state, which the checks after the read confirm.
TEST(PlainSoundXml, VersionsDecideAcceptanceLegacyAndComponents)
{
    const struct {
        std::string versionAttribute;
        bool accepted, legacy;
        Set modules, components;
    } cases[] = {
        {"", true, true, {u"a", u"b"}, {}},
        {" version=\"300\"", true, true, {u"a", u"b"}, {}},
        {" version=\"321\"", true, true, {u"a", u"b"}, {}},
        {" version=\"322\"", true, false, {u"a", u"b"}, {u"a", u"b"}},
        {" version=\"400\"", true, false, {u"a", u"b"}, {u"a", u"b"}},
        {" version=\"401\"", false, false, {}, {}},
        {" version=\"x\"", true, true, {u"a", u"b"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.versionAttribute);
        SoundDocumentInfo info;
        EXPECT_EQ(readText("<soundinfo" + c.versionAttribute +
                               "><components><component>a</component><component>b</component>"
                               "</components></soundinfo>",
                           info),
                  c.accepted);
        EXPECT_EQ(info.legacy, c.legacy);
        EXPECT_EQ(info.modules, c.modules);
        EXPECT_EQ(info.components, c.components);
    }
    // An explicit modules element lifts the legacy mark even at version 300.
    SoundDocumentInfo withModules;
    ASSERT_TRUE(readText("<soundinfo version=\"300\"><modules><module>m</module></modules></soundinfo>",
                         withModules));
    EXPECT_FALSE(withModules.legacy);
    EXPECT_EQ(withModules.modules, (Set{u"m"}));
}

TEST(PlainSoundXml, ElementRules)
{
    SoundDocumentInfo info;
    // One document covers several reading rules. A later name replaces an earlier one, an empty
    // bank is skipped, but an empty component is kept as an empty string. An attribute without a
    // value is dropped together with its user set, and an empty user set is not stored. Unknown
    // elements are passed over, both inside properties and beside it.
    ASSERT_TRUE(readText("<soundinfo version=\"400\"><properties><name>N</name><bank>P</bank><bank/>"
                         "<name>M</name><other>x</other></properties>"
                         "<components><component/></components>"
                         "<attributes><attribute><user-set>u</user-set></attribute>"
                         "<attribute><value>v</value><user-set/></attribute><attribute/></attributes>"
                         "<unknown/></soundinfo>",
                         info));
    EXPECT_EQ(info.name, u"M");
    EXPECT_EQ(info.banks, (Set{u"P"}));
    EXPECT_EQ(info.components, (Set{u""}));
    EXPECT_EQ(info.attributes, (Set{u"v"}));
    EXPECT_TRUE(info.userSets.empty());

    // Unlike unknown elements elsewhere, a wrong item inside a list makes the whole read fail, for
    // example a module within banks or a bare value within attributes. A root without children is
    // refused too, as is text that is cut short or is not XML.
    for (const char* refused : {
             "<soundinfo version=\"400\"/>",
             "<soundinfo version=\"400\"><banks><bank>a</bank><module>b</module></banks></soundinfo>",
             "<soundinfo version=\"400\"><modules><bank>a</bank></modules></soundinfo>",
             "<soundinfo version=\"400\"><components><module>a</module></components></soundinfo>",
             "<soundinfo version=\"400\"><attributes><value>a</value></attributes></soundinfo>",
             "<soundinfo version=\"400\"><properties>",
             "not xml at all",
         }) {
        SoundDocumentInfo r;
        EXPECT_FALSE(readText(refused, r)) << refused;
    }
}

// A childless root would be refused on reading, so the writer emits the properties element even
// when it has nothing to put in it.
TEST(PlainSoundXml, EmptyRecordWritesOnlyAnEmptyProperties)
{
    const Bytes bytes = writtenForm(SoundDocumentInfo(), false);
    ZV::XML::Document document;
    document.parse(bytes);
    ZV::XML::Node root;
    ASSERT_TRUE(document.childElement(root, -1));
    EXPECT_EQ(root.getAttributeString("version"), u"400");
    ZV::XML::Node child = root;
    ASSERT_TRUE(child.firstChildElement());
    EXPECT_TRUE(child.nameEquals("properties"));
    // A second copy goes down a level, so that child can still be asked for its next sibling.
    ZV::XML::Node inner = child;
    EXPECT_FALSE(inner.firstChildElement());
    EXPECT_FALSE(child.nextSiblingElement());
}

TEST(PlainSoundXml, BlockReadsCheckTheMagicAndHostileDocumentsAreRefused)
{
    Bytes block;
    u32(block, 0x12345678);
    u32(block, 1);
    u32(block, 11);
    for (char c : std::string("<soundinfo/>"))
        block.push_back(uint8_t(c));
    SoundDocumentInfo info;
    EXPECT_FALSE(readBack(block, info, true));

    // The first text defines an entity that points at a local file. The second nests its entities,
    // so that a single reference would grow to 10 x 10 x 10 = 1000 letters.
    const char* hostile[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE soundinfo [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<soundinfo version=\"400\"><properties><name>&x;</name></properties></soundinfo>",
        "<?xml version=\"1.0\"?><!DOCTYPE soundinfo [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<soundinfo version=\"400\"><properties><name>&c;</name></properties></soundinfo>",
    };
    for (const char* text : hostile) {
        SoundDocumentInfo r;
        EXPECT_FALSE(readText(text, r));
        // The name must stay empty as well, so no part of an expanded entity ends up in the
        // record.
        EXPECT_TRUE(r.name.empty());
    }
}

TEST(PlainSoundXml, AWriteThatTheStreamRefusesFails)
{
    // A stream opened for reading only, so any attempt to write has to come back as a failure in
    // both forms.
    Reader readOnly(Bytes(16, 0));
    for (bool headerForm : {false, true})
        EXPECT_FALSE(fullRecord().write(readOnly.stream, headerForm)) << headerForm;
}

// The return value tells whether the record changed. Adding the same pair twice gives false, and a
// different user set gives true and replaces the old one. An empty user set neither counts as a
// change nor clears the stored one, so removing the attribute is the way to get rid of it.
TEST(SoundDocumentRecord, AttributesWithUserSets)
{
    SoundDocumentInfo info;
    EXPECT_FALSE(info.addAttribute(u""));
    EXPECT_TRUE(info.addAttribute(u"x", u"u"));
    EXPECT_FALSE(info.addAttribute(u"x", u"u"));
    EXPECT_TRUE(info.addAttribute(u"x", u"v"));
    EXPECT_EQ(info.userSets.at(u"x"), u"v");
    EXPECT_FALSE(info.addAttribute(u"x", u""));
    EXPECT_EQ(info.userSets.at(u"x"), u"v");
    EXPECT_TRUE(info.removeAttribute(u"x"));
    EXPECT_TRUE(info.userSets.empty());
    EXPECT_FALSE(info.removeAttribute(u"x"));
}

// Assigns the set directly and adds no kind word, so a caller that wants "Instrument" in the
// record has to pass it.
SoundDocumentInfo instrument(const Set& attributes)
{
    SoundDocumentInfo info;
    info.name = u"Keys";
    info.author = u"A";
    info.attributes = attributes;
    return info;
}

// On writing, each value goes to the element whose word list contains it: "Piano/Keys" to
// Instrument, "Warm" to Timbre, "Pop" to Genre. "Zany" is in none of the lists and goes into a
// second info element after the first. Reading merges both places, so the original set comes back
// complete.
TEST(HeaderSoundXml, InstrumentValuesAreSortedIntoTheirElementsAndReadBack)
{
    const SoundDocumentInfo info = instrument({u"Instrument", u"Piano/Keys", u"Warm", u"Pop", u"Zany"});
    const Bytes block = writtenForm(info, true);
    const Parsed doc(block);
    EXPECT_EQ(doc.root.getAttributeString("doc_version"), u"305");
    EXPECT_EQ(doc.attribute({"info", "TechnicalAttr", "DeviceType"}, "A"), u"Instrument");
    EXPECT_EQ(doc.attribute({"info", "MusicalAttr", "Instrument"}, "A"), u"Piano/Keys");
    // Values of one element take the letters A, B and so on, and a single value leaves B
    // unwritten.
    EXPECT_EQ(doc.attribute({"info", "MusicalAttr", "Instrument"}, "B"), u"<none>");
    EXPECT_EQ(doc.attribute({"info", "MusicalAttr", "Timbre"}, "A"), u"Warm");
    EXPECT_EQ(doc.attribute({"info", "MusicalAttr", "Genre"}, "A"), u"Pop");
    EXPECT_EQ(doc.attribute({"info", "MusicalAttr"}, "Tempo"), u"1200");
    const ZV::XML::Node trailing = doc.at({"info"}, 1);
    ASSERT_FALSE(trailing.isNull());
    // Only the unsorted value stands there; the kind word goes nowhere else.
    ZV::XML::Node attribute = trailing;
    ASSERT_TRUE(attribute.firstChildElement());
    ZV::XML::Node value = attribute;
    ASSERT_TRUE(value.firstChildElement());
    EXPECT_EQ(value.textContent(), u"Zany");
    EXPECT_FALSE(attribute.nextSiblingElement());
    EXPECT_FALSE(ZV::XML::Node(trailing).nextSiblingElement());

    SoundDocumentInfo back;
    ASSERT_TRUE(readBack(block, back, true));
    EXPECT_EQ(back.attributes, info.attributes);
    EXPECT_EQ(back.name, u"Keys");
    EXPECT_EQ(back.author, u"A");
    EXPECT_TRUE(back.legacy);
}

// The element vocabulary has only "Synth", so "Synth Lead" is stored as "Synth" plus the
// articulation "Lead". "Synth Misc" stores "Synth" alone, and reading it without "Lead" or "Pad"
// gives "Synth Misc" again.
TEST(HeaderSoundXml, SynthTypesSplitAndReassemble)
{
    const struct {
        std::u16string type, instrumentValue, articulationValue;
    } cases[] = {
        {u"Synth Lead", u"Synth", u"Lead"},
        {u"Synth Pad", u"Synth", u"Pad"},
        {u"Synth Misc", u"Synth", u"<none>"},
    };
    for (const auto& c : cases) {
        const Bytes block = writtenForm(instrument({c.type}), true);
        const Parsed doc(block);
        EXPECT_EQ(doc.attribute({"info", "MusicalAttr", "Instrument"}, "A"), c.instrumentValue);
        EXPECT_EQ(doc.attribute({"info", "MusicalAttr", "Articulation"}, "A"), c.articulationValue);
        SoundDocumentInfo back;
        ASSERT_TRUE(readBack(block, back, true));
        EXPECT_EQ(back.attributes, (Set{u"Instrument", c.type}));
    }
}

// With both kind words present, the DeviceType written is "Effect", the opposite of the choice
// made when converting to SoundInfo. Both words are still there after reading back.
TEST(HeaderSoundXml, KindWordsBanksAndCounts)
{
    SoundDocumentInfo effect = instrument({u"Instrument", u"Effect", u"Reverb", u"Lead"});
    effect.banks = {u"B", u"A"};
    effect.inputs = u"4";
    effect.modules = {u"m1", u"m2"};
    const Bytes block = writtenForm(effect, true);
    const Parsed doc(block);
    EXPECT_EQ(doc.attribute({"info", "TechnicalAttr", "DeviceType"}, "A"), u"Effect");
    EXPECT_EQ(doc.attribute({"info", "MusicalAttr", "Instrument"}, "A"), u"Reverb");
    EXPECT_EQ(doc.attribute({"info", "MusicalAttr", "Articulation"}, "A"), u"Lead");
    // The input count "4" is written as 2 and reads back as "s", so this form does not keep exact
    // counts. An empty count is written as 0 and comes back empty.
    EXPECT_EQ(doc.attribute({"info", "TechnicalAttr", "TechnicalProperties"}, "NumInputs"), u"2");
    EXPECT_EQ(doc.attribute({"info", "TechnicalAttr", "TechnicalProperties"}, "NumOutputs"), u"0");
    // This form has room for one bank, and the first in sorted order is taken, so "B" is lost.
    EXPECT_EQ(doc.at({"info", "commonAttr", "Bankname"}).textContent(), u"A");

    SoundDocumentInfo back;
    ASSERT_TRUE(readBack(block, back, true));
    EXPECT_EQ(back.attributes, (Set{u"Effect", u"Instrument", u"Reverb", u"Lead"}));
    EXPECT_EQ(back.banks, (Set{u"A"}));
    EXPECT_EQ(back.inputs, u"s");
    EXPECT_EQ(back.outputs, u"");
    EXPECT_EQ(back.modules, effect.modules);
    // Modules written in this form are read back into both sets, although the record had no
    // components.
    EXPECT_EQ(back.components, effect.modules);

    // A record written without a kind word is read back as an instrument.
    SoundDocumentInfo plain;
    ASSERT_TRUE(readBack(writtenForm(instrument({u"Bass"}), true), plain, true));
    EXPECT_EQ(plain.attributes, (Set{u"Instrument", u"Bass"}));
}

// A header document with the given doc_version attribute text and musical
// group, written by hand.
std::string headerDocument(const std::string& version, const std::string& musical,
                           const std::string& common = "<DisplayName/><Author>au</Author><Vendor/>"
                                                       "<Bankname/><Comment/><Icon/><Prop/><Color A=\"red\"/>")
{
    // The defaults give a document the reader accepts, so each refusal case has to vary only one
    // part of it.
    return "<ZV_DOC_HEADER" + version + "><doc_name>Doc</doc_name><info><commonAttr>" + common +
           "</commonAttr><TechnicalAttr><DeviceType A=\"Instrument\"/><KeyLayout/>"
           "<TechnicalProperties NumInputs=\"0\" NumOutputs=\"1\"/><Plugins/></TechnicalAttr>"
           "<MusicalAttr>" + musical + "</MusicalAttr></info></ZV_DOC_HEADER>";
}

const std::string kMusical = "<Instrument A=\"Bass\" B=\"Reverb\"/><Type/><Timbre/><Articulation/>"
                             "<Genre A=\"Rock\" C=\"Pop\"/>";

TEST(HeaderSoundXml, HandWrittenDocumentsAndTheirRefusals)
{
    const struct {
        std::string version;
        bool accepted;
    } versions[] = {{" doc_version=\"306\"", true}, {" doc_version=\"307\"", false}, {"", true}};
    // Version 306 and a missing version are accepted while 307 is refused, so the reader goes one
    // step beyond the 305 that the writer puts out.
    for (const auto& v : versions) {
        SoundDocumentInfo info;
        EXPECT_EQ(readText(headerDocument(v.version, kMusical), info), v.accepted) << v.version;
        if (!v.accepted)
            continue;
        EXPECT_EQ(info.name, u"Doc");
        EXPECT_EQ(info.author, u"au");
        EXPECT_EQ(info.color, u"red");
        // Comes from NumOutputs="1" in the hand-written text; the zero inputs beside it stand for
        // an empty count.
        EXPECT_EQ(info.outputs, u"s");
        EXPECT_TRUE(info.legacy);
        // "Reverb" is no instrument value; "Pop" stands after a missing letter.
        EXPECT_EQ(info.attributes, (Set{u"Instrument", u"Bass", u"Rock"}));
    }

    // The order of elements is part of the format: Vendor before Author, or Type before
    // Instrument, makes the read fail. So do an empty musical group and a document without any
    // info element.
    for (const std::string& bad : {
             headerDocument("", kMusical, "<DisplayName/><Vendor/><Author/>"),
             headerDocument("", "<Type/><Instrument/>"),
             headerDocument("", ""),
             std::string("<ZV_DOC_HEADER><doc_name>x</doc_name></ZV_DOC_HEADER>"),
         }) {
        SoundDocumentInfo info;
        EXPECT_FALSE(readText(bad, info)) << bad;
    }
}

} // namespace
