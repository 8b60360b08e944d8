#pragma once
// ZV::XML::Reader: walks nested elements of a document and records the
// elements it looked for and did not find.
//
// The reader stands on one element (position) and remembers the node it
// looked at last (cursor), whose text the text readers give. enter steps down
// to a named child, next steps to the following sibling of the same name,
// leave steps back up. Every miss is recorded, while recording is on, as the
// path from the document down to the missing name, joined by ':' and
// starting with "#document", for example
// "#document:root:child:missing". Readers of stored metadata log these paths
// instead of failing on older files.

#include "XML/Node_XML.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZV::XML {

class Reader {
public:
    explicit Reader(Node start) : cursor_(start), position_(start) {}

    bool enter(const char* name);
    bool enterW(std::u16string_view name);
    // Steps to the next sibling element of that name after iterator; on
    // success iterator and the position stand on it.
    bool next(const char* name, Node& iterator);
    bool nextW(std::u16string_view name, Node& iterator);
    // False when the position has no parent (it then stays).
    bool leave();

    void reportMissing(const char* name);
    void addMissingPath(std::u16string_view name);

    // Text of the cursor.
    bool readText(std::u16string& out) const;
    std::u16string getText() const;
    std::string getTextUtf8() const;
    std::int32_t getIntText() const;
    std::uint32_t getUIntText() const;

    const std::vector<std::string>& missingPaths() const { return missingPaths_; }
    bool recordsMisses() const { return recordMisses_; }
    void setRecordMisses(bool on) { recordMisses_ = on; }
    Node cursor() const { return cursor_; }
    Node position() const { return position_; }

private:
    template <class Name>
    bool enterNamed(const Name& name, std::u16string_view wideName);
    template <class Name>
    bool nextNamed(const Name& name, std::u16string_view wideName, Node& iterator);

    std::vector<std::string> missingPaths_;
    Node cursor_;
    Node position_;
    bool recordMisses_ = true;
};

} // namespace ZV::XML
