/*
 * Exercises a document through its whole life: creating, parsing, writing to and reading from
 * streams, saving and loading files, and releasing. Most tests build or parse a small tree, send
 * it through one of these paths and compare the treeText of the result with an expected string.
 * Failure is checked from two sides, since a refused input must leave no root element behind as
 * well as report an error. Limits on memory are checked only where the allocation probe is
 * available.
 */
#include "XML/Document_XML.h"

#include "System/FilePath_GP.h"
#include "System/FileType_GP.h"
#include "System/MemoryStream_GP.h"

#include "AllocationProbe.h"
#include "TempFolder.h"
#include "XmlSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace ZV::XML;
using namespace ZV::GP;
using XmlSupport::bytes;
using XmlSupport::ReadStream;
using XmlSupport::treeText;
using XmlSupport::written;

namespace {

// A document with nesting, attributes, text and non-ASCII text.
void buildSample(Document& document)
{
    ASSERT_TRUE(document.create("SoundInfo"));
    Node root;
    ASSERT_TRUE(document.childElement(root, -1));
    root.setAttributeText("version", u"3");
    Node name;
    ASSERT_TRUE(root.appendChildElementA("Name", std::u16string_view(u"Bell \u00e9\u4e2d"), &name));
    Node banks = root;
    // This form moves banks into the new element, so both Bank elements land inside Banks. The
    // forms with a text argument leave the handle where it is.
    ASSERT_TRUE(banks.appendChildElementW(u"Banks"));
    banks.appendChildElementA("Bank", std::u16string_view(u"Orv"));
    banks.appendChildElementA("Bank", std::u16string_view(u"Keys & <Pads>"));
}

// The form treeText gives for buildSample: attributes in square brackets, children in braces and
// text in quotes. It has to change together with buildSample.
const char16_t* const sampleTree =
    u"#document{SoundInfo[version=3]{Name{\"Bell \u00e9\u4e2d\"}Banks{Bank{\"Orv\"}Bank{\"Keys & <Pads>\"}}}}";

// Returns a value, so it can use only the EXPECT macros; a failed write still hands its bytes to
// the caller.
std::vector<std::uint8_t> blockOf(Document& document)
{
    MemoryStream stream;
    EXPECT_TRUE(stream.memoryStorage().open(IStorage::ModeReadWrite, 0, 256));
    EXPECT_TRUE(document.writeToStream(stream, true));
    return written(stream);
}

} // namespace

TEST(Document, NewDocumentHasNoTree)
{
    Document document;
    Node node;
    EXPECT_FALSE(document.childElement(node, -1));
    EXPECT_FALSE(document.hasError());
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(serializeToBuffer(document, out));
    MemoryStream stream;
    stream.memoryStorage().open(IStorage::ModeReadWrite, 0, 64);
    EXPECT_FALSE(document.writeToStream(stream, true));
    // A refused write must not leave a header behind, so the stream is still at its start.
    EXPECT_EQ(stream.memoryStorage().position(), 0u);
}

// A name may not start with a digit or contain a blank. The refusal leaves no half-made tree, and
// the same object can be used again.
TEST(Document, CreateRefusesAnInvalidRootName)
{
    Document document;
    EXPECT_FALSE(document.create("1 bad"));
    Node node;
    EXPECT_FALSE(document.childElement(node, -1));
    EXPECT_TRUE(document.create("Good"));
    EXPECT_EQ(treeText(document), u"#document{Good{}}");
}

TEST(Document, BlockStartsWithMagicVersionAndLength)
{
    Document document;
    buildSample(document);
    const std::vector<std::uint8_t> block = blockOf(document);
    ASSERT_GT(block.size(), 12u);
    const std::vector<std::uint8_t> head(block.begin(), block.begin() + 8);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0x20, 0x4C, 0x4D, 0x58, 0x01, 0x00, 0x00, 0x00}));
    // Rebuilds the length from its lowest byte up. The top byte is widened to unsigned first,
    // because shifting it by 24 as an int could reach the sign bit.
    const std::uint32_t length = block[8] | block[9] << 8 | block[10] << 16 | std::uint32_t(block[11]) << 24;
    // The stored length counts the text alone, without the 12 header bytes.
    EXPECT_EQ(length, block.size() - 12);

    // The text after the header is the plain serialisation.
    std::vector<std::uint8_t> plain;
    ASSERT_TRUE(serializeToBuffer(document, plain));
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 12, block.end()), plain);
}

TEST(Document, TreeSurvivesTheBlockInBothByteOrders)
{
    for (std::int32_t order : {Stream::LittleEndian, Stream::BigEndian}) {
        SCOPED_TRACE(order);
        Document document;
        buildSample(document);
        MemoryStream out;
        out.setByteOrder(order);
        ASSERT_TRUE(out.memoryStorage().open(IStorage::ModeReadWrite, 0, 256));
        // A number on each side of the block shows that writing and reading touch nothing but the
        // block itself.
        out.writeUInt32(77);  // the block need not start the stream
        ASSERT_TRUE(document.writeToStream(out, true));
        out.writeUInt32(99);  // nor end it

        ReadStream in(written(out));
        in.setByteOrder(order);
        EXPECT_EQ(in.readUInt32(), 77u);
        Document back;
        // Length 0 tells readFromStream to take the length from the block header; another value
        // means bare text of that many bytes.
        ASSERT_TRUE(back.readFromStream(in, 0));
        EXPECT_FALSE(back.hasError());
        EXPECT_EQ(treeText(back), sampleTree);
        // Reading 99 here proves that the read stopped exactly at the end of the block.
        EXPECT_EQ(in.readUInt32(), 99u);
    }
}

TEST(Document, BlockVersionsAboveOneAreRefused)
{
    Document document;
    buildSample(document);
    const std::vector<std::uint8_t> block = blockOf(document);
    const struct {
        std::uint8_t version;
        bool read;
    } cases[] = {{0, true}, {1, true}, {2, false}, {0xFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.version));
        std::vector<std::uint8_t> patched = block;
        // Byte 4 is the lowest byte of the version field, so patching it alone gives the versions
        // 0, 1, 2 and 255. Version 0 is accepted like 1.
        patched[4] = c.version;
        ReadStream in(patched);
        Document back;
        EXPECT_EQ(back.readFromStream(in, 0), c.read);
        // treeText answers null for a document without a tree, so a refused version must not leave
        // a partial one.
        EXPECT_EQ(treeText(back), c.read ? std::u16string(sampleTree) : u"null");
    }
}

TEST(Document, BrokenBlocksAreRefused)
{
    Document document;
    buildSample(document);
    const std::vector<std::uint8_t> block = blockOf(document);

    std::vector<std::uint8_t> badMagic = block;
    badMagic[0] = 0x21;
    // The header still states the full length, but the last five bytes of text are gone.
    std::vector<std::uint8_t> truncated(block.begin(), block.end() - 5);
    // Six bytes end in the middle of the version field.
    std::vector<std::uint8_t> headerOnly(block.begin(), block.begin() + 6);
    // A complete header that announces no text at all; an empty text is not a document.
    std::vector<std::uint8_t> zeroLength(block.begin(), block.begin() + 12);
    zeroLength[8] = zeroLength[9] = zeroLength[10] = zeroLength[11] = 0;

    for (const auto& broken : {badMagic, truncated, headerOnly, zeroLength, std::vector<std::uint8_t>{}}) {
        SCOPED_TRACE(broken.size());
        ReadStream in(broken);
        Document back;
        EXPECT_FALSE(back.readFromStream(in, 0));
        EXPECT_TRUE(back.hasError());
        Node root;
        EXPECT_FALSE(back.childElement(root, -1));
    }
}

TEST(Document, HugeStoredLengthAllocatesOnlyWhatIsThere)
{
    // The last four bytes store the length 0xFFFFFFF0, almost 4 GiB, while only the four bytes of
    // the text follow.
    std::vector<std::uint8_t> block = {0x20, 0x4C, 0x4D, 0x58, 0x01, 0x00, 0x00, 0x00, 0xF0, 0xFF, 0xFF, 0xFF};
    const std::string text = "<a/>";
    block.insert(block.end(), text.begin(), text.end());
    ReadStream in(block);
    Document back;
    // Made after the input is built, so that the test's own buffers do not count.
    AllocationProbe probe;
    EXPECT_FALSE(back.readFromStream(in, 0));
    if (AllocationProbe::available()) {
        // The bound is 1 MiB: memory may grow with the bytes that arrive, not with the length that
        // was promised.
        EXPECT_LT(probe.largestRequest(), 1u << 20);
    }
}

TEST(Document, ExplicitLengthReadsExactlyThoseBytes)
{
    const std::string text = "<r><c>1</c></r>";
    std::vector<std::uint8_t> data = bytes(text + "TRAILING");
    ReadStream in(data);
    Document back;
    // The text is 15 bytes long and has no header. The read must stop there, which leaves the T of
    // TRAILING as the next byte.
    ASSERT_TRUE(back.readFromStream(in, static_cast<std::uint32_t>(text.size())));
    EXPECT_EQ(treeText(back), u"#document{r{c{\"1\"}}}");
    std::uint8_t next = 0;
    EXPECT_EQ(in.readBytes(&next, 1), 1u);
    EXPECT_EQ(next, 'T');
}

TEST(Document, MalformedTextLeavesNoDocumentAndSaysWhy)
{
    const char* const broken[] = {
        "<root><child></root>",
        "<root>",
        "not xml at all",
        "<a></a><b></b>",
        "<a>&undeclared;</a>",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        Document document;
        // Gives the document a tree beforehand, to show that a failed parse drops the old one
        // instead of keeping it.
        ASSERT_TRUE(document.create("Old"));
        // The result of parse is true even for malformed text; the failure shows in hasError and
        // in the missing root.
        EXPECT_TRUE(document.parse(bytes(text)));
        Node root;
        EXPECT_FALSE(document.childElement(root, -1));
        EXPECT_TRUE(document.hasError());
        EXPECT_FALSE(document.errorText().empty());
    }
    Document empty;
    // Empty input behaves in the same way: parse answers true, but there is an error and no root.
    EXPECT_TRUE(empty.parse({}));
    Node root;
    EXPECT_FALSE(empty.childElement(root, -1));
    EXPECT_TRUE(empty.hasError());
}

TEST(Document, GoodParseAfterABadOneClearsTheError)
{
    Document document;
    document.parse(bytes("<a>"));
    ASSERT_TRUE(document.hasError());
    EXPECT_TRUE(document.parse(bytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a x=\"1\"><!-- c --><b/></a>")));
    EXPECT_FALSE(document.hasError());
    // The comment inside the element is kept as a node, while the XML declaration does not appear
    // in the tree.
    EXPECT_EQ(treeText(document), u"#document{a[x=1]{#comment{}b{}}}");
}

// Indexes count all top-level nodes, here comment 0, processing instruction 1 and root 2, but a
// node that is not an element is answered with false. -1 asks for the root element wherever it
// stands, and -2 has no such meaning.
TEST(Document, ChildElementByIndexSkipsNothingButAnswersOnlyElements)
{
    Document document;
    document.parse(bytes("<!-- lead --><?pi data?><root/>"));
    Node node;
    ASSERT_TRUE(document.childElement(node, -1));
    EXPECT_TRUE(node.nameEquals("root"));
    EXPECT_FALSE(document.childElement(node, 0));  // the comment
    EXPECT_FALSE(document.childElement(node, 1));  // the processing instruction
    ASSERT_TRUE(document.childElement(node, 2));
    EXPECT_TRUE(node.nameEquals("root"));
    EXPECT_FALSE(document.childElement(node, 3));
    EXPECT_FALSE(document.childElement(node, -2));
}

TEST(Document, ExternalEntitiesAreNeverRead)
{
    TempFolder folder;
    folder.writeFile("secret.txt", "SECRET-MARKER");
    // An external DTD that itself declares an entity for the marker file, so two files would have
    // to be read for the text to get in.
    folder.writeFile("outer.dtd", "<!ENTITY leak SYSTEM \"file://" + folder.native("secret.txt") + "\">");
    const std::string secretUrl = "file://" + folder.native("secret.txt");
    // Four ways to name an outside file: a general entity for the marker file, one for a system
    // file, an external DTD, and a parameter entity used inside the internal subset.
    const std::string attacks[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretUrl + "\">]><r>&x;</r>",
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><r>&x;</r>",
        "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"file://" + folder.native("outer.dtd") + "\"><r>&leak;</r>",
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY % p SYSTEM \"" + secretUrl + "\"> %p;]><r/>",
    };
    for (const std::string& attack : attacks) {
        SCOPED_TRACE(attack);
        Document document;
        EXPECT_TRUE(document.parse(bytes(attack)));
        Node root;
        EXPECT_FALSE(document.childElement(root, -1));
        EXPECT_TRUE(document.hasError());
        std::vector<std::uint8_t> out;
        // The result is ignored because there should be no tree to write. Whatever does come out
        // must not contain the marker.
        serializeToBuffer(document, out);
        EXPECT_EQ(std::string(out.begin(), out.end()).find("SECRET-MARKER"), std::string::npos);
    }
}

TEST(Document, NestedEntitiesAreNeverExpanded)
{
    std::string attack = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e0 \"laugh\">";
    // Each level repeats the one before ten times, so e6 stands for 1,000,000 copies of laugh, or
    // 5,000,000 characters, from an input of a few hundred bytes.
    for (int i = 1; i <= 6; ++i) {
        const std::string previous = "&e" + std::to_string(i - 1) + ";";
        std::string value;
        for (int k = 0; k < 10; ++k)
            value += previous;
        attack += "<!ENTITY e" + std::to_string(i) + " \"" + value + "\">";
    }
    attack += "]><r>&e6;</r>";
    Document document;
    AllocationProbe probe;
    EXPECT_TRUE(document.parse(bytes(attack)));
    Node root;
    EXPECT_FALSE(document.childElement(root, -1));
    EXPECT_TRUE(document.hasError());
    if (AllocationProbe::available()) {
        EXPECT_LT(probe.largestRequest(), 16u << 20);
    }
}

TEST(Document, FilesRoundTripAndEmptyFilesFail)
{
    // The built-in types are registered before one of them is looked up for the target.
    FileType::registerBuiltinTypes();
    TempFolder folder;
    FilePath target = folder.at("info.xml");
    target.setFileType(FileType::builtin(FileType::AllFiles));
    Document document;
    buildSample(document);
    ASSERT_TRUE(document.saveFile(target));
    // A plain file has no block header.
    EXPECT_EQ(folder.readFile("info.xml").compare(0, 5, "<?xml"), 0);

    Document back;
    ASSERT_TRUE(back.loadFile(folder.at("info.xml")));
    EXPECT_EQ(treeText(back), sampleTree);

    folder.writeFile("empty.xml", "");
    // An empty file fails, and the tree loaded just before is dropped with it, so back has no root
    // afterwards.
    EXPECT_FALSE(back.loadFile(folder.at("empty.xml")));
    Node root;
    EXPECT_FALSE(back.childElement(root, -1));

    folder.writeFile("broken.xml", "<a><b></a>");
    // Unlike parse, loadFile answers malformed text with false.
    EXPECT_FALSE(back.loadFile(folder.at("broken.xml")));
    EXPECT_TRUE(back.hasError());

    EXPECT_FALSE(back.loadFile(folder.at("missing.xml")));
    Document none;
    // A document without a tree has nothing to save. It has to fail before it touches the existing
    // file, which the last load checks.
    EXPECT_FALSE(none.saveFile(target));
    EXPECT_TRUE(back.loadFile(target));  // the failed save left the file alone
}

TEST(Document, SavingReplacesTheFileWholeAndLeavesNothingBeside)
{
    FileType::registerBuiltinTypes();
    TempFolder folder;
    // If the save only wrote over the start of the file, the rest of the 5000 characters would
    // follow the root element and the load would fail.
    folder.writeFile("info.xml", std::string(5000, 'x'));  // longer than the new text
    FilePath target = folder.at("info.xml");
    target.setFileType(FileType::builtin(FileType::AllFiles));
    Document document;
    ASSERT_TRUE(document.create("small"));
    ASSERT_TRUE(document.saveFile(target));
    Document back;
    ASSERT_TRUE(back.loadFile(target));
    EXPECT_EQ(treeText(back), u"#document{small{}}");
    std::vector<std::string> names;
    // Lists the folder to show that no temporary file stays next to the saved one.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"info.xml"});

    // A folder standing where the file should go: the save fails and cleans up.
    std::filesystem::create_directory(folder.path() / "taken.xml");
    // The inner folder keeps taken.xml from being empty, so it cannot be removed or replaced like
    // an empty folder.
    std::filesystem::create_directory(folder.path() / "taken.xml" / "inside");
    FilePath blocked = folder.at("taken.xml");
    blocked.setFileType(FileType::builtin(FileType::AllFiles));
    EXPECT_FALSE(document.saveFile(blocked));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "taken.xml.saving~"));
}

TEST(Document, SerializeToBufferAppends)
{
    Document document;
    ASSERT_TRUE(document.create("a"));
    std::vector<std::uint8_t> out = bytes("KEEP");
    ASSERT_TRUE(serializeToBuffer(document, out));
    ASSERT_GT(out.size(), 4u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "KEEP");
    Document back;
    // Skips the four bytes that were there before; the appended part must be a complete document
    // by itself.
    back.parse(std::vector<std::uint8_t>(out.begin() + 4, out.end()));
    EXPECT_EQ(treeText(back), u"#document{a{}}");
}

// After release the object is empty but still usable: it can be released again, parsed into and
// created anew, and each new tree replaces the one before.
TEST(Document, ReleaseEmptiesAndCreateReplaces)
{
    Document document;
    buildSample(document);
    document.release();
    Node node;
    EXPECT_FALSE(document.childElement(node, -1));
    document.release();  // twice is harmless
    ASSERT_TRUE(document.parse(bytes("<x/>")));
    ASSERT_TRUE(document.create("y"));  // drops the parsed one
    EXPECT_EQ(treeText(document), u"#document{y{}}");
}
