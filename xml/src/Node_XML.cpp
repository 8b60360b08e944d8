/*
 * Wraps Xerces DOM calls so that a handle can walk, extend and read a tree without handling raw
 * nodes. The public methods mostly convert names and texts and then pass to a few helpers: moveTo
 * for steps, appendElement for new elements, setAttributeOn and findAttribute for attributes. The
 * writing paths turn a DOMException into false or into no change. New nodes are created by the
 * document that owns the tree and stay its property, so nothing here is freed by a handle.
 */
#include "XML/Node_XML.h"

#include "XML/Text_XML.h"

#include "System/String_GP.h"

#include <xercesc/dom/DOM.hpp>

using namespace xercesc;

namespace ZV::XML {

namespace {

// DOM gives a document node no owner document, so the node itself is the answer there; this lets
// an element be appended directly below a document. The node must not be null.
DOMDocument* ownerOf(DOMNode* node)
{
    if (node->getNodeType() == DOMNode::DOCUMENT_NODE)
        return static_cast<DOMDocument*>(node);
    return node->getOwnerDocument();
}

// Null and non-element nodes both give null, so callers need a single test before the cast result
// is used.
DOMElement* asElement(DOMNode* node)
{
    if (node == nullptr || node->getNodeType() != DOMNode::ELEMENT_NODE)
        return nullptr;
    return static_cast<DOMElement*>(node);
}

std::u16string text(const XMLCh* value)
{
    return value ? std::u16string(value) : std::u16string();
}

// The search includes from itself, so callers pass the first candidate and not the current node.
// Given a text, a comment and then an element, it returns the element.
DOMNode* nextElement(DOMNode* from)
{
    for (DOMNode* n = from; n != nullptr; n = n->getNextSibling()) {
        if (n->getNodeType() == DOMNode::ELEMENT_NODE)
            return n;
    }
    return nullptr;
}

// A move changes the handle only when it found a node.
bool moveTo(DOMNode*& handle, DOMNode* found)
{
    if (found == nullptr)
        return false;
    handle = found;
    return true;
}

// DOM calls throw on invalid names; nothing may escape the library.
DOMElement* appendElement(DOMNode* node, const std::u16string& name, std::optional<std::u16string_view> value)
{
    if (node == nullptr)
        return nullptr;
    DOMDocument* document = ownerOf(node);
    if (document == nullptr)
        return nullptr;
    try {
        DOMElement* element = document->createElement(name.c_str());
        // The text is attached before the element enters the tree, so an exception up to here
        // leaves the tree unchanged. No value gives no child, while an empty value still gives an
        // empty text child. The copy supplies the terminator that a view may lack.
        if (value)
            element->appendChild(document->createTextNode(std::u16string(*value).c_str()));
        node->appendChild(element);
        return element;
    } catch (const DOMException&) {
        return nullptr;
    }
}

bool setAttributeOn(DOMNode* node, const std::u16string& name, const char16_t* value)
{
    DOMElement* element = asElement(node);
    if (element == nullptr)
        return false;
    try {
        // An invalid name throws here, before the element is touched. setAttributeNode then
        // replaces an attribute of the same name, if there is one.
        DOMAttr* attribute = ownerOf(node)->createAttribute(name.c_str());
        attribute->setValue(value ? value : u"");
        element->setAttributeNode(attribute);
        return true;
    } catch (const DOMException&) {
        return false;
    }
}

// The caller supplies the comparison, so narrow and wide names share one scan. An attribute with
// an empty value is still a hit: it gives true and an empty out.
template <class Matches>
bool findAttribute(DOMNode* node, std::u16string& out, Matches matches)
{
    if (asElement(node) == nullptr)
        return false;
    DOMNamedNodeMap* attributes = node->getAttributes();
    if (attributes == nullptr)
        return false;
    for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
        DOMNode* attribute = attributes->item(i);
        const XMLCh* name = attribute->getNodeName();
        if (name != nullptr && matches(name)) {
            out = text(attribute->getNodeValue());
            return true;
        }
    }
    return false;
}

} // namespace

std::u16string Node::name() const
{
    return node_ ? text(node_->getNodeName()) : std::u16string();
}

bool Node::nameEquals(const char* name) const
{
    return node_ && name && node_->getNodeName() &&
           GP::String::compareNarrow(node_->getNodeName(), name) == 0;
}

bool Node::nameEqualsW(std::u16string_view name) const
{
    return node_ && name == std::u16string_view(text(node_->getNodeName()));
}

// moveTo takes node_ by reference and writes it only on a hit. A level is walked by
// firstChildElement and then nextSiblingElement until that gives false; the handle then stands on
// the last element, and parent leads back up.
bool Node::firstChildElement()
{
    return node_ && moveTo(node_, nextElement(node_->getFirstChild()));
}

bool Node::nextSiblingElement()
{
    return node_ && moveTo(node_, nextElement(node_->getNextSibling()));
}

// The parent of the root element is the document node, so a climb succeeds once more at the root
// and fails only after that.
bool Node::parent()
{
    return node_ && moveTo(node_, node_->getParentNode());
}

bool Node::appendChildElement(std::u16string_view name, std::optional<std::u16string_view> value, Node* out)
{
    DOMElement* element = appendElement(node_, std::u16string(name), value);
    if (element == nullptr)
        return false;
    if (out)
        *out = Node(element);
    return true;
}

bool Node::appendChildElementA(std::string_view name, std::optional<std::u16string_view> value, Node* out)
{
    return appendChildElement(GP::String::widen(name), value, out);
}

bool Node::appendChildElementW(std::u16string_view name)
{
    // Passing this as out is sound because node_ is read before *out is written, and a failure
    // leaves the handle in place.
    return appendChildElement(name, std::nullopt, this);
}

bool Node::appendChildElementAt(const char* name)
{
    return name && appendChildElement(GP::String::widen(name), std::nullopt, this);
}

bool Node::setAttribute(std::u16string_view name, const char16_t* value)
{
    return setAttributeOn(node_, std::u16string(name), value);
}

bool Node::setAttributeText(const char* name, const char16_t* value)
{
    return name && setAttributeOn(node_, GP::String::widen(name), value);
}

bool Node::setAttributeString(std::string_view name, std::u16string_view value)
{
    return setAttributeOn(node_, GP::String::widen(name), std::u16string(value).c_str());
}

bool Node::getAttribute(const char* name, std::u16string& out) const
{
    if (name == nullptr)
        return false;
    return findAttribute(node_, out,
                         [name](const XMLCh* candidate) { return GP::String::compareNarrow(candidate, name) == 0; });
}

bool Node::getAttributeW(std::u16string_view name, std::u16string& out) const
{
    // The comparison needs a terminated string, which the view does not guarantee.
    const std::u16string wanted(name);
    return findAttribute(node_, out, [&wanted](const XMLCh* candidate) {
        return GP::String::compare(candidate, wanted.c_str()) == 0;
    });
}

// On a miss inout keeps its value, so the caller can place a default there first: "5" stays "5"
// when the attribute is absent, and the answer is false.
bool Node::getAttributeOr(const char* name, std::u16string& inout) const
{
    return getAttribute(name, inout);
}

// A missing attribute and an empty one look the same here; getAttribute tells them apart.
std::u16string Node::getAttributeString(const char* name) const
{
    std::u16string value;
    getAttribute(name, value);
    return value;
}

std::u16string Node::getAttributeWString(std::u16string_view name) const
{
    std::u16string value;
    getAttributeW(name, value);
    return value;
}

// Only the first text child changes: setting "z" on <a>x<b/>y</a> gives <a>z<b/>y</a>. getText
// reads the last text child instead, so the two agree only where an element has a single one. An
// empty value empties the text node but does not remove it.
void Node::setText(std::u16string_view value)
{
    if (node_ == nullptr)
        return;
    const std::u16string terminated(value);
    try {
        for (DOMNode* child = node_->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            if (child->getNodeType() == DOMNode::TEXT_NODE) {
                child->setNodeValue(terminated.c_str());
                return;
            }
        }
        DOMDocument* document = ownerOf(node_);
        if (document != nullptr)
            node_->appendChild(document->createTextNode(terminated.c_str()));
    } catch (const DOMException&) {
        // A document node takes no text; nothing changes.
    }
}

void Node::setText(const char16_t* value)
{
    setText(value ? std::u16string_view(value) : std::u16string_view());
}

void Node::setNarrowText(std::string_view value)
{
    setText(GP::String::widen(value));
}

void Node::setNarrowText(const char* value)
{
    setNarrowText(value ? std::string_view(value) : std::string_view());
}

void Node::setIntText(std::int32_t value)
{
    setText(intToText(value));
}

void Node::setUIntText(std::uint32_t value)
{
    setText(uintToText(value));
}

void Node::setBoolText(bool value)
{
    // The literals are pointers, so this picks the const char16_t* overload, which forwards to the
    // view one.
    setText(value ? u"1" : u"0");
}

// An element without children gives false and leaves out alone; one that holds only <b/> gives
// true and an empty out. Text inside nested elements is not looked at.
bool Node::getText(std::u16string& out) const
{
    if (node_ == nullptr || node_->getFirstChild() == nullptr)
        return false;
    out.clear();
    for (DOMNode* child = node_->getLastChild(); child != nullptr; child = child->getPreviousSibling()) {
        if (child->getNodeType() == DOMNode::TEXT_NODE) {
            out = text(child->getNodeValue());
            break;
        }
    }
    return true;
}

std::u16string Node::textContent() const
{
    std::u16string value;
    getText(value);
    return value;
}

} // namespace ZV::XML
