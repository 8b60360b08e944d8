/*
 * Checks the reader on one small tree: entering, leaving and stepping between elements of the same
 * name, and the list of paths it records for names it does not find. The tests look at the
 * position as well as at the result, because a miss must not move the reader.
 */
#include "XML/Reader_XML.h"

#include "XML/Document_XML.h"

#include "XmlSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZV::XML;
using XmlSupport::bytes;

namespace {

// The document is parsed afresh for each test. The items are split by another element, and leaf
// starts with a number but ends in letters, for the tests that need this.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document.parse(bytes("<root>"
                             "<child><leaf>12abc</leaf><n>-7</n><u>4000000000</u></child>"
                             "<item>1</item><other/><item>2</item><item>3</item>"
                             "<empty/>"
                             "</root>"));
        ASSERT_TRUE(document.childElement(root, -1));
    }

    Document document;
    Node root;
};

} // namespace

TEST_F(ReaderTest, EnterAndLeaveWalkNestedElements)
{
    Reader reader(root);
    ASSERT_TRUE(reader.enter("child"));
    ASSERT_TRUE(reader.enter("leaf"));
    EXPECT_EQ(reader.getText(), u"12abc");
    EXPECT_EQ(reader.getIntText(), 12);
    EXPECT_EQ(reader.getTextUtf8(), "12abc");
    ASSERT_TRUE(reader.leave());
    ASSERT_TRUE(reader.enterW(u"n"));
    EXPECT_EQ(reader.getIntText(), -7);
    ASSERT_TRUE(reader.leave());
    // The value is above the signed 32-bit range, so it needs the unsigned getter.
    ASSERT_TRUE(reader.enter("u"));
    EXPECT_EQ(reader.getUIntText(), 4000000000u);
    std::u16string text;
    EXPECT_TRUE(reader.readText(text));
    EXPECT_EQ(text, u"4000000000");
    EXPECT_TRUE(reader.missingPaths().empty());
}

TEST_F(ReaderTest, MissingChildIsRecordedWithItsPathAndThePositionStays)
{
    Reader reader(root);
    ASSERT_TRUE(reader.enter("child"));
    EXPECT_FALSE(reader.enter("missing"));
    EXPECT_TRUE(reader.position().nameEquals("child"));
    // A miss also puts the cursor back, so text is read from child again and not from the last
    // element tried.
    EXPECT_TRUE(reader.cursor().nameEquals("child"));
    // The position did not move: a present child is still found.
    EXPECT_TRUE(reader.enter("leaf"));
    EXPECT_FALSE(reader.enterW(u"deeper"));
    EXPECT_EQ(reader.missingPaths(),
              (std::vector<std::string>{"#document:root:child:missing", "#document:root:child:leaf:deeper"}));
}

// enter looks among the children and not at the element itself, so empty is not found inside
// empty. The siblings called item are not found from here either.
TEST_F(ReaderTest, ElementWithoutChildElementsMissesEvenItsOwnName)
{
    Reader reader(root);
    ASSERT_TRUE(reader.enter("empty"));
    EXPECT_FALSE(reader.enter("empty"));
    EXPECT_FALSE(reader.enter("item"));
    EXPECT_TRUE(reader.position().nameEquals("empty"));
    EXPECT_EQ(reader.missingPaths(),
              (std::vector<std::string>{"#document:root:empty:empty", "#document:root:empty:item"}));
}

// With recording off, a failed search still answers false, and reports made by hand are dropped as
// well. Switching it on again does not bring back earlier misses.
TEST_F(ReaderTest, RecordingOffKeepsNoMisses)
{
    Reader reader(root);
    reader.setRecordMisses(false);
    EXPECT_FALSE(reader.enter("missing"));
    reader.reportMissing("also");
    reader.addMissingPath(u"and this");
    EXPECT_TRUE(reader.missingPaths().empty());
    reader.setRecordMisses(true);
    reader.reportMissing("now");
    EXPECT_EQ(reader.missingPaths(), std::vector<std::string>{"#document:root:now"});
}

TEST_F(ReaderTest, MissingPathsAreUtf8)
{
    Reader reader(root);
    reader.addMissingPath(u"\u00e9");
    // The character U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(reader.missingPaths(), std::vector<std::string>{"#document:root:\xC3\xA9"});
}

TEST_F(ReaderTest, NextVisitsSiblingsOfTheSameName)
{
    Reader reader(root);
    ASSERT_TRUE(reader.enter("item"));
    Node iterator = reader.position();
    std::vector<std::int32_t> values{reader.getIntText()};
    // Each hit moves the iterator on, from item 1 over the element other to items 2 and 3. The
    // call that ends the loop finds nothing more and leaves the iterator on item 3.
    while (reader.next("item", iterator))
        values.push_back(reader.getIntText());
    EXPECT_EQ(values, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_TRUE(iterator.nameEquals("item"));
    EXPECT_EQ(iterator.textContent(), u"3");
    // The run ended with one recorded miss.
    EXPECT_EQ(reader.missingPaths(), std::vector<std::string>{"#document:root:item:item"});

    Node fromStart = reader.position();
    Reader wide(root);
    ASSERT_TRUE(wide.enter("item"));
    fromStart = wide.position();
    // The wanted name may differ from that of the starting element: the search passes the other
    // items and stops at empty.
    ASSERT_TRUE(wide.nextW(u"empty", fromStart));
    EXPECT_TRUE(wide.position().nameEquals("empty"));
}

TEST_F(ReaderTest, LeaveAtTheTopStays)
{
    Reader reader(document.documentNode());
    EXPECT_FALSE(reader.leave());
    EXPECT_EQ(reader.position().name(), u"#document");
    ASSERT_TRUE(reader.enter("root"));
    // The parent of the root element is the document node, so this move succeeds, while leaving
    // the document node fails.
    ASSERT_TRUE(reader.leave());
    EXPECT_EQ(reader.position().name(), u"#document");
    EXPECT_FALSE(reader.enter("nothing"));
    EXPECT_EQ(reader.missingPaths(), std::vector<std::string>{"#document:nothing"});
}
