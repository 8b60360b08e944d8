/*
 * Checks the node handle: moving through the tree, reading and writing text and attributes, and
 * appending elements. Each test parses or creates a small document, walks copies of the root
 * handle to the wanted element and compares either that element or the whole tree. Refused calls
 * are tested for what they leave unchanged.
 */
#include "XML/Document_XML.h"

#include "XmlSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace ZV::XML;
using XmlSupport::bytes;
using XmlSupport::treeText;

namespace {

// The parse result is not checked here; a bad text shows up as a missing root, and the message
// then names it. The returned handle points into document, which must outlive it.
Node rootOf(Document& document, const char* text)
{
    document.parse(bytes(text));
    Node root;
    EXPECT_TRUE(document.childElement(root, -1)) << text;
    return root;
}

} // namespace

TEST(Node, SetTextReplacesTheFirstTextAndAddsOneOnlyWhenMissing)
{
    Document document;
    Node root = rootOf(document, "<r><a>old</a><b/><c><x/></c></r>");
    Node a = root;
    ASSERT_TRUE(a.firstChildElement());
    a.setText(u"new");
    // The second call must replace new rather than add a second text beside it.
    a.setText(std::u16string(u"newer"));
    Node b = a;
    ASSERT_TRUE(b.nextSiblingElement());
    b.setIntText(-42);
    Node c = b;
    ASSERT_TRUE(c.nextSiblingElement());
    c.setBoolText(true);
    // The first call adds the text 1 behind x, since c has no text yet; this one turns that same
    // text into 0.
    c.setBoolText(false);
    EXPECT_EQ(treeText(document), u"#document{r{a{\"newer\"}b{\"-42\"}c{x{}\"0\"}}}");
    // This value is above 2147483647, so it would come out negative if it passed through a signed
    // 32-bit number.
    b.setUIntText(4000000000u);
    EXPECT_EQ(b.textContent(), u"4000000000");
    b.setNarrowText("plain");
    EXPECT_EQ(b.textContent(), u"plain");
    b.setBoolText(true);
    EXPECT_EQ(b.textContent(), u"1");
}

// Three cases: without children the answer is false and out keeps its value, with children but no
// text it is true and empty, and with several texts the last one wins. textContent cannot tell the
// first two cases apart, as both give an empty string.
TEST(Node, GetTextAnswersByChildren)
{
    Document document;
    Node root = rootOf(document, "<r><empty/><elements><x/></elements><text>t1<x/>t2</text></r>");
    Node empty = root;
    ASSERT_TRUE(empty.firstChildElement());
    std::u16string out = u"untouched";
    EXPECT_FALSE(empty.getText(out));
    EXPECT_EQ(out, u"untouched");

    Node elements = empty;
    ASSERT_TRUE(elements.nextSiblingElement());
    EXPECT_TRUE(elements.getText(out));
    EXPECT_EQ(out, u"");

    Node text = elements;
    ASSERT_TRUE(text.nextSiblingElement());
    EXPECT_TRUE(text.getText(out));
    EXPECT_EQ(out, u"t2");  // the last text child
    EXPECT_EQ(text.textContent(), u"t2");
    EXPECT_EQ(empty.textContent(), u"");
}

TEST(Node, MovesChangeTheHandleOnlyOnSuccess)
{
    Document document;
    Node root = rootOf(document, "<r>text<!-- c --><a/>more<b/></r>");
    Node walker = root;
    // The moves step over text and comments, so the first stop is a and the next is b.
    ASSERT_TRUE(walker.firstChildElement());
    EXPECT_EQ(walker.name(), u"a");
    ASSERT_TRUE(walker.nextSiblingElement());
    EXPECT_EQ(walker.name(), u"b");
    EXPECT_FALSE(walker.nextSiblingElement());
    EXPECT_EQ(walker.name(), u"b");
    EXPECT_FALSE(walker.firstChildElement());
    EXPECT_EQ(walker.name(), u"b");
    ASSERT_TRUE(walker.parent());
    EXPECT_EQ(walker.name(), u"r");
    ASSERT_TRUE(walker.toParent());
    EXPECT_EQ(walker.name(), u"#document");
    // The document node is the top; a further move up fails and the handle stays there.
    EXPECT_FALSE(walker.parent());
    EXPECT_EQ(walker.name(), u"#document");

    Node null;
    EXPECT_FALSE(null.firstChildElement());
    EXPECT_FALSE(null.nextSiblingElement());
    EXPECT_FALSE(null.parent());
    EXPECT_EQ(null.name(), u"");
    // The name of a null node reads as empty, yet it does not match the empty name.
    EXPECT_FALSE(null.nameEquals(""));
    EXPECT_FALSE(null.appendChildElementW(u"x"));
    EXPECT_TRUE(null.isNull());
    null.setText(u"ignored");
    std::u16string out;
    EXPECT_FALSE(null.getText(out));
}

TEST(Node, AttributesByNarrowAndWideNames)
{
    Document document;
    Node root = rootOf(document, "<r a=\"1\" b=\"\" c=\"&#x4e2d;\"/>");
    std::u16string value = u"keep";
    EXPECT_TRUE(root.getAttribute("a", value));
    EXPECT_EQ(value, u"1");
    // An attribute that is present but empty counts as found and overwrites the value.
    EXPECT_TRUE(root.getAttributeW(u"b", value));
    EXPECT_EQ(value, u"");
    EXPECT_EQ(root.getAttributeString("c"), u"\u4e2d");
    EXPECT_EQ(root.getAttributeWString(u"c"), u"\u4e2d");

    value = u"default";
    // A missing attribute leaves the value alone, so the caller can put a default in it
    // beforehand.
    EXPECT_FALSE(root.getAttributeOr("missing", value));
    EXPECT_EQ(value, u"default");
    EXPECT_FALSE(root.getAttribute("A", value));  // names are case-sensitive
    EXPECT_EQ(root.getAttributeString("missing"), u"");

    // Setting replaces an attribute of the same name.
    EXPECT_TRUE(root.setAttribute(u"a", u"2"));
    // A null text still creates the attribute, with an empty value.
    EXPECT_TRUE(root.setAttributeText("d", nullptr));
    EXPECT_TRUE(root.setAttributeString("e", u"x\"y"));
    EXPECT_EQ(treeText(document), u"#document{r[a=2,b=,c=\u4e2d,d=,e=x\"y]{}}");

    EXPECT_FALSE(root.setAttribute(u"bad name", u"v"));
    // The document node is not an element, so it can neither hold nor answer attributes.
    Node document_node = document.documentNode();
    EXPECT_FALSE(document_node.getAttribute("a", value));
    EXPECT_FALSE(document_node.setAttribute(u"a", u"1"));
}

TEST(Node, AppendedElementsGoLastWithOptionalText)
{
    Document document;
    ASSERT_TRUE(document.create("r"));
    Node root;
    ASSERT_TRUE(document.childElement(root, -1));
    Node first;
    ASSERT_TRUE(root.appendChildElement(u"first", std::nullopt, &first));
    // An empty text is different from none: it still adds a text child. treeText prints both as
    // empty braces, so getText has to show the difference further down.
    EXPECT_TRUE(root.appendChildElement(u"second", std::u16string_view(u"")));
    EXPECT_TRUE(root.appendChildElementA("third", std::u16string_view(u"3")));
    Node moved = first;
    // This form moves the handle into the new element, but only if the element could be made.
    EXPECT_TRUE(moved.appendChildElementAt("inner"));
    EXPECT_EQ(moved.name(), u"inner");
    EXPECT_TRUE(root.nameEquals("r"));  // out-parameter forms do not move
    EXPECT_EQ(treeText(document), u"#document{r{first{inner{}}second{}third{\"3\"}}}");
    Node second = first;
    ASSERT_TRUE(second.nextSiblingElement());
    std::u16string text = u"x";
    EXPECT_TRUE(second.getText(text));  // it has its (empty) text child
    EXPECT_EQ(text, u"");

    Node unchanged = root;
    EXPECT_FALSE(unchanged.appendChildElementAt("no good"));
    EXPECT_FALSE(unchanged.appendChildElement(u"<"));
    EXPECT_TRUE(unchanged.nameEquals("r"));
}
