/*
 * Walks an XML tree by element name and keeps a list of the names it could not find. position_ is
 * the element the reader stands in, and cursor_ is the node being tried, from which the text
 * getters read. A successful enter or next sets both to the match, so the getters then read that
 * element.
 */
#include "XML/Reader_XML.h"

#include "XML/Text_XML.h"

#include "System/String_GP.h"

namespace ZV::XML {

namespace {

bool named(const Node& node, const char* name)
{
    return node.nameEquals(name);
}

bool named(const Node& node, std::u16string_view name)
{
    return node.nameEqualsW(name);
}

} // namespace

// Searches direct children only. position_ changes once a match is found, and a miss puts cursor_
// back on it, so the next search starts from the same element.
template <class Name>
bool Reader::enterNamed(const Name& name, std::u16string_view wideName)
{
    cursor_ = position_;
    if (!cursor_.firstChildElement()) {
        cursor_ = position_;
        addMissingPath(wideName);
        return false;
    }
    while (!named(cursor_, name)) {
        if (!cursor_.nextSiblingElement()) {
            addMissingPath(wideName);
            cursor_ = position_;
            return false;
        }
    }
    position_ = cursor_;
    return true;
}

// Starts behind iterator, so a caller that passes the updated iterator back visits each further
// match once. A miss leaves iterator and position_ as they were.
template <class Name>
bool Reader::nextNamed(const Name& name, std::u16string_view wideName, Node& iterator)
{
    cursor_ = iterator;
    while (cursor_.nextSiblingElement()) {
        if (named(cursor_, name)) {
            iterator = cursor_;
            position_ = cursor_;
            return true;
        }
    }
    addMissingPath(wideName);
    return false;
}

bool Reader::enter(const char* name)
{
    if (name == nullptr)
        return false;
    return enterNamed(name, GP::String::widen(name));
}

bool Reader::enterW(std::u16string_view name)
{
    return enterNamed(name, name);
}

bool Reader::next(const char* name, Node& iterator)
{
    if (name == nullptr)
        return false;
    return nextNamed(name, GP::String::widen(name), iterator);
}

bool Reader::nextW(std::u16string_view name, Node& iterator)
{
    return nextNamed(name, name, iterator);
}

bool Reader::leave()
{
    const bool moved = position_.parent();
    cursor_ = position_;
    return moved;
}

void Reader::reportMissing(const char* name)
{
    if (name != nullptr)
        addMissingPath(GP::String::widen(name));
}

void Reader::addMissingPath(std::u16string_view name)
{
    if (!recordMisses_)
        return;
    std::u16string path(name);
    // The climb runs on a copy so that position_ stays put. For the name missing below child, path
    // grows to child:missing, root:child:missing and #document:root:child:missing.
    Node node = position_;
    if (!node.isNull()) {
        do {
            path = node.name() + u":" + path;
        } while (node.parent());
    }
    missingPaths_.push_back(GP::String::toUtf8(path));
}

bool Reader::readText(std::u16string& out) const
{
    return cursor_.getText(out);
}

std::u16string Reader::getText() const
{
    return cursor_.textContent();
}

std::string Reader::getTextUtf8() const
{
    return GP::String::toUtf8(getText());
}

std::int32_t Reader::getIntText() const
{
    return textToInt(getText());
}

std::uint32_t Reader::getUIntText() const
{
    return textToUInt(getText());
}

} // namespace ZV::XML
