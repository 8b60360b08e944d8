#pragma once
// Helpers of the XML tests: the library started once per test program, a
// whitespace-blind text of a tree for comparing documents without depending
// on Xerces' pretty-printing, and streams over byte vectors.

#include "XML/Document_XML.h"

#include "System/MemoryStream_GP.h"

#include <cstdint>
#include <string>
#include <vector>

namespace XmlSupport {

// name[a=1,b=2]{child..."text"}; text that is only white space is left out.
std::u16string treeText(const ZV::XML::Node& node);
std::u16string treeText(const ZV::XML::Document& document);

std::vector<std::uint8_t> bytes(const std::string& text);

// The bytes written so far into a memory stream.
std::vector<std::uint8_t> written(ZV::GP::MemoryStream& stream);

// A read-only stream over a copy of the bytes.
class ReadStream : public ZV::GP::MemoryStream {
public:
    explicit ReadStream(std::vector<std::uint8_t> data);

private:
    std::vector<std::uint8_t> data_;
};

} // namespace XmlSupport
