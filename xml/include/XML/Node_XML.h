#pragma once
// ZV::XML::Node: a handle on one node of a document (see Document_XML.h).
//
// A node is a plain value holding one pointer: copying copies the handle, and
// every handle dies with its document. The moving operations (first child,
// next sibling, parent) change the handle only when they succeed, so a loop
// can walk a level and keep its place when the walk ends. Every operation on
// a null handle answers false or does nothing.
//
// Narrow names and texts are widened one unit per byte: they round-trip only
// for ASCII. Wide texts are UTF-16 and are stored as they are.

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace ZV::XML {

class Node {
public:
    // DOM node types the wrapper tests.
    enum : std::int32_t { TypeElement = 1, TypeText = 3 };

    Node() = default;
    explicit Node(xercesc::DOMNode* node) : node_(node) {}

    xercesc::DOMNode* domNode() const { return node_; }
    bool isNull() const { return node_ == nullptr; }
    Node copy() const { return *this; }

    // The node name; empty for a null handle.
    std::u16string name() const;
    bool nameEquals(const char* name) const;
    bool nameEqualsW(std::u16string_view name) const;

    // Moves.
    bool firstChildElement();
    bool nextSiblingElement();
    bool parent();
    bool toParent() { return parent(); }

    // Appends a new element as the last child, with one text child when text
    // is given; out receives the new element. False for a null handle or a
    // name that is not a valid element name.
    bool appendChildElement(std::u16string_view name, std::optional<std::u16string_view> text = std::nullopt,
                            Node* out = nullptr);
    bool appendChildElementA(std::string_view name, std::optional<std::u16string_view> text = std::nullopt,
                             Node* out = nullptr);
    // Append an element without text and move this handle to it.
    bool appendChildElementW(std::u16string_view name);
    bool appendChildElementAt(const char* name);

    // Set (or replace) an attribute of an element. A null value is empty.
    bool setAttribute(std::u16string_view name, const char16_t* value);
    bool setAttributeText(const char* name, const char16_t* value);
    bool setAttributeString(std::string_view name, std::u16string_view value);

    // The attribute's value into out; false (out untouched) when the node is
    // no element or has no such attribute.
    bool getAttribute(const char* name, std::u16string& out) const;
    bool getAttributeW(std::u16string_view name, std::u16string& out) const;
    bool getAttributeOr(const char* name, std::u16string& inout) const;
    std::u16string getAttributeString(const char* name) const;
    std::u16string getAttributeWString(std::u16string_view name) const;

    // Replace the value of the first text child, or add one when there is
    // none.
    void setText(std::u16string_view text);
    void setText(const char16_t* text);
    void setNarrowText(std::string_view text);
    void setNarrowText(const char* text);
    void setIntText(std::int32_t value);
    void setUIntText(std::uint32_t value);
    // The digit 1 or 0.
    void setBoolText(bool value);

    // False when the node has no children; otherwise the value of the last
    // text child (empty when no child is text) and true.
    bool getText(std::u16string& out) const;
    std::u16string textContent() const;

private:
    xercesc::DOMNode* node_ = nullptr;
};

} // namespace ZV::XML
