/*
 * Starts and stops the XML library around the whole test run and gives tests a compact text form
 * of DOM trees plus byte-vector streams. A document is rendered through its document node, and the
 * node version then recurses over the children. Tests can feed bytes in through the read stream
 * and take output back as a vector.
 */
#include "XmlSupport.h"

#include "XML/Init_XML.h"

#include <xercesc/dom/DOM.hpp>

#include <gtest/gtest.h>

namespace XmlSupport {

namespace {

class XmlLibrary : public ::testing::Environment {
public:
    void SetUp() override { ZV::XML::initLibrary(ZV::XML::libraryVersion, ZV::XML::buildInterface); }
    void TearDown() override { ZV::XML::exitLibrary(); }
};

// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const library = ::testing::AddGlobalTestEnvironment(new XmlLibrary);

bool blank(const std::u16string& text)
{
    // Empty text also counts as blank.
    return text.find_first_not_of(u" \t\r\n") == std::u16string::npos;
}

} // namespace

std::u16string treeText(const ZV::XML::Node& node)
{
    using namespace xercesc;
    DOMNode* n = node.domNode();
    if (n == nullptr)
        return u"null";
    if (n->getNodeType() == DOMNode::TEXT_NODE)
        return u"\"" + std::u16string(n->getNodeValue()) + u"\"";
    std::u16string out = n->getNodeName();
    if (DOMNamedNodeMap* attributes = n->getAttributes(); attributes && attributes->getLength() != 0) {
        out += u"[";
        for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
            if (i != 0)
                out += u",";
            out += std::u16string(attributes->item(i)->getNodeName()) + u"=" + attributes->item(i)->getNodeValue();
        }
        out += u"]";
    }
    out += u"{";
    for (DOMNode* child = n->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        // Skips indentation between elements: <a x="1"> <b/>hi</a> gives a[x=1]{b{}"hi"}. A blank
        // text node passed in directly is still quoted.
        if (child->getNodeType() == DOMNode::TEXT_NODE && blank(child->getNodeValue()))
            continue;
        out += treeText(ZV::XML::Node(child));
    }
    return out + u"}";
}

std::u16string treeText(const ZV::XML::Document& document)
{
    return treeText(document.documentNode());
}

std::vector<std::uint8_t> bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> written(ZV::GP::MemoryStream& stream)
{
    const std::uint8_t* data = stream.memoryStorage().data();
    // The current position marks the end, so moving it back first shortens the result.
    return std::vector<std::uint8_t>(data, data + stream.memoryStorage().position());
}

ReadStream::ReadStream(std::vector<std::uint8_t> data) : data_(std::move(data))
{
    static std::uint8_t none = 0;
    // An empty vector's data() may be null, so empty input passes a static byte's address with
    // size 0.
    memoryStorage().openExternal(ZV::GP::IStorage::ModeRead, data_.empty() ? &none : data_.data(), data_.size());
}

} // namespace XmlSupport
