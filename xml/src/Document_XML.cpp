/*
 * Builds, parses, saves and serializes an XML document held as a Xerces DOM tree. The tree comes
 * either from create, which leaves it standing alone, or from parse, where parser_ owns it and
 * document_ only points into it; release tells the two cases apart. loadFile sizes a file and
 * hands it to readFromStream, which collects the bytes and passes them to parse. In the other
 * direction saveFile goes through writeToStream, and both it and serializeToBuffer end in
 * serializeInto. Reading replaces the old document first, so a failed read leaves none behind,
 * with the reason in error_.
 */
#include "XML/Document_XML.h"

#include "System/Assertion_GP.h"
#include "System/FilePath_GP.h"
#include "System/FileStream_GP.h"
#include "System/Stream_GP.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

using namespace xercesc;

namespace ZV::XML {

namespace {

// The parser of every document. Documents come from files and the network,
// so a document type declaration is refused before anything in it is acted
// on: no external entity or DTD is fetched, and no entity is declared that
// could expand into others. The scanner setting is reachable only from a
// derived parser.
class GuardedParser : public XercesDOMParser {
public:
    GuardedParser()
    {
        setValidationScheme(Val_Never);
        setLoadExternalDTD(false);
        setDisableDefaultEntityResolution(true);
        setCreateEntityReferenceNodes(false);
        getScanner()->setDisallowDTD(true);
    }
};

// Keeps the first error of a parse with its place in the text.
class FirstErrorHandler : public ErrorHandler {
public:
    // Warnings are dropped so that they never reject a document; error and fatalError both do.
    void warning(const SAXParseException&) override {}
    void error(const SAXParseException& e) override { record(e); }
    void fatalError(const SAXParseException& e) override { record(e); }
    void resetErrors() override { text.clear(); }

    std::u16string text;

private:
    void record(const SAXParseException& e)
    {
        if (!text.empty())
            return;
        const std::string where =
            "line " + std::to_string(e.getLineNumber()) + ", column " + std::to_string(e.getColumnNumber()) + ": ";
        text.assign(where.begin(), where.end());
        if (e.getMessage())
            text += e.getMessage();
    }
};

// Appends what the serializer writes to the caller's vector.
class VectorFormatTarget : public XMLFormatTarget {
public:
    // The vector is borrowed and must outlive the target. It is not cleared, so new bytes follow
    // whatever it already holds.
    explicit VectorFormatTarget(std::vector<std::uint8_t>& bytes) : bytes_(&bytes) {}
    ~VectorFormatTarget() override = default;

    void writeChars(const XMLByte* const toWrite, const XMLSize_t count, XMLFormatter* const) override
    {
        if (count != 0)
            bytes_->insert(bytes_->end(), toWrite, toWrite + count);
    }
    void flush() override {}

private:
    std::vector<std::uint8_t>* bytes_;
};

// Deleter for unique_ptr: DOM objects are given back through their own release() and not through
// delete.
struct Releaser {
    template <class T>
    void operator()(T* object) const
    {
        object->release();
    }
};

std::u16string messageOf(const XMLException& e)
{
    return e.getMessage() ? std::u16string(e.getMessage()) : std::u16string(u"XML error");
}

// Pretty-prints the document into the target; false when Xerces refuses.
bool serializeInto(DOMDocument* document, XMLFormatTarget& target)
{
    if (document == nullptr)
        return false;
    // Everything thrown, by Xerces or by the target while it grows, turns into false here. The
    // target may by then hold part of the text, so callers must discard its content on false.
    try {
        DOMImplementation* implementation = DOMImplementationRegistry::getDOMImplementation(u"LS");
        if (implementation == nullptr)
            return false;
        std::unique_ptr<DOMLSSerializer, Releaser> serializer(implementation->createLSSerializer());
        DOMConfiguration* config = serializer->getDomConfig();
        if (config->canSetParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true))
            config->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
        std::unique_ptr<DOMLSOutput, Releaser> output(implementation->createLSOutput());
        // The output only refers to the target, which the caller keeps alive until write returns.
        output->setByteStream(&target);
        return serializer->write(document, output.get());
    } catch (...) {
        return false;
    }
}

// Reads count bytes, growing the buffer only as the stream delivers them, so
// a damaged length never allocates more than the data that is there.
bool readExactly(GP::Stream& stream, std::uint32_t count, std::vector<std::uint8_t>& bytes)
{
    constexpr std::size_t piece = 64 * 1024;
    bytes.clear();
    while (bytes.size() < count) {
        // A count of 150000 is read as 65536, 65536 and 18928 bytes. A count of 0 skips the loop
        // and succeeds with an empty buffer.
        const std::size_t want = std::min<std::size_t>(piece, count - bytes.size());
        const std::size_t start = bytes.size();
        bytes.resize(start + want);
        const std::size_t got = stream.readBytes(bytes.data() + start, want);
        // Cuts the piece back to what arrived, so bytes never ends in zero filling that the stream
        // did not deliver.
        bytes.resize(start + got);
        if (got < want)
            return false;
    }
    return true;
}

} // namespace

Document::~Document()
{
    release();
}

void Document::release()
{
    // A parsed tree belongs to its parser and goes with it; releasing document_ as well would free
    // it twice. Only a tree from create is released directly. Clearing both pointers makes a
    // further call harmless, which the destructor and the reading methods rely on.
    if (parser_ != nullptr)
        delete parser_;
    else if (document_ != nullptr)
        document_->release();
    parser_ = nullptr;
    document_ = nullptr;
}

bool Document::create(std::string_view rootName)
{
    release();
    error_.clear();
    try {
        DOMImplementation* implementation = DOMImplementationRegistry::getDOMImplementation(u"Core");
        if (implementation == nullptr)
            return false;
        // Xerces needs a terminated wide string, which a string_view does not promise, so the name
        // is copied while it is widened.
        const std::u16string name(rootName.begin(), rootName.end());
        document_ = implementation->createDocument(nullptr, name.c_str(), nullptr);
        return document_ != nullptr;
    } catch (const DOMException& e) {
        error_ = e.getMessage() ? std::u16string(e.getMessage()) : std::u16string(u"Invalid root name");
    } catch (...) {
        error_ = u"The document could not be created";
    }
    document_ = nullptr;
    return false;
}

// The outcome is told by error_ and not by the return value, which is true even for empty or
// malformed input. Callers must test hasError, as readFromStream does.
bool Document::parse(const std::vector<std::uint8_t>& bytes)
{
    release();
    error_.clear();
    if (bytes.empty()) {
        error_ = u"The document is empty";
        return true;
    }
    // Declared outside the try block because its text is still needed after the handlers below,
    // which overwrite it with the reason of a thrown failure.
    FirstErrorHandler errors;
    try {
        parser_ = new GuardedParser();
        parser_->setErrorHandler(&errors);
        // The last argument leaves the buffer with the caller: Xerces reads bytes in place and
        // does not free them, so they must stay unchanged until parse returns.
        MemBufInputSource source(bytes.data(), bytes.size(), "XMLParser", false);
        parser_->parse(source);
    } catch (const XMLException& e) {
        errors.text = messageOf(e);
    } catch (const DOMException& e) {
        errors.text = e.getMessage() ? std::u16string(e.getMessage()) : std::u16string(u"DOM error");
    } catch (const OutOfMemoryException&) {
        errors.text = u"Out of memory";
    } catch (...) {
        errors.text = u"The document could not be parsed";
    }
    if (parser_ != nullptr) {
        // The handler is a local of this method while the parser lives on as owner of the tree, so
        // the link has to be cut before returning.
        parser_->setErrorHandler(nullptr);
        // Xerces can hand out a tree after an error; any recorded text therefore overrides it.
        document_ = errors.text.empty() ? parser_->getDocument() : nullptr;
    }
    if (document_ == nullptr) {
        // A partly built tree must not pass for a document.
        error_ = errors.text.empty() ? std::u16string(u"The document could not be parsed") : errors.text;
        delete parser_;
        parser_ = nullptr;
    }
    return true;
}

// A length of 0 does not stand for an empty text: it says that a block header comes first, made of
// the magic number, the version and the real length, each 32 bits. Any other length means that
// exactly that many bytes of bare XML follow.
bool Document::readFromStream(GP::Stream& stream, std::uint32_t length)
{
    release();
    error_.clear();
    try {
        if (length == 0) {
            if (stream.readUInt32() != blockMagic || !stream.isGood()) {
                error_ = u"No XML block";
                return false;
            }
            const std::uint32_t version = stream.readUInt32();
            length = stream.readUInt32();
            // Versions up to blockVersion are accepted. The stream state is tested after both
            // reads, so a header cut short is refused before its length is used.
            if (!stream.isGood() || version > blockVersion) {
                error_ = u"Unsupported XML block";
                return false;
            }
        }
        std::vector<std::uint8_t> bytes;
        if (!readExactly(stream, length, bytes)) {
            error_ = u"The XML text ends early";
            return false;
        }
        parse(bytes);
        return !hasError();
    } catch (...) {
        release();
        error_ = u"The XML text could not be read";
        return false;
    }
}

bool Document::writeToStream(GP::Stream& stream, bool withBlockHeader)
{
    // The text is gathered in memory first, because the header has to state its length before the
    // text, and so that a failed serialization writes nothing to the stream.
    MemBufFormatTarget target(1023);
    if (!serializeInto(document_, target))
        return false;
    const XMLSize_t length = target.getLen();
    if (withBlockHeader) {
        stream.writeUInt32(blockMagic);
        stream.writeUInt32(blockVersion);
        // The header field has 32 bits while XMLSize_t can be wider; without this test the cast
        // would silently drop the upper bits.
        if (length > 0xFFFFFFFFu)
            GP::Assertion::fail(__FILE__, __LINE__);
        stream.writeUInt32(static_cast<std::uint32_t>(length));
    }
    stream.writeBytes(target.getRawBuffer(), length);
    return stream.isGood();
}

bool Document::loadFile(const GP::FilePath& path)
{
    GP::FileStream stream;
    if (!stream.open(path, GP::IStorage::ModeRead, GP::FileStorage::LockNone)) {
        release();
        error_ = u"The file could not be opened";
        return false;
    }
    GP::IStorage* storage = stream.getStorage();
    // The size is found by seeking to the end. The stream must return to the start before reading,
    // or no bytes would be left to read.
    storage->seek64(0, GP::IStorage::SeekEnd);
    const std::int64_t size = storage->tell64();
    storage->seek64(0, GP::IStorage::SeekBegin);
    bool ok = false;
    // readFromStream takes a 32-bit length, so larger files are refused here and not cut down by
    // the cast. A negative size counts as a failed read.
    if (size < 0 || size > 0xFFFFFFFFll || !stream.isGood()) {
        release();
        error_ = u"The file could not be read";
    } else {
        ok = readFromStream(stream, static_cast<std::uint32_t>(size));
    }
    stream.close();
    return ok;
}

bool Document::saveFile(const GP::FilePath& path)
{
    if (document_ == nullptr)
        return false;
    // An item of a container file is written in place through the
    // container; a plain file is written beside itself and renamed over the
    // old one, so a failed save never leaves a half-written file.
    const bool plainFile = path.kind() == GP::FilePath::KindFile && path.subPath().empty() && !path.nativePath().empty();
    GP::FilePath target = path;
    if (plainFile)
        target.setFileName(path.fileName(true) + u".saving~", true);
    GP::FileStream stream;
    if (!stream.open(target, GP::IStorage::ModeWrite, GP::FileStorage::LockNone))
        return false;
    bool ok = writeToStream(stream, false);
    if (ok && plainFile) {
        // Flushing before the state is tested brings out write errors still waiting in a buffer,
        // so that they stop the rename below.
        stream.fileStorage().flush();
        ok = stream.isGood();
    }
    // Closed before the rename, since some platforms refuse to move a file that is open.
    stream.close();
    if (!plainFile)
        return ok;
    std::error_code error;
    if (ok)
        std::filesystem::rename(target.nativePath(), path.nativePath(), error);
    // On failure the temporary file is removed and the old file stays as it was. The result of the
    // removal is ignored, because the save has failed already.
    if (!ok || error) {
        std::filesystem::remove(target.nativePath(), error);
        return false;
    }
    return true;
}

Node Document::documentNode() const
{
    return Node(document_);
}

// The index counts all children of the document, comments and processing instructions included,
// and -1 asks for the first element. With one comment before the root, index 0 gives false, while
// 1 and -1 both give the root. out is written only on success.
bool Document::childElement(Node& out, std::int32_t index) const
{
    if (document_ == nullptr || index < -1)
        return false;
    DOMNodeList* children = document_->getChildNodes();
    if (children == nullptr)
        return false;
    DOMNode* found = nullptr;
    if (index == -1) {
        for (XMLSize_t i = 0; i < children->getLength() && found == nullptr; ++i) {
            if (children->item(i)->getNodeType() == DOMNode::ELEMENT_NODE)
                found = children->item(i);
        }
    } else if (static_cast<XMLSize_t>(index) < children->getLength()) {
        DOMNode* child = children->item(static_cast<XMLSize_t>(index));
        if (child->getNodeType() == DOMNode::ELEMENT_NODE)
            found = child;
    }
    if (found == nullptr)
        return false;
    out = Node(found);
    return true;
}

// Appends to bytes without clearing them; after false, part of the text may have been added.
bool serializeToBuffer(Document& document, std::vector<std::uint8_t>& bytes)
{
    VectorFormatTarget target(bytes);
    return serializeInto(document.domDocument(), target);
}

} // namespace ZV::XML
