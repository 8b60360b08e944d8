#pragma once
// ZV::XML, the system's small view of XML documents over Xerces-C.
//
// Sound metadata, product descriptions and hints, resource scans, network
// answers and translation tables are XML. None of their readers and writers
// sees Xerces: they hold a Document, walk it with Node handles
// (Node_XML.h) or a Reader that remembers which elements it looked for and
// did not find (Reader_XML.h), and convert texts, numbers and Base64 with the
// helpers of Text_XML.h.
//
// A Document is empty, holds a document it created (owned directly), or one
// it parsed (owned through the parser that built it). Every create, parse or
// read drops the previous document first, and with it every node handle
// taken from it.
//
// Parsing refuses a document type declaration outright: no external entity
// is ever fetched and no entity is expanded, so a document from a file or the
// network can neither read other files nor blow up in memory. A parse that
// fails leaves no document; parse() still answers true (callers test
// childElement), while hasError() and errorText() say what went wrong, and
// the stream and file readers answer false.
//
// Serialisation is Xerces' pretty-printed form in its default encoding. Its
// exact bytes belong to the Xerces release, so compare parsed trees, never
// bytes.
//
// An XML block inside a binary stream, integers in the stream's byte order:
//
//   offset  size  field
//   0       4     magic 0x584D4C20 (bytes 20 4C 4D 58 in little-endian order)
//   4       4     block version: written as 1, 0 and 1 are read
//   8       4     length n of the XML text in bytes
//   12      n     the serialised document, as writeToStream(s, false) makes it
//
// The Xerces platform must be started (Init_XML.h) before any document
// operation. A document and its nodes belong to one thread at a time.

#include "XML/Node_XML.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class XercesDOMParser;
XERCES_CPP_NAMESPACE_END

namespace ZV::GP {
class FilePath;
class Stream;
} // namespace ZV::GP

namespace ZV::XML {

constexpr std::uint32_t blockMagic = 0x584D4C20;
constexpr std::uint32_t blockVersion = 1;

class Document {
public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    // A new document with one root element. False for an invalid name.
    bool create(std::string_view rootName);
    void release();

    // Parses the bytes into a new document. Answers true even when parsing
    // fails; the document is then null and hasError() is set.
    bool parse(const std::vector<std::uint8_t>& bytes);
    // length 0: an XML block; otherwise exactly length bytes of XML text.
    // False on a wrong magic, a block version above 1, fewer bytes than
    // announced, or a parse error.
    bool readFromStream(GP::Stream& stream, std::uint32_t length);
    // False when there is no document or the stream failed.
    bool writeToStream(GP::Stream& stream, bool withBlockHeader);
    // Plain XML files, or items of container files when the path has a sub
    // path. An empty file is read as a block and fails. A plain file is
    // saved beside itself and renamed over the old one; a failed save
    // leaves the old file as it was. Saving needs a path with a file type.
    bool loadFile(const GP::FilePath& path);
    bool saveFile(const GP::FilePath& path);

    // index -1: the first child element of the document (the root);
    // otherwise the document's child at index when it is an element.
    bool childElement(Node& out, std::int32_t index) const;

    // Whether the last parse or read failed, and the first error's text with
    // its line and column. Cleared by every create, parse and read.
    bool hasError() const { return !error_.empty(); }
    const std::u16string& errorText() const { return error_; }

    // The document node (null when there is no document), above the root.
    Node documentNode() const;
    xercesc::DOMDocument* domDocument() const { return document_; }

private:
    xercesc::DOMDocument* document_ = nullptr;
    xercesc::XercesDOMParser* parser_ = nullptr;
    std::u16string error_;
};

// Appends the serialised document to bytes. False when there is no document.
bool serializeToBuffer(Document& document, std::vector<std::uint8_t>& bytes);

} // namespace ZV::XML
